#pragma once
// Thread: GUI thread. Interface declaration only.

#include "corvane/lib/device/IDevice.h"

#include <QList>

namespace Corvane {

/**
 * An optical power meter. Readings and references are the meter's own: the
 * caller never computes a power value. The device object that offers this
 * interface emits powerReadingChanged(qreal absolutePower, qreal
 * relativePower) with every new reading while the meter is enabled.
 */
class CORVANE_EXPORT IPowerMeter : public Extends<IDevice>
{
public:
    virtual void setEnabled(bool enabled) = 0;
    virtual bool isEnabled() const = 0;
    virtual void setWavelength(int wavelength) = 0;
    virtual int wavelength() const = 0;
    virtual QList<int> wavelengths() const = 0;
    virtual qreal absolutePower() const = 0;
    virtual qreal relativePower() const = 0;
    virtual qreal measuredPower() const = 0;
    virtual void calibrate(int wavelength, qreal slope, qreal intercept) = 0;
    /// The reference of the current wavelength.
    virtual void setReferencePower(qreal referencePower) = 0;
    virtual qreal referencePower() const = 0;
    virtual void setReferencePower(int wavelength, qreal referencePower) = 0;
    virtual qreal referencePower(int wavelength) const = 0;

protected:
    ~IPowerMeter() = default;
};

} // namespace Corvane

CORVANE_META_INTERFACE(Corvane::IPowerMeter, "com.vexo.powermeter", "0.1", "optical power meter")
