#pragma once
// Thread: GUI thread. Interface declaration only.

#include "corvane/lib/device/IDevice.h"

namespace Corvane {

/**
 * A visible laser for finding breaks and tight bends. The device object
 * that offers this interface emits visibleFaultLocatorActiveChanged(bool),
 * flashingChanged(bool) and flashingPeriodChanged(int) on every change of
 * the laser, the flashing or the period, whoever caused it.
 */
class CORVANE_EXPORT IVisibleFaultLocator : public Extends<IDevice>
{
public:
    virtual void setActive(bool active) = 0;
    virtual bool isActive() const = 0;
    virtual void setFlashing(bool flashing) = 0;
    virtual bool isFlashing() const = 0;
    virtual void setFlashingPeriod(int milliseconds) = 0;
    virtual int flashingPeriod() const = 0;

protected:
    ~IVisibleFaultLocator() = default;
};

} // namespace Corvane

CORVANE_META_INTERFACE(Corvane::IVisibleFaultLocator, "com.vexo.visiblefaultlocator", "0.1",
                       "visible fault locator")
