#pragma once
// Thread: GUI thread.

#include "corvane/CorvaneExport.h"

#include <QString>

namespace Corvane {

class AbstractDevice;

/**
 * What a device's install() and uninstall() ask of the object that installs
 * it (the platform). The platform implements these steps; the device calls
 * them in this order:
 *
 *  install:   prepareToInstall, the device's setup(), completeInstall;
 *             abortInstall after the first failure.
 *  uninstall: prepareToUninstall, the device's teardown(), completeUninstall;
 *             abortUninstall after the first failure.
 *
 * A device installs and uninstalls only while isInstalled() is true.
 * The host is not owned by the device. The identity of the instrument that
 * hosts the device (written into what the device measures) is empty unless
 * the host knows it.
 */
class CORVANE_EXPORT DeviceHost
{
public:
    virtual bool isInstalled() const = 0;
    virtual bool prepareToInstall(AbstractDevice* device) = 0;
    virtual bool completeInstall(AbstractDevice* device) = 0;
    virtual void abortInstall(AbstractDevice* device) = 0;
    virtual bool prepareToUninstall(AbstractDevice* device) = 0;
    virtual bool completeUninstall(AbstractDevice* device) = 0;
    virtual void abortUninstall(AbstractDevice* device) = 0;

    virtual QString modelName() const { return QString(); }
    virtual QString serialNumber() const { return QString(); }
    virtual QString manufacturer() const { return QString(); }

protected:
    ~DeviceHost() = default;
};

} // namespace Corvane
