#include "corvane/lib/trace/AnalysisUtilities.h"

#include "corvane/lib/core/FuzzyCompare.h"
#include "corvane/lib/trace/SavitzkyGolayFilter.h"
#include "corvane/lib/trace/Trace.h"

#include <QDebug>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace Corvane {

namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
// Inverse speed of light in vacuum, ns per metre.
constexpr double InverseLightSpeed = 3.3356409519815204;

// Limits a distance to the trace's own samples; NaN stays NaN.
float clampToTrace(const Trace* trace, float x)
{
    if (std::isnan(x))
        return NaN;
    const int n = trace->size();
    if (n == 0)
        return NaN;
    const float first = trace->locationOf(0);
    const float last = trace->locationOf(n - 1);
    return std::fmin(std::fmax(x, std::fmin(first, last)), std::fmax(first, last));
}

// Vectors of N doubles and of N 64-bit integers.
template <int N>
struct Lanes
{
    typedef double Doubles __attribute__((vector_size(8 * N)));
    typedef std::int64_t Integers __attribute__((vector_size(8 * N)));
};

// (ln(2)/Steps)^k / k!, k = 0 … Degree: the Taylor series of
// 2^(h/Steps) = e^(h·ln(2)/Steps).
template <int Steps, int Degree>
constexpr std::array<double, Degree + 1> powerOfTwoSeries()
{
    std::array<double, Degree + 1> c{};
    c[0] = 1.0;
    for (std::size_t k = 1; k < c.size(); ++k)
        c[k] = c[k - 1] * (0.69314718055994530942 / Steps) / double(k);
    return c;
}

// 2^(j/8), j = 0 … 7, each rounded to the nearest double.
constexpr std::array<double, 8> PowersOfTwoInEighths = {
    0x1.0000000000000p+0, 0x1.172b83c7d517bp+0, 0x1.306fe0a31b715p+0, 0x1.4bfdad5362a27p+0,
    0x1.6a09e667f3bcdp+0, 0x1.8ace5422aa0dbp+0, 0x1.ae89f995ad3adp+0, 0x1.d5818dcfba487p+0,
};

// How powersOf() splits x: into Steps parts of each power of two, whose
// 2^(j/Steps) comes from a table (one lane per part) and leaves a fraction
// h/Steps, h in [−½, ½], to a series of degree Degree. The series' remainder
// is below |t|^(Degree+1)/(Degree+1)!·e^|t|, t = ½·ln(2)/Steps: 3.1e-13 of
// the value for whole powers, 8.5e-14 for quarters, 6e-14 for eighths, plus
// half an ulp of the table's entry. Shift is log2 of 2^52/Steps: m·2^Shift
// is the exponent field of m/Steps plus j·2^Shift below it.
template <int Steps>
struct PowerSplit;

template <>
struct PowerSplit<1>
{
    static constexpr int Degree = 10;
    static constexpr int Shift = 52;
};

template <>
struct PowerSplit<4>
{
    static constexpr int Degree = 7;
    static constexpr int Shift = 50;
};

template <>
struct PowerSplit<8>
{
    static constexpr int Degree = 6;
    static constexpr int Shift = 49;
};

// The series of PowerSplit<Steps> from its term K on at @p h, into @p p, in
// Horner's order, written out term by term.
template <int Steps, std::size_t K, typename Doubles>
__attribute__((always_inline)) inline void seriesFrom(const Doubles& h, Doubles& p)
{
    constexpr auto c = powerOfTwoSeries<Steps, PowerSplit<Steps>::Degree>();
    if constexpr (K + 1 == c.size()) {
        p = Doubles{} + c[K];
    } else {
        seriesFrom<Steps, K + 1>(h, p);
        p = p * h + c[K];
    }
}

// The N floats from @p from on as doubles, into @p to, one lane at a time:
// the widest conversion the caller's build has then joins them into one
// instruction.
template <int N, std::size_t... L>
__attribute__((always_inline)) inline void widen(const float* from, typename Lanes<N>::Doubles& to,
                                                 std::index_sequence<L...>)
{
    to = typename Lanes<N>::Doubles{double(from[L])...};
}

// Lane l of the result is lane (index[l] mod N) of @p table: one permute.
// Clang has no GCC-style variable shuffle; the lane loop is its form.
template <int N>
__attribute__((always_inline)) inline typename Lanes<N>::Integers pick(const typename Lanes<N>::Integers& table,
                                                                      const typename Lanes<N>::Integers& index)
{
#if defined(__clang__)
    typename Lanes<N>::Integers result;
    for (int l = 0; l < N; ++l)
        result[l] = table[index[l] & (N - 1)];
    return result;
#else
    return __builtin_shuffle(table, index);
#endif
}

