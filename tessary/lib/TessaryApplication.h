#pragma once
// Thread: GUI thread.

#include "corvane/lib/application/CorvaneApplication.h"
#include "tessary/TessaryExport.h"

#include <QPointer>

namespace Corvane {
class CorvaneSystemApplet;
}

namespace Tessary {

class UiController;

/**
 * The product's application object. Adds to the framework's the UI
 * controller (given once by the main program, not owned), the tracking of
 * the installed system applet, the relay of the applet registry's debug
 * messages to the log, and the rebuild markers that tell the plug-in
 * factories to write their default settings again.
 */
class TESSARY_EXPORT TessaryApplication : public Corvane::CorvaneApplication
{
    Q_OBJECT

public:
    TessaryApplication(int& argc, char** argv);
    ~TessaryApplication() override;

    /**
     * Takes the UI controller (not owned) and sends the applet registry's
     * messages to its notifications. Null is ignored, and so is a second
     * controller while the first one lives.
     */
    void setController(UiController* controller);
    UiController* controller() const;
    /// The first installed applet of the system applet class, while it stays
    /// installed; null otherwise.
    Corvane::CorvaneSystemApplet* systemApplet() const;

    /// True when "/etc/tessary/debug/rebuildAppletSettings" has a line equal
    /// to @p name (blanks around the line and case ignored). Read each time.
    static bool rebuildAppletSettings(const QString& name);
    /// The same with "/etc/tessary/debug/rebuildDeviceSettings".
    static bool rebuildDeviceSettings(const QString& name);

public slots:
    void handleAppletInstalled(Corvane::AbstractApplet* applet);
    void handleAppletUninstalled(Corvane::AbstractApplet* applet);
    void printDebugMessage(const QString& message);

private:
    QPointer<UiController> m_controller;
    bool m_debugOutput = true;
    QPointer<Corvane::CorvaneSystemApplet> m_systemApplet;
};

} // namespace Tessary
