/*
 * Maps display settings and measurements onto properties of the display daemon, with the pixel
 * format as the one value fetched by a method call. Each getter blocks for a fresh answer and
 * converts it, and a failed read falls through the QVariant conversion to zero or false. Setters
 * share one helper that logs refused writes and returns nothing, so callers cannot see a failure.
 */
#include "tessary/lib/platform/DisplayManager.h"

#include "tessary/lib/platform/DaemonProxy.h"
#include "tessary/lib/platform/DaemonWatcher.h"

#include "corvane/lib/core/Log.h"

#include <cmath>

namespace Tessary {

namespace {
const QString displayService = QStringLiteral("com.vexo.Tessary.DisplayManager");
}

DisplayManager::DisplayManager(QObject* parent)
    : Corvane::AbstractDisplayManager(parent)
    , m_watcher(new DaemonWatcher(displayService, QStringLiteral("display daemon"),
                                  QDBusConnection::systemBus(), this))
    , m_proxy(new DaemonProxy(displayService, QStringLiteral("/displayManager"),
                              "com.vexo.Tessary.DisplayManager", QDBusConnection::systemBus(),
                              this))
{
    m_watcher->takeAvailabilityFrom(m_proxy);
}

DisplayManager::~DisplayManager() = default;

void DisplayManager::writeProperty(const char* name, const QVariant& value)
{
    QString error;
    // The error text is filled in by the proxy only when the write fails, which is the only case
    // that reads it.
    if (!m_proxy->writeProperty(QLatin1String(name), value, &error))
        CLOG(ERROR, "platform") << QStringLiteral("FAILED to write the display property %1: %2")
                                       .arg(QLatin1String(name), error);
}

void DisplayManager::setBrightness(float value)
{
    // D-Bus has no single-precision type: the brightness travels as a double.
    writeProperty("brightness", double(value));
}

float DisplayManager::brightness() const
{
    return float(m_proxy->readProperty(QStringLiteral("brightness")).toDouble());
}

int DisplayManager::width() const
{
    return m_proxy->readProperty(QStringLiteral("width")).toInt();
}

int DisplayManager::height() const
{
    return m_proxy->readProperty(QStringLiteral("height")).toInt();
}

// Shared by the three physical measurements. A value of 154.6 gives 155, and halves round away
// from zero, so 2.5 gives 3.
float DisplayManager::wholeNumberProperty(const char* name) const
{
    const QVariant value = m_proxy->readProperty(QLatin1String(name));
    bool ok = false;
    const double number = value.toDouble(&ok);
    // std::lround() has no defined result for NaN, infinity or a number beyond long, so these are
    // rejected first. The 1e9 limit fits even a 32-bit long.
    if (!ok || !std::isfinite(number) || std::fabs(number) > 1e9)
        return 0.0f;
    return float(std::lround(number));
}

float DisplayManager::physicalWidth() const
{
    return wholeNumberProperty("physicalWidth");
}

float DisplayManager::physicalHeight() const
{
    return wholeNumberProperty("physicalHeight");
}

float DisplayManager::diagonalSize() const
{
    return wholeNumberProperty("diagonalSize");
}

QImage::Format DisplayManager::pixelFormat() const
{
    const QDBusMessage reply = m_proxy->callMethod(QStringLiteral("pixelFormat"));
    // Exactly one int32 is accepted; a number sent as another D-Bus type is not converted.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1
        || reply.arguments().constFirst().userType() != QMetaType::Int)
        return QImage::Format_Invalid;
    // The number is used directly as Qt's enum value, so 4 means QImage::Format_RGB32. Both ends
    // of the check below are exclusive: 0 is Format_Invalid itself, and NImageFormats is the
    // count, one past the last format.
    const int format = reply.arguments().constFirst().toInt();
    // A number Qt does not know is no format at all.
    if (format <= QImage::Format_Invalid || format >= QImage::NImageFormats)
        return QImage::Format_Invalid;
    return static_cast<QImage::Format>(format);
}

void DisplayManager::setEnabled(bool on)
{
    // Passed as a bool, so it travels as a D-Bus boolean.
    writeProperty("enabled", on);
}

bool DisplayManager::isEnabled() const
{
    return m_proxy->readProperty(QStringLiteral("enabled")).toBool();
}

} // namespace Tessary
