// Scan capture on the simulated module, wired as the device wires it: the
// controller on channel 0's SPI socket, the channel's interrupt queued to
// fpgaDataReady().

#include "LogCapture.h"
#include "OtdrChannelRig.h"
#include "TestMain.h"

#include "stand-ins/sim/SimOtdrModule.h"
#include "tessary/lib/device/otdr/OtdrController.h"
#include "tessary/lib/device/otdr/OtdrRegisters.h"

#include <cmath>
#include <memory>

using namespace Tessary::OtdrRegisters;
using Tessary::OtdrConfiguration;
using Tessary::OtdrController;

namespace {

// Light needs 1.4682 × 3.33564 ≈ 4.8974 ns per metre, so about 4897.4 ns per km. Ranges,
// resolutions and pulse widths turn into distance one way with this: a 5 ns sample spans about
// 1.02 m and a 100 ns pulse about 20 m.
constexpr double NsPerKm = 1.4682 * 3.3356409519815204 * 1000.0;

// One scan as read out, with the figures needed to turn raw sums into levels and distances. Empty
// words mark a failed scan. The helpers index without checking, so test for that before calling
// them.
struct Capture
{
    // The first 75 words are the prescan, taken as the zero level. Fibre sample 0 is word 75.
    QVector<quint32> words;
    int scans = 0;
    int accumulations = 0;
    float resolution = 0;

    double prescanMean() const
    {
        double sum = 0;
        for (int i = 0; i < 75; ++i)
            sum += words.at(i);
        return sum / 75;
    }
    /// Per shot, above the prescan mean.
    double normalised(int sample) const
    {
        // The words are sums over shots, so the divisor makes captures of different scan counts
        // comparable: 12000 over a mean of 10000 with 2000 scans and one accumulation gives 1.0.
        // The product is taken in double, so large counts cannot overflow an int.
        return (double(words.at(75 + sample)) - prescanMean()) / (double(scans) * accumulations);
    }
    // Five, not ten, times the logarithm, because backscattered light crosses the fibre twice and
    // the loss is wanted one way. A reading at the prescan mean gives minus infinity and one below
    // it NaN, so use this only where the signal stands clear of the noise.
    double level(int sample) const { return 5.0 * std::log10(normalised(sample)); }
    int samples() const { return words.size() - 75; }
    double km(int sample) const { return sample * resolution / NsPerKm; }
    // Rounds down to a whole sample: 1.0 km at 5 ns is 979.48, so sample 979.
    int at(double kilometres) const { return int(kilometres * NsPerKm / resolution); }

    /// Least-squares slope (dB/km) and level at @p fromKm of the levels between two distances.
    void fit(double fromKm, double toKm, double& slope, double& levelAtStart) const
    {
        double sx = 0, sy = 0, sxx = 0, sxy = 0;
        int n = 0;
        for (int i = at(fromKm); i <= at(toKm); ++i) {
            // Measured from fromKm, so that the line's intercept is the level there and not at 0
            // km.
            const double x = km(i) - fromKm;
            const double y = level(i);
            sx += x;
            sy += y;
            sxx += x * x;
            sxy += x * y;
            ++n;
        }
        // Falling backscatter gives a negative slope. The range must cover at least two samples,
        // or the divisor is zero.
        slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
        levelAtStart = (sy - slope * sx) / n;
    }
    // Spread of the linear readings about their own mean. Any slope or event in the range would
    // count as noise, so the tests take it from stretches without backscatter.
    double deviation(double fromKm, double toKm) const
    {
        double sum = 0, squares = 0;
        int n = 0;
        for (int i = at(fromKm); i <= at(toKm); ++i) {
            const double v = normalised(i);
            sum += v;
            squares += v * v;
            ++n;
        }
        const double mean = sum / n;
        return std::sqrt(squares / n - mean * mean);
    }
};

} // namespace

// Each test wires a scenario into the rig first, since the controller and module it uses come from
// there, then writes a configuration and starts a scan, either through scan() or step by step
// where a failure or an abort is to be seen.
class TestOtdrScan : public QObject
{
    Q_OBJECT

private:
    OtdrChannelRig m_rig;

