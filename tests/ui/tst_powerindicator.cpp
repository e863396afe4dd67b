// The power indicator: its machine as built, the battery figures copied into
// the meter, start refusals, and the whole chain through the product power
// manager on the simulated platform daemons.

#include "FakePower.h"
#include "SimBus.h"
#include "UiTestMain.h"

#include "tessary/lib/platform/PowerManager.h"
#include "tessary/lib/ui/BatteryMeter.h"
#include "tessary/lib/ui/widget/battery/PowerIndicator.h"

#include <QAbstractTransition>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QHBoxLayout>
#include <QLayout>

using Corvane::AbstractIndicatorState;
using Corvane::BatteryIndicatorState;
using Corvane::IndicatorState;
using Corvane::PowerIndicator;
using Tessary::BatteryMeter;

namespace {

// These object paths tell the simulated daemon which power source a control call is about; only
// the last test uses them.
const QString batteryPath = QStringLiteral("/powerManager/battery");
const QString linePowerPath = QStringLiteral("/powerManager/linePower");

// The position of a name is the number the battery reports for that state, so a report of 3 leads
// to batteryLow and 5 to batteryFull. The order must stay as it is, because machineAsBuilt
// compares the first six names with the order of the transitions.
const QStringList levelNames = {"batteryUnknown", "batteryDead", "batteryEmpty", "batteryLow",
                                "batteryNormal",  "batteryFull", "batteryError"};

// qobject_cast gives null for a state of another type, and the callers dereference the result
// unchecked, so pass just the names of indicator states.
AbstractIndicatorState* indicatorState(const PowerIndicator& indicator, const QString& name)
{
    return qobject_cast<AbstractIndicatorState*>(indicator.state(name));
}

// The configuration holds all active states at once, parents included, so a wall state and a
// battery level can both be in it. The machine moves on events that the event loop delivers, so
// after a change wrap the first call in QTRY_VERIFY.
bool isIn(const PowerIndicator& indicator, const QString& name)
{
    return indicator.machine()->configuration().contains(indicator.state(name));
}

// Collects Qt's warnings while it lives.
class WarningCapture
{
public:
    // qInstallMessageHandler takes a plain function pointer, which can't carry an object, so the
    // list is static and shared. A second capture made while one lives would empty the first one's
    // list, so keep one at a time.
    WarningCapture() { s_messages.clear(); m_previous = qInstallMessageHandler(handler); }
    ~WarningCapture() { qInstallMessageHandler(m_previous); }
    QStringList messages() const { return s_messages; }

private:
    // The message type is ignored, so debug output counts as well, and nothing is passed on to the
    // previous handler: messages don't reach the test log while a capture lives.
    static void handler(QtMsgType, const QMessageLogContext&, const QString& message) { s_messages << message; }
    static QStringList s_messages;
    QtMessageHandler m_previous;
};
QStringList WarningCapture::s_messages;

} // namespace

// Most tests follow one pattern: fill a fake manager, hand it to an indicator, start it and wait
// for a state. After that first wait the meter, the timer and the other states are compared
// directly, as they are expected to have settled in the same run of events. The battery's figures
// have to be set before the call that announces a change, since the indicator reads them in
// response to it.
class TestPowerIndicator : public QObject
{
    Q_OBJECT

private slots:
    // The icon names compared later depend on the theme: an icon missing from it comes back null
    // and without a name. Checking the two here makes a broken theme fail at once instead of
    // looking like a fault in the states.
    void initTestCase()
    {
        FakePower::useInstrumentIcons(Corvane::Test::Environment::builtTree());
        QVERIFY(QIcon::hasThemeIcon(QStringLiteral("go-up")));
        QVERIFY(QIcon::hasThemeIcon(QStringLiteral("go-down")));
    }

