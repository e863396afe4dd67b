/*
 * Checks the trace analysis functions on synthetic traces whose right answers follow from a
 * formula. makeTrace() samples a function of distance, and fibre() and splice() use it for a
 * straight line and for a line with a step. Distances are in km and levels in dB, and results are
 * compared within a tolerance because the samples are floats. Optical return loss is checked in
 * two ways: against the closed integral of an ideal fibre, and against referenceOrl(), which sums
 * the same samples slowly. Many tests also pass null, NaN or reversed ranges, for which the
 * functions are expected to return NaN unless a test states another result.
 */
#include "corvane/lib/trace/AnalysisUtilities.h"
#include "corvane/lib/trace/Trace.h"

#include "TestMain.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

using namespace Corvane::AnalysisUtilities;
using Corvane::Trace;

namespace {

constexpr float Alpha = 0.33f; // dB/km

// A trace whose sample at distance x is f(x); one sample per resolution.
std::unique_ptr<Trace> makeTrace(float resolution, float length, const std::function<double(double)>& f,
                                 float launchOffset = 0.0f)
{
    auto trace = std::make_unique<Trace>();
    trace->setResolution(resolution);
    trace->setIor(1.4677f);
    trace->setPulseWidth(100);
    trace->setBackscatter(-79.4f);
    // The header's signals are held back while the offset is set, so slots connected to it do not
    // run. The offset has to be in place before locationOf() is used below.
    trace->header()->blockSignals(true);
    trace->setLaunchOffset(launchOffset);
    trace->header()->blockSignals(false);
    // One more sample than there are intervals: 10 km at 0.001 km gives 10001. A launch offset
    // adds samples in front, so 5 km plus 0.5 km gives 5501. Rounding matters because the float
    // quotient may fall just below a whole number, and truncation would then lose a sample.
    const int n = int(std::lround((length + launchOffset) / resolution)) + 1;
    Trace::Data d;
    d.resize(n);
    for (int i = 0; i < n; ++i)
        d[i] = float(f(double(trace->locationOf(i))));
    trace->setData(d);
    return trace;
}

// Starts at 20 dB and falls to 20 - 3.3 = 16.7 dB at 10 km.
std::unique_ptr<Trace> fibre(float length = 10.0f, float resolution = 0.001f)
{
    return makeTrace(resolution, length, [](double x) { return 20.0 - Alpha * x; });
}

// The optical return loss as the trapezoid rule over every sample with one
// std::pow per sample: what orl() computes without a power function of its
// own.
double referenceOrl(const Trace* trace, double a, double b)
{
    const int n = trace->size();
    const double scale = trace->header()->scale();
    const double offset = trace->header()->offset();
    // The launch level is the reference for all powers. When the trace cannot supply one, the
    // level at the start of the stretch takes its place.
    double launch = trace->initialPower();
    if (std::isnan(launch))
        launch = trace->power(float(a));
    // Dividing by 5 instead of 10 squares the power ratio, as light loses power on the way out and
    // again on the way back. A level 5 dB below launch thus counts as 0.1.
    auto linear = [&](double db) { return std::pow(10.0, (db - launch) / 5.0); };
    auto levelAt = [&](double x) {
        const double pos = (x - offset) / scale;
        // The index is clamped to n - 2 so that sample i + 1 exists, which requires a trace of at
        // least two samples.
        const int i = std::min(std::max(int(std::floor(pos)), 0), n - 2);
        const double t = pos - i;
        return (1.0 - t) * trace->at(i) + t * trace->at(i + 1);
    };
    double integral = 0.0, x0 = a, r0 = linear(levelAt(a));
    for (int i = 0; i < n; ++i) {
        const double x1 = offset + scale * i;
        // Samples at or before the last point used, or beyond b, add no trapezoid. The start was
        // interpolated at a, so the first trapezoid may be narrower than one sample spacing.
        if (x1 <= x0 || x1 > b)
            continue;
        const double r1 = linear(trace->at(i));
        integral += 0.5 * (r0 + r1) * (x1 - x0);
        x0 = x1;
        r0 = r1;
    }
    // Closes the gap between the last sample inside the stretch and b, using an interpolated level
    // at b.
    integral += 0.5 * (r0 + linear(levelAt(b))) * (b - x0);
    // The backscatter coefficient refers to a pulse of 1 ns, and the rest converts to 1 km: light
    // covers 2.99792458e-4 km per ns, so 2 * 1.4677 / 2.99792458e-4 is about 9791 ns of round trip
    // per km. Only the magnitude of the coefficient counts.
    const double perKm = std::pow(10.0, -std::fabs(double(trace->backscatter())) / 10.0) * 2.0 * double(trace->ior())
        / 2.99792458e-4;
    return -10.0 * std::log10(perKm * integral);
}


// A 0.5 dB step at 5 km.
std::unique_ptr<Trace> splice()
{
    // Both sides keep the same slope, so lines fitted to them are parallel and 0.5 dB apart.
    return makeTrace(0.001f, 10.0f, [](double x) { return (x < 5.0 ? 20.0 : 19.5) - Alpha * x; });
}

// False when either value is NaN, so a NaN result cannot slip through as close.
bool near(float a, float b, float tolerance)
{
    return std::fabs(a - b) <= tolerance;
}

} // namespace

