/*
 * Checks PowerManager against simulated power daemons on a bus that initTestCase() starts once.
 * init() builds a new manager and new fake participants for each test and each data row, but the
 * daemon's state carries over, so tests that change it in ways later ones would notice put it
 * back. A test steers the daemon through m_bus.control() or calls the manager's handlers directly.
 * It then compares the calls recorded on the bus, the manager's getters and signals, and the log
 * the participants write. That log is compared as an ordered list, so order counts as much as
 * content.
 */
#include "SimBus.h"
#include "TestMain.h"

#include "tessary/lib/platform/Battery.h"
#include "tessary/lib/platform/LinePower.h"
#include "tessary/lib/platform/PowerManager.h"
#include "tessary/lib/platform/SleepParticipants.h"

#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QTimer>

using Corvane::AbstractBattery;
using Corvane::AbstractPowerSource;
using Tessary::PowerManager;
using Tessary::SleepParticipants;

namespace {

// Applets and devices with scripted answers; every call is written to a log.
class FakeParticipants : public SleepParticipants
{
public:
    // The manager sees only the address of the embedded object; findDevice() turns that address
    // back into this struct.
    struct Device
    {
        QObject object;
        // Changed by the sleep, reset and wake calls below, and also set directly by tests to
        // force a certain answer.
        int state = Awake;
        // A refusal counts only while the device is not already asleep: the "asleep" row of
        // suspendAnswer() sets this to false and still expects allowRequest.
        bool canSleep = true;
        // When false, a reset is logged but the state stays as it was, so a sleeping device
        // remains Asleep.
        bool resetWorks = true;
        bool wakeWorks = true;
    };
    // Applets carry no state: sleeping and waking them only writes to the log, so a repeated wake
    // shows up there as a second entry.
    struct Applet
    {
        QObject object;
        bool canSleep = true;
    };

    // The fake keeps ownership; the returned pointer is for scripting answers and is valid until
    // cleanup() deletes the fake.
    Applet* addApplet(const QString& name)
    {
        m_applets.push_back(std::make_unique<Applet>());
        m_applets.back()->object.setObjectName(name);
        return m_applets.back().get();
    }
    // The state is taken as given and nothing is logged, so a test can start with a device that is
    // already Asleep or ShutDown.
    Device* addDevice(const QString& name, int state)
    {
        m_devices.push_back(std::make_unique<Device>());
        m_devices.back()->object.setObjectName(name);
        m_devices.back()->state = state;
        return m_devices.back().get();
    }

    // Lists the applets in the order they were added, which the expected logs in the tests rely
    // on.
    QList<QObject*> applets() const override
    {
        QList<QObject*> list;
        for (const auto& applet : m_applets)
            list.append(&applet->object);
        return list;
    }
    // Null unless a test sets m_system, so most tests run without a system applet.
    QObject* systemApplet() const override { return m_system; }
    // The argument must be an object from applets(): the lookup gives null for any other pointer,
    // and the result is dereferenced.
    bool appletCanSleep(QObject* applet) const override { return findApplet(applet)->canSleep; }
    void sleepApplet(QObject* applet) override { log << "sleep " + applet->objectName(); }
    void wakeApplet(QObject* applet) override { log << "wake " + applet->objectName(); }

    QList<QObject*> devices() const override
    {
        QList<QObject*> list;
        for (const auto& device : m_devices)
            list.append(&device->object);
        return list;
    }
    int deviceState(QObject* device) const override { return findDevice(device)->state; }
    bool deviceCanSleep(QObject* device) const override { return findDevice(device)->canSleep; }
    // Putting a device to sleep cannot fail here. The state becomes Asleep at once, so a second
    // suspend request finds the device asleep and no longer in its earlier state.
    bool sleepDevice(QObject* device) override
    {
        log << "sleep " + device->objectName();
        findDevice(device)->state = Asleep;
        return true;
    }
    // The attempt is logged before the outcome is decided, so failed resets can be checked too.
    // Success leads to Idle, not Awake; a wakeDevice() call has to follow.
    bool resetDevice(QObject* device) override
    {
        log << "reset " + device->objectName();
        Device* d = findDevice(device);
        if (d->resetWorks)
            d->state = Idle;
        return d->resetWorks;
    }
    // Works from any state and does not insist on a reset first; whether one came before it is
    // visible only in the log.
    bool wakeDevice(QObject* device) override
    {
        log << "wake " + device->objectName();
        Device* d = findDevice(device);
        if (d->wakeWorks)
            d->state = Awake;
        return d->wakeWorks;
    }

