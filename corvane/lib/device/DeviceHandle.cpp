/*
 * Keeps a list of signal connections that can be made or cut together, so that a handle's
 * connections follow its lock. connect() adds a record and makes the connection if the manager is
 * on; setEnabled() replays the list, and the disconnect forms remove matching records before
 * cutting the live connections. Dead records are weeded out before the list is matched or
 * replayed, because a null end can be neither connected nor compared reliably.
 */
#include "corvane/lib/device/DeviceHandle.h"

namespace Corvane {

bool Connection::operator==(const Connection& other) const
{
    // Two dead records with the same signal and method would compare equal, as their ends are all
    // null.
    return sender.data() == other.sender.data() && signal == other.signal
        && receiver.data() == other.receiver.data() && method == other.method;
}

DeviceConnectionManager::DeviceConnectionManager() = default;
DeviceConnectionManager::~DeviceConnectionManager() = default;

void DeviceConnectionManager::dropDead()
{
    m_records.erase(std::remove_if(m_records.begin(), m_records.end(),
                                   [](const Connection& c) { return !c.isAlive(); }),
                    m_records.end());
}

void DeviceConnectionManager::forget(const QObject* sender, const char* signal,
                                     const QObject* receiver, const char* method)
{
    m_records.erase(std::remove_if(m_records.begin(), m_records.end(),
                                   [=](const Connection& c) {
                                       // With only a sender given, every record of that sender
                                       // goes. Four null parts would empty the list, which is why
                                       // the wildcard disconnect forms turn away a null sender
                                       // first.
                                       return (!sender || c.sender.data() == sender)
                                           && (!signal || c.signal == signal)
                                           && (!receiver || c.receiver.data() == receiver)
                                           && (!method || c.method == method);
                                   }),
                    m_records.end());
}

void DeviceConnectionManager::setEnabled(bool enabled)
{
    // Replaying the list while already on would connect each pair a second time, and each signal
    // would then arrive twice.
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    // Records whose sender or receiver has gone cannot be made or cut.
    dropDead();
    // Walking down keeps removal simple: taking out index 2 of 4 shifts only index 3, which has
    // been handled.
    for (int i = m_records.size() - 1; i >= 0; --i) {
        const Connection& c = m_records.at(i);
        const bool ok = enabled
            ? bool(QObject::connect(c.sender.data(), c.signal, c.receiver.data(), c.method, c.type))
            : QObject::disconnect(c.sender.data(), c.signal, c.receiver.data(), c.method);
        if (!ok)
            m_records.removeAt(i);
    }
}

bool DeviceConnectionManager::connect(const QObject* sender, const char* signal,
                                      const QObject* receiver, const char* method,
                                      Qt::ConnectionType type)
{
    if (!sender || !receiver)
        return false;
    dropDead();
    Connection c;
    c.sender = sender;
    c.signal = signal;
    c.receiver = receiver;
    c.method = method;
    c.type = type;
    m_records.append(c);
    // The record stays although the result is false; setEnabled(true) makes the connection later.
    if (!m_enabled)
        return false;
    return bool(QObject::connect(sender, signal, receiver, method, type));
}

bool DeviceConnectionManager::disconnect(const QObject* sender, const char* signal,
                                         const QObject* receiver, const char* method)
{
    dropDead();
    Connection c;
    c.sender = sender;
    c.signal = signal;
    c.receiver = receiver;
    c.method = method;
    // Removes duplicates of the record too, just as QObject::disconnect cuts every duplicate
    // connection. The type left at its default plays no part in the match.
    m_records.removeAll(c);
    return QObject::disconnect(sender, signal, receiver, method);
}

bool DeviceConnectionManager::disconnect(QObject* sender)
{
    if (!sender)
        return false;
    dropDead();
    forget(sender, nullptr, nullptr, nullptr);
    return QObject::disconnect(sender, nullptr, nullptr, nullptr);
}

bool DeviceConnectionManager::disconnect(QObject* sender, const char* signal)
{
    if (!sender)
        return false;
    dropDead();
    forget(sender, signal, nullptr, nullptr);
    return QObject::disconnect(sender, signal, nullptr, nullptr);
}

bool DeviceConnectionManager::disconnect(QObject* sender, const QObject* receiver)
{
    if (!sender)
        return false;
    dropDead();
    forget(sender, nullptr, receiver, nullptr);
    return QObject::disconnect(sender, nullptr, receiver, nullptr);
}

bool DeviceConnectionManager::disconnect(QObject* sender, const char* signal, const QObject* receiver)
{
    if (!sender)
        return false;
    dropDead();
    forget(sender, signal, receiver, nullptr);
    return QObject::disconnect(sender, signal, receiver, nullptr);
}

bool DeviceConnectionManager::disconnect(QObject* sender, const QObject* receiver, const char* method)
{
    if (!sender)
        return false;
    dropDead();
    forget(sender, nullptr, receiver, method);
    return QObject::disconnect(sender, nullptr, receiver, method);
}

void DeviceConnectionManager::clear()
{
    // Leaves m_enabled as it is, so a manager that is on makes the next recorded connection at
    // once.
    for (const Connection& c : qAsConst(m_records)) {
        if (c.isAlive())
            QObject::disconnect(c.sender.data(), c.signal, c.receiver.data(), c.method);
    }
    m_records.clear();
}

QList<Connection> DeviceConnectionManager::records() const
{
    QList<Connection> live;
    // Being const, this skips dead records without dropping them.
    for (const Connection& c : m_records) {
        if (c.isAlive())
            live.append(c);
    }
    return live;
}

DeviceInterface* DeviceHandle::interface(AbstractDevice* device, const QString& identifier) const
{
    return device ? device->interface(identifier) : nullptr;
}

} // namespace Corvane
