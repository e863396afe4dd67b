/*
 * Feeds synthetic acquisitions through the trace processor and compares the decibel output,
 * cutoff, noise floor and logged report with values worked out by hand. An input is a null capture
 * with known mean and deviation followed by scan samples. The processor finds the mean, the cutoff
 * and the top, averages a sliding window and writes levels on a 5 log10 scale, ending in the two
 * marks 0 and -35. Later tests set an output buffer directly to measure fibre end and linearity,
 * or compare two processors to isolate one effect. The processor works on pointers to the caller's
 * buffers and carries state from one processing to the next, which the splice tests depend on.
 */
#include "tessary/lib/device/otdr/OtdrProcessor.h"

#include "corvane/lib/core/SystemPath.h"
#include "corvane/lib/trace/AnalysisUtilities.h"
#include "corvane/lib/trace/Trace.h"
#include "stand-ins/tracegen/TraceGenerator.h"

#include "../platform/LogCapture.h"
#include "TestMain.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstring>

using Corvane::Trace;
using Tessary::OtdrProcessor;

namespace {

// Scan samples begin at this index, 75 in the numbers used below. It has to be odd for
// nullCaptureOnly() to balance its excursions.
constexpr int nullCapture = OtdrProcessor::NullCaptureLength;

// A null capture of mean mu and population deviation sigma (both exact in
// double), followed by the scan samples.
struct Acquisition
{
    // The whole input buffer, null capture first. The two statistics describe that null capture
    // alone, whatever is appended later.
    Trace::Data data;
    double mu = 0;
    double sigma = 0;
};

// Builds the 75 samples that the processor takes its baseline from. 37 samples lie at 997, 37 at
// 1003 and the last at 1000, so the mean is exactly 1000. The deviation is sqrt(74 x 9 / 75),
// about 2.98.
Acquisition nullCaptureOnly()
{
    Acquisition a;
    // Alternating excursions around 1000 with one sample on the mean.
    const double excursion = 3.0;
    for (int i = 0; i < nullCapture; ++i)
        a.data.append(float(1000.0 + (i == nullCapture - 1 ? 0.0 : (i % 2 ? excursion : -excursion))));
    // Mean and deviation are taken from the stored floats and not from the formula above, so that
    // the expected values rest on what the processor reads.
    double sum = 0;
    for (float v : a.data)
        sum += v;
    a.mu = sum / nullCapture;
    double m2 = 0;
    for (float v : a.data)
        m2 += (v - a.mu) * (v - a.mu);
    // Divides by the number of samples and not by one less; the expected noise floors are built on
    // this deviation.
    a.sigma = std::sqrt(m2 / nullCapture);
    return a;
}

// The worked example: a strong first scan sample (mu + 1000 sigma), then
// mu + 10 sigma everywhere.
Acquisition exampleAcquisition(int n)
{
    // n counts the whole buffer with the null capture, so n = 76 leaves a single scan sample, the
    // strong one, and n = 75 or less adds nothing.
    Acquisition a = nullCaptureOnly();
    for (int i = nullCapture; i < n; ++i)
        a.data.append(float(a.mu + (i == nullCapture ? 1000.0 : 10.0) * a.sigma));
    return a;
}

// Scan samples that fall from the top along a line in dB (5 log10 scale).
Acquisition fallingTrace(int n, double dbPerSample, double amplitude = 1.0e6)
{
    // The first scan sample stands at amplitude above the mean, which is 0 dB. At 0.01 dB per
    // sample, 500 samples later the level is 5 dB down, a tenth of the amplitude on this scale.
    Acquisition a = nullCaptureOnly();
    for (int i = nullCapture; i < n; ++i)
        a.data.append(float(a.mu + amplitude * std::pow(10.0, -(i - nullCapture) * dbPerSample / 5.0)));
    return a;
}

// The processor keeps both pointers after the call: outputData() returns the output buffer, and
// filterInput() works on the buffers without being given them again. Both must therefore outlive
// the last use of the processor.
void processInto(OtdrProcessor& processor, Trace::Data& in, Trace::Data& out, Trace& trace)
{
    processor.setInputData(&in);
    processor.setOutputData(&out);
    processor.process(&trace);
}

// Makes a copy that stays as it is when the same buffer is processed into again. The splice test
// keeps the last output of its first acquisition this way.
QVector<float> toVector(const Trace::Data& data)
{
    return QVector<float>(data.constBegin(), data.constEnd());
}

// Writes the file that filterCoefficients() reads. The file closes when this function returns, so
// the text is on disk before the caller goes on. A failing QVERIFY leaves just this helper: the
// test is marked as failed, but its caller continues.
void writeCoefficients(const QByteArray& text)
{
    const QString path = Corvane::systemPath(QStringLiteral("/etc/tessary/debug/filter_coeffs"));
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// The report as logged: from the first double rule to the last one.
QStringList reportOf(const QStringList& messages)
{
    const QString rule(96, QLatin1Char('='));
    const int first = messages.indexOf(rule);
    const int last = messages.lastIndexOf(rule);
    // Without a rule both indexes are -1, and with a single rule they are equal. Either way there
    // is no complete report, and the empty list fails the callers' size checks.
    if (first < 0 || last <= first)
        return QStringList();
    // Both rules belong to the result: rules at 2 and 13 give 12 entries. The positions the tests
    // look up count from the opening rule as 0.
    return messages.mid(first, last - first + 1);
}

} // namespace

// Lets the enums be used as data columns and fetched again. The macro has to stand at global
// scope, so it comes after the unnamed namespace is closed.
Q_DECLARE_METATYPE(OtdrProcessor::NegativeValueMethod)
Q_DECLARE_METATYPE(OtdrProcessor::BaselineCutoffMethod)

// One row for each decibel conversion, in a column "method".
static void methodRows()
{
    // Columns go into the table of the test that is being set up, so this works only when called
    // from a _data function.
    QTest::addColumn<OtdrProcessor::NegativeValueMethod>("method");
    QTest::newRow("clip") << OtdrProcessor::ClippingMethod;
    QTest::newRow("abs") << OtdrProcessor::AbsValueMethod;
    QTest::newRow("full") << OtdrProcessor::FullDisplayMethod;
}

// Holds no members: each test builds its own processor, trace and buffers, so state is carried
// over just where a test reuses a processor on purpose. What the tests do share is outside the
// class, namely the coefficient file and the logger settings.
class TestOtdrProcessor : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // A file left by an earlier row or run would replace the identity filter {1}, which the
        // "no file" row and the filterInput() test count on.
        QFile::remove(Corvane::systemPath(QStringLiteral("/etc/tessary/debug/filter_coeffs")));
    }

    // The first value depends on the cutoff method. With the fixed cutoff the first window
    // averages 1000 and 10 sigma to 505 sigma, and 5 log10(505 / 1000) is about -1.4835 dB. With
    // the adjusted cutoff the first output reads -35 instead.
    void workedExample_data()
    {
        QTest::addColumn<OtdrProcessor::NegativeValueMethod>("method");
        QTest::addColumn<OtdrProcessor::BaselineCutoffMethod>("cutoff");
        QTest::addColumn<float>("first");
        QTest::addColumn<float>("tolerance");
        QTest::newRow("clip, adjusted") << OtdrProcessor::ClippingMethod << OtdrProcessor::AdjustedCutoff << -35.0f << 1e-4f;
        QTest::newRow("clip, fixed") << OtdrProcessor::ClippingMethod << OtdrProcessor::FixedCutoff << -1.483f << 1e-4f;
        QTest::newRow("abs, adjusted") << OtdrProcessor::AbsValueMethod << OtdrProcessor::AdjustedCutoff << -35.0f << 1e-3f;
        QTest::newRow("abs, fixed") << OtdrProcessor::AbsValueMethod << OtdrProcessor::FixedCutoff << -1.483f << 1e-3f;
        QTest::newRow("full, adjusted") << OtdrProcessor::FullDisplayMethod << OtdrProcessor::AdjustedCutoff << -35.0f << 1e-3f;
        QTest::newRow("full, fixed") << OtdrProcessor::FullDisplayMethod << OtdrProcessor::FixedCutoff << -1.483f << 1e-3f;
    }
    void workedExample()
    {
        QFETCH(OtdrProcessor::NegativeValueMethod, method);
        QFETCH(OtdrProcessor::BaselineCutoffMethod, cutoff);
        QFETCH(float, first);
        QFETCH(float, tolerance);
        Acquisition a = exampleAcquisition(1000);
        Trace::Data out;
        Trace trace;
        OtdrProcessor processor;
        processor.setNegativeValueMethod(method);
        processor.setBaselineCutoffMethod(cutoff);
        processInto(processor, a.data, out, trace);

        QCOMPARE(processor.cutoffStart(), 75);
        // 1000 samples less the cutoff 75 and the window of 2.
        const int L = 923;
        QCOMPARE(out.size(), L);
        QCOMPARE(processor.outputData(), &out);
        // Has a tolerance of its own, because the expected -1.483 is rounded by about 0.0005, more
        // than the 1e-4 of the clipping rows.
        QVERIFY2(std::fabs(out[0] - first) <= 1e-3f, qPrintable(QString::number(out[0])));
        // Leaves out the first window, checked above, and the two end marks. The others hold two
        // samples at 10 sigma under a top of 1000 sigma: 5 log10(10 / 1000) = -10 dB.
        for (int i = 1; i <= L - 3; ++i)
            QVERIFY2(std::fabs(out[i] + 10.0f) <= tolerance, qPrintable(QStringLiteral("out[%1] = %2").arg(i).arg(out[i])));
        QCOMPARE(out[L - 2], 0.0f);
        QCOMPARE(out[L - 1], -35.0f);
        // One sigma under a top of 1000 sigma: 5 log10(1 / 1000) = -15 dB.
        QVERIFY2(std::fabs(trace.noiseFloor() + 15.0f) <= 1e-4f, qPrintable(QString::number(trace.noiseFloor())));
    }

    void belowZeroBaseline_data()
    {
        methodRows();
    }
    void belowZeroBaseline()
    {
        // The worked example moved down by 2000: the baseline and the later
        // samples lie below zero. Levels are measured from the mean, so the
        // result is the same: -10 dB, with no sample left undefined.
        QFETCH(OtdrProcessor::NegativeValueMethod, method);
        Acquisition a = exampleAcquisition(1000);
        for (float& v : a.data)
            v -= 2000.0f;
        a.mu -= 2000.0;
        // Makes sure the case is what it claims: 1000 + 29.8 - 2000 is about -970. A logarithm of
        // the raw value would be undefined here.
        QVERIFY(a.data[nullCapture + 1] < 0.0f);
        Trace::Data out;
        Trace trace;
        OtdrProcessor processor;
        processor.setNegativeValueMethod(method);
        processInto(processor, a.data, out, trace);

        const int L = 923;
        QCOMPARE(out.size(), L);
        // No cutoff method is set in this test, and the first value is that of the adjusted
        // cutoff.
        QCOMPARE(out[0], -35.0f);
        for (int i = 1; i <= L - 3; ++i)
            QVERIFY2(std::fabs(out[i] + 10.0f) <= 1e-3f, qPrintable(QStringLiteral("out[%1] = %2").arg(i).arg(out[i])));
        QVERIFY2(std::fabs(trace.noiseFloor() + 15.0f) <= 1e-4f, qPrintable(QString::number(trace.noiseFloor())));
    }

    void valueRanges_data()
    {
        // The floor differs with the conversion, and the loop in the test holds each output to the
        // range from its floor to 0.
        QTest::addColumn<OtdrProcessor::NegativeValueMethod>("method");
        QTest::addColumn<float>("lowest");
        QTest::newRow("clip") << OtdrProcessor::ClippingMethod << -45.0f;
        QTest::newRow("abs") << OtdrProcessor::AbsValueMethod << -35.0f;
        QTest::newRow("full") << OtdrProcessor::FullDisplayMethod << -50.0f;
    }
    void valueRanges()
    {
        QFETCH(OtdrProcessor::NegativeValueMethod, method);
        QFETCH(float, lowest);
        // A falling trace that sinks into the baseline noise: windows at or
        // below the mean occur.
        Acquisition a = fallingTrace(3000, 0.02, 1.0e4);
        // The samples repeat -2, 0 and +2 sigma around the mean. Windows of two then average -1,
        // +1 and 0 sigma in turn, which covers below, above and exactly on the mean.
        for (int i = 2000; i < 3000; ++i)
            a.data[i] = float(a.mu + ((i % 3) - 1) * 2.0 * a.sigma);
        Trace::Data out;
        Trace trace;
        OtdrProcessor processor;
        processor.setNegativeValueMethod(method);
        processInto(processor, a.data, out, trace);

        int atFloor = 0;
        for (int i = 0; i < out.size(); ++i) {
            QVERIFY2(out[i] <= 0.0f && out[i] >= lowest, qPrintable(QStringLiteral("out[%1] = %2").arg(i).arg(out[i])));
            // Clipping leaves a gap: a level under -35 is replaced by -45, so nothing may lie
            // between the two.
            if (method == OtdrProcessor::ClippingMethod && out[i] < -35.0f)
                QCOMPARE(out[i], -45.0f);
            atFloor += out[i] == lowest;
        }
        // Windows on the mean reach the floor; the full display method
        // repeats the sample before them instead.
        if (method != OtdrProcessor::FullDisplayMethod)
            QVERIFY(atFloor > 0);
    }

    // A sample at the converter's maximum code (every shot clipped) makes
    // the windows that hold it read the converter's limit, the trace's top,
    // in every conversion; without a known maximum, and everywhere else, the
    // windows are the plain means.
    void aClippedSampleReadsTheConverterLimit_data() { methodRows(); }
    void aClippedSampleReadsTheConverterLimit()
    {
        QFETCH(OtdrProcessor::NegativeValueMethod, method);
        Acquisition a = fallingTrace(800, 0.01, 1.0e4);
        // Four times the highest scan sample, so the one sample set to it below is the only one at
        // the limit.
        const float maximum = float(a.mu + 4.0e4);
        const int clipped = 400;
        a.data[clipped] = maximum;
        Trace trace;
        Trace::Data plain;
        // Each processing starts from a fresh copy, so neither processor can depend on what the
        // other did with its input.
        Trace::Data in = a.data;
        OtdrProcessor unknown;
        unknown.setNegativeValueMethod(method);
        processInto(unknown, in, plain, trace);
        Trace::Data marked;
        in = a.data;
        OtdrProcessor processor;
        processor.setNegativeValueMethod(method);
        processor.setConverterMaximum(maximum);
        QCOMPARE(processor.converterMaximum(), maximum);
        processInto(processor, in, marked, trace);

        QCOMPARE(marked.size(), plain.size());
        const int c = processor.cutoffStart();
        QCOMPARE(unknown.cutoffStart(), c);
        // Output i averages the samples from c + i on. With the cutoff at 75 and a window of 2,
        // sample 400 is held by outputs 324 and 325.
        const int first = clipped - c - processor.windowSize() + 1;
        // Stops before the two end marks; the 0 dB mark would otherwise be the largest value
        // whatever the windows hold.
        const float top = *std::max_element(marked.begin(), marked.end() - 2);
        for (int i = 0; i < marked.size(); ++i) {
            if (i >= first && i <= clipped - c) {
                QCOMPARE(marked[i], top);
                // Shows that marking makes a difference. The plain window averages 40000 and about
                // 2240 above the mean to roughly 21100, which is about 1.4 dB under the top.
                QVERIFY2(plain[i] < top - 1.0f, qPrintable(QStringLiteral("plain[%1] = %2").arg(i).arg(plain[i])));
            } else {
                QCOMPARE(marked[i], plain[i]);
            }
        }
        QVERIFY(top <= 0.0f && top > -0.001f);
        // Nothing at the maximum: nothing marked.
        Acquisition b = fallingTrace(800, 0.01, 1.0e4);
        in = b.data;
        processInto(processor, in, marked, trace);
        in = b.data;
        processInto(unknown, in, plain, trace);
        QCOMPARE(toVector(marked), toVector(plain));
    }

    // Where a sample sums several of the converter's readings along the
    // fibre and the pulse fills a share of them (a 10 ns pulse half a
    // sample, or one and a quarter samples), a pulse that clipped leaves its
    // samples together the pulse's length's worth of the range above the
    // backscatter, in one sample or split over two or three, none of them at
    // the maximum: the highest of them reads the converter's limit. A pulse
    // below the limit, or one whose samples are single readings, leaves the
    // plain means.
    void aPulseClippedInPartOfASampleReadsTheConverterLimit_data()
    {
        QTest::addColumn<QVector<double>>("shares"); // of the range above the backscatter, from sample 400 on
        QTest::addColumn<float>("resolution");        // km per sample
        QTest::addColumn<bool>("marked");
        // The factors below set how much of a sample the 10 ns pulse fills. At twice the pulse
        // length per sample it fills one half, at the length divided by 1.25 it spans one and a
        // quarter samples.
        const double pulseKm = Corvane::AnalysisUtilities::pulseLength(10.0, 1.5) / 2.0;
        const float twoReadings = float(pulseKm * 2.0);
        const float fourFifths = float(pulseKm / 1.25);
        // A clipped pulse adds up to its own length in samples: 0.5 in one sample, or 0.3 + 0.2
        // over two. The 0.4 two rows on stays short of that and must not be marked.
        QTest::newRow("half a sample, clipped, in one sample") << QVector<double>{0.5} << twoReadings << true;
        QTest::newRow("half a sample, clipped, split over two") << QVector<double>{0.3, 0.2} << twoReadings << true;
        QTest::newRow("half a sample, below the limit") << QVector<double>{0.4} << twoReadings << false;
        QTest::newRow("single readings")
            << QVector<double>{0.5} << float(Corvane::AnalysisUtilities::pulseLength(5.0, 1.5) / 2.0) << false;
        for (double first : {0.1, 0.25, 0.5, 0.75, 0.9}) {
            // 1.25 samples from a point within sample 400: over two samples
            // or three.
            const double second = std::min(1.0, 1.25 - first);
            const double third = 1.25 - first - second;
            QTest::addRow("1.25 samples, clipped, from %g of a sample", first)
                << QVector<double>{first, second, third} << fourFifths << true;
            // The same shapes at nine tenths add up to 1.125 instead of 1.25, so the shape alone
            // must not cause a mark.
            QTest::addRow("1.25 samples, 0.9 of the limit, from %g of a sample", first)
                << QVector<double>{0.9 * first, 0.9 * second, 0.9 * third} << fourFifths << false;
        }
    }
    void aPulseClippedInPartOfASampleReadsTheConverterLimit()
    {
        QFETCH(QVector<double>, shares);
        QFETCH(float, resolution);
        QFETCH(bool, marked);
        Acquisition a = fallingTrace(800, 0.01, 1.0e4);
        const float maximum = float(a.mu + 4.0e4);
        const int at = 400;
        const double range = double(maximum) - a.mu;
        // Raises a sample by its share of what is left between the backscatter and the maximum. A
        // sample 2240 above the mean with share 0.5 goes to 2240 + 0.5 x 37760 = 21120, and a
        // share of 1 reaches the maximum.
        for (int k = 0; k < shares.size(); ++k)
            a.data[at + k] = float(double(a.data[at + k]) + shares.at(k) * (range - (double(a.data[at + k]) - a.mu)));
        Trace trace;
        // Pulse width, index and resolution have to be set before processing: together they tell
        // how many samples the pulse spans.
        trace.setPulseWidth(10);
        trace.setIor(1.5f);
        trace.setResolution(resolution);
        Trace::Data plain;
        Trace::Data in = a.data;
        OtdrProcessor unknown;
        processInto(unknown, in, plain, trace);
        Trace::Data out;
        in = a.data;
        OtdrProcessor processor;
        processor.setConverterMaximum(maximum);
        processInto(processor, in, out, trace);
        QCOMPARE(out.size(), plain.size());
        const int c = processor.cutoffStart();
        // The highest share names the sample to be marked, for instance 401 for the shares 0.1, 1
        // and 0.15. If two were equal, the first would be taken.
        const int peak = at + int(std::max_element(shares.begin(), shares.end()) - shares.begin());
        int changed = 0;
        for (int i = 0; i < out.size(); ++i) {
            if (out[i] == plain[i])
                continue;
            ++changed;
            // The windows that hold the peak's sample, at the trace's top.
            QVERIFY2(i >= peak - c - processor.windowSize() + 1 && i <= peak - c, qPrintable(QString::number(i)));
            // Fuzzy comparison with 0 accepts nothing but 0, so the marked windows have to be
            // exactly at the top.
            QCOMPARE(out[i], 0.0f);
        }
        // Wants at least one marked window in the clipped rows and none in the others, where the
        // output equals the plain one throughout.
        QCOMPARE(changed > 0, marked);
    }

    void cutoffs_data()
    {
        QTest::addColumn<OtdrProcessor::BaselineCutoffMethod>("method");
        QTest::addColumn<QVector<double>>("sigmas"); // scan samples in sigmas above the mean, from index 75
        QTest::addColumn<int>("cutoff");
        const QVector<double> strongStart = {1000, 10, 10, 10, 10};
        // Without a cutoff the null capture stays in the output, which is then 998 values long
        // instead of 923.
        QTest::newRow("none") << OtdrProcessor::NoCutoff << strongStart << 0;
        QTest::newRow("fixed") << OtdrProcessor::FixedCutoff << strongStart << 75;
        QTest::newRow("adjusted, strong first sample") << OtdrProcessor::AdjustedCutoff << strongStart << 75;
        // No sample rises above 8 sigma, and the adjusted cutoff then falls back to the fixed
        // position.
        QTest::newRow("adjusted, nothing strong") << OtdrProcessor::AdjustedCutoff << QVector<double>{5, 5, 5} << 75;
        // Samples 75-89 on the baseline, 90-99 rising above 2 sigma, 100 above 8.
        QVector<double> rising(25, 0.0);
        for (int i = 15; i < 25; ++i)
            rising[i] = 3.0;
        rising.append(100.0);
        // The first sample above 2 sigma is number 90, and the cutoff is expected two samples
        // before it.
        QTest::newRow("adjusted, rising edge") << OtdrProcessor::AdjustedCutoff << rising << 88;
    }
    void cutoffs()
    {
        QFETCH(OtdrProcessor::BaselineCutoffMethod, method);
        QFETCH(QVector<double>, sigmas);
        QFETCH(int, cutoff);
        const int n = 1000;
        Acquisition a = nullCaptureOnly();
        for (int i = nullCapture; i < n; ++i) {
            const int k = i - nullCapture;
            // Past the end of the list its last value repeats, so the rows describe just the start
            // of the scan. The list must not be empty.
            a.data.append(float(a.mu + (k < sigmas.size() ? sigmas.at(k) : sigmas.last()) * a.sigma));
        }
        Trace::Data out;
        Trace trace;
        OtdrProcessor processor;
        processor.setBaselineCutoffMethod(method);
        processInto(processor, a.data, out, trace);
        QCOMPARE(processor.cutoffStart(), cutoff);
        QCOMPARE(out.size(), n - cutoff - 2);
    }

    void backMeanMovesOnlyTheMean()
    {
        Acquisition a = exampleAcquisition(1000);
        Trace::Data out;
        Trace front;
        OtdrProcessor processor;
        processInto(processor, a.data, out, front);
        const float frontMean = processor.mean();
        // The front mean comes from the null capture. This fixes the starting point before the
        // same processor is switched to the back mean.
        QVERIFY(std::fabs(frontMean - a.mu) < 1e-3);

        Trace back;
        processor.setMeanLocation(OtdrProcessor::BackMean);
        processInto(processor, a.data, out, back);
        // The tail (samples 700 to 949) lies at mu + 10 sigma.
        QVERIFY2(std::fabs(processor.mean() - float(a.mu + 10 * a.sigma)) < 1e-2f, qPrintable(QString::number(processor.mean())));
        QCOMPARE(processor.cutoffStart(), 75);
        // The deviation still comes from the null capture, so the noise floor moves only with the
        // top reference. The top now stands 990 instead of 1000 sigma above the mean, a shift of 5
        // log10(1000 / 990), about 0.022 dB.
        QCOMPARE(back.noiseFloor(), front.noiseFloor() + (processor.topReference() - (-5.0f * std::log10(float(1000 * a.sigma)))));
    }

    void shortInputsStayInRange_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<OtdrProcessor::NegativeValueMethod>("method");
        QTest::addColumn<OtdrProcessor::BaselineCutoffMethod>("cutoff");
        // Totals with the null capture. After a cutoff at 75, 76 leaves one scan sample and no
        // output, and 79 leaves just enough for the two end marks.
        for (int n : {76, 79, 125, 299, 300}) {
            for (auto method : {OtdrProcessor::AbsValueMethod, OtdrProcessor::ClippingMethod, OtdrProcessor::FullDisplayMethod}) {
                for (auto cutoff : {OtdrProcessor::NoCutoff, OtdrProcessor::FixedCutoff, OtdrProcessor::AdjustedCutoff})
                    QTest::addRow("%d samples, method %d, cutoff %d", n, int(method), int(cutoff)) << n << method << cutoff;
            }
        }
    }
    void shortInputsStayInRange()
    {
        QFETCH(int, n);
        QFETCH(OtdrProcessor::NegativeValueMethod, method);
        QFETCH(OtdrProcessor::BaselineCutoffMethod, cutoff);
        Acquisition a = exampleAcquisition(n);
        // Exactly sized storage, so a read past the end is a heap overflow.
        Trace::Data in;
        in.append(a.data.constData(), a.data.size());
        Trace::Data out;
        Trace trace;
        OtdrProcessor processor;
        processor.setNegativeValueMethod(method);
        processor.setBaselineCutoffMethod(cutoff);
        LogCapture log;
        processInto(processor, in, out, trace);

        // Follows the cutoff the processor chose: 76 samples give 76 - 75 - 2 = -1 with a cutoff
        // at 75, but 74 values without one.
        const int expected = n - processor.cutoffStart() - processor.windowSize();
        // The two end marks need two places. With fewer the output has to be empty and the reason
        // logged.
        if (expected < 2) {
            QCOMPARE(out.size(), 0);
            QVERIFY(log.contains(QStringLiteral("Trace processing:")));
        } else {
            QCOMPARE(out.size(), expected);
            QCOMPARE(out[expected - 1], -35.0f);
            QCOMPARE(out[expected - 2], 0.0f);
            for (float v : out)
                QVERIFY(std::isfinite(v));
        }
    }

    void nullCaptureAloneConvertsNothing()
    {
        Acquisition a = nullCaptureOnly();
        Trace::Data out;
        // Starts with ten values, so that an output left untouched is told apart from one that was
        // cleared.
        out.resize(10);
        Trace trace;
        OtdrProcessor processor;
        LogCapture log;
        processInto(processor, a.data, out, trace);
        QCOMPARE(out.size(), 0);
        QVERIFY(log.contains(QStringLiteral("Trace processing:")));
    }

    void windowSizeIsAtLeastOne()
    {
        OtdrProcessor processor;
        QCOMPARE(processor.windowSize(), 2);
        processor.setWindowSize(0);
        // A window of 0 would have no sample to average, so the setter raises it to 1.
        QCOMPARE(processor.windowSize(), 1);
        processor.setWindowSize(8);
        QCOMPARE(processor.windowSize(), 8);
    }

    // Two consecutive acquisitions are joined: each test measures a trace of
    // its own, so the join is across traces, and a second processor that
    // never saw the first acquisition gives the plain results.
    void spliceJoinsTwoAcquisitions_data()
    {
        QTest::addColumn<bool>("otherTrace");
        QTest::addColumn<int>("longer"); // samples the later acquisition has in addition
        QTest::newRow("one trace each, as two tests") << true << 0;
        QTest::newRow("both into one trace") << false << 0;
        QTest::newRow("the later one longer") << true << 3;
    }
    void spliceJoinsTwoAcquisitions()
    {
        QFETCH(bool, otherTrace);
        QFETCH(int, longer);
        const int n = 1000;
        Trace first;
        Trace second;
        for (Trace* trace : {&first, &second}) {
            // These three values are the configuration in which acquisitions are joined. The test
            // after this one changes the pulse width, and the joining stops.
            trace->setPulseWidth(20000);
            trace->setWavelength(1550);
            trace->setRange(200.0f);
        }
        OtdrProcessor processor;
        Trace::Data out;

        // First acquisition: three processings with rising counts.
        QVector<float> lastOfFirst;
        for (int k = 1; k <= 3; ++k) {
            Acquisition a = fallingTrace(n, 0.010 * k);
            // The counts run 100, 200, 300 and then start again at 10. The fall is what tells the
            // processor that a new acquisition has begun.
            first.setAccumulationCount(100 * k);
            processInto(processor, a.data, out, first);
            // Copied on each pass; after the loop it holds the third output, which the joined
            // result takes its first part from.
            lastOfFirst = toVector(out);
        }

        // The next acquisition starts at a lower count. A second processor
        // that never saw the first acquisition gives the plain results.
        Trace& next = otherTrace ? second : first;
        // Set up like the first processor and fed the same samples and counts, so the missing
        // earlier acquisition is the only difference between the two.
        OtdrProcessor plainProcessor;
        Trace::Data plainOut;
        Trace plainTrace;
        plainTrace.setPulseWidth(20000);
        plainTrace.setWavelength(1550);
        plainTrace.setRange(200.0f);
        for (int k = 1; k <= 3; ++k) {
            Acquisition a = fallingTrace(n + longer, 0.05 + 0.01 * k);
            Trace::Data copy = a.data;
            next.setAccumulationCount(10 * k);
            processInto(processor, a.data, out, next);
            plainTrace.setAccumulationCount(10 * k);
            processInto(plainProcessor, copy, plainOut, plainTrace);
            const QVector<float> plain = toVector(plainOut);
            const QVector<float> result = toVector(out);
            QCOMPARE(result.size(), plain.size());
            // The first two processings of the new acquisition come out plain; the join appears
            // with the third.
            if (k < 3) {
                QCOMPARE(result, plain);
                continue;
            }
            const int L = result.size();
            // Shifts the new trace to meet the old one. The old one is about -6.0 dB at 200 (0.03
            // dB per sample) and the new one about -16.2 dB at 202 (0.08 dB per sample), so the
            // shift is about 10.2 dB.
            const float delta = lastOfFirst[200] - plain[202];
            // A shift near zero would make a joined trace look like a plain one and the
            // comparisons below would prove little.
            QVERIFY(std::fabs(delta) > 0.1f);
            // Outputs 0 to 199 come unchanged from the earlier acquisition; from 200 on the new
            // values follow, moved by the shift. The end marks below are not moved.
            QCOMPARE(result.mid(0, 200), lastOfFirst.mid(0, 200));
            for (int j = 200; j <= L - 3; ++j)
                QCOMPARE(result[j], plain[j] + delta);
            QCOMPARE(result[L - 2], 0.0f);
            QCOMPARE(result[L - 1], -35.0f);
        }
    }

    void spliceStaysPlainOutsideItsConfiguration()
    {
        const int n = 1000;
        Trace trace;
        trace.setPulseWidth(10000); // not the splice pulse
        trace.setWavelength(1550);
        trace.setRange(200.0f);
        OtdrProcessor processor;
        OtdrProcessor plainProcessor;
        Trace::Data out;
        Trace::Data plainOut;
        // The same fall in the count as in the joining test. The slope follows the count, so the
        // six traces differ and a mixture of two would show.
        for (int count : {100, 200, 300, 10, 20, 30}) {
            Acquisition a = fallingTrace(n, 0.001 * count);
            Trace::Data copy = a.data;
            trace.setAccumulationCount(count);
            processInto(processor, a.data, out, trace);
            // A new trace in each round, without settings or count, gives the second processor
            // nothing to join by.
            Trace plainTrace;
            processInto(plainProcessor, copy, plainOut, plainTrace);
            QCOMPARE(toVector(out), toVector(plainOut));
        }
    }

    void fiberEnd_data()
    {
        QTest::addColumn<QVector<float>>("output");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QVector<float> flat(200, -10.0f);
        flat[198] = 0.0f;
        flat[199] = -35.0f;
        // The change from -10 to the 0 dB mark at 198 is larger than the 3 dB passed in, and the
        // result lies 4 samples before it, at 194. A rise ends the fibre as the drop in the last
        // row does.
        QTest::newRow("flat ends at the 0 dB mark") << flat << 0 << 200 - 6;
        QTest::newRow("no step") << QVector<float>(200, -10.0f) << 0 << -1;
        // From 170 on 30 samples remain, fewer than the 32 passed in, so the search reports -1
        // although the mark is there.
        QTest::newRow("too short") << flat << 170 << -1;
        QTest::newRow("negative start") << flat << -1 << -1;
        QVector<float> step(200, -10.0f);
        for (int i = 120; i < 200; ++i)
            step[i] = -14.5f;
        QTest::newRow("a 4.5 dB drop") << step << 0 << 120 - 4;
    }
    void fiberEnd()
    {
        QFETCH(QVector<float>, output);
        QFETCH(int, start);
        QFETCH(int, end);
        OtdrProcessor processor;
        Trace::Data out;
        out.append(output.constData(), output.size());
        // Nothing is processed here: the search reads the output buffer as it is set.
        processor.setOutputData(&out);
        QCOMPARE(processor.findFiberEnd(start, 3.0f, 32, 4), end);
    }

    void segmentedLinearity_data()
    {
        QTest::addColumn<int>("values");
        QTest::addColumn<int>("segments");
        // The values are cut into bins of values / 6 in whole numbers: 100 gives bins of 16 and 6
        // of them fit. 23 gives bins of 3, so 7 fit, one more than asked for. 5 gives a bin of 0
        // and therefore no segment.
        QTest::newRow("100 values") << 100 << 6;
        QTest::newRow("23 values") << 23 << 7;
        QTest::newRow("5 values") << 5 << 0;
    }
    void segmentedLinearity()
    {
        QFETCH(int, values);
        QFETCH(int, segments);
        const int start = 10;
        const int window = 32;
        // A straight falling line of 0.01 dB per sample.
        Trace::Data out;
        // Goes 5 samples past the end that is passed in, so the buffer does not stop exactly where
        // the measurement does.
        for (int i = 0; i < start + window + values + 5; ++i)
            out.append(-0.01f * float(i));
        OtdrProcessor processor;
        processor.setOutputData(&out);
        float segmentRange = 0.0f;
        QList<float> linearities;
        QList<float> deviations;
        QList<int> indexes;
        QList<float> slopes;
        LogCapture log;
        const float scale = 0.5f;
        processor.calculateSegmentedLinearity(start, start + window + values, 6, window, scale, segmentRange,
                                              linearities, deviations, indexes, slopes);
        QCOMPARE(linearities.size(), segments);
        QCOMPARE(slopes.size(), segments);
        QCOMPARE(deviations.size(), segments);
        QCOMPARE(indexes.size(), segments);
        // A bin of 0 must leave the lists empty and the range at 0, and say so in the log, instead
        // of dividing by it.
        if (segments == 0) {
            QVERIFY(log.contains(QStringLiteral("binSize is zero")));
            QCOMPARE(segmentRange, 0.0f);
            return;
        }
        const int bin = values / 6;
        // The level change over one bin: -0.16 dB for 100 values, -0.03 dB for 23.
        QVERIFY(std::fabs(segmentRange - float(bin) * -0.01f) < 1e-4f);
        for (int k = 0; k < segments; ++k) {
            QVERIFY2(std::fabs(linearities[k]) < 1e-3f, qPrintable(QString::number(linearities[k])));
            QVERIFY(std::fabs(deviations[k]) < 1e-4f);
            // The slope is per unit of distance and not per sample: -0.01 dB over 0.5 gives -0.02.
            QVERIFY(std::fabs(slopes[k] - (-0.01f / scale)) < 1e-4f);
            QVERIFY(indexes[k] >= window + start && indexes[k] < window + start + values);
        }
    }

    void linearityOfLines()
    {
        QVector<float> line;
        for (int i = 0; i < 500; ++i)
            line.append(-3.0f - 0.02f * float(i));
        float slope = 0.0f;
        float intercept = 0.0f;
        QVERIFY(std::fabs(OtdrProcessor::calculateLinearity(line, 0.001f, slope, intercept)) < 1e-4f);
        // -0.02 dB per sample at 0.001 per sample is -20 dB per unit, and the intercept is the
        // level of the first sample.
        QVERIFY(std::fabs(slope + 20.0f) < 1e-3f);
        QVERIFY(std::fabs(intercept + 3.0f) < 1e-4f);
        // A bump of 0.5 dB in the middle: peak to peak over the level change.
        line[250] += 0.5f;
        const float linearity = OtdrProcessor::calculateLinearity(line, 0.001f);
        // The line falls 499 x 0.02 = 9.98 dB, so the bump gives 0.5 / 9.98, about 0.05.
        QVERIFY2(linearity > 0.04f && linearity < 0.06f, qPrintable(QString::number(linearity)));
    }

    void invalidMarkersGiveTheShortReport()
    {
        // The fibre start lies beyond the output: 1160 ns at 1 cm per sample.
        Acquisition a = exampleAcquisition(1000);
        Trace::Data out;
        Trace trace;
        trace.setPulseWidth(100);
        trace.setIor(1.5f);
        // In km per sample. At index 1.5 light covers about 0.1 m of fibre per ns there and back,
        // so 1160 ns are about 116 m or 11600 samples, far beyond the 923 outputs.
        trace.setResolution(0.00001f);
        OtdrProcessor processor;
        LogCapture log;
        processInto(processor, a.data, out, trace);
        const QStringList report = reportOf(log.messages());
        QCOMPARE(report.size(), 12);
        QCOMPARE(report.at(10), QStringLiteral("*** Invalid Markers Found ***"));
        QCOMPARE(report.at(2), QStringLiteral("\tcutoff = 75"));
    }

    void generatedFiberReport()
    {
        Tessary::Sim::FiberScenario scenario;
        scenario.lengthKm = 20.0;
        scenario.attenuationDbPerKm = 0.33;
        scenario.pulseWidthNs = 100.0;
        scenario.sampleSpacingM = 1.0;
        const std::vector<float> levels = Tessary::Sim::generateTrace(scenario);
        Acquisition a = nullCaptureOnly();
        // Turns the generated decibel levels back into linear samples on the null capture's mean,
        // the inverse of the processor's 5 log10. Level 0 stands 1000000 above the mean.
        for (float level : levels)
            a.data.append(float(a.mu + 1.0e6 * std::pow(10.0, double(level) / 5.0)));

        Trace trace;
        trace.setPulseWidth(100);
        trace.setIor(float(scenario.indexOfRefraction));
        trace.setResolution(float(scenario.sampleSpacingM / 1000.0));
        trace.setWavelength(1310);
        trace.setRange(20.0f);
        Trace::Data out;
        OtdrProcessor processor;
        LogCapture log;
        processInto(processor, a.data, out, trace);

        const QStringList report = reportOf(log.messages());
        QCOMPARE(report.size(), 35);
        QCOMPARE(report.at(1), QStringLiteral("Markers:"));
        QCOMPARE(report.at(29), QString(79, QLatin1Char('-')));
        QVERIFY(report.at(25).startsWith(QStringLiteral("\tdB/km       =")));
        // Columns are padded with spaces, so empty parts are dropped and the number is the word
        // before the last. The check of the beginning above guarantees at least two words.
        const QStringList words = report.at(25).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const double slope = words.at(words.size() - 2).toDouble();
        // Compares the size of the slope with the attenuation the trace was generated with,
        // whichever sign the report gives it.
        QVERIFY2(std::fabs(std::fabs(slope) - 0.33) <= 0.01, qPrintable(report.at(25)));
        // The trace held no samples yet: the total range is missing.
        QCOMPARE(report.at(24), QStringLiteral("\ttot range   = *"));
    }

    void debugLinesOffChangeNoSample_data()
    {
        methodRows();
    }
    void debugLinesOffChangeNoSample()
    {
        // The quality report and the debug lines are measured and written
        // only while "device-otdr" passes debug lines on. Without them the
        // conversion, the noise floor and the end marks are the same to the
        // last bit, and nothing is written.
        QFETCH(OtdrProcessor::NegativeValueMethod, method);
        Acquisition a = fallingTrace(4000, 0.005, 1.0e5);
        // The last 1000 samples run from -2 to +2 sigma around the mean, so each conversion also
        // has to deal with levels at and below zero.
        for (int i = 3000; i < 4000; ++i)
            a.data[i] = float(a.mu + ((i % 5) - 2) * a.sigma);
        // Builds the input, trace and processor anew for each run, so the two runs differ in
        // nothing but the logger settings.
        auto run = [&](Trace::Data* out, float* noiseFloor, QStringList* lines) {
            Trace::Data in = a.data;
            Trace trace;
            trace.setPulseWidth(100);
            trace.setIor(1.4677f);
            trace.setResolution(0.001f);
            OtdrProcessor processor;
            processor.setNegativeValueMethod(method);
            LogCapture log;
            processInto(processor, in, *out, trace);
            *noiseFloor = trace.noiseFloor();
            // The full display method's info line is no debug line.
            for (const QString& m : log.messages())
                if (!m.startsWith(QLatin1String("sum, topRef")))
                    lines->append(m);
        };
        Trace::Data on, off;
        float floorOn = 0, floorOff = 0;
        QStringList linesOn, linesOff;
        run(&on, &floorOn, &linesOn);
        // The short report for invalid markers has 12 entries. More than that shows that the first
        // run did the full measurement, without which the comparison would prove little.
        QVERIFY(reportOf(linesOn).size() > 12);

        el::Logger* logger = el::Loggers::getLogger("device-otdr");
        // A copy and not a reference, because configure() below changes the logger's own settings.
        const el::Configurations saved = *logger->configurations();
        el::Configurations quiet = saved;
        quiet.set(el::Level::Debug, el::ConfigurationType::Enabled, "false");
        logger->configure(quiet);
        run(&off, &floorOff, &linesOff);
        // Put back before the checks: a failing one returns at once and would leave the logger
        // quiet for the tests that follow.
        logger->configure(saved);

        QVERIFY2(linesOff.isEmpty(), qPrintable(linesOff.join(QLatin1Char('\n'))));
        QCOMPARE(floorOff, floorOn);
        QCOMPARE(off.size(), on.size());
        // Compares the bytes, since QCOMPARE on floats allows a small difference. The sizes have
        // to be equal first, as checked above, or this could read past the shorter buffer.
        QVERIFY(std::memcmp(off.constData(), on.constData(), sizeof(float) * size_t(on.size())) == 0);
    }

    void filterCoefficients_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QList<float>>("coefficients");
        QTest::newRow("no file") << QByteArray() << QList<float>{1.0f};
        // The numbers of the file form one sequence over its lines and come back in reverse order.
        // Without a number the result is the single coefficient 1, the same as without a file.
        QTest::newRow("one line") << QByteArray("1 2 3\n") << QList<float>{3.0f, 2.0f, 1.0f};
        QTest::newRow("comments and blanks") << QByteArray("# taps\n\n  0.5 0.25  \n0.125\n") << QList<float>{0.125f, 0.25f, 0.5f};
        QTest::newRow("no number") << QByteArray("# nothing\nabc\n") << QList<float>{1.0f};
    }
    void filterCoefficients()
    {
        QFETCH(QByteArray, file);
        QFETCH(QList<float>, coefficients);
        // A null array stands for no file at all. An empty but non-null one would create an empty
        // file.
        if (!file.isNull())
            writeCoefficients(file);
        QCOMPARE(OtdrProcessor::filterCoefficients(), coefficients);
    }

    void filterInputConvertsWithThePositiveSign()
    {
        Acquisition a = exampleAcquisition(1000);
        Trace::Data out;
        Trace trace;
        OtdrProcessor processor;
        processor.setBaselineCutoffMethod(OtdrProcessor::FixedCutoff);
        processInto(processor, a.data, out, trace);
        // Needs the processing before it, whose buffers it uses again, and overwrites the output.
        // Without the averaging window the first value is sample 75 alone, so it reads 0 dB and
        // not the -1.483 of the worked example.
        processor.filterInput();
        // Identity filter: sample 75 is the top (0 dB), the others -10 dB.
        QVERIFY2(std::fabs(out[0]) < 1e-3f, qPrintable(QString::number(out[0])));
        for (int i = 1; i < out.size() - 1; ++i)
            QVERIFY2(std::fabs(out[i] + 10.0f) < 1e-3f, qPrintable(QStringLiteral("out[%1] = %2").arg(i).arg(out[i])));
    }
};

CORVANE_TEST_MAIN(TestOtdrProcessor)
#include "tst_otdrprocessor.moc"