    void machineAsBuilt()
    {
        auto* meter = new BatteryMeter; // the indicator's items own it
        PowerIndicator indicator(meter);
        QCOMPARE(indicator.state(QStringLiteral("root"))->parent(), indicator.machine());
        QCOMPARE(indicator.machine()->initialState(), indicator.state(QStringLiteral("root")));
        QCOMPARE(indicatorState(indicator, "wallInserted")->icon().name(), QStringLiteral("go-up"));
        QCOMPARE(indicatorState(indicator, "wallRemoved")->icon().name(), QStringLiteral("go-down"));
        QVERIFY(indicatorState(indicator, "wallUnknown")->icon().isNull());
        QVERIFY(meter->isHidden());
        // The meter sits inside the batteryInserted item and is owned through it, which is why the
        // tests create it with new and don't delete it.
        QCOMPARE(meter->parentWidget(), indicator.item(indicatorState(indicator, "batteryInserted")));

        // Top-level items in row order, batteryInserted's last; level items inside it.
        QStringList row;
        // The first entry of the indicator's layout is itself a layout, the row of items. The
        // static_cast below is unchecked, so a spacer or some other widget in that row would break
        // this loop rather than fail a comparison.
        QLayout* items = indicator.layout()->itemAt(0)->layout();
        for (int i = 0; i < items->count(); ++i)
            row << static_cast<Corvane::IndicatorItem*>(items->itemAt(i)->widget())->state()->objectName();
        QCOMPARE(row, QStringList({"wallUnknown", "wallInserted", "wallRemoved", "batteryRemoved", "batteryInserted"}));
        // batteryError is among the names, so it too must share the meter and carry the six
        // transitions: a later good report can lead out of it although no battery change leads in.
        for (const QString& name : levelNames) {
            auto* state = qobject_cast<BatteryIndicatorState*>(indicator.state(name));
            QVERIFY2(state, qPrintable(name));
            QCOMPARE(state->batteryMeter(), static_cast<Corvane::AbstractBatteryMeter*>(meter));
            QCOMPARE(indicator.item(state)->parentWidget(), indicator.item(indicatorState(indicator, "batteryInserted")));
            // Six battery change transitions, unknown to full in order, none into error.
            QStringList targets;
            for (QAbstractTransition* transition : state->transitions())
                targets << transition->targetState()->objectName();
            // mid(0, 6) takes indexes 0 to 5 and so leaves out batteryError, at index 6.
            QCOMPARE(targets, levelNames.mid(0, 6));
        }
    }

    void intervals()
    {
        PowerIndicator indicator;
        // The timer counts milliseconds while refreshInterval() speaks in whole seconds: the
        // default is one minute and 90 becomes 90000. Reading back drops the fraction, so 1500
        // gives 1.
        QCOMPARE(indicator.refreshTimer()->interval(), 60000);
        QVERIFY(!indicator.refreshTimer()->isSingleShot());
        indicator.setRefreshInterval(90);
        QCOMPARE(indicator.refreshTimer()->interval(), 90000);
        QCOMPARE(indicator.refreshInterval(), 90);
        indicator.refreshTimer()->setInterval(1500);
        QCOMPARE(indicator.refreshInterval(), 1);
    }

    void startRefusals()
    {
        Tessary::Test::LogCapture log("ui");
        PowerIndicator indicator;
        indicator.start();
        QVERIFY(log.contains(QStringLiteral("attempting to start a power indicator without setting the power manager")));
        QVERIFY(!indicator.isRunning());

        FakePower::Manager manager;
        indicator.setPowerManager(&manager);
        // Emptying the log drops the refusal recorded above, so the next check sees just what the
        // accepted start writes.
        log.clear();
        indicator.start();
        QVERIFY(indicator.isRunning());
        QVERIFY(log.messages().isEmpty());
        // The refused second start adds one message and leaves the indicator running.
        indicator.start();
        QCOMPARE(log.messages().size(), 1);
        QVERIFY(log.contains(QStringLiteral("attempting to start an indicator that is already running")));

        // A new manager stops it; it runs again only when started.
        FakePower::Manager other;
        // other is declared after the indicator and so destroyed before it, while still set as its
        // manager.
        indicator.setPowerManager(&other);
        // A state machine may need the event loop to come to a stop, hence the wait before the
        // timer is checked.
        QTRY_VERIFY(!indicator.isRunning());
        QVERIFY(!indicator.refreshTimer()->isActive());
    }

