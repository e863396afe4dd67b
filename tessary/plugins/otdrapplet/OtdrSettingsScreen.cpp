#include "tessary/plugins/otdrapplet/OtdrSettingsScreen.h"

namespace Tessary {

OtdrSettingsScreen::OtdrSettingsScreen(const QString& name, OtdrScreen* parent)
    : OtdrScreen(name, parent, SettingsRole)
{
}

OtdrSettingsScreen::~OtdrSettingsScreen() = default;

void OtdrSettingsScreen::setup()
{
    OtdrScreen::setup();
    setTitle(QStringLiteral("OTDR Settings"));
    setIconText(QStringLiteral("OTDR Settings"));
}

} // namespace Tessary
