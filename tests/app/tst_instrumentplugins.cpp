// The main program with the built tree's system applet plug-in "setupdeck"
// (and, in one case, the OTDR device and applet plug-ins), two test applets,
// the simulated module on "sim:otdr0" and the simulated daemons, started as
// the run command starts it: in the tree's etc/tessary, here empty. The
// system applet is created before every other applet, a signal ends the
// program with status 0, and the shared UI settings made from the shipped
// defaults carry the keys of both applet plug-ins.

#include "SimulatedInstrument.h"
#include "TestEnvironment.h"
#include "TestMain.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <csignal>

namespace {

// Loader files of test applets without requirements, in a folder of their own.
bool writeTestApplets(const QString& folder, const QString& state)
{
    bool written = AppTest::writeLoaderCommands(folder);
    const QList<QPair<QByteArray, QByteArray>> applets = {{"alpha", TESTAPPLET_A}, {"beta", TESTAPPLET_B}};
    for (const auto& applet : applets) {
        written = written
            && AppTest::writeFile(
                folder + QLatin1Char('/') + QString::fromUtf8(applet.first) + QStringLiteral(".applet"),
                "name = " + applet.first + "\ntargets = corvane\nload = sh load.sh " + applet.second + " "
                    + state.toUtf8() + "/" + applet.first + ".settings\nunload = sh unload.sh\n");
    }
    return written && QDir().mkpath(state);
}

// The line of @p file that stores @p key (as "key="); empty for none.
QByteArray storedLine(const QString& file, const QByteArray& key)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return QByteArray();
    const QList<QByteArray> lines = in.readAll().split('\n');
    for (const QByteArray& line : lines) {
        if (line.startsWith(key + '='))
            return line;
    }
    return QByteArray();
}

} // namespace

class TestInstrumentPlugins : public QObject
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

    // Ctrl+C in the terminal is SIGINT to the program; run.sh passes SIGTERM
    // on.
    void systemAppletFirst_data()
    {
        QTest::addColumn<bool>("otdr");
        QTest::addColumn<int>("signal");
        QTest::newRow("with the OTDR plug-ins, Ctrl+C") << true << int(SIGINT);
        QTest::newRow("with the OTDR plug-ins, SIGTERM") << true << int(SIGTERM);
        QTest::newRow("system applet and test applets") << false << int(SIGTERM);
    }

    void systemAppletFirst()
    {
        QFETCH(bool, otdr);
        QFETCH(int, signal);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString root = QFileInfo(dir.path()).canonicalFilePath();
        QVERIFY(AppTest::copyInstrumentPlugins(Corvane::Test::Environment::builtTree(), root, otdr));
        QVERIFY(writeTestApplets(root + QStringLiteral("/applets/test"), root + QStringLiteral("/state")));
        QVERIFY(AppTest::writeVerboseConf(root, {"tessaryapp", "platform", "device", "applet", "core", "default",
                                                 "systemapplet", "applet-system"}));
        const QString etc = root + QStringLiteral("/etc/tessary");
        QVERIFY(QDir().mkpath(etc));

        AppTest::SimulatedInstrument instrument(QStringLiteral(PROGRAM), QStringLiteral(SIM_HARDWARE), root);
        instrument.setWorkingDirectory(etc);
        QVERIFY2(instrument.start(), qPrintable(instrument.process().errorString()));
        QProcess& program = instrument.process();

        QByteArray out;
        // The test applets' factories log nothing; the program names each
        // applet it installs.
        QVERIFY2(AppTest::waitForOutput(program, out, "applet.name = beta"), out.constData());
        QVERIFY2(AppTest::waitForOutput(program, out, "applet.name = alpha"), out.constData());
        if (otdr)
            QVERIFY2(AppTest::waitForOutput(program, out, "creating applet: otdr"), out.constData());
        QVERIFY(::kill(pid_t(program.processId()), signal) == 0);
        QVERIFY2(AppTest::finish(program, out), out.constData());
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QVERIFY2(!out.contains("FAILED"), out.constData());
        QVERIFY2(!out.contains("cannot be read"), out.constData());
        QCOMPARE(out.count("creating device: otdr"), otdr ? 1 : 0);

        QCOMPARE(out.count("creating applet: system"), 1);
        const int system = out.indexOf("creating applet: system");
        QVERIFY2(system >= 0, out.constData());
        for (const char* other : {"applet.name = alpha", "applet.name = beta", "creating applet: otdr"}) {
            const int at = out.indexOf(other);
            QVERIFY2(at < 0 || at > system, other);
        }
        QVERIFY2(out.contains("destroying applet: system"), out.constData());

        // The settings made from the shipped defaults, in the working folder.
        QSettings applet(etc + QStringLiteral("/applets/system.settings"), QSettings::IniFormat);
        QCOMPARE(applet.value(QStringLiteral("date/format")).toString(), QStringLiteral("d/M/yy"));
        QCOMPARE(applet.value(QStringLiteral("paths/placeGroups")).toString(), QStringLiteral("/media"));
        // The shipped default place, of a type the system plug-in registers
        // once it has loaded (after the file is read), is read and saved
        // again as it was.
        const QByteArray place = storedLine(root + QStringLiteral("/applets/system/system.defaults"), "defaultPlace");
        QVERIFY2(place.contains("FileSystemPlace"), place.constData());
        QCOMPARE(storedLine(etc + QStringLiteral("/applets/system.settings"), "defaultPlace"), place);
        QSettings ui(etc + QStringLiteral("/ui.settings"), QSettings::IniFormat);
        QCOMPARE(ui.value(QStringLiteral("date/formats")).toStringList().value(0), QStringLiteral("d/M/yy"));
        QCOMPARE(ui.value(QStringLiteral("time/formats")).toStringList(), (QStringList{"h:mm ap", "h:mm"}));
        QCOMPARE(ui.value(QStringLiteral("singlemode/durations")).toList().size(), 7);
        QVERIFY(ui.contains(QStringLiteral("settings/autoSaveSymbols")));
        // The OTDR root screen wrote its own keys at the end.
        QCOMPARE(ui.contains(QStringLiteral("confirmClosingTraces")), otdr);
        QVERIFY(!QFile::exists(root + QStringLiteral("/ui.settings")));
        // Nothing set the clock.
        QVERIFY(!QFile::exists(root + QStringLiteral("/var/log/clock.log")));
    }
};

CORVANE_TEST_MAIN(TestInstrumentPlugins)
#include "tst_instrumentplugins.moc"
