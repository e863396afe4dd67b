#pragma once
// Thread: GUI thread.

#include "tessary/TessaryExport.h"

#include "corvane/lib/core/CorvaneEvent.h"
#include "corvane/lib/platform/AbstractPowerSource.h"
#include "corvane/lib/ui/Indicator.h"

#include <QAbstractTransition>
#include <QPointer>
#include <QTimer>

namespace Corvane {

class AbstractBatteryMeter;
class AbstractPowerManager;

/// The primary battery changed (or is to be read again); may carry none.
class TESSARY_EXPORT BatteryChangeEvent : public CorvaneEvent
{
public:
    explicit BatteryChangeEvent(AbstractBattery* battery);
    AbstractBattery* battery() const;
    /// The battery's state (the battery must be set), read from it once: every transition that
    /// tests the event, and the state it enters, see the same state, and a battery behind the
    /// platform's message bus answers one question, not one per transition.
    AbstractBattery::State batteryState() const;

private:
    AbstractBattery* m_battery;
    mutable int m_state = -1;
};

/// A power source was inserted or removed.
class TESSARY_EXPORT PowerChangeEvent : public CorvaneEvent
{
public:
    explicit PowerChangeEvent(AbstractPowerSource* source);
    /// A change whose outcome is known: a source announced as removed is not
    /// present, whatever it still reports of itself.
    PowerChangeEvent(AbstractPowerSource* source, bool present);
    AbstractPowerSource* source() const;
    /// Whether the source is present, and its type (the source must be set), each read from it
    /// once for all the transitions that test the event.
    bool isSourcePresent() const;
    AbstractPowerSource::Type sourceType() const;

private:
    AbstractPowerSource* m_source;
    mutable int m_present = -1;
    mutable int m_type = -1;
};

/// Passes a battery change event whose battery reports the held state.
class TESSARY_EXPORT BatteryChangeTransition : public QAbstractTransition
{
    Q_OBJECT
public:
    BatteryChangeTransition(QAbstractState* target, AbstractBattery::State state);

protected:
    bool eventTest(QEvent* event) override;
    void onTransition(QEvent* event) override;

private:
    AbstractBattery::State m_state;
};

/// Passes a power change event of a source of the held type that is present
/// (inserted) or absent (removed), as the subclass asks.
class TESSARY_EXPORT SourceChangeTransition : public QAbstractTransition
{
    Q_OBJECT
protected:
    SourceChangeTransition(QAbstractState* target, AbstractPowerSource::Type type, bool present);
    bool eventTest(QEvent* event) override;
    void onTransition(QEvent* event) override;

private:
    AbstractPowerSource::Type m_type;
    bool m_present;
};

/// Passes a power change event of a present source of the held type.
class TESSARY_EXPORT SourceInsertedTransition : public SourceChangeTransition
{
    Q_OBJECT
public:
    SourceInsertedTransition(QAbstractState* target, AbstractPowerSource::Type type);
};

/// Passes a power change event of an absent source of the held type.
class TESSARY_EXPORT SourceRemovedTransition : public SourceChangeTransition
{
    Q_OBJECT
public:
    SourceRemovedTransition(QAbstractState* target, AbstractPowerSource::Type type);
};

/// A battery state that copies the battery's figures into its meter when a
/// battery change event enters it.
class TESSARY_EXPORT BatteryIndicatorState : public AbstractIndicatorState
{
    Q_OBJECT
public:
    explicit BatteryIndicatorState(QState* parent = nullptr);
    BatteryIndicatorState(ChildMode childMode, QState* parent = nullptr);
    ~BatteryIndicatorState() override;

    void setBatteryMeter(AbstractBatteryMeter* meter);
    AbstractBatteryMeter* batteryMeter() const;

protected:
    void onEntry(QEvent* event) override;

private:
    AbstractBatteryMeter* m_meter = nullptr;
};

/**
 * Shows whether the instrument runs on wall power ("go-up", "go-down") and,
 * while a battery is inserted, the battery meter. Two parallel regions, fed
 * by power and battery change events from the power manager and a refresh
 * every minute while a battery is present.
 */
class TESSARY_EXPORT PowerIndicator : public Indicator
{
    Q_OBJECT
public:
    explicit PowerIndicator(AbstractBatteryMeter* meter, QWidget* parent = nullptr);
    explicit PowerIndicator(QWidget* parent = nullptr);
    ~PowerIndicator() override;

    void setBatteryMeter(AbstractBatteryMeter* meter);
    AbstractBatteryMeter* batteryMeter() const;
    void setPowerManager(AbstractPowerManager* manager);
    AbstractPowerManager* powerManager() const;
    void setRefreshInterval(int seconds);
    int refreshInterval() const;
    QTimer* refreshTimer();

    /// The state of the given object name ("wallInserted", "batteryNormal", …).
    QAbstractState* state(const QString& name) const;

public slots:
    void start() override;

private slots:
    void onPowerSourceInserted(Corvane::AbstractPowerSource* source);
    void onPowerSourceRemoved(Corvane::AbstractPowerSource* source);
    void onSourcePresentChanged();
    void onBatteryStateChanged();
    void refreshBatteryInfo();
    void onStarted();

private:
    void initialize();
    QList<BatteryIndicatorState*> batteryStates() const;
    void postBatteryChange();
    /// Posts to the machine while it runs; drops the event otherwise (the
    /// manager may report sources before the indicator starts or after it stops).
    void post(QEvent* event);

    QState* m_root;
    QState* m_wallPower;
    QState* m_batteryPower;
    BatteryIndicatorState* m_batteryInserted;
    BatteryIndicatorState* m_batteryRemoved;
    BatteryIndicatorState* m_batteryUnknown;
    BatteryIndicatorState* m_batteryDead;
    BatteryIndicatorState* m_batteryEmpty;
    BatteryIndicatorState* m_batteryLow;
    BatteryIndicatorState* m_batteryNormal;
    BatteryIndicatorState* m_batteryFull;
    BatteryIndicatorState* m_batteryError;
    IndicatorState* m_wallUnknown;
    IndicatorState* m_wallInserted;
    IndicatorState* m_wallRemoved;
    AbstractBatteryMeter* m_meter;
    /// Not owned; cleared when the manager goes first.
    QPointer<AbstractPowerManager> m_manager;
    QTimer m_refreshTimer;
};

} // namespace Corvane
