#pragma once
// Thread: GUI thread only.

#include "tessary/plugins/otdrapplet/OtdrScreen.h"

namespace Tessary {

/// The OTDR applet's settings ("settings", below the OTDR root screen).
class OtdrSettingsScreen : public OtdrScreen
{
    Q_OBJECT

public:
    OtdrSettingsScreen(const QString& name, OtdrScreen* parent);
    ~OtdrSettingsScreen() override;

protected:
    void setup() override;
};

} // namespace Tessary
