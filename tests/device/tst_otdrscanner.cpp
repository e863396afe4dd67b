// The scanner's arithmetic, its scan on a thread of its own over a fake
// controller, its start failures, and the automatic parameter runner.

#include "FakeOtdrDevice.h"
#include "../platform/LogCapture.h"
#include "TestMain.h"

#include "corvane/lib/device/otdr/scanner/AbstractAutoScanParameterMap.h"
#include "corvane/lib/device/otdr/scanner/AutoOtdrScanner.h"
#include "corvane/lib/device/otdr/scanner/ManualOtdrScanner.h"
#include "corvane/lib/trace/Fiber.h"
#include "corvane/lib/trace/Trace.h"
#include "corvane/lib/trace/TraceHeader.h"

#include <cmath>
#include <limits>
#include <memory>

using Corvane::AbstractOtdrConfiguration;
using Corvane::ManualOtdrScanner;
using Corvane::Trace;

namespace {

// Used both as a bad input and as the mark for a distance that has not been estimated.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
// Expected times below follow from this index: light needs about 1.4682 x 3.33564 = 4.8974 ns per
// metre of this fibre.
constexpr float Ior = 1.4682f;

// Has an index for two wavelengths but a backscatter value for 1310 alone, the wavelength the
// tests scan with.
Corvane::Fiber fixtureFiber()
{
    Corvane::Fiber fiber(Corvane::FiberMode(0));
    fiber.setIor(1310, Ior);
    fiber.setIor(1550, Ior);
    fiber.setBackscatter(1310, -79.4f);
    return fiber;
}

/// What the scanner sends to the GUI thread, in order of arrival.
class Recorder : public QObject
{
    Q_OBJECT

public:
    // Each entry holds the name and, for updates and errors, the arguments, so one comparison of
    // lists checks kind, order and progress together.
    QStringList events;
    Trace::Data lastData;
    Trace* lastTrace = nullptr;

    // The recorder lives in the test's thread while the scan emits from another, so Qt queues
    // these calls. Entries appear only once the test's event loop runs, which is why the tests
    // poll with QTRY macros. The first three slots drop the trace argument, which Qt allows for a
    // slot with fewer parameters than its signal.
    void listen(QObject* scanner)
    {
        connect(scanner, SIGNAL(preparingStarted(Trace*)), this, SLOT(preparingStarted()));
        connect(scanner, SIGNAL(preparingFinished(Trace*)), this, SLOT(preparingFinished()));
        connect(scanner, SIGNAL(scanningStarted(Trace*)), this, SLOT(scanningStarted()));
        connect(scanner, SIGNAL(updateAvailable(Corvane::Trace::Data,Trace*,int,int)), this,
                SLOT(updateAvailable(Corvane::Trace::Data,Trace*,int,int)));
        connect(scanner, SIGNAL(scanningFinished(Corvane::Trace::Data,Trace*)), this,
                SLOT(scanningFinished(Corvane::Trace::Data,Trace*)));
        connect(scanner, SIGNAL(scanningAborted(Corvane::Trace::Data,Trace*)), this,
                SLOT(scanningAborted(Corvane::Trace::Data,Trace*)));
        connect(scanner, SIGNAL(errorOccured(int,QString)), this, SLOT(errorOccured(int,QString)));
    }

public slots:
    void preparingStarted() { events << QStringLiteral("preparingStarted"); }
    void preparingFinished() { events << QStringLiteral("preparingFinished"); }
    void scanningStarted() { events << QStringLiteral("scanningStarted"); }
    void updateAvailable(const Corvane::Trace::Data& data, Trace* trace, int current, int total)
    {
        events << QStringLiteral("update %1/%2").arg(current).arg(total);
        keep(data, trace);
    }
    void scanningFinished(const Corvane::Trace::Data& data, Trace* trace)
    {
        events << QStringLiteral("scanningFinished");
        keep(data, trace);
    }
    void scanningAborted(const Corvane::Trace::Data& data, Trace* trace)
    {
        events << QStringLiteral("scanningAborted");
        keep(data, trace);
    }
    void errorOccured(int code, const QString& message)
    {
        events << QStringLiteral("error %1 %2").arg(code).arg(message);
    }

private:
    // Overwrites the previous values, so after a scan these are the samples and trace of its last
    // update or of its end.
    void keep(const Trace::Data& data, Trace* trace)
    {
        lastData = data;
        lastTrace = trace;
    }
};

/// A map that becomes valid at a chosen test acquisition (0: never) and
/// measures a chosen fibre length.
class FakeMap : public Corvane::AbstractAutoScanParameterMap
{
    Q_OBJECT

public:
    int validAt = 0;
    int built = 0;
    int evaluated = 0;
    int durationMs = 0;
    float sensitivity = 0;
    float length = 12.5f;
    // Stays NaN until generateMapping() has been called, so a run that never gets that far cannot
    // pass for one that wrote a sensitivity.
    float writtenSensitivity = NaN;