    // Not owned: points at the object of an applet that is also in m_applets, so the system applet
    // appears in applets() as well.
    QObject* m_system = nullptr;
    // Grows until a test clears it; tests clear it between steps so that each comparison covers
    // one step only.
    QStringList log;

private:
    // Compares addresses, not names, so two applets with the same name would still be told apart.
    Applet* findApplet(QObject* object) const
    {
        for (const auto& applet : m_applets)
            if (&applet->object == object)
                return applet.get();
        return nullptr;
    }
    Device* findDevice(QObject* object) const
    {
        for (const auto& device : m_devices)
            if (&device->object == object)
                return device.get();
        return nullptr;
    }
    // Held by pointer because a QObject can be neither copied nor moved, and because handed-out
    // addresses must stay valid when the vector grows.
    std::vector<std::unique_ptr<Applet>> m_applets;
    std::vector<std::unique_ptr<Device>> m_devices;
};

// These paths serve both as D-Bus object paths and as the object names the manager is expected to
// give its sources.
const QString batteryPath = QStringLiteral("/powerManager/battery");
const QString linePowerPath = QStringLiteral("/powerManager/linePower");

} // namespace

// Qt Test runs the private slots in the order of declaration and uses the _data slots only to
// supply rows. The daemon is shared by them, so a new test must not rely on values an earlier one
// happened to leave.
class TestPowerManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void discoversSourcesAndRegistersInhibitor();
    void batteryProperties_data();
    void batteryProperties();
    void batteryStateChanged_data();
    void batteryStateChanged();
    void batteryTimerFollowsPresence();
    void batteryCommands();
    void linePower();
    void sourceAnnouncements();
    void suspendAnswer_data();
    void suspendAnswer();
    void sleepAndWakeOrder();
    void failedWakeIsRetriedOnNextResume();
    void repeatedRequestKeepsSleepingDevices_data();
    void repeatedRequestKeepsSleepingDevices();
    void suspendThroughTheDaemon();

private:
    // Changes a property inside the daemon. The QDBusVariant wrapper makes the value travel as a
    // D-Bus variant, so one control method can take numbers, strings and booleans alike.
    void setValue(const QString& path, const QString& name, const QVariant& value)
    {
        m_bus.control(QStringLiteral("setValue"),
                      {path, name, QVariant::fromValue(QDBusVariant(value))});
    }
    Tessary::Test::SimBus m_bus;
    // This and m_manager are created in init() and deleted in cleanup(). The manager works through
    // this pointer, so the fake has to outlive it.
    FakeParticipants* m_participants = nullptr;
    PowerManager* m_manager = nullptr;
};

// A skip here skips the whole test class, so a machine without a usable bus reports no failures.
// The extra source is added before the first manager exists, because the manager asks for the
// sources while it is constructed.
void TestPowerManager::initTestCase()
{
    if (!m_bus.start())
        QSKIP(qPrintable(m_bus.error()));
    // A source of a type the manager does not know, reported by "sources".
    m_bus.control(QStringLiteral("addPowerSource"),
                  {QVariant::fromValue(QDBusObjectPath("/powerManager/ups")), 3});
}

