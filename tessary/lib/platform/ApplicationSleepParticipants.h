#pragma once
// Thread: GUI thread.

#include "tessary/TessaryExport.h"
#include "tessary/lib/platform/SleepParticipants.h"

#include <QPointer>

namespace Corvane {
class AbstractPlatform;
}

namespace Tessary {

/**
 * The sleep participants of the running program: the applets of the
 * application object (the system applet as TessaryApplication names it)
 * and the devices of the platform. Without an application object there are
 * no applets; the platform is not owned.
 */
class TESSARY_EXPORT ApplicationSleepParticipants : public SleepParticipants
{
public:
    explicit ApplicationSleepParticipants(Corvane::AbstractPlatform* platform);

    QList<QObject*> applets() const override;
    QObject* systemApplet() const override;
    bool appletCanSleep(QObject* applet) const override;
    void sleepApplet(QObject* applet) override;
    void wakeApplet(QObject* applet) override;

    QList<QObject*> devices() const override;
    int deviceState(QObject* device) const override;
    bool deviceCanSleep(QObject* device) const override;
    bool sleepDevice(QObject* device) override;
    bool resetDevice(QObject* device) override;
    bool wakeDevice(QObject* device) override;

private:
    QPointer<Corvane::AbstractPlatform> m_platform;
};

} // namespace Tessary
