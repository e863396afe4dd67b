/*
 * Checks that ControlBus turns its C++ calls into exact calls on the module manager, reads values
 * back and reports failed calls in the log. One SimBus is started for the run and shared by the
 * tests; init() builds a new ControlBus and empties the recorded calls before each test or data
 * row, and cleanup() destroys it. The two data-driven tests choose a method by the operation
 * string, then compare the recorded calls or the captured log. If the bus cannot start, the run is
 * skipped, not failed.
 */
#include "SimBus.h"
#include "TestMain.h"

#include "tessary/lib/platform/ControlBus.h"

#include <QMetaType>

using Tessary::AbstractControlBus;
using Tessary::ControlBus;

class TestControlBus : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void sendsExactCalls_data();
    void sendsExactCalls();
    void readsWhatWasWrittenAndToggled();
    void enabledPowerIsTheSameForEveryAddress();
    void failedCallsAreReported_data();
    void failedCallsAreReported();

private:
    Tessary::Test::SimBus m_bus;
    std::unique_ptr<ControlBus> m_controlBus;
};

void TestControlBus::initTestCase()
{
    if (!m_bus.start())
        QSKIP(qPrintable(m_bus.error()));
}

void TestControlBus::init()
{
    m_controlBus = std::make_unique<ControlBus>();
    // Undoes the failure mode that failedCallsAreReported() switches on in the shared simulator;
    // without this, later rows and tests would run against a failing module manager.
    m_bus.control(QStringLiteral("setFailing"), {QStringLiteral("/moduleManager"), false});
    // Last step, so that the lists compared by the tests start empty after the set-up.
    m_bus.clearCalls();
}

void TestControlBus::cleanup()
{
    m_controlBus.reset();
}

// operation, address, value, expected calls on the module manager
void TestControlBus::sendsExactCalls_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("value");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("read") << "read" << 1 << 0 << QStringList{"/moduleManager read(i) 1"};
    // 0xa5 reaches the bus as the plain integer 165, since a byte travels as a D-Bus int (i).
    QTest::newRow("write") << "write" << 0 << 0xa5 << QStringList{"/moduleManager write(ii) 0 165"};
    QTest::newRow("toggle") << "toggle" << 1 << 3 << QStringList{"/moduleManager toggle(ii) 1 3"};
    QTest::newRow("writeSelect") << "writeSelect" << 1 << 1
                                 << QStringList{"/moduleManager writeSelect(ii) 1 1"};
    // The 16-bit value has to be widened as unsigned: passed through a signed 16-bit type, 65535
    // would arrive as -1.
    QTest::newRow("toggleSelect 65535 is not -1")
        << "toggleSelect" << 0 << 65535 << QStringList{"/moduleManager toggleSelect(ii) 0 65535"};
    // The value never reaches the bus for writeReset: zero selects clearReset and nonzero selects
    // setReset, with the address as the one argument. 1 and 255 therefore give the same call.
    QTest::newRow("writeReset 0 clears") << "writeReset" << 1 << 0
                                         << QStringList{"/moduleManager clearReset(i) 1"};
    QTest::newRow("writeReset 1 sets") << "writeReset" << 0 << 1
                                       << QStringList{"/moduleManager setReset(i) 0"};
    QTest::newRow("writeReset 255 sets") << "writeReset" << 1 << 255
                                         << QStringList{"/moduleManager setReset(i) 1"};
    QTest::newRow("toggleReset") << "toggleReset" << 1 << 40000
                                 << QStringList{"/moduleManager toggleReset(ii) 1 40000"};
    // Switching rails is expected to leave no trace on the module manager, hence the empty lists
    // here and in the next row.
    QTest::newRow("setPowerEnabled sends nothing") << "setPowerEnabled" << 0 << 3 << QStringList();
    QTest::newRow("enablePower sends nothing") << "enablePower" << 1 << 1 << QStringList();
    // Address 1 is given but does not appear in the call, because the rails are not kept per
    // address.
    QTest::newRow("enabledPower sends no address")
        << "enabledPower" << 1 << 0 << QStringList{"/moduleManager enabledPowerRails()"};
}

void TestControlBus::sendsExactCalls()
{
    QFETCH(QString, operation);
    QFETCH(int, address);
    QFETCH(int, value);
    QFETCH(QStringList, expected);

    ControlBus& bus = *m_controlBus;
    // Converted for every row but used by the two power operations alone; a value of 3 sets the
    // flags 0x1 and 0x2.
    const auto rails = AbstractControlBus::PowerRails(QFlag(value));
    if (operation == "read")
        bus.read(address);
    else if (operation == "write")
        bus.write(address, quint8(value));
    else if (operation == "toggle")
        bus.toggle(address, quint8(value));
    else if (operation == "writeSelect")
        bus.writeSelect(address, quint8(value));
    else if (operation == "toggleSelect")
        bus.toggleSelect(address, quint16(value));
    else if (operation == "writeReset")
        bus.writeReset(address, quint8(value));
    else if (operation == "toggleReset")
        bus.toggleReset(address, quint16(value));
    else if (operation == "setPowerEnabled")
        bus.setPowerEnabled(address, rails, true);
    else if (operation == "enablePower")
        bus.enablePower(address, rails);
    else if (operation == "enabledPower")
        bus.enabledPower(address);
    else
        QFAIL("unknown operation in the table");

    // Whole lists are compared, so an extra call fails the test just as a missing or wrong one
    // does.
    QCOMPARE(m_bus.calls(), expected);
}

