/*
 * Ties applets to four launch keys by their class and keeps those keys in step with what is
 * installed. The constructor makes the launchers first, then passes the applets already there
 * through the same slot that later install signals reach. Installing and uninstalling both ask
 * keyOf() for the key, and an applet without one is left to the base class. A key press then ends
 * either in the applet itself or in showApplet(), and what there is to tell the user goes through
 * post() to the controller.
 */
#include "tessary/app/OtdrQuickLauncher.h"

#include "tessary/lib/ui/UiController.h"

#include "corvane/lib/applet/AbstractApplet.h"
#include "corvane/lib/applet/AbstractUi.h"
#include "corvane/lib/applet/olts/OltsApplet.h"
#include "corvane/lib/applet/otdr/AbstractOtdrApplet.h"
#include "corvane/lib/applet/otdr/OtdrAppletData.h"
#include "corvane/lib/applet/otdr/TracePostProcessor.h"
#include "corvane/lib/trace/Trace.h"
#include "corvane/lib/trace/TraceAnalyzer.h"
#include "corvane/lib/applet/vfl/VflApplet.h"
#include "corvane/lib/application/CorvaneApplication.h"

namespace Tessary {

OtdrQuickLauncher::OtdrQuickLauncher(QObject* parent)
    : QuickLauncher(parent)
{
    const struct {
        int key;
        const char* message;
    } keys[] = {
        {OltsKey, "Power Meter & Light Source Is Not Installed"},
        {VideoProbeKey, "Video Probe Is Not Installed"},
        {VflKey, "Visible Fault Locator (VFL) Is Not Installed"},
        {OtdrKey, "OTDR Is Not Installed"},
    };
    for (const auto& entry : keys) {
        insert(entry.key);
        launcher(entry.key)->setDisabledMessage(QString::fromUtf8(entry.message));
    }

    auto* app = qobject_cast<Corvane::CorvaneApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    // The launchers must exist by now: without one for its key, onAppletInstalled() would hand the
    // applet to the base class and the key would stay without a target.
    const QList<Corvane::AbstractApplet*> installed = app->applets();
    for (Corvane::AbstractApplet* applet : installed)
        onAppletInstalled(applet);
    connect(app, SIGNAL(appletInstalled(Corvane::AbstractApplet*)), this,
            SLOT(onAppletInstalled(Corvane::AbstractApplet*)));
    connect(app, SIGNAL(appletUninstalled(Corvane::AbstractApplet*)), this,
            SLOT(onAppletUninstalled(Corvane::AbstractApplet*)));
}

int OtdrQuickLauncher::keyOf(const Corvane::AbstractApplet* applet)
{
    if (qobject_cast<const Corvane::OltsApplet*>(applet))
        return OltsKey;
    // By class name: the video probe applet lives in the video library,
    // which the program does not load unless a video probe is installed.
    if (applet && applet->inherits("Corvane::VideoProbeApplet"))
        return VideoProbeKey;
    if (qobject_cast<const Corvane::VflApplet*>(applet))
        return VflKey;
    // Every OTDR applet is built on the applet base.
    if (qobject_cast<const Corvane::AbstractOtdrApplet*>(applet))
        return OtdrKey;
    // A null applet ends here too, since qobject_cast of null gives null and the name test is
    // guarded.
    return 0;
}

void OtdrQuickLauncher::onAppletInstalled(Corvane::AbstractApplet* applet)
{
    const int key = keyOf(applet);
    Launcher* target = key ? launcher(key) : nullptr;
    if (!target)
        return QuickLauncher::onAppletInstalled(applet);
    if (key == VflKey) {
        // The key only steps the state; the message comes from stateChanged, so a change made
        // elsewhere is posted as well. The unique connection keeps a repeated install of the same
        // applet from posting each state twice.
        target->setTarget(applet, SLOT(cycleState()));
        connect(applet, SIGNAL(stateChanged(Corvane::VflApplet::State)), this,
                SLOT(onVflStateChanged(Corvane::VflApplet::State)), Qt::UniqueConnection);
    } else if (key == OltsKey) {
        // The key aims at this object, not at the applet's UI, because showApplet() has to look at
        // the result after showing it.
        m_olts = applet;
        target->setTarget(this, SLOT(showOlts()));
    } else if (key == VideoProbeKey) {
        m_videoProbe = applet;
        target->setTarget(this, SLOT(showVideoProbe()));
    } else {
        target->setTarget(applet->ui(), SLOT(show()));
    }
    target->setEnabled(true);
}

void OtdrQuickLauncher::showOlts()
{
    showApplet(m_olts, QStringLiteral("Power Meter & Light Source"));
}

void OtdrQuickLauncher::showVideoProbe()
{
    showApplet(m_videoProbe, QStringLiteral("Video Probe"));
}

void OtdrQuickLauncher::showApplet(Corvane::AbstractApplet* applet, const QString& name)
{
    // The pointers are QPointers, so a key pressed after its applet was deleted arrives here with
    // null and does nothing.
    if (!applet)
        return;
    Corvane::AbstractUi* ui = applet->ui();
    if (ui)
        ui->show();
    // An applet without screens of its own (its UI stays hidden) would
    // leave the key looking dead.
    if (!ui || !ui->isVisible())
        post(name + QStringLiteral(" Has No Screen"));
}

void OtdrQuickLauncher::onVflStateChanged(Corvane::VflApplet::State state)
{
    switch (state) {
    case Corvane::VflApplet::Constant:
        post(QStringLiteral("VFL On"));
        break;
    case Corvane::VflApplet::Modulated:
        post(QStringLiteral("VFL Modulated"));
        break;
    case Corvane::VflApplet::Off:
        post(QStringLiteral("VFL Off"));
        break;
    // Listed without a message, so entering this state leaves the user untold.
    case Corvane::VflApplet::Unknown:
        break;
    }
}

void OtdrQuickLauncher::post(const QString& message)
{
    // Without a controller the message is dropped, not kept for later.
    if (UiController* ui = controller())
        ui->postMessage(message, 0, true);
}

void OtdrQuickLauncher::onAppletUninstalled(Corvane::AbstractApplet* applet)
{
    const int key = keyOf(applet);
    Launcher* target = key ? launcher(key) : nullptr;
    if (!target)
        return QuickLauncher::onAppletUninstalled(applet);
    // Ends the stateChanged connection, so an uninstalled applet posts nothing more and a later
    // install connects afresh.
    disconnect(applet, nullptr, this, nullptr);
    target->setEnabled(false);
}

} // namespace Tessary
