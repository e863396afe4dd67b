// Pre-scan diagnostics: the connection check's statistics and window, the
// live-fibre count, the list clamps, and each check run against a fake
// controller with bounded waits.

#include "../platform/LogCapture.h"
#include "FakeOtdrDevice.h"
#include "TestMain.h"

#include "corvane/lib/device/otdr/scanner/OtdrDiagnostic.h"

#include <limits>
#include <memory>

using Corvane::ConnectorChecker;
using Corvane::LiveFiberDetector;
using Corvane::OtdrDiagnostic;

namespace {

// Fed to the threshold clamp in listClamps(). Ordered comparisons with NaN are false, so a clamp
// needs a definite outcome for it; the test expects 0.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// Copies head and fills up to size with rest. With {8, 8, 10, 12, 12}, 300 and 19, samples 0 to 4
// are the noise and 5 to 299 read 19. A size below the length of head cuts the list, and the loop
// does not run.
QVector<quint32> samplesOf(std::initializer_list<quint32> head, int size, quint32 rest)
{
    QVector<quint32> samples(head);
    samples.resize(size);
    for (int i = int(head.size()); i < size; ++i)
        samples[i] = rest;
    return samples;
}

} // namespace

// Qt Test runs init() and cleanup() around each data row, so the calls and hardware values
// recorded by the fake start afresh every time. The checks are locals of the test functions and
// are gone before cleanup() deletes the device they point to.
class TestOtdrDiagnostics : public QObject
{
    Q_OBJECT

private:
    // Declared before the device, which is built on this raw pointer. Members are destroyed in
    // reverse order, so the device goes first here too, as it does in cleanup().
    std::unique_ptr<FakeOtdrController> m_controller;
    std::unique_ptr<FakeOtdrDevice> m_device;

private slots:
    void init()
    {
        m_controller.reset(new FakeOtdrController);
        m_device.reset(new FakeOtdrDevice(m_controller.get()));
    }
    void cleanup()
    {
        m_device.reset();
        m_controller.reset();
    }

    // Each row takes away one of the two conditions and keeps the other, so a check that tests
    // just one of them fails in one row.
    void inertWithoutDeviceOrWhenDisabled_data()
    {
        QTest::addColumn<bool>("withDevice");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("no device") << false << true;
        QTest::newRow("disabled") << true << false;
    }
    void inertWithoutDeviceOrWhenDisabled()
    {
        QFETCH(bool, withDevice);
        QFETCH(bool, enabled);
        ConnectorChecker checker;
        checker.setOtdr(withDevice ? m_device.get() : nullptr);
        checker.setEnabled(enabled);
        QSignalSpy started(&checker, SIGNAL(started(QString)));
        QSignalSpy finished(&checker, SIGNAL(finished(bool,QString,QString)));
        // A check that does not run counts as passed: start() returns true, no signal is sent and
        // the controller records no call.
        QVERIFY(checker.start());
        QCOMPARE(started.count() + finished.count(), 0);
        QVERIFY(m_controller->calls().isEmpty());
    }

    void statistics_data()
    {
        QTest::addColumn<QVector<quint32>>("samples");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<float>("mean");
        QTest::addColumn<float>("sigma");
        // The sum 50 over 5 gives mean 10. The squared deviations 4 + 4 + 0 + 4 + 4 = 16 are
        // divided by n - 1 = 4, which gives 2; dividing by n would give about 1.79. With one
        // sample n - 1 is 0, hence the row that expects deviation 0.
        QTest::newRow("five") << QVector<quint32>{8, 8, 10, 12, 12} << 0 << 5 << 10.0f << 2.0f;
        QTest::newRow("one sample: deviation 0") << QVector<quint32>{7} << 0 << 1 << 7.0f << 0.0f;
        QTest::newRow("empty span") << QVector<quint32>{7, 9} << 1 << 1 << 0.0f << 0.0f;
        // The end 40 is cut to the size 2, which leaves the single sample 9.
        QTest::newRow("span beyond the end") << QVector<quint32>{7, 9} << 1 << 40 << 9.0f << 0.0f;
    }
    void statistics()
    {
        QFETCH(QVector<quint32>, samples);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(float, mean);
        QFETCH(float, sigma);
        // Start values that no row expects, so a call that leaves its outputs untouched fails,
        // also for the empty span.
        float m = -1;
        float s = -1;
        ConnectorChecker().calculateStatistics(samples, from, to, m, s);
        QCOMPARE(m, mean);
        QCOMPARE(s, sigma);
    }

    void window_data()
    {
        QTest::addColumn<int>("nullCapture");
        QTest::addColumn<int>("pulseWidth");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        // The window is 128 samples long where it fits: 208 - 80 here, 150 - 22 in the next row.
        // There the end is held at the buffer size and the start moves back, even to before the
        // end of the null capture at 75. A buffer of 100 is taken whole.
        QTest::newRow("after three pulse lengths") << 75 << 10 << 1000 << 80 << 208;
        QTest::newRow("pushed back by the end") << 75 << 10 << 150 << 22 << 150;
        QTest::newRow("buffer shorter than the window") << 75 << 10 << 100 << 0 << 100;
    }
    void window()
    {
        QFETCH(int, nullCapture);
        QFETCH(int, pulseWidth);
        QFETCH(int, size);
        QFETCH(int, start);
        QFETCH(int, end);
        int s = -1;
        int e = -1;
        ConnectorChecker().window(nullCapture, pulseWidth, size, s, e);
        QCOMPARE(s, start);
        QCOMPARE(e, end);
    }

