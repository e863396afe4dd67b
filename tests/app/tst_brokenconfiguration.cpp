// The main program with the built tree's system and OTDR plug-ins on the
// simulated instrument, started on configuration that is broken: settings
// files holding a value that cannot be read, configuration files that are
// FIFOs or devices, no applet at all. It starts, says what it refused, and
// ends in order with status 0.

#include "SimulatedInstrument.h"
#include "TestEnvironment.h"
#include "TestMain.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <sys/stat.h>

namespace {

// A stored map whose list claims 0x7fffffff entries (Qt's own reader runs
// out of memory on it).
const QByteArray unreadable =
    "@Variant(\\0\\0\\0\\b\\0\\0\\0\\x1\\0\\0\\0\\x2\\0x\\0\\0\\0\\t\\x7f\\xff\\xff\\xff\\0\\0\\0\\x2)";

} // namespace

class TestBrokenConfiguration : public QObject
{
    Q_OBJECT

private:
    // This program's own bus and simulated daemons: the programs it starts
    // find them through the environment they inherit.
    Tessary::Test::SimBus m_bus;
    QString m_root;
    QString m_etc;
    QScopedPointer<QTemporaryDir> m_dir;

    // Runs the instrument until @p awaited shows, then ends it with SIGTERM;
    // its whole output.
    QByteArray run(const QByteArray& awaited)
    {
        AppTest::SimulatedInstrument instrument(QStringLiteral(PROGRAM), QStringLiteral(SIM_HARDWARE), m_root);
        instrument.setWorkingDirectory(m_etc);
        if (!instrument.start())
            return "could not start: " + instrument.process().errorString().toUtf8();
        QProcess& program = instrument.process();
        QByteArray out;
        if (!AppTest::waitForOutput(program, out, awaited))
            return out + "\n(never said \"" + awaited + "\")";
        if (::kill(pid_t(program.processId()), SIGTERM) != 0 || !AppTest::finish(program, out))
            return out + "\n(did not end)";
        if (program.exitStatus() != QProcess::NormalExit || program.exitCode() != 0)
            return out + "\n(ended with status " + QByteArray::number(program.exitCode()) + ")";
        return out + "\n(ended with status 0)";
    }

    bool makeFifo(const QString& path)
    {
        return QDir().mkpath(QFileInfo(path).path()) && ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    }

private slots:
    void initTestCase()
    {
        APPTEST_START_SIMULATED_PLATFORM(m_bus);
    }

    void init()
    {
        m_dir.reset(new QTemporaryDir);
        QVERIFY(m_dir->isValid());
        m_root = QFileInfo(m_dir->path()).canonicalFilePath();
        m_etc = m_root + QStringLiteral("/etc/tessary");
        QVERIFY(QDir().mkpath(m_etc + QStringLiteral("/applets")));
        QVERIFY(AppTest::writeVerboseConf(m_root, {"tessaryapp", "core", "core-plugin", "applet", "default"}));
    }

    // One value that cannot be read, in each of the settings files the
    // instrument starts from: refused with its key, the rest is read and
    // both applets run.
    void unreadableSettingsValues()
    {
        QVERIFY(AppTest::copyInstrumentPlugins(Corvane::Test::Environment::builtTree(), m_root, true));
        QVERIFY(AppTest::writeFile(m_etc + QStringLiteral("/ui.settings"), "[broken]\nvalue=" + unreadable + "\n"));
        QVERIFY(AppTest::writeFile(m_etc + QStringLiteral("/applets/system.settings"),
                                   "[General]\ncompany=" + unreadable + "\nname=system\n"));
        QVERIFY(AppTest::writeFile(m_etc + QStringLiteral("/applets/otdr.settings"),
                                   "[singlemode]\nrange=" + unreadable + "\n"));
        const QByteArray out = run("creating applet: otdr");
        QVERIFY2(out.endsWith("(ended with status 0)"), out.constData());
        for (const char* key : {"broken/value", "company", "singlemode/range"})
            QVERIFY2(out.contains(QByteArray("the value of ") + key + " cannot be read"), key);
        QVERIFY2(out.contains("destroying applet: otdr"), out.constData());
        QVERIFY2(!out.contains("FAILED to install"), out.constData());
    }

    // Configuration files that are FIFOs (which block whoever opens them
    // for reading) or devices (which never end) are refused unread.
    void configurationFilesThatAreNoFiles()
    {
        QVERIFY(AppTest::copyInstrumentPlugins(Corvane::Test::Environment::builtTree(), m_root, true));
        const QString debug = m_etc + QStringLiteral("/debug/");
        for (const char* name : {"rebuildAppletSettings", "rebuildDeviceSettings", "processor", "cursoraccel",
                                 "filter_coeffs", "mean", "negative", "baseline-cutoff", "launch", "copy_duration_ms"})
            QVERIFY(makeFifo(debug + QLatin1String(name)));
        QVERIFY(makeFifo(m_etc + QStringLiteral("/applet.blacklist")));
        QVERIFY(makeFifo(m_etc + QStringLiteral("/device.blacklist")));
        if (QFileInfo::exists(QStringLiteral("/dev/zero")))
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), m_root + QStringLiteral("/style.qss")));
        QVERIFY(AppTest::writeFile(m_etc + QStringLiteral("/applets/system.settings"),
                                   "[General]\nname=system\nstyle=/style.qss\n"));
        const QByteArray out = run("creating applet: otdr");
        QVERIFY2(out.endsWith("(ended with status 0)"), out.constData());
        QVERIFY2(out.contains("FAILED to read the blacklist"), out.constData());
        QVERIFY2(out.contains("destroying applet: system"), out.constData());
    }

    // System settings that are a FIFO: the program runs without them (and
    // so without the devices they name) instead of waiting for a writer.
    void systemSettingsThatAreNoFile()
    {
        QVERIFY(AppTest::copyInstrumentPlugins(Corvane::Test::Environment::builtTree(), m_root, false));
        QVERIFY(makeFifo(m_etc + QStringLiteral("/tessaryapp.settings")));
        const QByteArray out = run("creating applet: system");
        QVERIFY2(out.endsWith("(ended with status 0)"), out.constData());
        QVERIFY2(out.contains("it is a FIFO - running on defaults"), out.constData());
    }

    // An instrument that installed no applet says so.
    void noAppletInstalled()
    {
        QVERIFY(QDir().mkpath(m_root + QStringLiteral("/applets")));
        const QByteArray out = run("ERROR [tessaryapp] no applet is installed");
        QVERIFY2(out.endsWith("(ended with status 0)"), out.constData());
    }
};

CORVANE_TEST_MAIN(TestBrokenConfiguration)
#include "tst_brokenconfiguration.moc"
