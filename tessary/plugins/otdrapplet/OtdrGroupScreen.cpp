/*
 * Gives the OTDR screens a shared applet model and carries four kinds of applet event through the
 * tree of screens. A root screen is handed the model, and a child screen copies the pointer from
 * its OTDR parent once, at construction. event() passes each of the four events to its handler
 * and, if the handler refuses it, to the parent screen, where the same steps run again. Other
 * events take the path of the base class.
 */
#include "tessary/plugins/otdrapplet/OtdrGroupScreen.h"

#include "corvane/lib/applet/otdr/OtdrAppletEvents.h"
#include "corvane/lib/applet/otdr/OtdrAppletModel.h"

namespace Tessary {

OtdrGroupScreen::OtdrGroupScreen(const QString& name, Corvane::OtdrApplet* applet, const Corvane::Settings& settings,
                                 int roles, Corvane::StandardOtdrAppletModel* model)
    : Screen(name, applet, settings, roles)
    , m_model(model)
{
}

OtdrGroupScreen::OtdrGroupScreen(const QString& name, Corvane::AbstractScreen* parent, int roles)
    : Screen(name, parent, roles)
{
    // With a parent of another class m_model stays null, so callers of model() must check it. A
    // later setModel() on the parent does not reach this copy.
    if (auto* otdrParent = qobject_cast<OtdrGroupScreen*>(parent))
        m_model = otdrParent->model();
}

OtdrGroupScreen::~OtdrGroupScreen() = default;

Corvane::OtdrApplet* OtdrGroupScreen::applet() const
{
    // Null when the base class holds no applet or one that is not an OTDR applet.
    return qobject_cast<Corvane::OtdrApplet*>(Screen::applet());
}

Corvane::StandardOtdrAppletModel* OtdrGroupScreen::model() const
{
    // The QPointer turns null once the model is destroyed, so the answer can change during the
    // screen's life.
    return m_model.data();
}

void OtdrGroupScreen::setSettingsEnabled(bool enabled)
{
    // The walk starts at this screen and stops at the first match; settings screens further up
    // keep their state.
    for (Corvane::AbstractScreen* screen = this; screen; screen = screen->parentScreen()) {
        if (Corvane::AbstractScreen* settings = screen->relatedScreen(SettingsRole)) {
            settings->setEnabled(enabled);
            return;
        }
    }
}

void OtdrGroupScreen::fiberModeChangeEvent(Corvane::FiberModeChangeEvent* event)
{
    event->ignore();
}

void OtdrGroupScreen::stateChangeEvent(Corvane::OtdrStateChangeEvent* event)
{
    event->ignore();
}

void OtdrGroupScreen::deviceAboutToChangeEvent(Corvane::DeviceAboutToChangeEvent* event)
{
    event->ignore();
}

void OtdrGroupScreen::deviceChangeEvent(Corvane::DeviceChangeEvent* event)
{
    event->ignore();
}

bool OtdrGroupScreen::event(QEvent* event)
{
    // The classes are checked, not only the numbers: another event class
    // registered under one of them takes the ordinary way.
    switch (int(event->type())) {
    case Corvane::OtdrStateChangeEvent::Type:
        if (auto* e = dynamic_cast<Corvane::OtdrStateChangeEvent*>(event)) {
            // The flag is set before the handler runs, so an override that does nothing with it
            // counts as having handled the event. The base handler has to call ignore() for the
            // event to climb.
            e->accept();
            stateChangeEvent(e);
            break;
        }
        // An event that has the number but not the class goes to the base class and returns here,
        // without the climb to the parent below.
        return Screen::event(event);
    case Corvane::DeviceAboutToChangeEvent::Type:
        if (auto* e = dynamic_cast<Corvane::DeviceAboutToChangeEvent*>(event)) {
            e->accept();
            deviceAboutToChangeEvent(e);
            break;
        }
        return Screen::event(event);
    case Corvane::DeviceChangeEvent::Type:
        if (auto* e = dynamic_cast<Corvane::DeviceChangeEvent*>(event)) {
            e->accept();
            deviceChangeEvent(e);
            break;
        }
        return Screen::event(event);
    case Corvane::FiberModeChangeEvent::Type:
        if (auto* e = dynamic_cast<Corvane::FiberModeChangeEvent*>(event)) {
            e->accept();
            fiberModeChangeEvent(e);
            break;
        }
        return Screen::event(event);
    default:
        return Screen::event(event);
    }

    if (event->isAccepted())
        return true;
    Corvane::AbstractScreen* parent = parentScreen();
    if (!parent)
        return false;
    // The call goes through QObject because event() is public there but protected in the screen
    // classes; it is virtual, so the parent's own override still runs. Example: a device change
    // refused by a child and accepted by its parent gives true here, and the child returns true as
    // well.
    const bool accepted = static_cast<QObject*>(parent)->event(event);
    event->setAccepted(accepted);
    return accepted;
}

} // namespace Tessary