    OtdrController& controller() { return *m_rig.controller; }

    void wire(const Sim::OtdrScenario& scenario) { m_rig.wire(scenario); }

    /// Instrument speed and a configuration whose pass lasts far longer than a test.
    bool wireLongPasses()
    {
        // With 2000000 shots over a 100000 ns range, light time alone comes to 200 s at this time
        // scale. The tests that use it must abort the scan rather than wait for it.
        Sim::OtdrScenario scenario = Sim::OtdrScenario::demo();
        scenario.timeScale = 1.0;
        wire(scenario);
        auto c = configuration(1310, 5.0f, 100000, 2000000);
        return controller().write(c.get());
    }

    std::unique_ptr<OtdrConfiguration> configuration(int wavelength, float resolution, qint64 range, int scans,
                                                     int pulseWidth = 100)
    {
        // The caller owns the result. Power and sensitivity are the same for every test, so levels
        // differ only through the arguments and the scenario.
        std::unique_ptr<OtdrConfiguration> c(static_cast<OtdrConfiguration*>(controller().createConfiguration()));
        c->setWavelength(wavelength);
        c->setPulseWidth(pulseWidth);
        c->setResolution(resolution);
        c->setRange(range);
        c->setScanCount(scans);
        c->setOutputPower(0.5f);
        c->setDetectorSensitivity(0.5f);
        return c;
    }

    // Runs one whole scan and reads it out. A refused write or start, 20 s without data, or a
    // second data-ready all return a capture with empty words.
    Capture scan(int wavelength, int scans, float resolution = 5.0f, qint64 range = 150000, int pulseWidth = 100)
    {
        auto c = configuration(wavelength, resolution, range, scans, pulseWidth);
        Capture capture;
        if (!controller().write(c.get()))
            return capture;
        // The spy has to exist before the start, or it could miss the signal.
        QSignalSpy ready(&controller(), SIGNAL(dataReady()));
        if (!controller().startScan() || !ready.wait(20000))
            return capture;
        capture.words.resize(c->bufferSize());
        controller().readData(capture.words.data(), capture.words.size());
        // Read back from the configuration, so the scaling uses the values it holds and not those
        // asked for.
        capture.scans = c->scanCount();
        capture.accumulations = c->downSampleFactor();
        capture.resolution = c->resolution();
        // One data-ready per scan, also once the events have settled.
        QCoreApplication::processEvents();
        if (ready.count() != 1)
            capture.words.clear();
        return capture;
    }

private slots:
    // Qt Test runs this after every test function and data row, also after a failed one, so no
    // scenario carries over.
    void cleanup() { m_rig.clear(); }

    void passesInterleave()
    {
        wire(Sim::OtdrScenario::demo());
        m_rig.module->setPatternMode(true);
        // 15 ns at 1.667 ns gives nine samples, which three passes of three samples each make up.
        Capture capture = scan(1310, 1, 1.667f, 15, 10);
        QCOMPARE(capture.words.size(), 75 + 9);
        const quint32 taps[3] = {0, 0x0B9, 0x172};
        for (int p = 0; p < 3; ++p) {
            for (int k = 0; k < 3; ++k) {
                // Neighbouring words come from successive passes. For p = 1 and k = 2 this is word
                // 82, which must carry 0x0B9 in its upper half and 77 in its lower.
                const quint32 word = capture.words.at(75 + p + 3 * k);
                QCOMPARE(word >> 16, taps[p]);
                QCOMPARE(word & 0xFFFF, quint32(75 + k));
            }
        }
        QCOMPARE(m_rig.module->passesFinished(), 3);
    }

