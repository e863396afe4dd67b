#pragma once
// Thread: GUI thread.

#include "corvane/CorvaneExport.h"

#include <QDate>
#include <QObject>
#include <QString>

class QDBusArgument;

namespace Corvane {

/**
 * One power supply of the instrument (wall power or a battery). The
 * platform's power manager creates, owns and lists the sources; getters may
 * block on the platform's power daemon.
 */
class CORVANE_EXPORT AbstractPowerSource : public QObject
{
    Q_OBJECT
public:
    /// 1 line power, 2 battery; a power manager ignores sources of any other type.
    enum Type { LinePower = 1, Battery = 2 };
    Q_ENUM(Type)

    explicit AbstractPowerSource(QObject* parent = nullptr);
    ~AbstractPowerSource() override;

public slots:
    virtual Type type() const = 0;
    virtual bool isPresent() const = 0;
    virtual QString vendor() const;
    virtual QString model() const;
    virtual QString serial() const;
    virtual QDate manufactureDate();

signals:
    void presentChanged();
};

/// Wall power.
class CORVANE_EXPORT AbstractLinePower : public AbstractPowerSource
{
    Q_OBJECT
public:
    explicit AbstractLinePower(QObject* parent = nullptr);
    ~AbstractLinePower() override;

public slots:
    Type type() const override;
};

/**
 * A battery. The power indicator reads the primary battery's state and
 * listens to stateChanged(); refreshStateAsynchronously() must not block.
 */
class CORVANE_EXPORT AbstractBattery : public AbstractPowerSource
{
    Q_OBJECT
public:
    /// 0 unknown (and every value outside 0 to 5), 1 dead, 2 empty, 3 low, 4 normal, 5 full.
    enum State { Unknown = 0, Dead = 1, Empty = 2, Low = 3, Normal = 4, Full = 5 };
    Q_ENUM(State)
    /// The modes carry no names; batteries report the number they were given.
    enum LowPowerStateMode : int {};

    explicit AbstractBattery(QObject* parent = nullptr);
    ~AbstractBattery() override;

    /// @p value as a State: values outside 0 to 5 become Unknown.
    static State toState(int value);

public slots:
    Type type() const override;
    virtual State state() const = 0;
    virtual void refreshState() = 0;
    virtual void refreshStateAsynchronously() = 0;
    virtual void setLowPowerStateMode(LowPowerStateMode mode) = 0;
    virtual LowPowerStateMode lowPowerStateMode() const = 0;
    virtual qreal fullEnergy() const = 0;
    virtual qreal remainingEnergy() const = 0;
    virtual qreal fullDesignEnergy() const = 0;
    virtual void setRemainingChargeAlarm(float alarm) = 0;
    virtual qreal remainingChargeAlarm() const = 0;
    virtual void setRemainingTimeAlarm(int alarm) = 0;
    virtual int remainingTimeAlarm() const = 0;
    virtual qreal voltage() const = 0;
    virtual int timeToEmpty() const = 0;
    virtual int timeToFull() const = 0;
    /// The remaining charge (the daemon's "remainingCharge"); the name is kept as callers spell it.
    virtual qreal remaingingCharge() const = 0;
    virtual bool isRechargeable() const = 0;
    virtual bool isCharging() const = 0;
    virtual QString errorMessage() const = 0;

signals:
    void stateChanged(Corvane::AbstractBattery::State state);
};

/// D-Bus form of the two enums: a structure holding one int32.
CORVANE_EXPORT QDBusArgument& operator<<(QDBusArgument& argument, AbstractBattery::State state);
CORVANE_EXPORT const QDBusArgument& operator>>(const QDBusArgument& argument, AbstractBattery::State& state);
CORVANE_EXPORT QDBusArgument& operator<<(QDBusArgument& argument, AbstractPowerSource::Type type);
CORVANE_EXPORT const QDBusArgument& operator>>(const QDBusArgument& argument, AbstractPowerSource::Type& type);

} // namespace Corvane

Q_DECLARE_METATYPE(Corvane::AbstractBattery::LowPowerStateMode)
