#pragma once
// Thread: GUI thread only.

#include "tessary/lib/ui/QuickLauncher.h"

namespace Tessary {

/**
 * The instrument's four applet launch keys: hard key 8 (F14) shows the
 * power meter and light source, 9 (F15) the video probe, 11 (F17) the
 * OTDR, each through the applet's UI root; 10 (F16) steps the visual fault
 * locator through its states. A key whose applet is not installed posts
 * "<applet> Is Not Installed". Applets installed before the launcher was
 * made enable their keys as well.
 */
class OtdrQuickLauncher : public QuickLauncher
{
    Q_OBJECT

public:
    enum LaunchKey { OltsKey = 8, VideoProbeKey = 9, VflKey = 10, OtdrKey = 11 };

    explicit OtdrQuickLauncher(QObject* parent = nullptr);

public slots:
    void onAppletInstalled(Corvane::AbstractApplet* applet) override;
    void onAppletUninstalled(Corvane::AbstractApplet* applet) override;

private:
    /// The launch key of @p applet's class; 0 for an applet of none.
    static int keyOf(const Corvane::AbstractApplet* applet);
};

} // namespace Tessary