    float range() const override { return 20; }
    int pulseWidth() const override { return 100; }
    float resolution() const override { return 2; }
    // The cast holds because the configurations in these tests come from a fake controller. With
    // the default sensitivity of 0 and a calibrated value of 0.7, the runner has a gap to fill,
    // which runner() checks.
    bool buildConfiguration(AbstractOtdrConfiguration* configuration) override
    {
        ++built;
        auto* fake = static_cast<FakeOtdrConfiguration*>(configuration);
        fake->setCalibratedDetectorSensitivity(0.7f);
        fake->setDetectorSensitivity(sensitivity);
        fake->setDurationInMilliseconds(durationMs);
        return true;
    }
    bool generateMapping(const QVector<quint32>&, const AbstractOtdrConfiguration* configuration) override
    {
        ++evaluated;
        writtenSensitivity = configuration->detectorSensitivity();
        // The counter is raised first, so the first evaluation compares as 1 and a validAt of 0
        // matches no evaluation. The fibre length is set on success alone, before the caller
        // learns of the valid mapping.
        if (evaluated != validAt)
            return false;
        setFiberLength(length);
        return true;
    }
};

} // namespace

class TestOtdrScanner : public QObject
{
    Q_OBJECT

private:
    // The fixture owns these through smart pointers, while the device takes the controller, and
    // the scanner the trace, as plain pointers. Hence init() builds the controller before the
    // device, and cleanup() releases in a fixed order.
    std::unique_ptr<FakeOtdrController> m_controller;
    std::unique_ptr<FakeOtdrDevice> m_device;
    std::unique_ptr<ManualOtdrScanner> m_scanner;
    std::unique_ptr<Trace> m_trace;
    Recorder m_recorder;

    // Asked for anew on each use, because attaching the scanner to a controller gives it another
    // configuration and a kept pointer would refer to the old one.
    FakeOtdrConfiguration* configuration()
    {
        return static_cast<FakeOtdrConfiguration*>(m_scanner->configuration());
    }

    /// Runs start() on a thread of its own until the scan ends; whether it started.
    int scan(bool waitForEnd = true)
    {
        // Returns 1 or 0 for a scan that started or was refused, and -2 when the scan does not end
        // within ten seconds. A comparison with 0 or 1 thus fails on a hang too, and does not take
        // it for a refusal.
        ScanHarness harness(m_scanner.get(), m_controller.get());
        harness.begin();
        if (!waitForEnd)
            return -1;
        // Bounded: a scan of a fake controller ends within moments.
        if (!harness.wait(10000))
            return -2;
        // Delivers the signals that the scan thread queued for the recorder, so callers find
        // events already in the list.
        QCoreApplication::processEvents();
        return harness.started();
    }

private slots:
    // Qt Test calls this before each test and each data row, so a test may change any of these
    // settings without undoing it. A duration of 3 s with an update each second gives the three
    // acquisitions that scanOfThreeUpdates() counts on.
    void init()
    {
        m_controller.reset(new FakeOtdrController);
        // Lets a scan run to its end unaided. Tests that need a scan to stay open switch it off.
        m_controller->deliverData = true;
        m_device.reset(new FakeOtdrDevice(m_controller.get()));
        m_scanner.reset(new ManualOtdrScanner);
        m_trace.reset(new Trace);
        QVERIFY(m_device->setScanner(m_scanner.get()));
        m_scanner->setFiber(fixtureFiber());
        m_scanner->setWavelength(1310);
        m_scanner->setPulseWidth(100);
        m_scanner->setRange(20);
        m_scanner->setResolution(2);
        m_scanner->setDuration(3);
        m_scanner->setUpdateInterval(1);
        m_scanner->setTrace(m_trace.get());
        // The recorder is a member and outlives the scanner, so entries of the previous test have
        // to go. Its last data and last trace are not reset here.
        m_recorder.events.clear();
        m_recorder.listen(m_scanner.get());
    }
    void cleanup()
    {
        // The scanner goes first, while the device, the controller and the trace it refers to
        // still exist; the device goes before the controller it was built on.
        m_scanner.reset();
        m_device.reset();
        m_controller.reset();
        m_trace.reset();
    }

