#pragma once
// Thread: GUI thread.

#include "tessary/TessaryExport.h"

#include <QList>

class QObject;

namespace Tessary {

/**
 * The applets and devices that the power manager asks, puts to sleep and
 * wakes around a suspend: in the program, those of the application object.
 * Applets and devices are passed as their QObjects; the lists are copies
 * taken when asked for, in the application's order.
 */
class TESSARY_EXPORT SleepParticipants
{
public:
    /// Device states as the devices report them.
    enum DeviceState { Idle = 0, Awake = 1, Asleep = 2, ShutDown = 3, Killed = 4 };

    virtual ~SleepParticipants();

    virtual QList<QObject*> applets() const = 0;
    /// The system applet (also in applets()); null when there is none.
    virtual QObject* systemApplet() const = 0;
    virtual bool appletCanSleep(QObject* applet) const = 0;
    virtual void sleepApplet(QObject* applet) = 0;
    virtual void wakeApplet(QObject* applet) = 0;

    virtual QList<QObject*> devices() const = 0;
    virtual int deviceState(QObject* device) const = 0;
    virtual bool deviceCanSleep(QObject* device) const = 0;
    virtual bool sleepDevice(QObject* device) = 0;
    virtual bool resetDevice(QObject* device) = 0;
    virtual bool wakeDevice(QObject* device) = 0;
};

} // namespace Tessary
