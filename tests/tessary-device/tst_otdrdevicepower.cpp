// The OTDR device on its channel: set-up on the simulated module through the
// platform's channel 0, the retrying disable and power-down on a scripted
// controller, and which controller the device keeps.

#include "SimBus.h"
#include "OpenOtdrDevice.h"
#include "TestMain.h"
#include "../device/GatedScanner.h"

#include "corvane/lib/core/Log.h"
#include "corvane/lib/hal/InterruptMonitor.h"
#include "corvane/lib/hal/bus/spi/SpiSocket.h"
#include "stand-ins/sim/SimGpio.h"
#include "stand-ins/sim/SimOtdrModule.h"
#include "tessary/lib/device/otdr/OtdrController.h"
#include "tessary/lib/device/otdr/OtdrDevice.h"
#include "tessary/lib/device/otdr/OtdrRegisters.h"
#include "tessary/lib/platform/Platform.h"
#include "corvane/lib/device/otdr/processor/OtdrProcessorManager.h"
#include "corvane/lib/device/otdr/scanner/ManualOtdrScanner.h"
#include "corvane/lib/device/otdr/scanner/ScanThread.h"
#include "corvane/lib/trace/Trace.h"

#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QWaitCondition>

#include <memory>

using Corvane::Settings;
using Tessary::OtdrDevice;

namespace {

// A controller whose disable and power-down answers the test scripts: the
// first sends fail, the first read-backs fail, then the state it reports.
class ScriptedController : public Tessary::OtdrController
{
    Q_OBJECT

public:
    struct Script
    {
        int failedSends = 0;
        int failedReads = 0;
        bool state = false;
        int sends = 0;
        int reads = 0;
    };
    Script enabled;
    Script powered;

    bool open() override { return true; }
    bool reset() override { return true; }
    bool setEnabled(bool) override { return send(enabled); }
    bool isEnabled(bool* ok = nullptr) const override { return read(enabled, ok); }
    bool setPowered(bool) override { return send(powered); }
    bool isPowered(bool* ok = nullptr) const override { return read(powered, ok); }

private:
    static bool send(Script& script) { return ++script.sends > script.failedSends; }
    static bool read(const Script& script, bool* ok)
    {
        auto& counted = const_cast<Script&>(script);
        const bool answered = ++counted.reads > script.failedReads;
        if (ok)
            *ok = answered;
        return script.state;
    }
};

// Counts register accesses from a thread the controller does not live in:
// the GUI thread driving it while the scan thread has it.
class WatchedController : public Tessary::OtdrController
{
    Q_OBJECT

public:
    WatchedController()
    {
        setLaserChannelMap({{1550, 0}, {1310, 1}});
        setAmplifierChannelMap({{1550, 0}, {1310, 0}});
        setMaximumPulsePowerMap({{1550, 1.0f}, {1310, 1.0f}});
        setMaximumApdBiasMap({{1550, 1.0f}, {1310, 1.0f}});
        Tessary::OtdrConfiguration::InterpolatorMap detector;
        Tessary::OtdrConfiguration::InterpolatorMap power;
        for (int wavelength : {1310, 1550}) {
            detector[wavelength].insertPoint({10, 0.5f});
            power[wavelength].insertPoint({10, 1.0f});
        }
        setDetectorSensitivityInterpolators(detector);
        setOutputPowerInterpolators(power);
    }
    mutable QAtomicInt foreignAccesses;
    mutable QAtomicInt scanThreadAccesses;

    quint32 read_register(quint32 reg, bool* ok = nullptr) const override
    {
        check();
        return OtdrController::read_register(reg, ok);
    }
    quint32 read_register(quint32 reg, bool& ok) const override
    {
        check();
        return OtdrController::read_register(reg, ok);
    }
    bool write_register(quint32 reg, quint32 value) override
    {
        check();
        return OtdrController::write_register(reg, value);
    }

private:
    void check() const
    {
        if (QThread::currentThread() != thread())
            foreignAccesses.ref();
        if (QThread::currentThread() != qApp->thread())
            scanThreadAccesses.ref();
    }
};

} // namespace