// The record is cleared before the manager is built, so that it begins with the calls made by the
// constructor; discoversSourcesAndRegistersInhibitor() depends on this.
void TestPowerManager::init()
{
    m_bus.clearCalls();
    m_participants = new FakeParticipants;
    m_manager = new PowerManager(m_participants);
}

// The manager goes first because it was given a plain pointer to the participants.
void TestPowerManager::cleanup()
{
    delete m_manager;
    delete m_participants;
    m_manager = nullptr;
    m_participants = nullptr;
}

// Only the first two calls are compared, so the manager may make more while starting. Their order
// is fixed: the inhibitor is registered before the sources are listed.
void TestPowerManager::discoversSourcesAndRegistersInhibitor()
{
    const QStringList calls = m_bus.calls();
    QCOMPARE(calls.mid(0, 2), QStringList({"/powerManager/suspend inhibit(ss) tessary devices",
                                           "/powerManager sources()"}));
    // This cookie is the argument expected in each allowRequest and denyRequest call further down.
    QVERIFY(m_manager->inhibitCookie() != 0);

    const auto sources = m_manager->powerSources();
    QCOMPARE(sources.size(), 2); // the type 3 source is skipped
    QCOMPARE(sources.at(0)->type(), AbstractPowerSource::Battery);
    QCOMPARE(sources.at(0)->objectName(), batteryPath);
    QCOMPARE(sources.at(1)->type(), AbstractPowerSource::LinePower);
    QCOMPARE(sources.at(1)->objectName(), linePowerPath);
    // As children of the manager, the sources are deleted together with it.
    QCOMPARE(sources.at(0)->parent(), m_manager);
    QCOMPARE(m_manager->batteries().size(), 1);
    // The cast gives both sides of QCOMPARE the same pointer type, which the macro needs.
    QCOMPARE(static_cast<AbstractPowerSource*>(m_manager->primaryBattery()), sources.at(0));
    QCOMPARE(qobject_cast<Tessary::Battery*>(sources.at(0))->remoteObjectPath(), batteryPath);
}

// "wire" is what the daemon holds and "expected" is what the getter must return. They differ where
// the client converts: 3 becomes the enum value Low, 9 becomes 0 and the date text becomes a
// QDate.
void TestPowerManager::batteryProperties_data()
{
    QTest::addColumn<QString>("property");
    QTest::addColumn<QVariant>("wire");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("state") << "state" << QVariant(3) << QVariant(int(AbstractBattery::Low));
    QTest::newRow("state outside 0 to 5") << "state" << QVariant(9) << QVariant(0);
    QTest::newRow("vendor") << "vendor" << QVariant("Acme") << QVariant("Acme");
    QTest::newRow("model") << "model" << QVariant("M1") << QVariant("M1");
    QTest::newRow("serial") << "serial" << QVariant("S9") << QVariant("S9");
    QTest::newRow("errorMessage") << "errorMessage" << QVariant("hot") << QVariant("hot");
    // The leap day is a valid date only because 2020 is a leap year, so a parser with a wrong
    // calendar would return a null date.
    QTest::newRow("manufactureDate") << "manufactureDate" << QVariant("2020-02-29")
                                     << QVariant(QDate(2020, 2, 29));
    // The fractional values in these rows are sums of powers of two, such as 40.5 or 12.25. They
    // survive a passage through float unchanged, so an exact comparison is possible.
    QTest::newRow("fullEnergy") << "fullEnergy" << QVariant(40.5) << QVariant(40.5);
    QTest::newRow("remainingEnergy") << "remainingEnergy" << QVariant(12.25) << QVariant(12.25);
    QTest::newRow("fullDesignEnergy") << "fullDesignEnergy" << QVariant(44.0) << QVariant(44.0);
    QTest::newRow("remainingChargeAlarm") << "remainingChargeAlarm" << QVariant(7.5) << QVariant(7.5);
    QTest::newRow("remainingTimeAlarm") << "remainingTimeAlarm" << QVariant(12) << QVariant(12);
    QTest::newRow("voltage") << "voltage" << QVariant(8.25) << QVariant(8.25);
    QTest::newRow("timeToEmpty") << "timeToEmpty" << QVariant(90) << QVariant(90);
    QTest::newRow("timeToFull") << "timeToFull" << QVariant(45) << QVariant(45);
    QTest::newRow("remainingCharge") << "remainingCharge" << QVariant(33.5) << QVariant(33.5);
    QTest::newRow("rechargeable") << "rechargeable" << QVariant(false) << QVariant(false);
    QTest::newRow("charging") << "charging" << QVariant(true) << QVariant(true);
    QTest::newRow("present") << "present" << QVariant(true) << QVariant(true);
}

