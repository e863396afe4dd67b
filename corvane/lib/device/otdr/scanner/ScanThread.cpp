#include "ScanThread.h"

#include "corvane/lib/core/Easylogging.h"
#include "corvane/lib/device/otdr/AbstractOtdrController.h"
#include "corvane/lib/device/otdr/AbstractOtdrDevice.h"
#include "corvane/lib/device/otdr/scanner/AbstractOtdrScanner.h"

#include <QCoreApplication>
#include <QMutexLocker>

#include <mutex>

namespace Corvane {

ScanThread::ScanThread(QObject* parent)
    : QThread(parent)
{
    // The phase crosses to the GUI thread in queued signals.
    qRegisterMetaType<ScanThread::Phase>();
}

void ScanThread::setPhase(Phase phase)
{
    if (phase == this->phase())
        return;
    m_phase.storeRelease(int(phase));
    emit phaseChanged(phase);
}

bool ScanThread::isScanning() const
{
    const Phase now = phase();
    return now == Phase::Preparing || now == Phase::Scanning || now == Phase::Refused;
}

bool ScanThread::hasStarted() const
{
    const Phase now = phase();
    return now == Phase::Scanning || now == Phase::Finished;
}

ScanThread::~ScanThread()
{
    if (!stop(10000))
        return;
    bool abandoned = false;
    {
        QMutexLocker locker(&m_endMutex);
        abandoned = m_abandoned;
    }
    if (abandoned)
        settleAbandoned();
    else
        restoreScanner();
}

void ScanThread::setScanner(AbstractOtdrScanner* scanner)
{
    if (isRunning())
        return;
    restoreScanner();
    if (!scanner)
        return;
    QMutexLocker locker(&m_mutex);
    m_scanner = scanner;
    m_scannerParent = scanner->parent();
    m_scannerHadParent = m_scannerParent != nullptr;
    m_scannerThread = scanner->thread();
    scanner->setParent(nullptr);
    AbstractOtdrController* controller = scanner->otdr() ? scanner->otdr()->controller() : nullptr;
    m_controller = controller;
    if (controller) {
        m_controllerParent = controller->parent();
        m_controllerHadParent = m_controllerParent != nullptr;
        m_controllerThread = controller->thread();
        controller->setParent(nullptr);
    }
    locker.unlock();
    setPhase(Phase::HandedOver);
}

bool ScanThread::launch(QThread::Priority priority)
{
    // run() waits for this lock, so the objects are moved in before it
    // looks at them; they are moved only once the thread exists, since
    // they could not be pulled back from a thread that never ran.
    if (isRunning())
        return false;
    // Entered before run() can change the phase, and taken back when no run comes.
    const Phase before = phase();
    setPhase(Phase::Launched);
    QMutexLocker locker(&m_mutex);
    start(priority);
    if (!isRunning()) {
        locker.unlock();
        setPhase(before);
        return false;
    }
    if (m_scanner) {
        m_scanner->moveToThread(this);
        connect(this, SIGNAL(scanningAborted()), m_scanner, SLOT(quit()), Qt::QueuedConnection);
    }
    if (m_controller)
        m_controller->moveToThread(this);
    return true;
}

void ScanThread::abandon(const QVector<Leftover>& leftovers)
{
    setParent(nullptr);
    QMutexLocker locker(&m_endMutex);
    m_abandoned = true;
    m_leftovers = leftovers;
    // A run already past its end releases nothing more: the destructor,
    // after the join, does what is left.
    const Phase now = phase();
    if (now != Phase::Launched && now != Phase::Preparing && now != Phase::Scanning && now != Phase::Refused)
        deleteLater();
}

void ScanThread::abort()
{
    emit scanningAborted();
}

void ScanThread::run()
{
    CLOG(TRACE, "default") << "scan thread (in)";
    QMutexLocker locker(&m_mutex);
    if (m_releaseRun) {
        moveReleased();
        return;
    }
    AbstractOtdrScanner* scanner = m_scanner;
    if (scanner && m_controller) {
        std::unique_lock<QRecursiveMutex> scanLock(*scanner->scanningMutex(), std::try_to_lock);
        if (scanLock.owns_lock()) {
            setPhase(Phase::Preparing);
            if (scanner->start()) {
                setPhase(Phase::Scanning);
                locker.unlock();
                exec();
                locker.relock();
                endRun(scanner, Phase::Finished);
            } else {
                setPhase(Phase::Refused);
                endRun(scanner, Phase::Failed);
            }
            return;
        }
        CLOG(ERROR, "default") << "FAILED to start the scan thread - the scanner's scan lock is busy";
    }
    // The scanner is not this run's to release; the destructor sees to it.
    endRun(nullptr, Phase::Failed);
}

void ScanThread::endRun(AbstractOtdrScanner* scanner, Phase end)
{
    if (scanner) {
        // The loop may have been quit before the scanner's queued quit()
        // came through: the scan ends here, reported as an abort like any
        // other, and a queued quit() or acquisition of this run is not left
        // to run later against the next scan (queued calls move with the
        // object).
        if (scanner->isScanning()) {
            CLOG(DEBUG, "default") << "scan thread: the loop ended with the scan running; it is aborted";
            QMetaObject::invokeMethod(scanner, "quit", Qt::DirectConnection);
        }
        QCoreApplication::removePostedEvents(scanner, QEvent::MetaCall);
    }
    {
        QMutexLocker locker(&m_endMutex);
        setPhase(end);
        if (m_abandoned) {
            // The device has gone: the scanner must not point at it, nor at
            // the trace, which goes back to its owner once this thread is
            // joined.
            if (scanner) {
                scanner->setTrace(nullptr);
                scanner->setOtdr(nullptr);
            }
            // Delivered on the GUI thread, where the destructor joins this thread.
            deleteLater();
        }
    }
    returnObjects();
}

void ScanThread::settleAbandoned()
{
    QPointer<AbstractOtdrScanner> scanner;
    QPointer<QObject> controller;
    bool scannerOrphaned = false;
    bool controllerOrphaned = false;
    {
        QMutexLocker locker(&m_mutex);
        scanner = m_scanner;
        controller = m_controller;
        scannerOrphaned = m_scannerHadParent && !m_scannerParent;
        controllerOrphaned = m_controllerHadParent && !m_controllerParent;
    }
    restoreScanner();
    if (scanner) {
        // A scan lock held elsewhere is not waited for.
        std::unique_lock<QRecursiveMutex> scanLock(*scanner->scanningMutex(), std::try_to_lock);
        if (scanLock.owns_lock()) {
            scanner->setTrace(nullptr);
            scanner->setOtdr(nullptr);
        } else {
            CLOG(ERROR, "default") << "FAILED to release the scanner of a device that has gone - its scan lock is busy";
        }
    }
    QVector<Leftover> leftovers;
    {
        QMutexLocker locker(&m_endMutex);
        leftovers.swap(m_leftovers);
    }
    for (const Leftover& leftover : qAsConst(leftovers)) {
        if (!leftover.object)
            continue;
        if (leftover.owner)
            leftover.object->setParent(leftover.owner);
        else
            delete leftover.object;
    }
    if (scannerOrphaned)
        delete scanner;
    if (controllerOrphaned)
        delete controller;
}

void ScanThread::release(QObject* object, QObject* owner)
{
    if (!object)
        return;
    QThread* target = owner ? owner->thread() : QCoreApplication::instance()->thread();
    QMutexLocker locker(&m_mutex);
    m_released.append({object, owner, target});
    // Moved in by nobody, or a run under way whose end moves it back.
    if (object->thread() != this || isRunning()) {
        settleReleased();
        return;
    }
    // Only code in this thread may move the object out of it: a run of its
    // own, which no one hears of. A run that has returned is not running
    // any more while it still sends its finished(): it is let end first,
    // or the signals blocked for this run would swallow the end the device
    // counts its runs by.
    wait(10000);
    m_releaseRun = true;
    const bool wasBlocked = blockSignals(true);
    locker.unlock();
    start();
    const bool ended = wait(10000);
    locker.relock();
    blockSignals(wasBlocked);
    m_releaseRun = false;
    if (!ended)
        CLOG(ERROR, "default") << "FAILED to hand an object back from the scan thread within 10000 ms";
    settleReleased();
}

void ScanThread::moveReleased()
{
    for (const Release& release : qAsConst(m_released)) {
        if (release.object && release.object->thread() == QThread::currentThread())
            release.object->moveToThread(release.thread);
    }
}

void ScanThread::settleReleased()
{
    for (int i = m_released.size() - 1; i >= 0; --i) {
        const Release release = m_released.at(i);
        if (release.object && release.object->thread() != QThread::currentThread())
            continue;
        m_released.remove(i);
        if (!release.object)
            continue;
        if (!release.owner) {
            delete release.object.data();
            continue;
        }
        QObject::disconnect(release.object, nullptr, release.owner, nullptr);
        release.object->setParent(release.owner);
    }
}

void ScanThread::returnObjects()
{
    moveReleased();
    if (m_scanner) {
        disconnect(this, nullptr, m_scanner, nullptr);
        if (m_scannerThread && m_scanner->thread() == QThread::currentThread())
            m_scanner->moveToThread(m_scannerThread);
    }
    if (m_controller && m_controllerThread && m_controller->thread() == QThread::currentThread())
        m_controller->moveToThread(m_controllerThread);
}

void ScanThread::restoreScanner()
{
    QMutexLocker locker(&m_mutex);
    settleReleased();
    if (m_scanner && m_scanner->thread() == QThread::currentThread())
        m_scanner->setParent(m_scannerParent);
    if (m_controller && m_controller->thread() == QThread::currentThread())
        m_controller->setParent(m_controllerParent);
    m_scanner = nullptr;
    m_scannerParent = nullptr;
    m_scannerThread = nullptr;
    m_controller = nullptr;
    m_controllerParent = nullptr;
    m_controllerThread = nullptr;
    m_scannerHadParent = false;
    m_controllerHadParent = false;
    locker.unlock();
    setPhase(Phase::Idle);
}

bool ScanThread::stop(unsigned long milliseconds)
{
    if (!isRunning())
        return true;
    quit();
    if (wait(milliseconds))
        return true;
    CLOG(ERROR, "default") << "FAILED to join the scan thread within" << milliseconds << "ms";
    return false;
}

} // namespace Corvane
