#pragma once
// Thread: GUI thread.

#include "tessary/app/HelpHomeGenerator.h"
#include "tessary/app/ShutdownTarget.h"

#include <QPointer>
#include <QVector>

namespace Tessary {

class TessaryApplication;

/**
 * The application object's part in the shut-down: what the executor asks of
 * it, carried out on the product application. Applets are stopped in
 * display order with the system applet (the one the application tracks)
 * after all others; devices in the platform's order; then every applet is
 * uninstalled and its plug-in unloaded.
 *
 * Holds the application by a guarded pointer: once the application is gone
 * every operation does nothing.
 */
class ApplicationShutdown : public ShutdownTarget
{
public:
    explicit ApplicationShutdown(TessaryApplication* application);

    void stopApplets(Stop stop) override;
    void stopDevices(Stop stop) override;
    void uninstallApplets() override;

private:
    QPointer<TessaryApplication> m_application;
};

/// The installed applets of @p application, in display order, as the help
/// home page lists them (name and help URL).
QVector<HelpApplet> installedHelpApplets(const TessaryApplication* application);

} // namespace Tessary
