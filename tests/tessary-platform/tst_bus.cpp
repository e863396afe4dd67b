/*
 * Exercises the platform bus and its channels on simulated SPI, I2C and GPIO devices, with a
 * control bus that only records its calls. Before each test init() registers the devices and
 * builds one bus with two channels, and cleanup() takes it all down again, so tests share no
 * state. Tests act from both ends: they call the bus or a channel and look at the recorded calls
 * and device state, or they raise a simulated line and wait for the interrupt to arrive at a
 * handler. Since the lines are watched by threads of their own, such checks poll with QTRY macros.
 */
#include "tessary/lib/platform/AbstractControlBus.h"
#include "tessary/lib/platform/Bus.h"

#include "corvane/lib/hal/InterruptMonitor.h"
#include "corvane/lib/hal/bus/i2c/I2cBus.h"
#include "corvane/lib/hal/bus/spi/SpiSocket.h"
#include "stand-ins/sim/SimGpio.h"
#include "stand-ins/sim/SimI2cBus.h"
#include "stand-ins/sim/SimSpiDevice.h"

#include "LogCapture.h"
#include "TestMain.h"

using Tessary::AbstractControlBus;
using Tessary::Bus;
using Tessary::Channel;

namespace {

// Records the control-line calls a channel makes.
class RecordingControlBus : public AbstractControlBus
{
public:
    // One text per call, with the address and the value in decimal after narrowing to the
    // parameter's type.
    QStringList calls;
    // A single set for every address, since the power overrides ignore theirs; tests should
    // therefore use one address.
    PowerRails rails;

    quint8 read(int address) override { calls << QStringLiteral("read %1").arg(address); return 0; }
    void write(int address, quint8 value) override { calls << QStringLiteral("write %1 %2").arg(address).arg(value); }
    void toggle(int address, quint8 value) override { calls << QStringLiteral("toggle %1 %2").arg(address).arg(value); }
    void writeSelect(int address, quint8 value) override { calls << QStringLiteral("writeSelect %1 %2").arg(address).arg(value); }
    void toggleSelect(int address, quint16 value) override { calls << QStringLiteral("toggleSelect %1 %2").arg(address).arg(value); }
    void writeReset(int address, quint8 value) override { calls << QStringLiteral("writeReset %1 %2").arg(address).arg(value); }
    void toggleReset(int address, quint16 value) override { calls << QStringLiteral("toggleReset %1 %2").arg(address).arg(value); }
    void setPowerEnabled(int, PowerRails r, bool enabled) override
    {
        if (enabled)
            rails |= r;
        else
            rails &= ~r;
    }
    PowerRails enabledPower(int) const override { return rails; }
};

// Counts slot calls. Its object belongs to the test's thread, so a queued call runs there and
// leaves that thread in the thread field.
class Handler : public QObject
{
    Q_OBJECT
public:
    int ready = 0;
    int other = 0;
    QThread* thread = nullptr;
public slots:
    // Stores the thread the slot runs in, which tells a queued call from a direct one in the
    // monitor's thread.
    void fpgaDataReady() { ++ready; thread = QThread::currentThread(); }
    void otherSlot() { ++other; }
};

} // namespace

class TestBus : public QObject
{
    Q_OBJECT

private:
    std::shared_ptr<Sim::SimulatedSpiDevice> m_spiDevice;
    std::shared_ptr<Sim::SimulatedI2cBus> m_i2cDevice;
    std::shared_ptr<Sim::SimulatedGpioLine> m_line0;
    std::shared_ptr<Sim::SimulatedGpioLine> m_line1;
    // Plain pointers, deleted by cleanup() in a fixed order; the simulated devices above are
    // shared with the registry.
    Corvane::SpiBus* m_spi = nullptr;
    Corvane::I2cBus* m_i2c = nullptr;
    RecordingControlBus* m_control = nullptr;
    Bus* m_bus = nullptr;

private slots:
    void init()
    {
        m_spiDevice = std::make_shared<Sim::SimulatedSpiDevice>();
        m_i2cDevice = std::make_shared<Sim::SimulatedI2cBus>();
        // Registered before the buses are created, which refer to the devices by these names.
        Sim::registerDevice(QStringLiteral("sim:spi0"), m_spiDevice);
        Sim::registerDevice(QStringLiteral("sim:i2c0"), m_i2cDevice);
        // The numbers must match those given to the channels below, so that the test drives the
        // very lines the monitors watch.
        m_line0 = Sim::SimulatedGpioLine::line(170);
        m_line1 = Sim::SimulatedGpioLine::line(143);
        m_spi = new Corvane::SpiBus(QStringLiteral("sim:spi0"));
        m_i2c = new Corvane::I2cBus;
        m_i2c->setDevice(QStringLiteral("sim:i2c0"));
        m_control = new RecordingControlBus;
        m_bus = new Bus;
        m_bus->setSpiBus(m_spi);
        m_bus->setI2cBus(m_i2c);
        m_bus->setControlBus(m_control);
        m_bus->addChannel(new Channel(0, 170, m_bus));
        m_bus->addChannel(new Channel(1, 143, m_bus));
    }

