/*
 * Keeps one flag for whether a daemon owns its bus name and turns changes of owner into log lines
 * and signals. The flag starts false, is set once from a proxy, and then follows the owner-changed
 * signal. Signals are emitted only when the flag flips, so repeated news of the same state stays
 * silent.
 */
#include "tessary/lib/platform/DaemonWatcher.h"

#include "corvane/lib/core/Log.h"

#include <QDBusAbstractInterface>
#include <QDBusServiceWatcher>

namespace Tessary {

DaemonWatcher::DaemonWatcher(const QString& service, const QString& description,
                             const QDBusConnection& connection, QObject* parent)
    : QObject(parent)
    , m_service(service)
    , m_description(description)
    , m_watcher(new QDBusServiceWatcher(service, connection,
                                        QDBusServiceWatcher::WatchForOwnerChange, this))
{
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            &DaemonWatcher::onOwnerChanged);
}

DaemonWatcher::~DaemonWatcher() = default;

void DaemonWatcher::takeAvailabilityFrom(const QDBusAbstractInterface* proxy)
{
    // A null proxy, or one made for another service, counts as absent.
    m_available = proxy && proxy->service() == m_service && proxy->isValid();
    if (!m_available)
        CLOG(WARNING, "platform")
            << QStringLiteral("failed to find the %1 %2 on the system bus").arg(m_description, m_service);
}

void DaemonWatcher::onOwnerChanged(const QString& service, const QString& oldOwner,
                                   const QString& newOwner)
{
    if (service != m_service)
        return;
    // A direct handover from owner ":1.5" to ":1.9" passes both blocks: this one clears the flag,
    // which lets the next one set it again. A first owner has an empty old name and skips this
    // block.
    if (!oldOwner.isEmpty() && m_available) {
        m_available = false;
        CLOG(ERROR, "platform")
            << QStringLiteral("FAILED: %1 %2 left the system bus").arg(m_description, m_service);
        // The flag is changed before the signals go out, so a directly connected slot that asks
        // isAvailable() sees the new state.
        emit daemonLost();
        emit availableChanged(false);
    }
    if (!newOwner.isEmpty() && !m_available) {
        m_available = true;
        CLOG(INFO, "platform")
            << QStringLiteral("%1 %2 is on the system bus again").arg(m_description, m_service);
        emit daemonReturned();
        emit availableChanged(true);
    }
}

} // namespace Tessary
