#include "ManualOtdrScanner.h"

#include "corvane/lib/core/Easylogging.h"
#include "corvane/lib/device/otdr/scanner/AbstractAutoScanParameterMap.h"

#include <limits>

namespace Corvane {

ManualOtdrScanner::ManualOtdrScanner(QObject* parent)
    : MappedOtdrScanner(parent)
{
}

ManualOtdrScanner::~ManualOtdrScanner() = default;

bool ManualOtdrScanner::prepareToStart()
{
    AbstractAutoScanParameterMap* map = runParameterMap();
    const float end = map ? map->fiberLength() : std::numeric_limits<float>::quiet_NaN();
    m_estimatedEndOfFiber = end < 0 ? std::numeric_limits<float>::quiet_NaN() : end;
    CLOG(DEBUG, "device-otdr") << "success =" << (map != nullptr) << " endOfFiber =" << m_estimatedEndOfFiber;
    return true;
}

} // namespace Corvane
