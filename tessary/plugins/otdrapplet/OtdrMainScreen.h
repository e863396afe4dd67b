#pragma once
// Thread: GUI thread only.

#include "tessary/plugins/otdrapplet/OtdrScreen.h"

namespace Tessary {

/// The screen the user measures on ("main", below the OTDR root screen).
class OtdrMainScreen : public OtdrScreen
{
    Q_OBJECT

public:
    OtdrMainScreen(const QString& name, OtdrScreen* parent);
    ~OtdrMainScreen() override;

protected:
    void setup() override;
};

} // namespace Tessary
