/*
 * Stores the scan settings and the maps by wavelength, and runs the matching map on the device's
 * controller for derived scanners. These decide in their own preparation what to take from the map
 * that runParameterMap() returns.
 */
#include "MappedOtdrScanner.h"

#include "corvane/lib/device/otdr/scanner/AbstractAutoScanParameterMap.h"
#include "corvane/lib/device/otdr/scanner/ScopedPropertyLock.h"

#include <QMutexLocker>

namespace Corvane {

MappedOtdrScanner::MappedOtdrScanner(QObject* parent)
    : AbstractOtdrScanner(parent)
{
}

MappedOtdrScanner::~MappedOtdrScanner() = default;

float MappedOtdrScanner::range() const
{
    // The mutex is recursive, so the scan thread may call this while it already holds it.
    QMutexLocker locker(propertyMutex());
    return m_range;
}

float MappedOtdrScanner::resolution() const
{
    QMutexLocker locker(propertyMutex());
    return m_resolution;
}

int MappedOtdrScanner::pulseWidth() const
{
    QMutexLocker locker(propertyMutex());
    return m_pulseWidth;
}

void MappedOtdrScanner::setRange(float kilometres)
{
    ScopedPropertyLock locker(this);
    m_range = kilometres;
}

void MappedOtdrScanner::setResolution(float metres)
{
    ScopedPropertyLock locker(this);
    m_resolution = metres;
}

void MappedOtdrScanner::setPulseWidth(int nanoseconds)
{
    ScopedPropertyLock locker(this);
    m_pulseWidth = nanoseconds;
}

void MappedOtdrScanner::setParameterMap(int wavelength, AbstractAutoScanParameterMap* map)
{
    ScopedPropertyLock locker(this);
    // Inserting under an existing wavelength drops the old pointer without deleting its map.
    m_maps.insert(wavelength, map);
}

AbstractAutoScanParameterMap* MappedOtdrScanner::parameterMap(int wavelength) const
{
    QMutexLocker locker(propertyMutex());
    return m_maps.value(wavelength);
}

AbstractAutoScanParameterMap* MappedOtdrScanner::runParameterMap()
{
    // The scan thread holds the scanning mutex: no setter can run meanwhile.
    AbstractAutoScanParameterMap* map = m_maps.value(m_wavelength);
    AutoScanParameterMapRunner runner(controller(), map);
    // Returns the map itself rather than copied results, so the caller must read them before
    // another run resets the map.
    return runner.run(m_wavelength, m_fiber) ? map : nullptr;
}

} // namespace Corvane
