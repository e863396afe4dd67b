#include "AbstractOtdrDevice.h"

#include "AbstractOtdrController.h"
#include "corvane/lib/core/Easylogging.h"
#include "corvane/lib/device/otdr/processor/OtdrProcessorManager.h"
#include "corvane/lib/device/otdr/scanner/AbstractOtdrScanner.h"
#include "corvane/lib/device/otdr/scanner/OtdrDiagnostic.h"
#include "corvane/lib/device/otdr/scanner/ScanThread.h"
#include "corvane/lib/trace/Trace.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QScopeGuard>
#include <QTimer>

namespace Corvane {

AbstractOtdrDevice::AbstractOtdrDevice(const Settings& settings, QObject* parent)
    : AbstractDevice(settings, parent)
    , m_scanThread(new ScanThread(this))
{
    Interface<IOtdr>::bind(this);
    connect(m_scanThread, SIGNAL(finished()), this, SLOT(handleScanThreadStopped()));
}

AbstractOtdrDevice::~AbstractOtdrDevice()
{
    if (killScanThread()) {
        if (m_scanner) {
            m_scanner->setTrace(nullptr);
            m_scanner->setOtdr(nullptr);
        }
        // The caller's trace is not deleted with the device's children.
        restoreTraceParent();
        // The manager lives in the scan thread, which no longer runs: a
        // deferred delete would never be delivered.
        if (m_processorManager && !m_processorManager->parent())
            delete m_processorManager;
        return;
    }
    // The run still holds the scanner's scan lock and uses the scanner, the
    // trace and the processor manager: none of them is touched here. The
    // thread takes them along and settles them once it has ended.
    // A trace the device owns goes with it.
    CLOG(ERROR, "default") << "the scan thread still runs - it is left to end on its own";
    m_scanThread->abandon(takeLeftovers(nullptr));
}

QVector<ScanThread::Leftover> AbstractOtdrDevice::takeLeftovers(QObject* ownerless)
{
    QVector<ScanThread::Leftover> leftovers;
    if (m_trace && m_trace->parent() == this) {
        leftovers.append({m_trace, m_traceHadParent ? m_previousTraceParent.data() : ownerless});
        m_trace->setParent(nullptr);
    }
    if (m_processorManager && !m_processorManager->parent())
        leftovers.append({m_processorManager.data(), nullptr});
    return leftovers;
}

bool AbstractOtdrDevice::isScanning() const
{
    return m_phase == ScanPhase::Checking || m_phase == ScanPhase::Starting || m_phase == ScanPhase::Scanning;
}

void AbstractOtdrDevice::setPhase(ScanPhase phase)
{
    if (phase == m_phase)
        return;
    m_phase = phase;
    emit scanPhaseChanged(phase);
}

AbstractOtdrScanner* AbstractOtdrDevice::scanner() const
{
    return m_scanner;
}

bool AbstractOtdrDevice::setScanner(AbstractOtdrScanner* scanner)
{
    if (isScanning())
        return false;
    if (scanner && scanner->otdr() && scanner->otdr() != this && scanner->otdr()->isScanning())
        return false;
    if (scanner == m_scanner)
        return true;
    if (m_scanner) {
        disconnectScanner(m_scanner);
        m_scanner->setOtdr(nullptr);
    }
    m_scanner = scanner;
    if (scanner) {
        connectScanner(scanner);
        scanner->setOtdr(this);
    }
    return true;
}

bool AbstractOtdrDevice::isScanner(AbstractOtdrScanner* scanner) const
{
    return scanner && scanner == m_scanner;
}

QList<int> AbstractOtdrDevice::wavelengths() const
{
    return wavelengths(Singlemode) + wavelengths(Multimode);
}

void AbstractOtdrDevice::setDiagnostics(const QList<OtdrDiagnostic*>& diagnostics)
{
    for (OtdrDiagnostic* diagnostic : qAsConst(m_diagnostics)) {
        if (diagnostic)
            diagnostic->setOtdr(nullptr);
    }
    m_diagnostics = diagnostics;
    for (OtdrDiagnostic* diagnostic : qAsConst(m_diagnostics)) {
        if (diagnostic)
            diagnostic->setOtdr(this);
    }
}

bool AbstractOtdrDevice::isBusy(const QString&) const
{
    return isScanning();
}

bool AbstractOtdrDevice::canSleep() const
{
    return !isScanning();
}

void AbstractOtdrDevice::setProcessorManager(OtdrProcessorManager* manager)
{
    if (manager == m_processorManager)
        return;
    OtdrProcessorManager* previous = m_processorManager;
    m_processorManager = manager;
    if (manager) {
        manager->setParent(nullptr);
        manager->moveToThread(m_scanThread);
        connect(manager, SIGNAL(updateProcessed(Trace*,int,int)), this, SLOT(update(Trace*,int,int)),
                Qt::UniqueConnection);
        connect(manager, SIGNAL(finishProcessed(Trace*)), this, SLOT(finish(Trace*)), Qt::UniqueConnection);
        connect(manager, SIGNAL(abortProcessed(Trace*)), this, SLOT(abort(Trace*)), Qt::UniqueConnection);
    }
    if (!previous)
        return;
    // The scanner's data goes to the new manager from now on, a running
    // scan's too: both live in the scan thread, so nothing is in flight.
    if (AbstractOtdrScanner* scanner = m_scanner.data()) {
        disconnect(scanner, nullptr, previous, nullptr);
        if (manager) {
            connect(scanner, SIGNAL(updateAvailable(Corvane::Trace::Data,Trace*,int,int)), manager,
                    SLOT(processUpdate(Corvane::Trace::Data,Trace*,int,int)));
            connect(scanner, SIGNAL(scanningFinished(Corvane::Trace::Data,Trace*)), manager,
                    SLOT(processFinish(Corvane::Trace::Data,Trace*)));
            connect(scanner, SIGNAL(scanningAborted(Corvane::Trace::Data,Trace*)), manager,
                    SLOT(processAbort(Corvane::Trace::Data,Trace*)));
        }
    }
    // Back on this thread as the device's child, no longer reporting to it;
    // a report it sent during a scan under way still arrives first.
    m_scanThread->release(previous, this);
}

OtdrProcessorManager* AbstractOtdrDevice::processorManager() const
{
    return m_processorManager;
}

void AbstractOtdrDevice::connectScanner(AbstractOtdrScanner* scanner)
{
    disconnect(scanner, nullptr, this, nullptr);
    // Through slots, so that a report of a scan already ended is dropped.
    connect(scanner, SIGNAL(preparingStarted(Trace*)), this, SLOT(relayPreparingStarted(Trace*)), Qt::QueuedConnection);
    connect(scanner, SIGNAL(preparingFinished(Trace*)), this, SLOT(relayPreparingFinished(Trace*)),
            Qt::QueuedConnection);
    connect(scanner, SIGNAL(scanningStarted(Trace*)), this, SLOT(relayScanningStarted(Trace*)), Qt::QueuedConnection);
    connect(scanner, SIGNAL(errorOccured(int,QString)), this, SLOT(relayErrorOccured(int,QString)),
            Qt::QueuedConnection);
    if (m_processorManager) {
        disconnect(scanner, nullptr, m_processorManager, nullptr);
        connect(scanner, SIGNAL(updateAvailable(Corvane::Trace::Data,Trace*,int,int)), m_processorManager,
                SLOT(processUpdate(Corvane::Trace::Data,Trace*,int,int)));
        connect(scanner, SIGNAL(scanningFinished(Corvane::Trace::Data,Trace*)), m_processorManager,
                SLOT(processFinish(Corvane::Trace::Data,Trace*)));
        connect(scanner, SIGNAL(scanningAborted(Corvane::Trace::Data,Trace*)), m_processorManager,
                SLOT(processAbort(Corvane::Trace::Data,Trace*)));
    }
    if (AbstractOtdrController* otdr = controller()) {
        disconnect(otdr, nullptr, scanner, nullptr);
        connect(otdr, SIGNAL(dataReady()), scanner, SLOT(dataAvailable()), Qt::QueuedConnection);
    }
}

void AbstractOtdrDevice::disconnectScanner(AbstractOtdrScanner* scanner)
{
    disconnect(scanner, nullptr, this, nullptr);
    if (m_processorManager)
        disconnect(scanner, nullptr, m_processorManager, nullptr);
    if (AbstractOtdrController* otdr = controller())
        disconnect(otdr, nullptr, scanner, nullptr);
}

void AbstractOtdrDevice::takeTrace(Trace* trace)
{
    if (trace) {
        m_trace = trace;
        m_previousTraceParent = trace->parent();
        m_traceHadParent = trace->parent() != nullptr;
        trace->setParent(this);
        connect(trace, SIGNAL(destroyed(QObject*)), this, SLOT(handleTraceDestroyed(QObject*)), Qt::UniqueConnection);
    } else {
        m_trace = new Trace(this);
        m_traceHadParent = false;
        connect(m_trace, SIGNAL(destroyed(QObject*)), this, SLOT(handleTraceDestroyed(QObject*)));
    }
}

bool AbstractOtdrDevice::start(Trace* trace)
{
    CLOG(TRACE, "default") << "start";
    // A scan ended by a power action is reported before the next one begins.
    reportEndedScan();
    if (state() != IDevice::Awake) {
        CLOG(INFO, "default") << "FAILED to start scanning - otdr device is not awake";
        return false;
    }
    if (isScanning()) {
        CLOG(INFO, "default") << "FAILED to start scanning - otdr device is already scanning";
        return false;
    }
    if (!m_scanner) {
        CLOG(INFO, "default") << "FAILED to start scanning - otdr device does not have a current scanner";
        return false;
    }
    takeTrace(trace);
    m_scanner->setTrace(m_trace);
    setPhase(ScanPhase::Checking);
    m_scan = Scan();
    AbstractOtdrController* otdr = controller();
    otdr->powerUp();
    otdr->enable();
    bool started = false;
    bool diagnosed = true;
    if (m_diagnosticsEnabled) {
        CLOG(INFO, "default") << "running diagnostics...";
        diagnosed = runDiagnostics();
        CLOG(INFO, "default") << (diagnosed ? "diagnostics succeeded" : "diagnostics failed");
    }
    // The diagnostics turn the event loop: a power action may have ended
    // the scan there, or the user asked to abort it before it began.
    if (diagnosed && isScanning() && !m_scan.abortAsked)
        started = waitForScan();
    // The run has ended inside the wait already (a very short scan, or a
    // power action): its end has been reported, or will be.
    if (!isScanning())
        return true;
    // The run may still end inside the wait; the scan started all the same.
    if (started)
        return true;
    const bool aborted = diagnosed && m_scan.abortAsked && !m_scan.failed;
    // A scan that never ran: the thread is joined before the controller and
    // the trace are touched, and the caller gets the trace back.
    if (!stop()) {
        // The scanner does not answer: the run keeps the trace and the
        // device scans until the run ends, reported as an abort.
        m_scan.abortAsked = true;
        setPhase(ScanPhase::Scanning);
        CLOG(ERROR, "default") << "the scan thread does not end - the scan is reported aborted once it does";
        return true;
    }
    if (aborted) {
        // Asked to abort before the scan began: the end the caller awaits
        // is that abort, reported from the event loop.
        oweEndReport(m_trace);
        return true;
    }
    CLOG(INFO, "default") << "FAILED to start scanning";
    return false;
}

void AbstractOtdrDevice::handleScanThreadPhase(ScanThread::Phase phase)
{
    // Outside waitForScan() the phases are not waited for.
    if (!m_startWait.loop)
        return;
    if (phase == ScanThread::Phase::Preparing) {
        m_startWait.preparing = true;
        m_startWait.timer->start(PreparationLimitMs);
    } else if (phase == ScanThread::Phase::Scanning || phase == ScanThread::Phase::Refused) {
        m_startWait.loop->quit();
    }
}

bool AbstractOtdrDevice::waitForScan()
{
    m_scanThread->setScanner(m_scanner);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    // Two bounds: the thread takes the scan within StartLimitMs; the
    // preparation then has its own limit. A run that fails without
    // preparing (the scan lock busy) is left to the first bound.
    // The phases reach the wait through a slot of this device, connected
    // for the wait only: a lambda with the wait's loop as its context, its
    // connection dropped as the loop goes while the scan thread may be
    // emitting from its side, can leave its slot object behind. (Connected
    // here, after whatever else watches the thread: its queued reports of
    // the same phase come first.)
    m_startWait = StartWait{&loop, &timer, false};
    connect(m_scanThread, SIGNAL(phaseChanged(Corvane::ScanThread::Phase)), this,
            SLOT(handleScanThreadPhase(Corvane::ScanThread::Phase)));
    const auto endWait = qScopeGuard([this] {
        disconnect(m_scanThread, SIGNAL(phaseChanged(Corvane::ScanThread::Phase)), this,
                   SLOT(handleScanThreadPhase(Corvane::ScanThread::Phase)));
        m_startWait = StartWait();
    });
    connect(&timer, SIGNAL(timeout()), &loop, SLOT(quit()));
    // A power action inside the loop ends the run; it is not waited for then.
    connect(this, &AbstractOtdrDevice::scanPhaseChanged, &loop, [&](ScanPhase phase) {
        if (phase == ScanPhase::Idle || phase == ScanPhase::Ended)
            loop.quit();
    });
    if (!m_scanThread->launch(QThread::currentThread()->priority())) {
        // No run: nothing of it will report, and the objects are still here.
        CLOG(ERROR, "default") << "FAILED to start the scan thread";
        return false;
    }
    ++m_runs.launched;
    m_runs.open = true;
    timer.start(StartLimitMs);
    setPhase(ScanPhase::Starting);
    // The thread may have answered already: its queued signal still ends the loop.
    loop.exec();
    const bool preparing = m_startWait.preparing;
    const bool started = m_scanThread->hasStarted();
    // Unless the run has ended inside the wait. A run that did not start
    // is start()'s to end.
    if (started && m_phase == ScanPhase::Starting)
        setPhase(ScanPhase::Scanning);
    if (!started && !timer.isActive() && isScanning()) {
        CLOG(ERROR, "default") << "start timed out" << (preparing ? "- the scanner did not end its preparation" : "");
        // A preparation still under way is told to stop; stop() joins it.
        m_scanThread->abort();
    }
    return started;
}

bool AbstractOtdrDevice::runDiagnostics()
{
    emit diagnosticsStarted();
    bool result = true;
    QString text;
    for (OtdrDiagnostic* diagnostic : qAsConst(m_diagnostics)) {
        if (!diagnostic)
            continue;
        CLOG(DEBUG, "default") << "running diagnostic " << diagnostic->name();
        diagnostic->setOtdr(this);
        diagnostic->setWavelength(m_scanner ? m_scanner->wavelength() : 0);
        result = diagnostic->start();
        diagnostic->setOtdr(nullptr);
        if (!result) {
            CLOG(DEBUG, "default") << "message =" << diagnostic->message();
            text = diagnostic->message().isEmpty() ? diagnostic->name() + QStringLiteral(" Failed")
                                                   : diagnostic->name() + QStringLiteral(" Failed: ")
                    + diagnostic->message();
            break;
        }
    }
    emit diagnosticsFinished(result, text);
    return result;
}

void AbstractOtdrDevice::quit()
{
    CLOG(TRACE, "default") << "quit";
    if (!isScanning())
        return;
    // Remembered for the stages the scanner cannot hear it in: the
    // diagnostics, and the time between the scanner's end and its report.
    m_scan.abortAsked = true;
    m_scanThread->abort();
}

bool AbstractOtdrDevice::isCurrentRunReport() const
{
    // Every launched run has ended: the report did not come from a run
    // (a scanner between scans, or a direct call), and it is taken.
    if (m_runs.ended >= m_runs.launched)
        return true;
    return m_runs.ended + 1 == m_runs.launched && m_runs.open;
}

void AbstractOtdrDevice::update(Trace*, int current, int total)
{
    CLOG(TRACE, "default") << "update";
    if (!isCurrentRunReport())
        return;
    emit updateAvailable(m_trace, current, total);
}

void AbstractOtdrDevice::finish(Trace*)
{
    CLOG(TRACE, "default") << "finish";
    if (!isCurrentRunReport()) {
        CLOG(DEBUG, "default") << "the end of a scan already ended is dropped";
        return;
    }
    // An abort asked after the scanner's end but before this report, and a
    // trace that went with its owner meanwhile, make the end an abort: a
    // finished scan always carries its trace.
    const bool abortAsked = m_scan.abortAsked;
    if (!stop())
        return;
    if (abortAsked || !m_trace) {
        CLOG(DEBUG, "default") << "the scan ended after it was asked to abort, or without its trace: reported aborted";
        emit aborted(m_trace);
        return;
    }
    emit scanningFinished(m_trace);
}

void AbstractOtdrDevice::abort(Trace*)
{
    CLOG(TRACE, "default") << "abort";
    if (!isCurrentRunReport()) {
        CLOG(DEBUG, "default") << "the abort of a scan already ended is dropped";
        return;
    }
    if (!stop())
        return;
    emit aborted(m_trace);
}

void AbstractOtdrDevice::relayPreparingStarted(Trace* trace)
{
    if (isCurrentRunReport())
        emit preparingStarted(trace);
}

void AbstractOtdrDevice::relayPreparingFinished(Trace* trace)
{
    if (isCurrentRunReport())
        emit preparingFinished(trace);
}

void AbstractOtdrDevice::relayScanningStarted(Trace* trace)
{
    if (isCurrentRunReport())
        emit scanningStarted(trace);
}

void AbstractOtdrDevice::relayErrorOccured(int error, const QString& message)
{
    if (isCurrentRunReport()) {
        // A start that fails after this is a failure, whatever else was asked.
        if (m_phase == ScanPhase::Starting)
            m_scan.failed = true;
        emit errorOccured(error, message);
    }
    else
        CLOG(DEBUG, "default") << "an error of a scan already ended is dropped:" << error << message;
}

bool AbstractOtdrDevice::endScanAtOnce(ThreadWait wait)
{
    if (!isScanning())
        return true;
    quit();
    if (wait == ThreadWait::None) {
        // No wait: a run that has not ended by now is left to end on its own.
        m_scanThread->quit();
        if (m_scanThread->isRunning() && !m_scanThread->wait(0)) {
            abandonScanThread();
            return false;
        }
    }
    if (!stop())
        return false;
    // Reported from the event loop: whoever reacts (an applet that starts
    // anew) must not run inside a power action. A start() still waiting for
    // this scan returns true and leaves the report to come.
    oweEndReport(m_trace);
    return true;
}

void AbstractOtdrDevice::abandonScanThread()
{
    Trace* trace = m_trace;
    // A trace without an owner stays the device's.
    const QVector<ScanThread::Leftover> leftovers = takeLeftovers(this);
    if (m_processorManager) {
        disconnect(m_processorManager, nullptr, this, nullptr);
        m_processorManager = nullptr;
    }
    if (m_scanner) {
        disconnect(m_scanner, nullptr, this, nullptr);
        m_scanner = nullptr;
    }
    ScanThread* running = m_scanThread;
    disconnect(running, nullptr, this, nullptr);
    running->abandon(leftovers);
    CLOG(ERROR, "default") << "the scan thread still runs - it is left to end on its own";
    m_scanThread = new ScanThread(this);
    connect(m_scanThread, SIGNAL(finished()), this, SLOT(handleScanThreadStopped()));
    // Whatever the abandoned run still reports is stale: its finished()
    // never comes, so it stays the newest run, closed. A killed device
    // starts no other.
    m_runs.open = false;
    m_runs.joinFailed = false;
    m_previousTraceParent = nullptr;
    m_traceHadParent = false;
    oweEndReport(trace);
}

void AbstractOtdrDevice::oweEndReport(Trace* trace)
{
    m_endedTrace = trace;
    setPhase(ScanPhase::Ended);
    QMetaObject::invokeMethod(this, "reportEndedScan", Qt::QueuedConnection);
}

void AbstractOtdrDevice::reportEndedScan()
{
    if (m_phase != ScanPhase::Ended)
        return;
    Trace* trace = m_endedTrace;
    m_endedTrace = nullptr;
    setPhase(ScanPhase::Idle);
    emit aborted(trace);
}

bool AbstractOtdrDevice::killScanThread()
{
    // A run that could not be joined once is not waited for again.
    const bool stopped = m_scanThread->stop(m_runs.joinFailed ? 0 : JoinLimitMs);
    m_runs.joinFailed = !stopped;
    if (stopped) {
        m_scanThread->restoreScanner();
        // An aborted() still owed stays owed.
        if (isScanning())
            setPhase(ScanPhase::Idle);
    }
    return stopped;
}

bool AbstractOtdrDevice::stop()
{
    // Nothing the scan thread may still hold is touched when it cannot be joined.
    if (!killScanThread())
        return false;
    // Whatever the run still has queued for the device is now stale.
    m_runs.open = false;
    if (AbstractOtdrController* otdr = controller()) {
        otdr->disable();
        otdr->powerDown();
    }
    if (m_scanner)
        m_scanner->setTrace(nullptr);
    restoreTraceParent();
    return true;
}

void AbstractOtdrDevice::restoreTraceParent()
{
    if (m_traceHadParent && m_trace) {
        if (m_previousTraceParent) {
            m_trace->setParent(m_previousTraceParent);
        } else {
            m_trace->deleteLater();
            m_trace = nullptr;
        }
    }
    m_previousTraceParent = nullptr;
    m_traceHadParent = false;
}

void AbstractOtdrDevice::handleTraceDestroyed(QObject* object)
{
    CLOG(DEBUG, "default") << "trace destroyed" << static_cast<void*>(object) << "current"
                           << static_cast<void*>(m_trace);
    if (object != m_trace)
        return;
    m_trace = nullptr;
    m_previousTraceParent = nullptr;
    m_traceHadParent = false;
}

void AbstractOtdrDevice::handleScanThreadStopped()
{
    if (m_runs.ended < m_runs.launched)
        ++m_runs.ended;
    // The end of an older run: a newer one is under way, and its scanning
    // is not this report's to clear.
    if (m_runs.ended < m_runs.launched || m_scanThread->isRunning())
        return;
    // start() judges its own run when its wait ends.
    if (m_phase == ScanPhase::Starting || !m_runs.open)
        return;
    // The run ended without finish or abort (its thread quit by someone
    // else): the device cleans up as after a scan, and says so.
    CLOG(DEBUG, "default") << "the scan thread ended without the scan's end";
    if (stop())
        emit aborted(m_trace);
}

} // namespace Corvane
