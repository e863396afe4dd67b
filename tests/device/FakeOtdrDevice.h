#pragma once
// Thread: the test's main thread; ScanHarness runs a scanner's start() on a
// thread of its own, as the device's scan thread does.

#include "FakeOtdr.h"

#include "corvane/lib/device/otdr/AbstractOtdrDevice.h"
#include "corvane/lib/device/otdr/scanner/AbstractOtdrScanner.h"

#include <QAtomicInt>
#include <QThread>

#include <memory>
#include <mutex>

/**
 * An OTDR device over a controller of the test's choosing. The controller
 * has no parent, so a harness can move it into its thread.
 */
class FakeOtdrDevice : public Corvane::AbstractOtdrDevice
{
    Q_OBJECT

public:
    explicit FakeOtdrDevice(Corvane::AbstractOtdrController* controller,
                            const Corvane::Settings& settings = Corvane::Settings())
        : AbstractOtdrDevice(settings)
        , m_controller(controller)
    {
    }

    using AbstractOtdrDevice::wavelengths;
    Corvane::AbstractOtdrController* controller() const override { return m_controller; }
    Corvane::AbstractOtdrScanner* createManualScanner(QObject*) const override { return nullptr; }
    Corvane::AbstractOtdrScanner* createAutoScanner(QObject*) const override { return nullptr; }
    QList<int> wavelengths(Corvane::FiberMode mode) const override
    {
        return mode == Corvane::Singlemode ? QList<int>{1310, 1550} : QList<int>{850};
    }
    QList<int> pulseWidths(Corvane::FiberMode) const override { return {10, 100}; }
    QList<float> ranges(Corvane::FiberMode, int, const QString&) const override { return {}; }
    QList<float> resolutions(Corvane::FiberMode, int, float) const override { return {}; }
    QList<Corvane::FiberMode> modes() const override { return {Corvane::Singlemode, Corvane::Multimode}; }
    QStringList rangeUnits() const override { return {}; }
    /// A power action's end of the scan, as the concrete devices run it.
    bool endScanNow() { return endScanAtOnce(); }

protected:
    bool performReset() override { return true; }
    bool performSleep() override { return true; }
    bool performWakeup() override { return true; }
    bool performShutdown() override { return true; }
    bool performKill() override { return true; }

private:
    Corvane::AbstractOtdrController* m_controller;
};

/**
 * Runs one scan as the scan thread does: takes the scanner's scanning mutex
 * (try-lock), calls start() and, when it started, runs an event loop until
 * the scanner finishes or aborts; then gives the scanner and the controller
 * back to the thread that made the harness. Both must have no parent.
 */
class ScanHarness : public QThread
{
    Q_OBJECT

public:
    ScanHarness(Corvane::AbstractOtdrScanner* scanner, Corvane::AbstractOtdrController* controller)
        : m_scanner(scanner)
        , m_controller(controller)
        , m_home(QThread::currentThread())
    {
        connect(scanner, SIGNAL(scanningFinished(Corvane::Trace::Data,Trace*)), this, SLOT(quit()),
                Qt::DirectConnection);
        connect(scanner, SIGNAL(scanningAborted(Corvane::Trace::Data,Trace*)), this, SLOT(quit()),
                Qt::DirectConnection);
    }
    ~ScanHarness() override { wait(10000); }

    /// Moves both objects here and starts the thread.
    void begin()
    {
        m_scanner->moveToThread(this);
        m_controller->moveToThread(this);
        start();
    }
    /// -1 until start() has returned, then 0 or 1.
    int started() const { return m_started.loadAcquire(); }

protected:
    void run() override
    {
        {
            std::unique_lock<QRecursiveMutex> lock(*m_scanner->scanningMutex(), std::try_to_lock);
            const bool started = lock.owns_lock() && m_scanner->start();
            m_started.storeRelease(started ? 1 : 0);
            if (started)
                exec();
        }
        m_scanner->moveToThread(m_home);
        m_controller->moveToThread(m_home);
    }

private:
    Corvane::AbstractOtdrScanner* m_scanner;
    Corvane::AbstractOtdrController* m_controller;
    QThread* m_home;
    QAtomicInt m_started{-1};
};