class TestAnalysisUtilities : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // lsaLoss and reflectance write diagnostics through qDebug.
        QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    }

    void fitLineRecoversALine()
    {
        auto trace = fibre();
        // The first member is the slope in dB/km and the second the level at distance 0, here
        // -0.33 and 20.
        const Line line = fitLine(trace.get(), 2.0f, 4.0f);
        QVERIFY(near(line.first, -Alpha, 1e-5f));
        QVERIFY(near(line.second, 20.0f, 1e-4f));
        // The order of the two limits must not matter, down to identical results.
        const Line swapped = fitLine(trace.get(), 4.0f, 2.0f);
        QCOMPARE(swapped.first, line.first);
        QCOMPARE(swapped.second, line.second);
        // A stretch before the first sample holds nothing to fit, and a single sample defines no
        // slope.
        QVERIFY(std::isnan(fitLine(trace.get(), -5.0f, -3.0f).first));
        QVERIFY(std::isnan(fitLine(trace.get(), 1.0f, 1.0f).first)); // one sample
        QVERIFY(std::isnan(fitLine(nullptr, 1.0f, 2.0f).first));
        QVERIFY(std::isnan(fitLine(trace.get(), NAN, 2.0f).first));
    }

    void fitLineFarAlongTheFibre()
    {
        auto trace = fibre(60.0f, 0.001f);
        const Line line = fitLine(trace.get(), 50.0f, 50.5f);
        // The bound is relative: one part in a thousand of 0.33 dB/km. Distances near 50 km are
        // large against the 0.5 km span, which is where sums in float lose the slope.
        QVERIFY2(std::fabs(line.first / -Alpha - 1.0f) < 1e-3f, qPrintable(QString::number(line.first, 'g', 9)));
        // Compares the level in the middle of the stretch, 20 - 0.33 * 50.25 = 3.4175 dB. The
        // level at distance 0 would magnify a slope error about fifty times.
        QVERIFY(near(line.second + 50.25f * line.first, float(20.0 - Alpha * 50.25), 1e-3f));
    }

    void losses_data()
    {
        QTest::addColumn<int>("method"); // 0 two-point, 1 four-point, 2 LSA
        QTest::addColumn<QVector<float>>("distances");
        QTest::addColumn<float>("expected");
        QTest::addColumn<float>("tolerance");
        // The plain level difference between 4 km and 6 km: the step plus 2 km of fibre, 0.5 +
        // 0.66 = 1.16 dB.
        QTest::newRow("two-point across splice") << 0 << QVector<float>{4.0f, 6.0f} << 0.5f + 2 * Alpha << 1e-3f;
        QTest::newRow("two-point reversed") << 0 << QVector<float>{6.0f, 4.0f} << 0.5f + 2 * Alpha << 1e-3f;
        // The loss between the two inner distances, 4.9 km and 5.1 km, so 0.2 km of fibre is
        // included: 0.5 + 0.066 = 0.566 dB. The next row shrinks each outer span to one point and
        // expects the same value.
        QTest::newRow("four-point") << 1 << QVector<float>{3.0f, 4.9f, 5.1f, 7.0f} << 0.5f + 0.2f * Alpha << 2e-3f;
        QTest::newRow("four-point one-point spans")
            << 1 << QVector<float>{4.9f, 4.9f, 5.1f, 5.1f} << 0.5f + 0.2f * Alpha << 2e-3f;
        // The first distance is the event. Both fitted lines are compared there, so the fibre's
        // own loss cancels and the bare step of 0.5 dB remains.
        QTest::newRow("LSA") << 2 << QVector<float>{5.0f, 3.0f, 4.9f, 5.1f, 7.0f} << 0.5f << 2e-3f;
        QTest::newRow("LSA beyond the trace clamps")
            << 2 << QVector<float>{5.0f, 3.0f, 4.9f, 5.1f, 50.0f} << 0.5f << 2e-3f;
        QTest::newRow("four-point before the trace clamps")
            << 1 << QVector<float>{-3.0f, 4.9f, 5.1f, 7.0f} << 0.5f + 0.2f * Alpha << 2e-3f;
        QTest::newRow("four-point NaN") << 1 << QVector<float>{3.0f, NAN, 5.1f, 7.0f} << float(NAN) << 0.0f;
        QTest::newRow("LSA NaN") << 2 << QVector<float>{NAN, 3.0f, 4.9f, 5.1f, 7.0f} << float(NAN) << 0.0f;
        QTest::newRow("two-point NaN") << 0 << QVector<float>{NAN, 6.0f} << float(NAN) << 0.0f;
    }

    void losses()
    {
        QFETCH(int, method);
        QFETCH(QVector<float>, distances);
        QFETCH(float, expected);
        QFETCH(float, tolerance);
        auto trace = splice();
        for (float range : {0.0f, 10.0f}) {
            // The header's range plays no part: a range of 0 must not
            // collapse every distance onto 0.
            trace->setRange(range);
            const QVector<float>& d = distances;
            float loss = NAN;
            if (method == 0)
                loss = twoPointLoss(trace.get(), d[0], d[1]);
            else if (method == 1)
                loss = fourPointLoss(trace.get(), d[0], d[1], d[2], d[3]);
            else
                loss = lsaLoss(trace.get(), d[0], d[1], d[2], d[3], d[4]);
            // NaN needs its own branch, since near() is false for it whatever the tolerance.
            if (std::isnan(expected))
                QVERIFY(std::isnan(loss));
            else
                QVERIFY2(near(loss, expected, tolerance), qPrintable(QString::number(loss)));
        }
        QVERIFY(std::isnan(twoPointLoss(nullptr, 1, 2)));
        QVERIFY(std::isnan(fourPointLoss(nullptr, 1, 2, 3, 4)));
        QVERIFY(std::isnan(lsaLoss(nullptr, 1, 2, 3, 4, 5)));
    }

    void reflectanceAndItsInverse_data()
    {
        QTest::addColumn<float>("height");
        QTest::addColumn<int>("pulseWidth");
        QTest::addColumn<float>("backscatter");
        QTest::addColumn<float>("expected");
        // Worked through: 10^(10/5) - 1 = 99, times 100 ns = 9900, which is 39.9564 dB; less 80
        // gives -40.0436 dB.
        QTest::newRow("10 dB, 100 ns, -80 dB") << 10.0f << 100 << -80.0f << -40.0436f;
        // The same coefficient with a positive sign must give the same reflectance.
        QTest::newRow("coefficient by magnitude") << 10.0f << 100 << 80.0f << -40.0436f;
        QTest::newRow("small peak") << 0.5f << 1000 << -79.4f << float(10 * std::log10((std::pow(10.0, 0.1) - 1) * 1000) - 79.4);
        QTest::newRow("tall peak") << 30.0f << 10 << -81.0f << float(10 * std::log10((std::pow(10.0, 6.0) - 1) * 10) - 81.0);
    }

    void reflectanceAndItsInverse()
    {
        QFETCH(float, height);
        QFETCH(int, pulseWidth);
        QFETCH(float, backscatter);
        QFETCH(float, expected);
        // A flat fibre with a reflection peak 3 samples after the event.
        auto trace = makeTrace(0.001f, 2.0f, [height](double x) {
            // The location is a float and near 1 may be off by about 6e-8, so an exact comparison
            // could miss the peak. The tolerance is far below the sample spacing of 0.001, so one
            // sample at most is raised.
            return std::fabs(x - 1.003) < 1e-7 ? 15.0 + height : 15.0;
        });
        trace->setPulseWidth(pulseWidth);
        trace->setBackscatter(backscatter);
        // The height is the level at the peak minus the level at the event, for example 25 - 15 =
        // 10 dB.
        const float r = reflectance(trace.get(), 1.0f, trace->locationOf(1003));
        QVERIFY2(near(r, expected, 2e-3f), qPrintable(QString::number(r, 'g', 8)));
        // Turning the reflectance back must return the height put in. The second form takes pulse
        // width and coefficient from the trace.
        QVERIFY(near(reflectionHeight(r, pulseWidth, backscatter), height, 1e-3f));
        QVERIFY(near(reflectionHeight(trace.get(), r), height, 1e-3f));
    }

    void reflectanceEdges()
    {
        auto trace = fibre();
        // No peak above the level, or a "peak" before the event.
        QVERIFY(std::isnan(reflectance(trace.get(), 2.0f, 2.0f)));
        QVERIFY(std::isnan(reflectance(trace.get(), 8.0f, 0.0f)));
        QVERIFY(std::isnan(reflectance(trace.get(), 8.0f, NAN)));
        QVERIFY(std::isnan(reflectance(nullptr, 1.0f, 2.0f)));
        // A reflectance of minus infinity means no reflected power, hence height 0. Plus infinity
        // is also answered with 0, even with a NaN coefficient, while a NaN reflectance stays NaN.
        QCOMPARE(reflectionHeight(-INFINITY, 100, -80.0f), 0.0f);
        QCOMPARE(reflectionHeight(INFINITY, 100, -80.0f), 0.0f);
        QCOMPARE(reflectionHeight(INFINITY, 100, NAN), 0.0f);
        QVERIFY(std::isnan(reflectionHeight(NAN, 100, -80.0f)));
        QVERIFY(std::isnan(reflectionHeight(nullptr, -40.0f)));
    }

    void initialReflectanceUsesBaseline()
    {
        // The first three samples, at 0, 1 and 2 m, form the head reflection at 25 dB; after them
        // comes the sloping fibre.
        auto trace = makeTrace(0.001f, 2.0f, [](double x) { return x < 0.0025 ? 25.0 : 15.0 - Alpha * x; });
        trace->setBackscatter(-80.0f);
        // With equal limits the baseline is the single level at 0.5 km, 15 - 0.165 = 14.835 dB, so
        // the height is 10.165 dB. With the limits 0.5 and 1.5 km a line is fitted and extended
        // back to 0, where it reads 15 dB and the height is exactly 10 dB.
        const float onePoint = initialReflectance(trace.get(), 0.0f, 0.5f, 0.5f);
        const float fitted = initialReflectance(trace.get(), 0.0f, 0.5f, 1.5f);
        const float h1 = 25.0f - (15.0f - Alpha * 0.5f);
        QVERIFY(near(onePoint, float(10 * std::log10((std::pow(10.0, h1 / 5) - 1) * 100) - 80), 2e-3f));
        QVERIFY(near(fitted, float(10 * std::log10((std::pow(10.0, 10.0 / 5) - 1) * 100) - 80), 2e-3f));
    }

    void orlAgainstTheIntegral_data()
    {
        QTest::addColumn<float>("length");
        QTest::addColumn<float>("a");
        QTest::addColumn<float>("b");
        QTest::newRow("20 km link") << 20.0f << 0.0f << 20.0f;
        QTest::newRow("2 km link") << 2.0f << 0.0f << 2.0f;
        QTest::newRow("middle stretch") << 20.0f << 5.0f << 12.5f;
    }

    void orlAgainstTheIntegral()
    {
        QFETCH(float, length);
        QFETCH(float, a);
        QFETCH(float, b);
        auto trace = fibre(length, 0.002f);
        const double ior = 1.4677;
        // Rewrites the two-way loss in dB as a natural exponent: 2 * 0.33 * ln(10) / 10 is about
        // 0.152 per km.
        const double k = 2.0 * Alpha * std::log(10.0) / 10.0;
        // Powers are relative to the launch level at distance 0 even when the stretch starts
        // later, so for a = 5 the integrand begins at exp(-5k) and not at 1.
        const double integral = (std::exp(-k * a) - std::exp(-k * b)) / k; // km
        const double perKm = std::pow(10.0, -79.4 / 10.0) * 2.0 * ior / 2.99792458e-4;
        const double expected = -10.0 * std::log10(perKm * integral);
        const float got = orl(trace.get(), a, b);
        QVERIFY2(std::fabs(got - expected) < 0.02, qPrintable(QStringLiteral("%1 vs %2").arg(got).arg(expected)));
        // A plain check on the size, free of the formula above: 20 km of this fibre comes to about
        // 31.5 dB.
        if (a == 0.0f && length >= 20.0f)
            QVERIFY(got > 31.0f && got < 34.0f);
    }

    void orlMatchesThePowerOfEverySample_data()
    {
        QTest::addColumn<int>("shape");
        QTest::addColumn<float>("a");
        QTest::addColumn<float>("b");
        // Lengths that leave 0 to 15 samples after the last group of
        // sixteen, a noisy fibre with a reflection, and levels 60 dB apart.
        for (int k = 0; k < 16; ++k)
            QTest::addRow("line, %d samples past the groups", k) << 0 << 0.0f << 2.0f + 0.001f * float(k);
        QTest::newRow("noise and a reflection") << 1 << 0.0f << 9.5f;
        QTest::newRow("stretch inside") << 1 << 2.345f << 7.8912f;
        QTest::newRow("60 dB of range") << 2 << 0.0f << 9.9f;
    }

    void orlMatchesThePowerOfEverySample()
    {
        // orl() forms 10^(v/5) of the samples without a library call; its
        // result is that of the plain formula to far below the float's
        // precision.
        QFETCH(int, shape);
        QFETCH(float, a);
        QFETCH(float, b);
        // Shape 0 is the straight line. Shape 1 adds a ripple of 0.05 dB and a 6 dB reflection
        // within 3 m of 5 km. Shape 2 falls by 6 dB/km, from 20 to -40 dB.
        auto trace = makeTrace(0.001f, 10.0f, [shape](double x) {
            if (shape == 0)
                return 20.0 - Alpha * x;
            if (shape == 1)
                return 20.0 - Alpha * x + 0.05 * std::sin(x * 7919.0) + (std::fabs(x - 5.0) < 0.003 ? 6.0 : 0.0);
            return 20.0 - 6.0 * x;
        });
        const double expected = referenceOrl(trace.get(), a, b);
        const float got = orl(trace.get(), a, b);
        // Far tighter than the 0.02 dB allowed against the closed integral, because both sides sum
        // the same samples. For a result near 32 dB it allows about 3e-5 dB.
        QVERIFY2(std::fabs(got - expected) <= 1e-6 * std::fabs(expected),
                 qPrintable(QStringLiteral("%1 instead of %2").arg(double(got), 0, 'g', 12).arg(expected, 0, 'g', 12)));
    }

    void orlOfSamplesBeyondTheFastRange_data()
    {
        QTest::addColumn<float>("bad");
        QTest::addColumn<bool>("finite");
        QTest::newRow("NaN sample") << NAN << false;
        // With a launch level near 20 dB this is 10^((1550 - 20) / 5) = 10^306, just inside the
        // range of a double. The row below gives 10^-804, which underflows to 0. The result stays
        // finite in both cases.
        QTest::newRow("far above the launch level") << 1550.0f << true;
        QTest::newRow("far below the launch level") << -4000.0f << true;
    }

    void orlOfSamplesBeyondTheFastRange()
    {
        // A sample whose power the fast path cannot form goes to std::pow
        // with the rest of the stretch: a NaN still gives NaN, and extreme
        // levels the plain formula's result.
        QFETCH(float, bad);
        QFETCH(bool, finite);
        auto trace = fibre(4.0f, 0.001f);
        Trace::Data d = trace->data();
        // Sample 1500 lies at 1.5 km, well inside the stretch from 0 to 3.5 km.
        d[1500] = bad;
        trace->setData(d);
        const float got = orl(trace.get(), 0.0f, 3.5f);
        QCOMPARE(std::isfinite(got), finite);
        if (finite) {
            const double expected = referenceOrl(trace.get(), 0.0, 3.5);
            QVERIFY2(std::fabs(got - expected) <= 1e-6 * std::fabs(expected),
                     qPrintable(QStringLiteral("%1 instead of %2").arg(double(got)).arg(expected)));
        }
    }

    void orlRefusesEmptyOrOutsideRanges()
    {
        auto trace = fibre(10.0f, 0.01f);
        // An empty stretch, a reversed one, and limits outside the trace on either side are
        // refused and not clamped, unlike in the loss functions.
        QVERIFY(std::isnan(orl(trace.get(), 5.0f, 5.0f)));
        QVERIFY(std::isnan(orl(trace.get(), 6.0f, 5.0f)));
        QVERIFY(std::isnan(orl(trace.get(), 5.0f, 50.0f)));
        QVERIFY(std::isnan(orl(trace.get(), -1.0f, 5.0f)));
        QVERIFY(std::isnan(orl(trace.get(), NAN, 5.0f)));
        QVERIFY(std::isnan(orl(nullptr, 0.0f, 5.0f)));
        auto tiny = fibre(0.03f, 0.01f); // four samples: no sample 50 needed
        QVERIFY(std::isfinite(orl(tiny.get(), 0.0f, 0.03f)));
        // Without a distance scale every sample sits at one distance.
        auto flat = fibre(10.0f, 0.01f);
        flat->header()->setResolution(0.0f);
        QVERIFY(std::isnan(orl(flat.get(), 0.0f, 1e-6f)));
    }

    void launchPowerOfALine()
    {
        auto trace = makeTrace(0.001f, 5.0f, [](double x) { return 18.0 - Alpha * x; }, 0.5f);
        // The offset puts the first sample at -0.5 km. The line fitted between 0 and 1 km is
        // extended back to that point, which gives 18 + 0.165 = 18.165 dB and not the 18 dB at
        // distance 0.
        QVERIFY(near(launchPower(trace.get(), 0.0f, 1.0f), float(18.0 + Alpha * 0.5), 1e-3f));
        QVERIFY(std::isnan(launchPower(trace.get(), 1.0f, 0.0f)));
        QVERIFY(std::isnan(launchPower(trace.get(), 1.0f, 1.0f)));
        QVERIFY(std::isnan(launchPower(trace.get(), NAN, 1.0f)));
        // Without limits the function finds its own stretch, and the trace's initialPower() must
        // agree with it.
        QVERIFY(near(launchPower(trace.get()), float(18.0 + Alpha * 0.5), 1e-3f));
        QCOMPARE(trace->initialPower(), launchPower(trace.get()));
        // Fewer than 18 samples from x to the end.
        QVERIFY(std::isnan(launchPower(trace.get(), trace->locationOf(trace->size() - 17))));
        // Forty samples remain from here to the end, which is enough for a fit.
        QVERIFY(std::isfinite(launchPower(trace.get(), trace->locationOf(trace->size() - 40))));
        QVERIFY(std::isnan(launchPower(trace.get(), 100.0f)));
    }

    void launchPowerBehindAHeadReflection()
    {
        // A reflection at the panel that decays over 30 m, then the fibre.
        auto trace = makeTrace(0.001f, 5.0f, [](double x) {
            // A bell 12 dB high with its top at 5 m. At 30 m less than 0.001 dB of it is left.
            const double bump = x < 0.0 ? 0.0 : 12.0 * std::exp(-std::pow((x - 0.005) / 0.008, 2));
            return 18.0 - Alpha * x + bump;
        });
        const float end = endOfInitialReflection(trace.get());
        QVERIFY(std::isfinite(end));
        QVERIFY(end > 0.005f);
        // The result must be the fibre's own line at the panel, 18 dB, and not the level of the
        // reflection, which rises to nearly 30 dB.
        QVERIFY(near(launchPower(trace.get()), 18.0f, 0.02f));
    }

    void pulseWidthInSamples_data()
    {
        QTest::addColumn<int>("pulseWidth");
        QTest::addColumn<float>("ior");
        QTest::addColumn<float>("resolution");
        QTest::addColumn<int>("samples");
        // Worked through: 0.2998 km / 1.5 is a pulse of 0.19986 km, half of it is 99.93 samples of
        // 1 m, truncated to 99, plus one gives 100.
        QTest::newRow("1000 ns") << 1000 << 1.5f << 0.001f << 100;
        QTest::newRow("10 ns") << 10 << 1.4682f << 0.0001f << 11;
        // An index of 0 cannot be divided by, so the count falls back to one sample.
        QTest::newRow("no index") << 10 << 0.0f << 0.0001f << 1;
    }

    void pulseWidthInSamples()
    {
        QFETCH(int, pulseWidth);
        QFETCH(float, ior);
        QFETCH(float, resolution);
        QFETCH(int, samples);
        Trace trace;
        trace.setResolution(resolution);
        trace.setIor(ior);
        trace.setPulseWidth(pulseWidth);
        // The full name is required, because the test slot of the same name hides the function
        // inside this class.
        QCOMPARE(Corvane::AnalysisUtilities::pulseWidthInSamples(&trace), samples);
        // Half the pulse's length, in samples, is what the count truncates.
        if (ior > 0.0f)
            QCOMPARE(int(Corvane::AnalysisUtilities::halfPulseLength(&trace) / resolution) + 1, samples);
    }

    // The pulse's length in the fibre: light covers 0.2998 km in 1 ns in
    // vacuum, divided by the group index; the half is half of it.
    void pulseLengths()
    {
        QVERIFY(std::abs(pulseLength(1000.0, 1.0) - 0.299792458) < 1e-12);
        QVERIFY(std::abs(pulseLength(1000.0, 1.5) - 0.299792458 / 1.5) < 1e-12);
        Trace trace;
        trace.setIor(1.4682f);
        trace.setPulseWidth(100);
        // Widening 1.4682f gives the expected value the same rounded index that the trace was
        // given; the literal 1.4682 would differ slightly.
        QCOMPARE(Corvane::AnalysisUtilities::halfPulseLength(&trace), float(pulseLength(100.0, double(1.4682f))) / 2.0f);
        QVERIFY(std::abs(Corvane::AnalysisUtilities::halfPulseLength(&trace) - 0.01020952f) < 1e-7f);
    }

    void endOfInitialReflectionNeedsAPeak()
    {
        // A length of 0 still yields one sample, which has no neighbour to form a peak with.
        auto one = makeTrace(0.001f, 0.0f, [](double) { return 10.0; });
        QCOMPARE(one->size(), 1);
        QVERIFY(std::isnan(endOfInitialReflection(one.get())));
        auto falling = fibre(1.0f);
        // A line that only falls has no peak, so there is no reflection whose end could be found.
        QVERIFY(std::isnan(endOfInitialReflection(falling.get())));
        QVERIFY(std::isnan(endOfInitialReflection(nullptr)));
    }

    void indicesAreBoundsChecked()
    {
        auto trace = fibre(0.1f);
        const int n = trace->size();
        // The third argument comes back when the search cannot start. The trace has 101 samples,
        // so n is one past the last index; index 0 is turned down as well.
        QCOMPARE(Corvane::findBaseOfHeadReflection(trace.get(), 0, 77), 77);
        QCOMPARE(Corvane::findBaseOfHeadReflection(trace.get(), n, 77), 77);
        QCOMPARE(Corvane::findBaseOfHeadReflection(trace.get(), -4, 77), 77);
        QCOMPARE(Corvane::findBaseOfHeadReflection(nullptr, 3, 77), 77);
        auto short20 = fibre(0.02f); // 21 samples: less than 50
        QVERIFY(std::isfinite(orl(short20.get(), 0.0f, 0.02f)));
    }
};

CORVANE_TEST_MAIN(TestAnalysisUtilities)
#include "tst_analysisutilities.moc"
