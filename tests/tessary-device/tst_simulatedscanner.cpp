// The manual scanner and the connection check on the simulated module, through
// the real controller and channel: the scanner runs in a thread of its own,
// the check on the GUI thread.

#include "../device/FakeOtdrDevice.h"
#include "LogCapture.h"
#include "OtdrChannelRig.h"
#include "TestMain.h"

#include "corvane/lib/device/otdr/OtdrResolutionMapper.h"
#include "corvane/lib/device/otdr/scanner/AutoScanParameterMap.h"
#include "corvane/lib/device/otdr/scanner/ManualOtdrScanner.h"
#include "corvane/lib/device/otdr/scanner/OtdrDiagnostic.h"
#include "corvane/lib/trace/Trace.h"

#include <cmath>

using Corvane::Trace;

namespace {

constexpr float Ior = 1.4682f;

Corvane::Fiber fixtureFiber()
{
    Corvane::Fiber fiber(Corvane::FiberMode(0));
    fiber.setIor(1310, Ior);
    fiber.setIor(1550, Ior);
    return fiber;
}

double mean(const Trace::Data& data, int from, int to)
{
    double sum = 0;
    for (int i = from; i < to; ++i)
        sum += data.at(i);
    return sum / (to - from);
}

} // namespace

class TestSimulatedScanner : public QObject
{
    Q_OBJECT

private:
    OtdrChannelRig m_rig;

    /// Detector and laser levels as the device's calibration gives them.
    void calibrate()
    {
        Tessary::OtdrConfiguration::InterpolatorMap detector;
        Tessary::OtdrConfiguration::InterpolatorMap power;
        for (int wavelength : {1310, 1550}) {
            detector[wavelength].insertPoint({10, 0.5f});
            power[wavelength].insertPoint({10, 1.0f});
        }
        m_rig.controller->setDetectorSensitivityInterpolators(detector);
        m_rig.controller->setOutputPowerInterpolators(power);
    }

private slots:
    void cleanup() { m_rig.clear(); }

    void manualScanOfTheDemonstrationFibre()
    {
        m_rig.wire(Sim::OtdrScenario::demo());
        QVERIFY(!QTest::currentTestFailed());
        calibrate();
        FakeOtdrDevice device(m_rig.controller.get());
        Corvane::ManualOtdrScanner scanner;
        QVERIFY(device.setScanner(&scanner));
        scanner.setFiber(fixtureFiber());
        scanner.setWavelength(1310);
        scanner.setPulseWidth(100);
        scanner.setRange(30);
        scanner.setResolution(1);
        scanner.setDuration(0.5f);
        scanner.setUpdatesEnabled(false);
        Trace trace;
        scanner.setTrace(&trace);
        QSignalSpy finished(&scanner, SIGNAL(scanningFinished(Corvane::Trace::Data,Trace*)));
        LogCapture log;
        {
            ScanHarness harness(&scanner, m_rig.controller.get());
            harness.begin();
            QVERIFY(harness.wait(60000));
            QCOMPARE(harness.started(), 1);
        }
        QVERIFY(log.contains(QStringLiteral("scanner parameters:")));
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(1).value<Trace*>(), &trace);
        const Trace::Data data = finished.at(0).at(0).value<Trace::Data>();

        const Corvane::AbstractOtdrConfiguration* c = scanner.configuration();
        const double kmPerSample = double(c->resolution()) / (double(Ior) * 3335.6409519815204);
        QCOMPARE(data.size(), c->bufferSize());
        QCOMPARE(trace.wavelength(), 1310);
        QCOMPARE(trace.range(), 30.0f);
        QVERIFY(qFuzzyCompare(trace.resolution(), float(kmPerSample)));
        QCOMPARE(trace.ior(), Ior);
        QCOMPARE(trace.accumulationCount(), scanner.partialsPerUpdate() * c->accumulationCount());
        QVERIFY(trace.accumulationCount() > 0);