// The value is set after the manager was built and no signal is awaited, so the getter must
// deliver the present value and not one read during construction.
void TestPowerManager::batteryProperties()
{
    QFETCH(QString, property);
    QFETCH(QVariant, wire);
    QFETCH(QVariant, expected);
    setValue(batteryPath, property, wire);
    AbstractBattery* battery = m_manager->primaryBattery();
    QVERIFY(battery);
    // Maps each property name to its getter, so that one body serves all rows. The casts to int
    // and double give the variants the same types as those in the "expected" column.
    const QHash<QString, std::function<QVariant()>> getters = {
        {"state", [&] { return QVariant(int(battery->state())); }},
        {"vendor", [&] { return QVariant(battery->vendor()); }},
        {"model", [&] { return QVariant(battery->model()); }},
        {"serial", [&] { return QVariant(battery->serial()); }},
        {"errorMessage", [&] { return QVariant(battery->errorMessage()); }},
        {"manufactureDate", [&] { return QVariant(battery->manufactureDate()); }},
        {"fullEnergy", [&] { return QVariant(double(battery->fullEnergy())); }},
        {"remainingEnergy", [&] { return QVariant(double(battery->remainingEnergy())); }},
        {"fullDesignEnergy", [&] { return QVariant(double(battery->fullDesignEnergy())); }},
        {"remainingChargeAlarm", [&] { return QVariant(double(battery->remainingChargeAlarm())); }},
        {"remainingTimeAlarm", [&] { return QVariant(battery->remainingTimeAlarm()); }},
        {"voltage", [&] { return QVariant(double(battery->voltage())); }},
        {"timeToEmpty", [&] { return QVariant(battery->timeToEmpty()); }},
        {"timeToFull", [&] { return QVariant(battery->timeToFull()); }},
        {"remainingCharge", [&] { return QVariant(double(battery->remaingingCharge())); }},
        {"rechargeable", [&] { return QVariant(battery->isRechargeable()); }},
        {"charging", [&] { return QVariant(battery->isCharging()); }},
        {"present", [&] { return QVariant(battery->isPresent()); }},
    };
    // Without this check a row with no getter would call an empty std::function, which throws
    // instead of reporting a plain failure.
    QVERIFY(getters.contains(property));
    QCOMPARE(getters.value(property)(), expected);
}

// Numbers that are not known states, above or below the range, must arrive as 0.
void TestPowerManager::batteryStateChanged_data()
{
    QTest::addColumn<int>("sent");
    QTest::addColumn<int>("expected");
    QTest::newRow("low") << 3 << 3;
    QTest::newRow("full") << 5 << 5;
    QTest::newRow("7 is unknown") << 7 << 0;
    QTest::newRow("-1 is unknown") << -1 << 0;
}

