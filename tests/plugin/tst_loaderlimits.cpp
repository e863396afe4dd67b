#include "corvane/lib/core/Settings.h"
#include "corvane/lib/core/plugin/FactoryPluginLoader.h"

#include "LoaderFixture.h"
#include "TestMain.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

using Corvane::FactoryPluginLoader;
using Corvane::Settings;
using namespace LoaderFixture;

namespace {

// Whether process @p pid has ended: gone, or a zombie left to its reaper.
bool hasEnded(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    const int close = text.lastIndexOf(')');
    return close < 0 || text.mid(close + 2, 1) == "Z";
}

// Every loader script first records its own process id in "group.pid"; it
// leads the command's process group.
const QByteArray RecordPid = "echo $$ > group.pid\n";

// The processes, zombies aside, working in @p dir or below: a command's own,
// wherever it was when its deadline came (it may not have written anything
// yet on a busy machine).
QList<qint64> processesIn(const QString& dir)
{
    QList<qint64> found;
    const QString canonical = QDir(dir).canonicalPath();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        const QString cwd = QFileInfo(QStringLiteral("/proc/%1/cwd").arg(pid)).symLinkTarget();
        if (!cwd.isEmpty() && (cwd == canonical || cwd.startsWith(canonical + QLatin1Char('/'))))
            found.append(pid);
    }
    return found;
}

} // namespace

// Limits that hold whatever a loader command does: its deadline under any
// traffic, the replies it leaves waiting, and the processes it starts.
class TestLoaderLimits : public QObject
{
    Q_OBJECT

private:
    QScopedPointer<QTemporaryDir> m_dir;

    QString file(const QString& name) const { return m_dir->filePath(name); }
    qint64 pidIn(const QString& name) const { return readFile(file(name)).trimmed().toLongLong(); }