// 10^((s − launch)/5) of the N samples from @p from on, into @p power,
// without a library call: 10^v = 2^x with x = v·log2(10)/5; x·Steps is
// rounded to an integer m, and 2^x = 2^(m/Steps)·2^(h/Steps) with h the rest
// in [−½, ½] (see PowerSplit). @p table holds, in lane j, the bits of
// 2^(j/Steps) less j·2^Shift: the lane of j = m mod Steps plus m·2^Shift is
// that entry times 2^(m div Steps), the exponent set directly. The powers
// are formed correctly only for x in (−1000, 1000): @p lowest and
// @p highest keep the least and the greatest x·Steps of each lane; a NaN
// sample makes its power NaN.
template <int N, int Steps>
__attribute__((always_inline)) inline void powersOf(const float* from, double launch,
                                                    const typename Lanes<N>::Integers& table,
                                                    typename Lanes<N>::Doubles& lowest,
                                                    typename Lanes<N>::Doubles& highest,
                                                    typename Lanes<N>::Doubles& power)
{
    using Doubles = typename Lanes<N>::Doubles;
    using Integers = typename Lanes<N>::Integers;
    constexpr double Log2Of10Over5 = 0.66438561897747246957 * Steps;
    // Adding 2^52 + 2^51 rounds x·Steps to an integer m held in the low bits
    // of the sum's mantissa.
    constexpr double Round = 6755399441055744.0;
    Doubles xSteps; // x·Steps
    widen<N>(from, xSteps, std::make_index_sequence<N>());
    xSteps = xSteps * Log2Of10Over5 - launch * Log2Of10Over5;
    lowest = xSteps < lowest ? xSteps : lowest;
    highest = xSteps > highest ? xSteps : highest;
    const Doubles shifted = xSteps + Round;
    const Doubles h = xSteps - (shifted - Round);
    Doubles p;
    seriesFrom<Steps, 0>(h, p);
    const Integers bits = Integers(shifted);
    // Bits of the shifted sum above m's are gone after the shift.
    const Integers shiftedUp = bits << PowerSplit<Steps>::Shift;
    Integers scaleBits;
    if constexpr (Steps == 1)
        scaleBits = table + shiftedUp;
    else
        scaleBits = pick<N>(table, bits) + shiftedUp;
    power = p * Doubles(scaleBits);
}

// Σ 10^((s[k] − launch)/5) over the @p count samples from @p s on, in
// vectors of N doubles (see powersOf()): sample k goes to sum (k mod 2N) / N,
// lane k mod N; the last count mod N samples go in one more vector, with the
// lanes past the end left out. A stretch with a sample outside what
// powersOf() handles (far outside any trace, or not finite) is summed with
// std::pow.
template <int N, int Steps>
__attribute__((always_inline)) inline double sumOfPowers(const float* s, int count, double launch)
{
    using Doubles = typename Lanes<N>::Doubles;
    using Integers = typename Lanes<N>::Integers;
    // Lane l holds 2^(j/Steps) less j·2^Shift, j = l mod Steps, so that
    // the lane m mod N picks is that of m mod Steps.
    static_assert(Steps == 1 || (Steps <= N && N % Steps == 0), "the table's parts fill the vector's lanes");
    Integers table;
    for (int l = 0; l < N; ++l) {
        const int j = l % Steps;
        std::int64_t entry;
        std::memcpy(&entry, &PowersOfTwoInEighths[std::size_t(j * 8 / Steps)], sizeof entry);
        table[l] = entry - (std::int64_t(j) << PowerSplit<Steps>::Shift);
    }
    Doubles sum0 = {}, sum1 = {};
    Doubles lowest = {}, highest = {}, power0, power1;
    int k = 0;
    for (; k + 2 * N <= count; k += 2 * N) {
        powersOf<N, Steps>(s + k, launch, table, lowest, highest, power0);
        powersOf<N, Steps>(s + k + N, launch, table, lowest, highest, power1);
        sum0 += power0;
        sum1 += power1;
    }
    for (; k + N <= count; k += N) {
        powersOf<N, Steps>(s + k, launch, table, lowest, highest, power0);
        sum0 += power0;
    }
    if (k < count) {
        // The lanes past the end hold the launch level, whose power the
        // lane mask then leaves out.
        float rest[N];
        Integers keep;
        for (int l = 0; l < N; ++l) {
            rest[l] = k + l < count ? s[k + l] : float(launch);
            keep[l] = k + l < count ? -1 : 0;
        }
        powersOf<N, Steps>(rest, launch, table, lowest, highest, power1);
        sum1 += Doubles(Integers(power1) & keep);
    }
    const Doubles both = sum0 + sum1;
    double sum = 0.0;
    bool inRange = true;
    for (int l = 0; l < N; ++l) {
        sum += both[l];
        inRange = inRange && lowest[l] > -1000.0 * Steps && highest[l] < 1000.0 * Steps;
    }
    if (inRange && std::isfinite(sum))
        return sum;
    sum = 0.0;
    for (int m = 0; m < count; ++m)
        sum += std::pow(10.0, (double(s[m]) - launch) / 5.0);
    return sum;
}

