#pragma once
// Thread: GUI thread only.

#include "tessary/plugins/otdrapplet/OtdrScreen.h"

namespace Tessary {

class EventSection;
class FiberSection;
class OtdrSettingsWidget;

/**
 * The OTDR applet's settings ("settings", below the OTDR root screen): the
 * fibre section ("Fiber") and the pass/fail threshold section ("Event")
 * one at a time, switched by those soft keys; the title names the section
 * shown. Sections load on refresh and commit each finished field to the
 * applet; leaving the screen saves the applet's settings.
 */
class OtdrSettingsScreen : public OtdrScreen
{
    Q_OBJECT

public:
    OtdrSettingsScreen(const QString& name, OtdrScreen* parent);
    ~OtdrSettingsScreen() override;

    OtdrSettingsWidget* settingsWidget() const { return m_widget; }
    FiberSection* fiberSection() const { return m_fiberSection; }
    EventSection* eventSection() const { return m_eventSection; }

public slots:
    void onFiberSection();
    void onEventSection();

protected:
    void setup() override;
    void teardown() override;
    void activate() override;
    void deactivate() override;
    void refresh() override;

private:
    OtdrSettingsWidget* m_widget;
    FiberSection* m_fiberSection;
    EventSection* m_eventSection;
};

} // namespace Tessary