void TestPowerManager::batteryStateChanged()
{
    QFETCH(int, sent);
    QFETCH(int, expected);
    // The spy has to exist before the change is sent, or the signal could be missed.
    QSignalSpy spy(m_manager->primaryBattery(), &AbstractBattery::stateChanged);
    m_bus.control(QStringLiteral("changeBatteryState"), {sent});
    QVERIFY(spy.wait(5000));
    // A second, known change marks the end: the first gave exactly one emission.
    m_bus.control(QStringLiteral("changeBatteryState"), {4});
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 2, 5000);
    QCOMPARE(spy.at(0).at(0).value<AbstractBattery::State>(), AbstractBattery::State(expected));
    // Fails if the first change was emitted twice: for the sent value 7 the spy would hold 0, 0,
    // and this second entry would be 0, not Normal.
    QCOMPARE(spy.at(1).at(0).value<AbstractBattery::State>(), AbstractBattery::Normal);
}

// The timer must run exactly while the battery is present, both at construction and after later
// changes. The daemon is set to absent first and the manager then rebuilt, because the one from
// init() was constructed before that.
void TestPowerManager::batteryTimerFollowsPresence()
{
    m_bus.control(QStringLiteral("changeBatteryPresent"), {false});
    delete m_manager;
    m_manager = new PowerManager(m_participants);
    // findChild() also searches nested children, so the timer need not be a direct child of the
    // battery.
    auto* timer = m_manager->primaryBattery()->findChild<QTimer*>();
    QVERIFY(timer);
    QCOMPARE(timer->interval(), 1000);
    QVERIFY(!timer->isActive()); // absent at construction

    m_bus.control(QStringLiteral("changeBatteryPresent"), {true});
    QTRY_VERIFY_WITH_TIMEOUT(timer->isActive(), 5000);
    m_bus.control(QStringLiteral("changeBatteryPresent"), {false});
    QTRY_VERIFY_WITH_TIMEOUT(!timer->isActive(), 5000);
    // The third change shows that a stopped timer starts again, and it leaves the battery present
    // in the daemon for the tests that follow.
    m_bus.control(QStringLiteral("changeBatteryPresent"), {true});
    QTRY_VERIFY_WITH_TIMEOUT(timer->isActive(), 5000);
}

// Setting the low power mode must have no effect: 3 is requested, the getter still gives 1, and
// the exact list of three calls shows that nothing was sent for it.
void TestPowerManager::batteryCommands()
{
    AbstractBattery* battery = m_manager->primaryBattery();
    m_bus.clearCalls();
    battery->setRemainingChargeAlarm(12.5f);
    battery->setRemainingTimeAlarm(20);
    battery->refreshState();
    battery->setLowPowerStateMode(AbstractBattery::LowPowerStateMode(3));
    QCOMPARE(int(battery->lowPowerStateMode()), 1);
    QCOMPARE(m_bus.calls(), QStringList({"/powerManager/battery setRemainingChargeAlarm(d) 12.5",
                                         "/powerManager/battery setRemainingTimeAlarm(i) 20",
                                         "/powerManager/battery refreshState()"}));
    // Read after the call list was compared, so any bus traffic caused by these getters cannot
    // disturb that comparison.
    QCOMPARE(battery->remainingChargeAlarm(), qreal(12.5));
    QCOMPARE(battery->remainingTimeAlarm(), 20);

    m_bus.clearCalls();
    battery->refreshStateAsynchronously();
    // Polled, because an asynchronous call may be recorded only after the function has returned.
    QTRY_COMPARE_WITH_TIMEOUT(m_bus.calls(), QStringList{"/powerManager/battery refreshState()"}, 5000);
}

// Presence is compared straight after each change, without waiting for a signal. The text fields
// and the date must be empty although the source is present.
void TestPowerManager::linePower()
{
    AbstractPowerSource* line = m_manager->powerSources().at(1);
    QVERIFY(!line->isPresent());
    m_bus.control(QStringLiteral("changeLinePowerPresent"), {true});
    QVERIFY(line->isPresent());
    QVERIFY(line->vendor().isEmpty());
    QVERIFY(line->model().isEmpty());
    QVERIFY(line->serial().isEmpty());
    QVERIFY(line->manufactureDate().isNull());
    // Puts the daemon back to the absent state that the first check of this test expects.
    m_bus.control(QStringLiteral("changeLinePowerPresent"), {false});
    QVERIFY(!line->isPresent());
}

