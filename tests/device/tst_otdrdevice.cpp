// The OTDR device base and its scan thread: one scan from start to the trace
// handed back, over a fake controller and a manual scanner, with the
// processor manager storing the raw samples.

#include "../platform/LogCapture.h"
#include "FakeOtdrDevice.h"
#include "TestMain.h"
#include "GatedScanner.h"

#include "corvane/lib/device/otdr/processor/OtdrProcessorManager.h"
#include "corvane/lib/device/otdr/scanner/ManualOtdrScanner.h"
#include "corvane/lib/device/otdr/scanner/OtdrDiagnostic.h"
#include "corvane/lib/device/otdr/scanner/ScanThread.h"
#include "corvane/lib/trace/Trace.h"

#include <QMetaEnum>
#include <QMutex>
#include <QScopeGuard>
#include <QWaitCondition>

#include <functional>
#include <future>
#include <memory>
#include <mutex>

using Corvane::Trace;

namespace {

Corvane::Fiber fixtureFiber()
{
    Corvane::Fiber fiber(Corvane::FiberMode(0));
    fiber.setIor(1310, 1.4682f);
    fiber.setIor(1550, 1.4682f);
    return fiber;
}

/// A diagnostic whose outcome the test chooses; it counts its runs.
class ScriptedDiagnostic : public Corvane::OtdrDiagnostic
{
public:
    ScriptedDiagnostic(const QString& name, bool passes, const QString& message)
        : m_passes(passes)
        , m_failure(message)
    {
        setName(name);
        setEnabled(true);
    }
    int runs = 0;

protected:
    bool run() override
    {
        ++runs;
        if (!m_passes)
            setMessage(m_failure);
        return m_passes;
    }

private:
    bool m_passes;
    QString m_failure;
};

/// A diagnostic that runs a step of the test's choosing, as a key pressed
/// while the diagnostics turn the event loop.
class SteppingDiagnostic : public Corvane::OtdrDiagnostic
{
public:
    explicit SteppingDiagnostic(std::function<void()> step)
        : m_step(std::move(step))
    {
        setName(QStringLiteral("S"));
        setEnabled(true);
    }

protected:
    bool run() override
    {
        m_step();
        return true;
    }

private:
    std::function<void()> m_step;
};

/// Everything the device sends to the GUI thread, in order.
class DeviceRecorder : public QObject
{
    Q_OBJECT

public:
    QStringList events;
    QList<Trace*> traces;

    explicit DeviceRecorder(QObject* device)
    {
        connect(device, SIGNAL(diagnosticsStarted()), this, SLOT(diagnosticsStarted()));
        connect(device, SIGNAL(diagnosticsFinished(bool,QString)), this, SLOT(diagnosticsFinished(bool,QString)));
        connect(device, SIGNAL(preparingStarted(Trace*)), this, SLOT(preparingStarted()));
        connect(device, SIGNAL(preparingFinished(Trace*)), this, SLOT(preparingFinished()));
        connect(device, SIGNAL(scanningStarted(Trace*)), this, SLOT(scanningStarted()));
        connect(device, SIGNAL(updateAvailable(Trace*,int,int)), this, SLOT(updateAvailable(Trace*,int,int)));
        connect(device, SIGNAL(scanningFinished(Trace*)), this, SLOT(scanningFinished(Trace*)));
        connect(device, SIGNAL(aborted(Trace*)), this, SLOT(aborted(Trace*)));
        connect(device, SIGNAL(errorOccured(int,QString)), this, SLOT(errorOccured(int,QString)));
    }
    bool ended() const { return events.contains("scanningFinished") || events.contains("aborted"); }

public slots:
    void diagnosticsStarted() { events << "diagnosticsStarted"; }
    void diagnosticsFinished(bool passed, const QString& message)
    {
        events << QStringLiteral("diagnosticsFinished %1 '%2'").arg(passed).arg(message);
    }
    void preparingStarted() { events << "preparingStarted"; }
    void preparingFinished() { events << "preparingFinished"; }
    void scanningStarted() { events << "scanningStarted"; }
    void updateAvailable(Trace*, int current, int total) { events << QStringLiteral("update %1/%2").arg(current).arg(total); }
    void scanningFinished(Trace* trace)
    {
        events << "scanningFinished";
        traces << trace;
    }
    void aborted(Trace* trace)
    {
        events << "aborted";
        traces << trace;
    }
    void errorOccured(int code, const QString&) { events << QStringLiteral("error %1").arg(code); }
};

} // namespace

