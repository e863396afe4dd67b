#include "tessary/lib/device/otdr/OtdrProcessor.h"

#include "corvane/lib/core/ConfigurationFile.h"
#include "corvane/lib/core/Log.h"
#include "corvane/lib/core/Measurement.h"
#include "corvane/lib/core/SystemPath.h"
#include "corvane/lib/trace/AnalysisUtilities.h"
#include "corvane/lib/trace/Trace.h"

#include <QDebug>
#include <QFile>
#include <QLoggingCategory>
#include <QTextStream>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>

using Corvane::Measurement;
using Corvane::Trace;

namespace Tessary {

namespace {

const char* const logger = "device-otdr";

// The header values of the dynamic-range splice: a 20000 ns pulse at
// 1550 nm on the 200 km range.
constexpr int splicePulseWidth = 20000;
constexpr int spliceWavelength = 1550;
constexpr int spliceRange = 200;
// The splice copies samples 0 to 199 and reads sample 202.
constexpr int spliceKept = 200;
constexpr int spliceMinimumLength = 203;

// Samples converted to decibels at a time: a block of them stays in the
// first-level cache from the element-wise step through the logarithms to
// the decibels.
constexpr int ConversionBlock = 1024;

// logs[i] = log10(values[i]) for i below count: the calls in a loop of
// their own, with nothing else waiting on them and no branch on the values;
// the callers do the rest of a conversion in loops that vectorize.
void logarithms(const float* values, int count, float* logs)
{
    for (int i = 0; i < count; ++i)
        logs[i] = std::log10(values[i]);
}

// One-pass mean and population deviation.
struct RunningStatistics
{
    float mean = 0.0f;
    float m2 = 0.0f;
    int count = 0;

