#include "tessary/app/ApplicationShutdown.h"

#include "corvane/lib/applet/AbstractApplet.h"
#include "corvane/lib/applet/system/CorvaneSystemApplet.h"
#include "corvane/lib/core/Log.h"
#include "corvane/lib/device/AbstractDevice.h"
#include "tessary/lib/TessaryApplication.h"

#include <QPointer>

namespace Tessary {

namespace {

void stopApplet(Corvane::AbstractApplet* applet, ShutdownTarget::Stop stop)
{
    CLOG(DEBUG, "tessaryapp") << (stop == ShutdownTarget::Stop::Kill ? "killing applet" : "shutting down applet")
                              << qUtf8Printable(applet->name());
    if (stop == ShutdownTarget::Stop::Kill)
        applet->kill();
    else
        applet->shutdown();
}

} // namespace

ApplicationShutdown::ApplicationShutdown(TessaryApplication* application)
    : m_application(application)
{
}

void ApplicationShutdown::stopApplets(Stop stop)
{
    if (!m_application)
        return;
    Corvane::CorvaneSystemApplet* const system = m_application->systemApplet();
    // An applet's shut-down may close screens and run pending work that
    // deletes other applets; each one is looked at through a guard.
    QList<QPointer<Corvane::AbstractApplet>> applets;
    const QList<Corvane::AbstractApplet*> installed = m_application->applets();
    for (Corvane::AbstractApplet* applet : installed) {
        if (applet != system)
            applets.append(applet);
    }
    QPointer<Corvane::AbstractApplet> systemApplet = system;
    for (const QPointer<Corvane::AbstractApplet>& applet : qAsConst(applets)) {
        if (applet)
            stopApplet(applet, stop);
    }
    if (systemApplet)
        stopApplet(systemApplet, stop);
}

void ApplicationShutdown::stopDevices(Stop stop)
{
    if (!m_application)
        return;
    QList<QPointer<Corvane::AbstractDevice>> devices;
    const QList<Corvane::AbstractDevice*> installed = m_application->devices();
    for (Corvane::AbstractDevice* device : installed)
        devices.append(device);
    for (const QPointer<Corvane::AbstractDevice>& device : qAsConst(devices)) {
        if (!device)
            continue;
        if (stop == Stop::Kill)
            device->kill();
        else
            device->shutdown();
    }
}

void ApplicationShutdown::uninstallApplets()
{
    if (m_application)
        m_application->uninstallApplets();
}

QVector<HelpApplet> installedHelpApplets(const TessaryApplication* application)
{
    QVector<HelpApplet> result;
    if (!application)
        return result;
    const QList<Corvane::AbstractApplet*> applets = application->applets();
    for (const Corvane::AbstractApplet* applet : applets)
        result.append(HelpApplet{applet->name(), applet->helpUrl().toString()});
    return result;
}

} // namespace Tessary
