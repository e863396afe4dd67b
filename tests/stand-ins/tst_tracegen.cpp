#include "corvane/lib/trace/AnalysisUtilities.h"
#include "corvane/lib/trace/Trace.h"
#include "stand-ins/tracegen/ScenarioTrace.h"
#include "stand-ins/tracegen/TraceGenerator.h"

#include "RecordedReceiver.h"
#include "TestMain.h"

using Tessary::Sim::FiberEvent;
using Tessary::Sim::FiberScenario;

class TestTraceGenerator : public QObject
{
    Q_OBJECT

private:
    static FiberScenario scenario()
    {
        FiberScenario s;
        s.lengthKm = 10;
        s.sampleSpacingM = 2;
        s.pulseWidthNs = 100;
        s.launchLevelDb = 0;
        s.noiseRmsDb = -25;
        s.darkLevelDb = -60;
        s.frontReflectanceDb = std::numeric_limits<double>::quiet_NaN();
        s.events = {FiberEvent{6.0, 0.5, -45.0}, FiberEvent{3.0, 0.2}};
        return s;
    }
    static int at(const FiberScenario& s, double km) { return int(std::lround(km * 1000 / s.sampleSpacingM)); }

private slots:
    void slopeStepsAndReflection()
    {
        const FiberScenario s = scenario();
        const std::vector<float> y = Tessary::Sim::generateCleanTrace(s);
        QCOMPARE(int(y.size()), at(s, 12.5));
        // Attenuation between events.
        QVERIFY(qAbs((y[at(s, 1)] - y[at(s, 2)]) - 0.33f) < 1e-3f);
        // The splice at 3 km: the level beyond it is lower by attenuation plus loss.
        const double drop = y[at(s, 2.8)] - y[at(s, 3.2)];
        QVERIFY(qAbs(drop - (0.4 * 0.33 + 0.2)) < 1e-3);
        // The connector at 6 km: a peak of the height its reflectance gives, then 0.5 dB.
        const double base = y[at(s, 5.99)];
        const double peak = y[at(s, 6.0)];
        QVERIFY(qAbs((peak - base) - s.reflectionHeightDb(-45.0)) < 0.01);
        QVERIFY(qAbs((y[at(s, 5.8)] - y[at(s, 6.2)]) - (0.4 * 0.33 + 0.5)) < 1e-3);
        // Beyond the end only the dark level remains.
        QVERIFY(qAbs(y[at(s, 11)] - float(s.darkLevelDb)) < 1e-3f);
    }

    // The fibre ends as a fibre does: the backscatter keeps its line up to the
    // end and then falls away over one pulse length, the part of the pulse
    // still inside the fibre scattering less and less.
    void endFallsOverOnePulseLengthAfterTheEnd()
    {
        FiberScenario s = scenario();
        s.events.clear();
        s.pulseWidthNs = 1000; // 102 m
        s.sampleSpacingM = 0.5;
        const std::vector<float> y = Tessary::Sim::generateCleanTrace(s);
        const double pulseKm = s.pulseLengthM() / 1000.0;
        const double dark = std::pow(10.0, s.darkLevelDb / 5.0);
        auto backscatter = [&](double km) { return std::pow(10.0, (s.launchLevelDb - s.attenuationDbPerKm * km) / 5.0); };
        auto linear = [&](double km) { return std::pow(10.0, double(y[size_t(at(s, km))]) / 5.0) - dark; };
        for (double before : {1.5, 1.0, 0.5, 0.1, 0.0}) {
            const double km = s.lengthKm - before * pulseKm;
            QVERIFY2(qAbs(linear(km) / backscatter(km) - 1.0) < 1e-3,
                     qPrintable(QStringLiteral("%1 pulse lengths before the end: %2 of the line")
                                    .arg(before).arg(linear(km) / backscatter(km))));
        }
        for (double beyond : {0.25, 0.5, 0.75}) {
            const double km = s.lengthKm + beyond * pulseKm;
            QVERIFY2(qAbs(linear(km) / backscatter(s.lengthKm) - (1.0 - beyond)) < 0.01,
                     qPrintable(QStringLiteral("%1 pulse lengths beyond the end: %2 of the line")
                                    .arg(beyond).arg(linear(km) / backscatter(s.lengthKm))));
        }
        QVERIFY(linear(s.lengthKm + 1.01 * pulseKm) < 1e-9);
    }

