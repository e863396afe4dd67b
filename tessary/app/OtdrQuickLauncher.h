#pragma once
// Thread: GUI thread only.

#include "tessary/lib/ui/QuickLauncher.h"

#include "corvane/lib/applet/vfl/VflApplet.h"

#include <QPointer>

namespace Tessary {

/**
 * The instrument's four applet launch keys: hard key 8 (F14) shows the
 * power meter and light source, 9 (F15) the video probe, 11 (F17) the
 * OTDR, each through the applet's UI root; 10 (F16) steps the visual fault
 * locator through its states. A key whose applet is not installed posts
 * "<applet> Is Not Installed". Applets installed before the launcher was
 * made enable their keys as well.
 *
 * Every key shows what it did: an applet whose UI has no screen to show
 * says so, and each state the visual fault locator's laser takes is posted
 * ("VFL On", "VFL Modulated", "VFL Off"), whichever key or caller changed it.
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

private slots:
    void showOlts();
    void showVideoProbe();
    void onVflStateChanged(Corvane::VflApplet::State state);

private:
    void showApplet(Corvane::AbstractApplet* applet, const QString& name);
    void post(const QString& message);

    QPointer<Corvane::AbstractApplet> m_olts;
    QPointer<Corvane::AbstractApplet> m_videoProbe;

    /// The launch key of @p applet's class; 0 for an applet of none.
    static int keyOf(const Corvane::AbstractApplet* applet);
};

} // namespace Tessary
