#pragma once
// Thread: GUI thread.

#include "tessary/TessaryExport.h"

#include <QDBusConnection>
#include <QObject>

class QDBusServiceWatcher;

namespace Tessary {

/**
 * Watches one platform daemon's service name on the bus and reports when the
 * daemon goes away or comes back: a "FAILED" line on the "platform" logger
 * when it leaves, an info line when it returns, and the signals below. A
 * daemon that is replaced by a new process is reported as lost, then back.
 */
class TESSARY_EXPORT DaemonWatcher : public QObject
{
    Q_OBJECT
public:
    DaemonWatcher(const QString& service, const QString& description,
                  const QDBusConnection& connection, QObject* parent = nullptr);
    ~DaemonWatcher() override;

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