    void add(float x)
    {
        ++count;
        const float d = x - mean;
        mean += d / float(count);
        m2 += d * (x - mean);
    }
    float stddev() const { return count > 0 ? std::sqrt(m2 / float(count)) : 0.0f; }
};

// out[i] = x[i] + ... + x[i + w - 1] for i below count (x holds count + w - 1
// samples). Four running sums over four stretches of the range, interleaved,
// so that no sample waits for the addition before it.
void movingSums(const float* x, int count, int w, float* out)
{
    constexpr int lanes = 4;
    if (count <= 0)
        return;
    const int stretch = count / lanes;
    if (stretch < 2) {
        float sum = 0.0f;
        for (int k = 0; k < w; ++k)
            sum += x[k];
        for (int i = 0; i < count; ++i) {
            out[i] = sum;
            if (i + 1 < count)
                sum = sum - x[i] + x[i + w];
        }
        return;
    }
    float sums[lanes];
    for (int lane = 0; lane < lanes; ++lane) {
        const float* first = x + lane * stretch;
        float sum = 0.0f;
        for (int k = 0; k < w; ++k)
            sum += first[k];
        sums[lane] = sum;
    }
    for (int k = 0; k + 1 < stretch; ++k) {
        for (int lane = 0; lane < lanes; ++lane) {
            const int i = lane * stretch + k;
            out[i] = sums[lane];
            sums[lane] = sums[lane] - x[i] + x[i + w];
        }
    }
    for (int lane = 0; lane < lanes; ++lane)
        out[lane * stretch + stretch - 1] = sums[lane];
    // The last lane goes on over the remainder.
    float sum = sums[lanes - 1];
    for (int i = lanes * stretch; i < count; ++i) {
        sum = sum - x[i - 1] + x[i - 1 + w];
        out[i] = sum;
    }
}

// Calls convert(from, to) for consecutive blocks of [0, count).
template <typename Convert>
void inBlocks(int count, Convert convert)
{
    for (int from = 0; from < count; from += ConversionBlock)
        convert(from, std::min(from + ConversionBlock, count));
}

float decibels(float reference, float value)
{
    return float(double(reference) + 5.0 * double(std::log10(value)));
}

} // namespace

OtdrProcessor::OtdrProcessor() = default;

OtdrProcessor::~OtdrProcessor() = default;

void OtdrProcessor::setWindowSize(int size)
{
    m_windowSize.store(std::max(size, 1));
}

float OtdrProcessor::calculateNoiseFloor(float x) const
{
    return decibels(m_topReference, x);
}

void OtdrProcessor::processNullData()
{
    RunningStatistics statistics;
    const float* in = input.data;
    for (int i = 0; i < NullCaptureLength; ++i)
        statistics.add(in[i]);
    m_frontMean = statistics.mean;
    m_mean = statistics.mean;
    m_stddev = statistics.stddev();
}

float OtdrProcessor::tailMean() const
{
    // Samples N-300 to N-51, but never those of the null capture.
    const int from = std::max(m_inputSize - 300, NullCaptureLength);
    const int to = m_inputSize - 50;
    if (from >= to)
        return m_frontMean;
    RunningStatistics statistics;
    for (int i = from; i < to; ++i)
        statistics.add(input.data[i]);
    return statistics.mean;
}

void OtdrProcessor::calculateDetrendStatistics(float& mean, float& stddev, float& slope, float& intercept) const
{
    fitLine(input.data, 0, NullCaptureLength, slope, intercept);
    RunningStatistics statistics;
    for (int i = 0; i < NullCaptureLength; ++i)
        statistics.add(input.data[i] - (intercept + float(i) * slope));
    mean = statistics.mean;
    stddev = statistics.stddev();
}

int OtdrProcessor::findCutoff(int method, float top)
{
    Q_UNUSED(top)
    const float* in = input.data;
    int c = m_cutoffStart;
    switch (method) {
    case NoCutoff:
        c = 0;
        break;
    case FixedCutoff:
        c = NullCaptureLength;
        break;
    case AdjustedCutoff: {
        c = 1;
        const int limit = std::min(m_inputSize, NullCaptureLength + 300);
        if (limit > NullCaptureLength) {
            const float threshold = m_frontMean + 8.0f * m_stddev;
            if (in[NullCaptureLength] > threshold) {
                c = NullCaptureLength;
            } else {
                for (int j = NullCaptureLength + 1; j < limit; ++j) {
                    if (in[j] > threshold) {
                        c = j;
                        break;
                    }
                }
            }
        }
        CLOG(DEBUG, logger) << "cutoff start =" << c;
        if (c > NullCaptureLength - 1) {
            // Back from the first strong sample to where the signal leaves
            // the baseline.
            const float threshold = m_frontMean + 2.0f * m_stddev;
            int k = c;
            while (k > NullCaptureLength - 1 && !(in[k] < threshold))
                --k;
            c = std::max(k - 1, NullCaptureLength);
        } else {
            c = NullCaptureLength;
        }
        break;
    }
    default:
        break;
    }
    return c;
}

void OtdrProcessor::process(Trace* trace)
{
    CORVANE_CHECK(trace && input.array && output.array, logger, return);
    m_options = Options{m_windowSize.load(), m_meanLocation.load(), m_negativeValueMethod.load(),
                        m_baselineCutoffMethod.load(), m_converterMaximum.load()};
    const int w = std::max(m_options.windowSize, 1);
    m_options.windowSize = w;

    // The input may have been resized since it was set.
    input.data = input.array->data();
    m_inputSize = input.array->size();
    if (m_inputSize <= NullCaptureLength) {
        CLOG(WARNING, logger) << "Trace processing: only" << m_inputSize
                              << "samples, no scan samples after the null capture; nothing converted";
        output.array->resize(0);
        output.data = output.array->data();
        m_outputSize = 0;
        return;
    }

    processNullData();

    // Eight maxima side by side: no comparison waits for the one before.
    float tops[8] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    const int considered = m_inputSize - 1;
    int i = 0;
    for (; i + 8 <= considered; i += 8) {
        for (int k = 0; k < 8; ++k)
            tops[k] = input.data[i + k] > tops[k] ? input.data[i + k] : tops[k];
    }
    for (; i < considered; ++i)
        tops[0] = input.data[i] > tops[0] ? input.data[i] : tops[0];
    const float top = *std::max_element(tops, tops + 8);
    m_top = top;
    m_cutoffStart = findCutoff(m_options.baselineCutoffMethod, top);
    const int c = m_cutoffStart;

    const qint64 length = qint64(m_inputSize) - c - w;
    if (length < 2) {
        CLOG(WARNING, logger) << "Trace processing:" << m_inputSize << "samples with cutoff" << c << "and window" << w
                              << "leave" << length << "output samples; nothing converted";
        output.array->resize(0);
        output.data = output.array->data();
        m_outputSize = 0;
        return;
    }
    const int L = int(length);
    output.array->resize(L);
    output.data = output.array->data();
    m_outputSize = L;
    m_outDR.resize(L);

    if (m_options.meanLocation == BackMean)
        m_mean = tailMean();
    m_topReference = -5.0f * std::log10(top - m_mean);
    trace->setNoiseFloor(calculateNoiseFloor(m_stddev));

    // Each debug line costs a look-up of its logger even when it is off.
    // The quality report is made of debug lines only: without them it is not
    // measured at all.
    const bool debug = Corvane::Log::debugLinesOn(logger);
    if (debug) {
        CLOG(DEBUG, logger) << "SP- _topReference =" << m_topReference;
        CLOG(DEBUG, logger) << "SP- top =" << top;
        CLOG(DEBUG, logger) << "SP- _mean =" << m_mean;
        CLOG(DEBUG, logger) << "cutoff start =" << c;
        CLOG(DEBUG, logger) << "Pulsewidth" << trace->pulseWidth();
        CLOG(DEBUG, logger) << "Wavelength" << trace->wavelength();
        CLOG(DEBUG, logger) << "Range" << trace->range();
        CLOG(DEBUG, logger) << "AccumulationCount" << trace->accumulationCount();
    }

    m_accumulationCountDR = trace->accumulationCount();
    m_pulseWidthDR = trace->pulseWidth();
    m_wavelengthDR = trace->wavelength();
    const float range = trace->range();
    m_rangeDR = std::isfinite(range) && std::fabs(range) < 1e6f ? int(range) : 0;

    switch (m_options.negativeValueMethod) {
    case ClippingMethod:
        convertToDecibelsUsingClippingMethod();
        break;
    case FullDisplayMethod:
        convertToDecibelsUsingFullDisplayMethod();
        break;
    case AbsValueMethod:
        convertToDecibelsUsingAbsValueMethod();
        break;
    default:
        break;
    }

    // One converter reading every 5 ns; a sample that spans more sums
    // several readings along the fibre, of which a short pulse fills some.
    m_pulseSamples = 0.0f;
    const double sampleKm = double(trace->resolution());
    const double readingKm = Corvane::AnalysisUtilities::pulseLength(5.0, double(trace->ior())) / 2.0;
    const double pulseKm = double(Corvane::AnalysisUtilities::halfPulseLength(trace));
    if (std::isfinite(sampleKm) && std::isfinite(readingKm) && std::isfinite(pulseKm) && pulseKm > 0.0
        && sampleKm > 1.01 * readingKm)
        m_pulseSamples = float(std::min(1.0e6, pulseKm / sampleKm));
    markConverterLimit();

    float* out = output.data;
    if (m_options.baselineCutoffMethod == AdjustedCutoff)
        out[0] = -35.0f;
    out[L - 1] = -35.0f;
    out[L - 2] = 0.0f;
    m_outDR[L - 1] = -35.0f;
    m_outDR[L - 2] = 0.0f;

    // The quality report and the detrended statistics it alone reads.
    if (debug) {
        float detrendMean = 0.0f;
        calculateDetrendStatistics(detrendMean, m_detrendStddev, m_detrendSlope, m_detrendIntercept);
        report(trace);
    }
}

void OtdrProcessor::convertClipped()
{
    const int last = m_outputSize - 1;
    float* out = output.data;
    movingSums(input.data + m_cutoffStart, last, m_options.windowSize, out);
    const float w = float(m_options.windowSize);
    const float mean = m_mean;
    const double reference = m_topReference;
    // Block by block, while a block is in the cache: the excess over the
    // mean in a loop of its own, which vectorizes; then one logarithm per
    // sample, with the clipping as selections (around the baseline the noise
    // makes a branch on the sign unpredictable). Here the logarithms in a
    // loop of their own gain nothing.
    inBlocks(last, [&](int from, int to) {
        for (int i = from; i < to; ++i)
            out[i] = out[i] / w - mean;
        for (int i = from; i < to; ++i) {
            const float v = out[i];
            const bool clipped = v <= 0.0f;
            const float db = float(reference + 5.0 * double(std::log10(clipped ? 1.0f : v)));
            out[i] = clipped ? -45.0f : (db >= 0.0f ? 0.0f : db);
        }
    });
}

void OtdrProcessor::markConverterLimit()
{
    const float limit = m_options.converterMaximum;
    // A pulse of two samples or more along the fibre fills at least one
    // sample whole wherever it lies: that sample is at the maximum when the
    // pulse clipped. A shorter one may fill none.
    const bool partial = m_pulseSamples > 0.0f && m_pulseSamples < 2.0f;
    if (!(limit > 0.0f) || !(limit > m_mean) || (!(m_top >= limit) && !partial))
        return;
    // The level of the maximum code on this trace's scale, as the
    // conversions put the top at 0 dB: every window that holds a clipped
    // sample reads this one value.
    const float level = std::min(0.0f, decibels(m_topReference, limit - m_mean));
    const float* in = input.data + m_cutoffStart;
    const int w = m_options.windowSize;
    float* out = output.data;
    // Output sample i is the window of input samples i to i + w - 1 (after
    // the cutoff); a clipped sample marks the w windows that hold it.
    const int count = std::min(m_outputSize + w - 1, m_inputSize - m_cutoffStart);
    int marked = -1;
    const auto mark = [&](int i) {
        for (int k = std::max({0, i - w + 1, marked + 1}); k <= i && k < m_outputSize - 1; ++k)
            out[k] = level;
        marked = std::max(marked, i);
    };
    for (int i = 0; i + 1 < count; ++i) {
        if (in[i] == limit)
            mark(i);
    }
    if (!partial)
        return;
    // The pulse spans p samples (p below 2): a run of m = ceil(p) + 1
    // samples holds all of it wherever it lies. Their excess over the
    // backscatter beside them (the lower of the samples just before and just
    // after the run) is p samples' worth of what the pulse's readings held:
    // of the converter's whole range where they clipped. A margin allows for
    // the readings' noise.
    const double p = double(m_pulseSamples);
    const int m = int(std::ceil(p)) + 1;
    const double range = double(limit) - double(m_mean);
    const double margin = std::max(0.02 * p * range, 4.0 * m * double(m_stddev));
    for (int i = 1; i + m < count; ++i) {
        double excess = 0.0;
        int highest = i;
        for (int k = i; k < i + m; ++k) {
            excess += double(in[k]) - double(m_mean);
            if (in[k] > in[highest])
                highest = k;
        }
        const double beside = std::max(0.0, std::min(double(in[i - 1]), double(in[i + m])) - double(m_mean));
        if (excess - (double(m) - p) * beside >= p * range - margin) {
            mark(highest);
            i += m - 1;
        }
    }
}

void OtdrProcessor::clearSplice()
{
    m_accumulationCountDR = 0;
    m_splice = Splice();
}

void OtdrProcessor::convertToDecibelsUsingClippingMethod()
{
    // A debug stream is built even for a line nobody takes: only when on.
    if (QLoggingCategory::defaultCategory()->isDebugEnabled()) {
        qDebug() << "CritPulsewidth" << m_pulseWidthDR;
        qDebug() << "CritWavelength" << m_wavelengthDR;
        qDebug() << "CritRange" << m_rangeDR;
        qDebug() << "CritAccumulationCount" << m_accumulationCountDR;
        qDebug() << "CritAccumulationCountLast" << m_splice.accumulationCountLast;
        qDebug() << "CritFlagDR1" << m_splice.flag1;
        qDebug() << "CritFlagDR2" << m_splice.flag2;
    }

    const int L = m_outputSize;
    const bool spliceConfiguration = m_pulseWidthDR == splicePulseWidth && m_wavelengthDR == spliceWavelength
        && m_rangeDR == spliceRange && L >= spliceMinimumLength;
    if (!spliceConfiguration) {
        convertClipped();
        clearSplice();
        return;
    }

    // The join is across acquisitions, which are traces of their own (the
    // accumulation count only drops from one trace to the next), and their
    // lengths may differ by the cutoff; the previous result is read at the
    // indexes the splice uses, all within the 203 samples it needs.
    float* out = output.data;
    if (m_splice.flag1 == 0 && m_accumulationCountDR < m_splice.accumulationCountLast) {
        // A new acquisition has begun: keep the previous one's last result.
        m_splice.flag1 = 1;
        m_splice.flag2 = 1;
        std::copy(out, out + L - 1, m_outDR.begin());
    }

    convertClipped();

    if (m_splice.flag2) {
        --m_splice.outputSize;
    } else {
        ++m_splice.outputSize;
        m_splice.accumulationCountLast = m_accumulationCountDR;
    }
    CLOG(DEBUG, logger) << "outputSizeDR-flagDR1-flagDR2" << m_splice.outputSize << m_splice.flag1 << m_splice.flag2;

    if (m_splice.flag2 && m_splice.outputSize == 0) {
        const float delta = m_outDR[spliceKept] - out[spliceKept + 2];
        std::copy(m_outDR.constBegin(), m_outDR.constBegin() + spliceKept, out);
        for (int j = spliceKept; j <= L - 2; ++j)
            out[j] += delta;
        clearSplice();
    }
}

void OtdrProcessor::convertToDecibelsUsingAbsValueMethod()
{
    const int last = m_outputSize - 1;
    CLOG(DEBUG, logger) << "\tOutputSize(Abs) =" << last;
    const float w = float(m_options.windowSize);
    const float mean = m_mean;
    const double reference = m_topReference;
    float* out = output.data;
    // Block by block, while a block is in the cache: the magnitudes (above
    // zero), their logarithms, then the decibels.
    movingSums(input.data + m_cutoffStart, last, m_options.windowSize, out);
    inBlocks(last, [&](int from, int to) {
        for (int i = from; i < to; ++i)
            out[i] = float(double(std::fabs(out[i] / w - mean)) + 1e-8);
        logarithms(out + from, to - from, out + from);
        for (int i = from; i < to; ++i)
            out[i] = float(reference + 5.0 * double(out[i]));
        for (int i = from; i < to; ++i) {
            const float db = out[i];
            out[i] = db <= -35.0f ? -35.0f : (db >= 0.0f ? 0.0f : db);
        }
    });
    repairDropouts();
}

void OtdrProcessor::convertToDecibelsUsingFullDisplayMethod()
{
    const int L = m_outputSize;
    const float w = float(m_options.windowSize);
    const float mean = m_mean;
    const float range = m_top - m_mean;
    float* out = output.data;
    // With e the level and f the mean, both relative to the range, the level
    // is 5 log10(e) + 5 log10(1 - f / e) above the mean and the same with e
    // and f exchanged below it: both are 5 log10 |e - f|. It is taken as
    // the distance from the mean, which the floats hold exactly near the
    // mean, over the range: one logarithm per sample, for levels of either
    // sign, without the digits that 1 - f / e cancels near the mean.
    // Block by block, while a block is in the cache: the distances, their
    // logarithms, the decibels; then, in order, a window on the mean repeats
    // the level before it (-50 dB without one).
    movingSums(input.data + m_cutoffStart, L - 1, m_options.windowSize, out);
    CLOG(INFO, logger) << "sum, topRef" << out[0] << range;
    float distances[ConversionBlock];
    inBlocks(L - 1, [&](int from, int to) {
        for (int i = from; i < to; ++i)
            distances[i - from] = std::fabs(out[i] / w - mean) / range;
        logarithms(distances, to - from, out + from);
        for (int i = from; i < to; ++i)
            out[i] = float(5.0 * double(out[i]));
        for (int i = from; i < to; ++i) {
            const float db = out[i];
            out[i] = db <= -50.0f ? -50.0f : (db >= 0.0f ? 0.0f : db);
        }
        for (int i = from; i < to; ++i) {
            if (!(distances[i - from] > 0.0f))
                out[i] = i > 0 ? out[i - 1] : -50.0f;
        }
    });
    out[L - 2] = -50.0f;
    repairDropouts();
}

void OtdrProcessor::repairDropouts()
{
    float* out = output.data;
    const int k = int(float(m_outputSize - 1) * 0.125f);
    for (int i = 5; i < k; ++i) {
        if (double(out[i]) < double(out[i - 1]) - 20.0)
            out[i] = out[i - 1];
    }
}

QList<float> OtdrProcessor::filterCoefficients()
{
    QList<float> coefficients;
    QByteArray bytes;
    if (Corvane::readConfigurationFile(Corvane::systemPath(QStringLiteral("/etc/tessary/debug/filter_coeffs")),
                                       &bytes)) {
        QTextStream stream(&bytes, QIODevice::ReadOnly);
        while (!stream.atEnd()) {
            const QString line = stream.readLine().trimmed();
            if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
                continue;
            for (const QString& token : line.split(QLatin1Char(' '))) {
                bool ok = false;
                const float value = token.toFloat(&ok);
                if (ok)
                    coefficients.prepend(value);
            }
        }
    }
    if (coefficients.isEmpty())
        coefficients.append(1.0f);
    CLOG(DEBUG, logger) << "coeffs =" << coefficients;
    return coefficients;
}

void OtdrProcessor::filterInput()
{
    CORVANE_CHECK(input.array && output.array, logger, return);
    const QList<float> coefficients = filterCoefficients();
    input.data = input.array->data();
    output.data = output.array->data();
    const int inputSize = input.array->size();
    if (inputSize < NullCaptureLength)
        return;
    float* in = input.data;

    float smallest = FLT_MAX;
    for (int i = 0; i < NullCaptureLength; ++i) {
        const float excess = in[i] - m_mean;
        if (excess > 0.0f && excess < smallest)
            smallest = excess;
    }
    for (int i = 0; i < inputSize - 1; ++i) {
        const float excess = in[i] - m_mean;
        in[i] = excess > 0.0f ? excess : smallest;
    }

    // Every tap reads a sample that was moved off the baseline above.
    const int n = coefficients.size();
    const int count = std::min(output.array->size() - n, inputSize - 1 - m_cutoffStart - n + 1);
    float* out = output.data;
    for (int i = 0; i < count; ++i) {
        float a = 0.0f;
        for (int j = 0; j < n; ++j)
            a += coefficients.at(j) * in[m_cutoffStart + i + j];
        if (a <= 0.0f)
            a = smallest;
        out[i] = decibels(m_topReference, a);
    }
}

namespace {

// Sums of y and of i * y over values[0..n), in double, four at a time.
void weightedSums(const float* values, int n, double& sy, double& siy)
{
    double y[4] = {0, 0, 0, 0};
    double iy[4] = {0, 0, 0, 0};
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        for (int k = 0; k < 4; ++k) {
            const double v = values[i + k];
            y[k] += v;
            iy[k] += double(i + k) * v;
        }
    }
    for (; i < n; ++i) {
        y[0] += values[i];
        iy[0] += double(i) * values[i];
    }
    sy = (y[0] + y[1]) + (y[2] + y[3]);
    siy = (iy[0] + iy[1]) + (iy[2] + iy[3]);
}

// Least squares over x = offset + i * scale, i from 0 to n - 1; the sums of
// x come in closed form.
void fitSamples(const float* values, int n, double offset, double scale, float& slope, float& intercept)
{
    double sy = 0;
    double siy = 0;
    weightedSums(values, n, sy, siy);
    const double count = n;
    const double si = count * (count - 1) / 2;
    const double sii = (count - 1) * count * (2 * count - 1) / 6;
    const double sx = count * offset + scale * si;
    const double sxx = count * offset * offset + 2 * offset * scale * si + scale * scale * sii;
    const double sxy = offset * sy + scale * siy;
    slope = float((count * sxy - sx * sy) / (count * sxx - sx * sx));
    intercept = float((sy - double(slope) * sx) / count);
}

// Peak-to-peak deviation of values[0..n) from the least-squares line over
// x = i * scale, divided by the level change along the line. Four lanes of
// extremes, so that no comparison waits for the one before.
float linearityOf(const float* values, int n, float scale, float& slope, float& intercept)
{
    fitSamples(values, n, 0.0, scale, slope, intercept);
    const float step = slope * scale;
    float positive[4] = {0, 0, 0, 0};
    float negative[4] = {0, 0, 0, 0};
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        for (int k = 0; k < 4; ++k) {
            const float deviation = values[i + k] - (intercept + float(i + k) * step);
            positive[k] = deviation > positive[k] ? deviation : positive[k];
            negative[k] = -deviation > negative[k] ? -deviation : negative[k];
        }
    }
    for (; i < n; ++i) {
        const float deviation = values[i] - (intercept + float(i) * step);
        positive[0] = deviation > positive[0] ? deviation : positive[0];
        negative[0] = -deviation > negative[0] ? -deviation : negative[0];
    }
    const float maxPositive = std::max(std::max(positive[0], positive[1]), std::max(positive[2], positive[3]));
    const float maxNegative = std::max(std::max(negative[0], negative[1]), std::max(negative[2], negative[3]));
    return -(maxPositive + maxNegative) / (float(n - 1) * step);
}

} // namespace

