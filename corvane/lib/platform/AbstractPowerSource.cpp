/*
 * Supplies the defaults that power sources share and carries their two enums over D-Bus. The line
 * power and battery classes each fix their own type, while the descriptive getters return null
 * values until a subclass overrides them. Each enum's reader mirrors its writer, so a change to
 * one side needs the same change in the other.
 */
#include "corvane/lib/platform/AbstractPowerSource.h"

#include <QDBusArgument>

namespace Corvane {

AbstractPowerSource::AbstractPowerSource(QObject* parent)
    : QObject(parent)
{
}

AbstractPowerSource::~AbstractPowerSource() = default;

QString AbstractPowerSource::vendor() const
{
    return QString();
}

QString AbstractPowerSource::model() const
{
    return QString();
}

QString AbstractPowerSource::serial() const
{
    return QString();
}

QDate AbstractPowerSource::manufactureDate()
{
    // A default QDate is null and fails isValid(), which marks the date as unknown.
    return QDate();
}

AbstractLinePower::AbstractLinePower(QObject* parent)
    : AbstractPowerSource(parent)
{
}

AbstractLinePower::~AbstractLinePower() = default;

AbstractPowerSource::Type AbstractLinePower::type() const
{
    return LinePower;
}

AbstractBattery::AbstractBattery(QObject* parent)
    : AbstractPowerSource(parent)
{
}

AbstractBattery::~AbstractBattery() = default;

AbstractBattery::State AbstractBattery::toState(int value)
{
    // The range test needs the enumerators to run without gaps from Unknown to Full: 3 gives Low,
    // while -1 and 6 give Unknown.
    return value >= Unknown && value <= Full ? static_cast<State>(value) : Unknown;
}

AbstractPowerSource::Type AbstractBattery::type() const
{
    return Battery;
}

QDBusArgument& operator<<(QDBusArgument& argument, AbstractBattery::State state)
{
    // The enclosing structure makes the D-Bus signature (i) instead of a bare i.
    argument.beginStructure();
    argument << static_cast<int>(state);
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, AbstractBattery::State& state)
{
    int value = 0;
    argument.beginStructure();
    argument >> value;
    argument.endStructure();
    // Going through toState() keeps an unlisted number from the sender out of the enum.
    state = AbstractBattery::toState(value);
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, AbstractPowerSource::Type type)
{
    argument.beginStructure();
    argument << static_cast<int>(type);
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, AbstractPowerSource::Type& type)
{
    int value = 0;
    argument.beginStructure();
    argument >> value;
    argument.endStructure();
    type = static_cast<AbstractPowerSource::Type>(value);
    return argument;
}

} // namespace Corvane
