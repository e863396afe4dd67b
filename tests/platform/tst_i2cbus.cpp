/*
 * Runs the I2C bus class against a simulated adapter with an EEPROM at 0x50, registered under a
 * path of its own. A fresh adapter and memory are made for each test, and the known pattern in the
 * memory makes every byte read back predictable from its address. A test opens the bus, selects an
 * address and then uses plain send and receive or a transfer of messages. The adapter's
 * transaction count tells whether a refused request got as far as the adapter.
 */
#include "corvane/lib/hal/bus/i2c/I2cBus.h"
#include "corvane/lib/hal/bus/i2c/I2cMessage.h"
#include "stand-ins/sim/SimI2cBus.h"

#include "LogCapture.h"
#include "TestMain.h"

#include <linux/i2c-dev.h>

using Corvane::I2cBus;
using Corvane::I2cMessage;
using Corvane::I2cReadMessage;
using Corvane::I2cWriteMessage;

class TestI2cBus : public QObject
{
    Q_OBJECT

private:
    static constexpr int EepromAddress = 0x50;
    std::shared_ptr<Sim::SimulatedI2cBus> m_adapter;
    std::shared_ptr<Sim::SimulatedEeprom> m_eeprom;
    const QString m_path = QStringLiteral("sim:i2c0");

    // Byte i holds the low eight bits of i * 7: 0x10 holds 0x70, and 0x25 holds 259 - 256 = 3.
    // Because 7 is odd, no value repeats within 256 addresses, so a read from the wrong place
    // shows.
    QByteArray pattern() const
    {
        QByteArray bytes;
        for (int i = 0; i < Sim::SimulatedEeprom::Size; ++i)
            bytes.append(char(i * 7));
        return bytes;
    }

private slots:
    void init()
    {
        m_adapter = std::make_shared<Sim::SimulatedI2cBus>();
        m_eeprom = std::make_shared<Sim::SimulatedEeprom>();
        m_eeprom->setContents(pattern());
        m_adapter->attach(EepromAddress, m_eeprom);
        Sim::registerDevice(m_path, m_adapter);
    }

    void cleanup()
    {
        // Takes the adapter out of the registration before the test drops its own references;
        // init() registers a new one.
        Sim::registerDevice(m_path, nullptr);
        m_adapter.reset();
        m_eeprom.reset();
    }

