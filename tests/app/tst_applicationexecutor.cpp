// The shut-down executor: signals while running become an orderly shut-down
// on the GUI thread, the reason picks the path, and signals before it runs
// end the process at once.

#include "tessary/app/ApplicationExecutor.h"

#include "ProcessOutput.h"
#include "TestMain.h"

#include <QProcess>
#include <QTimer>
#include <QWidget>

#include <csignal>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

using Tessary::ApplicationExecutor;

namespace {

// One object plays both the application and the platform, so a single list shows the order of
// calls across the two interfaces.
class RecordingTarget : public Tessary::ShutdownTarget, public Tessary::ShutdownPlatform
{
public:
    void stopApplets(Stop stop) override { calls << (stop == Stop::Kill ? "stopApplets kill" : "stopApplets shutdown"); }
    void stopDevices(Stop stop) override { calls << (stop == Stop::Kill ? "stopDevices kill" : "stopDevices shutdown"); }
    void uninstallApplets() override { calls << "uninstallApplets"; }
    void uninstallDevices() override { calls << "uninstallDevices"; }
    QStringList calls;
};

// Applets stop before devices, and uninstalling starts only after both have stopped. The lists are
// compared whole, so a missing, repeated or misplaced call fails the test.
const QStringList shutdownPath = {"stopApplets shutdown", "stopDevices shutdown", "uninstallApplets", "uninstallDevices"};
const QStringList killPath = {"stopApplets kill", "stopDevices kill", "uninstallApplets", "uninstallDevices"};
const QStringList uninstallOnly = {"uninstallApplets", "uninstallDevices"};

// An exit code no path of the executor gives: the loop was ended by the
// guard, not by the executor.
const int guardExitCode = 99;

} // namespace

class TestApplicationExecutor : public QObject
{
    Q_OBJECT

private:
    // A plain pointer because several tests delete the executor early or replace it; they set it
    // to null or to the new one, so that cleanup() can delete it in either case.
    ApplicationExecutor* m_executor = nullptr;
    // Outlives every executor that points to it and is shared by all tests, hence the clearing in
    // init().
    RecordingTarget m_target;

    // Runs the executor's event loop with a bound on it, so that a lost quit
    // fails the test instead of hanging it.
    int executeBounded()
    {
        QTimer guard;
        guard.setSingleShot(true);
        // Ending the loop with 99 makes the callers' comparison with 0 fail. The timer is local,
        // so it cannot fire into a later test.
        connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(guardExitCode); });
        guard.start(60000);
        return m_executor->execute();
    }

    // Runs the child program in one mode to its end. When it does not start, the result is
    // CrashExit and exitCode keeps the caller's value.
    static QProcess::ExitStatus runChild(const QString& mode, QByteArray& out, int* exitCode)
    {
        QProcess child;
        child.start(QStringLiteral(CHILD), {mode});
        if (!child.waitForStarted(30000))
            return QProcess::CrashExit;
        // A child that hangs is killed after the default 30 seconds, and its status then reads
        // CrashExit, so the ignored return value is not needed here.
        AppTest::finish(child, out);
        *exitCode = child.exitCode();
        return child.exitStatus();
    }

