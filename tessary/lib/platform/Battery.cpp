/*
 * Represents the battery by forwarding each property read to a remote object on the system bus
 * through a DaemonProxy, and this class keeps no copy of the values. Two bus signals, for presence
 * and for state, come in through slots and leave as the class's own Qt signals. The timer is
 * started and stopped with the battery's presence.
 */
#include "tessary/lib/platform/Battery.h"

#include "tessary/lib/platform/DaemonProxy.h"

#include "corvane/lib/core/Log.h"

#include <QTimer>

namespace Tessary {

namespace {
const QString powerService = QStringLiteral("com.vexo.Tessary.PowerManager");
const QString batteryPath = QStringLiteral("/powerManager/battery");
// The proxy in the constructor repeats this name as a literal; change both together, or property
// reads and signal subscriptions would address different interfaces.
const QString sourceInterface = QStringLiteral("com.vexo.Tessary.PowerSource");
}

// The proxy and the timer are children of this object, which deletes them, so the destructor has
// nothing to release.
Battery::Battery(QObject* parent)
    : Corvane::AbstractBattery(parent)
    , m_proxy(new DaemonProxy(powerService, batteryPath, "com.vexo.Tessary.PowerSource",
                              QDBusConnection::systemBus(), this))
    , m_timer(new QTimer(this))
{
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &Battery::updateState);

    QDBusConnection bus = QDBusConnection::systemBus();
    // The slot is looked up by its signature string at run time, so renaming it or changing its
    // parameter still compiles but makes the connection fail. A failure is only logged: property
    // reads go on working, but presentChanged() is no longer emitted from the bus.
    if (!bus.connect(powerService, batteryPath, sourceInterface, QStringLiteral("presentChanged"),
                     this, SLOT(handlePresentChanged(bool))))
        CLOG(ERROR, "platform") << QStringLiteral("FAILED to subscribe to the battery's presentChanged: %1")
                                       .arg(bus.lastError().message());
    if (!bus.connect(powerService, batteryPath, sourceInterface, QStringLiteral("stateChanged"),
                     this, SLOT(propagateStateChanged(int))))
        CLOG(ERROR, "platform") << QStringLiteral("FAILED to subscribe to the battery's stateChanged: %1")
                                       .arg(bus.lastError().message());

    // The bus signal reports changes only, so a battery already present needs this read to start
    // the timer. Subscribing first keeps an insertion between the two steps from being missed.
    if (isPresent())
        m_timer->start();
}

Battery::~Battery() = default;

qreal Battery::realProperty(const char* name) const
{
    // A QVariant that is invalid or does not convert gives 0, so a reading of 0 may also mean that
    // no value was available.
    return qreal(m_proxy->readProperty(QLatin1String(name)).toDouble());
}

int Battery::intProperty(const char* name) const
{
    return m_proxy->readProperty(QLatin1String(name)).toInt();
}

bool Battery::isPresent() const
{
    // An invalid QVariant converts to false, so a missing value reads as no battery.
    return m_proxy->readProperty(QStringLiteral("present")).toBool();
}

QString Battery::vendor() const
{
    return m_proxy->readProperty(QStringLiteral("vendor")).toString();
}

QString Battery::model() const
{
    return m_proxy->readProperty(QStringLiteral("model")).toString();
}

QString Battery::serial() const
{
    return m_proxy->readProperty(QStringLiteral("serial")).toString();
}

QDate Battery::manufactureDate()
{
    // A value that does not convert gives an invalid QDate; check isValid() before using it.
    return m_proxy->readProperty(QStringLiteral("manufactureDate")).toDate();
}

Corvane::AbstractBattery::State Battery::state() const
{
    // The remote number goes through the same toState() as in propagateStateChanged(), so getter
    // and signal agree on its meaning.
    return toState(intProperty("state"));
}

void Battery::refreshState()
{
    m_proxy->callMethod(QStringLiteral("refreshState"));
}

void Battery::refreshStateAsynchronously()
{
    m_proxy->asyncCall(QStringLiteral("refreshState"));
}

void Battery::setLowPowerStateMode(LowPowerStateMode mode)
{
    Q_UNUSED(mode)
}

Corvane::AbstractBattery::LowPowerStateMode Battery::lowPowerStateMode() const
{
    return LowPowerStateMode(1);
}

qreal Battery::fullEnergy() const
{
    return realProperty("fullEnergy");
}

qreal Battery::remainingEnergy() const
{
    return realProperty("remainingEnergy");
}

qreal Battery::fullDesignEnergy() const
{
    return realProperty("fullDesignEnergy");
}

void Battery::setRemainingChargeAlarm(float alarm)
{
    // D-Bus has no single-precision type: the alarm travels as a double.
    m_proxy->callMethod(QStringLiteral("setRemainingChargeAlarm"), {double(alarm)});
}

qreal Battery::remainingChargeAlarm() const
{
    return realProperty("remainingChargeAlarm");
}

void Battery::setRemainingTimeAlarm(int alarm)
{
    m_proxy->callMethod(QStringLiteral("setRemainingTimeAlarm"), {alarm});
}

int Battery::remainingTimeAlarm() const
{
    return intProperty("remainingTimeAlarm");
}

qreal Battery::voltage() const
{
    return realProperty("voltage");
}

int Battery::timeToEmpty() const
{
    return intProperty("timeToEmpty");
}

int Battery::timeToFull() const
{
    return intProperty("timeToFull");
}

qreal Battery::remaingingCharge() const
{
    // The property string has to match the remote name and is spelled differently from this
    // method; do not align one with the other.
    return realProperty("remainingCharge");
}

bool Battery::isRechargeable() const
{
    return m_proxy->readProperty(QStringLiteral("rechargeable")).toBool();
}

bool Battery::isCharging() const
{
    return m_proxy->readProperty(QStringLiteral("charging")).toBool();
}

QString Battery::errorMessage() const
{
    return m_proxy->readProperty(QStringLiteral("errorMessage")).toString();
}

QString Battery::remoteObjectPath() const
{
    return m_proxy->path();
}

void Battery::updateState()
{
}

void Battery::handlePresentChanged(bool present)
{
    // The timer is switched before the signal goes out, so directly connected receivers find it
    // already settled. The signal carries no value; receivers call isPresent(), which reads the
    // property again.
    if (present)
        m_timer->start();
    else
        m_timer->stop();
    updateState();
    emit presentChanged();
}

void Battery::propagateStateChanged(int state)
{
    emit stateChanged(toState(state));
}

} // namespace Tessary