    void batteryFigures_data()
    {
        // The first four columns go into the fake battery, the last three are what must come out:
        // the state entered, the whole percent on the meter and the remaining time in seconds.
        QTest::addColumn<int>("state");
        QTest::addColumn<qreal>("charge");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<bool>("charging");
        QTest::addColumn<QString>("level");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("seconds");
        // The charge is cut, not rounded: 99.9 shows as 99. Minutes turn into seconds: 90 * 60 =
        // 5400.
        QTest::newRow("normal") << 4 << 99.9 << 90 << false << "batteryNormal" << 99 << 5400;
        // A time of -1 minutes must reach the meter as 0, not as -60 seconds.
        QTest::newRow("no time left") << 3 << 12.5 << -1 << true << "batteryLow" << 12 << 0;
        QTest::newRow("dead") << 1 << 0.4 << 0 << true << "batteryDead" << 0 << 0;
        QTest::newRow("full") << 5 << 100.0 << 600 << false << "batteryFull" << 100 << 36000;
    }

    void batteryFigures()
    {
        QFETCH(int, state);
        QFETCH(qreal, charge);
        QFETCH(int, minutes);
        QFETCH(bool, charging);
        QFETCH(QString, level);
        QFETCH(int, value);
        QFETCH(int, seconds);
        FakePower::Manager manager;
        // The fake is filled before start(), so the level entered first already comes from these
        // figures and no report is needed.
        manager.battery->batteryState = state;
        manager.battery->charge = charge;
        manager.battery->minutesToEmpty = minutes;
        manager.battery->charging = charging;
        auto* meter = new BatteryMeter; // the indicator's items own it
        PowerIndicator indicator(meter);
        indicator.setPowerManager(&manager);
        indicator.start();
        QTRY_VERIFY(isIn(indicator, level));
        QVERIFY(isIn(indicator, "wallInserted"));
        QCOMPARE(meter->state(), state);
        QCOMPARE(meter->value(), value);
        QCOMPARE(meter->remainingTime(), seconds);
        QCOMPARE(meter->isCharging(), charging);
        // The indicator is not shown in this test, so isVisible() would be false whatever the
        // states did; isHidden() tells whether the meter itself is hidden.
        QVERIFY(!meter->isHidden());
        QVERIFY(indicator.refreshTimer()->isActive());
        // Starting with a battery present asks it to refresh without waiting for the first
        // timeout; followsTheManager pins down the count.
        QVERIFY(manager.battery->refreshes > 0);
    }

