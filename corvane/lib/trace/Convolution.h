#pragma once
// Thread: any; no shared state.

#include "corvane/CorvaneExport.h"

#include <algorithm>
#include <iterator>
#include <type_traits>
#include <vector>

namespace Signal {

/// Extension of a signal beyond its first and last sample.
enum Padding {
    NoPadding = 0,
    /// Odd (point) reflection: a straight line continues past both ends.
    OddPadding = 1,
    /// Even (mirror) reflection; the edge sample itself is not repeated.
    EvenPadding = 2,
    ReservedPadding3 = 3,
    ReservedPadding4 = 4
};

namespace detail {

/**
 * out[j] = sum over t = 0..n-1 of kernel[n-1-t] * x[j + t], for j = 0..count-1,
 * each sum accumulated in single precision from 0 in increasing t. The
 * windows must lie wholly inside the data.
 */
CORVANE_EXPORT void convolveInterior(const float* x, int count, const float* kernel, int n, float* out);

// The padded signal X(j) of Convolution's rule, for any j.
template <Padding P>
inline float padded(const float* x, long N, long j)
{
    if (j >= 0 && j < N)
        return x[j];
    if (N <= 1)
        return N == 1 ? x[0] : 0.0f;
    const long last = N - 1;
    if (P == EvenPadding) {
        const long period = 2 * last;
        long r = j % period;
        if (r < 0)
            r += period;
        return r <= last ? x[r] : x[period - r];
    }
    // Odd padding: one reflection is formed directly; further ones carry the
    // accumulated offset 2 (x[N-1] - x[0]) per period.
    if (j < 0 && -j <= last)
        return 2.0f * x[0] - x[-j];
    if (j > last && j - last <= last)
        return 2.0f * x[last] - x[2 * last - j];
    const long period = 2 * last;
    long q = j / period;
    long r = j - q * period;
    if (r < 0) {
        r += period;
        --q;
    }
    const float base = r <= last ? x[r] : 2.0f * x[last] - x[period - r];
    return base + float(q) * (2.0f * (x[last] - x[0]));
}

} // namespace detail

/// Convolution with edge padding @p P (instantiated for 1 and 2).
template <Padding P>
struct Convolution
{
    static_assert(P == OddPadding || P == EvenPadding, "only odd and even padding define a convolution");

    /// The value at @p pos: sum over t of kernel(n-1-t) * X(i - n/2 + t).
    template <typename In, typename K>
    static float convolveAt(In pos, In dataFirst, In dataLast, K kernelFirst, K kernelLast)
    {
        const long N = long(std::distance(dataFirst, dataLast));
        const long n = long(std::distance(kernelFirst, kernelLast));
        if (N <= 0)
            return 0.0f;
        const long i = long(std::distance(dataFirst, pos));
        const long h = n / 2;
        const float* x = &*dataFirst;
        float sum = 0.0f;
        K k = kernelLast;
        if (i - h >= 0 && i - h + n - 1 <= N - 1) {
            for (long t = 0; t < n; ++t)
                sum += *--k * x[i - h + t];
        } else {
            for (long t = 0; t < n; ++t)
                sum += *--k * detail::padded<P>(x, N, i - h + t);
        }
        return sum;
    }

    /// Writes the value of every position of [first, last) from @p out on;
    /// the data range decides where padding starts.
    template <typename In, typename K, typename Out>
    static void convolve(In first, In last, In dataFirst, In dataLast, K kernelFirst, K kernelLast, Out out,
                         Out /*outLast*/)
    {
        const long N = long(std::distance(dataFirst, dataLast));
        const long n = long(std::distance(kernelFirst, kernelLast));
        const long begin = long(std::distance(dataFirst, first));
        const long end = long(std::distance(dataFirst, last));
        if (N <= 0 || end <= begin)
            return;
        const long h = n / 2;
        // Positions whose window lies inside the data: [h, N - n + h].
        const long innerBegin = std::max(begin, h);
        const long innerEnd = std::min(end, N - n + h + 1);
        constexpr bool pointers = std::is_pointer<In>::value && std::is_pointer<K>::value
            && std::is_same<typename std::remove_cv<typename std::remove_pointer<In>::type>::type, float>::value
            && std::is_same<typename std::remove_cv<typename std::remove_pointer<K>::type>::type, float>::value
            && std::is_same<Out, float*>::value;
        // Positions [from, to) whose windows reach past the data: the padded
        // values of their windows are formed once into a buffer, which the
        // interior routine then sums in the same order as convolveAt.
        auto edge = [&](long from, long to) {
            if (to <= from)
                return;
            if constexpr (pointers) {
                const long count = to - from;
                std::vector<float> window(size_t(count + n - 1));
                for (long t = 0; t < count + n - 1; ++t)
                    window[size_t(t)] = detail::padded<P>(&*dataFirst, N, from - h + t);
                detail::convolveInterior(window.data(), int(count), &*kernelFirst, int(n), out);
                out += count;
            } else {
                for (long j = from; j < to; ++j, ++out)
                    *out = convolveAt(dataFirst + j, dataFirst, dataLast, kernelFirst, kernelLast);
            }
        };
        long i = std::min(end, innerBegin);
        edge(begin, i);
        if (innerEnd > innerBegin) {
            if constexpr (pointers) {
                detail::convolveInterior(&*dataFirst + innerBegin - h, int(innerEnd - innerBegin), &*kernelFirst,
                                         int(n), out);
                out += innerEnd - innerBegin;
            } else {
                for (long j = innerBegin; j < innerEnd; ++j, ++out)
                    *out = convolveAt(dataFirst + j, dataFirst, dataLast, kernelFirst, kernelLast);
            }
            i = innerEnd;
        }
        edge(i, end);
    }
};

/// Dispatches on the padding; paddings other than 1 and 2 write nothing.
template <typename In, typename K, typename Out>
void convolve(In first, In last, In dataFirst, In dataLast, K kernelFirst, K kernelLast, Out out, Out outLast,
              Padding padding)
{
    if (padding == OddPadding)
        Convolution<OddPadding>::convolve(first, last, dataFirst, dataLast, kernelFirst, kernelLast, out, outLast);
    else if (padding == EvenPadding)
        Convolution<EvenPadding>::convolve(first, last, dataFirst, dataLast, kernelFirst, kernelLast, out, outLast);
}

} // namespace Signal