    void noiseIsSeeded()
    {
        FiberScenario s = scenario();
        const std::vector<float> a = Tessary::Sim::generateTrace(s);
        QCOMPARE(Tessary::Sim::generateTrace(s), a);
        s.seed = 2;
        QVERIFY(Tessary::Sim::generateTrace(s) != a);
        for (float v : a)
            QVERIFY(std::isfinite(v));
    }

    void reflectionHeightFormula()
    {
        FiberScenario s;
        s.pulseWidthNs = 1000; // B = -79 + 30 = -49 dB
        QVERIFY(qAbs(s.reflectionHeightDb(-49.0) - 5 * std::log10(2.0)) < 1e-9);
        QVERIFY(qAbs(s.pulseLengthM() - 102.13) < 0.05);
    }

    // The generator's reflections and the system's reflectance formula are
    // one model: a generated peak measures as the reflectance it was made with.
    void reflectionModelMatchesTheSystems_data()
    {
        QTest::addColumn<double>("pulse");
        QTest::addColumn<double>("reflectance");
        QTest::newRow("100 ns, -45 dB") << 100.0 << -45.0;
        QTest::newRow("1000 ns, -55 dB") << 1000.0 << -55.0;
        QTest::newRow("30 ns, -30 dB") << 30.0 << -30.0;
    }

    void reflectionModelMatchesTheSystems()
    {
        QFETCH(double, pulse);
        QFETCH(double, reflectance);
        FiberScenario s = scenario();
        s.pulseWidthNs = pulse;
        Corvane::Trace trace;
        Tessary::Sim::fillTrace(s, &trace, false);
        QCOMPARE(trace.pulseWidth(), int(pulse));
        QCOMPARE(trace.locationOf(3000), float(3000 * s.sampleSpacingM / 1000.0));
        const float height = Corvane::AnalysisUtilities::reflectionHeight(&trace, float(reflectance));
        QVERIFY(std::fabs(height - float(s.reflectionHeightDb(reflectance))) < 1e-4f);
        // The connector at 6 km, measured from the sample before its peak.
        const float measured = Corvane::AnalysisUtilities::reflectance(&trace, 5.998f, 6.0f);
        QVERIFY2(std::fabs(measured - (-45.0f)) < 0.05f, qPrintable(QString::number(measured)));
    }

    // Each reading holds the fibre from its own point to the next one's: a
    // reflection's pulse adds its height to the readings it covers in the
    // share it covers of each, so that together they hold exactly one pulse
    // length of it, wherever the pulse starts (on a reading's point too) and
    // however short it is.
    void readingsHoldTheirShareOfAPulse_data()
    {
        QTest::addColumn<double>("readings"); // the pulse's length in readings
        QTest::addColumn<double>("alignment"); // where it starts within its reading
        for (double readings : {2.0, 1.0, 0.5, 2.5}) {
            for (double alignment : {0.0, 0.25, 0.5, 0.75})
                QTest::addRow("%g readings, from %g", readings, alignment) << readings << alignment;
        }
    }

    void readingsHoldTheirShareOfAPulse()
    {
        QFETCH(double, readings);
        QFETCH(double, alignment);
        FiberScenario s = scenario();
        s.frontReflectanceDb = std::numeric_limits<double>::quiet_NaN();
        const double spacingKm = s.pulseLengthM() / 1000.0 / readings;
        const int first = 40;
        const double atKm = (first + alignment) * spacingKm;
        s.events = {FiberEvent{atKm, 0.0, -40.0}};
        FiberScenario plain = s;
        plain.events[0].reflectanceDb = std::numeric_limits<double>::quiet_NaN();
        const int count = first + 10;
        const std::vector<double> power = Tessary::Sim::linearPowerAt(s, 0.0, spacingKm, count);
        const std::vector<double> base = Tessary::Sim::linearPowerAt(plain, 0.0, spacingKm, count);
        // The pulse's height on the backscatter at the connector (linear power).
        const double peak = std::pow(10.0, (s.launchLevelDb - s.attenuationDbPerKm * atKm) / 5.0)
            * (std::pow(10.0, s.reflectionHeightDb(-40.0) / 5.0) - 1.0);
        double sum = 0.0;
        for (int i = 0; i < count; ++i) {
            const double share = (power[size_t(i)] - base[size_t(i)]) / peak;
            const double covered =
                std::max(0.0, std::min(first + alignment + readings, i + 1.0) - std::max(first + alignment, double(i)));
            QVERIFY2(qAbs(share - covered) < 1e-9, qPrintable(QStringLiteral("reading %1 holds %2 of the pulse's height, not %3")
                                                                  .arg(i).arg(share).arg(covered)));
            sum += share;
        }
        QVERIFY2(qAbs(sum - readings) < 1e-9, qPrintable(QString::number(sum)));
    }

