#pragma once
// Thread: GUI thread only.

#include "tessary/plugins/otdrapplet/OtdrScreen.h"

#include "corvane/lib/trace/TraceEventIconProvider.h"

#include <QPointer>

namespace Corvane {
class CorvaneSystemApplet;
class FiberListModel;
class StandardOtdrAppletDataModel;
} // namespace Corvane

namespace Tessary {

class OtdrMainScreen;
class OtdrSettingsScreen;

/**
 * The top of the OTDR applet's screens, named after the applet, on the UI
 * settings themselves (its keys are the top-level keys of "ui.settings").
 * It makes the applet model every OTDR screen reads and the screens "main"
 * and "settings".
 *
 * At setup it fills each fibre mode's durations and macrobend thresholds
 * from the UI settings ("<mode>/durations", "<mode>/macrobends"), lends the
 * model the system applet's fibre lists (the system applet keeps them),
 * follows the system applet's distance units, installs an event icon
 * provider on the trace list and fills the shared data: closing
 * confirmation ("confirmClosingTraces", default true) and the file dialogs'
 * start values (places and defaults from the system applet, last directory
 * and place from "paths/lastDirectory" and "paths/lastPlace"). Teardown
 * writes the confirmation, the last directory and the last place back.
 */
class OtdrRootScreen : public OtdrScreen
{
    Q_OBJECT

public:
    OtdrRootScreen(Corvane::OtdrApplet* applet, const Corvane::Settings& uiSettings);
    ~OtdrRootScreen() override;

    OtdrMainScreen* mainScreen() const { return m_mainScreen; }
    OtdrSettingsScreen* settingsScreen() const { return m_settingsScreen; }

    void setupSinglemodeModel();
    void setupMultimodeModel();

protected:
    void setup() override;
    void teardown() override;
    void activate() override;
    void deactivate() override;

private:
    void setupDataModel(const QString& mode, Corvane::StandardOtdrAppletDataModel* data,
                        Corvane::FiberListModel* fibers, const char* missing);
    void keepOfferedDuration(const QString& mode, Corvane::StandardOtdrAppletDataModel* data);
    Corvane::CorvaneSystemApplet* systemApplet() const;

    OtdrMainScreen* m_mainScreen;
    OtdrSettingsScreen* m_settingsScreen;
    // The provider this screen installed last on the trace list.
    QPointer<Corvane::AbstractTraceEventIconProvider> m_iconProvider;
};

} // namespace Tessary
