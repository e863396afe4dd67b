#pragma once
// Thread: any.

#include <QtGlobal>

#include <cmath>
#include <limits>

namespace Corvane {

/**
 * Truncates a floating-point value toward zero into the integer type T,
 * saturating at T's limits instead of the undefined conversion; NaN gives 0.
 */
template<typename T, typename F>
T truncateSaturating(F value)
{
    static_assert(std::numeric_limits<T>::is_integer, "integer target");
    if (std::isnan(value))
        return T(0);
    // The limits as F may round up past the type (2^63 - 1 becomes 2^63), so
    // compare against the first value that no longer fits.
    const F upper = F(std::numeric_limits<T>::max()) + F(1) > F(std::numeric_limits<T>::max())
        ? F(std::numeric_limits<T>::max()) + F(1)
        : F(std::numeric_limits<T>::max());
    if (value >= upper)
        return std::numeric_limits<T>::max();
    if (value <= F(std::numeric_limits<T>::min()))
        return std::numeric_limits<T>::min();
    return T(value);
}

/// An integer narrowed to T, saturating at T's limits.
template<typename T, typename I>
T narrowSaturating(I value)
{
    if (value > I(std::numeric_limits<T>::max()))
        return std::numeric_limits<T>::max();
    if (std::numeric_limits<I>::is_signed && value < I(std::numeric_limits<T>::min()))
        return std::numeric_limits<T>::min();
    return T(value);
}

inline qint64 addSaturating(qint64 a, qint64 b)
{
    qint64 result;
    if (__builtin_add_overflow(a, b, &result))
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return result;
}

inline qint64 subtractSaturating(qint64 a, qint64 b)
{
    qint64 result;
    if (__builtin_sub_overflow(a, b, &result))
        return b < 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return result;
}

inline qint64 multiplySaturating(qint64 a, qint64 b)
{
    qint64 result;
    if (__builtin_mul_overflow(a, b, &result))
        return (a < 0) != (b < 0) ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    return result;
}

} // namespace Corvane
