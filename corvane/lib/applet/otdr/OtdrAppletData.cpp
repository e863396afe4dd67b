/*
 * Keeps the measurement settings of one fibre mode and passes questions about possible settings on
 * to the bound device. setDevice() admits a device only if it serves the mode, announces the
 * result and then calls the virtual refresh(), through which StandardOtdrAppletData fits its own
 * values to the new device. The queries hold no answers of their own: each asks the device again,
 * always for the fixed mode where the question depends on it. Setters neither validate nor
 * compare; they store and signal.
 */
#include "corvane/lib/applet/otdr/OtdrAppletData.h"

#include "corvane/lib/device/DeviceHandle.h"
#include "corvane/lib/device/otdr/IOtdr.h"

namespace Corvane {

namespace {

// The OTDR interface of the device for queries. The handle is a temporary
// of the caller's and never takes the lock, so whoever owns the lock keeps it.
IOtdr* queryInterface(const Device<IOtdr>& handle)
{
    return handle.boundInterface();
}

} // namespace

OtdrAppletData::OtdrAppletData(FiberMode mode, QObject* parent)
    : QObject(parent)
    , m_fiberMode(mode)
{
}

OtdrAppletData::~OtdrAppletData() = default;

void OtdrAppletData::setDevice(AbstractDevice* device)
{
    if (device == m_device.data())
        return;
    AbstractDevice* stored = nullptr;
    if (device) {
        // Probing goes through a handle of its own, so a device can be checked while another
        // applet holds it. A device without an OTDR interface, or without this mode, ends up
        // stored as null; offering it again repeats the probe and the signal.
        const Device<IOtdr> handle(device);
        const IOtdr* otdr = queryInterface(handle);
        if (otdr && otdr->modes().contains(m_fiberMode))
            stored = device;
    }
    m_device = stored;
    // Emitted before refresh(), so directly connected receivers already see the new device but
    // still the previous wavelength and pulse width.
    emit deviceChanged(stored);
    refresh();
}

void OtdrAppletData::setLaunchDistance(float distance)
{
    m_launchDistance = distance;
    emit launchDistanceChanged(distance);
}

void OtdrAppletData::setHelixFactor(float factor)
{
    m_helixFactor = factor;
    emit helixFactorChanged(factor);
}

void OtdrAppletData::setFiber(const Fiber& fiber)
{
    m_fiber = fiber;
    emit fiberChanged(fiber);
}

void OtdrAppletData::setConnectorCheckEnabled(bool enabled)
{
    m_connectorCheckEnabled = enabled;
    emit connectorCheckEnableChanged(enabled);
}

void OtdrAppletData::setLiveFiberCheckEnabled(bool enabled)
{
    m_liveFiberCheckEnabled = enabled;
    emit liveFiberCheckEnableChanged(enabled);
}

QList<int> OtdrAppletData::wavelengths() const
{
    const Device<IOtdr> handle(m_device.data());
    const IOtdr* otdr = queryInterface(handle);
    return otdr ? otdr->wavelengths(m_fiberMode) : QList<int>();
}

QList<int> OtdrAppletData::pulseWidths() const
{
    const Device<IOtdr> handle(m_device.data());
    const IOtdr* otdr = queryInterface(handle);
    return otdr ? otdr->pulseWidths(m_fiberMode) : QList<int>();
}

QList<float> OtdrAppletData::ranges(int pulseWidth, const QString& units) const
{
    const Device<IOtdr> handle(m_device.data());
    const IOtdr* otdr = queryInterface(handle);
    return otdr ? otdr->ranges(m_fiberMode, pulseWidth, units) : QList<float>();
}

QList<float> OtdrAppletData::resolutions(int pulseWidth, float range) const
{
    const Device<IOtdr> handle(m_device.data());
    const IOtdr* otdr = queryInterface(handle);
    return otdr ? otdr->resolutions(m_fiberMode, pulseWidth, range) : QList<float>();
}

QStringList OtdrAppletData::rangeUnits() const
{
    const Device<IOtdr> handle(m_device.data());
    const IOtdr* otdr = queryInterface(handle);
    // The one query that does not pass the fibre mode: the units are those of the device as a
    // whole.
    return otdr ? otdr->rangeUnits() : QStringList();
}

void OtdrAppletData::refresh()
{
}

// --- StandardOtdrAppletData --------------------------------------------------

StandardOtdrAppletData::StandardOtdrAppletData(FiberMode mode, QObject* parent)
    : OtdrAppletData(mode, parent)
{
}

StandardOtdrAppletData::~StandardOtdrAppletData() = default;

void StandardOtdrAppletData::refresh()
{
    // Also the case after setDevice() has turned a device down, not just after it was given null.
    if (!device()) {
        setWavelength(0);
        setPulseWidth(0);
        setRange(0);
        setResolution(0);
        setDuration(0);
        setMacrobend(0);
        return;
    }
    const QList<int> offered = wavelengths();
    // A device that offers no wavelength for this mode leaves none chosen (0),
    // as the pulse width below.
    if (!offered.contains(m_wavelength))
        setWavelength(offered.value(0, 0));
    // The first offered width, or 0 for an empty list: {10, 30} gives 10. Unlike the wavelength,
    // an earlier choice is not kept even if the new device offers it. Range, resolution and
    // duration stay as they were.
    setPulseWidth(pulseWidths().value(0, 0));
}

void StandardOtdrAppletData::setWavelength(int wavelength)
{
    m_wavelength = wavelength;
    emit wavelengthChanged(wavelength);
}

void StandardOtdrAppletData::setPulseWidth(int pulseWidth)
{
    m_pulseWidth = pulseWidth;
    emit pulseWidthChanged(pulseWidth);
}

void StandardOtdrAppletData::setRange(qreal range)
{
    // Narrowed to float first, and the signal carries the narrowed value: 0.1 is announced as
    // about 0.1000000015. Receivers thus get what range() returns, not the argument. The setters
    // below do the same.
    m_range = float(range);
    emit rangeChanged(m_range);
}

void StandardOtdrAppletData::setResolution(qreal resolution)
{
    m_resolution = float(resolution);
    emit resolutionChanged(m_resolution);
}

void StandardOtdrAppletData::setDuration(qreal duration)
{
    m_duration = float(duration);
    emit durationChanged(m_duration);
}

void StandardOtdrAppletData::setMacrobend(qreal macrobend)
{
    m_macrobend = float(macrobend);
    emit macrobendChanged(m_macrobend);
}

void StandardOtdrAppletData::setMacrobendResult(qreal result)
{
    m_macrobendResult = float(result);
    emit macrobendResultChanged(m_macrobendResult);
}

} // namespace Corvane
