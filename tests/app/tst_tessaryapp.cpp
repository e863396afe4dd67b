// The main program as a whole: its start-up milestones in order, the
// serializer directories and the applets it installs, and an orderly
// shut-down with exit status 0 on SIGTERM, SIGINT and SIGHUP: applets shut
// down in display order with the system applet last, then uninstalled and
// their plug-ins unloaded in display order.

#include "SimulatedInstrument.h"
#include "TestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <unistd.h>

namespace {

// The shipped format with trace and debug lines of the program's logger on,
// so that the shut-down steps show in the log.
const QByteArray verboseConfiguration =
    "-- tessaryapp\n"
    "* GLOBAL:\n"
    "    FORMAT               = \"%level [%logger] %msg\"\n"
    "    ENABLED              = true\n"
    "    TO_FILE              = false\n"
    "    TO_STANDARD_OUTPUT   = true\n"
    "-- core-serializer\n"
    "* GLOBAL:\n"
    "    FORMAT               = \"%level [%logger] %msg\"\n"
    "    ENABLED              = true\n"
    "    TO_FILE              = false\n"
    "    TO_STANDARD_OUTPUT   = true\n";

using AppTest::inOrder;
using AppTest::writeFile;

} // namespace

class TestTessaryApp : public QObject
{
    Q_OBJECT

private:
    // This program's own bus and simulated daemons, which its programs reach
    // through the environment it passes on.
    Tessary::Test::SimBus m_bus;
    QTemporaryDir* m_root = nullptr;

    QString root() const { return QFileInfo(m_root->path()).canonicalFilePath(); }
    // Loader files and their scripts (the applet directory the program watches).
    QString applets() const { return root() + QStringLiteral("/applets"); }
    // What the scripts and the applets write down, in order; kept out of the
    // watched directory, where a change would rescan the loaders.
    QString record() const { return root() + QStringLiteral("/state/record.txt"); }

    QStringList recorded() const
    {
        QFile file(record());
        if (!file.open(QIODevice::ReadOnly))
            return QStringList();
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // An applet plug-in "name" from @p library whose load and unload
    // commands write to the record.
    void writeLoader(const QByteArray& name, const char* library, const QByteArray& extra = QByteArray())
    {
        const QByteArray dir = applets().toUtf8();
        const QByteArray rec = record().toUtf8();
        const QByteArray settings = root().toUtf8() + "/state/" + name + ".settings";
        QVERIFY(writeFile(applets() + QLatin1Char('/') + QString::fromUtf8(name) + QStringLiteral(".applet"),
                          "name = " + name + "\ntargets = corvane\nrecord = " + rec + "\n" + extra + "load = sh " + dir
                              + "/load.sh " + library + " " + settings + " " + name + " " + rec + "\nunload = sh " + dir
                              + "/unload.sh " + name + " " + rec + "\n"));
    }

    // Three applets without requirements, shown in the order beta, system,
    // alpha; one that needs an OTDR, which no device offers here.
    void installApplets()
    {
        QVERIFY(AppTest::writeLoaderCommands(applets(), true));
        writeLoader("system", TESTAPPLET_SYSTEM);
        writeLoader("alpha", TESTAPPLET_A);
        writeLoader("beta", TESTAPPLET_B);
        writeLoader("needsotdr", TESTAPPLET_C, "requires = com.vexo.otdr\n");
        QVERIFY(QDir().mkpath(root() + QStringLiteral("/state")));
        QVERIFY(writeFile(root() + QStringLiteral("/etc/tessary/tessaryapp.settings"),
                          "[General]\nappletOrder=beta, system, alpha\n"));
    }

    // Starts the program with @p arguments before its own, without the
    // folders of devices and applets unless they name them.
    void start(QProcess& program, const QStringList& arguments = QStringList())
    {
        QVERIFY(writeFile(m_root->filePath(QStringLiteral("verbose.conf")), verboseConfiguration));
        AppTest::InstrumentLaunch launch(QStringLiteral(PROGRAM), QStringLiteral(SIM_HARDWARE), m_root->path());
        launch.setFolders(QString(), QString());
        launch.setArguments(arguments);
        QVERIFY2(launch.start(program), qPrintable(program.errorString()));
    }

private slots:
    void initTestCase()
    {
        APPTEST_START_SIMULATED_PLATFORM(m_bus);
    }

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
        const auto stopLeftover = AppTest::killWhenLeft(program);
        installApplets();
        start(program, {QStringLiteral("--applets"), applets()});
        // From here on the executor runs: a signal is handled at the next
        // event processing and ends the event loop once start-up is through.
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

        // One install pass (no device): "system" first, then the others in
        // name order; the one that needs a device never loads. At the end:
        // shut-down in display order with the system applet last, then
        // uninstall and unload in display order.
        const QStringList expected = {
            "load system",     "load alpha",      "load beta",
            "shutdown beta",   "shutdown alpha",  "shutdown system",
            "unload beta",     "unload system",   "unload alpha",
        };
        QCOMPARE(recorded(), expected);
    }

