/*
 * Manages what an interface record owns, its lock and cast object, and registers the record with a
 * device. setInfo() must precede bindToDevice(), which uses the identifier as key.
 */
#include "corvane/lib/device/DeviceInterface.h"

#include "corvane/lib/device/AbstractDevice.h"

namespace Corvane {

InterfaceLock::InterfaceLock() = default;
InterfaceLock::~InterfaceLock() = default;

InterfaceCastBase::~InterfaceCastBase() = default;

DeviceInterface::DeviceInterface()
    : m_lock(new InterfaceLock)
{
}

DeviceInterface::~DeviceInterface()
{
    delete m_lock;
    delete m_cast;
}

void DeviceInterface::setInfo(const InterfaceInfo& info)
{
    m_info = info;
}

void DeviceInterface::setCast(InterfaceCastBase* cast)
{
    // Setting the same object again must not delete it.
    if (cast == m_cast)
        return;
    delete m_cast;
    m_cast = cast;
}

void DeviceInterface::bindToDevice(AbstractDevice* device)
{
    if (device)
        device->bindInterface(m_info.identifier, this);
}

} // namespace Corvane