class TestOtdrDevicePower : public QObject
{
    Q_OBJECT

private:
    Tessary::Test::SimBus m_bus;
    std::shared_ptr<Sim::SimulatedOtdrModule> m_module;
    Sim::OtdrScenario m_usualScenario;
    Settings m_system;
    int m_case = 0;

    Settings deviceSettings()
    {
        Settings settings(QDir::current().filePath(QStringLiteral("otdr-%1.settings").arg(m_case)));
        settings.setValue(QStringLiteral("path"), QStringLiteral("/usr/lib/tessary/devices/otdr0"));
        settings.setValue(QStringLiteral("config/modes"), QStringLiteral("singlemode"));
        settings.setValue(QStringLiteral("config/wavelengths/singlemode"), 1550);
        return settings;
    }

    std::unique_ptr<Tessary::Platform> platformOn(const QString& spiPath)
    {
        m_system.setValue(QStringLiteral("platform/bus/spi/device"), spiPath);
        std::unique_ptr<Tessary::Platform> platform(
            new Tessary::Platform(m_system.rootedAt(QStringLiteral("platform"))));
        platform->install();
        return platform;
    }

    // A scan long enough that the controller gives none of its passes up as
    // overdue while a test runs, however slowly.
    static constexpr float EndlessScanSeconds = 3600.0f;

    // A manual scanner of one short acquisition at 1550 nm, the device's
    // current scanner.
    static Corvane::ManualOtdrScanner* attachScanner(OtdrDevice& device, QObject* owner,
                                                     Corvane::ManualOtdrScanner* made = nullptr)
    {
        auto* scanner = made ? made : qobject_cast<Corvane::ManualOtdrScanner*>(device.createManualScanner(owner));
        if (!scanner || !device.setScanner(scanner))
            return nullptr;
        Corvane::Fiber fiber(Corvane::Singlemode);
        fiber.setIor(1550, 1.4682f);
        scanner->setFiber(fiber);
        scanner->setWavelength(1550);
        scanner->setPulseWidth(100);
        scanner->setRange(30);
        scanner->setResolution(1);
        scanner->setDuration(0.5f);
        scanner->setUpdatesEnabled(false);
        return scanner;
    }

    // Every pass the module starts from now on lasts an hour, until it is
    // cancelled (cleanup() brings the usual passes back).
    void holdPasses()
    {
        Sim::OtdrScenario held = m_usualScenario;
        held.timeScale = 1e6;
        m_module->setScenario(held);
    }

    // The module is in the middle of a pass that the scan thread started.
    bool passUnderWay() const
    {
        return m_module->status() & Tessary::OtdrRegisters::StatusScanning;
    }

private slots:
    void initTestCase()
    {
        if (!m_bus.start())
            QSKIP(qPrintable(m_bus.error()));
        Sim::SimulatedGpioLine::line(Tessary::Platform::Channel0Gpio);
        Sim::SimulatedGpioLine::line(Tessary::Platform::Channel1Gpio);
        m_module = std::make_shared<Sim::SimulatedOtdrModule>();
        m_usualScenario = m_module->scenario();
        Sim::registerDevice(QStringLiteral("sim:otdr0"), m_module);
    }

    void cleanupTestCase()
    {
        Sim::registerDevice(QStringLiteral("sim:otdr0"), nullptr);
        m_module.reset();
    }

    void cleanup()
    {
        m_module->setScenario(m_usualScenario);
    }

    void init()
    {
        ++m_case;
        m_system = Settings(QDir::current().filePath(QStringLiteral("system-%1.settings").arg(m_case)));
        m_system.setValue(QStringLiteral("platform/name"), QStringLiteral("tessary"));
    }

