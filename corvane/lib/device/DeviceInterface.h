#pragma once
// Thread: GUI thread. Interface records live exactly as long as their device.

#include "corvane/CorvaneExport.h"

#include <QObject>
#include <QString>

namespace Corvane {

class AbstractDevice;

/// The identity record of an interface.
struct CORVANE_EXPORT InterfaceInfo
{
    QString identifier;  ///< name, ":", version; the key the device registers it under
    QString name;
    QString version;
    QString description;
};

/**
 * The ownership token of one device interface. The owner is the shared data
 * block of a device handle (so every copy of one handle is the same owner),
 * or null when the interface is free. Only a token: nothing stops a caller
 * from using the device without it.
 */
class CORVANE_EXPORT InterfaceLock : public QObject
{
    Q_OBJECT

public:
    InterfaceLock();
    ~InterfaceLock() override;

    const void* owner() const { return m_owner; }
    void setOwner(const void* owner) { m_owner = owner; }
    bool isFree() const { return m_owner == nullptr; }

private:
    const void* m_owner = nullptr;
};

/// Untyped base of the objects that turn a device into an interface pointer.
class CORVANE_EXPORT InterfaceCastBase
{
public:
    virtual ~InterfaceCastBase();
};

template<class I>
class AbstractInterfaceCast : public InterfaceCastBase
{
public:
    /// The device as an I pointer; null when the device is null or no I.
    virtual I* toInterface(AbstractDevice* device) const = 0;
};

/**
 * One interface offered by one device: its identity, its lock and its cast
 * object. Owned by the device (deleted with it); owns its lock and its cast.
 */
class CORVANE_EXPORT DeviceInterface
{
public:
    DeviceInterface();
    ~DeviceInterface();
    DeviceInterface(const DeviceInterface&) = delete;
    DeviceInterface& operator=(const DeviceInterface&) = delete;

    const InterfaceInfo& info() const { return m_info; }
    InterfaceLock* lock() const { return m_lock; }
    InterfaceCastBase* cast() const { return m_cast; }
    bool isBound() const { return m_cast != nullptr; }

    void setInfo(const InterfaceInfo& info);
    /// Stores the cast object and takes it over; a cast object set earlier
    /// is deleted (it is owned, so replacing it must not leak it).
    void setCast(InterfaceCastBase* cast);
    /// Registers this interface on the device under info().identifier.
    void bindToDevice(AbstractDevice* device);

private:
    InterfaceInfo m_info;
    InterfaceLock* m_lock;
    InterfaceCastBase* m_cast = nullptr;
};

} // namespace Corvane
