#pragma once
// Thread: GUI thread. During a scan its scanner and controller work in the
// scan thread and reach the device through queued connections.

#include "corvane/CorvaneExport.h"
#include "corvane/lib/device/AbstractDevice.h"
#include "corvane/lib/device/otdr/IOtdr.h"
#include "corvane/lib/device/otdr/scanner/ScanThread.h"

#include <QPointer>
#include <QVector>

class QEventLoop;
class QTimer;

namespace Corvane {

class AbstractOtdrController;
class AbstractOtdrScanner;
class OtdrDiagnostic;
class OtdrProcessorManager;
class Trace;

/**
 * Base of an OTDR device: keeps the scanner of the next scan, runs the
 * pre-scan diagnostics, takes a trace over for the duration of a scan,
 * hands scanner and controller to its scan thread and re-emits the scan's
 * progress on the GUI thread.
 *
 * One scan, as an applet sees it: diagnosticsStarted, diagnosticsFinished
 * (when enabled), preparingStarted, preparingFinished, scanningStarted, any
 * number of updateAvailable, then scanningFinished, or aborted after quit().
 *
 * Where the device is with its scan is one phase, changed by setPhase()
 * only, which emits scanPhaseChanged(). isScanning() (and so isBusy() and
 * !canSleep()) is Checking, Starting and Scanning.
 *
 * | phase    | entered by                              | left by                                    |
 * |----------|-----------------------------------------|--------------------------------------------|
 * | Idle     | construction; stop() joining the run    | start() taking the trace over: Checking    |
 * |          | (killScanThread()); reportEndedScan()   |                                            |
 * | Checking | start(): the diagnostics run and the    | the run launched: Starting; a failed       |
 * |          | scan is handed to the scan thread       | diagnostic or launch: stop(), Idle; quit() |
 * |          |                                         | or a power action meanwhile: Ended         |
 * | Starting | the run launched; start() waits for the | the scan started: Scanning; the run ended  |
 * |          | scanner's start()                       | inside the wait (finish(), abort()), or    |
 * |          |                                         | start() ends a run that did not start:     |
 * |          |                                         | stop(), Idle; a power action, or quit()    |
 * |          |                                         | before the scan began: Ended               |
 * | Scanning | the scan started inside start()'s wait; | finish(), abort(), or the run's thread     |
 * |          | a run that did not start and cannot be  | ended alone (handleScanThreadStopped()):   |
 * |          | joined, until it ends                   | stop(), Idle; a power action: Ended        |
 * | Ended    | a scan ended without its own report: a  | reportEndedScan(), queued or at the next   |
 * |          | power action (endScanAtOnce()), or      | start(), which emits aborted(): Idle       |
 * |          | quit() before the scan began            |                                            |
 *
 * Ended is entered through stop()'s Idle. A run that cannot be joined
 * (stop() false) keeps the device scanning until the run ends. The ways a scan ends: quit() asks it to (the end
 * arrives as abort()); finish() and abort() are the run's own end;
 * endScanAtOnce() ends it for a power action; each of them cleans up through
 * stop(), which joins the thread (killScanThread()) and gives back the
 * controller and the trace.
 *
 * Runs: each start hands the scan thread one run. What a run reports (the
 * relayed scanner signals, the processed results and the thread's
 * finished()) reaches the device queued, in the order the scan thread sent
 * it, so a report belongs to the oldest run whose finished() has not come
 * yet. Reports of a run the device has already ended (a reset, a failed
 * start) are dropped, and an older run's end never touches a newer one.
 *
 * Ownership: the device owns its controller (controller()) and its
 * processor manager, which lives in the scan thread; scanners and
 * diagnostics are not owned. During a scan the device is the trace's parent;
 * afterwards the trace goes back to its former parent, is deleted later when
 * that parent has gone, or stays the device's child when it had none.
 */
class CORVANE_EXPORT AbstractOtdrDevice : public AbstractDevice, public Implements<IOtdr>
{
    Q_OBJECT

public:
    /// Waits for the scan thread are bounded by this many ms.
    static constexpr unsigned long JoinLimitMs = 10000;
    /// start() waits this long for the scan thread to take the scan.
    static constexpr int StartLimitMs = 2000;
    /// Then it waits for the scanner's preparation to end. Every step of a
    /// preparation is bounded on its own (at most eight test acquisitions,
    /// each with its own limit, and the bounded register hand-shakes), so
    /// this limit only catches a scanner that never answers.
    static constexpr int PreparationLimitMs = 30000;

