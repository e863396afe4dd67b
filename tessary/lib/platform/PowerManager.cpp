/*
 * Answers the power daemon's suspend requests and keeps the list of power sources the daemon
 * names. Construction connects the signals, creates the proxies, then obtains an inhibitor cookie
 * that accompanies every allow or deny reply. A request enters onSuspendRequested(), which
 * consults canSleep(), puts applets and then devices to sleep and notes each device's previous
 * state in m_sleepingDevices. A resume and a failed suspend both lead to wakeParticipants(), which
 * uses those notes to decide how each device is brought back.
 */
#include "tessary/lib/platform/PowerManager.h"

#include "tessary/lib/platform/Battery.h"
#include "tessary/lib/platform/DaemonProxy.h"
#include "tessary/lib/platform/DaemonWatcher.h"
#include "tessary/lib/platform/LinePower.h"
#include "tessary/lib/platform/SleepParticipants.h"

#include "corvane/lib/core/Log.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMetaType>

namespace Tessary {

namespace {
const QString powerService = QStringLiteral("com.vexo.Tessary.PowerManager");
// Several objects share an interface: battery and line power use the source interface, while
// suspend, shutdown and restart use the action interface. The object path tells them apart.
const char* const managerInterface = "com.vexo.Tessary.PowerManager";
const char* const sourceInterface = "com.vexo.Tessary.PowerSource";
const char* const actionInterface = "com.vexo.Tessary.PowerAction";
} // namespace

PowerManager::PowerManager(SleepParticipants* participants, QObject* parent)
    : Corvane::AbstractPowerManager(parent)
    , m_participants(participants)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    // The watcher follows the daemon's name before anything asks the bus
    // for its owner.
    m_watcher = new DaemonWatcher(powerService, QStringLiteral("power daemon"), bus, this);
    connect(m_watcher, &DaemonWatcher::daemonReturned, this, &PowerManager::onDaemonReturned);
    // Then the signals: the connection then follows the daemon's name and
    // knows its owner, which each proxy below would otherwise ask the bus
    // for, one blocking call each.
    const QString managerPath = QStringLiteral("/powerManager");
    const QString suspendPath = QStringLiteral("/powerManager/suspend");
    subscribe(bus, managerPath, managerInterface, "powerSourceAdded", SLOT(onPowerSourceAdded(QDBusObjectPath)));
    subscribe(bus, managerPath, managerInterface, "powerSourceRemoved", SLOT(onPowerSourceRemoved(QDBusObjectPath)));
    subscribe(bus, managerPath, managerInterface, "resuming", SLOT(onResuming()));
    subscribe(bus, suspendPath, actionInterface, "requested", SLOT(onSuspendRequested()));
    subscribe(bus, suspendPath, actionInterface, "requestFailed", SLOT(onSuspendFailed()));

    m_manager = new DaemonProxy(powerService, managerPath, managerInterface, bus, this);
    m_battery = new DaemonProxy(powerService, QStringLiteral("/powerManager/battery"),
                                sourceInterface, bus, this);
    m_linePower = new DaemonProxy(powerService, QStringLiteral("/powerManager/linePower"),
                                  sourceInterface, bus, this);
    m_suspend = new DaemonProxy(powerService, suspendPath, actionInterface, bus, this);
    m_shutdown = new DaemonProxy(powerService, QStringLiteral("/powerManager/shutdown"),
                                 actionInterface, bus, this);
    m_restart = new DaemonProxy(powerService, QStringLiteral("/powerManager/restart"),
                                actionInterface, bus, this);

    CLOG(DEBUG, "platform") << "powerManager.isValid =" << m_manager->isValid();
    m_watcher->takeAvailabilityFrom(m_manager);

    // These two calls come last because they go through m_suspend and m_manager, which must exist
    // by then.
    registerInhibitor();
    discoverPowerSources();
}

PowerManager::~PowerManager() = default;

// The slot arrives as the text made by SLOT(), so Qt matches its name and argument types at run
// time; renaming a slot without changing that text compiles but ends in the log message here. A
// failure is not passed on, and the manager carries on without that signal.
void PowerManager::subscribe(QDBusConnection& bus, const QString& path, const char* interface, const char* signal,
                             const char* slot)
{
    if (!bus.connect(powerService, path, QLatin1String(interface), QLatin1String(signal), this, slot))
        CLOG(ERROR, "platform") << QStringLiteral("FAILED to subscribe to %1 %2: %3")
                                       .arg(path, QLatin1String(signal), bus.lastError().message());
}