void TestControlBus::readsWhatWasWrittenAndToggled()
{
    // 0x5a with the bits of 0x0f flipped is 0x55. Address 0 is written in between and must keep
    // its own 0x01, which shows that the two addresses do not share a value.
    m_controlBus->write(1, 0x5a);
    m_controlBus->toggle(1, 0x0f);
    m_controlBus->write(0, 0x01);
    QCOMPARE(int(m_controlBus->read(1)), 0x55);
    QCOMPARE(int(m_controlBus->read(0)), 0x01);
}

void TestControlBus::enabledPowerIsTheSameForEveryAddress()
{
    // 0x5 is 0x4 and 0x1 together, which is why the checks below find rail 0x4 on and rail 0x2
    // off.
    m_bus.control(QStringLiteral("setPowerRails"), {0x5});
    const auto rails0 = m_controlBus->enabledPower(0);
    const auto rails1 = m_controlBus->enabledPower(1);
    QCOMPARE(int(rails0), 0x5);
    QCOMPARE(rails1, rails0);
    // Two queries give two calls, so the second answer is not taken from a cache. The list is
    // compared before isPowerEnabled() is used, which keeps any calls made by that out of it.
    QCOMPARE(m_bus.calls(), QStringList({"/moduleManager enabledPowerRails()",
                                         "/moduleManager enabledPowerRails()"}));
    QVERIFY(m_controlBus->isPowerEnabled(1, AbstractControlBus::PowerRail(0x4)));
    QVERIFY(!m_controlBus->isPowerEnabled(1, AbstractControlBus::PowerRail(0x2)));
    // The lookup goes by the full name with its namespace and gives UnknownType unless the flags
    // type was registered under exactly that name.
    QVERIFY(QMetaType::type("Tessary::AbstractControlBus::PowerRails") != QMetaType::UnknownType);
}

void TestControlBus::failedCallsAreReported_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("method");
    QTest::newRow("read") << "read" << "read";
    QTest::newRow("write") << "write" << "write";
    QTest::newRow("toggle") << "toggle" << "toggle";
    QTest::newRow("writeSelect") << "writeSelect" << "writeSelect";
    QTest::newRow("toggleSelect") << "toggleSelect" << "toggleSelect";
    // The log names the method called on the module manager, not the C++ one: writeReset with the
    // value 1 becomes setReset.
    QTest::newRow("writeReset") << "writeReset" << "setReset";
    QTest::newRow("toggleReset") << "toggleReset" << "toggleReset";
    QTest::newRow("enabledPower") << "enabledPower" << "enabledPowerRails";
}

void TestControlBus::failedCallsAreReported()
{
    QFETCH(QString, operation);
    QFETCH(QString, method);
    // Rails 0x1 and 0x2 are on in the simulator, so the 0 expected of enabledPower() below can
    // only come from the failure and not from the real state.
    m_bus.control(QStringLiteral("setPowerRails"), {0x3});
    m_bus.control(QStringLiteral("setFailing"), {QStringLiteral("/moduleManager"), true});
    Tessary::Test::LogCapture log;

    ControlBus& bus = *m_controlBus;
    // A failed read gives 255, which a byte could also hold for real; the log entry is what tells
    // the two apart.
    if (operation == "read")
        QCOMPARE(int(bus.read(1)), 255);
    else if (operation == "write")
        bus.write(1, 7);
    else if (operation == "toggle")
        bus.toggle(1, 7);
    else if (operation == "writeSelect")
        bus.writeSelect(1, 1);
    else if (operation == "toggleSelect")
        bus.toggleSelect(1, 1);
    else if (operation == "writeReset")
        bus.writeReset(1, 1);
    else if (operation == "toggleReset")
        bus.toggleReset(1, 1);
    else if (operation == "enabledPower")
        QCOMPARE(int(bus.enabledPower(1)), 0);

    QVERIFY2(log.contains(QStringLiteral("FAILED module manager call ") + method),
             qPrintable(log.messages().join('\n')));
    // The name of the D-Bus error has to be in the log too, not just the method that failed.
    QVERIFY(log.contains(QStringLiteral("com.vexo.Tessary.Error.Failed")));
}

// The test class is defined in a .cpp with Q_OBJECT, so the output of moc for it must be included
// below, after the class.
CORVANE_TEST_MAIN(TestControlBus)
#include "tst_controlbus.moc"