using LinearSum = double (*)(const float*, int, double);

// The portable build, in the two-double registers of SSE2 (x86-64) and NEON
// (ARM): wider vector values would be split into halves through memory.
double linearSumPortable(const float* s, int count, double launch)
{
    return sumOfPowers<2, 1>(s, count, launch);
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2,fma"))) double linearSumAvx2(const float* s, int count, double launch)
{
    return sumOfPowers<4, 4>(s, count, launch);
}

__attribute__((target("avx512f"))) double linearSumAvx512(const float* s, int count, double launch)
{
    return sumOfPowers<8, 8>(s, count, launch);
}
#endif

// The widest build the processor runs, chosen once.
LinearSum chooseLinearSum()
{
#if defined(__x86_64__) && defined(__GNUC__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f"))
        return linearSumAvx512;
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
        return linearSumAvx2;
#endif
    return linearSumPortable;
}

// The linear backscatter of a stretch of one-way dB samples: see
// sumOfPowers().
double linearSum(const float* s, int count, double launch)
{
    static const LinearSum chosen = chooseLinearSum();
    return chosen(s, count, launch);
}

float valueAt(const AnalysisUtilities::Line& line, float x)
{
    return line.second + x * line.first;
}

void diagnose(const char* label, float value)
{
    qDebug() << label << value;
}

float reflectanceFromHeight(const Trace* trace, float peakPower, float height)
{
    if (std::isnan(height) || height < 0.0f || fuzzyZero(height))
        return NaN;
    const int pulseWidth = trace->pulseWidth();
    const float backscatter = trace->backscatter();
    diagnose("power peak =", peakPower);
    diagnose("power diff =", height);
    qDebug() << "pw =" << pulseWidth;
    diagnose("bs =", backscatter);
    if (pulseWidth <= 0)
        return NaN;
    const float fifth = height / 5.0f;
    const double r = 10.0 * std::log10((std::pow(10.0, double(fifth)) - 1.0) * double(pulseWidth))
        - std::fabs(double(backscatter));
    return float(r);
}

} // namespace