// Announcements are matched against the sources found at construction. A known path gives a signal
// carrying the existing object; an unknown one gives no signal and no new object.
void TestPowerManager::sourceAnnouncements()
{
    QSignalSpy inserted(m_manager, &PowerManager::powerSourceInserted);
    QSignalSpy removed(m_manager, &PowerManager::powerSourceRemoved);
    // Unknown paths first; the known path after them arrives last.
    m_bus.control(QStringLiteral("addPowerSource"),
                  {QVariant::fromValue(QDBusObjectPath("/powerManager/other")), 1});
    m_bus.control(QStringLiteral("addPowerSource"),
                  {QVariant::fromValue(QDBusObjectPath(batteryPath)), 2});
    // Signals from one sender arrive in order, so once the battery has been announced the unknown
    // path has been handled too. A count of 1 then proves it was ignored.
    QVERIFY(inserted.wait(5000));
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(inserted.at(0).at(0).value<AbstractPowerSource*>(),
             static_cast<AbstractPowerSource*>(m_manager->primaryBattery()));
    QCOMPARE(m_manager->powerSources().size(), 2); // nothing created at run time

    m_bus.control(QStringLiteral("removePowerSource"),
                  {QVariant::fromValue(QDBusObjectPath("/powerManager/other"))});
    // The same order is used for removal: the unknown path goes first, so the line power signal
    // marks the end of both.
    m_bus.control(QStringLiteral("removePowerSource"),
                  {QVariant::fromValue(QDBusObjectPath(linePowerPath))});
    QVERIFY(removed.wait(5000));
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed.at(0).at(0).value<AbstractPowerSource*>(), m_manager->powerSources().at(1));
    QCOMPARE(m_manager->powerSources().size(), 2); // nothing deleted either
    // The daemon outlives this test, and later managers read its list of sources, so the removed
    // one is put back.
    m_bus.control(QStringLiteral("addPowerSource"),
                  {QVariant::fromValue(QDBusObjectPath(linePowerPath)), 1});
}

// "slept" is the complete participant log after the request. It is empty in the denied rows, so a
// denial must leave each participant untouched.
void TestPowerManager::suspendAnswer_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("slept");
    QTest::newRow("nothing to ask") << "empty" << "allowRequest" << QStringList();
    QTest::newRow("device shut down") << "shutdown" << "denyRequest" << QStringList();
    QTest::newRow("device killed") << "killed" << "denyRequest" << QStringList();
    QTest::newRow("applet refuses") << "appletRefuses" << "denyRequest" << QStringList();
    QTest::newRow("device refuses") << "deviceRefuses" << "denyRequest" << QStringList();
    QTest::newRow("asleep device does not block")
        << "asleep" << "allowRequest" << QStringList{"sleep applet"};
    QTest::newRow("awake and idle devices")
        << "awakeIdle" << "allowRequest" << QStringList({"sleep applet", "sleep otdr", "sleep meter"});
}

