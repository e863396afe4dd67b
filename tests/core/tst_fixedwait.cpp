// The fixed waits' wait work: it runs on a helper thread beside a long wait
// of the GUI thread and has returned when the wait does; short waits, waits
// of other threads and a cleared work run nothing.

#include "corvane/lib/core/FixedWait.h"

#include <QtTest>

#include <atomic>
#include <thread>

namespace {

// What the work saw: how often it ran, where, and how it ended.
struct WorkLog
{
    std::atomic<int> calls{0};
    std::atomic<bool> onOtherThread{false};
    std::atomic<bool> sawStop{false};
    std::atomic<bool> returned{false};
    std::thread::id caller;
};

std::function<void(const std::atomic<bool>&)> loggedWork(WorkLog& log)
{
    return [&log](const std::atomic<bool>& stop) {
        ++log.calls;
        log.onOtherThread = std::this_thread::get_id() != log.caller;
        while (!stop.load())
            std::this_thread::yield();
        log.sawStop = true;
        log.returned = true;
    };
}

} // namespace

class TestFixedWait : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { Corvane::setWaitWork({}); }

    void workRunsBesideALongGuiWait()
    {
        WorkLog log;
        log.caller = std::this_thread::get_id();
        Corvane::setWaitWork(loggedWork(log));
        const std::chrono::microseconds before = Corvane::fixedWaitTotal();

        Corvane::fixedWait(Corvane::kWaitWorkMinimum);

        QCOMPARE(log.calls.load(), 1);
        QVERIFY(log.onOtherThread);
        QVERIFY(log.sawStop);
        QVERIFY(log.returned);
        QVERIFY(Corvane::fixedWaitTotal() - before >= Corvane::kWaitWorkMinimum);
    }

    void noWorkOutsideLongGuiWaits()
    {
        WorkLog log;
        log.caller = std::this_thread::get_id();
        Corvane::setWaitWork(loggedWork(log));

        // Shorter than the least that runs it.
        Corvane::fixedWait(Corvane::kWaitWorkMinimum - std::chrono::microseconds(1));
        QCOMPARE(log.calls.load(), 0);

        // A long wait of another thread.
        std::thread other([] { Corvane::fixedWait(Corvane::kWaitWorkMinimum); });
        other.join();
        QCOMPARE(log.calls.load(), 0);

        // Cleared.
        Corvane::setWaitWork({});
        Corvane::fixedWait(Corvane::kWaitWorkMinimum);
        QCOMPARE(log.calls.load(), 0);
    }
};

QTEST_GUILESS_MAIN(TestFixedWait)
#include "tst_fixedwait.moc"
