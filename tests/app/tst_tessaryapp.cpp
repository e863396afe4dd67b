// The main program as a whole: its start-up milestones in order, and an
// orderly shut-down with exit status 0 on SIGTERM, SIGINT and SIGHUP.

#include "ProcessOutput.h"
#include "TestMain.h"

#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <csignal>

namespace {

// The shipped format with trace and debug lines of the program's logger on,
// so that the shut-down steps show in the log.
const QByteArray verboseConfiguration =
    "-- tessaryapp\n"
    "* GLOBAL:\n"
    "    FORMAT               = \"%level [%logger] %msg\"\n"
    "    ENABLED              = true\n"
    "    TO_FILE              = false\n"
    "    TO_STANDARD_OUTPUT   = true\n";

// Index of each text in @p out, in the order given; -1 when one is missing
// or out of order.
bool inOrder(const QByteArray& out, const QList<QByteArray>& texts)
{
    int from = 0;
    for (const QByteArray& text : texts) {
        const int at = out.indexOf(text, from);
        if (at < 0)
            return false;
        from = at + text.size();
    }
    return true;
}

} // namespace

class TestTessaryApp : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir* m_root = nullptr;

    void start(QProcess& program)
    {
        const QString conf = m_root->filePath(QStringLiteral("verbose.conf"));
        QFile file(conf);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(verboseConfiguration) == verboseConfiguration.size());
        file.close();

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TESSARY_ROOT"), m_root->path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // The simulated instrument hardware; the simulated daemons' bus
        // comes with the test's environment (the SimBus fixture).
        env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(SIM_HARDWARE));
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(m_root->path());
        program.start(QStringLiteral(PROGRAM), {QStringLiteral("--log-conf"), conf, QStringLiteral("--spi"),
                                                QStringLiteral("sim:otdr0"), QStringLiteral("--i2c"), QStringLiteral("sim:i2c0")});
        QVERIFY2(program.waitForStarted(30000), qPrintable(program.errorString()));
    }

private slots:
    void init() { m_root = new QTemporaryDir; }
    void cleanup()
    {
        delete m_root;
        m_root = nullptr;
    }

    void signalGivesOrderlyShutdown_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<QByteArray>("slot");
        QTest::addColumn<int>("reason");
        QTest::newRow("SIGTERM") << SIGTERM << QByteArray("onTerminateSignal") << 2;
        QTest::newRow("SIGINT") << SIGINT << QByteArray("onInterruptSignal") << 1;
        QTest::newRow("SIGHUP") << SIGHUP << QByteArray("onHangupSignal") << 4;
    }

    void signalGivesOrderlyShutdown()
    {
        QFETCH(int, signal);
        QFETCH(QByteArray, slot);
        QFETCH(int, reason);

        QProcess program;
        const auto stopLeftover = qScopeGuard([&program] {
            if (program.state() != QProcess::NotRunning) {
                program.kill();
                program.waitForFinished(5000);
            }
        });
        start(program);
        QByteArray out;
        QVERIFY2(AppTest::waitForOutput(program, out, "qApp.font = DejaVu Sans 0"), out.constData());

        // Still running with start-up done: it waits in its event loop.
        QVERIFY(inOrder(out, {"INFO [tessaryapp] Starting Application", "DEBUG [tessaryapp] qApp.font = DejaVu Sans 0"}));
        QCOMPARE(program.state(), QProcess::Running);

        QVERIFY(::kill(pid_t(program.processId()), signal) == 0);
        QVERIFY(AppTest::finish(program, out));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QVERIFY2(inOrder(out, {"Starting Application", "TRACE [tessaryapp] " + slot, "TRACE [tessaryapp] onAboutToQuit",
                               "TRACE [tessaryapp] reason = " + QByteArray::number(reason)}),
                 out.constData());
        QVERIFY2(!program.readAllStandardError().contains("FAILED"), "errors on standard error");
        QVERIFY2(!out.contains("FAILED"), out.constData());
    }
};

CORVANE_TEST_MAIN(TestTessaryApp)
#include "tst_tessaryapp.moc"