    void openFails_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("empty path") << QString();
        QTest::newRow("unregistered sim device") << QStringLiteral("sim:nothing");
        QTest::newRow("missing kernel node") << QStringLiteral("/nonexistent/i2c-9");
    }

    void openFails()
    {
        QFETCH(QString, path);
        LogCapture log;
        I2cBus bus;
        bus.setDevice(path);
        QVERIFY(!bus.open());
        QVERIFY(!bus.isOpen());
        // Counted instead of merely looked for, so a failure that is logged twice is caught too.
        QCOMPARE(log.startingWith(QStringLiteral("FAILED to open i2c bus - device =")).size(), 1);
        QVERIFY(!bus.send('x'));
        char buffer[2];
        QCOMPARE(bus.receive(buffer, 2), qint64(-1));
    }

    void combinedWriteThenRead()
    {
        // Set the EEPROM's address with a 2-byte write, then read 4 bytes,
        // as one transaction with a repeated start.
        I2cBus bus;
        bus.setDevice(m_path);
        QVERIFY(bus.open());
        bus.setAddress(EepromAddress);
        QCOMPARE(bus.address(), EepromAddress);

        I2cWriteMessage setAddress(QByteArray("\x10\x99", 2)); // word address 0x10, one data byte
        I2cReadMessage read(4);
        QCOMPARE(read.length(), 4);
        QCOMPARE(read.direction(), Corvane::I2cRead);
        // The result is the number of messages carried out, here 2, and not a number of bytes.
        QCOMPARE(bus.transfer({&setAddress, &read}), qint64(2));
        // Two messages but one transaction, so the write and the read were not split into separate
        // requests.
        QCOMPARE(m_adapter->transactionCount(), 1);
        // The read goes on after the byte written at 0x10.
        QCOMPARE(read.buffer(), pattern().mid(0x11, 4));
        QCOMPARE(m_eeprom->contents().at(0x10), '\x99');
    }

    void readOnlyAfterWordAddress()
    {
        I2cBus bus;
        bus.setDevice(m_path);
        QVERIFY(bus.open());
        bus.setAddress(EepromAddress);
        // A single byte sets the word address and stores nothing. The read then covers 0xfe, 0xff,
        // 0x00 and 0x01, which hold 0xf2, 0xf9, 0x00 and 0x07.
        I2cWriteMessage pointer(QByteArray(1, char(0xfe)));
        I2cReadMessage read(4);
        QCOMPARE(bus.transfer({&pointer, &read}), qint64(2));
        // Reading wraps at the end of the memory.
        QCOMPARE(read.buffer(), pattern().mid(0xfe, 2) + pattern().left(2));
    }

    void transferRefused_data()
    {
        QTest::addColumn<bool>("open");
        QTest::addColumn<int>("address");
        QTest::newRow("no address selected") << true << -1;
        QTest::newRow("bus closed") << false << EepromAddress;
    }

    void transferRefused()
    {
        QFETCH(bool, open);
        QFETCH(int, address);
        I2cBus bus;
        bus.setDevice(m_path);
        QVERIFY(bus.open());
        // In the data rows -1 means that setAddress() is not called at all, not that -1 is passed
        // to it.
        if (address >= 0)
            bus.setAddress(address);
        if (!open)
            bus.close();
        // In the closed row this shows that close() keeps the stored address, so the refusal below
        // is due to the closed bus.
        QCOMPARE(bus.address(), address);
        I2cReadMessage read(1);
        QCOMPARE(bus.transfer({&read}), qint64(-1));
        QCOMPARE(m_adapter->transactionCount(), 0);
    }

    void readMessageFilledEvenWhenRequestFails()
    {
        I2cBus bus;
        bus.setDevice(m_path);
        QVERIFY(bus.open());
        bus.setAddress(0x51); // nobody answers there
        I2cReadMessage read(3);
        QCOMPARE(bus.transfer({&read}), qint64(-1));
        // The buffer has its full length of three zero bytes although nothing was read, so only
        // the return value tells a failed read from real zeros.
        QCOMPARE(read.buffer(), QByteArray(3, '\0'));
    }

    void setAddressFailure_data()
    {
        QTest::addColumn<int>("address");
        QTest::addColumn<bool>("refuse");
        QTest::newRow("refused by the driver") << EepromAddress << true;
        // Seven bits reach up to 0x7f, so 0x80 is the first value that is too large.
        QTest::newRow("not a 7-bit address") << 0x80 << false;
        QTest::newRow("negative") << -5 << false;
    }

    void setAddressFailure()
    {
        QFETCH(int, address);
        QFETCH(bool, refuse);
        I2cBus bus;
        bus.setDevice(m_path);
        QVERIFY(bus.open());
        // A valid address is selected first, so the -1 below shows that a failed call also clears
        // the earlier choice.
        bus.setAddress(EepromAddress);
        // Makes the adapter turn down the address request for an otherwise valid address; the
        // other two rows fail by their value alone.
        if (refuse)
            m_adapter->refuseRequest(I2C_SLAVE);
        LogCapture log;
        bus.setAddress(address);
        QCOMPARE(bus.address(), -1);
        QCOMPARE(log.startingWith(QStringLiteral("FAILED to could not acquire i2c address %1").arg(address)).size(), 1);
        I2cReadMessage read(1);
        QCOMPARE(bus.transfer({&read}), qint64(-1));
    }

    void setAddressOnClosedBusFails()
    {
        I2cBus bus;
        LogCapture log;
        bus.setAddress(EepromAddress);
        QCOMPARE(bus.address(), -1);
        QVERIFY(log.contains(QStringLiteral("FAILED to could not acquire i2c address")));
    }

    void plainSendAndReceive()
    {
        I2cBus bus;
        bus.setDevice(m_path);
        QVERIFY(bus.open());
        bus.setAddress(EepromAddress);
        // The first byte is the word address; "h" goes to 0x20 and "i" to 0x21.
        char write[3] = {char(0x20), 'h', 'i'};
        QCOMPARE(bus.send(write, 3), qint64(3));
        // Sends the word address alone, which moves the memory's position back to 0x20 so that
        // receive() gets the text just written.
        QVERIFY(bus.send(char(0x20)));
        char read[2] = {};
        QCOMPARE(bus.receive(read, 2), qint64(2));
        QCOMPARE(QByteArray(read, 2), QByteArray("hi"));
    }

    void reopenKeepsStoredAddressButNotSelection()
    {
        I2cBus bus;
        bus.setDevice(m_path);
        QVERIFY(bus.open());
        bus.setAddress(EepromAddress);
        // Opened again without a close() in between; the stored address must survive this.
        QVERIFY(bus.open());
        QCOMPARE(bus.address(), EepromAddress);
        // The kernel forgot the selection: plain reads go nowhere ...
        char byte;
        QCOMPARE(bus.receive(&byte, 1), qint64(-1));
        // ... while a transfer names the address in every record.
        I2cReadMessage read(1);
        QCOMPARE(bus.transfer({&read}), qint64(1));
    }

    void writeMessageShorterThanItsLengthIsRefused()
    {
        I2cBus bus;
        bus.setDevice(m_path);
        QVERIFY(bus.open());
        bus.setAddress(EepromAddress);
        // The length is passed because the data starts with a zero byte, which would otherwise end
        // the literal at once.
        I2cWriteMessage message(QByteArray("\x00\x01\x02", 3));
        // Clears the data but leaves the length at 3, so the message now promises more bytes than
        // it has. The transfer must refuse it before it reaches the adapter.
        message.setData(static_cast<const char*>(nullptr));
        QCOMPARE(message.length(), 3);
        QCOMPARE(bus.transfer({&message}), qint64(-1));
        QCOMPARE(m_adapter->transactionCount(), 0);
    }

    void messageData()
    {
        I2cMessage message(QByteArray("abc"), Corvane::I2cWrite, 3);
        message.setData(static_cast<const char*>(nullptr));
        QVERIFY(message.buffer().isEmpty());
        QCOMPARE(message.length(), 3);
        // Without a length the text ends at its terminating zero, giving two bytes. The call after
        // it passes 3, since its data has a zero in the middle.
        message.setData("xy");
        QCOMPARE(message.buffer(), QByteArray("xy"));
        message.setData("\x01\x00\x02", 3);
        QCOMPARE(message.buffer(), QByteArray("\x01\x00\x02", 3));
        QCOMPARE(message.length(), 3);
    }

    void sendByteOnClosedBus()
    {
        I2cBus bus;
        // This bus was never given a device or opened, unlike the one in openFails(), where an
        // attempt to open came first.
        QVERIFY(!bus.send('a'));
    }
};

CORVANE_TEST_MAIN(TestI2cBus)
#include "tst_i2cbus.moc"