// Stores the daemon's new cookie, or 0 after an error or a reply of another shape. The old cookie
// is overwritten in either case, so one from a previous daemon process is not used again.
void PowerManager::registerInhibitor()
{
    const QDBusMessage reply = m_suspend->callMethod(
        QStringLiteral("inhibit"), {QStringLiteral("tessary"), QStringLiteral("devices")});
    // The type is compared exactly because toUInt() also converts other types: a reply holding the
    // text "7" would otherwise pass as cookie 7.
    const bool valid = reply.type() == QDBusMessage::ReplyMessage
                       && reply.arguments().size() == 1
                       && reply.arguments().constFirst().userType() == QMetaType::UInt;
    const quint32 value = valid ? reply.arguments().constFirst().toUInt() : 0;
    CLOG(DEBUG, "platform") << "inhibit reply.isValid =" << valid << " reply.value =" << value;
    m_cookie = value;
}

// Runs once, from the constructor, and fills m_sources, m_batteries and m_sourcesByPath in the
// order of the daemon's reply. An unusable reply leaves all three empty.
void PowerManager::discoverPowerSources()
{
    const QDBusMessage reply = m_manager->callMethod(QStringLiteral("sources"));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1)
        return;
    const QVariant answer = reply.arguments().constFirst();
    QList<QDBusObjectPath> paths;
    // The list can arrive still marshalled, as a QDBusArgument, or already converted. For the
    // marshalled form the signature must be "ao", an array of object paths, before the extraction
    // below can be relied on to produce paths.
    if (answer.userType() == qMetaTypeId<QDBusArgument>()) {
        const QDBusArgument argument = answer.value<QDBusArgument>();
        if (argument.currentSignature() != QLatin1String("ao")) {
            CLOG(ERROR, "platform")
                << QStringLiteral("FAILED to read the power sources: the reply is (%1), not ao")
                       .arg(argument.currentSignature());
            return;
        }
        argument >> paths;
    } else if (answer.canConvert<QList<QDBusObjectPath>>()) {
        paths = answer.value<QList<QDBusObjectPath>>();
    } else {
        return;
    }

    for (const QDBusObjectPath& objectPath : qAsConst(paths)) {
        const QString path = objectPath.path();
        // This proxy serves only to read the type and is gone at the end of the iteration.
        DaemonProxy source(powerService, path, sourceInterface, m_manager->connection());
        const QVariant typeValue = source.readProperty(QStringLiteral("type"));
        bool ok = false;
        const int type = typeValue.toInt(&ok);
        // toInt() returns 0 when it fails, which could pass for a real type number, so the flag
        // decides. One unreadable source is skipped without giving up the rest.
        if (!typeValue.isValid() || !ok)
            continue;

        Corvane::AbstractPowerSource* created = nullptr;
        if (type == Corvane::AbstractPowerSource::LinePower) {
            created = new LinePower(this);
        } else if (type == Corvane::AbstractPowerSource::Battery) {
            auto* battery = new Battery(this);
            m_batteries.append(battery);
            created = battery;
        } else {
            // A source of another type is recorded nowhere, so later added or removed signals for
            // its path emit nothing.
            continue;
        }
        created->setObjectName(path);
        m_sources.append(created);
        m_sourcesByPath.insert(path, created);
    }
}

QList<Corvane::AbstractPowerSource*> PowerManager::powerSources() const
{
    return m_sources;
}

QList<Corvane::AbstractBattery*> PowerManager::batteries() const
{
    return m_batteries;
}

// The first battery in the daemon's order counts as primary; null when no battery was discovered.
Corvane::AbstractBattery* PowerManager::primaryBattery() const
{
    return m_batteries.isEmpty() ? nullptr : m_batteries.constFirst();
}

// Only asks and changes nothing, stopping at the first refusal. Applets are asked before devices.
bool PowerManager::canSleep() const
{
    if (!m_participants)
        return true;
    const QList<QObject*> applets = m_participants->applets();
    for (QObject* applet : applets) {
        if (!m_participants->appletCanSleep(applet))
            return false;
    }
    const QList<QObject*> devices = m_participants->devices();
    for (QObject* device : devices) {
        const int state = m_participants->deviceState(device);
        // A device already asleep is not asked, so it cannot block a second request that comes
        // before the resume.
        if (state == SleepParticipants::Asleep)
            continue;
        if (!m_participants->deviceCanSleep(device))
            return false;
        // These two states refuse the suspend even when the device itself says it can sleep. With
        // devices Awake, Asleep and Killed, the first is asked, the second is skipped and the
        // third makes the result false.
        if (state == SleepParticipants::ShutDown || state == SleepParticipants::Killed)
            return false;
    }
    return true;
}

