// The video-probe applet plug-in of the simulated instrument: builds the
// applet with its probe graph, without screens.

#include "corvane/lib/applet/AbstractAppletFactory.h"
#include "corvane/lib/applet/videoprobe/VideoProbeApplet.h"
#include "corvane/lib/video/VideoProbeGraph.h"

class VideoProbeAppletFactory : public Corvane::AbstractAppletFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID CORVANE_IAPPLETFACTORY_IID)
    Q_INTERFACES(Corvane::IFactory Corvane::IAppletFactory)

protected:
    Corvane::AbstractApplet* buildApplet(const Corvane::Settings& settings) override
    {
        auto* applet = new Corvane::VideoProbeApplet(settings);
        applet->setVideoGraph(new Corvane::VideoProbeGraph(applet));
        return applet;
    }
};

#include "VideoProbeAppletPlugin.moc"
