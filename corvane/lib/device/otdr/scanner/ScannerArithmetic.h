#pragma once
// Thread: any; pure functions.

#include <QtGlobal>

namespace Corvane {
namespace ScannerArithmetic {

/// Nanoseconds of flight per metre in vacuum.
constexpr double NsPerMetre = 3.3356409519815204;

/// The integer part of @p value, saturated to the range of qint64; 0 for NaN.
qint64 toInteger(double value);

/// The whole part of @p quotient, plus one when its fraction exceeds 0.00001.
int wholeCount(double quotient);

/**
 * How a scan's time splits into updates: @p updatesPerTrace and the
 * requested duration of one update in ms. False, with nothing set, when a
 * time it divides by or converts is zero, negative, NaN or too large.
 */
bool partialRequest(bool realtime, bool updatesEnabled, float duration, float updateInterval, int& updatesPerTrace,
                    double& requestMs);

/// A wait for @p durationMs of acquisition: four times it, at least 1000
/// ms, at most the largest qint32.
qint32 waitLimit(qint64 durationMs);

} // namespace ScannerArithmetic
} // namespace Corvane
