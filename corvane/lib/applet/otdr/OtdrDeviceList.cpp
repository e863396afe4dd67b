/*
 * Keeps the OTDR devices sorted by finding each newcomer's place on insertion, so the list needs
 * no separate sort.
 */
#include "corvane/lib/applet/otdr/OtdrDeviceList.h"

#include "corvane/lib/device/AbstractDevice.h"
#include "corvane/lib/device/otdr/IOtdr.h"

namespace Corvane {

OtdrDeviceList::OtdrDeviceList() = default;
OtdrDeviceList::~OtdrDeviceList() = default;

bool OtdrDeviceList::isValidDevice(AbstractDevice* device) const
{
    return device && device->implements(MetaInterface<IOtdr>::identifier());
}

bool OtdrDeviceList::insert(AbstractDevice* device)
{
    if (!device || !isValidDevice(device) || m_devices.contains(device))
        return false;
    const int address = device->address();
    int position = 0;
    // Stepping past equal addresses puts the newcomer behind them: with 1, 3, 3, 5 listed, a
    // device of address 3 goes to position 3.
    while (position < m_devices.size() && m_devices.at(position)->address() <= address)
        ++position;
    m_devices.insert(position, device);
    return true;
}

bool OtdrDeviceList::remove(AbstractDevice* device)
{
    if (!device)
        return false;
    return m_devices.removeOne(device);
}

} // namespace Corvane