    void demoFibre_data()
    {
        QTest::addColumn<int>("wavelength");
        QTest::addColumn<double>("attenuation");
        QTest::newRow("1310 nm") << 1310 << 0.33;
        QTest::newRow("1550 nm") << 1550 << 0.19;
    }
    void demoFibre()
    {
        QFETCH(int, wavelength);
        QFETCH(double, attenuation);
        // The fibre's geometry alone: a receiver that recovers at once, so
        // that nothing of the open end's recovery tail lies past the end.
        Sim::OtdrScenario scenario = Sim::OtdrScenario::demo();
        scenario.recoveryLevel = 0.0;
        scenario.recoverySlowLevel = 0.0;
        wire(scenario);
        const Capture capture = scan(wavelength, 2000);
        QVERIFY(!capture.words.isEmpty());
        double slope = 0, start = 0;
        capture.fit(1.0, 4.5, slope, start);
        // The fit stops at 4.5 km, short of the splice. The slope is negative, so its sign is
        // turned before the comparison.
        QVERIFY2(std::fabs(-slope - attenuation) < 0.02, qPrintable(QString::number(slope)));
        // The splice's step at 5 km and the bend's at 18 km, against the lines
        // on either side.
        const auto step = [&](double beforeFrom, double beforeTo, double afterFrom, double afterTo, double at) {
            double s1, l1, s2, l2;
            capture.fit(beforeFrom, beforeTo, s1, l1);
            capture.fit(afterFrom, afterTo, s2, l2);
            // Both lines are carried to the event and subtracted, so a loss comes out positive.
            // For the splice the first line runs 3 km on from 2.0 km and the second 0.3 km back
            // from 5.3 km, which keeps the fibre's own attenuation out of the step.
            return (l1 + s1 * (at - beforeFrom)) - (l2 + s2 * (at - afterFrom));
        };
        QVERIFY(std::fabs(step(2.0, 4.8, 5.3, 11.5, 5.0) - 0.1) < 0.03);
        // The connector at 12 km. The second line starts at 12.4 km to stay clear of its
        // reflection.
        QVERIFY(std::fabs(step(6.0, 11.8, 12.4, 17.5, 12.0) - 0.5) < 0.05);
        const double bend = step(13.0, 17.8, 18.3, 24.5, 18.0);
        // A bend loses more light at the longer wavelength, hence the two expected values.
        QVERIFY(std::fabs(bend - (wavelength == 1550 ? 0.9 : 0.2)) < 0.06);
        // The connector's reflection stands above the backscatter.
        double peak = 0;
        for (int i = capture.at(12.0) - 2; i <= capture.at(12.0) + 12; ++i)
            peak = std::max(peak, capture.level(i));
        QVERIFY(peak > capture.level(capture.at(11.5)) + 3.0);
        // The end: the last sample clearly above the noise lies at 25 km,
        // within one sample and the pulse's length.
        const double noise = capture.deviation(27.0, 29.5);
        int last = 0;
        for (int i = 0; i < capture.samples(); ++i) {
            // Keeps the last crossing, not the first gap, so a dip along the fibre does not end
            // the search. Six spreads make a chance crossing very unlikely among some 30000
            // samples.
            if (capture.normalised(i) > 6 * noise)
                last = i;
        }
        const double pulseKm = 100.0 / NsPerKm;
        const double sampleKm = capture.resolution / NsPerKm;
        // With a 5 ns sample and a 100 ns pulse the window runs from about 24.999 to 25.021 km.
        QVERIFY2(capture.km(last) >= 25.0 - sampleKm && capture.km(last) <= 25.0 + pulseKm + sampleKm,
                 qPrintable(QString::number(capture.km(last))));
    }

