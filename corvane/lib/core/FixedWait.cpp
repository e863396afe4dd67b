#include "corvane/lib/core/FixedWait.h"

#include <QElapsedTimer>
#include <QThread>

#include <atomic>

namespace Corvane {

namespace {

std::atomic<qint64> s_totalNs{0};

} // namespace

void fixedWait(std::chrono::microseconds duration)
{
    QElapsedTimer clock;
    clock.start();
    QThread::usleep(static_cast<unsigned long>(duration.count()));
    s_totalNs.fetch_add(clock.nsecsElapsed(), std::memory_order_relaxed);
}

std::chrono::microseconds fixedWaitTotal()
{
    return std::chrono::microseconds(s_totalNs.load(std::memory_order_relaxed) / 1000);
}

} // namespace Corvane
