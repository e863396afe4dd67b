#pragma once
// Thread: constructed on the GUI thread, then moved to a thread of its own
// whose started() signal runs start(); stop() may be called from any thread.

#include "corvane/CorvaneExport.h"

#include <QAtomicInt>
#include <QObject>
#include <QRecursiveMutex>

#include <memory>

namespace Corvane {

class GpioLine;

/**
 * Turns a GPIO input line into the signal interrupted(identifier): the line
 * is prepared in the constructor (sysfs export, direction "in", edge), then
 * start() waits for edges without a time-out of its own and emits once per
 * wake-up after which the line reads '1'. stop() wakes the wait from any
 * thread; no signal is emitted after stop() has returned.
 */
class CORVANE_EXPORT InterruptMonitor : public QObject
{
    Q_OBJECT

public:
    enum Edge { Rising = 1, Falling = 2 };
    Q_DECLARE_FLAGS(Edges, Edge)
    Q_FLAG(Edges)

    InterruptMonitor(int gpio, Edges edges, QObject* parent = nullptr);
    explicit InterruptMonitor(int gpio, QObject* parent = nullptr);
    /// Closes the value file and gives the line back (sysfs: unexport). The loop must have ended.
    ~InterruptMonitor() override;

    int gpio() const { return m_gpio; }
    void setIdentifier(int identifier) { m_identifier = identifier; }
    int identifier() const { return m_identifier; }
    bool isRunning() const { return m_running.loadAcquire() != 0; }
    /// The line's place ("/sys/class/gpio/gpio" and the number, under TESSARY_ROOT when set).
    QByteArray gpioPath() const;

public slots:
    /// Runs the wait loop in the calling thread; returns when stop() ends it.
    void start();
    /// Ends the wait loop; safe from any thread. A stop before start() ends the next start() at once.
    void stop();

signals:
    void interrupted(int identifier);

private:
    void initialise(Edges edges);
    void wake();
    void drainWake();

    int m_valueFile = -1; // the line's descriptor, owned by m_line
    QAtomicInt m_running;
    int m_gpio;
    int m_identifier = 0;
    std::unique_ptr<GpioLine> m_line;
    int m_wakeFile = -1; // eventfd that stop() writes to end the wait
    QRecursiveMutex m_stateMutex; // guards m_inLoop, m_stopPending and the check-and-emit step
    bool m_inLoop = false;
    bool m_stopPending = false;
};

} // namespace Corvane

Q_DECLARE_OPERATORS_FOR_FLAGS(Corvane::InterruptMonitor::Edges)
