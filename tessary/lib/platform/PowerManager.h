#pragma once
// Thread: GUI thread; D-Bus signals arrive through its event loop.

#include "tessary/TessaryExport.h"

#include "corvane/lib/platform/AbstractPowerManager.h"

#include <QDBusObjectPath>
#include <QHash>

class QDBusConnection;

namespace Tessary {

class DaemonProxy;
class DaemonWatcher;
class SleepParticipants;

/**
 * Client of the platform's power daemon ("com.vexo.Tessary.PowerManager" on
 * the system bus). At construction it registers an inhibitor, so the daemon
 * asks before it suspends, and discovers the power sources, which it owns.
 * A suspend request is allowed when every applet and device of the
 * participants can sleep (they are then put to sleep) and denied otherwise;
 * "resuming" or "requestFailed" wakes what was put to sleep. When the daemon
 * is replaced by a new process the inhibitor is registered again.
 *
 * The participants are not owned and must outlive the manager; without
 * participants there is nothing to ask and every request is allowed.
 */
class TESSARY_EXPORT PowerManager : public Corvane::AbstractPowerManager
{
    Q_OBJECT
public:
    explicit PowerManager(SleepParticipants* participants = nullptr, QObject* parent = nullptr);
    ~PowerManager() override;

    QList<Corvane::AbstractPowerSource*> powerSources() const override;
    QList<Corvane::AbstractBattery*> batteries() const override;
    Corvane::AbstractBattery* primaryBattery() const override;

    /// Whether every applet and device can sleep now.
    bool canSleep() const;

    /// The cookie of the registered inhibitor; 0 while none is registered.
    quint32 inhibitCookie() const { return m_cookie; }
    /// Reports the power daemon leaving and returning to the bus.
    DaemonWatcher* daemonWatcher() const { return m_watcher; }

public slots:
    void onSuspendRequested();
    void onSuspendFailed();
    void onResuming();
    void onPowerSourceAdded(const QDBusObjectPath& path);
    void onPowerSourceRemoved(const QDBusObjectPath& path);

private slots:
    void onDaemonReturned();

private:
    void subscribe(QDBusConnection& bus, const QString& path, const char* interface, const char* signal,
                   const char* slot);
    void registerInhibitor();
    void discoverPowerSources();
    void wakeParticipants();

    DaemonProxy* m_manager = nullptr;
    DaemonProxy* m_battery = nullptr;
    DaemonProxy* m_linePower = nullptr;
    DaemonProxy* m_suspend = nullptr;
    DaemonProxy* m_shutdown = nullptr;
    DaemonProxy* m_restart = nullptr;
    QList<Corvane::AbstractPowerSource*> m_sources;
    QList<Corvane::AbstractBattery*> m_batteries;
    QHash<QString, Corvane::AbstractPowerSource*> m_sourcesByPath;
    /// Devices put to sleep by allowed suspends and not woken since, with their state before.
    QHash<QObject*, int> m_sleepingDevices;
    quint32 m_cookie = 0;
    SleepParticipants* m_participants = nullptr;
    DaemonWatcher* m_watcher = nullptr;
};

} // namespace Tessary