class TestOtdrDevice : public QObject
{
    Q_OBJECT

private:
    // Owners the scan must give the scanner and the controller back to.
    std::unique_ptr<QObject> m_controllerOwner;
    std::unique_ptr<QObject> m_scannerOwner;
    std::unique_ptr<QObject> m_traceOwner;
    FakeOtdrController* m_controller = nullptr;
    Corvane::ManualOtdrScanner* m_scanner = nullptr;
    std::unique_ptr<FakeOtdrDevice> m_device;
    std::unique_ptr<DeviceRecorder> m_recorder;

    /// Three updates of one second at 1310 nm.
    static void prepare(Corvane::ManualOtdrScanner& scanner)
    {
        scanner.setFiber(fixtureFiber());
        scanner.setWavelength(1310);
        scanner.setPulseWidth(100);
        scanner.setRange(20);
        scanner.setResolution(2);
        scanner.setDuration(3);
        scanner.setUpdateInterval(1);
    }

    void checkHandedBack()
    {
        QCOMPARE(m_scanner->parent(), m_scannerOwner.get());
        QCOMPARE(m_scanner->thread(), QThread::currentThread());
        QCOMPARE(m_controller->parent(), m_controllerOwner.get());
        QCOMPARE(m_controller->thread(), QThread::currentThread());
        const QStringList calls = m_controller->calls();
        QVERIFY(calls.size() >= 2);
        QCOMPARE(calls.mid(calls.size() - 2), QStringList({"setEnabled(0)", "setPowered(0)"}));
        QVERIFY(!m_device->isScanning());
    }

private slots:
    void init()
    {
        m_controllerOwner.reset(new QObject);
        m_scannerOwner.reset(new QObject);
        m_traceOwner.reset(new QObject);
        m_controller = new FakeOtdrController(m_controllerOwner.get());
        m_controller->deliverData = true;
        m_device.reset(new FakeOtdrDevice(m_controller));
        m_device->setProcessorManager(new Corvane::OtdrProcessorManager);
        m_device->setDiagnosticsEnabled(false);
        QVERIFY(m_device->wakeup());
        m_scanner = new Corvane::ManualOtdrScanner(m_scannerOwner.get());
        prepare(*m_scanner);
        QVERIFY(m_device->setScanner(m_scanner));
        m_recorder.reset(new DeviceRecorder(m_device.get()));
    }
    void cleanup()
    {
        m_recorder.reset();
        m_device.reset();
        m_scannerOwner.reset();
        m_controllerOwner.reset();
        m_traceOwner.reset();
    }