// Each request gets one reply. The permission is sent only after all the sleep calls have
// returned, because the daemon may suspend as soon as it has it.
void PowerManager::onSuspendRequested()
{
    CLOG(TRACE, "platform") << "suspend requested";
    if (!canSleep()) {
        m_suspend->callMethod(QStringLiteral("denyRequest"), {m_cookie});
        return;
    }

    CLOG(INFO, "platform") << "putting applets to sleep";
    if (m_participants) {
        QObject* systemApplet = m_participants->systemApplet();
        const QList<QObject*> applets = m_participants->applets();
        for (QObject* applet : applets) {
            // The system applet is also in this list; skipping it here lets it go to sleep last,
            // and only once.
            if (applet != systemApplet)
                m_participants->sleepApplet(applet);
        }
        if (systemApplet)
            m_participants->sleepApplet(systemApplet);
    }

    CLOG(INFO, "platform") << "putting devices to sleep";
    if (m_participants) {
        const QList<QObject*> devices = m_participants->devices();
        // A device recorded by an earlier suspend that has not been woken (a
        // second request before "resuming", or a failed wake) is asleep now:
        // it stays recorded, or no resume would wake it. Devices that are gone
        // are forgotten.
        for (auto entry = m_sleepingDevices.begin(); entry != m_sleepingDevices.end();) {
            // Only the pointer is compared, so a device that no longer exists is not touched.
            // erase() already yields the next entry, hence no increment in that branch.
            if (devices.contains(entry.key()))
                ++entry;
            else
                entry = m_sleepingDevices.erase(entry);
        }
        for (QObject* device : devices) {
            const int state = m_participants->deviceState(device);
            // Skipping sleeping devices protects the earlier record. If a first request stored
            // Idle (0) and a second finds the device Asleep (2), the entry stays 0; storing 2
            // would match neither branch of wakeParticipants(), and the device would not be woken.
            if (state != SleepParticipants::Awake && state != SleepParticipants::Idle)
                continue;
            m_sleepingDevices.insert(device, state);
            m_participants->sleepDevice(device);
        }
    }

    m_suspend->callMethod(QStringLiteral("allowRequest"), {m_cookie});
}

// Walks the current devices, not the record, so a stale pointer left in m_sleepingDevices is not
// handed to the participants. Devices without an entry were not put to sleep here and are left
// alone.
void PowerManager::wakeParticipants()
{
    if (!m_participants)
        return;
    const QList<QObject*> devices = m_participants->devices();
    for (QObject* device : devices) {
        const auto entry = m_sleepingDevices.constFind(device);
        if (entry == m_sleepingDevices.constEnd())
            continue;
        bool woken = false;
        // A device that was Idle is reset first and woken only if the reset succeeds; one that was
        // Awake is woken directly.
        if (entry.value() == SleepParticipants::Idle) {
            woken = m_participants->resetDevice(device);
            if (woken)
                woken = m_participants->wakeDevice(device);
        } else if (entry.value() == SleepParticipants::Awake) {
            woken = m_participants->wakeDevice(device);
        }
        // A failed wake keeps its entry, so the next resume or failed suspend tries again. The
        // removal invalidates the iterator, which is not used afterwards; the loop itself runs
        // over the separate device list.
        if (woken)
            m_sleepingDevices.remove(device);
    }
}

// No record is kept for applets, so each one gets a wake call, whether or not a suspend put it to
// sleep. Applets come before devices, as they do when going to sleep.
void PowerManager::onResuming()
{
    CLOG(TRACE, "platform") << "resuming";
    CLOG(INFO, "platform") << "waking applets";
    if (m_participants) {
        const QList<QObject*> applets = m_participants->applets();
        for (QObject* applet : applets)
            m_participants->wakeApplet(applet);
    }
    CLOG(INFO, "platform") << "waking devices";
    wakeParticipants();
}

// A suspend can still fail after it was allowed, with everything already asleep, so this wakes the
// same participants as onResuming().
void PowerManager::onSuspendFailed()
{
    CLOG(TRACE, "platform") << "suspend request failed";
    if (m_participants) {
        const QList<QObject*> applets = m_participants->applets();
        for (QObject* applet : applets)
            m_participants->wakeApplet(applet);
    }
    wakeParticipants();
}

// Looks the path up among the sources found at construction and creates nothing; an unknown path
// is only logged.
void PowerManager::onPowerSourceAdded(const QDBusObjectPath& path)
{
    CLOG(TRACE, "platform") << QStringLiteral("power source added %1").arg(path.path());
    if (Corvane::AbstractPowerSource* source = m_sourcesByPath.value(path.path()))
        emit powerSourceInserted(source);
}

// The source object stays in the lists and the hash, so its pointer remains usable and the same
// object is announced if the source comes back.
void PowerManager::onPowerSourceRemoved(const QDBusObjectPath& path)
{
    CLOG(TRACE, "platform") << QStringLiteral("power source removed %1").arg(path.path());
    if (Corvane::AbstractPowerSource* source = m_sourcesByPath.value(path.path()))
        emit powerSourceRemoved(source);
}

void PowerManager::onDaemonReturned()
{
    // A new daemon process knows nothing of the old inhibitor: without a new
    // one it would suspend without asking.
    CLOG(INFO, "platform") << "registering the suspend inhibitor with the returned power daemon";
    registerInhibitor();
    // registerInhibitor() returns nothing; a cookie of 0 is its only sign of failure.
    if (m_cookie == 0)
        CLOG(ERROR, "platform") << "FAILED to register the suspend inhibitor again";
}

} // namespace Tessary