    void setupOnTheSimulatedModule()
    {
        auto platform = platformOn(QStringLiteral("sim:otdr0"));
        QVERIFY(platform->isInstalled());
        OtdrDevice device(deviceSettings());
        auto* controller = new Tessary::OtdrController;
        device.setController(controller);
        device.setPlatform(platform.get());
        device.install();
        QVERIFY2(device.isInstalled(), qPrintable(device.errorString()));
        QCOMPARE(device.state(), Corvane::IDevice::Awake);
        QCOMPARE(device.controller(), controller);
        QCOMPARE(controller->parent(), &device);
        QCOMPARE(device.modes(), QList<Corvane::FiberMode>{Corvane::Singlemode});

        bool ok = false;
        QVERIFY(!controller->isPowered(&ok));
        QVERIFY(ok);
        QVERIFY(!controller->isEnabled(&ok));
        QVERIFY(ok);

        Tessary::Channel* channel = device.channel();
        QVERIFY(channel);
        QCOMPARE(channel->index(), 0);
        QCOMPARE(controller->spiSocket(), channel->spi());
        const Corvane::SpiConfiguration line = channel->spi()->configuration();
        QCOMPARE(int(line.mode), 0);
        QCOMPARE(int(line.bitsPerWord), 32);
        QCOMPARE(line.maxSpeedHz, quint32(5000000));
        QCOMPARE(int(line.lsbFirst), 0);

        // A data-ready edge on the channel's line reaches the controller,
        // which reads the request from the status register.
        QTRY_VERIFY_WITH_TIMEOUT(channel->monitor()->isRunning(), 5000);
        m_module->clearAccessLog();
        const auto statusReads = [this] {
            int reads = 0;
            for (const auto& access : m_module->accessLog())
                reads += access.kind == Sim::SimulatedOtdrModule::AccessKind::Read
                    && access.reg == quint32(Tessary::OtdrRegisters::Status);
            return reads;
        };
        QCOMPARE(statusReads(), 0);
        auto dataReady = Sim::SimulatedGpioLine::line(Tessary::OtdrRegisters::DataReadyLine);
        dataReady->setLevel(false);
        dataReady->setLevel(true);
        QTRY_VERIFY_WITH_TIMEOUT(statusReads() > 0, 5000);
        dataReady->setLevel(false);

        // Installed: the controller stays.
        Tessary::Test::LogCapture log("device-otdr");
        auto* other = new Tessary::OtdrController;
        device.setController(other);
        QVERIFY(log.contains(
            QStringLiteral("OtdrDevice::setController: device is already installed, can't set controller")));
        QCOMPARE(device.controller(), controller);
        QCOMPARE(other->parent(), nullptr);
        delete other;

        device.uninstall();
        QVERIFY(!device.isInstalled());
        QCOMPARE(device.state(), Corvane::IDevice::ShutDown);
    }

    void setupMakesAControllerWhenNoneIsSet()
    {
        auto platform = platformOn(QStringLiteral("sim:otdr0"));
        OtdrDevice device(deviceSettings());
        QPointer<Tessary::OtdrController> first = new Tessary::OtdrController;
        device.setController(first);
        device.setController(first); // the same one: nothing changes
        QCOMPARE(device.controller(), first.data());
        device.setController(nullptr);
        QCOMPARE(device.controller(), nullptr);
        QTRY_VERIFY(first.isNull()); // deleted later
        device.setPlatform(platform.get());
        device.install();
        QVERIFY2(device.isInstalled(), qPrintable(device.errorString()));
        auto* made = qobject_cast<Tessary::OtdrController*>(device.controller());
        QVERIFY(made);
        QCOMPARE(made->parent(), &device);
        QCOMPARE(made->spiSocket(), device.channel()->spi());
        bool ok = false;
        QVERIFY(!made->isPowered(&ok));
        QVERIFY(ok);
        device.uninstall();
    }