    void writeCommand(const QByteArray& script)
    {
        QVERIFY(writeFile(file(QStringLiteral("cmd.sh")), script));
        QVERIFY(writeFile(file(QStringLiteral("cmd.applet")), "name = cmd\nload = sh cmd.sh\n"));
    }

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("sh")).isEmpty())
            QSKIP("no sh on the search path to run the loader scripts");
        LogCapture::install();
        // Children that talk without end would fill the test's output with
        // one debug line for each of their lines.
        el::Logger* logger = el::Loggers::getLogger("core-plugin");
        el::Configurations conf = *logger->configurations();
        conf.set(el::Level::Debug, el::ConfigurationType::Enabled, "false");
        el::Loggers::reconfigureLogger(logger, conf);
    }

    void init()
    {
        m_dir.reset(new QTemporaryDir);
        QVERIFY(m_dir->isValid());
        LogCapture::clear();
    }

    void cleanup() { m_dir.reset(); }

    void deadlineHoldsUnderAnyTraffic_data()
    {
        QTest::addColumn<QByteArray>("script");

        QTest::newRow("silent") << RecordPid + "sleep 60\n";
        // Left unread without end, replies would pass their cap first, sooner
        // or later depending on the machine's speed: these stay below it.
        QTest::newRow("commands, replies never read")
            << RecordPid + "i=0\nwhile [ $i -lt 1000 ]; do echo @abort; i=$((i + 1)); done\n"
                           "while :; do echo waiting; done\n";
        QTest::newRow("commands, replies read") << RecordPid + "while :; do echo @abort; IFS= read -r r; done\n";
        QTest::newRow("messages") << RecordPid + "while :; do echo waiting; done\n";
        QTest::newRow("standard error") << RecordPid + "while :; do echo waiting >&2; done\n";
    }

    void deadlineHoldsUnderAnyTraffic()
    {
        QFETCH(QByteArray, script);
        writeCommand(script);
        FactoryPluginLoader loader(nullptr, 300);
        loader.setPath(file(QStringLiteral("cmd.applet")));

        QVERIFY(!loader.load());
        QVERIFY2(LogCapture::contains(QStringLiteral("did not finish within 300 ms; it is killed")),
                 qPrintable(LogCapture::lines().join(QLatin1Char('\n'))));
        const qint64 leader = pidIn(QStringLiteral("group.pid"));
        if (leader > 0)
            QTRY_VERIFY_WITH_TIMEOUT(hasEnded(leader), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(processesIn(m_dir->path()), QList<qint64>(), 10000);
        QVERIFY(!loader.isCommandRunning());
    }

    // On a busy machine a command may not even have started when its time
    // is up. It is ended as one that did not finish, with whatever it
    // started; a deadline of 1 ms leaves most starts unfinished, and every
    // run ends the same way whether the command got going or not.
    void commandStillStartingAtItsDeadline()
    {
        writeCommand(RecordPid + "sleep 60 &\necho $! > sleeper.pid\nwait\n");
        for (int run = 0; run < 20; ++run) {
            LogCapture::clear();
            FactoryPluginLoader loader(nullptr, 1);
            loader.setPath(file(QStringLiteral("cmd.applet")));
            QVERIFY(!loader.load());
            const QString log = LogCapture::lines().join(QLatin1Char('\n'));
            QVERIFY2(LogCapture::contains(QStringLiteral("did not finish within 1 ms; it is killed")), qPrintable(log));
            QVERIFY2(!LogCapture::contains(QStringLiteral("loading process:")), qPrintable(log));
            QVERIFY(!loader.isCommandRunning());
            QTRY_COMPARE_WITH_TIMEOUT(processesIn(m_dir->path()), QList<qint64>(), 10000);
        }
    }

    // A command that sends commands and never takes the replies is killed
    // once the waiting replies pass their cap, long before its deadline.
    void repliesLeftWaitingAreCapped()
    {
        Settings systemSettings(file(QStringLiteral("system.settings")));
        systemSettings.setValue(QStringLiteral("big"), QString(8192, QLatin1Char('x')));
        writeCommand(RecordPid + "while :; do echo '@get big, 1'; done\n");
        FactoryPluginLoader loader;
        QCOMPARE(loader.commandTimeout(), FactoryPluginLoader::CommandTimeout);
        loader.setSystemSettings(systemSettings);
        loader.setPath(file(QStringLiteral("cmd.applet")));

        QVERIFY(!loader.load());
        QVERIFY2(LogCapture::contains(QStringLiteral("does not take its replies (more than %1 bytes wait); it is killed")
                                          .arg(FactoryPluginLoader::MaxPendingReplyBytes)),
                 qPrintable(LogCapture::lines().join(QLatin1Char('\n'))));
        QVERIFY(!LogCapture::contains(QStringLiteral("did not finish within")));
        const qint64 leader = pidIn(QStringLiteral("group.pid"));
        QVERIFY(leader > 0);
        QTRY_VERIFY_WITH_TIMEOUT(hasEnded(leader), 10000);
    }

    void processGroupEndsWithTheCommand_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<bool>("killed");
        QTest::addColumn<int>("deadline");

        // The command that ends by itself has the system's own deadline, so
        // that a busy machine does not turn it into one that is killed.
        QTest::newRow("command ends by itself")
            << QByteArray("sleep 60 &\necho $! > sleeper.pid\n") << false << int(FactoryPluginLoader::CommandTimeout);
        QTest::newRow("command killed at its deadline")
            << QByteArray("sleep 60 &\necho $! > sleeper.pid\nwait\n") << true << 500;
    }

    void processGroupEndsWithTheCommand()
    {
        QFETCH(QByteArray, script);
        QFETCH(bool, killed);
        QFETCH(int, deadline);
        writeCommand(script);
        FactoryPluginLoader loader(nullptr, deadline);
        loader.setPath(file(QStringLiteral("cmd.applet")));

        QVERIFY(!loader.load());
        QCOMPARE(LogCapture::contains(QStringLiteral("did not finish within")), killed);
        // Killed at its deadline, the command may not have got as far as
        // starting the sleeper on a busy machine; whatever it started ends.
        const qint64 sleeper = pidIn(QStringLiteral("sleeper.pid"));
        QVERIFY(killed || sleeper > 0);
        if (sleeper > 0)
            QTRY_VERIFY_WITH_TIMEOUT(hasEnded(sleeper), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(processesIn(m_dir->path()), QList<qint64>(), 10000);
    }
};

CORVANE_TEST_MAIN(TestLoaderLimits)
#include "tst_loaderlimits.moc"
