#include "tessary/plugins/systemapplet/SystemApplet.h"

#include "corvane/lib/application/CorvaneApplication.h"
#include "corvane/lib/core/Log.h"
#include "corvane/lib/core/SystemPath.h"
#include "corvane/lib/platform/AbstractDisplayManager.h"
#include "corvane/lib/platform/AbstractPlatform.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QProcess>

using namespace Corvane;

namespace Tessary {

namespace {

const char* const logger = "systemapplet";

const QString BrightnessKey = QStringLiteral("display/brightness");
constexpr double DefaultBrightness = 0.8;
// Below this the screen is too dark to read: never stored, never restored.
constexpr float DarkestBrightness = 0.1f;

// Each clock command gets this long; then it is killed.
constexpr int ClockCommandTimeoutMs = 5000;
// How long a killed command is given to be reaped.
constexpr int KillWaitMs = 1000;
// Enough of a failing command's error output to say why.
constexpr int MaxReasonBytes = 512;

AbstractDisplayManager* platformDisplay()
{
    auto* application = qobject_cast<CorvaneApplication*>(QCoreApplication::instance());
    AbstractPlatform* platform = application ? application->platform() : nullptr;
    return platform ? platform->display() : nullptr;
}

// The shortest decimal that reads back as the same float, so the file
// says 0.11 where the display said 0.11f.
double shortestDecimal(float value)
{
    for (int digits = 6; digits < 9; ++digits) {
        const double candidate = QString::number(double(value), 'g', digits).toDouble();
        if (float(candidate) == value)
            return candidate;
    }
    return double(value);
}

// Runs one clock command (a system path) with @p arguments and no shell,
// for at most ClockCommandTimeoutMs. True when it ended with status 0;
// otherwise @p reason says why.
bool runClockCommand(const QString& program, const QStringList& arguments, QString* reason)
{
    const QDeadlineTimer deadline(ClockCommandTimeoutMs);
    QProcess process;
    process.setProgram(systemPath(program));
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(int(qMax<qint64>(1, deadline.remainingTime())))) {
        *reason = program + QStringLiteral(" did not start: ") + process.errorString();
        return false;
    }
    if (!process.waitForFinished(int(qMax<qint64>(1, deadline.remainingTime())))) {
        process.kill();
        process.waitForFinished(KillWaitMs);
        *reason = program
            + QStringLiteral(" did not finish within %1 s and was killed").arg(ClockCommandTimeoutMs / 1000);
        return false;
    }
    if (process.exitStatus() != QProcess::NormalExit) {
        *reason = program + QStringLiteral(" ended abnormally");
        return false;
    }
    if (process.exitCode() != 0) {
        *reason = program + QStringLiteral(" exited with status %1").arg(process.exitCode());
        const QString error = QString::fromLocal8Bit(process.readAllStandardError().left(MaxReasonBytes)).simplified();
        if (!error.isEmpty())
            *reason += QStringLiteral(": ") + error;
        return false;
    }
    return true;
}

} // namespace

SystemApplet::SystemApplet(const Settings& settings, QObject* parent)
    : CorvaneSystemApplet(settings, parent)
{
}

SystemApplet::~SystemApplet() = default;

bool SystemApplet::setSystemClock(const QDate& date, const QTime& time)
{
    setClockError(QString());
    if (m_realtimeClockDevice.isEmpty())
        return false;
    QString reason;
    bool set = date.isValid() && time.isValid();
    if (!set) {
        reason = QStringLiteral("invalid date or time");
    } else {
        const QString text = QDateTime(date, time, Qt::LocalTime).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        // The hardware clock takes the system time only once that was set.
        set = runClockCommand(QStringLiteral("/bin/date"), {QStringLiteral("--set"), text}, &reason)
            && runClockCommand(QStringLiteral("/sbin/hwclock"), {QStringLiteral("-w")}, &reason);
    }
    if (!set) {
        CLOG(WARNING, logger) << QString(QStringLiteral("FAILED to set the system clock: ") + reason);
        setClockError(reason);
    }
    return set;
}

void SystemApplet::setDate(const QDate& date)
{
    setSystemClock(date, QTime::currentTime());
    emit dateChanged(QDate::currentDate());
}

void SystemApplet::setTime(const QTime& time)
{
    setSystemClock(QDate::currentDate(), time);
    emit timeChanged(QTime::currentTime());
}

void SystemApplet::handleTimezoneChanged()
{
}

bool SystemApplet::restoreApplet()
{
    if (AbstractDisplayManager* display = platformDisplay()) {
        float brightness = float(settings().value(BrightnessKey, DefaultBrightness).toDouble());
        // Also a value that is not a number at all.
        if (!(brightness >= DarkestBrightness))
            brightness = float(DefaultBrightness);
        display->setBrightness(brightness);
    }
    return CorvaneSystemApplet::restoreApplet();
}

bool SystemApplet::saveApplet()
{
    if (AbstractDisplayManager* display = platformDisplay()) {
        const float brightness = display->brightness();
        if (brightness > DarkestBrightness) {
            Settings s = settings();
            s.setValue(BrightnessKey, shortestDecimal(brightness));
        }
    }
    return CorvaneSystemApplet::saveApplet();
}

} // namespace Tessary
