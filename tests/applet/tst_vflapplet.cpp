// The VFL applet on a fake visual fault locator: the state read back, the
// device calls and the applet's signals of each cycle step, reports of the
// device, and the interface lock taken for one command.

#include "corvane/lib/applet/vfl/VflApplet.h"
#include "corvane/lib/device/IVisibleFaultLocator.h"
#include "corvane/lib/device/InstalledDevices.h"

#include "../device/FakeDevice.h"
#include "TestMain.h"

#include <QSignalSpy>

#include <memory>

using Corvane::VflApplet;

namespace {

// Reports every change synchronously from inside the call, as a device does;
// with reportPeriod false it keeps a new period to itself.
class FakeVfl : public FakeDevice, public Corvane::Implements<Corvane::IVisibleFaultLocator>
{
    Q_OBJECT

public:
    FakeVfl() { Corvane::Interface<Corvane::IVisibleFaultLocator>::bind(this); }

    // Records every setter call, including those that change nothing, so tests can check the exact
    // sequence of calls.
    QStringList commands;
    // Tests write these fields directly to put the device in a state without a recorded command or
    // a signal.
    bool active = false;
    bool flashing = false;
    int period = 250;
    bool reportPeriod = true;

    void setActive(bool on) override
    {
        commands << QStringLiteral("setActive %1").arg(on);
        // A repeated value is recorded as a command but not reported, so a test can see a command
        // without a matching signal.
        if (on != active) {
            active = on;
            emit visibleFaultLocatorActiveChanged(on);
        }
    }
    bool isActive() const override { return active; }
    void setFlashing(bool on) override
    {
        commands << QStringLiteral("setFlashing %1").arg(on);
        if (on != flashing) {
            flashing = on;
            emit flashingChanged(on);
        }
    }
    bool isFlashing() const override { return flashing; }
    void setFlashingPeriod(int milliseconds) override
    {
        commands << QStringLiteral("setFlashingPeriod %1").arg(milliseconds);
        period = milliseconds;
        // Unlike the two switches, a period is reported even when it equals the old one; the new
        // value is stored either way.
        if (reportPeriod)
            emit flashingPeriodChanged(milliseconds);
    }
    int flashingPeriod() const override { return period; }

    void reportPeriodNow() { emit flashingPeriodChanged(period); }

signals:
    void visibleFaultLocatorActiveChanged(bool active);
    void flashingChanged(bool flashing);
    void flashingPeriodChanged(int milliseconds);
};

// The lookup is a plain function without state of its own, so the list it returns lives at
// namespace scope.
QList<Corvane::AbstractDevice*> installed;
QList<Corvane::AbstractDevice*> installedDevices() { return installed; }

} // namespace

// Each test compares two logs: the fake's commands for what reached the device, and m_signals for
// what the applet made of the device's reports.
class TestVflApplet : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<FakeVfl> m_vfl;
    std::unique_ptr<VflApplet> m_applet;
    QStringList m_signals;

    void install(QList<Corvane::AbstractDevice*> devices)
    {
        // Filled before the applet is created and installed, so that the lookup already answers
        // with these devices.
        installed = devices;
        m_applet.reset(new VflApplet(Corvane::Settings(QStringLiteral("vfl.settings"))));
        m_applet->install();
        // Cleared and connected only after install(), so signals sent during installation do not
        // show up in the tests.
        m_signals.clear();
        // States are logged as numbers; the cycle table below pairs 1 with Off, 2 with Constant
        // and 3 with Modulated.
        connect(m_applet.get(), &VflApplet::stateChanged, this,
                [this](VflApplet::State s) { m_signals << QStringLiteral("stateChanged %1").arg(int(s)); });
        connect(m_applet.get(), &VflApplet::enabledChanged, this,
                [this](bool on) { m_signals << QStringLiteral("enabledChanged %1").arg(on); });
        connect(m_applet.get(), &VflApplet::modulatedChanged, this,
                [this](bool on) { m_signals << QStringLiteral("modulatedChanged %1").arg(on); });
        connect(m_applet.get(), &VflApplet::modulationPeriodChanged, this,
                [this](int ms) { m_signals << QStringLiteral("modulationPeriodChanged %1").arg(ms); });
    }

