#pragma once
// Thread: process() and filterInput() run on the scan thread (with the
// processor manager's mutex held); the option setters may be called from any
// thread.

#include "corvane/lib/device/otdr/processor/AbstractOtdrProcessor.h"
#include "tessary/TessaryExport.h"

#include <QList>
#include <QVector>

#include <atomic>

namespace Tessary {

/**
 * Turns the raw linear sums of one acquisition into the trace in decibels:
 * baseline statistics from the null capture (the first 75 samples), a cutoff
 * of the buffer's start, a moving average of windowSize() samples, the
 * conversion to dB relative to the strongest sample (one of three methods),
 * the noise floor into the trace's header, the end marks, and a quality
 * report on the "device-otdr" debug log.
 *
 * The output holds L = N - cutoffStart() - windowSize() samples; sample i
 * corresponds to input sample cutoffStart() + i. out[L-2] is 0 dB and
 * out[L-1] -35 dB. An output of fewer than 2 samples converts nothing: the
 * output is emptied and a warning logged.
 *
 * A window that holds a sample at the converter's maximum code (every shot
 * of the sample clipped; see setConverterMaximum()) is no mean of readings:
 * it reads the converter's limit, the level of that code, so that every
 * reading the converter clipped shows at one level, the trace's top, and
 * a clipped peak is never halved by the window. Where one sample sums
 * several readings of the converter along the fibre and the pulse fills
 * only part of them, a peak that clipped may leave no sample at the
 * maximum (a pulse shorter than two samples, split between them): a run of
 * samples long enough to hold the pulse whose excess over the backscatter
 * beside it holds the pulse's length's worth of the converter's whole range
 * can only come from a pulse that reached the limit, and its highest sample
 * reads the limit as well.
 *
 * Options are read once, as one snapshot, at the start of every processing;
 * a setter called meanwhile applies from the next one.
 *
 * The dynamic-range splice (clipping method, 20000 ns at 1550 nm on the
 * 200 km range) joins the first 200 samples of the previous acquisition's
 * last result to the next acquisition's result. Its state belongs to this
 * object and is kept across traces and lengths, since each acquisition is a
 * trace of its own and the cutoff may change its length: a processing in
 * any other configuration clears it, and so does the join itself.
 */
class TESSARY_EXPORT OtdrProcessor : public Corvane::AbstractOtdrProcessor
{
public:
    enum MeanLocation { FrontMean = 0, BackMean = 1 };
    enum NegativeValueMethod { AbsValueMethod = 0, ClippingMethod = 1, FullDisplayMethod = 2 };
    enum BaselineCutoffMethod { NoCutoff = 0, FixedCutoff = 1, AdjustedCutoff = 2 };

    /// Samples of the null capture in front of the scan samples.
    static constexpr int NullCaptureLength = 75;

    OtdrProcessor();
    ~OtdrProcessor() override;

    int windowSize() const { return m_windowSize.load(); }
    /// At least 1; smaller values are raised to 1.
    void setWindowSize(int size);
    MeanLocation meanLocation() const { return MeanLocation(m_meanLocation.load()); }
    void setMeanLocation(MeanLocation location) { m_meanLocation.store(location); }
    NegativeValueMethod negativeValueMethod() const { return NegativeValueMethod(m_negativeValueMethod.load()); }
    void setNegativeValueMethod(NegativeValueMethod method) { m_negativeValueMethod.store(method); }
    BaselineCutoffMethod baselineCutoffMethod() const { return BaselineCutoffMethod(m_baselineCutoffMethod.load()); }
    void setBaselineCutoffMethod(BaselineCutoffMethod method) { m_baselineCutoffMethod.store(method); }
    float launchStartLocation() const { return m_launchStartLocation.load(); }
    void setLaunchStartLocation(float location) { m_launchStartLocation.store(location); }
    float launchEndLocation() const { return m_launchEndLocation.load(); }
    void setLaunchEndLocation(float location) { m_launchEndLocation.store(location); }
    /// The converter's maximum code in the input's unit (the mean code of one
    /// shot); 0, the default, for a converter whose limit is not known.
    float converterMaximum() const { return m_converterMaximum.load(); }
    void setConverterMaximum(float code) { m_converterMaximum.store(code > 0.0f ? code : 0.0f); }