namespace AnalysisUtilities {

Line fitLine(const Trace* trace, float a, float b)
{
    if (!trace || std::isnan(a) || std::isnan(b))
        return Line(NaN, NaN);
    if (a > b)
        std::swap(a, b);
    Trace::Iterator it(trace); // holds the lock over the sums
    const int size = int(it.end() - it.begin());
    const int begin = std::max(trace->indexOf(a), 0);
    const int end = int(std::min<long>(long(trace->indexOf(b)) + 1, size));
    const int n = end - begin;
    if (n <= 0)
        return Line(NaN, NaN);
    // Positions are centred on the middle of the range, in samples, so the
    // sums stay small whatever the distance; everything in double.
    const double centre = 0.5 * double(begin + end - 1);
    const float* y = it.begin();
    double sy = 0.0;
    double sky = 0.0;
    for (int i = begin; i < end; ++i) {
        const double v = y[i];
        sy += v;
        sky += (double(i) - centre) * v;
    }
    const double scale = trace->header()->scale();
    const double offset = trace->header()->offset();
    const double dn = n;
    const double skk = dn * (dn * dn - 1.0) / 12.0; // sum of (i - centre)^2
    const double slope = sky / (skk * scale);
    const double xc = offset + scale * centre;
    const double intercept = sy / dn - slope * xc;
    return Line(float(slope), float(intercept));
}

float twoPointLoss(const Trace* trace, float a, float b)
{
    if (!trace || std::isnan(a) || std::isnan(b))
        return NaN;
    return trace->power(std::min(a, b)) - trace->power(std::max(a, b));
}

float fourPointLoss(const Trace* trace, float a, float b, float c, float d)
{
    if (!trace)
        return NaN;
    a = clampToTrace(trace, a);
    b = clampToTrace(trace, b);
    c = clampToTrace(trace, c);
    d = clampToTrace(trace, d);
    if (std::isnan(a) || std::isnan(b) || std::isnan(c) || std::isnan(d))
        return NaN;
    const float leading = fuzzyEqual(a, b) ? trace->power(b) : valueAt(fitLine(trace, a, b), b);
    const float lagging = fuzzyEqual(c, d) ? trace->power(c) : valueAt(fitLine(trace, c, d), c);
    return leading - lagging;
}

float lsaLoss(const Trace* trace, float location, float leadingBegin, float leadingEnd, float laggingBegin,
              float laggingEnd)
{
    if (!trace)
        return NaN;
    location = clampToTrace(trace, location);
    leadingBegin = clampToTrace(trace, leadingBegin);
    leadingEnd = clampToTrace(trace, leadingEnd);
    laggingBegin = clampToTrace(trace, laggingBegin);
    laggingEnd = clampToTrace(trace, laggingEnd);
    float result = NaN;
    if (!std::isnan(location) && !std::isnan(leadingBegin) && !std::isnan(leadingEnd) && !std::isnan(laggingBegin)
        && !std::isnan(laggingEnd)) {
        const float leading = fuzzyEqual(leadingBegin, leadingEnd)
            ? trace->power(leadingBegin)
            : valueAt(fitLine(trace, leadingBegin, leadingEnd), location);
        const float lagging = fuzzyEqual(laggingBegin, laggingEnd)
            ? trace->power(laggingBegin)
            : valueAt(fitLine(trace, laggingBegin, laggingEnd), location);
        result = leading - lagging;
    }
    qDebug() << "TraceAnalyzer->line 317";
    diagnose("location =", location);
    diagnose("leadingBegin =", leadingBegin);
    diagnose("leadingEnd =", leadingEnd);
    diagnose("laggingBegin =", laggingBegin);
    diagnose("laggingEnd =", laggingEnd);
    diagnose("lsaLoss =", result);
    return result;
}

float reflectance(const Trace* trace, float location, float peak)
{
    if (!trace || std::isnan(location) || std::isnan(peak))
        return NaN;
    // A reflection peak follows its event; a "peak" before the event (a
    // non-reflective end whose peak location was never set, for example)
    // would measure the fibre's attenuation, not a reflection.
    if (peak < location && !fuzzyEqual(peak, location))
        return NaN;
    const float peakPower = trace->power(peak);
    return reflectanceFromHeight(trace, peakPower, peakPower - trace->power(location));
}

float initialReflectance(const Trace* trace, float peak, float laggingBegin, float laggingEnd)
{
    if (!trace)
        return NaN;
    const float baseline = fuzzyEqual(laggingBegin, laggingEnd)
        ? trace->power(laggingBegin)
        : valueAt(fitLine(trace, laggingBegin, laggingEnd), trace->locationOf(0));
    const float peakPower = trace->power(peak);
    return reflectanceFromHeight(trace, peakPower, peakPower - baseline);
}

float reflectionHeight(float reflectance, int pulseWidth, float backscatter)
{
    // A reflection of unbounded (or no) reflectance rises by nothing.
    if (std::isinf(reflectance))
        return 0.0f;
    if (std::isnan(reflectance) || std::isnan(backscatter) || pulseWidth <= 0)
        return NaN;
    // The inverse of reflectance(): the backscatter coefficient enters by
    // its magnitude there, so it does here.
    const float sum = reflectance + std::fabs(backscatter);
    return float(5.0 * std::log10(std::pow(10.0, double(sum) * 0.1) / double(pulseWidth) + 1.0));
}

float reflectionHeight(const Trace* trace, float reflectance)
{
    if (!trace)
        return NaN;
    return reflectionHeight(reflectance, trace->pulseWidth(), trace->backscatter());
}

float orl(const Trace* trace, float a, float b)
{
    if (!trace || std::isnan(a) || std::isnan(b) || !(a < b))
        return NaN;
    const float ior = trace->ior();
    if (!(ior >= 1.0f))
        return NaN;
    Trace::Iterator it(trace);
    const int n = int(it.end() - it.begin());
    if (n < 2)
        return NaN;
    const float* s = it.begin();
    const double first = trace->locationOf(0);
    const double last = trace->locationOf(n - 1);
    const double tolerance = 1e-5 * std::max(1.0, std::max(std::fabs(first), std::fabs(last)));
    if (a < first - tolerance || b > last + tolerance)
        return NaN;
    double launch = trace->initialPower();
    if (std::isnan(launch))
        launch = trace->power(a);
    if (std::isnan(launch))
        return NaN;
    // Linear round-trip backscatter relative to the launch level: the trace
    // shows one-way dB, so a sample s stands for 10^((s - launch) / 5).
    const double scale = trace->header()->scale();
    const double offset = trace->header()->offset();
    // Without a distance scale no sample has a distance of its own.
    if (!(scale > 0.0) || !std::isfinite(offset))
        return NaN;
    auto linear = [launch](double db) { return std::pow(10.0, (db - launch) / 5.0); };
    auto levelAt = [&](double x) {
        const double pos = (x - offset) / scale;
        const int i = std::min(std::max(int(std::floor(pos)), 0), n - 2);
        const double t = pos - i;
        return (1.0 - t) * s[i] + t * s[i + 1];
    };
    // Trapezoids over the samples, with the partial steps at both ends.
    const double xa = std::max(double(a), first);
    const double xb = std::min(double(b), last);
    int i = int(std::ceil((xa - offset) / scale - 1e-9));
    const int j = std::min(int(std::floor((xb - offset) / scale + 1e-9)), n - 1);
    // The first sample beyond the start of the stretch.
    while (i <= j && offset + scale * i <= xa)
        ++i;
    double integral;
    if (i > j) {
        integral = 0.5 * (linear(levelAt(xa)) + linear(levelAt(xb))) * (xb - xa);
    } else {
        // The samples i to j are a spacing apart: their trapezoids sum to
        // the spacing times the sum of their levels less half the first and
        // half the last.
        const double xi = offset + scale * i;
        const double xj = offset + scale * j;
        const double ri = linear(s[i]);
        const double rj = linear(s[j]);
        integral = 0.5 * (linear(levelAt(xa)) + ri) * (xi - xa)
            + scale * (linearSum(s + i, j - i + 1, launch) - 0.5 * (ri + rj));
        if (xb > xj)
            integral += 0.5 * (rj + linear(levelAt(xb))) * (xb - xj);
    }
    if (!(integral > 0.0))
        return NaN;
    // Backscatter capture per km of fibre: the coefficient B is the
    // backscattered fraction for a 1 ns pulse, which covers c * 1 ns / (2 n).
    const double perKm = std::pow(10.0, -std::fabs(double(trace->backscatter())) / 10.0) * 2.0
        / pulseLength(1.0, double(ior));
    return float(-10.0 * std::log10(perKm * integral));
}

float launchPower(const Trace* trace, float a, float b)
{
    if (!trace || trace->isEmpty() || std::isnan(a) || std::isnan(b) || a > b || fuzzyEqual(a, b))
        return NaN;
    return valueAt(fitLine(trace, a, b), trace->locationOf(0));
}

float launchPower(const Trace* trace, float x)
{
    if (!trace || std::isnan(x))
        return NaN;
    Trace::Iterator it(trace);
    const int size = int(it.end() - it.begin());
    if (size == 0)
        return NaN;
    const int i = trace->indexOf(x);
    if (i < 0 || i >= size)
        return NaN;
    const int n = std::max(std::min(size - i - 15, 12), 0);
    if (n <= 2)
        return NaN;
    const float* data = it.begin();
    const SavitzkyGolayFilter filter(15, 2, 2, Signal::OddPadding);
    float d[12];
    filter(data + i, data + i + n, data, data + size, d, d + n);
    float mean = 0.0f;
    float m2 = 0.0f;
    for (int j = 1; j <= n; ++j) {
        const float v = d[j - 1];
        const float old = mean;
        mean = mean + (v - mean) / float(j);
        m2 = m2 + (v - old) * (v - mean);
    }
    const float sigma = std::sqrt(m2 / float(n - 1));
    const int e = std::min(size, i + 200);
    float end = trace->locationOf(e - 1);
    // The smoothed values a block at a time, the same as one at a time: the
    // blocks begin short and grow, as the scan mostly stops early.
    constexpr int Chunk = 64;
    float values[Chunk];
    bool found = false;
    for (int from = i + n, chunk = 16; from < e && !found; from += chunk, chunk = std::min(2 * chunk, Chunk)) {
        const int to = std::min(from + chunk, e);
        filter(data + from, data + to, data, data + size, values, values + (to - from));
        for (int j = from; j < to; ++j) {
            if (double(std::fabs(values[j - from])) > 4.0 * double(sigma)) {
                end = trace->locationOf(j);
                if (std::isnan(end))
                    end = trace->locationOf(e - 1);
                found = true;
                break;
            }
        }
    }
    return launchPower(trace, x, end);
}

float launchPower(const Trace* trace)
{
    if (!trace || trace->isEmpty())
        return NaN;
    float x = trace->endOfInitialReflection();
    if (std::isnan(x))
        x = float(double(halfPulseLength(trace)) * 5.0);
    return launchPower(trace, x);
}

double pulseLength(double pulseWidth, double ior)
{
    return pulseWidth / (ior * InverseLightSpeed * 1000.0);
}

float halfPulseLength(const Trace* trace)
{
    // The length is rounded to a float before it is halved (exactly).
    return float(pulseLength(trace->pulseWidth(), trace->ior())) * 0.5f;
}

int pulseWidthInSamples(const Trace* trace)
{
    const float resolution = trace->resolution();
    const float ior = trace->ior();
    // Without a usable resolution or index the pulse counts as one sample.
    if (!(resolution > 0.0f) || !(ior > 0.0f))
        return 1;
    const float samples = halfPulseLength(trace) / resolution;
    if (!(samples >= 0.0f))
        return 1;
    return int(std::min(samples, 1.0e9f)) + 1;
}

float endOfInitialReflection(const Trace* trace)
{
    if (!trace)
        return NaN;
    Trace::Iterator it(trace);
    const int n = int(it.end() - it.begin());
    if (n == 0)
        return NaN;
    const float* s = it.begin();
    const int w = pulseWidthInSamples(trace);
    int k = -1;
    for (int i = 1; i <= n - 2; ++i) {
        const bool aboveBefore = s[i] > s[i - 1] || fuzzyEqual(s[i], s[i - 1]);
        const bool aboveAfter = s[i] > s[i + 1] || fuzzyEqual(s[i], s[i + 1]);
        if (aboveBefore && aboveAfter) {
            k = i;
            break;
        }
    }
    if (k < 0)
        return NaN;
    const long limit = std::min<long>(long(12) * w + std::max(n, 200), std::numeric_limits<int>::max() - 200);
    const int base = findBaseOfHeadReflection(trace, k, int(limit));
    return base > k ? trace->locationOf(base) : NaN;
}

} // namespace AnalysisUtilities