void OtdrProcessor::fitLine(const float* values, int from, int to, float& slope, float& intercept)
{
    const int lo = std::min(from, to);
    const int hi = std::max(from, to);
    fitSamples(values + lo, hi - lo, lo, 1.0, slope, intercept);
}

void OtdrProcessor::fitLine(const QVector<float>& values, float scale, float& slope, float& intercept)
{
    fitSamples(values.constData(), values.size(), 0.0, scale, slope, intercept);
}

int OtdrProcessor::findFiberStart(Trace* trace, int offset, float factor, int base) const
{
    const float time = float(base) + float(trace->pulseWidth()) * factor;
    const float distance = float(double(time) / (double(trace->ior()) * 3.3356409519815204 * 1000.0));
    const qint64 index = qint64(offset) + trace->indexOf(distance);
    return int(qBound<qint64>(INT_MIN, index, INT_MAX));
}

int OtdrProcessor::findFiberEnd(int start, float threshold, int window, int backoff) const
{
    const int L = output.array ? output.array->size() : 0;
    if (start < 0 || window < 1 || qint64(start) + window > L)
        return -1;
    const float* out = output.array->constData();
    float sum = 0.0f;
    for (int i = start; i < start + window; ++i)
        sum += out[i];
    for (int i = start + window; i < L; ++i) {
        if (std::fabs(out[i] - sum / float(window)) > threshold)
            return i - backoff;
        sum = sum - out[i - window] + out[i];
    }
    return -1;
}

