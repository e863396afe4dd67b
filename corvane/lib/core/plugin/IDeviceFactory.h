#pragma once
// Thread: GUI thread.

#include "corvane/lib/core/plugin/IFactory.h"

namespace Corvane {

class AbstractDevice;

/**
 * The factory of a device plug-in. device() is the device built by
 * create(), null before; the factory keeps ownership. The platform asks for
 * it after loading the plug-in by name.
 */
class CORVANE_EXPORT IDeviceFactory : public IFactory
{
public:
    ~IDeviceFactory() override = default;

    virtual AbstractDevice* device() const = 0;
};

} // namespace Corvane

#define CORVANE_IDEVICEFACTORY_IID "com.vexo.IDeviceFactory"
Q_DECLARE_INTERFACE(Corvane::IDeviceFactory, "com.vexo.IDeviceFactory")