    // Readings taken from a point within a reflection's pulse or its tail on
    // are those of the whole trace from there: the part of the pulse and the
    // tail left beyond the first reading are in them.
    void readingsDoNotDependOnWhereTheyStart_data()
    {
        QTest::addColumn<double>("fromKm");
        QTest::newRow("in the pulse") << 6.004;
        QTest::newRow("in the tail") << 6.014;
        QTest::newRow("far along the tail") << 6.4;
    }

    void readingsDoNotDependOnWhereTheyStart()
    {
        QFETCH(double, fromKm);
        FiberScenario s = scenario();
        s.recoveryTailFraction = 0.1;
        s.recoveryTailM = 40.0;
        const double spacingKm = s.sampleSpacingM / 1000.0;
        const int skipped = at(s, fromKm);
        const int count = 200;
        const std::vector<double> whole = Tessary::Sim::linearPowerAt(s, 0.0, spacingKm, skipped + count);
        const std::vector<double> part = Tessary::Sim::linearPowerAt(s, skipped * spacingKm, spacingKm, count);
        for (int i = 0; i < count; ++i)
            QVERIFY2(qAbs(part[size_t(i)] / whole[size_t(skipped + i)] - 1.0) < 1e-9,
                     qPrintable(QStringLiteral("reading %1: %2, not %3").arg(skipped + i).arg(part[size_t(i)])
                                    .arg(whole[size_t(skipped + i)])));
    }

    // The receiver's recovery after a reflection: the excess above the
    // backscatter starts at the given fraction of the peak's and falls by e
    // over each tail length; ghosts repeat strong peaks at twice their
    // distance, weaker by the ghost level and without a loss.
    void recoveryTailAndGhosts()
    {
        FiberScenario s = scenario();
        s.recoveryTailFraction = 0.1;
        s.recoveryTailM = 40.0;
        s.ghostDb = 10.0;
        s.lengthKm = 20.0; // the ghost of 6 km lies inside the fibre
        const std::vector<float> y = Tessary::Sim::generateCleanTrace(s);
        // The same fibre without the connector's reflection: the excess over
        // it is the peak, its tail and its ghost.
        FiberScenario plain = s;
        plain.events[0].reflectanceDb = std::numeric_limits<double>::quiet_NaN();
        const std::vector<float> base = Tessary::Sim::generateCleanTrace(plain);
        auto excess = [&](double km) {
            const int i = at(s, km);
            return std::pow(10.0, y[size_t(i)] / 5.0) - std::pow(10.0, base[size_t(i)] / 5.0);
        };
        const double peak = excess(6.0);
        const double tailStartKm = 6.0 + s.pulseLengthM() / 1000.0;
        const double first = excess(tailStartKm + 0.004);
        QVERIFY2(first > 0.09 * peak && first < 0.1 * peak, qPrintable(QString::number(first / peak)));
        QVERIFY(qAbs(excess(tailStartKm + 0.044) / first - std::exp(-1.0)) < 0.01);
        QVERIFY(excess(6.8) < 1e-6 * peak);
        // The ghost of the 6 km connector.
        QCOMPARE(Tessary::Sim::ghostDistances(s), std::vector<double>{12.0});
        QVERIFY(qAbs(excess(12.0) / peak / std::pow(10.0, -10.0 / 5.0) - 1.0) < 0.01);
        // No loss at the ghost: past its own tail the trace is the plain fibre's.
        QVERIFY(qAbs(y[size_t(at(s, 12.5))] - base[size_t(at(s, 12.5))]) < 1e-4f);
    }

    // A short fibre at 10 ns whose end reflection drives the receiver past
    // its limit, as another instrument recorded one (0.537 km, -21 dB end).
    static FiberScenario overdrivingEnd(double endReflectanceDb, double wanderDb)
    {
        FiberScenario s;
        s.lengthKm = 0.537;
        s.sampleSpacingM = 0.08;
        s.sampleCount = 12000;
        s.pulseWidthNs = 10.0;
        s.attenuationDbPerKm = 0.35;
        RecordedReceiver::apply(s);
        s.overdriveWanderDb = wanderDb;
        s.endReflectanceDb = endReflectanceDb;
        s.noiseRmsDb = -60.0;
        s.darkLevelDb = -60.0;
        s.frontReflectanceDb = std::numeric_limits<double>::quiet_NaN();
        return s;
    }