    // The resolution tables of both fibre modes go to the debug lines, and
    // are written out only while those lines are read.
    void resolutionTablesOnlyInDebugLines()
    {
        auto platform = platformOn(QStringLiteral("sim:otdr0"));
        const auto installAndCountTables = [&] {
            Tessary::Test::LogCapture log("device-otdr");
            OtdrDevice device(deviceSettings());
            device.setPlatform(platform.get());
            device.install();
            int tables = 0;
            for (const QString& message : log.messages())
                tables += message.contains(QLatin1String("*    |"));
            const bool installed = device.isInstalled();
            device.uninstall();
            return installed ? tables : -1;
        };
        QCOMPARE(installAndCountTables(), 2);

        el::Logger* logger = el::Loggers::getLogger("device-otdr");
        const el::Configurations saved = *logger->configurations();
        el::Configurations quiet = saved;
        quiet.set(el::Level::Debug, el::ConfigurationType::Enabled, "false");
        logger->configure(quiet);
        const int quietTables = installAndCountTables();
        logger->configure(saved);
        QCOMPARE(quietTables, 0);
    }

    // The program ending, a reset or a kill during a scan: the scan is
    // ended and joined first, then the module is left disabled and powered
    // down, with no access from the GUI thread while the scan had it.
    void powerActionsMidScan_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("state");
        QTest::newRow("reset") << "reset" << int(Corvane::IDevice::Idle);
        QTest::newRow("kill") << "kill" << int(Corvane::IDevice::Killed);
        QTest::newRow("shutdown") << "shutdown" << int(Corvane::IDevice::ShutDown);
    }

    void powerActionsMidScan()
    {
        QFETCH(QString, action);
        QFETCH(int, state);
        auto platform = platformOn(QStringLiteral("sim:otdr0"));
        // The scanner and the trace outlive the device: a failed check
        // leaves no scan running on either after they are gone.
        QObject owner;
        Corvane::Trace trace(&owner);
        OtdrDevice device(deviceSettings());
        auto* controller = new WatchedController;
        device.setController(controller);
        device.setPlatform(platform.get());
        device.install();
        QVERIFY2(device.isInstalled(), qPrintable(device.errorString()));

        Corvane::ManualOtdrScanner* scanner = attachScanner(device, &owner);
        QVERIFY(scanner);
        // The pass does not end before the action: the scan waits for it.
        scanner->setDuration(EndlessScanSeconds);
        holdPasses();
        QVERIFY(device.start(&trace));
        QVERIFY(device.isScanning());
        QTRY_VERIFY(passUnderWay());
        QVERIFY(controller->scanThreadAccesses.loadAcquire() > 0);
        QVERIFY(!device.sleep());
        QCOMPARE(device.state(), Corvane::IDevice::Awake);

        QVERIFY(QMetaObject::invokeMethod(&device, action.toLatin1().constData(), Qt::DirectConnection));
        QVERIFY(!device.isScanning());
        QVERIFY(!device.scanThread()->isRunning());
        QCOMPARE(int(device.state()), state);
        if (action == QLatin1String("kill")) {
            // A kill does not wait: it switches the module off from here
            // at once, and the scan thread gives the controller back once
            // it has ended: the thread moves it back as it ends, the device
            // takes it as its child when the thread is gone, a turn of this
            // thread's loop later. Both are waited for.
            QTRY_VERIFY2_WITH_TIMEOUT(controller->thread() == device.thread() && controller->parent() == &device,
                                      "the scan thread did not give the controller back", 30000);
        } else {
            QCOMPARE(controller->thread(), device.thread());
            QCOMPARE(controller->foreignAccesses.loadAcquire(), 0);
        }
        bool ok = false;
        QVERIFY(!controller->isEnabled(&ok));
        QVERIFY(ok);
        QVERIFY(!controller->isPowered(&ok));
        QVERIFY(ok);
        // After the scan, sleep goes through again.
        if (action == QLatin1String("reset")) {
            QVERIFY(device.wakeup());
            QVERIFY(device.sleep());
        }
    }

    // A reset or a shut-down ends the scan it meets and reports that scan
    // aborted, naming its trace, once the action is over; a scan started
    // right after a reset and wake-up is not touched by it and runs to its end.
    void powerActionEndsOnlyTheScanItMeets_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("reset, wake-up, start") << "reset";
        QTest::newRow("shutdown") << "shutdown";
    }

    void powerActionEndsOnlyTheScanItMeets()
    {
        QFETCH(QString, action);
        auto platform = platformOn(QStringLiteral("sim:otdr0"));
        // The scanner and the traces outlive the device: a failed check
        // leaves no scan running on any of them after they are gone.
        QObject owner;
        Corvane::Trace first(&owner);
        Corvane::Trace second(&owner);
        OtdrDevice device(deviceSettings());
        device.setController(new WatchedController);
        // Without processors the raw samples go into the trace.
        device.setProcessorManager(new Corvane::OtdrProcessorManager);
        device.setPlatform(platform.get());
        device.install();
        QVERIFY2(device.isInstalled(), qPrintable(device.errorString()));
        Corvane::ManualOtdrScanner* scanner = attachScanner(device, &owner);
        QVERIFY(scanner);
        QList<Corvane::Trace*> aborted;
        QList<Corvane::Trace*> finished;
        connect(&device, &OtdrDevice::aborted, &owner, [&](Corvane::Trace* trace) { aborted.append(trace); });
        connect(&device, &OtdrDevice::scanningFinished, &owner,
                [&](Corvane::Trace* trace) { finished.append(trace); });

        // The first scan's pass takes far longer than the test: the action
        // comes while the module is in the middle of it. The next scan is
        // a short one on the usual passes.
        const float shortScan = scanner->duration();
        scanner->setDuration(EndlessScanSeconds);
        holdPasses();
        QVERIFY(device.start(&first));
        QTRY_VERIFY(passUnderWay());
        QVERIFY(device.isScanning());
        QVERIFY(QMetaObject::invokeMethod(&device, action.toLatin1().constData(), Qt::DirectConnection));
        QVERIFY(!device.isScanning());
        QVERIFY(!passUnderWay());
        // Not from inside the action.
        QVERIFY(aborted.isEmpty());
        if (action == QLatin1String("reset")) {
            m_module->setScenario(m_usualScenario);
            scanner->setDuration(shortScan);
            QVERIFY(device.wakeup());
            QVERIFY(device.start(&second));
            QTRY_COMPARE_WITH_TIMEOUT(finished, QList<Corvane::Trace*>{&second}, 20000);
            QVERIFY(!device.isScanning());
        }
        QTRY_COMPARE(aborted, QList<Corvane::Trace*>{&first});
        // Nothing of the ended scan is left to come.
        QCoreApplication::sendPostedEvents(&device, QEvent::MetaCall);
        QCOMPARE(aborted, QList<Corvane::Trace*>{&first});
        QCOMPARE(first.parent(), &owner);
        QCOMPARE(second.parent(), &owner);
    }

    // A kill under a scan that hangs acts at once: the module is switched
    // off, the device scans no more and reports the scan aborted, and no
    // join is waited for; the scan, once it ends, gives everything back.
    void aKillDoesNotWaitForTheScan()
    {
        auto platform = platformOn(QStringLiteral("sim:otdr0"));
        QObject owner;
        Corvane::Trace trace(&owner);
        OtdrDevice device(deviceSettings());
        auto* controller = new WatchedController;
        device.setController(controller);
        device.setPlatform(platform.get());
        device.install();
        QVERIFY2(device.isInstalled(), qPrintable(device.errorString()));
        auto* scanner = new GatedScanner(&owner);
        QVERIFY(attachScanner(device, &owner, scanner));
        auto opener = qScopeGuard([scanner] { scanner->open(); });
        QList<Corvane::Trace*> aborted;
        connect(&device, &OtdrDevice::aborted, &owner, [&](Corvane::Trace* t) { aborted.append(t); });

        QVERIFY(device.start(&trace));
        QTRY_VERIFY(scanner->isWaiting());
        {
            Tessary::Test::LogCapture log("default");
            QVERIFY(device.kill());
            QVERIFY(!log.contains(QStringLiteral("FAILED to join the scan thread")));
        }
        QCOMPARE(device.state(), Corvane::IDevice::Killed);
        QVERIFY(!device.isScanning());
        bool ok = false;
        QVERIFY(!controller->isEnabled(&ok));
        QVERIFY(ok);
        QVERIFY(!controller->isPowered(&ok));
        QVERIFY(ok);
        QTRY_COMPARE(aborted, QList<Corvane::Trace*>{&trace});

        scanner->open();
        QTRY_COMPARE(trace.parent(), &owner);
        QTRY_COMPARE(controller->thread(), device.thread());
        QCOMPARE(controller->parent(), &device);
        QCOMPARE(scanner->thread(), device.thread());
        QCOMPARE(scanner->parent(), &owner);
        QVERIFY(!scanner->isScanning());
        QCOMPARE(aborted, QList<Corvane::Trace*>{&trace});
    }

    // A killed scan that goes on after its device has gone (as at the
    // program's end) no longer reaches the channel: neither the module while
    // the platform stays, nor the socket once the platform has deleted it.
    // The scan's acquisition is held until the device has gone; with passes
    // still due the scan then starts the next one and, its thread told to
    // end, is aborted, each step a transfer on the controller it still has.
    // A transfer on the deleted socket is seen by the sanitizer build.
    void aKilledScanOutlivingItsDeviceLeavesTheChannelAlone_data()
    {
        QTest::addColumn<bool>("platformGoes");
        QTest::newRow("the platform stays") << false;
        QTest::newRow("the platform goes too") << true;
    }

    void aKilledScanOutlivingItsDeviceLeavesTheChannelAlone()
    {
        QFETCH(bool, platformGoes);
        auto platform = platformOn(QStringLiteral("sim:otdr0"));
        QObject owner;
        Corvane::Trace trace(&owner);
        auto device = std::make_unique<OtdrDevice>(deviceSettings());
        device->setController(new WatchedController);
        device->setPlatform(platform.get());
        device->install();
        QVERIFY2(device->isInstalled(), qPrintable(device->errorString()));
        const QPointer<Tessary::OtdrController> controller = device->otdrController();
        QVERIFY(controller);
        auto* scanner = new GatedScanner(&owner);
        QVERIFY(attachScanner(*device, &owner, scanner));
        scanner->setDuration(EndlessScanSeconds);
        auto opener = qScopeGuard([scanner] { scanner->open(); });
        QSignalSpy aborted(scanner, &Corvane::AbstractOtdrScanner::scanningAborted);

        QVERIFY(device->start(&trace));
        QTRY_VERIFY(scanner->isWaiting());
        QVERIFY(device->kill());
        device.reset();
        if (platformGoes)
            platform.reset();
        m_module->clearAccessLog();

        scanner->open();
        QTRY_VERIFY(controller.isNull());
        // The scan went on and was aborted after the device had gone ...
        QCOMPARE(aborted.count(), 1);
        // ... and none of it reached the module.
        QCOMPARE(m_module->accessLog().size(), 0);
        QCOMPARE(scanner->thread(), owner.thread());
        QCOMPARE(scanner->parent(), &owner);
        QCOMPARE(trace.parent(), &owner);
        QVERIFY(!scanner->isScanning());
    }

    void anUnreachableModuleIsNotInstalled()
    {
        auto platform = platformOn(QStringLiteral("sim:nothing"));
        QVERIFY(platform->isInstalled());
        OtdrDevice device(deviceSettings());
        device.setPlatform(platform.get());
        device.install();
        QVERIFY(!device.isInstalled());
        QVERIFY(!device.errorString().isEmpty());
        QVERIFY(!platform->devices().contains(&device));
    }

    void retryingPowerOperations_data()
    {
        QTest::addColumn<bool>("powerDown");
        QTest::addColumn<int>("failedSends");
        QTest::addColumn<int>("failedReads");
        QTest::addColumn<bool>("state");
        QTest::addColumn<bool>("result");
        QTest::addColumn<int>("sends");
        QTest::addColumn<int>("reads");
        for (bool powerDown : {false, true}) {
            const char* name = powerDown ? "power down" : "disable";
            QTest::addRow("%s at once", name) << powerDown << 0 << 0 << false << true << 1 << 1;
            QTest::addRow("%s, 3 reads fail", name) << powerDown << 0 << 3 << false << true << 1 << 4;
            QTest::addRow("%s, 4 reads fail", name) << powerDown << 0 << 4 << false << false << 1 << 4;
            QTest::addRow("%s, 3 sends fail", name) << powerDown << 3 << 0 << false << true << 4 << 1;
            QTest::addRow("%s, 4 sends fail", name) << powerDown << 4 << 0 << false << false << 4 << 0;
            QTest::addRow("%s, still on", name) << powerDown << 0 << 0 << true << false << 1 << 1;
        }
    }

    void retryingPowerOperations()
    {
        QFETCH(bool, powerDown);
        QFETCH(int, failedSends);
        QFETCH(int, failedReads);
        QFETCH(bool, state);
        QFETCH(bool, result);
        QFETCH(int, sends);
        QFETCH(int, reads);
        OpenOtdrDevice device(Settings{});
        auto* controller = new ScriptedController;
        device.setController(controller);
        ScriptedController::Script& script = powerDown ? controller->powered : controller->enabled;
        script.failedSends = failedSends;
        script.failedReads = failedReads;
        script.state = state;
        QCOMPARE(powerDown ? device.powerDownDevice() : device.disableDevice(), result);
        QCOMPARE(script.sends, sends);
        QCOMPARE(script.reads, reads);
        const ScriptedController::Script& other = powerDown ? controller->enabled : controller->powered;
        QCOMPARE(other.sends + other.reads, 0);
    }

    void sleepAndShutdownNeedBothConfirmed_data()
    {
        QTest::addColumn<bool>("stillEnabled");
        QTest::addColumn<bool>("stillPowered");
        QTest::addColumn<bool>("result");
        QTest::addColumn<int>("powerSends");
        QTest::newRow("both") << false << false << true << 1;
        QTest::newRow("still enabled") << true << false << false << 0;
        QTest::newRow("still powered") << false << true << false << 1;
    }

    void sleepAndShutdownNeedBothConfirmed()
    {
        QFETCH(bool, stillEnabled);
        QFETCH(bool, stillPowered);
        QFETCH(bool, result);
        QFETCH(int, powerSends);
        for (bool shutdown : {false, true}) {
            OpenOtdrDevice device(Settings{});
            auto* controller = new ScriptedController;
            device.setController(controller);
            QVERIFY(device.setup());
            QCOMPARE(device.state(), Corvane::IDevice::Awake);
            controller->enabled = ScriptedController::Script{};
            controller->powered = ScriptedController::Script{};
            controller->enabled.state = stillEnabled;
            controller->powered.state = stillPowered;
            QCOMPARE(shutdown ? device.shutdown() : device.sleep(), result);
            QCOMPARE(device.state(), result ? (shutdown ? Corvane::IDevice::ShutDown : Corvane::IDevice::Asleep)
                                            : Corvane::IDevice::Awake);
            QCOMPARE(controller->powered.sends, powerSends);
        }
    }
};

CORVANE_TEST_MAIN(TestOtdrDevicePower)

#include "tst_otdrdevicepower.moc"
