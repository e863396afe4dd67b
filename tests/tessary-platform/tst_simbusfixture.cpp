#include "TestMain.h"

#include "tessary/lib/platform/ControlBus.h"
#include "tessary/lib/platform/DisplayManager.h"

// Runs on the bus the CTest fixture started with start-sim-bus.sh: the
// clients reach the simulated daemons through the address the script chose.
class TestSimBusFixture : public QObject
{
    Q_OBJECT
private slots:
    void clientsReachTheScriptedBus();
};

void TestSimBusFixture::clientsReachTheScriptedBus()
{
    const QString dir = qEnvironmentVariable("TESSARY_FIXTURE_BUS_DIR");
    QVERIFY(!dir.isEmpty());
    QVERIFY(qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS").contains(dir));
    QVERIFY2(QFile::exists(dir + "/system_bus_socket"), "the fixture did not start the bus");

    Tessary::DisplayManager display;
    QCOMPARE(display.width(), 480);
    Tessary::ControlBus control;
    control.write(0, 0x17);
    QCOMPARE(int(control.read(0)), 0x17);
}

CORVANE_TEST_MAIN(TestSimBusFixture)
#include "tst_simbusfixture.moc"