float OtdrProcessor::calculateLaunch(int from, int to) const
{
    float slope = 0.0f;
    float intercept = 0.0f;
    fitLine(output.array->constData(), from, to, slope, intercept);
    return intercept + float(NullCaptureLength - m_cutoffStart) * slope;
}

QVector<float> OtdrProcessor::filteredMid(const Buffer& buffer, int from, int to, int window)
{
    const int lo = std::min(from, to);
    const int n = std::abs(to - from);
    const int size = buffer.array ? buffer.array->size() : 0;
    QVector<float> result;
    if (lo < 0 || qint64(lo) + n > size)
        return result;
    const float* samples = buffer.array->constData() + lo;
    if (window <= 1) {
        result.reserve(n);
        for (int i = 0; i < n; ++i)
            result.append(samples[i]);
        return result;
    }
    if (n <= window)
        return result;
    result.resize(n - window);
    movingSums(samples, n - window, window, result.data());
    for (float& value : result)
        value /= float(window);
    return result;
}

float OtdrProcessor::calculateLinearity(const QVector<float>& values, float scale, float& slope, float& intercept)
{
    slope = 0.0f;
    intercept = 0.0f;
    return linearityOf(values.constData(), values.size(), scale, slope, intercept);
}

float OtdrProcessor::calculateLinearity(const QVector<float>& values, float scale)
{
    float slope = 0.0f;
    float intercept = 0.0f;
    return calculateLinearity(values, scale, slope, intercept);
}