    // A short fibre at 10 ns whose end reflection drives the receiver past
    // the converter's limit: the module's readings after the end stand
    // above the backscatter the fibre had for tens of metres and fall back
    // into the noise over a few hundred, where a receiver that recovers at
    // once reads nothing past the pulse.
    void aStrongEndLeavesTheReceiverRecovering()
    {
        Sim::OtdrScenario scenario = Sim::OtdrScenario::demo();
        scenario.fiber.lengthKm = 0.537;
        // The demo's events lie at 5 km and beyond, far past this fibre's end.
        scenario.fiber.events.clear();
        scenario.fiber.endReflectanceDb = -21.0;
        wire(scenario);
        const Capture recovering = scan(1310, 2000, 5.0f, 150000, 10);
        QVERIFY(!recovering.words.isEmpty());
        scenario.recoveryLevel = 0.0;
        scenario.recoverySlowLevel = 0.0;
        m_rig.clear();
        wire(scenario);
        const Capture instant = scan(1310, 2000, 5.0f, 150000, 10);
        QCOMPARE(instant.words.size(), recovering.words.size());
        // Averages linear readings, not levels, so that noise on both sides of zero cancels and
        // negative readings do no harm.
        const auto mean = [](const Capture& c, double fromKm, double toKm) {
            double sum = 0;
            int n = 0;
            for (int i = c.at(fromKm); i <= c.at(toKm); ++i, ++n)
                sum += c.normalised(i);
            return sum / n;
        };
        // Taken just before the end at 0.537 km, from the capture without a recovery tail. It is
        // the reference for the three ratios below.
        const double backscatter = mean(instant, 0.50, 0.53);
        const double noise = instant.deviation(1.5, 2.5);
        QVERIFY(backscatter > 20 * noise);
        // Past the pulse a receiver that recovers at once reads the noise.
        QVERIFY2(std::fabs(mean(instant, 0.557, 0.567)) < 3 * noise, qPrintable(QString::number(mean(instant, 0.557, 0.567))));
        // The window's middle, 0.562 km, lies 25 m past the end; the next one's, 0.642 km, lies
        // 105 m past it.
        const double early = mean(recovering, 0.557, 0.567) / backscatter;
        const double late = mean(recovering, 0.637, 0.647) / backscatter;
        const double gone = mean(recovering, 1.0, 1.2) / backscatter;
        const QString levels = QStringLiteral("%1 dB 25 m past the end, %2 dB 105 m past it, %3 at 0.5 km")
                                   .arg(5 * std::log10(early)).arg(5 * std::log10(late)).arg(gone);
        // As another instrument's file after a -21 dB end: +3.2 dB at 23 m,
        // +0.4 dB at 103 m.
        QVERIFY2(early > std::pow(10.0, 2.0 / 5.0) && early < std::pow(10.0, 4.5 / 5.0), qPrintable(levels));
        QVERIFY2(late > std::pow(10.0, -2.0 / 5.0) && late < std::pow(10.0, 1.5 / 5.0), qPrintable(levels));
        // The reading is already a ratio to the backscatter, so the noise is divided by it too.
        QVERIFY2(std::fabs(gone) < 3 * noise / backscatter, qPrintable(levels));
    }

    void noiseFallsWithTheScans()
    {
        wire(Sim::OtdrScenario::demo());
        const double few = scan(1310, 500).deviation(27.0, 29.5);
        const double many = scan(1310, 2000).deviation(27.0, 29.5);
        // Four times the shots halve the noise per shot, as it falls with the square root of their
        // number: √(500 / 2000) = 0.5.
        QVERIFY2(std::fabs(many / few - 0.5) < 0.05, qPrintable(QString::number(many / few)));
    }

    void disconnectedFibre()
    {
        Sim::OtdrScenario scenario = Sim::OtdrScenario::demo();
        scenario.connected = false;
        wire(scenario);
        const Capture capture = scan(1310, 1000);
        QVERIFY(!capture.words.isEmpty());
        // Even with no fibre, light comes back from the near end, here at sample 2, about 2 m out.
        QVERIFY(capture.normalised(2) > 1.0);
        const double noise = capture.deviation(1.0, 29.0);
        // The small constant keeps the strict comparison true should the readings show no spread
        // at all.
        for (int i = capture.at(0.5); i < capture.samples(); ++i)
            QVERIFY(std::fabs(capture.normalised(i)) < 6 * noise + 1e-9);
    }

