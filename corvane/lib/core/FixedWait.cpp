#include "corvane/lib/core/FixedWait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <pthread.h>
#include <sched.h>

namespace Corvane {

namespace {

std::atomic<qint64> s_totalNs{0};

// Set and run on the GUI thread only.
std::function<void(const std::atomic<bool>&)>& waitWork()
{
    static std::function<void(const std::atomic<bool>&)> work;
    return work;
}

bool onGuiThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// The wait work on its helper thread, from the start of a wait to its end.
class WaitHelper
{
public:
    explicit WaitHelper(const std::function<void(const std::atomic<bool>&)>& work)
        : m_work(work)
    {
        // Idle from its first instruction, so it never delays a thread that
        // has something to do; a helper that started at the caller's
        // priority would run on to the next scheduler tick.
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        sched_param param{};
        pthread_attr_setinheritsched(&attributes, PTHREAD_EXPLICIT_SCHED);
        pthread_attr_setschedpolicy(&attributes, SCHED_IDLE);
        pthread_attr_setschedparam(&attributes, &param);
        m_started = pthread_create(&m_thread, &attributes, &WaitHelper::run, this) == 0;
        pthread_attr_destroy(&attributes);
        // Where a thread may not be made with its own policy, it takes the
        // idle one itself.
        if (!m_started) {
            m_idleItself = true;
            m_started = pthread_create(&m_thread, nullptr, &WaitHelper::run, this) == 0;
        }
    }

    ~WaitHelper()
    {
        m_stop.store(true, std::memory_order_relaxed);
        if (m_started)
            pthread_join(m_thread, nullptr);
    }

    WaitHelper(const WaitHelper&) = delete;
    WaitHelper& operator=(const WaitHelper&) = delete;

private:
    static void* run(void* helper)
    {
        auto* self = static_cast<WaitHelper*>(helper);
        if (self->m_idleItself) {
            sched_param param{};
            pthread_setschedparam(pthread_self(), SCHED_IDLE, &param);
        }
        self->m_work(self->m_stop);
        return nullptr;
    }

    const std::function<void(const std::atomic<bool>&)>& m_work;
    std::atomic<bool> m_stop{false};
    pthread_t m_thread{};
    bool m_started = false;
    bool m_idleItself = false;
};

void sleepFor(std::chrono::microseconds duration)
{
    QElapsedTimer clock;
    clock.start();
    QThread::usleep(static_cast<unsigned long>(duration.count()));
    s_totalNs.fetch_add(clock.nsecsElapsed(), std::memory_order_relaxed);
}

} // namespace

void fixedWait(std::chrono::microseconds duration)
{
    // The work is set and read on the GUI thread only.
    if (duration >= kWaitWorkMinimum && onGuiThread() && waitWork()) {
        // The helper is stopped and joined after the pause, outside its time.
        const WaitHelper helper(waitWork());
        sleepFor(duration);
        return;
    }
    sleepFor(duration);
}

std::chrono::microseconds fixedWaitTotal()
{
    return std::chrono::microseconds(s_totalNs.load(std::memory_order_relaxed) / 1000);
}

void setWaitWork(std::function<void(const std::atomic<bool>& stop)> work)
{
    waitWork() = std::move(work);
}

} // namespace Corvane
