#pragma once
// Thread: any.

#include "corvane/CorvaneExport.h"

#include <QString>

namespace Corvane {

/**
 * Compares two dotted versions part by part as integers: -1, 0 or 1. Empty
 * parts are dropped ("1..2" is "1.2"), the shorter version is padded with
 * zero parts, and a part that is not a number counts as 0. So "1.0" equals
 * "1", "1.10" is newer than "1.9", and "" equals "0.0".
 */
CORVANE_EXPORT int compareDottedVersions(const QString& a, const QString& b);

} // namespace Corvane