private slots:
    void init()
    {
        m_target.calls.clear();
        m_executor = new ApplicationExecutor;
        m_executor->setApplication(&m_target);
        m_executor->setPlatform(&m_target);
        // Running, so that a signal raised by a test reaches the event loop
        // rather than ending this test program.
        QCoreApplication::processEvents();
        QVERIFY(m_executor->isRunning());
    }

    void cleanup()
    {
        delete m_executor;
        m_executor = nullptr;
    }

    void runsFromFirstEventProcessing()
    {
        // The executor from init() is already running, so a fresh one is needed to see the state
        // before the first event processing.
        delete m_executor;
        m_executor = new ApplicationExecutor;
        QVERIFY(!m_executor->isRunning());
        QCOMPARE(m_executor->reason(), ApplicationExecutor::NoReason);
        // The constructor alone takes over the three signals; they are handled before the executor
        // runs.
        for (int signal : {SIGHUP, SIGINT, SIGTERM})
            QVERIFY(ApplicationExecutor::handlesSignal(signal));
        QCoreApplication::processEvents();
        QVERIFY(m_executor->isRunning());
        // Quit is set as soon as the executor runs, so a loop that ends without any stated reason
        // still takes the full shut-down path.
        QCOMPARE(m_executor->reason(), ApplicationExecutor::Quit);
        QVERIFY(m_target.calls.isEmpty());
    }

    void signalWhileRunningShutsDownInOrder_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<int>("reason");
        QTest::newRow("SIGHUP") << SIGHUP << int(ApplicationExecutor::HangupSignal);
        QTest::newRow("SIGINT") << SIGINT << int(ApplicationExecutor::InterruptSignal);
        QTest::newRow("SIGTERM") << SIGTERM << int(ApplicationExecutor::TerminateSignal);
    }

    void signalWhileRunningShutsDownInOrder()
    {
        QFETCH(int, signal);
        QFETCH(int, reason);
        // A zero timer fires only once events are processed, so the signal arrives inside
        // execute() and not before it.
        QTimer::singleShot(0, [signal] { ::raise(signal); });
        QCOMPARE(executeBounded(), 0);
        QCOMPARE(int(m_executor->reason()), reason);
        QCOMPARE(m_target.calls, shutdownPath);
    }

    void reasonChoosesPath_data()
    {
        QTest::addColumn<int>("reason");
        QTest::addColumn<QStringList>("calls");
        // Rows 0 to 7 pair each named reason with its path: 3 and 6 kill, 0 stops nothing, and the
        // others shut down. The numbers are written out, so renumbering the reasons fails the
        // test.
        QTest::newRow("0 none") << 0 << uninstallOnly;
        QTest::newRow("1 interrupt") << 1 << shutdownPath;
        QTest::newRow("2 terminate") << 2 << shutdownPath;
        QTest::newRow("3 kill") << 3 << killPath;
        QTest::newRow("4 hang-up") << 4 << shutdownPath;
        QTest::newRow("5 platform shut-down") << 5 << shutdownPath;
        QTest::newRow("6 platform kill") << 6 << killPath;
        QTest::newRow("7 quit") << 7 << shutdownPath;
        // A number no reason is named for (the sanitizer build fails here
        // when a Reason cannot hold every int).
        QTest::newRow("8 beyond the table") << 8 << uninstallOnly;
        QTest::newRow("-1 beyond the table") << -1 << uninstallOnly;
    }

    void reasonChoosesPath()
    {
        QFETCH(int, reason);
        QFETCH(QStringList, calls);
        // The 0 passed to quit() is the exit code that execute() must return, whatever the reason
        // is.
        QTimer::singleShot(0, m_executor, [this, reason] { m_executor->quit(ApplicationExecutor::Reason(reason), 0); });
        QCOMPARE(executeBounded(), 0);
        QCOMPARE(int(m_executor->reason()), reason);
        QCOMPARE(m_target.calls, calls);
    }

    void platformSlots_data()
    {
        QTest::addColumn<QByteArray>("slot");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("shut-down") << QByteArray("onPlatformShutdown") << shutdownPath;
        QTest::newRow("kill") << QByteArray("onPlatformKill") << killPath;
    }

    void platformSlots()
    {
        QFETCH(QByteArray, slot);
        QFETCH(QStringList, calls);
        // The slot is called by name through the meta-object. If no slot has that name the call
        // does nothing, and the guard ends the loop with 99.
        QTimer::singleShot(0, m_executor, [this, slot] { QMetaObject::invokeMethod(m_executor, slot.constData()); });
        QCOMPARE(executeBounded(), 0);
        QCOMPARE(m_target.calls, calls);
    }

    void loopEndedElsewhereShutsDown()
    {
        // Ends the loop past the executor, which must still run its shut-down before execute()
        // returns.
        QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
        QCOMPARE(executeBounded(), 0);
        QCOMPARE(m_executor->reason(), ApplicationExecutor::Quit);
        QCOMPARE(m_target.calls, shutdownPath);
    }

    void withoutPlatformNoDeviceUninstall()
    {
        // Stopping both kinds and uninstalling applets go through the application, so only
        // uninstallDevices is missing without a platform.
        m_executor->setPlatform(nullptr);
        QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
        QCOMPARE(executeBounded(), 0);
        QCOMPARE(m_target.calls, QStringList({"stopApplets shutdown", "stopDevices shutdown", "uninstallApplets"}));
    }

    void activeWindowIsHidden()
    {
        QWidget window;
        window.show();
        QApplication::setActiveWindow(&window);
        // Whether a shown window becomes active depends on the platform plug-in, and without an
        // active one there is nothing to check.
        if (QApplication::activeWindow() != &window)
            QSKIP("the platform gives no active window");
        QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
        QCOMPARE(executeBounded(), 0);
        QVERIFY(!window.isVisible());
    }

    void signalHandledBeforeTheLoopIsNotLost()
    {
        // Running from the first event processing on (init), but the event
        // loop only starts later: a signal in between must still end the program.
        ::raise(SIGTERM);
        // Delivers the signal with no loop running: the reason is noted, but the shut-down calls
        // wait for execute(). There nothing else asks for the end, so a forgotten signal would
        // show as 99 from the guard.
        QCoreApplication::processEvents();
        QCOMPARE(m_executor->reason(), ApplicationExecutor::TerminateSignal);
        QVERIFY(m_target.calls.isEmpty());
        QCOMPARE(executeBounded(), 0);
        QCOMPARE(m_executor->reason(), ApplicationExecutor::TerminateSignal);
        QCOMPARE(m_target.calls, shutdownPath);
    }

    void destroyedExecutorGivesSignalsBack()
    {
        struct sigaction before = {};
        // The executor from init() must go first, so that "before" holds the action in force when
        // no executor exists.
        delete m_executor;
        m_executor = nullptr;
        // With a null new action, sigaction() only reads the current one and changes nothing.
        QVERIFY(::sigaction(SIGTERM, nullptr, &before) == 0);
        {
            ApplicationExecutor executor;
            struct sigaction during = {};
            QVERIFY(::sigaction(SIGTERM, nullptr, &during) == 0);
            QVERIFY(during.sa_handler != before.sa_handler);
        }
        struct sigaction after = {};
        QVERIFY(::sigaction(SIGTERM, nullptr, &after) == 0);
        QVERIFY(after.sa_handler == before.sa_handler);
        QVERIFY(!ApplicationExecutor::handlesSignal(SIGTERM));
    }

    void socketPairFailureKeepsTheAction()
    {
        delete m_executor;
        m_executor = nullptr;
        struct sigaction before[3] = {};
        const int handled[3] = {SIGHUP, SIGINT, SIGTERM};
        for (int i = 0; i < 3; ++i)
            QVERIFY(::sigaction(handled[i], nullptr, &before[i]) == 0);

        // A low descriptor limit, so that using every descriptor up is quick.
        struct rlimit limit = {};
        QVERIFY(::getrlimit(RLIMIT_NOFILE, &limit) == 0);
        const struct rlimit saved = limit;
        // Only the soft limit is lowered, which leaves the process free to raise it again. qMin
        // keeps a limit already below 1024 as it is.
        limit.rlim_cur = qMin<rlim_t>(limit.rlim_cur, 1024);
        QVERIFY(::setrlimit(RLIMIT_NOFILE, &limit) == 0);

        QString log;
        {
            std::vector<int> taken;
            // Set up before the descriptors run out, since the capture needs a temporary file of
            // its own.
            AppTest::StdoutCapture out;
            // Duplicates standard error until fcntl() returns -1, which leaves no free descriptor
            // for the socket pairs the constructor wants to make.
            for (int fd; (fd = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0)) >= 0;)
                taken.push_back(fd);
            ApplicationExecutor executor;
            // The descriptors are given back right after construction, so that the checks and
            // reading the capture can open files again.
            for (int fd : taken)
                ::close(fd);
            for (int i = 0; i < 3; ++i) {
                struct sigaction now = {};
                QVERIFY(::sigaction(handled[i], nullptr, &now) == 0);
                // For each signal whose socket pair failed, the old action must still be in place;
                // a handler without its sockets could not pass the signal on to the event loop.
                QVERIFY(now.sa_handler == before[i].sa_handler);
                QVERIFY(!ApplicationExecutor::handlesSignal(handled[i]));
            }
            // Taken out while the capture lives and checked after it has gone, so that a failure
            // message reaches the real standard output.
            log = out.text();
        }
        ::setrlimit(RLIMIT_NOFILE, &saved);
        QVERIFY2(log.contains(QStringLiteral("FAILED to create the socket pair for signal 15")), qPrintable(log));
    }

    void signalBeforeRunningEndsProcessAtOnce()
    {
        QByteArray out;
        int exitCode = -1;
        // A normal exit with status 0 shows that the handler ended the process; SIGTERM's default
        // action would have given CrashExit.
        QCOMPARE(runChild(QStringLiteral("early-signal"), out, &exitCode), QProcess::NormalExit);
        QCOMPARE(exitCode, 0);
        // Shows that the child got as far as raising the signal. The checks after it show that
        // raise() did not return and that no shut-down call was made.
        QVERIFY2(out.contains("raising SIGTERM"), out.constData());
        QVERIFY2(!out.contains("still alive"), out.constData());
        QVERIFY2(!out.contains("stop") && !out.contains("uninstall"), out.constData());
    }

    void quitBeforeRunningTerminatesAndExits()
    {
        QByteArray out;
        int exitCode = -1;
        QCOMPARE(runChild(QStringLiteral("early-quit"), out, &exitCode), QProcess::NormalExit);
        // The 3 is the exit code the child passes to quit() along with Kill.
        QCOMPARE(exitCode, 3);
        // Log lines may share the child's standard output, so only lines beginning with "stop" or
        // "uninstall" are kept; their order must match the kill path.
        QCOMPARE(QString::fromLatin1(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts).filter(QRegularExpression("^(stop|uninstall)")),
                 killPath);
        QVERIFY(!out.contains("still alive"));
    }

    void signalWithoutSocketPairKeepsDefaultAction()
    {
        QByteArray out;
        int exitCode = -1;
        const QProcess::ExitStatus status = runChild(QStringLiteral("no-socket"), out, &exitCode);
        if (status == QProcess::NormalExit && out.contains("cannot refuse socket pairs"))
            QSKIP("this kernel takes no system-call filter");
        // QProcess reports death by a signal as CrashExit, which here means that SIGTERM kept its
        // default action.
        QCOMPARE(status, QProcess::CrashExit);
        QVERIFY2(out.contains("FAILED to create the socket pair for signal 15"), out.constData());
        QVERIFY2(out.contains("running\n"), out.constData());
        QVERIFY2(out.contains("SIGTERM left alone"), out.constData());
        QVERIFY2(!out.contains("still alive") && !out.contains("uninstall"), out.constData());
    }
};

CORVANE_TEST_MAIN(TestApplicationExecutor)
#include "tst_applicationexecutor.moc"
