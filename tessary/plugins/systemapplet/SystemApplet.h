#pragma once
// Thread: GUI thread only.

#include "tessary/SystemAppletExport.h"

#include "corvane/lib/applet/system/CorvaneSystemApplet.h"

#include <QByteArray>

namespace Tessary {

/**
 * The instrument's system applet: the framework's system applet that also
 * sets the system clock with the hardware clock and keeps the screen
 * brightness ("display/brightness", a fraction of full brightness) across
 * restarts.
 *
 * The clock is set only while a real-time clock device is named (the
 * factory names "/dev/rtc"; only whether one is named matters). Setting it
 * runs "/bin/date --set 'yyyy-MM-dd hh:mm:ss'" and, only when that ended
 * with status 0, "/sbin/hwclock -w", both resolved under the system root,
 * without a shell; each is given at most 5 s and then killed. A failure is
 * logged as "FAILED to set the system clock: " with the reason on the
 * logger "systemapplet". setDate() and setTime() then announce the clock
 * as read afterwards, so a failed change announces the unchanged value.
 *
 * Brightness: restore sets the stored value (0.8 when missing or below
 * 0.1) on the platform's display; save stores the display's value only
 * when it is above 0.1. Without a platform display both leave brightness
 * alone.
 */
class SYSTEMAPPLET_EXPORT SystemApplet : public Corvane::CorvaneSystemApplet
{
    Q_OBJECT

public:
    explicit SystemApplet(const Corvane::Settings& settings, QObject* parent = nullptr);
    ~SystemApplet() override;

    QByteArray realtimeClockDevice() const { return m_realtimeClockDevice; }
    void setRealtimeClockDevice(const QByteArray& device) { m_realtimeClockDevice = device; }

    /// Sets the system clock and the hardware clock to @p date at @p time
    /// (local time); false, with the reason logged, when either was not set.
    /// Nothing runs without a real-time clock device or for an invalid date
    /// or time.
    bool setSystemClock(const QDate& date, const QTime& time);

    void setDate(const QDate& date) override;
    void setTime(const QTime& time) override;
    void handleTimezoneChanged() override;

protected:
    bool saveApplet() override;
    bool restoreApplet() override;

private:
    QByteArray m_realtimeClockDevice;
};

} // namespace Tessary
