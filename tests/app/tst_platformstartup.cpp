// The main program with the platform: a test device plug-in and two that
// fail, the simulated buses (preloaded), a pseudo-terminal jog wheel and the
// simulated daemons on a private bus. It installs the good device, runs an
// applet install pass for it, skips the failing ones, installs a device whose
// loader file comes at run time, and on SIGTERM shuts the devices down,
// uninstalls them and unloads their plug-ins in order, ending with status 0.
// A device loader whose command floods the program is ended at its deadline
// or, when it leaves its replies waiting, at their cap; a SIGTERM sent
// meanwhile still ends the program in order.

#include "SimulatedInstrument.h"
#include "TestMain.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>

namespace {

using AppTest::inOrder;
using AppTest::writeFile;

} // namespace

class TestPlatformStartup : public QObject
{
    Q_OBJECT

private:
    Tessary::Test::SimBus m_bus;
    QTemporaryDir m_root;
    QProcess m_wheel;
    QString m_wheelPath;

    QString root() const { return QFileInfo(m_root.path()).canonicalFilePath(); }

    QByteArray loader(const QByteArray& name, const char* library, const QByteArray& extra = QByteArray()) const
    {
        const QByteArray scripts = root().toUtf8() + "/scripts";
        return "name = " + name + "\nplatforms = tessary\n" + extra + "load = sh " + scripts + "/load.sh " + library
               + " " + name + ".settings\nunload = sh " + scripts + "/unload.sh\n";
    }

    // The loader file of plug-in @p name in a folder of its own below @p devices.
    void writeLoader(const QByteArray& name, const char* library, const QByteArray& extra = QByteArray(),
                     const QString& devices = QStringLiteral("devices"))
    {
        QVERIFY(writeFile(root() + QLatin1Char('/') + devices + QLatin1Char('/') + QString::fromUtf8(name)
                              + QLatin1Char('/') + QString::fromUtf8(name) + QStringLiteral(".device"),
                          loader(name, library, extra)));
    }

    // Starts the program with the platform and the wheel on the system tree
    // root()/@p tree and the device folder root()/@p devices.
    void start(QProcess& program, const QString& tree, const QString& devices)
    {
        AppTest::InstrumentLaunch launch(QStringLiteral(PROGRAM), QStringLiteral(SIM_HARDWARE),
                                         root() + QLatin1Char('/') + tree);
        launch.setWorkingDirectory(root());
        launch.setLogConfiguration(root() + QStringLiteral("/verbose.conf"));
        launch.setFolders(root() + QLatin1Char('/') + devices, QString());
        launch.setArguments(QStringList(), {QStringLiteral("--platform"), QStringLiteral("tessary"),
                                            QStringLiteral("--wheel"), m_wheelPath});
        QVERIFY2(launch.start(program), qPrintable(program.errorString()));
    }

    // Starts the program and reads its output until @p text; false when
    // the text does not come.
    bool startUntil(QProcess& program, const QString& tree, const QString& devices, const QByteArray& text,
                    QByteArray& out)
    {
        start(program, tree, devices);
        return AppTest::waitForOutput(program, out, "qApp.font =")
               && (out.contains("no application object") || AppTest::waitForOutput(program, out, text));
    }

    // Without its application object the program has no platform, and Qt
    // takes "--platform" for its own option.
    static bool lacksApplicationObject(const QByteArray& out)
    {
        return out.contains("failed to create the platform: no application object")
               || out.contains("Could not find the Qt platform plugin \"tessary\"");
    }

private slots:
    void initTestCase()
    {
        APPTEST_START_SIMULATED_PLATFORM(m_bus);
        QVERIFY(m_root.isValid());

        // The wheel helper keeps its terminal open while its input is.
        m_wheel.start(QStringLiteral(WHEEL_HELPER), QStringList());
        QVERIFY2(m_wheel.waitForStarted(10000), qPrintable(m_wheel.errorString()));
        QByteArray first;
        QVERIFY(AppTest::waitForOutput(m_wheel, first, "\n", 10000));
        m_wheelPath = QString::fromLocal8Bit(first.trimmed());
        QVERIFY(QFileInfo::exists(m_wheelPath));

        QVERIFY(AppTest::writeLoaderCommands(root() + QStringLiteral("/scripts")));
        writeLoader("good", TESTDEVICE_A);
        writeLoader("nocreate", TESTDEVICE_B, "fail = create\n");
        writeLoader("noinstall", TESTDEVICE_C, "fail = install\n");
        QByteArray conf;
        for (const char* logger : {"tessaryapp", "core", "core-plugin", "platform", "device"})
            conf += AppTest::loggerSection(logger);
        QVERIFY(writeFile(root() + QStringLiteral("/verbose.conf"), conf));
    }

    void cleanupTestCase()
    {
        if (m_wheel.state() != QProcess::NotRunning) {
            m_wheel.closeWriteChannel();
            if (!m_wheel.waitForFinished(5000)) {
                m_wheel.kill();
                m_wheel.waitForFinished(5000);
            }
        }
    }