// Calls the handlers directly, without a signal from the daemon, so the log and the answer can be
// checked without waiting.
void TestPowerManager::suspendAnswer()
{
    QFETCH(QString, scenario);
    QFETCH(QString, answer);
    QFETCH(QStringList, slept);
    FakeParticipants& p = *m_participants;
    // The willing applet comes first in the list. In the row with the refusing "busy" applet the
    // log must still be empty, which shows that everyone is asked before anyone is put to sleep.
    if (scenario != "empty")
        p.addApplet("applet");
    if (scenario == "shutdown")
        p.addDevice("otdr", SleepParticipants::ShutDown);
    else if (scenario == "killed")
        p.addDevice("otdr", SleepParticipants::Killed);
    else if (scenario == "appletRefuses")
        p.addApplet("busy")->canSleep = false;
    else if (scenario == "deviceRefuses")
        p.addDevice("otdr", SleepParticipants::Awake)->canSleep = false;
    else if (scenario == "asleep")
        p.addDevice("otdr", SleepParticipants::Asleep)->canSleep = false;
    else if (scenario == "awakeIdle") {
        p.addDevice("otdr", SleepParticipants::Awake);
        p.addDevice("meter", SleepParticipants::Idle);
    }

    // The query has to agree with the answer sent for the request, and it runs before the record
    // is cleared so that it cannot add to it.
    QCOMPARE(m_manager->canSleep(), answer == "allowRequest");
    m_bus.clearCalls();
    m_manager->onSuspendRequested();
    QCOMPARE(m_bus.calls(), QStringList{QStringLiteral("/powerManager/suspend %1(u) %2")
                                            .arg(answer)
                                            .arg(m_manager->inhibitCookie())});
    QCOMPARE(p.log, slept);

    // Resume wakes only what was put to sleep.
    p.log.clear();
    // In the "asleep" row the device was not put to sleep by the manager, so only the applet is
    // woken. In "awakeIdle" the meter was Idle before and needs a reset ahead of its wake, while
    // the otdr was Awake and needs none.
    m_manager->onResuming();
    if (scenario == "asleep")
        QCOMPARE(p.log, QStringList{"wake applet"});
    if (scenario == "awakeIdle")
        QCOMPARE(p.log, QStringList({"wake applet", "wake otdr", "reset meter", "wake meter"}));
}

// The system applet is added second of three but must go to sleep last. Waking follows plain list
// order, with no special place for it.
void TestPowerManager::sleepAndWakeOrder()
{
    FakeParticipants& p = *m_participants;
    p.addApplet("otdr");
    p.m_system = &p.addApplet("system")->object;
    p.addApplet("vfl");
    m_manager->onSuspendRequested();
    QCOMPARE(p.log, QStringList({"sleep otdr", "sleep vfl", "sleep system"}));
    p.log.clear();
    m_manager->onResuming();
    QCOMPARE(p.log, QStringList({"wake otdr", "wake system", "wake vfl"}));
    p.log.clear();
    // Applets are woken again although they already were: unlike devices, they are not dropped
    // from a record after a successful wake.
    m_manager->onSuspendFailed();
    QCOMPARE(p.log, QStringList({"wake otdr", "wake system", "wake vfl"}));
}

// A device stays recorded until its wake succeeds. Here the reset fails on the first resume,
// leaving the device Asleep, and the next wake attempt has to start again from the reset.
void TestPowerManager::failedWakeIsRetriedOnNextResume()
{
    FakeParticipants& p = *m_participants;
    auto* device = p.addDevice("otdr", SleepParticipants::Idle);
    device->resetWorks = false;
    m_manager->onSuspendRequested();
    p.log.clear();
    m_manager->onResuming();
    QCOMPARE(p.log, QStringList{"reset otdr"}); // no wakeup after a failed reset
    device->resetWorks = true;
    p.log.clear();
    // A failed suspend takes the same way back as a resume, so it serves as the retry here.
    m_manager->onSuspendFailed();
    QCOMPARE(p.log, QStringList({"reset otdr", "wake otdr"}));
    QCOMPARE(device->state, int(SleepParticipants::Awake));
    p.log.clear();
    m_manager->onResuming();
    QCOMPARE(p.log, QStringList()); // woken, so no longer recorded
}

// "stateBefore" is the state at the first request and decides whether a reset is due. In the idle
// row the second request sees Asleep, yet the reset is still expected, so the first recorded state
// must not be overwritten.
void TestPowerManager::repeatedRequestKeepsSleepingDevices_data()
{
    QTest::addColumn<int>("stateBefore");
    QTest::addColumn<bool>("wakeFailsFirst");
    QTest::addColumn<QStringList>("woken");
    QTest::newRow("second request before resuming")
        << int(SleepParticipants::Awake) << false << QStringList({"wake applet", "wake otdr"});
    QTest::newRow("idle device, second request")
        << int(SleepParticipants::Idle) << false << QStringList({"wake applet", "reset otdr", "wake otdr"});
    QTest::newRow("request after a failed wake")
        << int(SleepParticipants::Awake) << true << QStringList({"wake applet", "wake otdr"});
}

