/*
 * Checks SpiBus and SpiSocket against a fake driver registered under a simulated path. Each case
 * gets a new RecordingSpiDevice; configuration and transfers reach it as ioctl requests, and it
 * answers sent bytes with their complement. The cases then compare return values, received data,
 * request and transfer counts and logged lines. A SpiSocket works through a bus it is given by
 * pointer: opening the socket opens the bus, while closing it leaves the bus open.
 */
#include "corvane/lib/hal/bus/spi/SpiBus.h"
#include "corvane/lib/hal/bus/spi/SpiSocket.h"
#include "stand-ins/sim/SimSpiDevice.h"

#include "LogCapture.h"
#include "TestMain.h"

#include <linux/spi/spidev.h>

using Corvane::SpiBus;
using Corvane::SpiConfiguration;
using Corvane::SpiSocket;

namespace {

// Answers every byte with its complement and keeps what was sent, so one-way
// transfers can be told apart from loop-back.
class RecordingSpiDevice : public Sim::SimulatedSpiDevice
{
public:
    // Grows over all transfers of a case, so a case that checks a later transfer clears it first.
    QByteArray sent;
    int requests = 0;

    // Counts before forwarding, so refused requests are included; the configuration cases rely on
    // this when they expect eight requests with one refused.
    int ioctl(Handle* handle, unsigned long request, void* argument) override
    {
        ++requests;
        return SimulatedSpiDevice::ioctl(handle, request, argument);
    }

protected:
    // Uses both pointers without a null test, so the caller must supply two buffers of the full
    // length for one-way transfers too.
    void exchange(const quint8* tx, quint8* rx, size_t length) override
    {
        sent.append(reinterpret_cast<const char*>(tx), int(length));
        // The complement is computed as an int, and the cast keeps its low byte: 0x01 becomes
        // 0xfffffffe and then 0xfe.
        for (size_t i = 0; i < length; ++i)
            rx[i] = quint8(~tx[i]);
    }
};

// Width and speed differ from what a freshly opened device reports, so a case can see that they
// were applied. The speed is repeated in the expected messages of configurationFailure_data().
SpiConfiguration otdrConfiguration()
{
    SpiConfiguration c;
    c.mode = 0;
    c.bitsPerWord = 32;
    c.maxSpeedHz = 5000000;
    c.lsbFirst = 0;
    return c;
}

} // namespace

class TestSpiBus : public QObject
{
    Q_OBJECT

private:
    // Kept beside the registration so that the cases can inspect the device and make it refuse
    // requests while a bus is using it.
    std::shared_ptr<RecordingSpiDevice> m_device;
    const QString m_path = QStringLiteral("sim:spi0");

private slots:
    void init()
    {
        m_device = std::make_shared<RecordingSpiDevice>();
        Sim::registerDevice(m_path, m_device);
    }

    void cleanup()
    {
        Sim::registerDevice(m_path, nullptr);
        m_device.reset();
    }

