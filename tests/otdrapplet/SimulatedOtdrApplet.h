#pragma once
// The OTDR applet as the instrument starts it, for tests that run real scans
// from its screens: the UI tests' system applet with the storage places
// "mmc" and "usb", the ".sor" serializer, the platform on the simulated
// module (SimulatedOtdrPlatform: the platform daemons must be running) and
// the applet from the plug-in's factory with the analysis plug-in, saving
// every trace below "/media/mmc/data". GUI thread only; one at a time.

#include "OtdrAppletFixture.h"
#include "../applet/SimulatedOtdrPlatform.h"

#include "stand-ins/sim/SimOtdrModule.h"

namespace OtdrTest {

class SimulatedOtdrApplet : public OtdrAppletFixture
{
public:
    SimulatedOtdrApplet() = default;
    // The platform goes after the applet, while it is still there.
    ~SimulatedOtdrApplet() { uninstall(); }

    /**
     * What install() builds: the module scans @p scenario; @p analysisPlugin
     * (a built library) is put where the system installs it. The applet's
     * settings start single-mode at 1310 nm with a duration of 10 s (one
     * the duration list offers) and auto-save on; a test adds to them or
     * changes them before install().
     */
    OtdrAppletOptions options(const Sim::OtdrScenario& scenario, const QString& systemPlugin,
                              const QString& analysisPlugin)
    {
        OtdrAppletOptions options;
        options.systemPlugin = systemPlugin;
        options.analysisPlugin = QStringLiteral("/usr/lib/tessary/analysis/libotdranalysis.so");
        options.serializers = &sorRegistry;
        options.installDevices = [this, scenario, analysisPlugin] {
            return m_platform.install(scenario, analysisPlugin);
        };
        options.uninstallDevices = [this] { m_platform.uninstall(); };
        options.appletSettings = {
            {QStringLiteral("singlemode/wavelength"), 1310},
            {QStringLiteral("singlemode/duration"), 10.0},
            {QStringLiteral("autosave/enabled"), true},
            {QStringLiteral("autosave/directory"), QStringLiteral("/media/mmc/data/")},
            {QStringLiteral("autosave/filename"),
             QStringLiteral("<range>/<pw>/<duration>/trace_<range>_<pw>_<duration>.sor")},
        };
        return options;
    }

    SimulatedOtdrPlatform& platform() { return m_platform; }

private:
    SimulatedOtdrPlatform m_platform;
};

} // namespace OtdrTest
