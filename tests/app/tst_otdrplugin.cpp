// The main program with the OTDR device plug-in copied from the built tree
// as an instrument has it, the simulated module on "sim:otdr0" and the
// simulated daemons: the plug-in loads, its device is installed on channel 0
// and an applet that requires the OTDR interface comes in; a signal then
// destroys the device and the program ends with status 0. With the rebuild
// marker the settings file is rewritten and the same holds.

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

QStringList lines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

class TestOtdrPlugin : public QObject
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

    void deviceInstallsOnChannelZero_data()
    {
        QTest::addColumn<bool>("rebuild");
        QTest::newRow("shipped defaults") << false;
        QTest::newRow("rebuild marker") << true;
    }

    void deviceInstallsOnChannelZero()
    {
        QFETCH(bool, rebuild);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString root = QFileInfo(dir.path()).canonicalFilePath();
        const QString tree = Corvane::Test::Environment::builtTree() + QStringLiteral("/usr/lib/tessary");
        QVERIFY(AppTest::copyPluginFolder(tree + QStringLiteral("/devices/otdr0"), root + QStringLiteral("/devices/otdr0")));

        // The test system applet and an applet that needs the OTDR interface;
        // their commands and the applets write down what happens to them.
        const QString applets = root + QStringLiteral("/applets");
        const QByteArray record = root.toUtf8() + "/record.txt";
        QVERIFY(AppTest::writeLoaderCommands(applets, true));
        const auto loader = [&](const QByteArray& name, const char* library, const QByteArray& extra) {
            return AppTest::writeFile(applets + QLatin1Char('/') + QString::fromUtf8(name) + QStringLiteral(".applet"),
                                      "name = " + name + "\ntargets = corvane\nrecord = " + record + "\n" + extra
                                          + "load = sh load.sh " + library + " " + name + ".settings " + name + " "
                                          + record + "\nunload = sh unload.sh " + name + " " + record + "\n");
        };
        QVERIFY(loader("system", TESTAPPLET_SYSTEM, ""));
        QVERIFY(loader("needsotdr", TESTAPPLET_A, "requires = com.vexo.otdr\n"));

        if (rebuild)
            QVERIFY(AppTest::writeFile(root + QStringLiteral("/etc/tessary/debug/rebuildDeviceSettings"), "otdr\n"));
        QByteArray conf;
        for (const char* logger : {"tessaryapp", "device", "device-otdr", "platform", "core"})
            conf += AppTest::loggerSection(logger);
        QVERIFY(AppTest::writeFile(root + QStringLiteral("/verbose.conf"), conf));

        AppTest::SimulatedInstrument instrument(QStringLiteral(PROGRAM), QStringLiteral(SIM_HARDWARE), root);
        QVERIFY2(instrument.start(), qPrintable(instrument.process().errorString()));
        QProcess& program = instrument.process();

        // The install passes run before the event loop, which handles the
        // signal: the whole start-up is in the output once the program ends.
        QByteArray out;
        QVERIFY2(AppTest::waitForOutput(program, out, "qApp.font = "), out.constData());
        QVERIFY(::kill(pid_t(program.processId()), SIGTERM) == 0);
        QVERIFY(AppTest::finish(program, out));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);

        QVERIFY2(AppTest::inOrder(out, {"INFO [device] creating device: otdr",
                                        "INFO [platform] installed device otdr on channel 0",
                                        "Uninstalling Devices...",
                                        // The platform detaches the device from its channel
                                        // before it unloads the plug-in.
                                        "INFO [device] destroying device: otdr address -1"}),
                 out.constData());
        QCOMPARE(out.count("creating device: "), 1);
        QCOMPARE(out.count("destroying device: "), 1);
        QCOMPARE(out.contains("regenerating settings..."), rebuild);
        QVERIFY2(!out.contains("FAILED"), out.constData());
        const QStringList recorded = lines(QString::fromUtf8(record));
        QVERIFY2(recorded.contains(QStringLiteral("load needsotdr")), qPrintable(recorded.join(QLatin1Char(','))));
        QVERIFY2(recorded.contains(QStringLiteral("shutdown needsotdr")), qPrintable(recorded.join(QLatin1Char(','))));

        // The device settings were made in the system's settings folder from
        // the shipped defaults; the host's loader wrote "path" into them.
        const QString settingsFile = root + QStringLiteral("/etc/tessary/devices/otdr.settings");
        QVERIFY(QFileInfo::exists(settingsFile));
        QSettings settings(settingsFile, QSettings::IniFormat);
        QCOMPARE(settings.value(QStringLiteral("path")).toString(), root + QStringLiteral("/devices/otdr0"));
        QCOMPARE(settings.value(QStringLiteral("1310/laserChannel")).toInt(), 1);
        QCOMPARE(settings.contains(QStringLiteral("platforms")), !rebuild);
    }
};

CORVANE_TEST_MAIN(TestOtdrPlugin)
#include "tst_otdrplugin.moc"