    /// Input index of output sample 0 in the last processing.
    int cutoffStart() const { return m_cutoffStart; }
    /// Baseline of the last processing: the mean the conversion used, the
    /// null capture's deviation and the offset that puts the top at 0 dB.
    float mean() const { return m_mean; }
    float stddev() const { return m_stddev; }
    float topReference() const { return m_topReference; }

    void process(Corvane::Trace* trace) override;

    /**
     * FIR filter of the input into the output with the coefficients of
     * filterCoefficients(), using the baseline and cutoff of the last
     * processing. The input is changed in place. process() does not call it.
     */
    void filterInput();
    /// The coefficients of "/etc/tessary/debug/filter_coeffs", last first;
    /// [1.0] without a file or without a number in it.
    static QList<float> filterCoefficients();

    /// _topReference + 5 log10(x), in double, rounded to float.
    float calculateNoiseFloor(float x) const;

    // Least-squares line over values[from..to) (x = index), or over a whole
    // vector with x = index * scale. Sums are taken in double.
    static void fitLine(const float* values, int from, int to, float& slope, float& intercept);
    static void fitLine(const QVector<float>& values, float scale, float& slope, float& intercept);

    // The quality report's measurements over the output buffer.
    int findFiberStart(Corvane::Trace* trace, int offset, float factor, int base) const;
    /// The end marker, or -1 when no sample differs from the mean of the
    /// window before it by more than @p threshold.
    int findFiberEnd(int start, float threshold, int window, int backoff) const;
    float calculateLaunch(int from, int to) const;
    static QVector<float> filteredMid(const Buffer& buffer, int from, int to, int window);
    static float calculateLinearity(const QVector<float>& values, float scale, float& slope, float& intercept);
    static float calculateLinearity(const QVector<float>& values, float scale);
    void calculateSegmentedLinearity(int start, int end, int segments, int window, float scale,
                                     float& segmentRange, QList<float>& linearities, QList<float>& deviations,
                                     QList<int>& deviationIndexes, QList<float>& slopes) const;
    static QList<float> indexesToLocations(const QList<int>& indexes, Corvane::Trace* trace);

private:
    struct Options
    {
        int windowSize;
        int meanLocation;
        int negativeValueMethod;
        int baselineCutoffMethod;
        float converterMaximum;
    };

    struct Splice
    {
        int accumulationCountLast = 0;
        int flag1 = 0;
        int flag2 = 0;
        int outputSize = 0;
    };

    void processNullData();
    void calculateDetrendStatistics(float& mean, float& stddev, float& slope, float& intercept) const;
    float tailMean() const;
    int findCutoff(int method, float top);
    void convertToDecibelsUsingClippingMethod();
    void convertToDecibelsUsingAbsValueMethod();
    void convertToDecibelsUsingFullDisplayMethod();
    void convertClipped();
    void repairDropouts();
    void markConverterLimit();
    void clearSplice();
    static void segmentedLinearity(const QVector<float>& filtered, int start, int segments, int window, float scale,
                                   float& segmentRange, QList<float>& linearities, QList<float>& deviations,
                                   QList<int>& deviationIndexes, QList<float>& slopes);
    void report(Corvane::Trace* trace);

    std::atomic<int> m_windowSize{2};
    std::atomic<int> m_meanLocation{FrontMean};
    std::atomic<int> m_negativeValueMethod{ClippingMethod};
    std::atomic<int> m_baselineCutoffMethod{AdjustedCutoff};
    std::atomic<float> m_launchStartLocation{-1.0f};
    std::atomic<float> m_launchEndLocation{-1.0f};
    std::atomic<float> m_converterMaximum{0.0f};

    int m_cutoffStart = 0;
    float m_mean = 0.0f;
    float m_stddev = 0.0f;
    float m_topReference = 0.0f;

    // State of one processing (valid from process() on).
    Options m_options{};
    int m_inputSize = 0;
    int m_outputSize = 0;
    float m_top = 0.0f;
    // The pulse's length in samples where a sample sums several converter
    // readings along the fibre (0 otherwise).
    float m_pulseSamples = 0.0f;
    float m_frontMean = 0.0f;
    float m_detrendStddev = 0.0f;
    float m_detrendSlope = 0.0f;
    float m_detrendIntercept = 0.0f;

    // Header values the splice looks at, refreshed by every processing.
    int m_pulseWidthDR = 0;
    int m_wavelengthDR = 0;
    int m_rangeDR = 0;
    int m_accumulationCountDR = 0;
    Splice m_splice;
    QVector<float> m_outDR;
};

} // namespace Tessary
