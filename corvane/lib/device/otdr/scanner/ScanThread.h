#pragma once
// Thread: the object lives on the GUI thread (the device's child); run()
// runs on the scan thread it starts.

#include "corvane/CorvaneExport.h"

#include <QAtomicInt>
#include <QMutex>
#include <QPointer>
#include <QThread>
#include <QVector>

namespace Corvane {

class AbstractOtdrScanner;

/**
 * The thread one OTDR scan runs in. setScanner() hands it the device's
 * scanner and controller (without parents); launch() starts the thread and
 * moves both into it; run() takes the scanner's scan lock, starts the scan
 * and runs an event loop until the device quits it. On every path run()
 * moves both objects back to the threads they came from before it ends;
 * restoreScanner(), on the GUI thread, gives them back their parents.
 *
 * The run's progress is one phase, changed by setPhase() only, which emits
 * phaseChanged() (from the thread that made the change):
 *
 * | phase      | entered by                                 | left by                                |
 * |------------|--------------------------------------------|----------------------------------------|
 * | Idle       | construction; restoreScanner()             | setScanner() with a scanner            |
 * | HandedOver | setScanner() with a scanner                | launch(); restoreScanner()             |
 * | Launched   | launch()                                   | run(): Preparing, or Failed when the   |
 * |            |                                            | scan lock is busy or nothing is held   |
 * | Preparing  | run() holding the scan lock, before the    | the scanner's start(): Scanning when   |
 * |            | scanner's start()                          | it returns true, else Refused          |
 * | Scanning   | the scanner's start() returned true; the   | the end of the event loop: Finished    |
 * |            | event loop runs                            |                                        |
 * | Refused    | the scanner's start() returned false       | the end of the run: Failed             |
 * | Finished   | the end of a run whose scan started        | restoreScanner(); setScanner()         |
 * | Failed     | the end of a run without a scan            | restoreScanner(); setScanner()         |
 *
 * launch() that cannot create the thread goes back to HandedOver. In
 * Finished and Failed run() still gives the objects back to their threads
 * and releases the scan lock before it returns; QThread::finished() then
 * tells that it has. isScanning() is Preparing, Scanning and Refused (the
 * scan lock held for a scan); hasStarted() is Scanning and Finished.
 *
 * A run ends with no scan left running: when the event loop ends while the
 * scanner still scans (the loop was quit before the scanner's queued quit()
 * came through), run() ends the scan itself, and reports of the scanner
 * still queued for it are dropped, so none reaches the next run.
 *
 * A device that goes while its scan thread cannot be joined abandons the
 * thread (abandon()): nothing the run still uses is touched or deleted
 * under it. The thread leaves the device, the scanner leaves its trace and
 * the device at the end of the run, and the thread deletes itself; once
 * joined, it gives the scanner and controller back and settles what the
 * device left with it.
 */
class CORVANE_EXPORT ScanThread : public QThread
{
    Q_OBJECT

public:
    /// Where the thread is with its run; see the class comment.
    enum class Phase {
        Idle,
        HandedOver,
        Launched,
        Preparing,
        Scanning,
        Refused,
        Finished,
        Failed,
    };
    Q_ENUM(Phase)

    explicit ScanThread(QObject* parent = nullptr);
    /// Ends the event loop, joins the thread (bounded) and gives the objects back.
    ~ScanThread() override;

    /// Holds the scanner and its device's controller for the next scan and
    /// takes their parents; a pair held before gets its parents back.
    /// Ignored while the thread runs.
    void setScanner(AbstractOtdrScanner* scanner);
    /// Starts the thread and moves the held objects into it; false, with
    /// the objects where they were, when the thread runs already or cannot
    /// be created (no finished() comes then).
    bool launch(QThread::Priority priority = QThread::InheritPriority);
    /// Any thread.
    Phase phase() const { return Phase(m_phase.loadAcquire()); }
    /// Whether this thread holds the scan lock for a scan.
    bool isScanning() const;
    /// Whether the scan of the last hand-over started (it may have ended since).
    bool hasStarted() const;
    /// Asks the scanner to quit; returns at once.
    void abort();
    /// GUI thread, after run() has ended: the held objects get their former
    /// parents back and are forgotten.
    void restoreScanner();
    /// Quits the event loop and waits at most @p milliseconds; false (logged
    /// at error level) when the thread still runs.
    bool stop(unsigned long milliseconds);

    /**
     * GUI thread: gives @p object, which lives in this thread, back to the
     * thread of @p owner as a child of @p owner, with its connections to
     * @p owner dropped; with @p owner gone by then it is deleted. While a
     * run goes on this waits for its end (the object may still serve it):
     * the run moves the object back and restoreScanner() settles it.
     * Otherwise it happens at once, in a short run of its own that reports
     * nothing (no phase, no started() or finished()).
     */
    void release(QObject* object, QObject* owner);

    /// Something the run may still use, and who owns it afterwards.
    struct Leftover
    {
        QPointer<QObject> object;
        /// Gets @c object back; when null or gone, @c object is deleted.
        QPointer<QObject> owner;
    };
    /**
     * GUI thread, for the device that goes while this thread still runs
     * (stop() failed): the thread takes itself from its parent and deletes
     * itself once run() has ended. The scanner is released from the device
     * (trace and device unset) at the end of the run, in the scan thread;
     * after the join, on the GUI thread, each of @p leftovers goes to its
     * owner or is deleted, and a held object whose former parent has gone
     * is deleted as it would have been with that parent.
     */
    void abandon(const QVector<Leftover>& leftovers);

signals:
    void scanningAborted();
    /// Emitted by setPhase(), from the thread that changed the phase.
    void phaseChanged(Corvane::ScanThread::Phase phase);

protected:
    void run() override;

private:
    /// The one place the phase changes.
    void setPhase(Phase phase);
    /// Scan thread, scan lock held when @p scanner is set: ends a scan still
    /// running and drops the scanner's queued calls of this run, enters
    /// @p end (Finished or Failed), then an abandoned thread releases the
    /// scanner and has itself deleted; last the held objects go back to
    /// their threads.
    void endRun(AbstractOtdrScanner* scanner, Phase end);
    /// Scan thread: moves the held objects back to their threads and drops
    /// the abort connection.
    void returnObjects();
    /// GUI thread, after an abandoned run was joined.
    void settleAbandoned();
    /// Scan thread, m_mutex held: released objects go to their owners' threads.
    void moveReleased();
    /// GUI thread, m_mutex held: released objects that have arrived go to
    /// their owners (or are deleted when the owner has gone).
    void settleReleased();

    struct Release
    {
        QPointer<QObject> object;
        QPointer<QObject> owner;
        QThread* thread;
    };

    QMutex m_mutex; // guards the hand-over fields below
    QPointer<AbstractOtdrScanner> m_scanner;
    QPointer<QObject> m_scannerParent;
    QThread* m_scannerThread = nullptr;
    QPointer<QObject> m_controller;
    QPointer<QObject> m_controllerParent;
    QThread* m_controllerThread = nullptr;
    bool m_scannerHadParent = false;
    bool m_controllerHadParent = false;
    QVector<Release> m_released;
    bool m_releaseRun = false; // the run only moves released objects
    // Guards the two fields below, and the run's entry into Finished or
    // Failed: abandon() and the end of run() agree on who deletes the thread.
    QMutex m_endMutex;
    bool m_abandoned = false;
    QVector<Leftover> m_leftovers;
    QAtomicInt m_phase{int(Phase::Idle)}; // a Phase; written by setPhase() only
};

} // namespace Corvane