    void followsTheManager()
    {
        FakePower::Manager manager;
        manager.line->present = false;
        auto* meter = new BatteryMeter; // the indicator's items own it
        PowerIndicator indicator(meter);
        indicator.setPowerManager(&manager);
        indicator.start();
        QTRY_VERIFY(isIn(indicator, "batteryNormal"));
        QVERIFY(isIn(indicator, "wallRemoved"));

        // A state change of the battery enters the reported level.
        manager.battery->charge = 8.0;
        // The charge is set first because the meter takes its figures when the level is entered;
        // the other way round it could miss the 8.
        manager.battery->report(3);
        QTRY_VERIFY(isIn(indicator, "batteryLow"));
        QCOMPARE(meter->value(), 8);
        // An error state or one outside 0 to 5 moves nothing.
        manager.battery->charge = 50.0;
        manager.battery->report(6);
        manager.battery->report(9);
        // The call goes by name through the meta object, which also fails if the method is no
        // longer invokable. Both objects live in this thread, so it has run when the next line
        // counts.
        QVERIFY(QMetaObject::invokeMethod(&indicator, "refreshBatteryInfo"));
        // One refresh came from the start and one from the call above, so the reports cause none
        // of their own.
        QCOMPARE(manager.battery->refreshes, 2);
        // Wall power comes; its event is handled after the ones before it.
        manager.line->present = true;
        manager.insert(manager.line);
        QTRY_VERIFY(isIn(indicator, "wallInserted"));
        QVERIFY(isIn(indicator, "batteryLow"));
        // The battery's charge has been 50 since before the ignored reports. A meter still at 8
        // shows that neither those reports nor the refresh request nor the wall event copied it.
        QCOMPARE(meter->value(), 8);

        // The battery goes: meter hidden, timer stopped.
        manager.battery->batteryState = 0;
        // The fake is changed before the manager announces it, so a read made in response finds
        // the new state.
        manager.battery->present = false;
        manager.remove(manager.battery);
        QTRY_VERIFY(isIn(indicator, "batteryRemoved"));
        QVERIFY(meter->isHidden());
        QVERIFY(!indicator.refreshTimer()->isActive());
        // And comes back.
        manager.battery->batteryState = 5;
        manager.battery->present = true;
        // State 5 is in place before the insertion, so the indicator goes straight to batteryFull
        // without a separate report.
        manager.insert(manager.battery);
        QTRY_VERIFY(isIn(indicator, "batteryFull"));
        QVERIFY(!meter->isHidden());
        QVERIFY(indicator.refreshTimer()->isActive());
    }

    // A battery taken out hides the meter, whether the manager announces the
    // removal while the daemon still reads the battery present, or the
    // battery reports itself absent without the manager listing anything.
    void batteryGoneHidesTheMeter_data()
    {
        QTest::addColumn<bool>("announced");
        QTest::newRow("removed while still read present") << true;
        QTest::newRow("reports itself absent") << false;
    }

    void batteryGoneHidesTheMeter()
    {
        QFETCH(bool, announced);
        FakePower::Manager manager;
        auto* meter = new BatteryMeter; // the indicator's items own it
        PowerIndicator indicator(meter);
        indicator.setPowerManager(&manager);
        indicator.start();
        QTRY_VERIFY(isIn(indicator, "batteryNormal"));
        QVERIFY(!meter->isHidden());
        if (announced) {
            // present stays true on purpose: the announcement alone has to be enough.
            manager.remove(manager.battery);
        } else {
            manager.battery->present = false;
            // Just the battery's own signal is sent, so the indicator must listen to the source as
            // well as to the manager.
            emit manager.battery->presentChanged();
        }
        QTRY_VERIFY(isIn(indicator, "batteryRemoved"));
        QVERIFY(meter->isHidden());
        QVERIFY(!indicator.refreshTimer()->isActive());
        if (announced)
            return;
        // Back in, by its own report.
        manager.battery->present = true;
        emit manager.battery->presentChanged();
        QTRY_VERIFY(isIn(indicator, "batteryNormal"));
        QVERIFY(!meter->isHidden());
    }

    // A battery or power source behind the platform's message bus answers each
    // read with a round trip: one change is read once, however many
    // transitions test it.
    void eachChangeIsReadOnce()
    {
        FakePower::Manager manager;
        auto* meter = new BatteryMeter; // the indicator's items own it
        PowerIndicator indicator(meter);
        indicator.setPowerManager(&manager);
        indicator.start();
        QTRY_VERIFY(isIn(indicator, "batteryNormal"));
        QVERIFY(isIn(indicator, "wallInserted"));

        // Reads made while starting don't count, so the counter is cleared once the states have
        // settled.
        manager.battery->stateReads = 0;
        manager.battery->report(3);
        QTRY_VERIFY(isIn(indicator, "batteryLow"));
        QCOMPARE(meter->state(), 3);
        // Six transitions test a battery change, so a read in each test could cost up to six round
        // trips. The value has to be read once and travel with the event. The comparison above
        // asks the meter and doesn't add to the count.
        QCOMPARE(manager.battery->stateReads, 1);

        // A removal needs no read: the source is gone, whatever it reports.
        manager.line->presentReads = 0;
        manager.line->present = false;
        manager.remove(manager.line);
        QTRY_VERIFY(isIn(indicator, "wallRemoved"));
        QCOMPARE(manager.line->presentReads, 0);
        // An insertion is read once.
        manager.line->present = true;
        manager.insert(manager.line);
        QTRY_VERIFY(isIn(indicator, "wallInserted"));
        QCOMPARE(manager.line->presentReads, 1);
    }