    void cleanup()
    {
        // Goes first: the monitor threads must be gone before the lines are cleared, and the bus
        // still points to the three objects deleted after it.
        delete m_bus; // stops and joins both monitor threads
        delete m_control;
        delete m_i2c;
        delete m_spi;
        Sim::SimulatedGpioLine::clear();
        // Registering null takes the device out, so the next init() begins with fresh ones.
        Sim::registerDevice(QStringLiteral("sim:spi0"), nullptr);
        Sim::registerDevice(QStringLiteral("sim:i2c0"), nullptr);
    }

    // Not run as a test although it stands among the slots, because Qt Test only calls those
    // without parameters. The unchecked cast holds as long as the bus lists only channels made in
    // init().
    Channel* channel(int index) { return static_cast<Channel*>(m_bus->channel(index)); }

    void channelsWatchTheirLines()
    {
        QCOMPARE(m_bus->channelCount(), 2);
        QCOMPARE(channel(0)->bus(), m_bus);
        QCOMPARE(channel(0)->monitor()->gpio(), 170);
        QCOMPARE(channel(1)->monitor()->gpio(), 143);
        QVERIFY(m_line0->isExported());
        QCOMPARE(m_line0->edges(), int(Corvane::InterruptMonitor::Rising));
        // The thread starts in its own time, so the state is polled.
        QTRY_VERIFY(channel(0)->monitor()->isRunning());
        QVERIFY(channel(0)->monitor()->thread() != QThread::currentThread());
    }

    void spiSocketGoesToAttachedChannel()
    {
        // No channel has a socket until the bus is attached to it.
        QVERIFY(!channel(0)->spi());
        m_bus->attachSpiBus(0);
        Corvane::SpiSocket* socket = channel(0)->spi();
        QVERIFY(socket);
        QCOMPARE(socket->bus(), m_spi);
        // Asking again gives the same socket, not a new one.
        QCOMPARE(channel(0)->spi(), socket);
        QVERIFY(!channel(1)->spi());
        // -1 is no channel index and gets no socket.
        QVERIFY(!m_bus->spiSocket(-1));
        m_bus->dettachSpiBus();
        QVERIFY(!channel(0)->spi());
        QVERIFY(!channel(1)->spi());
        // I2C follows the same rule: with no channel attached, none is handed out.
        QVERIFY(!channel(0)->i2c(0x50));
    }

    void noSpiBusNoSocket()
    {
        // Attaching still works without an SPI bus, but the channel gets no socket.
        m_bus->setSpiBus(nullptr);
        m_bus->attachSpiBus(0);
        QVERIFY(!channel(0)->spi());
    }

    void setupOpensBuses()
    {
        QVERIFY(!m_spi->isOpen());
        m_bus->install();
        QVERIFY(m_bus->isInstalled());
        QVERIFY(m_spi->isOpen());
        QVERIFY(m_i2c->isOpen());
        m_bus->uninstall();
        // Uninstalling does not close the bus again.
        QVERIFY(m_spi->isOpen());
        // A channel added after install is neither listed nor parented.
        m_bus->install();
        QObject owner;
        auto* late = new Corvane::AbstractChannel(2, nullptr);
        // The bus does not take this channel, so the local owner deletes it at the end of the
        // test.
        late->setParent(&owner);
        m_bus->addChannel(late);
        QCOMPARE(m_bus->channelCount(), 2);
    }

    void setupWithFailingBusStillInstalls()
    {
        // No device is registered under this name, so opening fails. It is set before install(),
        // which does the opening.
        m_spi->setDevice(QStringLiteral("sim:missing"));
        LogCapture log;
        m_bus->install();
        QVERIFY(m_bus->isInstalled());
        QVERIFY(!m_spi->isOpen());
        // The failed SPI bus does not keep the I2C bus from being opened.
        QVERIFY(m_i2c->isOpen());
        QVERIFY(log.contains(QStringLiteral("FAILED to open spi bus - device = sim:missing")));
    }

    void controlLines()
    {
        // Set calls keep the low 8 bits and toggle calls the low 16: 0x101 becomes 1, 0x2ff
        // becomes 255, 0x10005 becomes 5 and 0x1ffff becomes 65535. The channel's index is passed
        // as the address.
        channel(1)->setReset(0x101);
        channel(1)->setSelect(0x2ff);
        channel(0)->toggleSelect(0x10005);
        channel(0)->toggleReset(0x1ffff);
        QCOMPARE(m_control->calls, QStringList({QStringLiteral("writeReset 1 1"), QStringLiteral("writeSelect 1 255"),
                                                QStringLiteral("toggleSelect 0 5"), QStringLiteral("toggleReset 0 65535")}));
    }