    // Noise 8, 8, 10, 12, 12: mean 10, deviation 2; the window must stand
    // strictly above 10 + 4 x 2.
    void connection_data()
    {
        QTest::addColumn<quint32>("level");
        QTest::addColumn<bool>("passed");
        QTest::addColumn<QString>("message");
        QTest::newRow("above") << 19u << true << QString();
        QTest::newRow("exactly at the threshold") << 18u << false << "Fiber Is Not Connected";
        QTest::newRow("dark") << 10u << false << "Fiber Is Not Connected";
    }
    void connection()
    {
        QFETCH(quint32, level);
        QFETCH(bool, passed);
        QFETCH(QString, message);
        // 300 samples are the 5 of the null capture and the 295 of the scan set below. The noise
        // has to fill exactly the null capture, or the level under test would enter the mean and
        // deviation.
        m_controller->samples = samplesOf({8, 8, 10, 12, 12}, 300, level);
        m_controller->prepare = [](FakeOtdrConfiguration* c) {
            c->setNullCaptureLength(5);
            c->setNumSamplesPerScan(295);
            c->setCalibratedDetectorSensitivity(0.6f);
            c->setCalibratedOutputPower(0.8f);
        };
        ConnectorChecker checker;
        checker.setOtdr(m_device.get());
        checker.setEnabled(true);
        checker.setWavelength(1550);
        QSignalSpy finished(&checker, SIGNAL(finished(bool,QString,QString)));
        // start() returns the verdict itself, so the message and the finished signal can be
        // checked right after it without an event loop.
        QCOMPARE(checker.start(), passed);
        QCOMPARE(checker.message(), message);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(1).toString(), QStringLiteral("Connection Check"));
        QCOMPARE(finished.at(0).at(2).toString(), message);
        // 100 ms of acquisition: the wait ends after a second, never without limit.
        QCOMPARE(m_controller->lastWaitLimit(), 1000);
        // The wavelength is the one given to the checker. Range and pulse width were not set by
        // this test, so they are the check's own values, and the last two come from the calibrated
        // values in the configuration.
        QCOMPARE(m_controller->hardware().wavelength(), 1550);
        QCOMPARE(m_controller->hardware().range(), qint64(5003));
        QCOMPARE(m_controller->hardware().pulseWidth(), 10);
        QCOMPARE(m_controller->hardware().detectorSensitivity(), 0.6f);
        QCOMPARE(m_controller->hardware().outputPower(), 0.8f);
    }

    void connectionCheckCannotStart()
    {
        m_controller->failStartAndWait = true;
        ConnectorChecker checker;
        checker.setOtdr(m_device.get());
        checker.setEnabled(true);
        QVERIFY(!checker.start());
        QCOMPARE(checker.message(), QStringLiteral("Could Not Start Diagnostic Scan"));
        const QStringList calls = m_controller->calls();
        // Calls are recorded with their arguments, as in "readData(100)", so the joined text is
        // searched for the name instead of comparing whole entries.
        QVERIFY(!calls.join(' ').contains(QStringLiteral("readData")));
        // The scan that brought no data does not stay under way.
        const int waited = calls.lastIndexOf(QStringLiteral("startAndWait"));
        // The abort has to follow the last wait. A missing abort gives -1, which is not above
        // waited, and the test for waited >= 0 keeps a missing wait from passing as a negative
        // search start.
        QVERIFY2(waited >= 0 && calls.indexOf(QStringLiteral("abortScan"), waited) > waited, qPrintable(calls.join(' ')));
    }

    void listClamps()
    {
        LiveFiberDetector detector;
        detector.setThresholds({1.5f, -0.2f, NaN});
        QCOMPARE(detector.thresholds(), QList<float>({1.0f, 0.0f, 0.0f}));
        detector.setDetectorSensitivities({0.5f, 2.0f});
        QCOMPARE(detector.detectorSensitivities(), QList<float>({0.5f, 1.0f}));
        // Coverage factors have no upper limit of 1 as the thresholds do: 3 stays, and infinity
        // becomes the largest finite float.
        detector.setCoverageFactors({-1.0f, 3.0f, std::numeric_limits<float>::infinity()});
        QCOMPARE(detector.coverageFactors(), QList<float>({0.0f, 3.0f, std::numeric_limits<float>::max()}));
        detector.setBufferSizes({-5, 100});
        QCOMPARE(detector.bufferSizes(), QList<int>({0, 100}));
        // Outside the lists: 0, 0, the default threshold and coverage factor.
        QCOMPARE(detector.bufferSize(2), 0);
        QCOMPARE(detector.detectorSensitivity(2), 0.0f);
        QCOMPARE(detector.threshold(3), 0.05f);
        QCOMPARE(detector.coverageFactor(3), 2.0f);
    }

    // Threshold 0.5 of 100 samples: 50 samples off the dark level are live
    // light, 49 are not.
    void liveLight_data()
    {
        QTest::addColumn<int>("bright");
        QTest::addColumn<bool>("passed");
        QTest::newRow("50 bright") << 50 << false;
        QTest::newRow("49 bright") << 49 << true;
        QTest::newRow("dark") << 0 << true;
    }
    void liveLight()
    {
        QFETCH(int, bright);
        QFETCH(bool, passed);
        m_controller->samples = QVector<quint32>(100, 0u);
        // Bright samples go to the even places, so 50 of them end at index 98. More than 50 would
        // write past the 100 samples.
        for (int i = 0; i < bright; ++i)
            m_controller->samples[2 * i] = 3;
        m_controller->prepare = [](FakeOtdrConfiguration* c) {
            c->setNullCaptureLength(0);
            c->setNumSamplesPerScan(100);
        };
        // The controller is powered, enabled and set to an odd range beforehand, so that the check
        // has a state to put back and the comparisons at the end can tell whether it did.
        m_controller->powerUp();
        m_controller->enable();
        m_controller->hardware().setRange(777);
        LiveFiberDetector detector;
        detector.setOtdr(m_device.get());
        detector.setEnabled(true);
        detector.setBufferSizes({100});
        detector.setThresholds({0.5f});
        // Forgets the calls of the setup above, so the first one recorded is the check's own
        // createConfiguration.
        m_controller->clearCalls();
        QCOMPARE(detector.start(), passed);
        // A failed check names itself and its reason (the device reports
        // both).
        QCOMPARE(detector.name(), QStringLiteral("Live Fiber Check"));
        QCOMPARE(detector.message(), passed ? QString() : QStringLiteral("Live Light On The Fiber"));
        // Laser off, pulse width 0, and the controller's state put back.
        const QStringList calls = m_controller->calls();
        QCOMPARE(calls.first(), QStringLiteral("createConfiguration"));
        QVERIFY(calls.contains(QStringLiteral("startAndWait")));
        // The order counts: power, then enable, then the saved configuration, as the last three
        // calls of the check.
        QCOMPARE(calls.mid(calls.size() - 3),
                 QStringList({"setPowered(1)", "setEnabled(1)", "writeConfiguration(1310)"}));
        QCOMPARE(m_controller->hardware().range(), qint64(777));
        QCOMPARE(m_controller->lastWaitLimit(), 1000);
    }

    void liveLightWaitRunsOut()
    {
        m_controller->failStartAndWait = true;
        m_controller->samples = QVector<quint32>(100, 9u);
        LiveFiberDetector detector;
        detector.setOtdr(m_device.get());
        detector.setEnabled(true);
        // Two sizes make two acquisitions. The count of 2 below shows that a wait that runs out
        // does not stop the remaining ones, and without data the check reports no live light.
        detector.setBufferSizes({100, 100});
        LogCapture log;
        QVERIFY(detector.start());
        QCOMPARE(m_controller->count(QStringLiteral("startAndWait")), 2);
        QVERIFY(!m_controller->calls().join(' ').contains(QStringLiteral("readData")));
        QVERIFY(log.contains(QStringLiteral("live fibre detection: no dark acquisition within")));
    }

    // The dark acquisitions are the check's own: the controller does not
    // announce them, so a scanner waiting for its data never sees them.
    void darkAcquisitionIsNotAnnounced()
    {
        m_controller->deliverData = true;
        m_controller->samples = QVector<quint32>(100, 0u);
        m_controller->prepare = [](FakeOtdrConfiguration* c) {
            c->setNullCaptureLength(0);
            c->setNumSamplesPerScan(100);
        };
        m_controller->powerUp();
        m_controller->enable();
        LiveFiberDetector detector;
        detector.setOtdr(m_device.get());
        detector.setEnabled(true);
        detector.setBufferSizes({100, 100});
        QSignalSpy announced(m_controller.get(), &Corvane::AbstractOtdrController::dataReady);
        QVERIFY(detector.start());
        // Lets queued signals arrive, so a late announcement would still be counted.
        QCoreApplication::processEvents();
        QCOMPARE(announced.count(), 0);
        QCOMPARE(m_controller->count(QStringLiteral("readData(100)")), 2);
    }

    void noBufferSizesNoAcquisition()
    {
        LiveFiberDetector detector;
        detector.setOtdr(m_device.get());
        detector.setEnabled(true);
        // The device is set and the check enabled, but no buffer size is given: the check passes.
        QVERIFY(detector.start());
        QCOMPARE(m_controller->count(QStringLiteral("startScan")), 0);
    }
};

// The moc output is included after the class because a Q_OBJECT class defined in a source file has
// no header for moc to process.
CORVANE_TEST_MAIN(TestOtdrDiagnostics)
#include "tst_otdrdiagnostics.moc"