    void refusedStarts_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("message");
        QTest::newRow("asleep") << "asleep" << "FAILED to start scanning - otdr device is not awake";
        QTest::newRow("scanning") << "scanning" << "FAILED to start scanning - otdr device is already scanning";
        QTest::newRow("no scanner") << "none" << "FAILED to start scanning - otdr device does not have a current scanner";
    }
    void refusedStarts()
    {
        QFETCH(QString, state);
        QFETCH(QString, message);
        if (state == "asleep")
            QVERIFY(m_device->sleep());
        if (state == "none")
            QVERIFY(m_device->setScanner(nullptr));
        if (state == "scanning") {
            m_controller->deliverData = false;
            QVERIFY(m_device->start(new Trace(m_traceOwner.get())));
        }
        const QStringList callsBefore = m_controller->calls();
        Trace trace(m_traceOwner.get());
        LogCapture log;
        QVERIFY(!m_device->start(&trace));
        QVERIFY(log.contains(message));
        QCOMPARE(trace.parent(), m_traceOwner.get());
        QCOMPARE(m_controller->calls(), callsBefore);
        if (state == "scanning") {
            m_device->quit();
            QTRY_VERIFY(m_recorder->ended());
        }
    }

    void scanOfThreeUpdates()
    {
        m_device->setDiagnosticsEnabled(true);
        Trace trace(m_traceOwner.get());
        QVERIFY(m_device->start(&trace));
        QCOMPARE(m_device->isBusy(QStringLiteral("x")), m_device->isScanning());
        QTRY_VERIFY(m_recorder->ended());
        QCOMPARE(m_recorder->events,
                 QStringList({"diagnosticsStarted", "diagnosticsFinished 1 ''", "preparingStarted", "preparingFinished",
                              "scanningStarted", "update 0/3", "update 1/3", "scanningFinished"}));
        QCOMPARE(m_recorder->traces, QList<Trace*>({&trace}));
        QCOMPARE(trace.parent(), m_traceOwner.get());
        // No processor: the raw samples 3 x i over 3 accumulations.
        QCOMPARE(trace.size(), 75);
        QCOMPARE(trace.at(10), 10.0f);
        QCOMPARE(trace.at(74), 74.0f);
        QCOMPARE(m_device->isBusy(QStringLiteral("x")), false);
        checkHandedBack();
    }

    void quitMidScan()
    {
        m_controller->deliverData = false;
        m_device->quit(); // idle: nothing
        QVERIFY(m_recorder->events.isEmpty());
        Trace trace(m_traceOwner.get());
        QVERIFY(m_device->start(&trace));
        QVERIFY(m_device->isScanning());
        QVERIFY(m_device->isBusy(QStringLiteral("com.vexo.otdr")));
        QVERIFY(!m_device->canSleep());
        m_device->quit();
        QTRY_VERIFY(m_recorder->ended());
        QCOMPARE(m_recorder->events.last(), QStringLiteral("aborted"));
        QCOMPARE(m_recorder->traces, QList<Trace*>({&trace}));
        QCOMPARE(trace.parent(), m_traceOwner.get());
        checkHandedBack();
    }

    // The phases of the device and of its scan thread over one scan, and the
    // device's isScanning() in each.
    void phasesOfAScan_data()
    {
        QTest::addColumn<QString>("end");
        QTest::addColumn<QStringList>("devicePhases");
        QTest::addColumn<QStringList>("threadPhases");
        const QStringList scanned = {"HandedOver", "Launched", "Preparing", "Scanning", "Finished", "Idle"};
        const QStringList device = {"Checking", "Starting", "Scanning", "Idle"};
        QTest::newRow("finished") << "finish" << device << scanned;
        QTest::newRow("quit") << "quit" << device << scanned;
        QTest::newRow("power action") << "power" << (device + QStringList{"Ended", "Idle"}) << scanned;
        QTest::newRow("scanner refuses") << "refuse" << QStringList{"Checking", "Starting", "Idle"}
                                         << QStringList{"HandedOver", "Launched", "Preparing", "Refused", "Failed", "Idle"};
        QTest::newRow("scan lock busy") << "busy" << QStringList{"Checking", "Starting", "Idle"}
                                        << QStringList{"HandedOver", "Launched", "Failed", "Idle"};
    }
    void phasesOfAScan()
    {
        QFETCH(QString, end);
        QFETCH(QStringList, devicePhases);
        QFETCH(QStringList, threadPhases);
        using Corvane::AbstractOtdrDevice;
        using Corvane::ScanThread;
        m_controller->deliverData = end == "finish";
        m_controller->failStartScan = end == "refuse";
        QStringList device;
        QStringList thread;
        QMutex threadMutex;
        QObject scope;
        connect(m_device.get(), &AbstractOtdrDevice::scanPhaseChanged, &scope,
                [&](AbstractOtdrDevice::ScanPhase phase) {
                    const bool scanning = phase == AbstractOtdrDevice::ScanPhase::Checking
                        || phase == AbstractOtdrDevice::ScanPhase::Starting
                        || phase == AbstractOtdrDevice::ScanPhase::Scanning;
                    QCOMPARE(m_device->scanPhase(), phase);
                    QCOMPARE(m_device->isScanning(), scanning);
                    QCOMPARE(m_device->canSleep(), !scanning);
                    device << QMetaEnum::fromType<AbstractOtdrDevice::ScanPhase>().valueToKey(int(phase));
                });
        // In the thread that changes the phase, so that the order is the real one.
        connect(m_device->scanThread(), &ScanThread::phaseChanged, &scope,
                [&](ScanThread::Phase phase) {
                    QMutexLocker locker(&threadMutex);
                    thread << QMetaEnum::fromType<ScanThread::Phase>().valueToKey(int(phase));
                }, Qt::DirectConnection);
        Trace trace(m_traceOwner.get());
        {
            std::unique_lock<QRecursiveMutex> held(*m_scanner->scanningMutex(), std::defer_lock);
            if (end == "busy")
                held.lock();
            const bool started = m_device->start(&trace);
            QCOMPARE(started, end != "refuse" && end != "busy");
        }
        if (end == "quit")
            m_device->quit();
        if (end == "power")
            QVERIFY(m_device->endScanNow());
        if (end != "refuse" && end != "busy")
            QTRY_VERIFY(m_recorder->ended());
        QCoreApplication::sendPostedEvents(m_device.get(), QEvent::MetaCall);
        // A short scan may end inside start()'s wait, before it scans on its own.
        if (end == "finish" && device.size() == devicePhases.size() - 1)
            devicePhases.removeAll(QStringLiteral("Scanning"));
        QCOMPARE(device, devicePhases);
        QCOMPARE(m_device->scanPhase(), AbstractOtdrDevice::ScanPhase::Idle);
        QMutexLocker locker(&threadMutex);
        QCOMPARE(thread, threadPhases);
        QCOMPARE(m_device->scanThread()->phase(), ScanThread::Phase::Idle);
        QVERIFY(!m_device->scanThread()->hasStarted());
    }

    void diagnostics_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("text");
        QTest::newRow("with a message") << "no fibre" << "A Failed: no fibre";
        QTest::newRow("without") << "" << "A Failed";
    }
    void diagnostics()
    {
        QFETCH(QString, message);
        QFETCH(QString, text);
        ScriptedDiagnostic a(QStringLiteral("A"), false, message);
        ScriptedDiagnostic b(QStringLiteral("B"), true, QString());
        m_device->setDiagnostics({&a, &b});
        m_device->setDiagnosticsEnabled(true);
        Trace trace(m_traceOwner.get());
        LogCapture log;
        QVERIFY(!m_device->start(&trace));
        QCOMPARE(m_recorder->events, QStringList({"diagnosticsStarted", QStringLiteral("diagnosticsFinished 0 '%1'").arg(text)}));
        QCOMPARE(a.runs, 1);
        QCOMPARE(b.runs, 0);
        QCOMPARE(a.wavelength(), 1310);
        QVERIFY(log.contains(QStringLiteral("FAILED to start scanning")));
        QCOMPARE(trace.parent(), m_traceOwner.get());
        checkHandedBack();
    }

    void diagnosticsDisabled()
    {
        ScriptedDiagnostic a(QStringLiteral("A"), false, QStringLiteral("no fibre"));
        m_device->setDiagnostics({&a});
        QCOMPARE(a.otdr(), m_device.get());
        Trace trace(m_traceOwner.get());
        QVERIFY(m_device->start(&trace));
        QTRY_VERIFY(m_recorder->ended());
        QCOMPARE(m_recorder->events.first(), QStringLiteral("preparingStarted"));
        QCOMPARE(a.runs, 0);
    }

    void newTracesStayWithTheDevice()
    {
        QVERIFY(m_device->start());
        QTRY_VERIFY(m_recorder->ended());
        Trace* first = m_recorder->traces.value(0);
        QVERIFY(first);
        QCOMPARE(first->parent(), m_device.get());
        m_recorder->events.clear();
        QVERIFY(m_device->start(nullptr));
        QTRY_VERIFY(m_recorder->ended());
        Trace* second = m_recorder->traces.value(1);
        QVERIFY(second && second != first);
        QCOMPARE(first->parent(), m_device.get());
        QCOMPARE(second->parent(), m_device.get());
    }

    void traceWhoseOwnerDiesMidScan()
    {
        m_controller->deliverData = false;
        auto* owner = new QObject;
        QPointer<Trace> trace = new Trace(owner);
        QVERIFY(m_device->start(trace));
        delete owner; // the device is the trace's parent during the scan
        QVERIFY(trace);
        m_device->quit();
        QTRY_VERIFY(m_recorder->ended());
        QCOMPARE(m_recorder->traces, QList<Trace*>({nullptr}));
        QTRY_VERIFY(!trace);
    }

    // The scanner refuses, or its scan lock is held elsewhere: the device
    // joins the thread, powers the controller down and gives everything back.
    void scansThatNeverRan_data()
    {
        QTest::addColumn<bool>("lockBusy");
        QTest::newRow("scanner refuses") << false;
        QTest::newRow("scan lock busy") << true;
    }
    void scansThatNeverRan()
    {
        QFETCH(bool, lockBusy);
        m_controller->failStartScan = !lockBusy;
        Trace trace(m_traceOwner.get());
        LogCapture log;
        {
            std::unique_lock<QRecursiveMutex> held(*m_scanner->scanningMutex(), std::defer_lock);
            if (lockBusy)
                held.lock();
            QVERIFY(!m_device->start(&trace));
        }
        QVERIFY(log.contains(QStringLiteral("FAILED to start scanning")));
        QCOMPARE(log.contains(QStringLiteral("start timed out")), lockBusy);
        QCOMPARE(trace.parent(), m_traceOwner.get());
        checkHandedBack();
        // The device scans again afterwards.
        m_controller->failStartScan = false;
        QVERIFY(m_device->start(&trace));
        QTRY_VERIFY(m_recorder->ended());
    }

    // The main screen restarts real-time mode from inside the report of the
    // aborted scan. The aborted run's end, still queued then, must leave the
    // new scan's scanning alone, so that quit() still ends it.
    void aScanStartedFromTheAbortReportStaysUnderControl()
    {
        m_controller->deliverData = false;
        Trace first(m_traceOwner.get());
        Trace second(m_traceOwner.get());
        QObject scope;
        bool restarted = false;
        connect(m_device.get(), &Corvane::AbstractOtdrDevice::aborted, &scope, [&](Trace* trace) {
            if (trace == &first)
                restarted = m_device->start(&second);
        });
        QVERIFY(m_device->start(&first));
        m_device->quit();
        QTRY_VERIFY(restarted);
        // Whatever the first run left queued for the device comes through.
        QCoreApplication::sendPostedEvents(m_device.get(), QEvent::MetaCall);
        QVERIFY(m_device->isScanning());
        m_device->quit();
        QTRY_COMPARE(m_recorder->traces, (QList<Trace*>{&first, &second}));
        QCOMPARE(m_recorder->events.count(QStringLiteral("aborted")), 2);
        QCOMPARE(second.parent(), m_traceOwner.get());
        checkHandedBack();
    }

    // The scan thread's loop ends before its scanner heard of any quit: the
    // scan still ends, reported aborted, and the scanner scans again.
    void aLoopEndedUnderTheScanEndsTheScan()
    {
        m_controller->deliverData = false;
        Trace trace(m_traceOwner.get());
        QVERIFY(m_device->start(&trace));
        m_device->scanThread()->quit();
        QTRY_VERIFY(m_recorder->ended());
        QCOMPARE(m_recorder->events.last(), QStringLiteral("aborted"));
        QCOMPARE(m_recorder->traces, QList<Trace*>{&trace});
        QVERIFY(!m_scanner->isScanning());
        checkHandedBack();
        m_recorder->events.clear();
        m_controller->deliverData = true;
        QVERIFY(m_device->start(&trace));
        QTRY_VERIFY(m_recorder->ended());
        QCOMPARE(m_recorder->events, QStringList({"preparingStarted", "preparingFinished", "scanningStarted",
                                                  "update 0/3", "update 1/3", "scanningFinished"}));
    }

    // Test or Escape while the diagnostics turn the event loop: the scan
    // the abort was meant for never begins, and its end is an abort.
    void anAbortDuringTheDiagnosticsEndsTheScan()
    {
        SteppingDiagnostic diagnostic([this] { m_device->quit(); });
        m_device->setDiagnostics({&diagnostic});
        m_device->setDiagnosticsEnabled(true);
        Trace trace(m_traceOwner.get());
        QVERIFY(m_device->start(&trace));
        QTRY_VERIFY(m_recorder->ended());
        QCOMPARE(m_recorder->events, QStringList({"diagnosticsStarted", "diagnosticsFinished 1 ''", "aborted"}));
        QCOMPARE(m_recorder->traces, QList<Trace*>({&trace}));
        QCOMPARE(trace.parent(), m_traceOwner.get());
        checkHandedBack();
        // The next scan is not touched by it.
        m_device->setDiagnosticsEnabled(false);
        m_recorder->events.clear();
        QVERIFY(m_device->start(&trace));
        QTRY_VERIFY(m_recorder->ended());
        QCOMPARE(m_recorder->events.last(), QStringLiteral("scanningFinished"));
    }

    // The abort comes after the scanner has ended its scan but before the
    // device has reported that end, and the screen drops the trace with it:
    // the end is reported aborted, never finished without a trace.
    void anAbortBeforeTheEndIsReported_data()
    {
        QTest::addColumn<bool>("dropTrace");
        QTest::newRow("trace kept") << false;
        QTest::newRow("trace dropped") << true;
    }
    void anAbortBeforeTheEndIsReported()
    {
        QFETCH(bool, dropTrace);
        auto* owner = new QObject;
        QPointer<Trace> trace = new Trace(owner);
        auto dropOwner = qScopeGuard([&owner] { delete owner; });
        // Ahead of the processing's connection: the abort is queued for the
        // device before the processed end is.
        QVERIFY(m_device->setScanner(nullptr));
        QObject scope;
        connect(m_scanner, &Corvane::AbstractOtdrScanner::scanningFinished, &scope, [&, this] {
            QMetaObject::invokeMethod(m_device.get(), [&, this] {
                m_device->quit();
                if (dropTrace) {
                    delete owner;
                    owner = nullptr;
                }
            }, Qt::QueuedConnection);
        }, Qt::DirectConnection);
        QVERIFY(m_device->setScanner(m_scanner));
        QVERIFY(m_device->start(trace));
        QTRY_VERIFY(m_recorder->ended());
        QCOMPARE(m_recorder->events.last(), QStringLiteral("aborted"));
        QVERIFY(!m_recorder->events.contains(QStringLiteral("scanningFinished")));
        if (dropTrace) {
            QCOMPARE(m_recorder->traces, QList<Trace*>({nullptr}));
            QTRY_VERIFY(!trace);
        } else {
            QCOMPARE(m_recorder->traces, QList<Trace*>({trace.data()}));
            QCOMPARE(trace->parent(), owner);
        }
        checkHandedBack();
    }

    // A power action ends the run while start() still waits for it, before
    // and after the scanner has started: start() reports the scan begun,
    // and its end comes as an abort, once.
    void aPowerActionInsideTheStart_data()
    {
        QTest::addColumn<bool>("afterStart");
        QTest::newRow("while preparing") << false;
        QTest::newRow("once started") << true;
    }
    void aPowerActionInsideTheStart()
    {
        QFETCH(bool, afterStart);
        m_controller->deliverData = false;
        Trace trace(m_traceOwner.get());
        QObject scope;
        bool ended = false;
        auto endIt = [&, this] {
            if (!ended)
                ended = m_device->endScanNow();
        };
        const Corvane::ScanThread::Phase at =
            afterStart ? Corvane::ScanThread::Phase::Scanning : Corvane::ScanThread::Phase::Preparing;
        connect(m_device->scanThread(), &Corvane::ScanThread::phaseChanged, &scope,
                [&](Corvane::ScanThread::Phase phase) {
                    if (phase == at)
                        endIt();
                });
        QVERIFY(m_device->start(&trace));
        QVERIFY(ended);
        QVERIFY(!m_device->isScanning());
        QTRY_VERIFY(m_recorder->ended());
        QCoreApplication::sendPostedEvents(m_device.get(), QEvent::MetaCall);
        QCoreApplication::processEvents();
        QCOMPARE(m_recorder->events.count(QStringLiteral("aborted")), 1);
        QCOMPARE(m_recorder->events.last(), QStringLiteral("aborted"));
        QCOMPARE(m_recorder->traces, QList<Trace*>({&trace}));
        QCOMPARE(trace.parent(), m_traceOwner.get());
        checkHandedBack();
        // The device scans again, and quit() still ends it.
        disconnect(&scope, nullptr, nullptr, nullptr);
        disconnect(m_device->scanThread(), nullptr, &scope, nullptr);
        m_recorder->events.clear();
        QVERIFY(m_device->start(&trace));
        QVERIFY(m_device->isScanning());
        m_device->quit();
        QTRY_VERIFY(m_recorder->ended());
        QCOMPARE(m_recorder->events.last(), QStringLiteral("aborted"));
    }

    // The scan thread cannot be created: the start fails at once with
    // everything given back, and later scans run and end as usual.
    void aScanThreadThatCannotBeCreated()
    {
        // Below the smallest stack a thread can have: thread creation fails.
        m_device->scanThread()->setStackSize(1);
        Trace trace(m_traceOwner.get());
        {
            LogCapture log;
            QVERIFY(!m_device->start(&trace));
            QVERIFY(log.contains(QStringLiteral("FAILED to start the scan thread")));
            QVERIFY(!log.contains(QStringLiteral("start timed out")));
        }
        QCOMPARE(trace.parent(), m_traceOwner.get());
        checkHandedBack();
        m_device->scanThread()->setStackSize(0);
        for (int round = 0; round < 2; ++round) {
            m_recorder->events.clear();
            QVERIFY(m_device->start(&trace));
            QTRY_VERIFY(m_recorder->ended());
            QCOMPARE(m_recorder->events, QStringList({"preparingStarted", "preparingFinished", "scanningStarted",
                                                      "update 0/3", "update 1/3", "scanningFinished"}));
            checkHandedBack();
        }
    }

    // A preparation that never answers within the limits: the start keeps
    // the run and its trace (nothing is deleted under it), the device scans
    // until the run ends, and that end is an abort. A run that could not be
    // joined is not waited for again.
    void aPreparationThatNeverAnswers()
    {
        auto* scanner = new GatedScanner(m_scannerOwner.get(), GatedScanner::AtPreparation);
        prepare(*scanner);
        QVERIFY(m_device->setScanner(scanner));
        auto opener = qScopeGuard([scanner] { scanner->open(); });
        QPointer<Trace> trace = new Trace(m_traceOwner.get());
        {
            LogCapture log;
            QVERIFY(m_device->start(trace));
            QVERIFY(log.contains(QStringLiteral("start timed out")));
            QCOMPARE(log.startingWith(QStringLiteral("FAILED to join the scan thread within")).size(), 1);
            QVERIFY(m_device->isScanning());
            QVERIFY(trace);
            QCOMPARE(trace->parent(), m_device.get());
            QCOMPARE(scanner->trace(), trace.data());
            // Once is enough: a power action gives up at once.
            QVERIFY(!m_device->endScanNow());
            QCOMPARE(log.startingWith(QStringLiteral("FAILED to join the scan thread within 10000")).size(), 1);
        }
        QVERIFY(m_recorder->events.isEmpty() || !m_recorder->ended());
        scanner->open();
        QTRY_VERIFY(m_recorder->ended());
        QCOMPARE(m_recorder->events.last(), QStringLiteral("aborted"));
        QCOMPARE(m_recorder->traces, QList<Trace*>({trace.data()}));
        QCOMPARE(trace->parent(), m_traceOwner.get());
        QVERIFY(!m_device->isScanning());
        QCOMPARE(scanner->thread(), QThread::currentThread());
        QCOMPARE(scanner->parent(), m_scannerOwner.get());
    }

    // A scan aborted before its first acquisition has no samples: not the
    // last scan's, nor a run of zeros.
    void anAbortBeforeTheFirstAcquisitionLeavesNoSamples()
    {
        Trace first(m_traceOwner.get());
        QVERIFY(m_device->start(&first));
        QTRY_VERIFY(m_recorder->ended());
        QCOMPARE(first.size(), 75);
        m_recorder->events.clear();
        m_recorder->traces.clear();
        m_controller->deliverData = false;
        Trace second(m_traceOwner.get());
        QObject scope;
        connect(m_device->scanThread(), &Corvane::ScanThread::phaseChanged, &scope,
                [this](Corvane::ScanThread::Phase phase) {
                    if (phase == Corvane::ScanThread::Phase::Preparing)
                        m_device->quit();
                });
        QVERIFY(m_device->start(&second));
        QTRY_VERIFY(m_recorder->ended());
        QCOMPARE(m_recorder->events.last(), QStringLiteral("aborted"));
        QCOMPARE(m_recorder->traces, QList<Trace*>({&second}));
        QCOMPARE(second.size(), 0);
        checkHandedBack();
    }

    void deletedMidScan()
    {
        m_controller->deliverData = false;
        Trace trace(m_traceOwner.get());
        QVERIFY(m_device->start(&trace));
        m_device.reset();
        QCOMPARE(trace.parent(), m_traceOwner.get());
        QCOMPARE(m_scanner->thread(), QThread::currentThread());
        QCOMPARE(m_scanner->parent(), m_scannerOwner.get());
        QCOMPARE(m_controller->thread(), QThread::currentThread());
        QVERIFY(!m_scanner->isAttached());
    }

    // The scan thread cannot be joined when its device goes: the device
    // neither waits for the scan nor pulls anything from under it, and the
    // scan, once it ends, gives everything back.
    void aDeviceGoneUnderAHangingScan()
    {
        auto* scanner = new GatedScanner(m_scannerOwner.get());
        prepare(*scanner);
        QVERIFY(m_device->setScanner(scanner));
        std::future<Trace*> reading;
        auto opener = qScopeGuard([scanner] { scanner->open(); });
        QPointer<Trace> trace = new Trace(m_traceOwner.get());
        QVERIFY(m_device->start(trace));
        QTRY_VERIFY(scanner->isWaiting());
        // The scanner's getters wait for no scan.
        reading = std::async(std::launch::async, [scanner] { return scanner->trace(); });
        QCOMPARE(int(reading.wait_for(std::chrono::seconds(20))), int(std::future_status::ready));
        QCOMPARE(reading.get(), trace.data());
        QPointer<Corvane::ScanThread> thread = m_device->scanThread();
        QPointer<Corvane::OtdrProcessorManager> manager = m_device->processorManager();
        m_recorder.reset();
        {
            LogCapture log;
            // A power action waits for the hanging scan once, the device's
            // end not again.
            QVERIFY(!static_cast<FakeOtdrDevice*>(m_device.get())->endScanNow());
            m_device.reset();
            QCOMPARE(log.startingWith(QStringLiteral("FAILED to join the scan thread within 10000")).size(), 1);
        }
        QVERIFY(thread);
        QVERIFY(thread->isRunning());
        QVERIFY(trace);
        QVERIFY(manager);

        scanner->open();
        QTRY_VERIFY(!thread);
        QCOMPARE(trace->parent(), m_traceOwner.get());
        QVERIFY(!manager);
        QVERIFY(!scanner->isAttached());
        QVERIFY(!scanner->isScanning());
        QCOMPARE(scanner->trace(), nullptr);
        QCOMPARE(scanner->thread(), QThread::currentThread());
        QCOMPARE(scanner->parent(), m_scannerOwner.get());
        QCOMPARE(m_controller->thread(), QThread::currentThread());
        QCOMPARE(m_controller->parent(), m_controllerOwner.get());
    }

    void settingTheScanner()
    {
        QSignalSpy relayed(m_device.get(), SIGNAL(errorOccured(int,QString)));
        QVERIFY(m_device->setScanner(m_scanner)); // again: no second connection
        emit m_scanner->errorOccured(5, QStringLiteral("x"));
        QTRY_COMPARE(relayed.count(), 1);
        Corvane::ManualOtdrScanner other;
        prepare(other);
        QVERIFY(m_device->setScanner(&other));
        QVERIFY(!m_scanner->isAttached());
        QVERIFY(m_device->isScanner(&other));
        emit m_scanner->errorOccured(5, QStringLiteral("x"));
        QCoreApplication::processEvents();
        QCOMPARE(relayed.count(), 1);
        // Refused while the device scans, and for a scanner whose device scans.
        m_controller->deliverData = false;
        QVERIFY(m_device->start());
        QVERIFY(!m_device->setScanner(m_scanner));
        FakeOtdrController secondController;
        FakeOtdrDevice second(&secondController);
        QVERIFY(!second.setScanner(&other));
        m_device->quit();
        QTRY_VERIFY(m_recorder->ended());
        QVERIFY(m_device->setScanner(nullptr));
        QVERIFY(!m_device->isScanner(&other));
        QVERIFY(!other.isAttached());
    }

    // A replaced processor manager comes back to this thread as the
    // device's child and reports to the device no more; the scanner's data
    // goes to the new one. Between scans, and during one, whose end still
    // comes through the old manager.
    void replacedProcessorManager_data()
    {
        QTest::addColumn<bool>("midScan");
        QTest::newRow("between scans") << false;
        QTest::newRow("during a scan") << true;
    }
    void replacedProcessorManager()
    {
        QFETCH(bool, midScan);
        QPointer<Corvane::OtdrProcessorManager> first = m_device->processorManager();
        QVERIFY(first);
        QCOMPARE(first->thread(), static_cast<QThread*>(m_device->scanThread()));
        Trace trace(m_traceOwner.get());
        if (midScan) {
            m_controller->deliverData = false;
            QVERIFY(m_device->start(&trace));
        }
        auto* second = new Corvane::OtdrProcessorManager;
        m_device->setProcessorManager(second);
        QCOMPARE(m_device->processorManager(), second);
        QCOMPARE(second->thread(), static_cast<QThread*>(m_device->scanThread()));
        if (midScan) {
            m_device->quit();
            QTRY_VERIFY(m_recorder->ended());
            QCOMPARE(m_recorder->events.last(), QStringLiteral("aborted"));
            m_recorder->events.clear();
            m_recorder->traces.clear();
            m_controller->deliverData = true;
        }
        QVERIFY(first);
        QCOMPARE(first->thread(), QThread::currentThread());
        QCOMPARE(first->parent(), static_cast<QObject*>(m_device.get()));
        // Its reports reach the device no more (on one thread now, they
        // would arrive at once).
        emit first->finishProcessed(&trace);
        QVERIFY(m_recorder->events.isEmpty());
        // The next scan goes through the new manager.
        QSignalSpy processed(second, SIGNAL(finishProcessed(Trace*)));
        QVERIFY(m_device->start(&trace));
        QTRY_VERIFY(m_recorder->ended());
        QCOMPARE(m_recorder->events.last(), QStringLiteral("scanningFinished"));
        QCOMPARE(processed.count(), 1);
        checkHandedBack();
        // The old one goes with the device.
        m_recorder.reset();
        m_device.reset();
        QVERIFY(!first);
    }

    void scanThreadHandsBackAHeldPair()
    {
        Corvane::ScanThread thread;
        thread.setScanner(m_scanner);
        QCOMPARE(m_scanner->parent(), nullptr);
        QCOMPARE(m_controller->parent(), nullptr);
        Corvane::ManualOtdrScanner other;
        thread.setScanner(&other); // the first pair gets its parents back
        QCOMPARE(m_scanner->parent(), m_scannerOwner.get());
        QCOMPARE(m_controller->parent(), m_controllerOwner.get());
        thread.restoreScanner();
        thread.restoreScanner();
        QCOMPARE(m_scanner->parent(), m_scannerOwner.get());
    }

    void interfaceAndCapabilities()
    {
        QVERIFY(m_device->implements(QStringLiteral("com.vexo.otdr:0.1")));
        QCOMPARE(m_device->interfaceVersion(QStringLiteral("com.vexo.otdr")), QStringLiteral("0.1"));
        QCOMPARE(m_device->wavelengths(), QList<int>({1310, 1550, 850}));
        Corvane::IOtdr* otdr = m_device.get();
        QVERIFY(otdr->isScanner(m_scanner));
    }
};

CORVANE_TEST_MAIN(TestOtdrDevice)
#include "tst_otdrdevice.moc"
