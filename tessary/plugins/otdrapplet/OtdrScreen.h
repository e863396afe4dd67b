#pragma once
// Thread: GUI thread only.

#include "tessary/plugins/otdrapplet/OtdrGroupScreen.h"
#include "tessary/plugins/otdrapplet/OtdrUiSharedData.h"

namespace Tessary {

/**
 * An OTDR screen with the data the applet's screens share. Each screen is
 * made with a record of its own; at setup a screen whose parent is an OTDR
 * screen adopts the parent's record, so that once installed every screen of
 * the applet uses the root screen's. A subclass's setup() calls this one
 * first.
 */
class OtdrScreen : public OtdrGroupScreen
{
    Q_OBJECT

public:
    OtdrScreen(const QString& name, Corvane::OtdrApplet* applet, const Corvane::Settings& settings, int roles,
               Corvane::StandardOtdrAppletModel* model);
    OtdrScreen(const QString& name, Corvane::AbstractScreen* parent, int roles);
    ~OtdrScreen() override;

    Corvane::OtdrApplet* applet() const override;
    Corvane::StandardOtdrAppletModel* model() const override;

    OtdrUiSharedData* sharedData() const { return m_sharedData.data(); }

protected:
    void setup() override;

private:
    OtdrUiSharedDataPointer m_sharedData;
};

} // namespace Tessary
