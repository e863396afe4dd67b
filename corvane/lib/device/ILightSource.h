#pragma once
// Thread: GUI thread. Interface declaration only.

#include "corvane/lib/device/IDevice.h"

#include <QList>

namespace Corvane {

/// A laser light source at one of a few wavelengths.
class CORVANE_EXPORT ILightSource : public Extends<IDevice>
{
public:
    virtual void setEnabled(bool enabled) = 0;
    virtual bool isEnabled() const = 0;
    virtual void setWavelength(int wavelength) = 0;
    virtual int wavelength() const = 0;
    virtual QList<int> wavelengths() const = 0;

protected:
    ~ILightSource() = default;
};

} // namespace Corvane

CORVANE_META_INTERFACE(Corvane::ILightSource, "com.vexo.lightsource", "0.1", "optical light source")