    explicit AbstractOtdrDevice(const Settings& settings, QObject* parent = nullptr);
    /// Joins a running scan (bounded) and deletes the processor manager. A
    /// scan thread that cannot be joined is abandoned (ScanThread::abandon())
    /// with what it still uses.
    ~AbstractOtdrDevice() override;

    bool setScanner(AbstractOtdrScanner* scanner) override;
    bool isScanner(AbstractOtdrScanner* scanner) const override;
    AbstractOtdrScanner* scanner() const;
    /// Where the device is with its scan; see the class comment.
    enum class ScanPhase {
        Idle,     // no scan
        Checking, // start() runs the diagnostics and hands the scan over
        Starting, // start() waits for the scan thread to start the scan
        Scanning, // the scan runs, or has ended and its report is on the way
        Ended,    // the scan was ended without its report; aborted() is owed
    };
    Q_ENUM(ScanPhase)

    ScanPhase scanPhase() const { return m_phase; }
    bool isScanning() const override;
    Trace* trace() override { return m_trace; }
    QList<int> wavelengths() const override;
    using IOtdr::wavelengths;
    void setDiagnostics(const QList<OtdrDiagnostic*>& diagnostics) override;
    QList<OtdrDiagnostic*> diagnostics() const override { return m_diagnostics; }
    void setDiagnosticsEnabled(bool enabled) override { m_diagnosticsEnabled = enabled; }
    bool isDiagnosticsEnabled() const override { return m_diagnosticsEnabled; }

    /// The device's controller; never null for a working device.
    virtual AbstractOtdrController* controller() const = 0;

    bool isBusy(const QString& what) const override;
    bool canSleep() const override;

