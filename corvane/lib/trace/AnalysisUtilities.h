#pragma once
// Thread: any; stateless. The trace accessors used take the trace's lock for
// their own duration; hold a Trace::Iterator to keep samples still across calls.

#include "corvane/CorvaneExport.h"

#include <utility>

namespace Corvane {

class Trace;

/**
 * Arithmetic of OTDR measurements over one trace. Distances are the trace's
 * km, powers its sample values in dB. Missing values are quiet NaNs, both in
 * and out; nothing is thrown or logged.
 */
namespace AnalysisUtilities {

/// A fitted line: slope (dB/km) first, intercept (dB at distance 0) second.
using Line = std::pair<float, float>;

CORVANE_EXPORT Line fitLine(const Trace* trace, float a, float b);
CORVANE_EXPORT float twoPointLoss(const Trace* trace, float a, float b);
CORVANE_EXPORT float fourPointLoss(const Trace* trace, float a, float b, float c, float d);
CORVANE_EXPORT float lsaLoss(const Trace* trace, float location, float leadingBegin, float leadingEnd,
                             float laggingBegin, float laggingEnd);
CORVANE_EXPORT float reflectance(const Trace* trace, float location, float peak);
CORVANE_EXPORT float initialReflectance(const Trace* trace, float peak, float laggingBegin, float laggingEnd);
CORVANE_EXPORT float reflectionHeight(float reflectance, int pulseWidth, float backscatter);
CORVANE_EXPORT float reflectionHeight(const Trace* trace, float reflectance);
CORVANE_EXPORT float orl(const Trace* trace, float a, float b);
CORVANE_EXPORT float launchPower(const Trace* trace, float a, float b);
CORVANE_EXPORT float launchPower(const Trace* trace, float x);
CORVANE_EXPORT float launchPower(const Trace* trace);
CORVANE_EXPORT int pulseWidthInSamples(const Trace* trace);
/// Length in km of a pulse of @p pulseWidth ns in a fibre of group index
/// @p ior: the distance its light covers there while the pulse lasts.
CORVANE_EXPORT double pulseLength(double pulseWidth, double ior);
/// Half the length of the trace's pulse in its fibre, km (the distance over
/// which the backscatter of one pulse arrives at once), rounded to a float.
CORVANE_EXPORT float halfPulseLength(const Trace* trace);
CORVANE_EXPORT float endOfInitialReflection(const Trace* trace);

} // namespace AnalysisUtilities

/// Index where the head reflection around @p index has decayed (from the
/// second derivative); @p limit when no such place is found.
CORVANE_EXPORT int findBaseOfHeadReflection(const Trace* trace, int index, int limit);

} // namespace Corvane
