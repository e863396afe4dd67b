// The module's live-fibre check: a dark acquisition is held against the
// receiver's dark level and noise per shot, summed over the acquisition's
// shots.

#include "tessary/lib/device/otdr/OtdrConfiguration.h"
#include "tessary/lib/device/otdr/OtdrLiveFiberDetector.h"

#include "TestMain.h"

#include <cmath>

class TestOtdrLiveFiberDetector : public QObject
{
    Q_OBJECT

private slots:
    // 1000 samples of a dark acquisition of 25 shots a sample (dark level 40
    // counts a shot, noise 2 counts a shot: 1000 +- 10 a sample), spread
    // evenly over +-3.9 spreads; live light adds its counts a shot to every
    // sample. Coverage factor 4, threshold 0.05: a twentieth of the samples
    // beyond four spreads is live light.
    void darkLevelAndSpread_data()
    {
        QTest::addColumn<double>("liveCounts"); // a shot
        QTest::addColumn<int>("outliers");      // samples far off the dark level
        QTest::addColumn<bool>("live");
        QTest::newRow("dark") << 0.0 << 0 << false;
        QTest::newRow("a few noise spikes") << 0.0 << 40 << false;
        QTest::newRow("spikes enough") << 0.0 << 50 << true;
        QTest::newRow("faint live light") << 0.02 << 0 << false;
        QTest::newRow("live light") << 3.0 << 0 << true;
    }

    void darkLevelAndSpread()
    {
        QFETCH(double, liveCounts);
        QFETCH(int, outliers);
        QFETCH(bool, live);
        Tessary::OtdrConfiguration configuration;
        configuration.setScanCount(25);
        QCOMPARE(configuration.accumulationCount(), 25);
        Tessary::OtdrLiveFiberDetector detector;
        detector.setDarkLevel(40.0f);
        detector.setDarkNoise(2.0f);
        detector.setCoverageFactors({4.0f});
        detector.setThresholds({0.05f});
        QVector<quint32> samples(1000);
        for (int i = 0; i < samples.size(); ++i) {
            const double noise = 10.0 * 3.9 * (2.0 * (i % 100) / 99.0 - 1.0);
            const double spike = i < outliers ? 100.0 : 0.0;
            samples[i] = quint32(std::lround(1000.0 + 25.0 * liveCounts + noise + spike));
        }
        QCOMPARE(detector.isLiveLight(samples, 0, &configuration), live);
    }

    void negativeCalibrationCountsAsNone()
    {
        Tessary::OtdrLiveFiberDetector detector;
        detector.setDarkLevel(-3.0f);
        detector.setDarkNoise(std::nanf(""));
        QCOMPARE(detector.darkLevel(), 0.0f);
        QCOMPARE(detector.darkNoise(), 0.0f);
    }
};

CORVANE_TEST_MAIN(TestOtdrLiveFiberDetector)
#include "tst_otdrlivefiberdetector.moc"