    void timeSplit_data()
    {
        QTest::addColumn<bool>("realtime");
        QTest::addColumn<bool>("updates");
        QTest::addColumn<float>("duration");
        QTest::addColumn<float>("interval");
        QTest::addColumn<qint64>("maximumMs");
        QTest::addColumn<int>("updatesPerTrace");
        QTest::addColumn<int>("partials");
        QTest::addColumn<int>("partialMs");
        // 10 s at one update per 2 s make 5 updates, each a single acquisition of 2000 ms.
        QTest::newRow("10 s by 2 s") << false << true << 10.0f << 2.0f << qint64(100000) << 5 << 1 << 2000;
        // 9 / 2 = 4.5 becomes 5 updates, and the time is then shared evenly: 9000 / 5 = 1800 ms.
        // The requested total is kept and the interval gives way.
        QTest::newRow("9 s by 2 s") << false << true << 9.0f << 2.0f << qint64(100000) << 5 << 1 << 1800;
        QTest::newRow("updates off") << false << false << 10.0f << 2.0f << qint64(100000) << 1 << 1 << 10000;
        // An acquisition may last 1000 ms at most. Two parts of 1250 ms would be too long, so it
        // takes three, and 2500 / 3 is cut to 833 ms.
        QTest::newRow("2500 ms, at most 1000") << false << false << 2.5f << 1.0f << qint64(1000) << 1 << 3 << 833;
        QTest::newRow("exactly the maximum") << false << false << 1.0f << 1.0f << qint64(1000) << 1 << 1 << 1000;
        // In real time the interval alone sets the length, here 500 ms, and the duration of 10 s
        // plays no part.
        QTest::newRow("real time") << true << true << 10.0f << 0.5f << qint64(100000) << 1 << 1 << 500;
        // The hardware limit applies in real time as well: 500 ms with at most 200 per acquisition
        // gives 3 parts, and 500 / 3 is cut to 166 ms. A duration of 0 is accepted here because
        // real time does not use it.
        QTest::newRow("real time at most 200") << true << false << 0.0f << 0.5f << qint64(200) << 1 << 3 << 166;
    }
    void timeSplit()
    {
        QFETCH(bool, realtime);
        QFETCH(bool, updates);
        QFETCH(float, duration);
        QFETCH(float, interval);
        QFETCH(qint64, maximumMs);
        QFETCH(int, updatesPerTrace);
        QFETCH(int, partials);
        QFETCH(int, partialMs);
        m_scanner->setRealtime(realtime);
        m_scanner->setUpdatesEnabled(updates);
        m_scanner->setDuration(duration);
        m_scanner->setUpdateInterval(interval);
        configuration()->setMaximumDuration(maximumMs);
        // The split is worked out by configure(), so the settings and the maximum have to be in
        // place before it. The results are then read from the scanner and from its configuration.
        QVERIFY(m_scanner->configure());
        QCOMPARE(m_scanner->updatesPerTrace(), updatesPerTrace);
        QCOMPARE(m_scanner->partialsPerUpdate(), partials);
        QCOMPARE(configuration()->durationInMilliseconds(), qint64(partialMs));
    }

    // Zero, negative and NaN times never reach a division or a conversion.
    void badTimesRefused_data()
    {
        QTest::addColumn<bool>("realtime");
        QTest::addColumn<bool>("updates");
        QTest::addColumn<float>("duration");
        QTest::addColumn<float>("interval");
        QTest::newRow("interval 0") << false << true << 10.0f << 0.0f;
        QTest::newRow("interval NaN") << false << true << 10.0f << NaN;
        // Positive and finite, yet 10 / 1e-30 gives a number of updates far beyond an int, so a
        // test for zero alone would not be enough.
        QTest::newRow("interval tiny") << false << true << 10.0f << 1e-30f;
        QTest::newRow("duration negative") << false << true << -10.0f << 2.0f;
        QTest::newRow("duration 0, updates off") << false << false << 0.0f << 2.0f;
        QTest::newRow("duration infinite") << false << false << std::numeric_limits<float>::infinity() << 2.0f;
        // The duration is a good one in this row and the next; real time takes its length from the
        // interval, so the interval alone must lead to the refusal.
        QTest::newRow("real-time rate 0") << true << true << 10.0f << 0.0f;
        QTest::newRow("real-time rate NaN") << true << false << 10.0f << NaN;
    }
    void badTimesRefused()
    {
        QFETCH(bool, realtime);
        QFETCH(bool, updates);
        QFETCH(float, duration);
        QFETCH(float, interval);
        m_scanner->setRealtime(realtime);
        m_scanner->setUpdatesEnabled(updates);
        m_scanner->setDuration(duration);
        m_scanner->setUpdateInterval(interval);
        QVERIFY(!m_scanner->configure());
    }

