#pragma once
// Thread: GUI thread. Applet events are made on the sender's stack and sent
// synchronously; a receiver neither keeps nor deletes them.

#include "corvane/CorvaneExport.h"
#include "corvane/lib/core/CorvaneEvent.h"

namespace Corvane {

class AbstractApplet;

class CORVANE_EXPORT AppletEvent : public CorvaneEvent
{
public:
    AppletEvent(int type, AbstractApplet* applet);
    ~AppletEvent() override;
    AbstractApplet* applet() const { return m_applet; }

private:
    AbstractApplet* m_applet;
};

/// An about-to event: a receiver refuses the step with setAllowed(false).
/// The accept flag plays no part in the veto.
class CORVANE_EXPORT AppletVetoEvent : public AppletEvent
{
public:
    AppletVetoEvent(int type, AbstractApplet* applet);
    ~AppletVetoEvent() override;
    bool isAllowed() const { return m_allowed; }
    void setAllowed(bool allowed) { m_allowed = allowed; }

private:
    bool m_allowed = true;
};

#define CORVANE_APPLET_EVENT(Name, Base, Number)                                   \
    class CORVANE_EXPORT Name : public Base                                        \
    {                                                                              \
    public:                                                                        \
        enum : int { Type = Number };                                              \
        explicit Name(AbstractApplet* applet) : Base(Number, applet) {}            \
        ~Name() override;                                                          \
    };

CORVANE_APPLET_EVENT(AppletAboutToOpenEvent, AppletVetoEvent, CorvaneEvent::AppletAboutToOpen)
CORVANE_APPLET_EVENT(AppletOpenEvent, AppletEvent, CorvaneEvent::AppletOpen)
CORVANE_APPLET_EVENT(AppletAboutToCloseEvent, AppletVetoEvent, CorvaneEvent::AppletAboutToClose)
CORVANE_APPLET_EVENT(AppletCloseEvent, AppletEvent, CorvaneEvent::AppletClose)
CORVANE_APPLET_EVENT(AppletAboutToSaveEvent, AppletVetoEvent, CorvaneEvent::AppletAboutToSave)
CORVANE_APPLET_EVENT(AppletSaveEvent, AppletEvent, CorvaneEvent::AppletSave)
CORVANE_APPLET_EVENT(AppletAboutToRestoreEvent, AppletVetoEvent, CorvaneEvent::AppletAboutToRestore)
CORVANE_APPLET_EVENT(AppletRestoreEvent, AppletEvent, CorvaneEvent::AppletRestore)

#undef CORVANE_APPLET_EVENT

} // namespace Corvane
