/*
 * Keeps the user's range, resolution and pulse width and, before a scan, borrows the parameter map
 * of the wavelength solely to estimate where the fibre ends. The map's own choice of settings is
 * ignored.
 */
#include "ManualOtdrScanner.h"

#include "corvane/lib/core/Easylogging.h"
#include "corvane/lib/device/otdr/scanner/AbstractAutoScanParameterMap.h"
#include "corvane/lib/device/otdr/scanner/ScopedPropertyLock.h"

#include <QMutexLocker>

#include <limits>

namespace Corvane {

ManualOtdrScanner::ManualOtdrScanner(QObject* parent)
    : AbstractOtdrScanner(parent)
{
}

ManualOtdrScanner::~ManualOtdrScanner() = default;

float ManualOtdrScanner::range() const
{
    QMutexLocker locker(propertyMutex());
    return m_range;
}

float ManualOtdrScanner::resolution() const
{
    QMutexLocker locker(propertyMutex());
    return m_resolution;
}

int ManualOtdrScanner::pulseWidth() const
{
    QMutexLocker locker(propertyMutex());
    return m_pulseWidth;
}

// Blocks while a scan runs, so a value set meanwhile takes effect from the next scan.
void ManualOtdrScanner::setRange(float kilometres)
{
    ScopedPropertyLock locker(this);
    m_range = kilometres;
}

void ManualOtdrScanner::setResolution(float metres)
{
    ScopedPropertyLock locker(this);
    m_resolution = metres;
}

void ManualOtdrScanner::setPulseWidth(int nanoseconds)
{
    ScopedPropertyLock locker(this);
    m_pulseWidth = nanoseconds;
}

void ManualOtdrScanner::setParameterMap(int wavelength, AbstractAutoScanParameterMap* map)
{
    ScopedPropertyLock locker(this);
    // The map replaced here is not deleted, as its owner remains responsible for it.
    m_maps.insert(wavelength, map);
}

AbstractAutoScanParameterMap* ManualOtdrScanner::parameterMap(int wavelength) const
{
    QMutexLocker locker(propertyMutex());
    // An unknown wavelength yields a null pointer, the default value of the hash.
    return m_maps.value(wavelength);
}

bool ManualOtdrScanner::prepareToStart()
{
    AbstractAutoScanParameterMap* map = m_maps.value(m_wavelength);
    AutoScanParameterMapRunner runner(controller(), map);
    const bool success = runner.run(m_wavelength, m_fiber);
    // The map is dereferenced only after a successful run, since there may be none for this
    // wavelength.
    const float end = success ? map->fiberLength() : std::numeric_limits<float>::quiet_NaN();
    // NaN stands for "not estimated"; a NaN end fails the comparison and passes through unchanged.
    m_estimatedEndOfFiber = end < 0 ? std::numeric_limits<float>::quiet_NaN() : end;
    CLOG(DEBUG, "device-otdr") << "success =" << success << " endOfFiber =" << m_estimatedEndOfFiber;
    // The estimate is optional, so even a failed run lets the scan start.
    return true;
}

} // namespace Corvane
