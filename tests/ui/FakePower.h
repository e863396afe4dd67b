/*
 * Lets a test play the platform's power service: the test writes public fields, and the overridden
 * getters hand those values to whatever code reads the Corvane interfaces. Writing a field is
 * silent; signals go out only through report(), insert() and remove(). Counters note how often
 * presence and state are read and how often a refresh is asked for, so a test can check polling as
 * well as results. The manager owns its sources as Qt children.
 */
#pragma once
// Thread: GUI thread of the test program.
// A power manager with scripted sources, for the power indicator's tests.

#include "corvane/lib/platform/AbstractPowerManager.h"
#include "corvane/lib/platform/AbstractPowerSource.h"

#include <QIcon>
#include <QStringList>

namespace FakePower {

class LinePower : public Corvane::AbstractLinePower
{
    Q_OBJECT
public:
    bool present = true;
    mutable int presentReads = 0;
    bool isPresent() const override
    {
        ++presentReads;
        return present;
    }
};

class Battery : public Corvane::AbstractBattery
{
    Q_OBJECT
public:
    bool present = true;
    int batteryState = Normal;
    qreal charge = 80.0;
    int minutesToEmpty = 120;
    bool charging = false;
    int refreshes = 0;
    // Each read is a question to the platform's daemon on the instrument.
    mutable int stateReads = 0;

    bool isPresent() const override { return present; }
    State state() const override
    {
        ++stateReads;
        return State(batteryState);
    }
    // Both refresh calls only count. Neither emits stateChanged, so a test that wants an answer to
    // a refresh has to call report() itself.
    void refreshState() override { ++refreshes; }
    void refreshStateAsynchronously() override { ++refreshes; }
    void setLowPowerStateMode(LowPowerStateMode) override {}
    LowPowerStateMode lowPowerStateMode() const override { return LowPowerStateMode(1); }
    qreal fullEnergy() const override { return 40.0; }
    // Derived from charge so that energy and percentage agree: 80 percent of 40.0 gives 32.0.
    qreal remainingEnergy() const override { return 40.0 * charge / 100.0; }
    qreal fullDesignEnergy() const override { return 44.0; }
    void setRemainingChargeAlarm(float) override {}
    qreal remainingChargeAlarm() const override { return 10.0; }
    void setRemainingTimeAlarm(int) override {}
    int remainingTimeAlarm() const override { return 15; }
    qreal voltage() const override { return 7.4; }
    int timeToEmpty() const override { return minutesToEmpty; }
    int timeToFull() const override { return 0; }
    qreal remaingingCharge() const override { return charge; }
    bool isRechargeable() const override { return true; }
    bool isCharging() const override { return charging; }
    QString errorMessage() const override { return QString(); }

    /// Reports a new state as the daemon would.
    void report(int newState)
    {
        // Stored before the signal, so a slot that calls state() while handling it already reads
        // the new value.
        batteryState = newState;
        emit stateChanged(State(newState));
    }
};

/// Line power first, then the battery (when made with one).
class Manager : public Corvane::AbstractPowerManager
{
    Q_OBJECT
public:
    explicit Manager(bool withBattery = true)
    {
        line = new LinePower;
        line->setParent(this);
        if (withBattery) {
            battery = new Battery;
            battery->setParent(this);
        }
    }
    QList<Corvane::AbstractPowerSource*> powerSources() const override
    {
        QList<Corvane::AbstractPowerSource*> sources{line};
        // Without a battery the list holds line power alone, batteries() is empty and
        // primaryBattery() is null.
        if (battery)
            sources.append(battery);
        return sources;
    }
    QList<Corvane::AbstractBattery*> batteries() const override
    {
        return battery ? QList<Corvane::AbstractBattery*>{battery} : QList<Corvane::AbstractBattery*>{};
    }
    Corvane::AbstractBattery* primaryBattery() const override { return battery; }

    // Only announces the source. powerSources() and batteries() go on returning the manager's own
    // objects.
    void insert(Corvane::AbstractPowerSource* source) { emit powerSourceInserted(source); }
    void remove(Corvane::AbstractPowerSource* source) { emit powerSourceRemoved(source); }

    LinePower* line = nullptr;
    Battery* battery = nullptr;
};

/// The built tree's icon theme, as the program sets it.
inline void useInstrumentIcons(const QString& builtTree)
{
    // Replaces the whole search path list, so icon themes installed on the host are not searched
    // through it.
    QIcon::setThemeSearchPaths({builtTree + QStringLiteral("/usr/share/tessary/icons")});
    QIcon::setThemeName(QStringLiteral("corvane"));
}

} // namespace FakePower
