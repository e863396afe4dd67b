#include "tessary/plugins/otdrapplet/OtdrScreen.h"

namespace Tessary {

OtdrScreen::OtdrScreen(const QString& name, Corvane::OtdrApplet* applet, const Corvane::Settings& settings, int roles,
                       Corvane::StandardOtdrAppletModel* model)
    : OtdrGroupScreen(name, applet, settings, roles, model)
    , m_sharedData(new OtdrUiSharedData)
{
}

OtdrScreen::OtdrScreen(const QString& name, Corvane::AbstractScreen* parent, int roles)
    : OtdrGroupScreen(name, parent, roles)
    , m_sharedData(new OtdrUiSharedData)
{
}

OtdrScreen::~OtdrScreen() = default;

Corvane::OtdrApplet* OtdrScreen::applet() const
{
    return OtdrGroupScreen::applet();
}

Corvane::StandardOtdrAppletModel* OtdrScreen::model() const
{
    return OtdrGroupScreen::model();
}

void OtdrScreen::setup()
{
    if (auto* parent = qobject_cast<OtdrScreen*>(parentScreen()))
        m_sharedData = parent->m_sharedData;
}

} // namespace Tessary
