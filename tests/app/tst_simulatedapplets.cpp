// The main program with the simulated OLTS and VFL modules and their applet
// plug-ins, copied from the built tree as an instrument has them, beside the
// test system applet: each module is installed by the platform and each
// applet comes in once the device it requires is there, and not without it.

#include "ProcessOutput.h"
#include "TestEnvironment.h"
#include "TestMain.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <csignal>

namespace {

QByteArray section(const QByteArray& logger)
{
    return "-- " + logger
           + "\n* GLOBAL:\n    FORMAT = \"%level [%logger] %msg\"\n    ENABLED = true\n"
             "    TO_FILE = false\n    TO_STANDARD_OUTPUT = true\n";
}

// Copies one plug-in folder of the built tree (plug-in, loader file,
// commands; no settings left by a run) to @p to.
bool copyFolder(const QString& from, const QString& to)
{
    if (!QDir().mkpath(to))
        return false;
    QDirIterator it(from, QDir::Files);
    while (it.hasNext()) {
        const QString file = it.next();
        if (file.endsWith(QLatin1String(".settings")))
            continue;
        if (!QFile::copy(file, to + QLatin1Char('/') + it.fileName()))
            return false;
    }
    return true;
}

} // namespace

class TestSimulatedApplets : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("sh")).isEmpty())
            QSKIP("no sh on the search path to run the loader commands");
    }

    void appletsFollowTheirDevices_data()
    {
        QTest::addColumn<QStringList>("modules");
        QTest::addColumn<QList<QByteArray>>("expected");
        QTest::addColumn<QList<QByteArray>>("absent");
        QTest::newRow("both modules")
            << QStringList{"olts", "vfl"}
            << QList<QByteArray>{"power meter device installed", "light source device installed",
                                 "vfl device installed", "creating applet: olts", "creating applet: vfl"}
            << QList<QByteArray>{"FAILED"};
        QTest::newRow("without the OLTS module")
            << QStringList{"vfl"} << QList<QByteArray>{"vfl device installed", "creating applet: vfl"}
            << QList<QByteArray>{"creating applet: olts", "power meter device installed", "FAILED"};
    }

    void appletsFollowTheirDevices()
    {
        QFETCH(QStringList, modules);
        QFETCH(QList<QByteArray>, expected);
        QFETCH(QList<QByteArray>, absent);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString root = dir.path();
        const QString tree = Corvane::Test::Environment::builtTree() + QStringLiteral("/usr/lib/tessary");
        for (const QString& module : modules)
            QVERIFY(copyFolder(tree + QStringLiteral("/devices/") + module, root + QStringLiteral("/devices/") + module));
        for (const QString& applet : {QStringLiteral("olts"), QStringLiteral("vfl")})
            QVERIFY(copyFolder(tree + QStringLiteral("/applets/") + applet, root + QStringLiteral("/applets/") + applet));
        // The test system applet, loaded by the same commands.
        const QString system = root + QStringLiteral("/applets/system");
        QVERIFY(QDir().mkpath(system));
        QVERIFY(QFile::copy(root + QStringLiteral("/applets/olts/load.sh"), system + QStringLiteral("/load.sh")));
        QVERIFY(QFile::copy(root + QStringLiteral("/applets/olts/unload.sh"), system + QStringLiteral("/unload.sh")));
        QVERIFY(AppTest::writeFile(system + QStringLiteral("/system.applet"),
                                   "name = system\ntargets = corvane\nload = sh load.sh " TESTAPPLET_SYSTEM
                                   " system.settings\nunload = sh unload.sh\n"));
        QByteArray conf;
        for (const char* logger : {"tessaryapp", "applet", "applet-olts", "applet-vfl", "platform"})
            conf += section(logger);
        QVERIFY(AppTest::writeFile(root + QStringLiteral("/verbose.conf"), conf));

        QProcess program;
        const auto stopLeftover = qScopeGuard([&program] {
            if (program.state() != QProcess::NotRunning) {
                program.kill();
                program.waitForFinished(5000);
            }
        });
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TESSARY_ROOT"), root);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(SIM_HARDWARE));
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(root);
        program.start(QStringLiteral(PROGRAM),
                      {QStringLiteral("--log-conf"), root + QStringLiteral("/verbose.conf"), QStringLiteral("--devices"),
                       root + QStringLiteral("/devices"), QStringLiteral("--applets"), root + QStringLiteral("/applets"),
                       QStringLiteral("--spi"), QStringLiteral("sim:otdr0"), QStringLiteral("--i2c"),
                       QStringLiteral("sim:i2c0")});
        QVERIFY2(program.waitForStarted(30000), qPrintable(program.errorString()));

        // The install passes run before the event loop, which handles the
        // signal: the whole start-up is in the output once the program ends.
        QByteArray out;
        QVERIFY2(AppTest::waitForOutput(program, out, "creating applet: vfl"), out.constData());
        QVERIFY(::kill(pid_t(program.processId()), SIGTERM) == 0);
        QVERIFY(AppTest::finish(program, out));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        for (const QByteArray& text : expected)
            QVERIFY2(out.contains(text), (text + "\n" + out).constData());
        for (const QByteArray& text : absent)
            QVERIFY2(!out.contains(text), (text + "\n" + out).constData());
        QVERIFY2(out.contains("destroying applet: vfl"), out.constData());
    }
};

CORVANE_TEST_MAIN(TestSimulatedApplets)
#include "tst_simulatedapplets.moc"