    void onlyLinePower()
    {
        // With false the fake has no battery, so the battery side must settle in batteryRemoved
        // with no removal being announced.
        FakePower::Manager manager(false);
        manager.line->present = false;
        auto* meter = new BatteryMeter; // the indicator's items own it
        PowerIndicator indicator(meter);
        indicator.setPowerManager(&manager);
        indicator.start();
        QTRY_VERIFY(isIn(indicator, "wallRemoved"));
        QVERIFY(!indicator.item(indicatorState(indicator, "wallRemoved"))->isHidden());
        QVERIFY(isIn(indicator, "batteryRemoved"));
        QVERIFY(meter->isHidden());
        QVERIFY(!indicator.refreshTimer()->isActive());
    }

    void reportsWhileStoppedAreDropped()
    {
        WarningCapture warnings;
        FakePower::Manager manager;
        PowerIndicator indicator;
        indicator.setPowerManager(&manager);
        // The indicator has not been started. QStateMachine warns when an event is posted to a
        // machine that isn't running, so a report passed on without checking would show up in the
        // capture.
        manager.insert(manager.line);
        manager.battery->report(3);
        QVERIFY2(warnings.messages().isEmpty(), qPrintable(warnings.messages().join('\n')));
    }

    void managerGoneFirst()
    {
        auto* manager = new FakePower::Manager;
        PowerIndicator indicator;
        indicator.setPowerManager(manager);
        indicator.start();
        QTRY_VERIFY(isIn(indicator, "batteryNormal"));
        // The manager is on the heap so that it can die while the indicator is running and still
        // connected to it.
        delete manager;
        QCOMPARE(indicator.powerManager(), nullptr);
        // The next refresh finds no manager instead of a deleted one.
        QVERIFY(QMetaObject::invokeMethod(indicator.refreshTimer(), "timeout"));
        // Firing the timeout by hand saves waiting out the one-minute interval. The level last
        // entered stays active, since losing the manager is not treated as a battery removal.
        QVERIFY(isIn(indicator, "batteryNormal"));
    }

    void meterReplaced()
    {
        FakePower::Manager manager;
        // This meter is on the stack and outlives the indicator.
        BatteryMeter first;
        auto* second = new BatteryMeter;
        PowerIndicator indicator(&first);
        indicator.setBatteryMeter(second);
        // The replaced meter must be let go: if it still had a parent among the indicator's items,
        // their destruction would delete an object on the stack.
        QCOMPARE(first.parent(), nullptr);
        QCOMPARE(static_cast<BatteryIndicatorState*>(indicator.state("batteryLow"))->batteryMeter(),
                 static_cast<Corvane::AbstractBatteryMeter*>(second));
        indicator.setPowerManager(&manager);
        indicator.start();
        QTRY_VERIFY(isIn(indicator, "batteryNormal"));
        // 80 is the fake's charge; the replaced meter staying at 20 shows that the figures went to
        // the new one alone.
        QCOMPARE(second->value(), 80);
        QCOMPARE(first.value(), 20);
        QVERIFY(!second->isHidden());
        QVERIFY(first.isHidden());
    }

