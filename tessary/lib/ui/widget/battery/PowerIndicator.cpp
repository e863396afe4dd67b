/*
 * Drives a state machine from power signals. Slots for the manager, its sources, the battery and
 * the refresh timer wrap each report in an event and post it; transitions test the event, and the
 * battery state entered copies the figures into the meter. Wall power and battery are parallel
 * regions, so both see every event and each reacts to its own kind. A power manager must be set
 * before start(), and source events must be posted ahead of battery events, because the battery
 * region ignores the latter until a battery is inserted.
 */
#include "PowerIndicator.h"

#include "corvane/lib/core/Easylogging.h"
#include "corvane/lib/platform/AbstractPowerManager.h"
#include "corvane/lib/ui/AbstractBatteryMeter.h"

#include <QtMath>

namespace Corvane {

// The event keeps a bare pointer and reads the battery only when a transition tests it, so the
// battery must still exist when the machine handles the event.
BatteryChangeEvent::BatteryChangeEvent(AbstractBattery* battery)
    : CorvaneEvent(BatteryChange)
    , m_battery(battery)
{
}

AbstractBattery* BatteryChangeEvent::battery() const
{
    return m_battery;
}

AbstractBattery::State BatteryChangeEvent::batteryState() const
{
    // A negative value means not read yet. The member is mutable because the first const call
    // fills it.
    if (m_state < 0)
        m_state = int(m_battery->state());
    return AbstractBattery::State(m_state);
}

PowerChangeEvent::PowerChangeEvent(AbstractPowerSource* source)
    : CorvaneEvent(PowerChange)
    , m_source(source)
{
}

// Filling m_present here means isSourcePresent() never asks the source; the type is still read
// from it on demand.
PowerChangeEvent::PowerChangeEvent(AbstractPowerSource* source, bool present)
    : CorvaneEvent(PowerChange)
    , m_source(source)
    , m_present(present ? 1 : 0)
{
}

AbstractPowerSource* PowerChangeEvent::source() const
{
    return m_source;
}

bool PowerChangeEvent::isSourcePresent() const
{
    if (m_present < 0)
        m_present = m_source->isPresent() ? 1 : 0;
    return m_present == 1;
}

AbstractPowerSource::Type PowerChangeEvent::sourceType() const
{
    if (m_type < 0)
        m_type = int(m_source->type());
    return AbstractPowerSource::Type(m_type);
}

BatteryChangeTransition::BatteryChangeTransition(QAbstractState* target, AbstractBattery::State state)
    : m_state(state)
{
    setTargetState(target);
}

bool BatteryChangeTransition::eventTest(QEvent* event)
{
    // The type check must come first: the cast below is valid only for this kind of event.
    if (event->type() != QEvent::Type(CorvaneEvent::BatteryChange))
        return false;
    const auto* change = static_cast<BatteryChangeEvent*>(event);
    // An event may carry no battery, and batteryState() would dereference it, so the pointer is
    // tested first.
    return change->battery() && change->batteryState() == m_state;
}

// QAbstractTransition demands this override; the visible work is done by the target state on
// entry.
void BatteryChangeTransition::onTransition(QEvent*)
{
}

SourceChangeTransition::SourceChangeTransition(QAbstractState* target, AbstractPowerSource::Type type,
                                               bool present)
    : m_type(type)
    , m_present(present)
{
    setTargetState(target);
}

bool SourceChangeTransition::eventTest(QEvent* event)
{
    if (event->type() != QEvent::Type(CorvaneEvent::PowerChange))
        return false;
    const auto* change = static_cast<PowerChangeEvent*>(event);
    // Evaluated left to right: a null source stops the test, and a mismatch in presence spares the
    // source the question about its type.
    return change->source() && change->isSourcePresent() == m_present && change->sourceType() == m_type;
}

void SourceChangeTransition::onTransition(QEvent*)
{
}

SourceInsertedTransition::SourceInsertedTransition(QAbstractState* target, AbstractPowerSource::Type type)
    : SourceChangeTransition(target, type, true)
{
}

SourceRemovedTransition::SourceRemovedTransition(QAbstractState* target, AbstractPowerSource::Type type)
    : SourceChangeTransition(target, type, false)
{
}

BatteryIndicatorState::BatteryIndicatorState(QState* parent)
    : AbstractIndicatorState(parent)
{
}

BatteryIndicatorState::BatteryIndicatorState(ChildMode childMode, QState* parent)
    : AbstractIndicatorState(childMode, parent)
{
}

BatteryIndicatorState::~BatteryIndicatorState() = default;

void BatteryIndicatorState::setBatteryMeter(AbstractBatteryMeter* meter)
{
    m_meter = meter;
}

AbstractBatteryMeter* BatteryIndicatorState::batteryMeter() const
{
    return m_meter;
}

// Runs again on each battery change, even when the level stays the same, because a level also has
// a transition to itself. Entry by any other event, such as the power change that inserts the
// battery, leaves the meter as it was until the next battery change.
void BatteryIndicatorState::onEntry(QEvent* event)
{
    AbstractIndicatorState::onEntry(event);
    if (!event || event->type() != QEvent::Type(CorvaneEvent::BatteryChange) || !m_meter)
        return;
    const auto* change = static_cast<BatteryChangeEvent*>(event);
    AbstractBattery* battery = change->battery();
    if (!battery)
        return;
    // Taken from the event rather than the battery, so the meter shows the same state that chose
    // the transition.
    m_meter->setState(change->batteryState());
    m_meter->setCharging(battery->isCharging());
    m_meter->setValue(int(battery->remaingingCharge()));
    // A negative time counts as 0, and the rest is scaled by 60: 90 becomes 5400, -1 becomes 0.
    m_meter->setRemainingTime(qMax(0, battery->timeToEmpty()) * 60);
}

// Members are initialised in the order the header declares them, so a parent state must be
// declared before its children: m_batteryInserted before the levels nested in it.
PowerIndicator::PowerIndicator(AbstractBatteryMeter* meter, QWidget* parent)
    : Indicator(parent)
    , m_root(new QState(QState::ParallelStates))
    , m_wallPower(new QState(m_root))
    , m_batteryPower(new QState(m_root))
    , m_batteryInserted(new BatteryIndicatorState(m_batteryPower))
    , m_batteryRemoved(new BatteryIndicatorState(m_batteryPower))
    , m_batteryUnknown(new BatteryIndicatorState(m_batteryInserted))
    , m_batteryDead(new BatteryIndicatorState(m_batteryInserted))
    , m_batteryEmpty(new BatteryIndicatorState(m_batteryInserted))
    , m_batteryLow(new BatteryIndicatorState(m_batteryInserted))
    , m_batteryNormal(new BatteryIndicatorState(m_batteryInserted))
    , m_batteryFull(new BatteryIndicatorState(m_batteryInserted))
    , m_batteryError(new BatteryIndicatorState(m_batteryInserted))
    , m_wallUnknown(new IndicatorState(m_wallPower))
    , m_wallInserted(new IndicatorState(m_wallPower))
    , m_wallRemoved(new IndicatorState(m_wallPower))
    , m_meter(meter)
{
    initialize();
}

PowerIndicator::PowerIndicator(QWidget* parent)
    : PowerIndicator(nullptr, parent)
{
}

PowerIndicator::~PowerIndicator() = default;

QList<BatteryIndicatorState*> PowerIndicator::batteryStates() const
{
    return {m_batteryInserted, m_batteryRemoved, m_batteryUnknown, m_batteryDead, m_batteryEmpty,
            m_batteryLow, m_batteryNormal, m_batteryFull, m_batteryError};
}

// Builds the whole machine once, from the constructor: names, states, initial states, then
// transitions. The meter may be null here and be given later through setBatteryMeter().
void PowerIndicator::initialize()
{
    connect(this, SIGNAL(started()), this, SLOT(onStarted()));
    // These object names are the keys that state() searches by, so renaming one changes what
    // callers can find.
    const QList<QPair<QObject*, const char*>> names = {
        {m_root, "root"}, {m_wallPower, "wallPower"}, {m_batteryPower, "batteryPower"},
        {m_batteryInserted, "batteryInserted"}, {m_batteryRemoved, "batteryRemoved"},
        {m_batteryUnknown, "batteryUnknown"}, {m_batteryDead, "batteryDead"}, {m_batteryEmpty, "batteryEmpty"},
        {m_batteryLow, "batteryLow"}, {m_batteryNormal, "batteryNormal"}, {m_batteryFull, "batteryFull"},
        {m_batteryError, "batteryError"}, {m_wallUnknown, "wallUnknown"}, {m_wallInserted, "wallInserted"},
        {m_wallRemoved, "wallRemoved"}};
    for (const auto& name : names)
        name.first->setObjectName(QLatin1String(name.second));

    setInitialState(m_root);
    m_wallInserted->setIcon(QIcon::fromTheme(QStringLiteral("go-up")));
    m_wallRemoved->setIcon(QIcon::fromTheme(QStringLiteral("go-down")));
    for (IndicatorState* state : {m_wallUnknown, m_wallInserted, m_wallRemoved})
        addState(state);
    m_wallPower->setInitialState(m_wallUnknown);
    // From unknown, the first line power event leads either way. After that each state listens
    // only for the opposite report, so a repeated one changes nothing.
    m_wallUnknown->addTransition(new SourceRemovedTransition(m_wallRemoved, AbstractPowerSource::LinePower));
    m_wallUnknown->addTransition(new SourceInsertedTransition(m_wallInserted, AbstractPowerSource::LinePower));
    m_wallInserted->addTransition(new SourceRemovedTransition(m_wallRemoved, AbstractPowerSource::LinePower));
    m_wallRemoved->addTransition(new SourceInsertedTransition(m_wallInserted, AbstractPowerSource::LinePower));

    m_refreshTimer.setInterval(60000);
    if (m_meter)
        m_meter->hide();
    for (BatteryIndicatorState* state : batteryStates())
        state->setBatteryMeter(m_meter);
    for (BatteryIndicatorState* state : batteryStates())
        addState(state);
    if (m_meter)
        attachWidget(m_meter, m_batteryInserted);
    // The battery region starts as removed until a source event says otherwise, and an inserted
    // battery starts as unknown until its first battery change event.
    m_batteryPower->setInitialState(m_batteryRemoved);
    m_batteryInserted->setInitialState(m_batteryUnknown);

    m_batteryInserted->addTransition(new SourceRemovedTransition(m_batteryRemoved, AbstractPowerSource::Battery));
    m_batteryRemoved->addTransition(new SourceInsertedTransition(m_batteryInserted, AbstractPowerSource::Battery));
    // The loop below uses the battery state's number as an index into this list, so the order must
    // follow the enum: value 0 picks batteryUnknown.
    const QList<BatteryIndicatorState*> levels = {m_batteryUnknown, m_batteryDead, m_batteryEmpty, m_batteryLow,
                                                  m_batteryNormal, m_batteryFull, m_batteryError};
    // Every level gets a transition to each level in the range, itself included. The one to itself
    // makes a refresh with an unchanged state re-enter the level and update the meter.
    for (BatteryIndicatorState* source : levels) {
        for (int value = AbstractBattery::Unknown; value <= AbstractBattery::Full; ++value)
            source->addTransition(new BatteryChangeTransition(levels.at(value), AbstractBattery::State(value)));
    }
}

QAbstractState* PowerIndicator::state(const QString& name) const
{
    // findChild() searches only below the root, so the root is compared separately. An unknown
    // name gives null.
    if (m_root->objectName() == name)
        return m_root;
    return m_root->findChild<QAbstractState*>(name);
}

void PowerIndicator::setBatteryMeter(AbstractBatteryMeter* meter)
{
    if (meter == m_meter)
        return;
    // The old meter must be detached before m_meter is overwritten, as the pointer is needed for
    // it.
    if (m_meter)
        detachWidget(m_meter, m_batteryInserted);
    m_meter = meter;
    // Each battery state holds its own copy of the pointer, so all of them must be updated
    // together, also when the meter is null.
    for (BatteryIndicatorState* state : batteryStates())
        state->setBatteryMeter(meter);
    if (meter)
        attachWidget(meter, m_batteryInserted);
}

AbstractBatteryMeter* PowerIndicator::batteryMeter() const
{
    return m_meter;
}

// Stops the indicator, unhooks the old manager and connects the new one. It does not start the
// indicator again; the caller does that with start(). Setting the same manager again changes
// nothing and leaves it running.
void PowerIndicator::setPowerManager(AbstractPowerManager* manager)
{
    if (manager == m_manager)
        return;
    stop();
    m_refreshTimer.stop();
    // Without this, a second manager with a battery would add another timeout connection, and each
    // tick would refresh twice.
    disconnect(&m_refreshTimer, nullptr, this, nullptr);
    if (m_manager) {
        disconnect(m_manager, nullptr, this, nullptr);
        // The sources and the battery were connected one by one, so disconnecting the manager
        // alone would leave their signals arriving here.
        for (AbstractPowerSource* source : m_manager->powerSources())
            disconnect(source, nullptr, this, nullptr);
        if (AbstractBattery* battery = m_manager->primaryBattery())
            disconnect(battery, nullptr, this, nullptr);
    }
    m_manager = manager;
    if (!manager)
        return;
    // SIGNAL and SLOT are matched as text, so the parameter type must be spelled with its
    // namespace, as the slots are declared.
    connect(manager, SIGNAL(powerSourceInserted(Corvane::AbstractPowerSource*)),
            this, SLOT(onPowerSourceInserted(Corvane::AbstractPowerSource*)));
    connect(manager, SIGNAL(powerSourceRemoved(Corvane::AbstractPowerSource*)),
            this, SLOT(onPowerSourceRemoved(Corvane::AbstractPowerSource*)));
    // A source may also report itself gone (or back) without the manager
    // listing it anew.
    for (AbstractPowerSource* source : manager->powerSources())
        connect(source, SIGNAL(presentChanged()), this, SLOT(onSourcePresentChanged()), Qt::UniqueConnection);
    if (AbstractBattery* battery = manager->primaryBattery()) {
        connect(battery, SIGNAL(stateChanged(Corvane::AbstractBattery::State)), this, SLOT(onBatteryStateChanged()));
        connect(&m_refreshTimer, SIGNAL(timeout()), this, SLOT(refreshBatteryInfo()));
    }
}

AbstractPowerManager* PowerIndicator::powerManager() const
{
    return m_manager;
}

void PowerIndicator::setRefreshInterval(int seconds)
{
    m_refreshTimer.setInterval(seconds * 1000);
}

int PowerIndicator::refreshInterval() const
{
    // The timer holds milliseconds and the division drops the remainder: 1500 set directly on
    // refreshTimer() reads as 1.
    return m_refreshTimer.interval() / 1000;
}

QTimer* PowerIndicator::refreshTimer()
{
    return &m_refreshTimer;
}

void PowerIndicator::start()
{
    if (isRunning()) {
        CLOG(WARNING, "ui") << "attempting to start an indicator that is already running";
        return;
    }
    if (!m_manager) {
        CLOG(WARNING, "ui") << "attempting to start a power indicator without setting the power manager";
        return;
    }
    Indicator::start();
}

// Takes ownership of the event: the machine gets it, or it is deleted here. Callers must not use
// it afterwards.
void PowerIndicator::post(QEvent* event)
{
    if (isRunning())
        postEvent(event);
    else
        delete event;
}

void PowerIndicator::postBatteryChange()
{
    // With no manager or battery the event carries null, which the battery transitions reject.
    post(new BatteryChangeEvent(m_manager ? m_manager->primaryBattery() : nullptr));
}

// Feeds the machine the present situation once it runs, since events posted earlier are dropped.
// Sources go first: the battery region must have entered batteryInserted before the battery change
// event can find a transition.
void PowerIndicator::onStarted()
{
    if (!m_manager)
        return;
    for (AbstractPowerSource* source : m_manager->powerSources())
        post(new PowerChangeEvent(source));
    if (AbstractBattery* battery = m_manager->primaryBattery()) {
        post(new BatteryChangeEvent(battery));
        refreshBatteryInfo();
        // The periodic refresh runs only while there is a battery to read.
        if (battery->isPresent())
            m_refreshTimer.start();
    }
}

void PowerIndicator::refreshBatteryInfo()
{
    AbstractBattery* battery = m_manager ? m_manager->primaryBattery() : nullptr;
    if (!battery)
        return;
    // The request does not wait for an answer. The event posted next reads whatever the battery
    // reports when it is handled; a later change of state arrives through stateChanged(), other
    // figures with the next tick.
    battery->refreshStateAsynchronously();
    post(new BatteryChangeEvent(battery));
}

void PowerIndicator::onBatteryStateChanged()
{
    postBatteryChange();
}

void PowerIndicator::onPowerSourceInserted(AbstractPowerSource* source)
{
    // The source may already have been connected in setPowerManager(); the unique connection keeps
    // one change from being reported twice.
    if (source)
        connect(source, SIGNAL(presentChanged()), this, SLOT(onSourcePresentChanged()), Qt::UniqueConnection);
    post(new PowerChangeEvent(source));
    if (source && source->type() == AbstractPowerSource::Battery)
        m_refreshTimer.start();
    // Posted after the power change, so that a battery just inserted is already in its region's
    // inserted state. It follows for other sources too, which lets the meter read the charging
    // flag again when wall power comes or goes.
    postBatteryChange();
}

void PowerIndicator::onPowerSourceRemoved(AbstractPowerSource* source)
{
    // The daemon may still report the source present: it was removed.
    post(new PowerChangeEvent(source, false));
    // Only a battery stops the refresh; losing wall power leaves it running.
    if (source && source->type() == AbstractPowerSource::Battery)
        m_refreshTimer.stop();
    postBatteryChange();
}

void PowerIndicator::onSourcePresentChanged()
{
    // sender() is null when the slot is not called by a signal, and the cast then yields null as
    // well.
    auto* source = qobject_cast<AbstractPowerSource*>(sender());
    if (!source)
        return;
    // Read once, so the event and the timer decision below act on the same answer.
    const bool present = source->isPresent();
    post(new PowerChangeEvent(source, present));
    if (source->type() == AbstractPowerSource::Battery) {
        if (present)
            m_refreshTimer.start();
        else
            m_refreshTimer.stop();
    }
    postBatteryChange();
}

} // namespace Corvane
