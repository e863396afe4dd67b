/*
 * Presents the program's applets and devices to the sleep logic as plain QObject pointers, and
 * casts each pointer back to its real type when a call comes in. Queries and actions treat an
 * object that fails the cast, null included, as one that does not stand in the way of sleep but
 * cannot carry out an action either. Both lists are built anew on every call, so they follow the
 * current application and platform.
 */
#include "tessary/lib/platform/ApplicationSleepParticipants.h"

#include "corvane/lib/applet/AbstractApplet.h"
#include "corvane/lib/applet/system/CorvaneSystemApplet.h"
#include "corvane/lib/device/AbstractDevice.h"
#include "corvane/lib/platform/AbstractPlatform.h"
#include "tessary/lib/TessaryApplication.h"

#include <QCoreApplication>

namespace Tessary {

namespace {

Corvane::AbstractApplet* asApplet(QObject* object)
{
    return qobject_cast<Corvane::AbstractApplet*>(object);
}

Corvane::AbstractDevice* asDevice(QObject* object)
{
    return qobject_cast<Corvane::AbstractDevice*>(object);
}

} // namespace

ApplicationSleepParticipants::ApplicationSleepParticipants(Corvane::AbstractPlatform* platform)
    : m_platform(platform)
{
}

QList<QObject*> ApplicationSleepParticipants::applets() const
{
    QList<QObject*> objects;
    // The cast gives null without an application object or with one of another type, and the list
    // then stays empty.
    if (auto* app = qobject_cast<Corvane::CorvaneApplication*>(QCoreApplication::instance())) {
        const QList<Corvane::AbstractApplet*> applets = app->applets();
        for (Corvane::AbstractApplet* applet : applets)
            objects.append(applet);
    }
    return objects;
}

QObject* ApplicationSleepParticipants::systemApplet() const
{
    // This asks for TessaryApplication, a narrower type than applets() needs, so applets may be
    // listed while this returns null.
    auto* app = qobject_cast<TessaryApplication*>(QCoreApplication::instance());
    return app ? app->systemApplet() : nullptr;
}

bool ApplicationSleepParticipants::appletCanSleep(QObject* applet) const
{
    const Corvane::AbstractApplet* typed = asApplet(applet);
    // An object that is no applet counts as ready, so it cannot hold up sleep.
    return !typed || typed->canSleep();
}

void ApplicationSleepParticipants::sleepApplet(QObject* applet)
{
    if (Corvane::AbstractApplet* typed = asApplet(applet))
        typed->sleep();
}

void ApplicationSleepParticipants::wakeApplet(QObject* applet)
{
    if (Corvane::AbstractApplet* typed = asApplet(applet))
        typed->wakeup();
}

QList<QObject*> ApplicationSleepParticipants::devices() const
{
    QList<QObject*> objects;
    // The QPointer turns null when the platform is destroyed, so a late call gets an empty list
    // instead of a dangling pointer.
    if (!m_platform)
        return objects;
    const QList<Corvane::AbstractDevice*> devices = m_platform->devices();
    for (Corvane::AbstractDevice* device : devices)
        objects.append(device);
    return objects;
}

int ApplicationSleepParticipants::deviceState(QObject* device) const
{
    const Corvane::AbstractDevice* typed = asDevice(device);
    // The device's state number is passed on without translation; an object that is no device
    // reads as Idle.
    return typed ? int(typed->state()) : int(Idle);
}

bool ApplicationSleepParticipants::deviceCanSleep(QObject* device) const
{
    const Corvane::AbstractDevice* typed = asDevice(device);
    return !typed || typed->canSleep();
}

bool ApplicationSleepParticipants::sleepDevice(QObject* device)
{
    Corvane::AbstractDevice* typed = asDevice(device);
    // False means either that the device's sleep() returned false or that the object is no device;
    // the caller cannot tell which.
    return typed && typed->sleep();
}

bool ApplicationSleepParticipants::resetDevice(QObject* device)
{
    Corvane::AbstractDevice* typed = asDevice(device);
    return typed && typed->reset();
}

bool ApplicationSleepParticipants::wakeDevice(QObject* device)
{
    Corvane::AbstractDevice* typed = asDevice(device);
    return typed && typed->wakeup();
}

} // namespace Tessary
