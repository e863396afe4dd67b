/*
 * Stops the applets and devices of the application and hands the uninstalling of applets on to it.
 * Each stop method first copies the application's list into guarded pointers, since stopping one
 * object may delete others, and then calls each survivor through guarded(), which logs an
 * exception and lets the loop go on. The system applet is kept back until the other applets have
 * had their turn. A separate function lists the applets for the help home page.
 */
#include "tessary/app/ApplicationShutdown.h"

#include "corvane/lib/applet/AbstractApplet.h"
#include "corvane/lib/applet/system/CorvaneSystemApplet.h"
#include "corvane/lib/core/Log.h"
#include "corvane/lib/device/AbstractDevice.h"
#include "tessary/lib/TessaryApplication.h"

#include <QPointer>

#include <exception>

namespace Tessary {

namespace {

// Applets and devices come from plug-ins. An exception out of one object's
// stop must not end the shut-down: the objects after it still have to stop
// and everything still has to be uninstalled.
template<class Step>
void guarded(const char* what, const QString& name, Step step)
{
    try {
        step();
    } catch (const std::exception& e) {
        CLOG(WARNING, "tessaryapp") << "FAILED to" << what << qUtf8Printable(name) << ":" << e.what();
    } catch (...) {
        CLOG(WARNING, "tessaryapp") << "FAILED to" << what << qUtf8Printable(name)
                                    << ": an exception that is no standard exception";
    }
}

void stopApplet(Corvane::AbstractApplet* applet, ShutdownTarget::Stop stop)
{
    const bool kill = stop == ShutdownTarget::Stop::Kill;
    // Copied before the step, because the applet may be gone by the time a failure is logged.
    const QString name = applet->name();
    CLOG(DEBUG, "tessaryapp") << (kill ? "killing applet" : "shutting down applet") << qUtf8Printable(name);
    guarded(kill ? "kill applet" : "shut down applet", name, [applet, kill] {
        if (kill)
            applet->kill();
        else
            applet->shutdown();
    });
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
    // With A, S and B installed and S the system applet, the order is A, B, S. If stopping A
    // deletes B, B's pointer turns null and S follows directly.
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
    // A device deleted while another one stops turns its pointer null here, and the loop passes
    // over it.
    QList<QPointer<Corvane::AbstractDevice>> devices;
    const QList<Corvane::AbstractDevice*> installed = m_application->devices();
    for (Corvane::AbstractDevice* device : installed)
        devices.append(device);
    for (const QPointer<Corvane::AbstractDevice>& device : qAsConst(devices)) {
        if (!device)
            continue;
        Corvane::AbstractDevice* const target = device.data();
        const bool kill = stop == Stop::Kill;
        guarded(kill ? "kill device" : "shut down device", target->name(), [target, kill] {
            if (kill)
                target->kill();
            else
                target->shutdown();
        });
    }
}

void ApplicationShutdown::uninstallApplets()
{
    if (m_application)
        m_application->uninstallApplets();
}

// An applet without a help URL is still listed, with an empty string;
// HelpHomeGenerator::homeJson() leaves it out. A null application gives an empty list.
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