// A device put to sleep by one request and not woken since is asleep when
// the next request comes; the resume after it still wakes the device.
void TestPowerManager::repeatedRequestKeepsSleepingDevices()
{
    QFETCH(int, stateBefore);
    QFETCH(bool, wakeFailsFirst);
    QFETCH(QStringList, woken);
    FakeParticipants& p = *m_participants;
    p.addApplet("applet");
    auto* device = p.addDevice("otdr", stateBefore);
    m_manager->onSuspendRequested();
    QCOMPARE(device->state, int(SleepParticipants::Asleep));
    // The failed wake leaves the device Asleep and still recorded. Wakes are then made to work
    // again, so that the final resume can succeed.
    if (wakeFailsFirst) {
        device->wakeWorks = false;
        m_manager->onSuspendFailed();
        QCOMPARE(device->state, int(SleepParticipants::Asleep));
        device->wakeWorks = true;
    }

    m_bus.clearCalls();
    m_manager->onSuspendRequested();
    QCOMPARE(m_bus.calls(), QStringList{QStringLiteral("/powerManager/suspend allowRequest(u) %1")
                                            .arg(m_manager->inhibitCookie())});
    // Drops the entries written by the requests, so that the list below holds only the resume.
    p.log.clear();
    m_manager->onResuming();
    QCOMPARE(p.log, woken);
    QCOMPARE(device->state, int(SleepParticipants::Awake));
}

// Runs the whole path: the daemon's signal reaches the manager, the participants are put to sleep
// or left alone, and the answer goes back over the bus. Three rounds cover an allowed request with
// resume, a denied one, and an allowed one whose suspend fails.
void TestPowerManager::suspendThroughTheDaemon()
{
    FakeParticipants& p = *m_participants;
    p.addApplet("otdr");
    auto* device = p.addDevice("otdr-device", SleepParticipants::Awake);
    const QString cookie = QString::number(m_manager->inhibitCookie());
    m_bus.clearCalls();

    m_bus.control(QStringLiteral("requestSuspend"));
    QTRY_COMPARE_WITH_TIMEOUT(m_bus.calls(),
                              QStringList{"/powerManager/suspend allowRequest(u) " + cookie}, 5000);
    // No wait is needed: when the answer is on record, the device must be asleep already.
    QCOMPARE(device->state, int(SleepParticipants::Asleep));
    m_bus.control(QStringLiteral("resume"));
    QTRY_COMPARE_WITH_TIMEOUT(device->state, int(SleepParticipants::Awake), 5000);

    // Set directly, so that the next request is denied without rebuilding the participants.
    device->state = SleepParticipants::ShutDown;
    m_bus.clearCalls();
    m_bus.control(QStringLiteral("requestSuspend"));
    QTRY_COMPARE_WITH_TIMEOUT(m_bus.calls(),
                              QStringList{"/powerManager/suspend denyRequest(u) " + cookie}, 5000);

    device->state = SleepParticipants::Awake;
    m_bus.clearCalls();
    m_bus.control(QStringLiteral("requestSuspend"));
    // The failure is sent only once the device is seen asleep. Otherwise the last check could pass
    // at once on the Awake state set above.
    QTRY_COMPARE_WITH_TIMEOUT(device->state, int(SleepParticipants::Asleep), 5000);
    m_bus.control(QStringLiteral("failSuspend"));
    QTRY_COMPARE_WITH_TIMEOUT(device->state, int(SleepParticipants::Awake), 5000);
}

CORVANE_TEST_MAIN(TestPowerManager)
#include "tst_powermanager.moc"