    void controlLinesWithoutControlBus()
    {
        // Only the bus's pointer is cleared; m_control still exists, so its empty call list shows
        // that nothing reached it.
        m_bus->setControlBus(nullptr);
        LogCapture log;
        channel(0)->setReset(1);
        // The missing control bus is logged and the call returns, without ending the program.
        QVERIFY(log.contains(QStringLiteral("FAILED soft assertion")));
        QVERIFY(m_control->calls.isEmpty());
    }

    void powerRails()
    {
        m_control->enablePower(0, AbstractControlBus::PowerRail0 | AbstractControlBus::PowerRail2);
        QVERIFY(m_control->isPowerEnabled(0, AbstractControlBus::PowerRail2));
        QVERIFY(!m_control->isPowerEnabled(0, AbstractControlBus::PowerRail1));
        // Taking rail 2 away must leave rail 0 on: the recorder clears only the given bits.
        m_control->disablePower(0, AbstractControlBus::PowerRail2);
        QVERIFY(!m_control->isPowerEnabled(0, AbstractControlBus::PowerRail2));
        QVERIFY(m_control->isPowerEnabled(0, AbstractControlBus::PowerRail0));
    }

    void interruptReachesHandlerQueued()
    {
        Handler handler;
        channel(0)->connectInterruptHandler(&handler, SLOT(fpgaDataReady()));
        // The level is raised only once the monitor runs, so that the edge meets a watching
        // thread.
        QTRY_VERIFY(channel(0)->monitor()->isRunning());
        m_line0->setLevel(true);
        QTRY_COMPARE(handler.ready, 1);
        // The slot ran in the test's thread, not the monitor's, so handlers need no locking
        // against code in their own thread.
        QCOMPARE(handler.thread, QThread::currentThread());
        // The other channel's line does not reach this handler.
        m_line1->setLevel(true);
        // The line is still high, and only a rise counts, so it has to fall first.
        m_line0->setLevel(false);
        m_line0->setLevel(true);
        QTRY_COMPARE(handler.ready, 2);

        channel(0)->disconnectInterruptHandler(&handler, SLOT(fpgaDataReady()));
        m_line0->setLevel(false);
        m_line0->setLevel(true);
        // The line has risen three times and its value is read once per rise. The third read shows
        // that the monitor has seen the edge; processEvents() then delivers any call still queued,
        // so an unchanged count means the handler is really disconnected.
        QTRY_COMPARE(m_line0->valueReads(), 3);
        QCoreApplication::processEvents();
        QCOMPARE(handler.ready, 2);
    }

    void nullHandlerMakesNoConnection_data()
    {
        QTest::addColumn<bool>("nullReceiver");
        QTest::newRow("null slot") << false;
        QTest::newRow("null receiver") << true;
    }

    void nullHandlerMakesNoConnection()
    {
        QFETCH(bool, nullReceiver);
        Handler handler;
        // Exactly one argument is null in each row; the other is valid, so each null is tested by
        // itself.
        channel(0)->connectInterruptHandler(nullReceiver ? nullptr : &handler,
                                            nullReceiver ? SLOT(fpgaDataReady()) : nullptr);
        // Nothing was connected, so there is nothing to break.
        QVERIFY(!QObject::disconnect(channel(0)->monitor(), SIGNAL(interrupted(int)), nullptr, nullptr));
    }

    void disconnectAll()
    {
        Handler a;
        Handler b;
        channel(0)->connectInterruptHandler(&a, SLOT(fpgaDataReady()));
        channel(0)->connectInterruptHandler(&a, SLOT(otherSlot()));
        channel(0)->connectInterruptHandler(&b, SLOT(fpgaDataReady()));
        // A null slot stands for every slot of that receiver, so both connections of a go at once.
        channel(0)->disconnectInterruptHandler(&a, nullptr);
        QObject* monitor = channel(0)->monitor();
        // QObject::disconnect() returns false when it finds nothing to break, which makes it a
        // test for leftover connections. It would also remove any it found.
        QVERIFY(!QObject::disconnect(monitor, SIGNAL(interrupted(int)), &a, nullptr));
        // Removes b's connection too; the null receiver in the last check then covers every
        // remaining one.
        channel(0)->disconnectAllInterruptHandlers();
        QVERIFY(!QObject::disconnect(monitor, SIGNAL(interrupted(int)), &b, nullptr));
        QVERIFY(!QObject::disconnect(monitor, SIGNAL(interrupted(int)), nullptr, nullptr));
    }
};

CORVANE_TEST_MAIN(TestBus)
#include "tst_bus.moc"
