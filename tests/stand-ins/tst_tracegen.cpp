#include "corvane/lib/trace/AnalysisUtilities.h"
#include "corvane/lib/trace/Trace.h"
#include "stand-ins/tracegen/ScenarioTrace.h"
#include "stand-ins/tracegen/TraceGenerator.h"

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
};

CORVANE_TEST_MAIN(TestTraceGenerator)
#include "tst_tracegen.moc"
