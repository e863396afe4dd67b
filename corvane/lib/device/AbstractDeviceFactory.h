#pragma once
// Thread: GUI thread (the host calls create and destroy inside a loader command).

#include "corvane/CorvaneExport.h"
#include "corvane/lib/core/Easylogging.h"
#include "corvane/lib/core/Settings.h"
#include "corvane/lib/core/plugin/IDeviceFactory.h"

#include <QObject>
#include <QPointer>

namespace Corvane {

class AbstractDevice;

/**
 * Base of the factory of every device plug-in (the plug-in's root object).
 * A plug-in's own factory supplies buildDevice() and, to log through the
 * host's configuration, hostLoggingRepository().
 *
 * - create() builds the device once: it adopts the host's logging storage,
 *   logs "creating device: <name>" on "device" and holds what buildDevice()
 *   returns. While a device is held, create() returns true at once and
 *   changes nothing, whatever settings it is given.
 * - destroy() logs "destroying device: <name> address <channel>" and deletes
 *   the device at once; without one it does nothing.
 * - The device is held through a guarded pointer: a device deleted elsewhere
 *   leaves the factory without device, and the next create() builds anew.
 * - Deleting the factory destroys its device, then its children.
 */
class CORVANE_EXPORT AbstractDeviceFactory : public QObject, public IDeviceFactory
{
    Q_OBJECT
    Q_INTERFACES(Corvane::IFactory Corvane::IDeviceFactory)

public:
    AbstractDeviceFactory();
    ~AbstractDeviceFactory() override;

    bool create(const Settings& settings) override;
    void destroy() override;
    AbstractDevice* device() const override;
    /// A handle sharing the device's settings; an invalid one without device.
    Settings settings() const override;

protected:
    /// The new device, without parent; the factory holds it from then on.
    virtual AbstractDevice* buildDevice(const Settings& settings) = 0;

    /**
     * The running program's logging storage, adopted by create() in place of
     * the plug-in's own together with the program's arguments. A null
     * pointer (the default) keeps the storage in force.
     */
    virtual el::base::type::StoragePointer hostLoggingRepository() const;

private:
    void adoptLogging();

    QPointer<AbstractDevice> m_device;
};

} // namespace Corvane
