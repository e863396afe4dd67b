#include "tessary/plugins/otdrapplet/OtdrMainScreen.h"

namespace Tessary {

OtdrMainScreen::OtdrMainScreen(const QString& name, OtdrScreen* parent)
    : OtdrScreen(name, parent, MainRole)
{
}

OtdrMainScreen::~OtdrMainScreen() = default;

void OtdrMainScreen::setup()
{
    OtdrScreen::setup();
    setTitle(QStringLiteral("OTDR"));
    setIconText(QStringLiteral("OTDR"));
}

} // namespace Tessary