    void openFails_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("empty path") << QString();
        QTest::newRow("unregistered sim device") << QStringLiteral("sim:none");
        QTest::newRow("missing kernel node") << QStringLiteral("/nonexistent/spidev9.9");
    }

    void openFails()
    {
        QFETCH(QString, path);
        LogCapture log;
        SpiBus bus(path);
        QVERIFY(!bus.open());
        QVERIFY(!bus.isOpen());
        // Exactly one line for each failed open, whichever kind of path caused it.
        QCOMPARE(log.startingWith(QStringLiteral("FAILED to open spi bus - device =")).size(), 1);
        // A string argument selects the byte overload, which reports failure as -1; the word
        // overload of the bus reports 0, as failedTransfer() shows.
        QCOMPARE(bus.readAndWrite("ab", nullptr, 2), qint64(-1));
    }

    void configurationSetWhileClosedIsAppliedOnOpen()
    {
        SpiBus bus(m_path);
        SpiConfiguration c = otdrConfiguration();
        c.mode = SPI_CPHA;
        bus.setConfiguration(c);
        // On a closed bus the configuration is only stored; no request goes out until open()
        // applies it.
        QCOMPARE(m_device->requests, 0);
        QVERIFY(bus.open());
        QCOMPARE(m_device->mode(), quint8(SPI_CPHA));
        QCOMPARE(m_device->bitsPerWord(), quint8(32));
        QCOMPARE(m_device->maxSpeedHz(), quint32(5000000));
        QCOMPARE(bus.configuration().bitsPerWord, quint8(32));
    }

    void configurationShowsDriverValues()
    {
        // Width 0 is the driver's default, 8; speed 0 is the controller's maximum.
        SpiBus bus(m_path);
        QVERIFY(bus.open());
        QCOMPARE(bus.configuration().bitsPerWord, quint8(8));
        QCOMPARE(bus.configuration().maxSpeedHz, Sim::SimulatedSpiDevice::MaxSpeedHz);
        SpiConfiguration c;
        c.lsbFirst = 1;
        // Above the controller's maximum, so the speed read back is the limit and not the
        // 900000000 asked for.
        c.maxSpeedHz = 900000000;
        bus.setConfiguration(c);
        QCOMPARE(bus.configuration().lsbFirst, quint8(1));
        // The mode was read back before the bit order changed it.
        QCOMPARE(bus.configuration().mode, quint8(0));
        // Bit order is itself a bit of the driver's mode. The mode was written and read back as 0
        // and the bit order set afterwards, so the device holds SPI_LSB_FIRST while the
        // configuration still shows 0.
        QCOMPARE(m_device->mode(), quint8(SPI_LSB_FIRST));
        QCOMPARE(bus.configuration().maxSpeedHz, Sim::SimulatedSpiDevice::MaxSpeedHz);
    }

    void openAgainReopensAndReapplies()
    {
        SpiBus bus(m_path);
        QVERIFY(bus.open());
        // Four settings, each written and then read back, make eight requests. A second open()
        // must send them all again, giving 16; an early return on an open bus would leave the
        // count at 8.
        QCOMPARE(m_device->requests, 8);
        QVERIFY(bus.open());
        QVERIFY(bus.isOpen());
        QCOMPARE(m_device->requests, 16);
    }

    void configurationFailure_data()
    {
        QTest::addColumn<quint64>("refused");
        QTest::addColumn<QString>("message");
        // The speed is written as a number, the 8-bit fields as one raw character.
        QTest::newRow("write mode") << quint64(SPI_IOC_WR_MODE) << QStringLiteral("spi configuration failed: SPI_IOC_WR_MODE");
        QTest::newRow("read mode") << quint64(SPI_IOC_RD_MODE) << QStringLiteral("spi configuration failed: SPI_IOC_RD_MODE");
        QTest::newRow("write width") << quint64(SPI_IOC_WR_BITS_PER_WORD) << QStringLiteral("spi configuration failed: SPI_IOC_WR_BITS_PER_WORD");
        QTest::newRow("read width") << quint64(SPI_IOC_RD_BITS_PER_WORD) << QStringLiteral("spi configuration failed: SPI_IOC_RD_BITS_PER_WORD");
        QTest::newRow("write speed") << quint64(SPI_IOC_WR_MAX_SPEED_HZ) << QStringLiteral("spi configuration failed: SPI_IOC_WR_MAX_SPEED_HZ 5000000");
        QTest::newRow("read speed") << quint64(SPI_IOC_RD_MAX_SPEED_HZ) << QStringLiteral("spi configuration failed: SPI_IOC_RD_MAX_SPEED_HZ 5000000");
        QTest::newRow("write bit order") << quint64(SPI_IOC_WR_LSB_FIRST) << QStringLiteral("spi configuration failed: SPI_IOC_WR_LSB_FIRST");
        QTest::newRow("read bit order") << quint64(SPI_IOC_RD_LSB_FIRST) << QStringLiteral("spi configuration failed: SPI_IOC_RD_LSB_FIRST");
    }

    void configurationFailure()
    {
        QFETCH(quint64, refused);
        QFETCH(QString, message);
        SpiBus bus(m_path);
        QVERIFY(bus.open());
        // Refused only after open(), whose own configuration must succeed. The count and the log
        // capture also start after it, so they cover just the one applyConfiguration() call.
        m_device->refuseRequest(refused);
        const int before = m_device->requests;

        LogCapture log;
        SpiConfiguration c = otdrConfiguration();
        QVERIFY(!bus.applyConfiguration(c));
        // All eight requests run; only the refused one is reported.
        QCOMPARE(m_device->requests - before, 8);
        const QStringList failures = log.startingWith(QStringLiteral("spi configuration failed: "));
        QCOMPARE(failures.size(), 1);
        QVERIFY2(failures.first().startsWith(message), qPrintable(failures.first()));
        // Speed messages end in readable digits and are compared whole. The other fields end in a
        // raw character, which for mode 0 has the value 0, so only the length is checked there.
        if (message.endsWith(QLatin1String("5000000")))
            QCOMPARE(failures.first(), message);
        else
            QCOMPARE(failures.first().size(), message.size() + 2); // a space and the raw character
        // The other requests still took effect.
        if (refused != SPI_IOC_WR_BITS_PER_WORD)
            QCOMPARE(m_device->bitsPerWord(), quint8(32));
        // The row that refuses the speed's read-back still expects the new speed, because the
        // write went through before it.
        if (refused != SPI_IOC_WR_MAX_SPEED_HZ)
            QCOMPARE(m_device->maxSpeedHz(), quint32(5000000));
    }

    void valueRefusedByDriver_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("message");
        QTest::newRow("unsupported mode bit") << 0 << QStringLiteral("spi configuration failed: SPI_IOC_WR_MODE");
        QTest::newRow("word width 33") << 1 << QStringLiteral("spi configuration failed: SPI_IOC_WR_BITS_PER_WORD");
    }

    // Here the driver rejects a value, not a request, so the read-back that follows still works
    // and overwrites the field in the caller's object.
    void valueRefusedByDriver()
    {
        QFETCH(int, field);
        QFETCH(QString, message);
        SpiBus bus(m_path);
        QVERIFY(bus.open());
        LogCapture log;
        SpiConfiguration c = otdrConfiguration();
        if (field == 0)
            c.mode = 0x40;
        else
            c.bitsPerWord = 33;
        QVERIFY(!bus.applyConfiguration(c));
        QCOMPARE(log.startingWith(message).size(), 1);
        // The read-back puts the driver's value into the configuration.
        QCOMPARE(c.mode, quint8(0));
        // With the bad mode, width 32 is accepted and read back. With width 33 the write is
        // refused, and the read-back returns the 8 in force since open().
        QCOMPARE(c.bitsPerWord, field == 0 ? quint8(32) : quint8(8));
    }

    void fullDuplexBytes()
    {
        SpiBus bus(m_path);
        QVERIFY(bus.open());
        const QByteArray tx("\x01\x02\xf0", 3);
        char rx[3] = {};
        QCOMPARE(bus.readAndWrite(tx.constData(), rx, 3), qint64(3));
        // Each byte is the complement of the one sent: 0x01 gives 0xfe, 0x02 gives 0xfd and 0xf0
        // gives 0x0f.
        QCOMPARE(QByteArray(rx, 3), QByteArray("\xfe\xfd\x0f", 3));
        QCOMPARE(m_device->sent, tx);
        QCOMPARE(m_device->transferCount(), quint64(1));
    }

    void fullDuplexWordsAreOneTransfer()
    {
        SpiBus bus(m_path);
        QVERIFY(bus.open());
        bus.setConfiguration(otdrConfiguration());
        const int tx[3] = {0x12345678, 0, -1};
        int rx[3] = {};
        // With int buffers the length and the result count words, so 12 bytes on the wire are
        // reported as 3.
        QCOMPARE(bus.readAndWrite(tx, rx, 3), qint64(3));
        QCOMPARE(m_device->transferCount(), quint64(1));
        // Words go to the driver in memory order, unchanged.
        QCOMPARE(m_device->sent, QByteArray(reinterpret_cast<const char*>(tx), sizeof tx));
        QCOMPARE(rx[0], ~0x12345678);
        QCOMPARE(rx[2], 0);
        // A null receive buffer only writes; a null transmit buffer sends zeros.
        QCOMPARE(bus.readAndWrite(tx, nullptr, 1), qint64(1));
        // Drops the 16 bytes recorded by the two earlier transfers, leaving only the four zeros of
        // the next one.
        m_device->sent.clear();
        QCOMPARE(bus.readAndWrite(nullptr, rx, 1), qint64(1));
        QCOMPARE(m_device->sent, QByteArray(4, '\0'));
        // The zeros sent come back complemented, with all bits set, which is -1 as an int.
        QCOMPARE(rx[0], -1);
    }

    void failedTransfer()
    {
        SpiBus bus(m_path);
        QVERIFY(bus.open());
        bus.setConfiguration(otdrConfiguration());
        LogCapture log;
        // Three bytes are not a whole 32-bit word: the driver refuses them.
        QCOMPARE(bus.readAndWrite("abc", nullptr, 3), qint64(-1));
        QCOMPARE(log.startingWith(QStringLiteral("spi failed - could not read & write 3 bytes")).size(), 1);
        // Transfers go out as a message of one segment, so refusing this request code makes them
        // fail while the bus stays open.
        m_device->refuseRequest(SPI_IOC_MESSAGE(1));
        const int word = 7;
        // The word overload gives 0 for a refused transfer and, below, for a closed bus. A caller
        // that tests only for negative results would miss both.
        QCOMPARE(bus.readAndWrite(&word, nullptr, 1), qint64(0));
        bus.close();
        QCOMPARE(bus.readAndWrite(&word, nullptr, 1), qint64(0));
    }

    void oneWayTransfers()
    {
        SpiBus bus(m_path);
        QVERIFY(bus.open());
        QCOMPARE(bus.write("xyz", 3), qint64(3));
        QCOMPARE(m_device->sent, QByteArray("xyz"));
        m_device->sent.clear();
        char in[4] = {};
        // Reading sends zeros, and their complement fills the buffer with 0xff; a loop-back device
        // would have returned zeros.
        QCOMPARE(bus.read(in, 4), qint64(4));
        QCOMPARE(m_device->sent, QByteArray(4, '\0'));
        QCOMPARE(QByteArray(in, 4), QByteArray(4, '\xff'));
    }

    // A length of 0 counts as a logged failure for write() and read(), but readAndWrite() returns
    // 0 for it. The buffer may stay uninitialised because no byte of it is used.
    void zeroLengthTransfers()
    {
        SpiBus bus(m_path);
        QVERIFY(bus.open());
        LogCapture log;
        char buffer[1];
        QCOMPARE(bus.write(buffer, 0), qint64(-1));
        QCOMPARE(bus.read(buffer, 0), qint64(-1));
        QCOMPARE(bus.readAndWrite(buffer, buffer, 0), qint64(0));
        QCOMPARE(log.startingWith(QStringLiteral("spi failed - could not write 0 bytes")).size(), 1);
        QCOMPARE(log.startingWith(QStringLiteral("spi failed - could not read 0 bytes")).size(), 1);
    }

    void socketWithoutBus()
    {
        SpiSocket socket(nullptr);
        LogCapture log;
        QVERIFY(!socket.open(QIODevice::ReadWrite));
        // With no bus to ask, the socket returns zero values, unlike an open bus, which shows the
        // driver's width of 8.
        QCOMPARE(socket.configuration().bitsPerWord, quint8(0));
        QCOMPARE(socket.configuration().maxSpeedHz, quint32(0));
        socket.setConfiguration(otdrConfiguration());
        QCOMPARE(log.startingWith(QStringLiteral("FAILED to set SPI configuration - bus is null")).size(), 1);
        const int word = 1;
        QCOMPARE(socket.readAndWrite(&word, nullptr, 1), qint64(-1));
    }

    // The open state of the socket counts, not that of the bus. Both overloads return -1 here,
    // even the word one that gives 0 on the bus, and the transfer count proves nothing was passed
    // on.
    void socketNotOpenLeavesBusAlone()
    {
        SpiBus bus(m_path);
        QVERIFY(bus.open());
        SpiSocket socket(&bus);
        const int word = 1;
        QCOMPARE(socket.readAndWrite(&word, nullptr, 1), qint64(-1));
        QCOMPARE(socket.readAndWrite("a", nullptr, 1), qint64(-1));
        QCOMPARE(m_device->transferCount(), quint64(0));
    }

    void socketOpensBusAndTransfers()
    {
        SpiBus bus(m_path);
        SpiSocket socket(&bus);
        QVERIFY(socket.open(QIODevice::ReadWrite));
        QVERIFY(bus.isOpen());
        // The caller asked only for ReadWrite; the socket adds this flag itself. With QIODevice's
        // buffering, a read could ask the device for more bytes than the caller wanted, and on
        // this bus each byte read is also a byte sent.
        QVERIFY(socket.openMode() & QIODevice::Unbuffered);
        QVERIFY(socket.isSequential());
        socket.setConfiguration(otdrConfiguration());
        QCOMPARE(m_device->bitsPerWord(), quint8(32));
        QCOMPARE(socket.configuration().maxSpeedHz, quint32(5000000));

        const int tx[2] = {5, 6};
        int rx[2] = {};
        QCOMPARE(socket.readAndWrite(tx, rx, 2), qint64(2));
        QCOMPARE(rx[1], ~6);
        // QIODevice write and read are one-way transfers.
        m_device->sent.clear();
        // Four bytes make one whole 32-bit word. At this width a length such as 3 would be
        // refused, as in failedTransfer().
        QCOMPARE(socket.write(QByteArray("abcd")), qint64(4));
        QCOMPARE(m_device->sent, QByteArray("abcd"));
        QCOMPARE(socket.read(4), QByteArray(4, '\xff'));
        socket.close();
        QVERIFY(bus.isOpen());
    }

    void socketOpenFailsWhenBusCannotOpen()
    {
        SpiBus bus(QStringLiteral("sim:none"));
        SpiSocket socket(&bus);
        QVERIFY(!socket.open(QIODevice::ReadWrite));
        // After the failed open the socket stays closed, so the transfer is turned down with -1.
        QCOMPARE(socket.readAndWrite("a", nullptr, 1), qint64(-1));
    }
};

CORVANE_TEST_MAIN(TestSpiBus)
#include "tst_spibus.moc"