void OtdrProcessor::calculateSegmentedLinearity(int start, int end, int segments, int window, float scale,
                                                float& segmentRange, QList<float>& linearities,
                                                QList<float>& deviations, QList<int>& deviationIndexes,
                                                QList<float>& slopes) const
{
    segmentedLinearity(filteredMid(output, start, end, window), std::min(start, end), segments, window, scale,
                       segmentRange, linearities, deviations, deviationIndexes, slopes);
}

void OtdrProcessor::segmentedLinearity(const QVector<float>& v, int start, int segments, int window, float scale,
                                       float& segmentRange, QList<float>& linearities, QList<float>& deviations,
                                       QList<int>& deviationIndexes, QList<float>& slopes)
{
    float slope = 0.0f;
    float intercept = 0.0f;
    fitLine(v, scale, slope, intercept);
    const int bin = segments > 0 ? v.size() / segments : 0;
    if (bin == 0) {
        CLOG(WARNING, logger) << "binSize is zero";
        return;
    }
    segmentRange = float(bin) * slope * scale;
    if (std::fabs(segmentRange) <= 1e-5f)
        return;
    const int count = v.size() / bin;
    for (int k = 0; k < count; ++k) {
        const int first = k * bin;
        float segmentSlope = 0.0f;
        float segmentIntercept = 0.0f;
        linearities.append(linearityOf(v.constData() + first, bin, scale, segmentSlope, segmentIntercept));
        slopes.append(segmentSlope);

        float maxPositive = 0.0f;
        float maxNegative = 0.0f;
        int positiveIndex = 0;
        int negativeIndex = 0;
        for (int i = first; i < first + bin; ++i) {
            const float deviation = v.at(i) - (intercept + float(i) * slope * scale);
            if (deviation > 0.0f) {
                if (deviation > maxPositive) {
                    maxPositive = deviation;
                    positiveIndex = i;
                }
            } else if (-deviation > maxNegative) {
                maxNegative = -deviation;
                negativeIndex = i;
            }
        }
        deviations.append(maxPositive + maxNegative);
        deviationIndexes.append(window + start + (maxPositive > maxNegative ? positiveIndex : negativeIndex));
    }
}