    /// The manager moves into the scan thread and loses its parent; a
    /// previous one comes back as the device's child.
    void setProcessorManager(OtdrProcessorManager* manager);
    OtdrProcessorManager* processorManager() const;
    ScanThread* scanThread() const { return m_scanThread; }

public slots:
    /// Whether the scan started (a short scan may have ended already).
    bool start(Trace* trace = nullptr) override;
    /// Ends a running scan (the end arrives as aborted()); nothing while idle.
    void quit() override;

signals:
    void diagnosticsStarted();
    void diagnosticsFinished(bool passed, QString message);
    void preparingStarted(Trace* trace);
    void preparingFinished(Trace* trace);
    void scanningStarted(Trace* trace);
    void scanningFinished(Trace* trace);
    void updateAvailable(Trace* trace, int current, int total);
    void errorOccured(int error, QString message);
    void aborted(Trace* trace);
    /// Emitted by setPhase() on every change.
    void scanPhaseChanged(Corvane::AbstractOtdrDevice::ScanPhase phase);

protected slots:
    void update(Trace* trace, int current, int total);
    void finish(Trace* trace);
    void abort(Trace* trace);
    void handleTraceDestroyed(QObject* object);
    void handleScanThreadStopped();

private slots:
    void relayPreparingStarted(Trace* trace);
    void relayPreparingFinished(Trace* trace);
    void relayScanningStarted(Trace* trace);
    void relayErrorOccured(int error, const QString& message);
    /// Emits the aborted() owed in Ended; see the class comment.
    void reportEndedScan();
    /// Ends waitForScan()'s wait where the scan thread has taken the run
    /// or refused it, and gives a preparation its own limit.
    void handleScanThreadPhase(Corvane::ScanThread::Phase phase);

protected:
    virtual void connectScanner(AbstractOtdrScanner* scanner);
    virtual void disconnectScanner(AbstractOtdrScanner* scanner);
    /// Runs the enabled diagnostics in order up to the first failure.
    bool runDiagnostics();
    /// Ends the scan: joins the thread, disables and powers the controller
    /// down, takes the trace from the scanner and gives it back to its owner.
    /// False, with nothing touched, when the thread cannot be joined.
    bool stop();
    /// Quits and joins the scan thread (bounded); false when it still runs.
    /// A run that could not be joined once is not waited for again.
    bool killScanThread();
    void restoreTraceParent();
    /// How endScanAtOnce() waits for the scan thread.
    enum class ThreadWait {
        Bounded, // joins it for up to JoinLimitMs
        None,    // a thread that has not ended at once is abandoned
    };
    /**
     * Ends a running scan at once, for power actions: asks it to quit, then
     * joins the scan thread and cleans up as stop() does. The scan's
     * aborted() is emitted from the event loop, or at the latest when
     * start() is next called, never inside the caller. True when no scan
     * runs afterwards.
     *
     * With ThreadWait::None (a kill) a scan thread that has not ended at
     * once is abandoned (ScanThread::abandon()) with the trace and the
     * processor manager, and the device goes on with a new one and neither
     * scanner nor processor manager; false then.
     */
    bool endScanAtOnce(ThreadWait wait = ThreadWait::Bounded);

private:
    /// The one place the phase changes.
    void setPhase(ScanPhase phase);
    void takeTrace(Trace* trace);
    /// Ended: aborted(@p trace) is emitted from the event loop, or at the
    /// latest when start() is next called.
    void oweEndReport(Trace* trace);
    /// What the run still uses, for ScanThread::abandon(); a trace without
    /// a former parent goes to @p ownerless.
    QVector<ScanThread::Leftover> takeLeftovers(QObject* ownerless);
    /// endScanAtOnce(ThreadWait::None) with a run still going.
    void abandonScanThread();
    bool waitForScan();
    /// Whether a report that has just arrived from the scan thread belongs
    /// to the scan still running; see the class comment.
    bool isCurrentRunReport() const;

    ScanThread* m_scanThread;
    QPointer<AbstractOtdrScanner> m_scanner;
    QPointer<OtdrProcessorManager> m_processorManager;
    Trace* m_trace = nullptr; // cleared by handleTraceDestroyed()
    QList<OtdrDiagnostic*> m_diagnostics;
    bool m_diagnosticsEnabled = true;
    QPointer<QObject> m_previousTraceParent;
    bool m_traceHadParent = false;
    ScanPhase m_phase = ScanPhase::Idle; // changed by setPhase() only
    /// The runs handed to the scan thread; see the class comment.
    struct Runs
    {
        quint64 launched = 0;    // runs handed to the scan thread
        quint64 ended = 0;       // of them, those whose finished() has arrived
        bool open = false;       // the newest run is a scan this device has not ended yet
        bool joinFailed = false; // the newest run could not be joined once
    };
    Runs m_runs;
    /// What happened to the scan of the last start(); start() clears it.
    struct Scan
    {
        bool abortAsked = false; // quit() was called for it
        bool failed = false;     // it reported an error while start() waited
    };
    Scan m_scan;
    QPointer<Trace> m_endedTrace; // the trace of the scan ended in Ended
    /// waitForScan()'s wait for the scan thread to take the run; empty
    /// outside it.
    struct StartWait
    {
        QEventLoop* loop = nullptr;
        QTimer* timer = nullptr;
        bool preparing = false; // the scanner has begun its preparation
    };
    StartWait m_startWait;
};

} // namespace Corvane