    void failedReadoutStallsTheScan()
    {
        wire(Sim::OtdrScenario::demo());
        // At 1.667 ns the scan takes several passes, so the count of finished passes below shows
        // whether the controller went on after the failure.
        auto c = configuration(1310, 1.667f, 3000, 10);
        QVERIFY(controller().write(c.get()));
        // As many failures as the controller has attempts, so the first pass's readout cannot
        // succeed on a retry. One error is expected for them all, not one for each.
        m_rig.module->failNextBursts(OtdrController::ReadoutAttempts);
        QSignalSpy errors(&controller(), SIGNAL(errorOccured(int,QString)));
        QSignalSpy ready(&controller(), SIGNAL(dataReady()));
        QVERIFY(controller().startScan());
        QVERIFY(errors.wait(5000));
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.first().at(0).toInt(), 6);
        QCOMPARE(errors.first().at(1).toString(), QStringLiteral("Failed to read data from the OTDR device"));
        QCOMPARE(m_rig.module->passesFinished(), 1);
        // Waiting on the stalled scan must fail and must not set off another pass.
        QVERIFY(!controller().waitForDataReady(0));
        QCOMPARE(m_rig.module->passesFinished(), 1);
        QCOMPARE(ready.count(), 0);
    }

    void droppedDataReadyEndsTheWait()
    {
        wire(Sim::OtdrScenario::demo());
        auto c = configuration(1310, 5.0f, 10000, 10);
        QVERIFY(controller().write(c.get()));
        m_rig.module->dropNextDataReady();
        QSignalSpy errors(&controller(), SIGNAL(errorOccured(int,QString)));
        // The same call with 0 succeeds at the end of this test, so it is the lost data-ready that
        // fails it here, not the argument.
        QVERIFY(!controller().startAndWait(0));
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.first().at(0).toInt(), 6);
        QVERIFY(!controller().waitForDataReady(0));
        QVERIFY(!controller().waitForDataReady(100));
        // After an abort the next scan starts afresh.
        QVERIFY(controller().abortScan());
        QVERIFY(controller().startAndWait(0));
    }

    void aCancelledPassTakesItsDroppedDataReadyAlong()
    {
        // The first pass runs far longer than the test: the cancel meets it
        // under way, and the drop meant for it goes with it.
        QVERIFY(wireLongPasses());
        m_rig.module->dropNextDataReady();
        QVERIFY(controller().startScan());
        QVERIFY(controller().abortScan());
        QCOMPARE(m_rig.module->passesFinished(), 0);

        // The long configuration is still the one written, so a short one has to replace it before
        // the next start. Had the drop survived the abort, this scan would lose its data-ready and
        // report an error.
        auto brief = configuration(1310, 5.0f, 10000, 10);
        QVERIFY(controller().write(brief.get()));
        QSignalSpy errors(&controller(), SIGNAL(errorOccured(int,QString)));
        QVERIFY(controller().startAndWait(0));
        QCOMPARE(errors.count(), 0);
        QCOMPARE(m_rig.module->passesFinished(), 1);
    }

    void startWhileScanning()
    {
        QVERIFY(wireLongPasses());
        QVERIFY(controller().startScan());
        // Cleared after the first start, so that the log holds only what the refused one does to
        // the module.
        m_rig.module->clearAccessLog();
        LogCapture log;
        QVERIFY(!controller().startScan());
        // Compares everything from the first refusal to the end of the log, so the order counts
        // and a further message would fail the test.
        QCOMPARE(log.messages().mid(log.messages().indexOf(QStringLiteral("failed - is already scanning"))),
                 (QStringList{"failed - is already scanning", "failed - is not powered", "failed - is not enabled",
                              "configuration is invalid", "FAILED to start scanning"}));
        QVERIFY(m_rig.module->accessLog().isEmpty());
        QVERIFY(controller().abortScan());
        QVERIFY(!controller().isScanning());
    }

    void failedApdUpdateFailsTheStart()
    {
        wire(Sim::OtdrScenario::demo());
        auto c = configuration(1310, 5.0f, 10000, 10);
        QVERIFY(controller().write(c.get()));
        // Refused only after the write has gone through, so the failure can come only from what
        // startScan() itself writes.
        m_rig.module->refuseRegister(Temperature);
        LogCapture log;
        QVERIFY(!controller().startScan());
        QVERIFY(log.contains(QStringLiteral("failed to write configuration")));
    }
};

CORVANE_TEST_MAIN(TestOtdrScan)
#include "tst_otdrscan.moc"
