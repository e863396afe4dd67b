#pragma once
// Thread: GUI thread only. The interface lock orders applets, not threads.

#include "corvane/CorvaneExport.h"
#include "corvane/lib/device/AbstractDevice.h"

#include <QExplicitlySharedDataPointer>
#include <QList>
#include <QPointer>
#include <QSharedData>

namespace Corvane {

/**
 * One recorded connection. Sender and receiver are guarded pointers: an
 * object deleted while its record remains turns the record dead (null), and
 * dead records are dropped at the next operation of their manager. The
 * signature texts are compared by address and must outlive the record
 * (SIGNAL() and SLOT() literals do).
 */
struct CORVANE_EXPORT Connection
{
    QPointer<const QObject> sender;
    const char* signal = nullptr;
    QPointer<const QObject> receiver;
    const char* method = nullptr;
    Qt::ConnectionType type = Qt::AutoConnection;

    bool isAlive() const { return !sender.isNull() && !receiver.isNull(); }
    /// Sender, signal, receiver and method equal as pointers; the type is
    /// not compared.
    bool operator==(const Connection& other) const;
};

/**
 * Records the connections between a device and its user so that they can be
 * switched on and off as a whole: on while the user holds the device's
 * interface lock, off otherwise. The disconnect forms mirror the wildcard
 * forms of QObject::disconnect: a part not given matches everything, among
 * the records and among the live connections.
 */
class CORVANE_EXPORT DeviceConnectionManager
{
public:
    DeviceConnectionManager();
    ~DeviceConnectionManager();

    bool isEnabled() const { return m_enabled; }
    /// Switching on makes every record (last to first), switching off cuts
    /// every record (last to first); a record that fails is forgotten.
    void setEnabled(bool enabled);

    /// Records the connection; makes it when enabled and returns the result.
    /// False, recording nothing, for a null sender or receiver; false when
    /// disabled.
    bool connect(const QObject* sender, const char* signal, const QObject* receiver,
                 const char* method, Qt::ConnectionType type = Qt::AutoConnection);
    bool disconnect(const QObject* sender, const char* signal, const QObject* receiver,
                    const char* method);
    bool disconnect(QObject* sender);
    bool disconnect(QObject* sender, const char* signal);
    bool disconnect(QObject* sender, const QObject* receiver);
    bool disconnect(QObject* sender, const char* signal, const QObject* receiver);
    bool disconnect(QObject* sender, const QObject* receiver, const char* method);
    /// Cuts every record (enabled or not), first to last, then forgets all.
    void clear();

    /// The live records, in the order recorded.
    QList<Connection> records() const;

private:
    void dropDead();
    // Forgets the records that match; a null part matches everything.
    void forget(const QObject* sender, const char* signal, const QObject* receiver,
                const char* method);

    QList<Connection> m_records;
    bool m_enabled = false;
};

/// Untyped base of device handles.
class CORVANE_EXPORT DeviceHandle
{
public:
    /// The device's interface registered under the identifier; null when
    /// the device is null or does not have it.
    DeviceInterface* interface(AbstractDevice* device, const QString& identifier) const;
};

/**
 * The data block that copies of one handle share. The block, not a handle
 * object, is the owner token stored in the interface lock: every copy of a
 * handle is the same owner, and a handle made elsewhere is a different one.
 * The device and the lock are guarded: when the device is deleted first the
 * handle sees no device, no interface and no lock.
 */
template<class I>
class DeviceHandleData : public QSharedData
{
public:
    DeviceHandleData() = default;
    DeviceHandleData(const DeviceHandleData&) = delete;
    DeviceHandleData& operator=(const DeviceHandleData&) = delete;

    ~DeviceHandleData()
    {
        // The last handle of the owning block gives the lock back, and with
        // it the live connections: the device's signals reach only the
        // holder of the lock.
        release();
    }

    bool owns() const { return lock && lock->owner() == this; }

    void release()
    {
        if (owns() || !lock) {
            connections.setEnabled(false);
            if (lock)
                lock->setOwner(nullptr);
        }
        lockedInterface = nullptr;
    }

    QPointer<AbstractDevice> device;
    // Identity of the device given to bindDevice, never dereferenced: tells
    // a bound device that has gone from no device at all.
    const AbstractDevice* boundAddress = nullptr;
    QPointer<InterfaceLock> lock;
    I* lockedInterface = nullptr;
    I* boundInterface = nullptr;
    DeviceConnectionManager connections;
};

/**
 * A handle on one interface I of a device. Copies share one data block.
 *
 * Bound: device, interface and lock known; recorded connections off.
 * Locked: the block owns the interface's lock; recorded connections on.
 * A lock owned by another handle makes the interface busy for this one.
 * Only the owner (this handle or a copy of it) releases the lock; the last
 * copy of an owning handle releases it when it goes.
 */
template<class I>
class Device : public DeviceHandle
{
public:
    explicit Device(AbstractDevice* device = nullptr)
        : d(new DeviceHandleData<I>)
    {
        bindDevice(device);
    }

    /// Binds the handle to the device (null: to no device) without taking
    /// the lock. A handle that shares its block with copies leaves them as
    /// they are (lock, connections) and continues on a block of its own.
    void bindDevice(AbstractDevice* device)
    {
        if (device == d->boundAddress && (device == nullptr || !d->device.isNull()))
            return;

        if (d->ref.loadRelaxed() > 1) {
            // The connections recorded so far belong to the other copies.
            d = new DeviceHandleData<I>;
        } else {
            d->release();
            d->connections.clear();
        }

        d->device = device;
        d->boundAddress = device;
        d->lock = nullptr;
        d->lockedInterface = nullptr;
        d->boundInterface = nullptr;
        if (!device)
            return;
        DeviceInterface* deviceInterface = interface(device, MetaInterface<I>::identifier());
        if (!deviceInterface)
            return;
        if (auto* cast = dynamic_cast<AbstractInterfaceCast<I>*>(deviceInterface->cast()))
            d->boundInterface = cast->toInterface(device);
        d->lock = deviceInterface->lock();
    }

    /// Takes the lock; true when this handle holds it afterwards. False when
    /// no device is bound or another handle holds the lock (busy).
    bool lock()
    {
        if (!d->lock || d->device.isNull()) {
            d->lockedInterface = nullptr;
            return false;
        }
        if (d->owns())
            return true;
        if (!d->lock->isFree()) {
            d->lockedInterface = nullptr;
            d->connections.setEnabled(false);
            return false;
        }
        d->lock->setOwner(d.data());
        d->lockedInterface = d->boundInterface;
        d->connections.setEnabled(true);
        return true;
    }

    /// Gives the lock back when this handle owns it; the locked interface
    /// is cleared in any case. Never clears another handle's lock.
    void unlock() { d->release(); }

    bool isLocked() const { return lockedInterface() != nullptr; }
    AbstractDevice* device() const { return d->device.data(); }
    I* boundInterface() const { return d->device.isNull() ? nullptr : d->boundInterface; }
    I* lockedInterface() const
    {
        return (!d->device.isNull() && d->owns()) ? d->lockedInterface : nullptr;
    }
    DeviceConnectionManager& connections() { return d->connections; }
    const DeviceConnectionManager& connections() const { return d->connections; }

private:
    QExplicitlySharedDataPointer<DeviceHandleData<I>> d;
};

} // namespace Corvane
