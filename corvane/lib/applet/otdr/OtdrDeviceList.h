#pragma once
// Thread: GUI thread only.

#include "corvane/CorvaneExport.h"

#include <QList>

namespace Corvane {

class AbstractDevice;

/**
 * The installed devices that offer the OTDR interface, in ascending order
 * of their channel address (AbstractDevice::address(), -1 without a
 * channel); devices of equal address keep the order in which they came.
 * The list owns none of them.
 */
class CORVANE_EXPORT OtdrDeviceList
{
public:
    OtdrDeviceList();
    virtual ~OtdrDeviceList();

    /// False for null; otherwise whether the device offers
    /// "com.vexo.otdr:0.1".
    virtual bool isValidDevice(AbstractDevice* device) const;

    /// False for null, a device isValidDevice() refuses and one already
    /// listed; otherwise places it by its address and returns true.
    bool insert(AbstractDevice* device);
    /// Removes the first occurrence; false for null and an unlisted device.
    bool remove(AbstractDevice* device);

    bool contains(AbstractDevice* device) const { return m_devices.contains(device); }
    bool isEmpty() const { return m_devices.isEmpty(); }
    int size() const { return m_devices.size(); }
    /// No range check: @p i must be a valid index.
    AbstractDevice* at(int i) const { return m_devices.at(i); }
    AbstractDevice* operator[](int i) const { return m_devices.at(i); }
    AbstractDevice* value(int i, AbstractDevice* defaultValue = nullptr) const
    {
        return m_devices.value(i, defaultValue);
    }
    QList<AbstractDevice*> toList() const { return m_devices; }

private:
    QList<AbstractDevice*> m_devices;
};

} // namespace Corvane
