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
};

CORVANE_TEST_MAIN(TestTraceGenerator)
#include "tst_tracegen.moc"