    void commandLineAnswers_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("platform"); // QT_QPA_PLATFORM
        // Help needs no display: a platform Qt cannot start is never tried.
        QTest::newRow("help") << QStringList{"--help"} << "no-such-platform";
        QTest::newRow("short help") << QStringList{"-h"} << "no-such-platform";
        QTest::newRow("help after options") << QStringList{"--spi", "sim:otdr0", "--start-at", "/system", "--help"}
                                            << "no-such-platform";
        QTest::newRow("help after unknown text") << QStringList{"--bogus", "stray", "--help"} << "no-such-platform";
        // Qt's own options are Qt's, wherever they stand.
        QTest::newRow("help after Qt's option") << QStringList{"-platform", "offscreen", "--help"}
                                                << "no-such-platform";
        // The logging library's own options are its, one argument each.
        QTest::newRow("help after logging options")
            << QStringList{"--verbose", "-v", "--v=2", "-vmodule=tessaryapp=1", "--default-log-file=logged.txt",
                           "--logging-flags=0", "--help"}
            << "no-such-platform";
    }

    // "--help" prints the options and ends, wherever it stands.
    void commandLineAnswers()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, platform);
        QProcess program;
        const auto stopLeftover = AppTest::killWhenLeft(program);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TESSARY_ROOT"), m_root->path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(m_root->path());
        program.start(QStringLiteral(PROGRAM), arguments);
        QVERIFY2(program.waitForStarted(30000), qPrintable(program.errorString()));
        QByteArray out;
        QVERIFY(AppTest::finish(program, out));
        const QByteArray err = program.readAllStandardError();
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        const QByteArray& options = out;
        QVERIFY2(options.contains("Usage: tessaryapp "), options.constData());
        for (const char* option : {"--devices DIR", "--applets DIR", "--settings FILE", "--log-conf FILE",
                                   "--platform NAME", "--spi PATH", "--i2c PATH", "--wheel PATH", "--start-at PATH",
                                   "-h, --help"})
            QVERIFY2(options.contains(option), option);
        QVERIFY2(!out.contains("Starting Application") && !err.contains("Starting Application"), out.constData());
        QVERIFY2(!out.contains("unknown argument") && !err.contains("unknown argument"), err.constData());
    }

    void unknownArgumentsDropped_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("dropped");
        QTest::newRow("unknown option") << QStringList{"--frobnicate"} << QStringList{"--frobnicate"};
        QTest::newRow("after logging options")
            << QStringList{"--VERBOSE", "--V=1", "--bogus"} << QStringList{"--bogus"};
        QTest::newRow("among known ones") << QStringList{"--start-at", "/system", "-style", "fusion", "--bogus", "1"}
                                          << QStringList{"--bogus", "1"};
        QTest::newRow("stray words") << QStringList{"stray", "--wheel", "/dev/null", "more"}
                                     << QStringList{"stray", "more"};
    }

    // An argument the program does not know is dropped with a warning and
    // the next one examined: the options after it still take their values
    // (the applets folder comes last here), and the program starts.
    void unknownArgumentsDropped()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, dropped);
        QProcess program;
        const auto stopLeftover = AppTest::killWhenLeft(program);
        installApplets();
        start(program, arguments << QStringLiteral("--applets") << applets());
        QByteArray out;
        QVERIFY2(AppTest::waitForOutput(program, out, "start screen = "), out.constData());
        QVERIFY(::kill(pid_t(program.processId()), SIGTERM) == 0);
        QVERIFY(AppTest::finish(program, out));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        for (const QString& argument : dropped)
            QVERIFY2(out.contains("WARNING [tessaryapp] unknown argument dropped: " + argument.toUtf8() + "\n"),
                     out.constData());
        QCOMPARE(out.count("unknown argument dropped"), dropped.size());
        // The applets of the folder given after the unknown text are loaded.
        QVERIFY2(recorded().contains(QStringLiteral("load system")), qPrintable(recorded().join(QLatin1Char(' '))));
    }

    // A path on the command line with bytes that are not UTF-8 names what
    // it names: from its start the program keeps file names byte for byte
    // (the applets folder here is a link of such a name).
    void pathThatIsNotUtf8()
    {
        QProcess program;
        const auto stopLeftover = AppTest::killWhenLeft(program);
        installApplets();
        const QByteArray link = QFile::encodeName(root()) + "/appl\xe9ts";
        QCOMPARE(::symlink(QFile::encodeName(applets()).constData(), link.constData()), 0);
        start(program, {QStringLiteral("--applets"), QFile::decodeName(link)});
        QByteArray out;
        QVERIFY2(AppTest::waitForOutput(program, out, "start screen = "), out.constData());
        QVERIFY(::kill(pid_t(program.processId()), SIGTERM) == 0);
        QVERIFY(AppTest::finish(program, out));
        QCOMPARE(program.exitCode(), 0);
        QVERIFY2(recorded().contains(QStringLiteral("load system")), qPrintable(recorded().join(QLatin1Char(' '))));
    }

    void startScreen_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("exists");
        QTest::newRow("missing: home") << QStringLiteral("/no/such") << false;
        QTest::newRow("settings of the system applet") << QStringLiteral("/system/settings") << true;
    }

    // "--start-at" names the first screen; a path that names none falls back
    // to home with a warning.
    void startScreen()
    {
        QFETCH(QString, path);
        QFETCH(bool, exists);
        QProcess program;
        const auto stopLeftover = AppTest::killWhenLeft(program);
        installApplets();
        writeLoader("system", SCREENAPPLET_SYSTEM);
        start(program, {QStringLiteral("--applets"), applets(), QStringLiteral("--start-at"), path});
        QByteArray out;
        QVERIFY2(AppTest::waitForOutput(program, out, "qApp.font = DejaVu Sans 0"), out.constData());
        const QByteArray shown = exists ? path.toUtf8() : QByteArray("/system/mainmenu");
        QVERIFY2(AppTest::waitForOutput(program, out, "start screen = " + shown), out.constData());
        // The help viewer's web engine is not part of start-up: the program
        // loads it from beside its own libraries when help first opens.
        QFile maps(QStringLiteral("/proc/%1/maps").arg(program.processId()));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        const QByteArray mapped = maps.readAll();
        QVERIFY(mapped.contains("libtessary.so"));
        QVERIFY(!mapped.contains("libtessaryhelp"));
        QVERIFY(!mapped.contains("libQt5WebKit"));
        QCOMPARE(QFileInfo(QFileInfo(QStringLiteral(PROGRAM)).absolutePath() + QStringLiteral("/../lib/libtessaryhelp.so"))
                     .canonicalFilePath(),
                 QFileInfo(QStringLiteral(HELP_VIEWER)).canonicalFilePath());
        QVERIFY(::kill(pid_t(program.processId()), SIGTERM) == 0);
        QVERIFY(AppTest::finish(program, out));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QCOMPARE(out.contains("WARNING [tessaryapp] startup screen does not exist " + path.toUtf8()), !exists);
        QVERIFY2(inOrder(out, {"Starting Application", "TRACE [tessaryapp] onAboutToQuit"}), out.constData());
        // The modules' fixed pauses are reported before the start screen:
        // none here, with no device installed.
        QVERIFY2(inOrder(out, {"DEBUG [tessaryapp] fixed waits = 0.000 ms", "start screen = "}), out.constData());
        QVERIFY2(!out.contains("FAILED"), out.constData());
        // Every applet, the one with screens too, is shut down and unloaded.
        QVERIFY(recorded().contains(QStringLiteral("unload system")));
    }

    void serializerDirectoriesAreWatched()
    {
        // A serializer plug-in in each of the four directories (the folders
        // under TESSARY_ROOT, as the built tree has them).
        const QStringList directories = {"fiberlist", "bellcore", "varnex", "projectserializer"};
        for (const QString& name : directories) {
            const QString dir = root() + QStringLiteral("/usr/lib/tessary/serializer/") + name;
            QVERIFY(QDir().mkpath(dir));
            QVERIFY(QFile::copy(QStringLiteral(SERIALIZER_PLUGIN), dir + QStringLiteral("/lib") + name + QStringLiteral(".so")));
        }
        QProcess program;
        const auto stopLeftover = AppTest::killWhenLeft(program);
        start(program);
        QByteArray out;
        QVERIFY2(AppTest::waitForOutput(program, out, "projectserializer.so"), out.constData());
        QVERIFY(::kill(pid_t(program.processId()), SIGTERM) == 0);
        QVERIFY(AppTest::finish(program, out));
        QCOMPARE(program.exitCode(), 0);
        QList<QByteArray> loads;
        for (const QString& name : directories)
            loads << "pluginPath = " + root().toUtf8() + "/usr/lib/tessary/serializer/" + name.toUtf8() + "/lib"
                         + name.toUtf8() + ".so";
        QVERIFY2(inOrder(out, loads), out.constData());
        QVERIFY2(!out.contains("FAILED"), out.constData());
    }
};

CORVANE_TEST_MAIN(TestTessaryApp)
#include "tst_tessaryapp.moc"