    void distances_data()
    {
        QTest::addColumn<float>("endOfFiber");
        QTest::addColumn<qint64>("timeOfFlight");
        QTest::newRow("not estimated") << NaN << qint64(-1);
        QTest::newRow("negative is not estimated") << -3.0f << qint64(-1);
        // 10 km are 10000 m x 1.4682 x 3.33564 = 48973.9 ns, rounded to 48974. The time is for one
        // way along the fibre, not there and back.
        QTest::newRow("10 km") << 10.0f << qint64(48974);
    }
    void distances()
    {
        QFETCH(float, endOfFiber);
        QFETCH(qint64, timeOfFlight);
        m_scanner->setEstimatedEndOfFiber(endOfFiber);
        m_scanner->setLaunchDistance(1);
        QVERIFY(m_scanner->configure());
        QCOMPARE(configuration()->estimatedTimeOfFlight(), timeOfFlight);
        // n x 3.3356409519815204 ns per metre, rounded half up.
        QCOMPARE(configuration()->range(), qint64(97948));
        // The launch distance of 1 km gives 4897.4 ns, rounded to 4897. Distances are set in
        // kilometres and the resolution in metres, so the factor of 1000 belongs to the former
        // alone.
        QCOMPARE(configuration()->launchOffset(), qint64(4897));
        QCOMPARE(configuration()->pulseWidth(), 100);
        // 0.5 is added to the resolution and it is kept fractional.
        QCOMPARE(configuration()->resolution(), float(0.5 + 2.0 * double(Ior) * 3.3356409519815204));
    }

    // Three acquisitions give two updates and a finish: the last result is reported by
    // scanningFinished, so no "update 2/3" is expected.
    void scanOfThreeUpdates()
    {
        configuration()->setScanCount(4);
        m_controller->growing = true;
        // Has to exist before the scan, since the parameters are logged while it starts.
        LogCapture log;
        QCOMPARE(scan(), 1);
        QTRY_COMPARE(m_recorder.events,
                     QStringList({"preparingStarted", "preparingFinished", "scanningStarted", "update 0/3",
                                  "update 1/3", "scanningFinished"}));
        QCOMPARE(m_recorder.lastTrace, m_trace.get());
        QVERIFY(!m_scanner->isScanning());
        QCOMPARE(m_controller->count(QStringLiteral("startScan")), 3);
        // Acquisition k delivers k * i; 1 + 2 + 3 = 6 times i over 3 x 4 accumulations.
        const Trace::Data& data = m_recorder.lastData;
        QCOMPARE(data.size(), configuration()->bufferSize());
        // The samples are averaged over all accumulations: 6 x 10 / 12 = 5.0, and 6 x 11 / 12 =
        // 5.5 for the next one. Dividing by the last acquisition's 4 alone would give 15.
        QCOMPARE(data.at(10), 5.0f);
        QCOMPARE(data.at(11), 5.5f);
        QCOMPARE(m_trace->accumulationCount(), 12);
        QCOMPARE(m_trace->wavelength(), 1310);
        QCOMPARE(m_trace->pulseWidth(), 100);
        QCOMPARE(m_trace->range(), 20.0f);
        QCOMPARE(m_trace->duration(), 3.0f);
        QCOMPARE(m_trace->ior(), Ior);
        QCOMPARE(m_trace->backscatter(), -79.4f);
        // Turns the configured time back into a distance with 3335.64 ns per kilometre. The added
        // 0.5 stays in, so the trace reports about 0.0021 km and not the 2 m that were requested.
        QVERIFY(qFuzzyCompare(m_trace->resolution(), float(double(configuration()->resolution()) / (double(Ior) * 3335.6409519815204))));
        QVERIFY(log.contains(QStringLiteral("scanner parameters:")));
        QVERIFY(log.contains(QStringLiteral("\tupdatesPerTrace:    3")));
    }