int findBaseOfHeadReflection(const Trace* trace, int index, int limit)
{
    if (!trace)
        return limit;
    Trace::Iterator it(trace);
    const int size = int(it.end() - it.begin());
    if (index < 1 || index >= size || limit < 0)
        return limit;
    const float* data = it.begin();
    const int start = std::max(index - 81, 0);
    const int stop = int(std::min<long>(long(start) + limit + 81, size));
    const SavitzkyGolayFilter filter(81, 2, 2, Signal::OddPadding);
    // The second derivative is computed a block at a time and the scan stops
    // at its answer; a position's value does not depend on the block it is
    // computed in, so this equals filtering start..stop at once. The base is
    // mostly found within a few dozen samples, and often the first crossing
    // is at once the answer: the blocks begin short and double up to Chunk.
    constexpr int FirstChunk = 32;
    constexpr int Chunk = 256;
    float buffer[Chunk];
    int chunk = FirstChunk;
    int bufferBegin = start;
    int bufferEnd = start;
    auto derivative = [&](int k) {
        if (k < bufferBegin || k >= bufferEnd) {
            bufferBegin = k;
            bufferEnd = std::min(k + chunk, stop);
            filter(data + bufferBegin, data + bufferEnd, data, data + size, buffer,
                   buffer + (bufferEnd - bufferBegin));
            chunk = std::min(2 * chunk, Chunk);
        }
        return buffer[k - bufferBegin];
    };
    // Whether the first crossing is the answer depends on D(index). The
    // block begins at index − 1, so that it holds both first values.
    float previous = derivative(index - 1);
    const float atIndex = derivative(index);
    int crossingsToSkip = atIndex < 0.0f ? 0 : 1;
    for (int k = index; k < stop; ++k) {
        const float current = derivative(k);
        if (previous > 0.0f && current <= 0.0f) {
            if (crossingsToSkip == 0)
                return k - 39;
            --crossingsToSkip;
        }
        previous = current;
    }
    return limit;
}

} // namespace Corvane