    // The level of @p y against the backscatter just before the end
    // reflection, @p metres after that reflection's peak.
    static double pastTheEnd(const FiberScenario& s, const std::vector<float>& y, double metres)
    {
        const double before = double(y[size_t(at(s, s.lengthKm - 0.005))]) - 0.005 * s.attenuationDbPerKm / 2.0;
        return double(y[size_t(at(s, s.lengthKm) + int(std::lround(metres / s.sampleSpacingM)))]) - before;
    }

    // After an end that drove the receiver past its limit the trace
    // recovers over some 2 us: a fast part of a few dB over the first
    // microsecond, then a fall of some 45 dB/km of fibre over the next one,
    // as another instrument recorded it after a -21 dB end. A stronger end
    // leaves a larger and longer tail: it falls more slowly.
    void overdriveRecoveryHasAFastAndASlowPart_data()
    {
        QTest::addColumn<double>("endDb");
        QTest::addColumn<QVector<double>>("levels"); // at 8, 23, 43, 63 and 103 m
        QTest::addColumn<double>("slowDbPerKm");
        QTest::newRow("-14 dB end") << -14.0 << QVector<double>{6.4, 4.5, 3.7, 2.9, 1.4} << 37.0;
        // The recorded file.
        QTest::newRow("-21 dB end") << -21.0 << QVector<double>{5.2, 3.2, 2.5, 1.2, 0.4} << 46.0;
        QTest::newRow("-30 dB end") << -30.0 << QVector<double>{4.4, 2.7, 1.4, 0.1, -2.4} << 64.0;
    }
    void overdriveRecoveryHasAFastAndASlowPart()
    {
        QFETCH(double, endDb);
        QFETCH(QVector<double>, levels);
        QFETCH(double, slowDbPerKm);
        const FiberScenario s = overdrivingEnd(endDb, 0.0);
        const std::vector<float> y = Tessary::Sim::generateCleanTrace(s);
        QString course;
        for (double m : {8.0, 23.0, 43.0, 63.0, 103.0, 143.0, 203.0})
            course += QStringLiteral(" %1 m: %2 dB").arg(m).arg(pastTheEnd(s, y, m), 0, 'f', 2);
        int k = 0;
        for (double m : {8.0, 23.0, 43.0, 63.0, 103.0})
            QVERIFY2(qAbs(pastTheEnd(s, y, m) - levels[k++]) < 0.8, qPrintable(course));
        // The slow part over the second microsecond.
        const double slope = (pastTheEnd(s, y, 103.0) - pastTheEnd(s, y, 203.0)) / 0.1;
        QVERIFY2(qAbs(slope - slowDbPerKm) < 0.1 * slowDbPerKm, qPrintable(QString::number(slope) + course));
        // The fast part: up to a few dB more than the slow part's course over the
        // first microsecond.
        const double fast = (pastTheEnd(s, y, 8.0) - pastTheEnd(s, y, 103.0)) - 0.095 * slope;
        QVERIFY2(fast > 0.5 && fast < 4.0, qPrintable(QString::number(fast) + course));
        // Larger and longer the stronger the end.
        const FiberScenario weaker = overdrivingEnd(endDb - 3.0, 0.0);
        const std::vector<float> w = Tessary::Sim::generateCleanTrace(weaker);
        for (double m : {23.0, 63.0, 103.0, 203.0})
            QVERIFY(pastTheEnd(s, y, m) > pastTheEnd(weaker, w, m));
    }

    // The recovery wanders about its course by about a dB, on a course of
    // its own for each seed: over 20 m stretches it climbs back against its
    // fall here and there (the trace's noise on it climbs by more, as the
    // recorded file's by 0.9 dB between 123 and 143 m), yet keeps to its
    // course within a few dB.
    void overdriveRecoveryWanders()
    {
        const FiberScenario smooth = overdrivingEnd(-21.0, 0.0);
        const std::vector<float> course = Tessary::Sim::generateCleanTrace(smooth);
        double climb = 0.0;
        for (quint64 seed : {1u, 2u, 3u, 4u}) {
            FiberScenario s = overdrivingEnd(-21.0, 0.5);
            s.seed = seed;
            const std::vector<float> y = Tessary::Sim::generateCleanTrace(s);
            QCOMPARE(Tessary::Sim::generateCleanTrace(s), y);
            double squares = 0.0;
            int count = 0;
            double previous = std::numeric_limits<double>::quiet_NaN();
            for (double m = 10.0; m < 200.0; m += 20.0) {
                double sum = 0.0;
                int samples = 0;
                for (double x = m; x < m + 20.0; x += s.sampleSpacingM, ++samples) {
                    const double off = pastTheEnd(s, y, x) - pastTheEnd(smooth, course, x);
                    QVERIFY2(qAbs(off) < 2.5, qPrintable(QStringLiteral("%1 dB off at %2 m").arg(off).arg(x)));
                    squares += off * off;
                    ++count;
                    sum += pastTheEnd(s, y, x);
                }
                const double level = sum / samples;
                if (level - previous > climb)
                    climb = level - previous;
                previous = level;
            }
            const double rms = std::sqrt(squares / count);
            QVERIFY2(rms > 0.25 && rms < 0.9, qPrintable(QString::number(rms)));
            FiberScenario other = s;
            other.seed = seed + 10;
            QVERIFY(Tessary::Sim::generateCleanTrace(other) != y);
        }
        QVERIFY2(climb > 0.1 && climb < 2.0, qPrintable(QStringLiteral("it climbs by %1 dB at most").arg(climb)));
    }