    void throughTheSimulatedDaemons()
    {
        // The order of declaration matters here: the window goes first and takes the indicator
        // with it, then the manager, then the bus they talk over.
        Tessary::Test::SimBus bus;
        if (!bus.start())
            QSKIP(qPrintable(bus.error()));
        // QDBusVariant wraps the value so that one control method can take a double, an int or a
        // bool.
        const auto setValue = [&bus](const QString& name, const QVariant& value) {
            bus.control(QStringLiteral("setValue"), {batteryPath, name, QVariant::fromValue(QDBusVariant(value))});
        };
        // The daemon is set up before the manager exists, so the manager's first look already
        // finds these values.
        bus.control(QStringLiteral("changeLinePowerPresent"), {true});
        setValue(QStringLiteral("remainingCharge"), 99.9);
        setValue(QStringLiteral("timeToEmpty"), 90);
        setValue(QStringLiteral("charging"), true);

        Tessary::PowerManager manager;
        QWidget window;
        window.resize(120, 24);
        auto* row = new QHBoxLayout(&window);
        row->setContentsMargins(2, 2, 2, 2);
        auto* meter = new BatteryMeter;
        auto* indicator = new PowerIndicator(meter);
        // The layout belongs to the window, so adding the indicator makes it the window's child,
        // and the window deletes it.
        row->addWidget(indicator);
        window.show();
        indicator->setPowerManager(&manager);
        indicator->start();
        // From here on changes travel over a real bus between processes, so each new state is
        // awaited for up to five seconds.
        QTRY_VERIFY_WITH_TIMEOUT(isIn(*indicator, "wallInserted"), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(isIn(*indicator, "batteryNormal"), 5000);
        QCOMPARE(meter->state(), 4);
        QCOMPARE(meter->value(), 99);
        QCOMPARE(meter->remainingTime(), 5400);
        QVERIFY(meter->isCharging());
        QVERIFY(meter->isVisible());
        QVERIFY(indicator->refreshTimer()->isActive());
        Corvane::Test::renderImage(&window, QStringLiteral("daemons-wall-battery-normal"));

        // The daemon reports a low battery.
        setValue(QStringLiteral("remainingCharge"), 14.0);
        // The charge was sent first so that it is in place when the state change makes the meter
        // take its figures. In the other order 99 could remain on it.
        bus.control(QStringLiteral("changeBatteryState"), {3});
        QTRY_VERIFY_WITH_TIMEOUT(isIn(*indicator, "batteryLow"), 5000);
        QCOMPARE(meter->value(), 14);

        // Line power removed.
        bus.control(QStringLiteral("changeLinePowerPresent"), {false});
        // The path is sent as a QDBusObjectPath because D-Bus has a separate type for object
        // paths; a plain QString would go out as a string and not match.
        bus.control(QStringLiteral("removePowerSource"), {QVariant::fromValue(QDBusObjectPath(linePowerPath))});
        QTRY_VERIFY_WITH_TIMEOUT(isIn(*indicator, "wallRemoved"), 5000);
        auto* wallRemoved = indicatorState(*indicator, "wallRemoved");
        QCOMPARE(wallRemoved->icon().name(), QStringLiteral("go-down"));
        // The window is shown in this test, so isVisible() is meaningful here, unlike in the tests
        // on a bare indicator.
        QVERIFY(indicator->item(wallRemoved)->isVisible());
        QVERIFY(indicator->item(indicatorState(*indicator, "wallInserted"))->isHidden());

        // The battery removed.
        bus.control(QStringLiteral("changeBatteryPresent"), {false});
        bus.control(QStringLiteral("removePowerSource"), {QVariant::fromValue(QDBusObjectPath(batteryPath))});
        QTRY_VERIFY_WITH_TIMEOUT(isIn(*indicator, "batteryRemoved"), 5000);
        QVERIFY(meter->isHidden());
        QVERIFY(!indicator->refreshTimer()->isActive());
        Corvane::Test::renderImage(&window, QStringLiteral("daemons-no-wall-no-battery"));
    }
};

// A Q_OBJECT class defined in a .cpp file needs its .moc file included after it, or its meta
// object is missing at link time.
CORVANE_UI_TEST_MAIN(TestPowerIndicator)
#include "tst_powerindicator.moc"