    void installsTheDeviceAndUninstallsItOnSigterm()
    {
        QProcess program;
        const auto stopLeftover = AppTest::killWhenLeft(program);
        QByteArray out;
        const bool started =
            startUntil(program, QStringLiteral("tree"), QStringLiteral("devices"), "install all devices", out);
        if (lacksApplicationObject(out))
            QSKIP("the main program does not make its application object yet");
        QVERIFY2(started, out.constData());
        QCOMPARE(program.state(), QProcess::Running);

        // Start-up: the platform, then the good device with an applet pass;
        // the plug-in that cannot be made and the device that does not
        // install are reported and skipped.
        QVERIFY2(inOrder(out, {"INFO [platform] Installing Platform...", "INFO [platform] finished installing platform",
                               "INFO [platform] Installing Devices...", "INFO [device] testdevice good: setup",
                               "INFO [core] Installing Applets..."}),
                 out.constData());
        QVERIFY2(out.contains("WARNING [platform] FAILED to load device plugin nocreate"), out.constData());
        QVERIFY2(out.contains("INFO [device] testdevice noinstall: setup failed"), out.constData());
        QVERIFY2(out.contains("WARNING [platform] FAILED to install device noinstall"), out.constData());
        QVERIFY2(out.contains("INFO [platform] FAILED to install all devices"), out.constData());
        // The simulated buses and the wheel opened.
        QVERIFY2(!out.contains("FAILED to open"), out.constData());
        // The trace meta types were registered before any plug-in loaded.
        QVERIFY2(out.contains("INFO [device] testdevice good: trace meta types registered"), out.constData());

        // A loader file arriving while the program runs rescans the device
        // folder; its device installs, the installed one stays as it was.
        // (Moved in whole, so the scan never sees half a file.)
        QVERIFY(writeFile(root() + QStringLiteral("/staging/late.device"), loader("late", TESTDEVICE_D)));
        QVERIFY(QFile::rename(root() + QStringLiteral("/staging/late.device"),
                              root() + QStringLiteral("/devices/late.device")));
        QVERIFY2(AppTest::waitForOutput(program, out, "INFO [device] testdevice late: setup"), out.constData());

        QVERIFY(::kill(pid_t(program.processId()), SIGTERM) == 0);
        QVERIFY(AppTest::finish(program, out));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QVERIFY2(inOrder(out, {"FAILED to install all devices", "INFO [device] testdevice good: shutdown",
                               "INFO [platform] Uninstalling Devices...", "INFO [device] testdevice good: teardown",
                               "INFO [device] testdevice good: destroy", "good plugin unloaded",
                               "INFO [device] testdevice late: teardown", "INFO [device] testdevice late: destroy",
                               "late plugin unloaded", "INFO [platform] finished uninstalling all devices"}),
                 out.constData());
        QVERIFY2(!out.contains("FAILED TO UNLOAD PLUGIN"), out.constData());
    }

    // How a flooding device loader command ends depends on the command, not
    // on the machine's speed: one that takes its replies runs into its
    // deadline; one whose long replies are left waiting passes their cap at
    // once, long before its deadline.
    void floodingLoaderIsEnded_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QByteArray>("systemSettings");
        QTest::addColumn<QByteArray>("ending");
        QTest::addColumn<QByteArray>("otherEnding");

        const QByteArray deadline("FAILED load command of flood did not finish within 1000 ms; it is killed");
        const QByteArray replies("FAILED load command of flood does not take its replies");
        QTest::newRow("replies taken: ended at its deadline")
            << QStringLiteral("deadline") << QByteArray("while :; do echo @abort; IFS= read -r reply; done\n")
            << QByteArray("[platform]\nloaderTimeout=1000\n") << deadline << replies;
        // Each unknown command comes back in the error reply: some 60 kB a line.
        QTest::newRow("replies left waiting: ended at their cap")
            << QStringLiteral("cap")
            << QByteArray("line=@$(printf '%060000d' 0)\nwhile :; do printf '%s\\n' \"$line\"; done\n") << QByteArray()
            << replies << QByteArray("did not finish within");
    }

    void floodingLoaderIsEnded()
    {
        QFETCH(QString, place);
        QFETCH(QByteArray, script);
        QFETCH(QByteArray, systemSettings);
        QFETCH(QByteArray, ending);
        QFETCH(QByteArray, otherEnding);
        QProcess program;
        const auto stopLeftover = AppTest::killWhenLeft(program);
        const QString tree = QStringLiteral("flood-tree/") + place;
        const QString devices = QStringLiteral("flood-devices/") + place;
        // The system settings may shorten the wait for a loader command.
        if (!systemSettings.isEmpty())
            QVERIFY(writeFile(root() + QLatin1Char('/') + tree + QStringLiteral("/etc/tessary/tessaryapp.settings"),
                              systemSettings));
        const QString command = root() + QStringLiteral("/scripts/flood-") + place + QStringLiteral(".sh");
        QVERIFY(writeFile(command, script));
        QVERIFY(writeFile(root() + QLatin1Char('/') + devices + QStringLiteral("/flood.device"),
                          "name = flood\nplatforms = tessary\nload = sh " + command.toUtf8() + "\n"));
        writeLoader("good", TESTDEVICE_A, QByteArray(), devices);
        QByteArray out;
        const bool loading = startUntil(program, tree, devices, "INFO [core-plugin] loading plugin:", out);
        if (lacksApplicationObject(out))
            QSKIP("the main program does not make its application object yet");
        QVERIFY2(loading, out.constData());

        // SIGTERM while the flooding command runs (or, at its cap, soon
        // after it was ended): the program shuts down in order.
        QVERIFY(::kill(pid_t(program.processId()), SIGTERM) == 0);
        QVERIFY2(AppTest::finish(program, out), out.constData());
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QVERIFY2(inOrder(out, {ending.constData(), "WARNING [platform] FAILED to load device plugin flood",
                               "INFO [platform] Uninstalling Devices...",
                               "INFO [platform] finished uninstalling all devices"}),
                 out.constData());
        QVERIFY2(!out.contains(otherEnding), out.constData());
    }
};

CORVANE_TEST_MAIN(TestPlatformStartup)
#include "tst_platformstartup.moc"
