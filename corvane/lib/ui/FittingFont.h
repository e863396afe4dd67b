#pragma once
// Thread: GUI thread.

#include "corvane/CorvaneExport.h"

#include <QFont>

#include <functional>

namespace Corvane {

/// The smallest text the instrument's screen still shows: read at arm's
/// length, in points.
constexpr qreal SmallestFittingPoints = 6.0;

/**
 * The largest font from @p font down to @p smallest points, in steps of half
 * a point, for which @p fits answers true; @p font itself when it fits, the
 * smallest when none does. A font sized in pixels steps by one pixel.
 */
CORVANE_EXPORT QFont largestFittingFont(const QFont& font, const std::function<bool(const QFont&)>& fits,
                                        qreal smallest = SmallestFittingPoints);

} // namespace Corvane