    // A coarse converter: every reading a whole number of steps, at least one
    // (the floor clipped there); a saturated receiver flattens the peaks.
    void converterStepsAndSaturation()
    {
        FiberScenario s = scenario();
        s.quantumDb = -35.0;
        s.saturationDb = 1.0;
        const std::vector<float> y = Tessary::Sim::generateTrace(s);
        const double quantum = std::pow(10.0, s.quantumDb / 5.0);
        int clipped = 0;
        for (float v : y) {
            const double counts = std::pow(10.0, double(v) / 5.0) / quantum;
            QVERIFY2(qAbs(counts - std::round(counts)) < 1e-3 * std::max(1.0, counts), qPrintable(QString::number(counts)));
            QVERIFY(counts > 0.999);
            clipped += counts < 1.001 ? 1 : 0;
            QVERIFY(v <= float(s.saturationDb) + 1e-4f);
        }
        QVERIFY(clipped > 100); // beyond the end half the floor's noise is negative
        QVERIFY(y[size_t(at(s, 6.0))] > float(s.saturationDb) - 0.01f); // the connector's peak
    }

    // The noise's rms follows the scenario through the receiver's bandwidth,
    // which makes neighbouring samples move together, and rises along the
    // fibre at the given rate.
    void noiseLevelAndBandwidth_data()
    {
        QTest::addColumn<double>("responseM");
        QTest::addColumn<double>("growth");
        QTest::newRow("white") << 0.0 << 0.0;
        QTest::newRow("slow receiver") << 8.0 << 0.0;
        QTest::newRow("growing") << 0.0 << 1.0;
    }

    void noiseLevelAndBandwidth()
    {
        QFETCH(double, responseM);
        QFETCH(double, growth);
        FiberScenario s = scenario();
        s.noiseRmsDb = -40.0;
        s.darkLevelDb = -20.0; // far above the noise: linear readings
        s.receiverResponseM = responseM;
        s.noiseGrowthDbPerKm = growth;
        s.sampleCount = 20000; // 40 km
        const std::vector<float> y = Tessary::Sim::generateTrace(s);
        const std::vector<float> clean = Tessary::Sim::generateCleanTrace(s);
        // Beyond the end: noise on the dark level (around 11.5 km where it grows).
        auto stats = [&](int a, int b, double* rms, double* lag1) {
            double sxx = 0.0, sxy = 0.0;
            for (int i = a; i < b; ++i) {
                const double d = std::pow(10.0, y[size_t(i)] / 5.0) - std::pow(10.0, clean[size_t(i)] / 5.0);
                const double e = std::pow(10.0, y[size_t(i) + 1] / 5.0) - std::pow(10.0, clean[size_t(i) + 1] / 5.0);
                sxx += d * d;
                sxy += d * e;
            }
            *rms = std::sqrt(sxx / (b - a));
            *lag1 = sxy / sxx;
        };
        double rms = 0.0, lag1 = 0.0;
        if (growth > 0)
            stats(at(s, 11.0), at(s, 12.0), &rms, &lag1);
        else
            stats(at(s, 10.5), at(s, 39.9), &rms, &lag1);
        const double expected = std::pow(10.0, (s.noiseRmsDb + growth * 11.5) / 5.0);
        QVERIFY2(qAbs(rms / expected - 1.0) < (growth > 0 ? 0.1 : 0.05), qPrintable(QString::number(rms / expected)));
        const double rho = responseM > 0 ? std::exp(-s.sampleSpacingM / responseM) : 0.0;
        QVERIFY2(qAbs(lag1 - rho) < 0.05, qPrintable(QString::number(lag1)));
    }
};

CORVANE_TEST_MAIN(TestTraceGenerator)
#include "tst_tracegen.moc"
