#include "corvane/lib/trace/AnalysisUtilities.h"

#include "corvane/lib/core/FuzzyCompare.h"
#include "corvane/lib/trace/SavitzkyGolayFilter.h"
#include "corvane/lib/trace/Trace.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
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

typedef double Double8 __attribute__((vector_size(64)));
typedef std::int64_t Int8 __attribute__((vector_size(64)));
typedef float Float8 __attribute__((vector_size(32)));

// Adds 10^((s − launch)/5) of the eight @p samples to the lanes of @p sum
// where @p keep is all ones, without a library call: 10^v = 2^x with
// x = v·log2(10)/5, and x is split into an integer, the exponent of the
// result, set directly, and a fraction f in [−½, ½], whose power of two is
// the Taylor series of e^(f·ln 2) to the 10th power. Its remainder is below
// |f·ln 2|^11/11!·e^|f·ln 2| < 3.1e-13 of the value, far below what a sum
// shown as a float in dB can tell apart. Lanes whose x lies outside
// (−1000, 1000), or is NaN, are marked in @p outside: their powers are not
// formed correctly here. Eight lanes fill one AVX-512 register; narrower
// builds split them.
__attribute__((always_inline)) inline void addPowers(Float8 samples, double launch, Int8 keep, Double8& sum,
                                                     Int8& outside)
{
    constexpr double Log2Of10Over5 = 0.66438561897747246957;
    constexpr double Ln2 = 0.69314718055994530942;
    // Adding 2^52 + 2^51 rounds x to an integer held in the low bits of the
    // sum's mantissa.
    constexpr double Round = 6755399441055744.0;
    constexpr std::int64_t RoundBits = 0x4338000000000000;
    const Double8 x = (__builtin_convertvector(samples, Double8) - launch) * Log2Of10Over5;
    outside |= keep & ~((x > -1000.0) & (x < 1000.0));
    const Double8 shifted = x + Round;
    const Double8 y = (x - (shifted - Round)) * Ln2;
    Double8 p = Double8{} + 1.0 / 3628800.0;
    p = p * y + 1.0 / 362880.0;
    p = p * y + 1.0 / 40320.0;
    p = p * y + 1.0 / 5040.0;
    p = p * y + 1.0 / 720.0;
    p = p * y + 1.0 / 120.0;
    p = p * y + 1.0 / 24.0;
    p = p * y + 1.0 / 6.0;
    p = p * y + 0.5;
    p = p * y + 1.0;
    p = p * y + 1.0;
    const Int8 scaleBits = (Int8(shifted) - RoundBits + 1023) << 52;
    sum += Double8(Int8(p * Double8(scaleBits)) & keep);
}

// Σ 10^((s[k] − launch)/5) over the @p count samples from @p s on: the
// linear backscatter of a stretch of one-way dB samples, without a call of
// std::pow per sample (see addPowers()). Sample k goes to sum (k mod 16) / 8,
// lane k mod 8; the last count mod 8 samples go in one more group of eight
// with the lanes past the end left out. Builds for processors with AVX-512
// and with AVX2 and fused multiply-add are chosen at run time. A stretch
// with a sample outside what addPowers() handles (far outside any trace, or
// not finite) is summed with std::pow.
#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#endif
double linearSum(const float* s, int count, double launch)
{
    constexpr Int8 All = {-1, -1, -1, -1, -1, -1, -1, -1};
    Double8 sum0 = {}, sum1 = {};
    Int8 outside = {};
    Float8 a, b;
    int k = 0;
    for (; k + 16 <= count; k += 16) {
        std::memcpy(&a, s + k, sizeof a);
        std::memcpy(&b, s + k + 8, sizeof b);
        addPowers(a, launch, All, sum0, outside);
        addPowers(b, launch, All, sum1, outside);
    }
    if (k + 8 <= count) {
        std::memcpy(&a, s + k, sizeof a);
        addPowers(a, launch, All, sum0, outside);
        k += 8;
    }
    if (k < count) {
        // The lanes past the end hold the launch level, a power the lane
        // mask then leaves out.
        float rest[8];
        Int8 keep;
        for (int l = 0; l < 8; ++l) {
            rest[l] = k + l < count ? s[k + l] : float(launch);
            keep[l] = k + l < count ? -1 : 0;
        }
        std::memcpy(&a, rest, sizeof a);
        addPowers(a, launch, keep, sum1, outside);
    }
    bool inRange = true;
    for (int l = 0; l < 8; ++l)
        inRange = inRange && outside[l] == 0;
    if (!inRange) {
        double sum = 0.0;
        for (int m = 0; m < count; ++m)
            sum += std::pow(10.0, (double(s[m]) - launch) / 5.0);
        return sum;
    }
    const Double8 both = sum0 + sum1;
    double sum = 0.0;
    for (int l = 0; l < 8; ++l)
        sum += both[l];
    return sum;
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
    float x = endOfInitialReflection(trace);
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
