#pragma once
// Thread: GUI thread.

#include "tessary/TessaryExport.h"

#include <QDBusConnection>
#include <QObject>

class QDBusAbstractInterface;
class QDBusServiceWatcher;

namespace Tessary {

/**
 * Watches one platform daemon's service name on the bus and reports when the
 * daemon goes away or comes back: a "FAILED" line on the "platform" logger
 * when it leaves, an info line when it returns, and the signals below. A
 * daemon that is replaced by a new process is reported as lost, then back.
 *
 * The watcher waits for no reply of the bus itself: whether the daemon is
 * there at first comes from a proxy of its service made right after the
 * watcher (takeAvailabilityFrom()). That proxy asks the bus for the name's
 * owner once the watcher already follows the name, so a change in between
 * still reaches the watcher as a signal, and the question is asked once.
 */
class TESSARY_EXPORT DaemonWatcher : public QObject
{
    Q_OBJECT
public:
    DaemonWatcher(const QString& service, const QString& description,
                  const QDBusConnection& connection, QObject* parent = nullptr);
    ~DaemonWatcher() override;

    /// Takes whether the daemon is there from @p proxy, a proxy of the same
    /// service made after this watcher (the owner it found when it was made);
    /// logs a warning when the daemon is absent. Call it once, right after
    /// making the proxy.
    void takeAvailabilityFrom(const QDBusAbstractInterface* proxy);

    QString service() const { return m_service; }
    /// Whether the daemon owned its name when last heard of.
    bool isAvailable() const { return m_available; }

signals:
    void daemonLost();
    void daemonReturned();
    void availableChanged(bool available);

private slots:
    void onOwnerChanged(const QString& service, const QString& oldOwner, const QString& newOwner);

private:
    QString m_service;
    QString m_description;
    QDBusServiceWatcher* m_watcher = nullptr;
    bool m_available = false;
};

} // namespace Tessary