QList<float> OtdrProcessor::indexesToLocations(const QList<int>& indexes, Trace* trace)
{
    QList<float> locations;
    for (int index : indexes)
        locations.append(trace->locationOf(index));
    return locations;
}

void OtdrProcessor::report(Trace* trace)
{
    const int L = m_outputSize;
    const int c = m_cutoffStart;
    const int s = findFiberStart(trace, NullCaptureLength - c, 1.6f, 1000);
    const int e = findFiberEnd(s, 3.0f, 32, 4);
    const float startLocation = trace->locationOf(s);
    const float endLocation = trace->locationOf(e);
    const int r = int(float(s) + float(e - s) * 0.1f);
    const float rangeLocation = trace->locationOf(r);
    const float flatness = -std::log10(std::fabs(m_detrendSlope));
    const int t1 = int(float(s) + float(e - s) * 0.2f);
    const int t2 = int(float(e) - float(e - s) * 0.05f);
    // A marker outside the output cannot be measured.
    const bool valid = s >= 0 && s < L && e >= 0 && e < L && e - s > 32 && e - r > 32 && t2 - t1 > 32;

    const QString km = QStringLiteral("km");
    const QString dB = QStringLiteral("dB");
    auto marker = [&km](int index, float location) {
        return QStringLiteral("%1, %2").arg(index).arg(Measurement::toString(location, km, 3));
    };
    const QString doubleRule(96, QLatin1Char('='));
    const QString singleRule(79, QLatin1Char('-'));

    CLOG(DEBUG, logger) << doubleRule;
    CLOG(DEBUG, logger) << "Markers:";
    CLOG(DEBUG, logger) << "\tcutoff =" << c;
    CLOG(DEBUG, logger) << "\tstart  =" << marker(s, startLocation);
    CLOG(DEBUG, logger) << "\tend    =" << marker(e, endLocation);
    CLOG(DEBUG, logger) << "Baseline:";
    CLOG(DEBUG, logger) << "\tmean     =" << m_frontMean;
    CLOG(DEBUG, logger) << "\tstddev   ="
                        << QStringLiteral("%1, %2").arg(m_stddev, 0, 'f', 6).arg(m_detrendStddev, 0, 'f', 6);
    CLOG(DEBUG, logger) << "\tslope    =" << m_detrendSlope;
    CLOG(DEBUG, logger) << "\tflatness =" << flatness;
    if (!valid) {
        CLOG(DEBUG, logger) << "*** Invalid Markers Found ***";
        CLOG(DEBUG, logger) << doubleRule;
        return;
    }

    const float launch = calculateLaunch(r, e);
    const float noiseFloor = calculateNoiseFloor(m_stddev);
    const float detrendedFloor = calculateNoiseFloor(m_detrendStddev);
    const float resolution = trace->resolution();

    float segmentRange = 0.0f;
    QList<float> linearities;
    QList<float> deviations;
    QList<int> deviationIndexes;
    QList<float> slopes;
    // One moving average over the fibre serves the segments, the whole and
    // the tail (a stretch of it).
    const QVector<float> filtered = filteredMid(output, s, e, 32);
    segmentedLinearity(filtered, s, 6, 32, resolution, segmentRange, linearities, deviations, deviationIndexes,
                       slopes);

    float slope = 0.0f;
    float intercept = 0.0f;
    const float linearity = calculateLinearity(filtered, resolution, slope, intercept);
    float tailSlope = 0.0f;
    float tailIntercept = 0.0f;
    const float tailLinearity = calculateLinearity(filtered.mid(t1 - s, t2 - t1 - 32), resolution, tailSlope,
                                                   tailIntercept);

    const float range = launch - noiseFloor;
    const float detrendedRange = launch - detrendedFloor;
    const QString dBdB = QStringLiteral("dB/dB");
    const QString dBkm = QStringLiteral("dB/km");

    CLOG(DEBUG, logger) << "Dynamic Range: ";
    CLOG(DEBUG, logger) << "\tstart  =" << marker(r, rangeLocation);
    CLOG(DEBUG, logger) << "\tend    =" << marker(e, endLocation);
    CLOG(DEBUG, logger) << "\tlaunch =" << Measurement::toString(launch, dB, 3);
    CLOG(DEBUG, logger) << "\tfloor  ="
                        << QStringLiteral("%1, %2").arg(Measurement::toString(noiseFloor, dB, 3),
                                                        Measurement::toString(detrendedFloor, dB, 3));
    CLOG(DEBUG, logger) << "\trange  ="
                        << QStringLiteral("%1, %2").arg(Measurement::toString(range, dB, 3),
                                                        Measurement::toString(detrendedRange, dB, 3));
    CLOG(DEBUG, logger) << "Linearity:";
    CLOG(DEBUG, logger) << "\tseg length  =" << Measurement::toString((endLocation - startLocation) / 6.0f, km, 3);
    CLOG(DEBUG, logger) << "\tseg range   =" << Measurement::toString(segmentRange, dB, 4);
    CLOG(DEBUG, logger) << "\tdeviations  =" << deviations;
    CLOG(DEBUG, logger) << "\tdev locs    =" << indexesToLocations(deviationIndexes, trace);
    CLOG(DEBUG, logger) << "\tlinearity   =" << linearities;
    CLOG(DEBUG, logger) << "\tdB/km       =" << slopes;
    CLOG(DEBUG, logger) << "\ttot length  =" << Measurement::toString(endLocation - startLocation, km, 3);
    CLOG(DEBUG, logger) << "\ttot range   ="
                        << Measurement::toString(trace->power(endLocation) - trace->power(startLocation), dB, 4);
    CLOG(DEBUG, logger) << "\tdB/km       =" << Measurement::toString(slope, dBkm, 5);
    CLOG(DEBUG, logger) << "\tlinearity   =" << Measurement::toString(linearity, dBdB, 4);
    CLOG(DEBUG, logger) << "\ttail dB/km  =" << Measurement::toString(tailSlope, dBkm, 5);
    CLOG(DEBUG, logger) << "\ttail lin.   =" << Measurement::toString(tailLinearity, dBdB, 4);
    CLOG(DEBUG, logger) << singleRule;
    CLOG(DEBUG, logger) << "Baseline:      " << m_frontMean << " flatness =" << flatness;
    CLOG(DEBUG, logger) << "Dynamic Range: " << Measurement::toString(std::min(range, detrendedRange), dB, 3);
    CLOG(DEBUG, logger) << "Linearity:     "
                        << QStringLiteral("%1 dB/km = %2  (%3,  dB/km = %4)")
                               .arg(Measurement::toString(linearity, dBdB, 4), Measurement::toString(slope, dBkm, 5),
                                    Measurement::toString(tailLinearity, dBdB, 4),
                                    Measurement::toString(tailSlope, dBkm, 5));
    CLOG(DEBUG, logger) << singleRule;
    CLOG(DEBUG, logger) << doubleRule;
}

} // namespace Tessary
