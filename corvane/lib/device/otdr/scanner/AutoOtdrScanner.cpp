/*
 * Runs the parameter map ahead of a measurement and copies what it found into the scanner's own
 * settings, which the start then turns into the configuration.
 */
#include "AutoOtdrScanner.h"

#include "corvane/lib/core/Easylogging.h"
#include "corvane/lib/device/otdr/scanner/AbstractAutoScanParameterMap.h"

#include <limits>

namespace Corvane {

AutoOtdrScanner::AutoOtdrScanner(QObject* parent)
    : MappedOtdrScanner(parent)
{
}

AutoOtdrScanner::~AutoOtdrScanner() = default;

bool AutoOtdrScanner::prepareToStart()
{
    AbstractAutoScanParameterMap* map = runParameterMap();
    if (map) {
        // These setters lock the scanning mutex that the scan thread already holds, which works
        // because the mutex is recursive.
        setRange(map->range());
        setPulseWidth(map->pulseWidth());
        setResolution(map->resolution());
        setEstimatedEndOfFiber(map->fiberLength());
    } else {
        // An estimate from an earlier measurement must not outlive a failed run.
        setEstimatedEndOfFiber(std::numeric_limits<float>::quiet_NaN());
    }
    CLOG(DEBUG, "default") << "success =" << int(map != nullptr) << " range =" << range()
                           << " pulseWidth =" << pulseWidth() << " resolution =" << resolution()
                           << " duration =" << duration() << " endOfFiber =" << estimatedEndOfFiber();
    return map != nullptr;
}

} // namespace Corvane