        // The backscatter stands above the level captured before the launch;
        // past the fibre's end at 25 km the samples fall back to it.
        const int launch = c->nullCaptureLength();
        const auto at = [&](double km) { return launch + int(km / kmPerSample); };
        const double dark = mean(data, 0, launch);
        QVERIFY2(mean(data, at(2), at(4)) > dark + 1.0, qPrintable(QString::number(mean(data, at(2), at(4)))));
        const double beyond = mean(data, at(26.5), at(29.5));
        QVERIFY2(std::fabs(beyond - dark) < 0.2, qPrintable(QStringLiteral("%1 / %2").arg(beyond).arg(dark)));
    }

    // The automatic parameter map through the runner and the real
    // controller: the test scans find the demonstration fibre's end at 25 km.
    void automaticParameters_data()
    {
        QTest::addColumn<bool>("connected");
        QTest::newRow("connected") << true;
        QTest::newRow("disconnected") << false;
    }
    void automaticParameters()
    {
        QFETCH(bool, connected);
        Sim::OtdrScenario scenario = Sim::OtdrScenario::demo();
        scenario.connected = connected;
        // The fibre's geometry alone: a receiver that recovers at once. The
        // test scan's end is the first reading after the peak below the
        // prescan's mean, and a receiver recovering from the end's
        // reflection for a microsecond and more holds the readings above it.
        scenario.recoveryLevel = 0.0;
        scenario.recoverySlowLevel = 0.0;
        m_rig.wire(scenario);
        QVERIFY(!QTest::currentTestFailed());
        calibrate();
        const QList<int> pulseWidths{10, 30, 100, 300, 1000};
        const QList<float> ranges{2.5f, 5, 10, 20, 40, 80};
        Corvane::OtdrResolutionMapper mapper;
        for (int pulseWidth : pulseWidths) {
            for (float range : ranges)
                mapper.setResolution(pulseWidth, range, 2.0f);
        }
        Corvane::AutoScanParameterMap map;
        map.setPulseWidths(pulseWidths);
        map.setResolutionMapper(&mapper);
        for (int pulseWidth : pulseWidths)
            map.setRanges(pulseWidth, QStringLiteral("km"), ranges);
        QCOMPARE(map.maximumTestRange(), 40.0f);

        Corvane::AutoScanParameterMapRunner runner(m_rig.controller.get(), &map);
        const bool mapped = runner.run(1310, fixtureFiber());
        QCOMPARE(mapped, connected);
        if (!connected) {
            QCOMPARE(map.testScanCount(), Corvane::AutoScanParameterMapRunner::MaximumAttempts);
            return;
        }
        QCOMPARE(map.range(), 40.0f);
        QCOMPARE(map.resolution(), 2.0f);
        QVERIFY(pulseWidths.contains(map.pulseWidth()));
        // Within one test sample (10 ns) and the first test pulse (1000 ns) of 25 km.
        const double nsPerKm = double(Ior) * 3335.6409519815204;
        const double tolerance = (10.0 + 1000.0) / nsPerKm;
        QVERIFY2(std::fabs(map.fiberLength() - 25.0) <= tolerance,
                 qPrintable(QStringLiteral("%1 km").arg(map.fiberLength())));
    }

    void connectionCheck_data()
    {
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QString>("message");
        QTest::newRow("connected") << true << QString();
        QTest::newRow("disconnected") << false << "Fiber Is Not Connected";
    }
    void connectionCheck()
    {
        QFETCH(bool, connected);
        QFETCH(QString, message);
        Sim::OtdrScenario scenario = Sim::OtdrScenario::demo();
        scenario.connected = connected;
        m_rig.wire(scenario);
        QVERIFY(!QTest::currentTestFailed());
        calibrate();
        FakeOtdrDevice device(m_rig.controller.get());
        Corvane::ConnectorChecker checker;
        checker.setOtdr(&device);
        checker.setEnabled(true);
        checker.setWavelength(1310);
        QCOMPARE(checker.start(), connected);
        QCOMPARE(checker.message(), message);
    }
};

CORVANE_TEST_MAIN(TestSimulatedScanner)
#include "tst_simulatedscanner.moc"