private slots:
    void initTestCase() { Corvane::InstalledDevices::setLookup(&installedDevices); }
    void cleanupTestCase() { Corvane::InstalledDevices::setLookup(nullptr); }

    void init()
    {
        m_vfl.reset(new FakeVfl);
        install({m_vfl.get()});
        // Drops whatever installation sent to the device, leaving the test's own commands.
        m_vfl->commands.clear();
    }
    void cleanup()
    {
        // The applet goes first, while the device it works with still exists; the list is emptied
        // last so that it keeps no dangling pointer.
        m_applet.reset();
        m_vfl.reset();
        installed.clear();
    }

    void withoutDeviceNothingHappens()
    {
        // Replaces the applet that init() made with one that finds no device.
        install({});
        QCOMPARE(m_applet->state(), VflApplet::Unknown);
        m_applet->cycleState();
        m_applet->toggleEnabled();
        m_applet->toggleModulated();
        m_applet->setModulationPeriod(100);
        m_applet->setState(VflApplet::Constant);
        QCOMPARE(m_signals, QStringList());
        QCOMPARE(m_applet->state(), VflApplet::Unknown);
        QVERIFY(!m_applet->isEnabled());
        QCOMPARE(m_applet->modulationPeriod(), 0);
    }

    void setupSwitchesTheLaserOff()
    {
        // Set behind the applet's back, as if the laser had been on before the applet was set up.
        m_vfl->active = true;
        install({m_vfl.get()});
        QVERIFY(!m_vfl->active);
        QCOMPARE(m_applet->state(), VflApplet::Off);
        // Off already: left alone.
        m_vfl->commands.clear();
        install({m_vfl.get()});
        QCOMPARE(m_vfl->commands, QStringList());
    }

    void cycleStep_data()
    {
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("flashing");
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<QStringList>("emitted");
        QTest::addColumn<int>("state");
        // Flashing is settled before the laser comes on. The fake was not flashing, so setFlashing
        // 0 is sent but brings no modulatedChanged.
        QTest::newRow("off") << false << false << QStringList{"setFlashing 0", "setActive 1"}
                             << QStringList{"enabledChanged 1", "stateChanged 2"} << int(VflApplet::Constant);
        // The device switches flashing first, yet enabledChanged comes before modulatedChanged,
        // and stateChanged follows once at the end. Listeners are told of no state in between.
        QTest::newRow("off, still flashing")
            << false << true << QStringList{"setFlashing 0", "setActive 1"}
            << QStringList{"enabledChanged 1", "modulatedChanged 0", "stateChanged 2"} << int(VflApplet::Constant);
        // setActive 1 is sent although the laser is already on, and therefore yields no
        // enabledChanged.
        QTest::newRow("constant") << true << false << QStringList{"setFlashing 1", "setActive 1"}
                                  << QStringList{"modulatedChanged 1", "stateChanged 3"} << int(VflApplet::Modulated);
        // Only the laser is switched off. Flashing stays set on the device, which is how the "off,
        // still flashing" start arises; Off depends on the laser alone.
        QTest::newRow("modulated") << true << true << QStringList{"setActive 0"}
                                   << QStringList{"enabledChanged 0", "stateChanged 1"} << int(VflApplet::Off);
    }

    void cycleStep()
    {
        QFETCH(bool, active);
        QFETCH(bool, flashing);
        QFETCH(QStringList, commands);
        QFETCH(QStringList, emitted);
        QFETCH(int, state);
        // Neither write emits a signal, so cycleState() has to read its starting point from the
        // device and cannot rely on remembered reports.
        m_vfl->active = active;
        m_vfl->flashing = flashing;
        m_applet->cycleState();
        QCOMPARE(m_vfl->commands, commands);
        QCOMPARE(m_signals, emitted);
        QCOMPARE(int(m_applet->state()), state);
        QCOMPARE(m_applet->property("state").value<VflApplet::State>(), VflApplet::State(state));
        // The lock was taken for the step only.
        Corvane::Device<Corvane::IVisibleFaultLocator> other(m_vfl.get());
        QVERIFY(other.lock());
    }

    void setStateToCurrentOrUnknownCallsNothing_data()
    {
        QTest::addColumn<int>("state");
        // init() leaves the laser off, so Off is the current state here.
        QTest::newRow("current") << int(VflApplet::Off);
        QTest::newRow("unknown") << int(VflApplet::Unknown);
    }

    void setStateToCurrentOrUnknownCallsNothing()
    {
        QFETCH(int, state);
        m_applet->setState(VflApplet::State(state));
        QCOMPARE(m_vfl->commands, QStringList());
        QCOMPARE(m_signals, QStringList());
    }

    void deviceReportsAreFollowed()
    {
        // Called on the device and not through the applet, as when something else operates it.
        m_vfl->setActive(true);
        QCOMPARE(m_signals, (QStringList{"enabledChanged 1", "stateChanged 2"}));
        m_signals.clear();
        m_vfl->setFlashing(true);
        QCOMPARE(m_signals, (QStringList{"modulatedChanged 1", "stateChanged 3"}));
    }

    void periodSignalsOnlyWhenReported()
    {
        // The command arrives and the fake stores 500, but the applet stays silent until the
        // device itself reports the period.
        m_vfl->reportPeriod = false;
        m_applet->setModulationPeriod(500);
        QCOMPARE(m_vfl->commands, QStringList{"setFlashingPeriod 500"});
        QCOMPARE(m_signals, QStringList());
        m_vfl->reportPeriodNow();
        QCOMPARE(m_signals, QStringList{"modulationPeriodChanged 500"});
        QCOMPARE(m_applet->modulationPeriod(), 500);
        QCOMPARE(m_applet->property("modulationPeriod").toReal(), 500.0);
    }

    void commandsReportThroughTheDevice()
    {
        m_applet->enable();
        QCOMPARE(m_signals, (QStringList{"enabledChanged 1", "stateChanged 2"}));
        m_signals.clear();
        m_applet->toggleModulated();
        QCOMPARE(m_signals, (QStringList{"modulatedChanged 1", "stateChanged 3"}));
        // The single commands send just their own switch, without the additional setFlashing or
        // setActive that a cycle step sends.
        QCOMPARE(m_vfl->commands, (QStringList{"setActive 1", "setFlashing 1"}));
        Corvane::Device<Corvane::IVisibleFaultLocator> other(m_vfl.get());
        QVERIFY(other.lock());
    }

    void lockHeldElsewhereStopsCommands()
    {
        // Held until the end of the test, so each command below finds the lock taken and is
        // dropped before it reaches the device.
        Corvane::Device<Corvane::IVisibleFaultLocator> other(m_vfl.get());
        QVERIFY(other.lock());
        m_applet->cycleState();
        m_applet->enable();
        m_applet->setModulationPeriod(100);
        QCOMPARE(m_vfl->commands, QStringList());
        QCOMPARE(m_signals, QStringList());
        // The applet's failed attempts must not release a lock that belongs to another handle.
        QVERIFY(other.isLocked());
        // Queries need no lock.
        QCOMPARE(m_applet->state(), VflApplet::Off);
    }

    void firstDeviceOnly()
    {
        // The applet base's slots are public; the VFL applet keeps them protected.
        Corvane::AbstractApplet* base = m_applet.get();
        FakeVfl second;
        // The applet already has a device, so the newcomer is ignored: its reports raise no
        // signal, and removing it leaves the state as it was.
        base->handleDeviceInstalled(&second);
        second.setActive(true);
        QCOMPARE(m_signals, QStringList());
        base->handleDeviceUninstalled(&second);
        QCOMPARE(m_applet->state(), VflApplet::Off);

        // Removal ends the connection as well: the fake still exists and reports the next change,
        // but the applet no longer passes it on.
        base->handleDeviceUninstalled(m_vfl.get());
        QCOMPARE(m_applet->state(), VflApplet::Unknown);
        m_vfl->setActive(true);
        QCOMPARE(m_signals, QStringList());
    }

    void stateStreamsAsInteger()
    {
        QByteArray bytes;
        {
            // The scope ends the writing stream before the bytes are read back.
            QDataStream out(&bytes, QIODevice::WriteOnly);
            out << VflApplet::Modulated << qint32(42);
        }
        // Two values of four bytes each, so a state takes the same room as a qint32.
        QCOMPARE(bytes.size(), 8);
        QDataStream in(bytes);
        VflApplet::State first = VflApplet::Unknown;
        // Starts as Off so that the Unknown found below must come from reading: 42 matches no
        // state and is turned into Unknown.
        VflApplet::State second = VflApplet::Off;
        in >> first >> second;
        QCOMPARE(first, VflApplet::Modulated);
        QCOMPARE(second, VflApplet::Unknown);
    }
};

// As the classes with Q_OBJECT are defined in this source, their moc output has to follow them
// here.
CORVANE_TEST_MAIN(TestVflApplet)
#include "tst_vflapplet.moc"
