#include "corvane/lib/applet/AppletEvents.h"

namespace Corvane {

AppletEvent::AppletEvent(int type, AbstractApplet* applet)
    : CorvaneEvent(type), m_applet(applet)
{
}
AppletEvent::~AppletEvent() = default;

AppletVetoEvent::AppletVetoEvent(int type, AbstractApplet* applet)
    : AppletEvent(type, applet)
{
}
AppletVetoEvent::~AppletVetoEvent() = default;

// Out-of-line destructors give each class one home for its type information,
// so dynamic_cast works across the program and the plug-ins.
AppletAboutToOpenEvent::~AppletAboutToOpenEvent() = default;
AppletOpenEvent::~AppletOpenEvent() = default;
AppletAboutToCloseEvent::~AppletAboutToCloseEvent() = default;
AppletCloseEvent::~AppletCloseEvent() = default;
AppletAboutToSaveEvent::~AppletAboutToSaveEvent() = default;
AppletSaveEvent::~AppletSaveEvent() = default;
AppletAboutToRestoreEvent::~AppletAboutToRestoreEvent() = default;
AppletRestoreEvent::~AppletRestoreEvent() = default;

} // namespace Corvane
