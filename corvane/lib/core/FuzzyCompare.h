#pragma once
// Thread: any; pure functions.

#include <cmath>

namespace Corvane {

/**
 * The relative comparison of measured values: a and b are equal when they
 * differ by at most 1e-5 times the smaller magnitude, computed in single
 * precision. NaN equals nothing, itself included.
 */
inline bool fuzzyEqual(float a, float b)
{
    return std::fabs(a - b) <= 1e-5f * std::fmin(std::fabs(a), std::fabs(b));
}

/// A value that counts as zero: at most 1e-5 in magnitude.
inline bool fuzzyZero(float a)
{
    return std::fabs(a) <= 1e-5f;
}

} // namespace Corvane
