#pragma once
// Thread: GUI thread only.

#include "tessary/lib/ui/Screen.h"

#include "corvane/lib/applet/otdr/OtdrApplet.h"
#include "corvane/lib/applet/otdr/OtdrAppletModel.h"

#include <QPointer>

namespace Corvane {
class DeviceAboutToChangeEvent;
class DeviceChangeEvent;
class FiberModeChangeEvent;
class OtdrStateChangeEvent;
} // namespace Corvane

namespace Tessary {

/**
 * Base of every OTDR applet screen: the applet model the screens share and
 * the OTDR applet's four events (state change 1007, device about to change
 * 1017, device changed 1018, fibre mode changed 1020) turned into handlers.
 *
 * event() marks such an event accepted and calls its handler; a handler that
 * leaves it accepted ends the delivery (true). Otherwise the event goes to
 * the parent screen, and the answer and the accept flag are the parent's;
 * without a parent screen the answer is false. The base handlers refuse
 * (clear the accept flag), so an event nobody handles climbs to the top.
 *
 * The applet's root screen brings the model; a child screen takes its OTDR
 * parent's model in its constructor.
 */
class OtdrGroupScreen : public Screen
{
    Q_OBJECT

public:
    /// An applet root screen with the applet model @p model (not owned).
    OtdrGroupScreen(const QString& name, Corvane::OtdrApplet* applet, const Corvane::Settings& settings, int roles,
                    Corvane::StandardOtdrAppletModel* model);
    /// A child screen: the model of @p parent when it is an OTDR screen.
    OtdrGroupScreen(const QString& name, Corvane::AbstractScreen* parent, int roles);
    ~OtdrGroupScreen() override;

    Corvane::OtdrApplet* applet() const override;
    virtual Corvane::StandardOtdrAppletModel* model() const;

    /**
     * Enables or disables the first settings screen (related role 8) found
     * on this screen, then its parent screen and so on up; nothing when no
     * screen up the tree has one.
     */
    void setSettingsEnabled(bool enabled);

protected:
    virtual void fiberModeChangeEvent(Corvane::FiberModeChangeEvent* event);
    virtual void stateChangeEvent(Corvane::OtdrStateChangeEvent* event);
    virtual void deviceAboutToChangeEvent(Corvane::DeviceAboutToChangeEvent* event);
    virtual void deviceChangeEvent(Corvane::DeviceChangeEvent* event);

    bool event(QEvent* event) override;
    void setModel(Corvane::StandardOtdrAppletModel* model) { m_model = model; }

private:
    QPointer<Corvane::StandardOtdrAppletModel> m_model;
};

} // namespace Tessary
