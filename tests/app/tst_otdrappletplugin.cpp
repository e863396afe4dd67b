// The main program with the OTDR applet plug-in "tracebench" and the OTDR
// device plug-in copied from the built tree, the analysis plug-in, the test
// system applet, the simulated module on "sim:otdr0" and the simulated
// daemons: the OTDR applet is created only once the OTDR device is
// installed, a signal ends the program with status 0, and the OTDR screens
// have written their keys into the UI settings in the working directory.

#include "SimulatedInstrument.h"
#include "TestEnvironment.h"
#include "TestMain.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>


class TestOtdrAppletPlugin : public QObject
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

    void appletFollowsTheDevice_data()
    {
        QTest::addColumn<bool>("device");
        QTest::newRow("with the OTDR device") << true;
        QTest::newRow("without") << false;
    }

    void appletFollowsTheDevice()
    {
        QFETCH(bool, device);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString root = QFileInfo(dir.path()).canonicalFilePath();
        const QString tree = Corvane::Test::Environment::builtTree() + QStringLiteral("/usr/lib/tessary");
        if (device)
            QVERIFY(AppTest::copyPluginFolder(tree + QStringLiteral("/devices/otdr0"),
                                              root + QStringLiteral("/devices/otdr0")));
        QVERIFY(AppTest::copyPluginFolder(tree + QStringLiteral("/applets/otdr"), root + QStringLiteral("/applets/otdr")));
        QVERIFY(AppTest::copyPluginFolder(tree + QStringLiteral("/analysis"),
                                          root + QStringLiteral("/usr/lib/tessary/analysis")));

        QVERIFY(AppTest::writeSystemAppletLoader(root + QStringLiteral("/applets"), TESTAPPLET_SYSTEM));
        QVERIFY(AppTest::writeVerboseConf(root, {"tessaryapp", "platform", "device", "applet", "core", "default"}));

        AppTest::SimulatedInstrument instrument(QStringLiteral(PROGRAM), QStringLiteral(SIM_HARDWARE), root);
        QVERIFY2(instrument.start(), qPrintable(instrument.process().errorString()));
        QProcess& program = instrument.process();

        // The install passes run before the event loop, which handles the
        // signal: the whole start-up is in the output once the program ends.
        QByteArray out;
        QVERIFY2(AppTest::waitForOutput(program, out, "finished installing all devices"), out.constData());
        QVERIFY2(AppTest::terminate(program, out), out.constData());
        QVERIFY2(!out.contains("FAILED"), out.constData());
        if (!device) {
            QVERIFY2(!out.contains("creating applet: otdr"), out.constData());
            return;
        }
        QVERIFY2(AppTest::inOrder(out, {"creating device: otdr", "system plugin loaded", "creating applet: otdr",
                                        "installed device otdr on channel 0", "destroying applet: otdr"}),
                 out.constData());
        QCOMPARE(out.count("creating applet: otdr"), 1);

        // The applet settings came from the shipped defaults; the loader
        // added its folder and variables.
        QSettings applet(root + QStringLiteral("/etc/tessary/applets/otdr.settings"), QSettings::IniFormat);
        QCOMPARE(applet.value(QStringLiteral("path")).toString(), root + QStringLiteral("/applets/otdr"));
        QCOMPARE(applet.value(QStringLiteral("analysisPlugin")).toString(),
                 QStringLiteral("/usr/lib/tessary/analysis/libotdranalysis.so"));
        QCOMPARE(applet.value(QStringLiteral("singlemode/wavelength")).toInt(), 1550);

        // The root screen's teardown wrote its keys at the end.
        QSettings ui(root + QStringLiteral("/ui.settings"), QSettings::IniFormat);
        QVERIFY2(ui.contains(QStringLiteral("confirmClosingTraces")), qPrintable(ui.allKeys().join(QLatin1Char(','))));
        QCOMPARE(ui.value(QStringLiteral("confirmClosingTraces")).toBool(), true);
        QVERIFY(ui.contains(QStringLiteral("paths/lastDirectory")));
    }
};

CORVANE_TEST_MAIN(TestOtdrAppletPlugin)
#include "tst_otdrappletplugin.moc"