    // The header names the fibre measured: the header screen and the file
    // read its ITU type, never "Unknown" for a fibre that has one.
    void headerNamesTheFibreType_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("itu");
        QTest::newRow("G.652.D") << 0 << "G.652.D" << 652;
        QTest::newRow("G.655") << 0 << "G.655" << 655;
        QTest::newRow("G.657.A1") << 0 << "G.657.A1" << 656;
        // An empty type name falls back on the mode, and mode 0 gives 652. The row below has mode
        // 1, where 651 is expected.
        QTest::newRow("singlemode, no recommendation") << 0 << "" << 652;
        QTest::newRow("multimode OM3") << 1 << "OM3" << 651;
    }

    void headerNamesTheFibreType()
    {
        QFETCH(int, mode);
        QFETCH(QString, type);
        QFETCH(int, itu);
        Corvane::Fiber fiber(Corvane::FiberMode(mode), type, QStringLiteral("Any"), 9.0f, 125.0f);
        fiber.setIor(1310, Ior);
        fiber.setBackscatter(1310, -79.4f);
        m_scanner->setFiber(fiber);
        configuration()->setScanCount(1);
        QCOMPARE(scan(), 1);
        QTRY_VERIFY(!m_scanner->isScanning());
        QCOMPARE(m_trace->header()->fiberType(), itu);
    }

    void realTimeRunsUntilQuit()
    {
        m_scanner->setRealtime(true);
        m_scanner->setUpdateInterval(0.5f);
        ScanHarness harness(m_scanner.get(), m_controller.get());
        harness.begin();
        // Waits for the third update, as the count starts at 0. The total of -1 marks a scan
        // without an end, so the test has to stop it.
        QTRY_VERIFY(m_recorder.events.count(QStringLiteral("update 2/-1")) == 1);
        QVERIFY(!m_recorder.events.contains(QStringLiteral("scanningFinished")));
        // Queued, so quit() runs in the thread the scanner lives in and not in the middle of a
        // call made from here.
        QMetaObject::invokeMethod(m_scanner.get(), "quit", Qt::QueuedConnection);
        QVERIFY(harness.wait(10000));
        // value() returns an empty string for an index out of range, so polling an empty list,
        // where the index is -1, is a plain mismatch and not a crash.
        QTRY_COMPARE(m_recorder.events.value(m_recorder.events.size() - 1), QStringLiteral("scanningAborted"));
        // The update number keeps rising for the whole scan; a restart would bring a second
        // "update 0/-1". The trace's duration is 0 because real time has no set length, although
        // the scanner's duration is still 3.
        QCOMPARE(m_recorder.events.count(QStringLiteral("update 0/-1")), 1);
        QCOMPARE(m_trace->duration(), 0.0f);
        QVERIFY(m_controller->calls().contains(QStringLiteral("abortScan")));
    }

    // The trace's owner deletes it while it is being scanned: the scanner
    // lets go of it, and the scan ends as an abort without a trace and
    // without samples, whether the abort or an acquisition comes next.
    void aTraceDeletedDuringItsScanIsLetGo_data()
    {
        QTest::addColumn<bool>("dataNext");
        QTest::newRow("abort next") << false;
        QTest::newRow("an acquisition next") << true;
    }
    void aTraceDeletedDuringItsScanIsLetGo()
    {
        QFETCH(bool, dataNext);
        // Without data the scan stays open after its start, which leaves time to delete the trace
        // in the middle of it.
        m_controller->deliverData = false;
        ScanHarness harness(m_scanner.get(), m_controller.get());
        harness.begin();
        QTRY_COMPARE(harness.started(), 1);
        // The recorded start shows that the scan is under way. Deleting the trace earlier would
        // test a start without a trace, which is a different case.
        QTRY_COMPARE(m_recorder.events, QStringList({"preparingStarted", "preparingFinished", "scanningStarted"}));
        m_trace.reset();
        // Either step makes the scanner act again after the trace is gone: an acquisition would
        // normally be stored in it, and an abort would normally name it.
        if (dataNext)
            QMetaObject::invokeMethod(m_controller.get(), "dataReady", Qt::QueuedConnection);
        else
            QMetaObject::invokeMethod(m_scanner.get(), "quit", Qt::QueuedConnection);
        QVERIFY(harness.wait(10000));
        QTRY_COMPARE(m_recorder.events.value(m_recorder.events.size() - 1), QStringLiteral("scanningAborted"));
        // The three events of the start plus the abort; even a delivered acquisition must add no
        // update and no finish.
        QCOMPARE(m_recorder.events.size(), 4);
        // Null and empty come from the abort itself, as keep() copies what the signal carried. A
        // scanner that still held the old pointer would show it here.
        QCOMPARE(m_recorder.lastTrace, nullptr);
        QVERIFY(m_recorder.lastData.isEmpty());
        QVERIFY(!m_scanner->isScanning());
        QCOMPARE(m_scanner->trace(), nullptr);
    }

    void noTraceNoStart()
    {
        m_scanner->setTrace(nullptr);
        // Preparing the fixture may already have recorded calls, and the check below is about this
        // start alone. Without a trace the scanner refuses quietly: no event, no error and no call
        // to the controller.
        m_controller->clearCalls();
        QCOMPARE(scan(), 0);
        QVERIFY(m_recorder.events.isEmpty());
        QVERIFY(m_controller->calls().isEmpty());
    }

    void startFailures_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("message");
        QTest::newRow("invalid configuration") << "errors" << "error 5 OTDR Configurtion Failed"
                                               << "FAILED to start scanner - OTDR configuration failed";
        // An invalid configuration, a refused write and a NaN duration end in the same error 5. A
        // refused start comes after a good configuration and is reported as error 1.
        QTest::newRow("write refused") << "write" << "error 5 OTDR Configurtion Failed"
                                       << "FAILED to start scanner - OTDR configuration failed";
        QTest::newRow("duration NaN") << "duration" << "error 5 OTDR Configurtion Failed"
                                      << "FAILED to start scanner - OTDR configuration failed";
        QTest::newRow("start refused") << "start" << "error 1 Unknown Error"
                                       << "FAILED to start scanner - unknown error";
    }
    void startFailures()
    {
        QFETCH(QString, fault);
        QFETCH(QString, error);
        QFETCH(QString, message);
        // Faults are set before the scanner is attached again below, so the configuration it then
        // receives is already affected by them.
        if (fault == QLatin1String("errors"))
            m_controller->prepare = [](FakeOtdrConfiguration* c) { c->setErrors(AbstractOtdrConfiguration::InvalidRange); };
        m_controller->failWriteConfiguration = fault == QLatin1String("write");
        m_controller->failStartScan = fault == QLatin1String("start");
        if (fault == QLatin1String("duration"))
            m_scanner->setDuration(NaN);
        // The scanner's configuration comes from the controller at attach.
        m_device->setScanner(nullptr);
        m_device->setScanner(m_scanner.get());
        LogCapture log;
        // The start is refused, and the checks below require the error to be the last event, with
        // no started or aborted signal. A receiver therefore gets no end for a scan that did not
        // begin.
        QCOMPARE(scan(), 0);
        QTRY_COMPARE(m_recorder.events.value(m_recorder.events.size() - 1), error);
        QVERIFY(log.contains(message));
        QVERIFY(!m_recorder.events.contains(QStringLiteral("scanningAborted")));
        QVERIFY(!m_recorder.events.contains(QStringLiteral("scanningStarted")));
        QVERIFY(!m_scanner->isScanning());
        // A refused start does not let go of the trace, so another attempt needs no new
        // setTrace().
        QCOMPARE(m_scanner->trace(), m_trace.get());
    }

    // A setter from the GUI thread waits for the scan; the scan thread can
    // still read every property meanwhile.
    void setterWaitsForTheScan()
    {
        m_scanner->setDuration(2);
        ScanHarness harness(m_scanner.get(), m_controller.get());
        // Keeps the scan from ending by itself, so the setter below really has something to wait
        // for.
        m_controller->deliverData = false;
        harness.begin();
        QTRY_COMPARE(harness.started(), 1);
        QCOMPARE(m_scanner->range(), 20.0f);
        // Unlike a setter, configure() does not wait for the running scan but returns false at
        // once.
        QVERIFY(!m_scanner->configure());
        // Must be queued before the setter. setRange() blocks this thread until the scan ends, and
        // without data nothing else would end it, so the reverse order would hang.
        QMetaObject::invokeMethod(m_scanner.get(), "quit", Qt::QueuedConnection);
        m_scanner->setRange(5); // returns once the scan thread let go
        QVERIFY(harness.wait(10000));
        QCOMPARE(m_scanner->range(), 5.0f);
    }

    void runner_data()
    {
        QTest::addColumn<int>("validAt");
        QTest::addColumn<int>("acquisitions");
        QTest::addColumn<int>("aborts");
        QTest::addColumn<bool>("result");
        // Each acquisition that yields no valid mapping is followed by an abort, and the valid one
        // is not: two acquisitions, one abort.
        QTest::newRow("valid at the second") << 2 << 2 << 1 << true;
        QTest::newRow("valid at once") << 1 << 1 << 0 << true;
        // The runner gives up after 8 acquisitions, so a map that never becomes valid cannot keep
        // it going for ever.
        QTest::newRow("never valid") << 0 << 8 << 8 << false;
    }
    void runner()
    {
        QFETCH(int, validAt);
        QFETCH(int, acquisitions);
        QFETCH(int, aborts);
        QFETCH(bool, result);
        FakeMap map;
        map.validAt = validAt;
        m_controller->clearCalls();
        Corvane::AutoScanParameterMapRunner runner(m_controller.get(), &map);
        QCOMPARE(runner.run(1310, fixtureFiber()), result);
        QCOMPARE(m_controller->count(QStringLiteral("startAndWait")), acquisitions);
        QCOMPARE(m_controller->count(QStringLiteral("abortScan")), aborts);
        QCOMPARE(map.isMappingValid(), result);
        // The map has to know the fibre's index, so the runner hands the fibre on, and does so
        // even when the mapping fails.
        QCOMPARE(map.fiber().ior(1310), Ior);
        // Sensitivity 0 is replaced by the calibrated one before the write.
        QCOMPARE(map.writtenSensitivity, 0.7f);
        // The corrected value has to reach the hardware too, not just the configuration the map is
        // shown.
        QCOMPARE(m_controller->hardware().detectorSensitivity(), 0.7f);
    }

    void runnerWaitLimit_data()
    {
        QTest::addColumn<int>("durationMs");
        QTest::addColumn<int>("limit");
        QTest::newRow("0 ms waits a second, not without limit") << 0 << 1000;
        QTest::newRow("100 ms") << 100 << 1000;
        // 300 ms allow a wait of 1200 ms, four times the acquisition. The same factor would give
        // 400 ms for the row above, where the lower bound of one second takes over.
        QTest::newRow("300 ms") << 300 << 1200;
    }
    void runnerWaitLimit()
    {
        QFETCH(int, durationMs);
        QFETCH(int, limit);
        FakeMap map;
        // Valid at the first acquisition, so there is a single wait and the last limit recorded is
        // the one under test.
        map.validAt = 1;
        map.durationMs = durationMs;
        QVERIFY(Corvane::AutoScanParameterMapRunner(m_controller.get(), &map).run(1310, fixtureFiber()));
        QCOMPARE(m_controller->lastWaitLimit(), limit);
    }

    void runnerWithoutMap()
    {
        m_controller->clearCalls();
        // A null map is refused before the controller is touched, as the empty list of calls
        // shows.
        QVERIFY(!Corvane::AutoScanParameterMapRunner(m_controller.get(), nullptr).run(1310, fixtureFiber()));
        QVERIFY(m_controller->calls().isEmpty());
    }

    void estimateBeforeTheScan_data()
    {
        QTest::addColumn<bool>("withMap");
        QTest::addColumn<int>("validAt");
        QTest::addColumn<qint64>("timeOfFlight");
        // 12.5 km x 4897.39 ns per kilometre = 61217.4, rounded to 61217. The length comes from
        // the map's default, so this value proves that the measurement reached the configuration.
        QTest::newRow("measured 12.5 km") << true << 1 << qint64(61217);
        QTest::newRow("never measured") << true << 0 << qint64(-1);
        QTest::newRow("no map") << false << 0 << qint64(-1);
    }
    void estimateBeforeTheScan()
    {
        QFETCH(bool, withMap);
        QFETCH(int, validAt);
        QFETCH(qint64, timeOfFlight);
        FakeMap map;
        map.validAt = validAt;
        if (withMap)
            m_scanner->setParameterMap(1310, &map);
        // The manual scanner starts in each row: without a map or a valid mapping it scans with no
        // estimate, whereas the automatic scanner refuses.
        QCOMPARE(scan(), 1);
        QCOMPARE(configuration()->estimatedTimeOfFlight(), timeOfFlight);
        // The two forms of "not estimated" go together: NaN in the scanner and -1 in the
        // configuration.
        QCOMPARE(std::isnan(m_scanner->estimatedEndOfFiber()), timeOfFlight < 0);
    }

    // The automatic scanner, driven as the manual one: its range, pulse
    // width and resolution come from the map of the wavelength.
    void automaticScanner_data()
    {
        QTest::addColumn<bool>("withMap");
        QTest::addColumn<int>("validAt");
        QTest::addColumn<bool>("started");
        QTest::newRow("mapped") << true << 2 << true;
        QTest::newRow("no map for the wavelength") << false << 0 << false;
        QTest::newRow("never mapped") << true << 0 << false;
    }
    void automaticScanner()
    {
        QFETCH(bool, withMap);
        QFETCH(int, validAt);
        QFETCH(bool, started);
        Corvane::AutoOtdrScanner scanner;
        QVERIFY(m_device->setScanner(&scanner));
        scanner.setFiber(fixtureFiber());
        scanner.setWavelength(1310);
        scanner.setDuration(1);
        scanner.setUpdatesEnabled(false);
        // These three values differ from the map's 20, 100 and 2. After a good start the map's
        // values must have replaced them, and after a failed one they must still be there.
        scanner.setRange(7);
        scanner.setPulseWidth(30);
        scanner.setResolution(0.5f);
        // A stale estimate. It has to give way to the map's 12.5 on success and to NaN on failure,
        // so that an old length is not taken for a measured one.
        scanner.setEstimatedEndOfFiber(3);
        scanner.setTrace(m_trace.get());
        FakeMap map;
        map.validAt = validAt;
        if (withMap)
            scanner.setParameterMap(1310, &map);
        QCOMPARE(scanner.parameterMap(1310), withMap ? &map : nullptr);
        m_recorder.events.clear();
        m_recorder.listen(&scanner);
        {
            // The inner block ends the harness before the scanner's properties are read and before
            // the scanner is taken off the device.
            ScanHarness harness(&scanner, m_controller.get());
            harness.begin();
            QVERIFY(harness.wait(10000));
            QCOMPARE(harness.started(), int(started));
        }
        if (started) {
            QCOMPARE(scanner.range(), map.range());
            QCOMPARE(scanner.pulseWidth(), map.pulseWidth());
            QCOMPARE(scanner.resolution(), map.resolution());
            QCOMPARE(scanner.estimatedEndOfFiber(), map.length);
            QCOMPARE(scanner.configuration()->pulseWidth(), 100);
            QTRY_COMPARE(m_recorder.events.value(m_recorder.events.size() - 1), QStringLiteral("scanningFinished"));
        } else {
            QVERIFY(std::isnan(scanner.estimatedEndOfFiber()));
            QCOMPARE(scanner.range(), 7.0f);
            QCOMPARE(scanner.pulseWidth(), 30);
            QCOMPARE(scanner.resolution(), 0.5f);
            QTRY_COMPARE(m_recorder.events.value(m_recorder.events.size() - 1),
                         QStringLiteral("error 5 OTDR Configurtion Failed"));
        }
        // The scanner is a local of this test while the device belongs to the fixture, so it is
        // detached before it goes out of scope.
        m_device->setScanner(nullptr);
    }

    void attachment()
    {
        // Kept for comparison alone: after the move to another device the scanner must use a
        // configuration of the new controller.
        auto* first = m_scanner->configuration();
        QVERIFY(first && m_scanner->isAttachedTo(m_device.get()));
        // Declared before the device that is built on it, so it is destroyed after that device.
        FakeOtdrController other;
        FakeOtdrDevice second(&other);
        QVERIFY(second.setScanner(m_scanner.get()));
        QVERIFY(m_scanner->isAttachedTo(&second));
        QVERIFY(m_scanner->configuration() && m_scanner->configuration() != first);
        // Errors of the new controller reach the scanner, the old one's no longer.
        emit other.errorOccured(6, QStringLiteral("Failed to read data from the OTDR device"));
        emit m_controller->errorOccured(4, QStringLiteral("old"));
        // The recorder listens to the scanner, not to a controller, so the one entry shows that
        // the scanner passes on the new controller's error and has dropped its connection to the
        // old one.
        QCOMPARE(m_recorder.events, QStringList({"error 6 Failed to read data from the OTDR device"}));
        // Detaching clears both sides: the scanner loses its configuration and the device no
        // longer knows the scanner. This matters here because the second device ends with this
        // test, while the scanner lives on until cleanup().
        m_scanner->detach();
        QVERIFY(!m_scanner->isAttached());
        QVERIFY(!second.isScanner(m_scanner.get()));
        QVERIFY(!m_scanner->configuration());
    }
};

CORVANE_TEST_MAIN(TestOtdrScanner)
#include "tst_otdrscanner.moc"
