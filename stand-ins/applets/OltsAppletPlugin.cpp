// The OLTS applet plug-in of the simulated instrument: builds the applet
// without screens.

#include "corvane/lib/applet/AbstractAppletFactory.h"
#include "corvane/lib/applet/olts/OltsApplet.h"

class OltsAppletFactory : public Corvane::AbstractAppletFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID CORVANE_IAPPLETFACTORY_IID)
    Q_INTERFACES(Corvane::IFactory Corvane::IAppletFactory)

protected:
    Corvane::AbstractApplet* buildApplet(const Corvane::Settings& settings) override
    {
        return new Corvane::OltsApplet(settings);
    }
};

#include "OltsAppletPlugin.moc"
