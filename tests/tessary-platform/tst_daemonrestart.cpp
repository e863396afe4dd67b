/*
 * Runs one long scenario through three clients, and its steps build on each other. It first checks
 * that the daemons are available, then stops them and waits for the loss signals, checks the
 * neutral values and the log, starts the daemons again and waits for the return signals. Last it
 * checks that old and late clients can read, write and receive signals. Because the watchers
 * report changes through signals, each phase must wait for them before it looks at the clients.
 */
#include "SimBus.h"
#include "TestMain.h"

#include "tessary/lib/platform/ControlBus.h"
#include "tessary/lib/platform/DaemonWatcher.h"
#include "tessary/lib/platform/DisplayManager.h"
#include "tessary/lib/platform/PowerManager.h"

using Corvane::AbstractBattery;
using Tessary::DaemonWatcher;

// The daemons stop and come back while the clients live: the clients notice,
// report it, fail soundly meanwhile and work again afterwards. The private bus
// stays up, so the process's one system-bus connection is kept throughout.
class TestDaemonRestart : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void clientsSurviveADaemonRestart();

private:
    Tessary::Test::SimBus m_bus;
};

void TestDaemonRestart::initTestCase()
{
    if (!m_bus.start())
        QSKIP(qPrintable(m_bus.error()));
}

void TestDaemonRestart::clientsSurviveADaemonRestart()
{
    Tessary::ControlBus control;
    Tessary::DisplayManager display;
    Tessary::PowerManager power;
    // The same battery object is used before, during and after the outage; its pointer must stay
    // valid throughout.
    AbstractBattery* battery = power.primaryBattery();
    QVERIFY(battery);
    QVERIFY(control.daemonWatcher()->isAvailable());
    QVERIFY(display.daemonWatcher()->isAvailable());
    QVERIFY(power.daemonWatcher()->isAvailable());
    // A nonzero cookie stands for an inhibitor that is registered with the power daemon.
    const quint32 firstCookie = power.inhibitCookie();
    QVERIFY(firstCookie != 0);

    // The spies are connected before the daemons are stopped, or the signals could be missed.
    QSignalSpy controlLost(control.daemonWatcher(), &DaemonWatcher::daemonLost);
    QSignalSpy displayLost(display.daemonWatcher(), &DaemonWatcher::daemonLost);
    QSignalSpy powerLost(power.daemonWatcher(), &DaemonWatcher::daemonLost);
    QSignalSpy controlBack(control.daemonWatcher(), &DaemonWatcher::daemonReturned);
    QSignalSpy displayBack(display.daemonWatcher(), &DaemonWatcher::daemonReturned);
    QSignalSpy powerBack(power.daemonWatcher(), &DaemonWatcher::daemonReturned);

    Tessary::Test::LogCapture log;
    m_bus.stopDaemons();
    // The counts must be exactly 1, so a client that reports the same loss twice in this time
    // fails the test.
    QTRY_VERIFY_WITH_TIMEOUT(controlLost.count() == 1 && displayLost.count() == 1
                                 && powerLost.count() == 1, 5000);
    QVERIFY(!power.daemonWatcher()->isAvailable());
    for (const char* service : {"module manager", "display daemon", "power daemon"})
        QVERIFY2(log.contains(QStringLiteral("FAILED: %1").arg(QLatin1String(service))),
                 qPrintable(log.messages().join('\n')));

    // Without the daemons: neutral values, and the module manager's failures reported.
    log.clear();
    // 255 and 0 are the same fallbacks as for a call that the running module manager refuses.
    QCOMPARE(int(control.read(0)), 255);
    QCOMPARE(int(control.read(1)), 255);
    QCOMPARE(int(control.enabledPower(0)), 0);
    QVERIFY(log.contains(QStringLiteral("FAILED module manager call read")));
    QCOMPARE(display.width(), 0);
    QCOMPARE(display.height(), 0);
    QVERIFY(!display.isEnabled());
    QCOMPARE(display.pixelFormat(), QImage::Format_Invalid);
    QVERIFY(!battery->isPresent());
    QCOMPARE(battery->state(), AbstractBattery::Unknown);
    // A client made while the daemon is away works once it is back.
    Tessary::DisplayManager lateDisplay;
    // It starts out unavailable and has no spy, so its recovery is awaited separately below
    // through isAvailable().
    QVERIFY(!lateDisplay.daemonWatcher()->isAvailable());

    QVERIFY2(m_bus.startDaemons(), qPrintable(m_bus.error()));
    QTRY_VERIFY_WITH_TIMEOUT(controlBack.count() == 1 && displayBack.count() == 1
                                 && powerBack.count() == 1, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(lateDisplay.daemonWatcher()->isAvailable(), 5000);

    // The new power daemon knows nothing of the old inhibitor: a new one is registered.
    const QStringList calls = m_bus.calls();
    QVERIFY2(calls.contains("/powerManager/suspend inhibit(ss) tessary devices"),
             qPrintable(calls.join('\n')));
    // The cookie is read again, as the first one belonged to the stopped daemon. It is only
    // required to be nonzero, not to differ from firstCookie.
    QVERIFY(power.inhibitCookie() != 0);

    m_bus.clearCalls();
    control.write(1, 0x42);
    QCOMPARE(int(control.read(1)), 0x42);
    control.writeReset(1, 1);
    display.setBrightness(0.25f);
    QCOMPARE(display.width(), 480);
    // The value was written through the other DisplayManager, so it has to come from the daemon
    // and not from a copy in the client. 0.25 is exact in binary, so float and double agree.
    QCOMPARE(lateDisplay.brightness(), 0.25f);
    QCOMPARE(lateDisplay.pixelFormat(), QImage::Format_RGB16);
    QVERIFY(battery->isPresent());
    // 0x42 is 66 in the recorded call. The reads of width, brightness and battery presence leave
    // no entry, while pixelFormat is a method call and does. Joining the lists into one string
    // shows both in full when they differ.
    QCOMPARE(m_bus.calls().join(QLatin1Char('|')),
             QStringList({"/moduleManager write(ii) 1 66", "/moduleManager read(i) 1",
                          "/moduleManager setReset(i) 1", "/displayManager Set brightness(d) 0.25",
                          "/displayManager pixelFormat()"})
                 .join(QLatin1Char('|')));

    // Signals of the new daemon process reach the clients subscribed before.
    QSignalSpy stateSpy(battery, &AbstractBattery::stateChanged);
    // The simulator's state 2 must arrive as AbstractBattery::Empty, the first argument of the
    // first signal caught.
    m_bus.control(QStringLiteral("changeBatteryState"), {2});
    QVERIFY(stateSpy.wait(5000));
    QCOMPARE(stateSpy.at(0).at(0).value<AbstractBattery::State>(), AbstractBattery::Empty);

    m_bus.clearCalls();
    m_bus.control(QStringLiteral("requestSuspend"));
    // The reply to the suspend request must carry the present cookie; one kept from before the
    // restart would not match. It is polled because the client answers the request from the event
    // loop.
    QTRY_COMPARE_WITH_TIMEOUT(m_bus.calls(),
                              QStringList{QStringLiteral("/powerManager/suspend allowRequest(u) %1")
                                              .arg(power.inhibitCookie())},
                              5000);
}

CORVANE_TEST_MAIN(TestDaemonRestart)
#include "tst_daemonrestart.moc"
