#pragma once
// The instrument's platform on the simulated OTDR module, for tests that run
// real scans: the module registered as "sim:otdr0" with its data-ready
// lines, the built tree's OTDR device plug-in folder and the analysis
// plug-in put where the system installs them, the platform made from
// "system.settings" in the working folder with its devices installed, and
// the device given what the plug-in's factory gives it where it lacks it (a
// signal processor in every slot, the live-fibre detector and the connection
// check). While it is installed, the platform's devices are the installed
// devices an applet binds. The platform daemons must be running (SimBus).
// GUI thread only; one at a time.

#include "../app/ProcessOutput.h"
#include "TestEnvironment.h"

#include "corvane/lib/core/Settings.h"
#include "corvane/lib/core/SystemPath.h"
#include "corvane/lib/device/InstalledDevices.h"
#include "corvane/lib/device/otdr/AbstractOtdrDevice.h"
#include "corvane/lib/device/otdr/processor/OtdrProcessorManager.h"
#include "corvane/lib/device/otdr/scanner/OtdrDiagnostic.h"
#include "stand-ins/sim/SimGpio.h"
#include "stand-ins/sim/SimOtdrModule.h"
#include "tessary/lib/device/otdr/OtdrProcessor.h"
#include "tessary/lib/platform/Platform.h"

#include <QDir>
#include <QFile>
#include <QPointer>

#include <memory>

namespace OtdrTest {

class SimulatedOtdrPlatform
{
public:
    // The identity of the simulated instrument and its module.
    static inline const QString MainframeModel = QStringLiteral("TX-640");
    static inline const QString MainframeSerial = QStringLiteral("TX0417");
    static inline const QString Manufacturer = QStringLiteral("Vexo");
    static inline const QString ModuleModel = QStringLiteral("OM-2");
    static inline const QString ModuleSerial = QStringLiteral("M-2231");
    static inline const QString ModuleDescription = QStringLiteral("simulated OTDR module");

    SimulatedOtdrPlatform() = default;
    SimulatedOtdrPlatform(const SimulatedOtdrPlatform&) = delete;
    SimulatedOtdrPlatform& operator=(const SimulatedOtdrPlatform&) = delete;
    ~SimulatedOtdrPlatform() { uninstall(); }

    /**
     * Installs the platform with the module scanning @p scenario and the
     * analysis plug-in @p analysisPlugin (a built library); an empty text
     * when all went well, else why not.
     */
    QString install(const Sim::OtdrScenario& scenario, const QString& analysisPlugin)
    {
        using namespace Corvane;
        Sim::SimulatedGpioLine::line(Tessary::Platform::Channel0Gpio);
        Sim::SimulatedGpioLine::line(Tessary::Platform::Channel1Gpio);
        m_module = std::make_shared<Sim::SimulatedOtdrModule>(scenario);
        Sim::registerDevice(QStringLiteral("sim:otdr0"), m_module);

        // The device plug-in folder and the analysis plug-in, as installed.
        const QString tree = Test::Environment::builtTree() + QStringLiteral("/usr/lib/tessary");
        if (!AppTest::copyPluginFolder(tree + QStringLiteral("/devices/otdr0"),
                                       systemPath(QStringLiteral("/usr/lib/tessary/devices/otdr0"))))
            return QStringLiteral("cannot copy the OTDR device plug-in folder of the built tree");
        const QString analysis = systemPath(QStringLiteral("/usr/lib/tessary/analysis"));
        if (!QDir().mkpath(analysis)
            || !QFile::link(analysisPlugin, analysis + QStringLiteral("/libotdranalysis.so")))
            return QStringLiteral("cannot put the analysis plug-in in place");

        Settings settings(QDir::current().filePath(QStringLiteral("system.settings")));
        settings.setValue(QStringLiteral("platform/name"), QStringLiteral("tessary"));
        settings.setValue(QStringLiteral("platform/bus/spi/device"), QStringLiteral("sim:otdr0"));
        settings.setValue(QStringLiteral("platform/modelName"), MainframeModel);
        settings.setValue(QStringLiteral("platform/serialNumber"), MainframeSerial);
        settings.setValue(QStringLiteral("platform/manufacturer"), Manufacturer);
        m_platform = std::make_unique<Tessary::Platform>(settings.rootedAt(QStringLiteral("platform")));
        m_platform->install();
        m_platform->setDeviceDirectory(systemPath(QStringLiteral("/usr/lib/tessary/devices")));
        if (!m_platform->installDevices())
            return QStringLiteral("the platform installed no device");
        if (m_platform->devices().size() != 1)
            return QStringLiteral("the platform installed %1 devices, not one").arg(m_platform->devices().size());
        m_otdr = qobject_cast<AbstractOtdrDevice*>(m_platform->devices().first());
        if (!m_otdr)
            return QStringLiteral("the platform's device is no OTDR device");
        // The module's identity, as its settings carry it on an instrument.
        Settings device = m_otdr->settings();
        device.setValue(QStringLiteral("model"), ModuleModel);
        device.setValue(QStringLiteral("serial"), ModuleSerial);
        device.setValue(QStringLiteral("description"), ModuleDescription);
        if (!m_otdr->processorManager()) {
            auto* manager = new OtdrProcessorManager;
            manager->setUpdateProcessor(&m_signalProcessor);
            manager->setAbortProcessor(&m_signalProcessor);
            manager->setFinishProcessor(&m_signalProcessor);
            m_otdr->setProcessorManager(manager);
        }
        if (m_otdr->diagnostics().isEmpty())
            m_otdr->setDiagnostics({&m_detector, &m_checker});
        current() = m_platform.get();
        InstalledDevices::setLookup(&platformDevices);
        return QString();
    }

    /// Uninstalls the devices and the platform and unregisters the module.
    void uninstall()
    {
        if (current() == m_platform.get()) {
            Corvane::InstalledDevices::setLookup(nullptr);
            current() = nullptr;
        }
        if (m_otdr && m_otdr->diagnostics() == QList<Corvane::OtdrDiagnostic*>{&m_detector, &m_checker})
            m_otdr->setDiagnostics({});
        if (m_platform)
            m_platform->uninstallDevices();
        m_platform.reset();
        if (m_module) {
            Sim::registerDevice(QStringLiteral("sim:otdr0"), nullptr);
            m_module.reset();
        }
    }

    Tessary::Platform* platform() const { return m_platform.get(); }
    Corvane::AbstractOtdrDevice* otdr() const { return m_otdr; }
    Sim::SimulatedOtdrModule* module() const { return m_module.get(); }

private:
    static Tessary::Platform*& current()
    {
        static Tessary::Platform* platform = nullptr;
        return platform;
    }
    static QList<Corvane::AbstractDevice*> platformDevices()
    {
        return current() ? current()->devices() : QList<Corvane::AbstractDevice*>();
    }

    std::shared_ptr<Sim::SimulatedOtdrModule> m_module;
    std::unique_ptr<Tessary::Platform> m_platform;
    Tessary::OtdrProcessor m_signalProcessor;
    Corvane::LiveFiberDetector m_detector;
    Corvane::ConnectorChecker m_checker;
    QPointer<Corvane::AbstractOtdrDevice> m_otdr;
};

} // namespace OtdrTest
