// The main program with the simulated OLTS, VFL and video-probe modules and
// their applet plug-ins, copied from the built tree as an instrument has
// them, beside the test system applet: each module is installed by the
// platform and each applet comes in once the device it requires is there,
// and not without it.

#include "SimulatedInstrument.h"
#include "TestEnvironment.h"
#include "TestMain.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>

class TestSimulatedApplets : public QObject
{
    Q_OBJECT

    // This program's own bus and simulated daemons: the programs it starts
    // find them through the environment they inherit.
    Tessary::Test::SimBus m_bus;

private slots:
    void initTestCase()
    {
        APPTEST_START_SIMULATED_PLATFORM(m_bus);
    }

    void appletsFollowTheirDevices_data()
    {
        QTest::addColumn<QStringList>("modules");
        QTest::addColumn<QList<QByteArray>>("expected");
        QTest::addColumn<QList<QByteArray>>("absent");
        QTest::newRow("all modules")
            << QStringList{"olts", "vfl", "videoprobe"}
            << QList<QByteArray>{"power meter device installed", "light source device installed",
                                 "vfl device installed", "video probe device installed", "creating applet: olts",
                                 "creating applet: vfl", "creating applet: videoprobe"}
            << QList<QByteArray>{"FAILED"};
        QTest::newRow("without the OLTS module")
            << QStringList{"vfl", "videoprobe"} << QList<QByteArray>{"vfl device installed", "creating applet: vfl"}
            << QList<QByteArray>{"creating applet: olts", "power meter device installed", "FAILED"};
        QTest::newRow("without the probe")
            << QStringList{"olts", "vfl"} << QList<QByteArray>{"creating applet: olts", "creating applet: vfl"}
            << QList<QByteArray>{"creating applet: videoprobe", "video probe device installed", "FAILED"};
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
            QVERIFY(AppTest::copyPluginFolder(tree + QStringLiteral("/devices/") + module, root + QStringLiteral("/devices/") + module));
        for (const QString& applet : {QStringLiteral("olts"), QStringLiteral("vfl"), QStringLiteral("videoprobe")})
            QVERIFY(AppTest::copyPluginFolder(tree + QStringLiteral("/applets/") + applet, root + QStringLiteral("/applets/") + applet));
        // The test system applet, loaded by the same commands.
        const QString system = root + QStringLiteral("/applets/system");
        QVERIFY(QDir().mkpath(system));
        QVERIFY(QFile::copy(root + QStringLiteral("/applets/olts/load.sh"), system + QStringLiteral("/load.sh")));
        QVERIFY(QFile::copy(root + QStringLiteral("/applets/olts/unload.sh"), system + QStringLiteral("/unload.sh")));
        QVERIFY(AppTest::writeFile(system + QStringLiteral("/system.applet"),
                                   "name = system\ntargets = corvane\nload = sh load.sh " TESTAPPLET_SYSTEM
                                   " system.settings\nunload = sh unload.sh\n"));
        QByteArray conf;
        for (const char* logger : {"tessaryapp", "applet", "applet-olts", "applet-vfl", "applet-videoprobe", "platform"})
            conf += AppTest::loggerSection(logger);
        QVERIFY(AppTest::writeFile(root + QStringLiteral("/verbose.conf"), conf));

        AppTest::SimulatedInstrument instrument(QStringLiteral(PROGRAM), QStringLiteral(SIM_HARDWARE), root);
        QVERIFY2(instrument.start(), qPrintable(instrument.process().errorString()));
        QProcess& program = instrument.process();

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
