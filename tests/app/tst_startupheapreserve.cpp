// The start-up's heap reserve: its first part is present at once, its pages
// are all present once touched, what is stored in them is left as it was,
// later blocks are carved from them, the heap is not trimmed under the
// reserve until it is finished, and the work handed to it for the first long
// wait is done there once, before the touching.

#include "tessary/app/StartupHeapReserve.h"

#include "corvane/lib/core/FixedWait.h"

#include <QtTest>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define SANITIZED_HEAP 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SANITIZED_HEAP 1
#endif

namespace {

using Tessary::StartupHeapReserve;

constexpr std::size_t kMiB = 1u << 20;

std::uintptr_t pageSize()
{
    return std::uintptr_t(::sysconf(_SC_PAGESIZE));
}

// How many pages of [begin, end) are not in memory; -1 when mincore fails.
long absentPages(const void* begin, const void* end)
{
    const std::uintptr_t page = pageSize();
    const std::uintptr_t from = reinterpret_cast<std::uintptr_t>(begin) & ~(page - 1);
    const std::uintptr_t to = reinterpret_cast<std::uintptr_t>(end);
    std::vector<unsigned char> present((to - from + page - 1) / page);
    if (::mincore(reinterpret_cast<void*>(from), to - from, present.data()) != 0)
        return -1;
    long absent = 0;
    for (unsigned char p : present)
        absent += (p & 1) ? 0 : 1;
    return absent;
}

// Whether @p block lies in the reserve; the first block carved from it may
// begin in the part page before it, where the heap's top began.
bool inside(const StartupHeapReserve& reserve, const void* block, std::size_t size)
{
    const char* at = static_cast<const char*>(block);
    return at + pageSize() > reserve.begin() && at + size <= reserve.end();
}

// A block of @p size allocated and freed again, at the heap's top when it
// comes from there. The pointer goes through a volatile, or the compiler
// would drop the pair.
void allocateAndFree(std::size_t size)
{
    void* volatile block = std::malloc(size);
    std::free(block);
}

// Whether this kernel fills a range's page table on request
// (MADV_POPULATE_WRITE, Linux 5.14 and later).
bool kernelBringsPagesIn()
{
#ifdef MADV_POPULATE_WRITE
    const int advice = MADV_POPULATE_WRITE;
#else
    const int advice = 23;
#endif
    const std::size_t size = pageSize();
    void* page = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED)
        return false;
    const bool done = ::madvise(page, size, advice) == 0;
    ::munmap(page, size);
    return done;
}

// Long fixed waits of this (the GUI) thread, which run the reserve's wait
// work on its helper, until @p done holds; false when it never does.
template <typename Done>
bool waitUntil(Done done)
{
    for (int i = 0; i < 200 && !done(); ++i)
        Corvane::fixedWait(Corvane::kWaitWorkMinimum);
    return done();
}

} // namespace

class TestStartupHeapReserve : public QObject
{
    Q_OBJECT

private:
    // The reserve works on glibc's heap; under a sanitizer's allocator it
    // must stand aside.
    bool workable(const StartupHeapReserve& reserve)
    {
#ifdef SANITIZED_HEAP
        [&] { QCOMPARE(reserve.begin(), reserve.end()); }();
        return false;
#elif defined(__GLIBC__)
        [&] { QVERIFY(reserve.end() > reserve.begin()); }();
        return reserve.end() > reserve.begin();
#else
        return reserve.end() > reserve.begin();
#endif
    }

private slots:
    void firstPagesAreInPlaceAtOnce()
    {
        if (!kernelBringsPagesIn())
            QSKIP("the kernel cannot bring pages in at once");
        // The first test, so that the heap grows for the reserve: its pages
        // are all new. The reserves of these tests stay below the trim
        // threshold, so that none is trimmed under the next.
        constexpr std::size_t kSize = 6 * kMiB;
        constexpr std::size_t kAtOnce = 2 * kMiB;
        StartupHeapReserve reserve(kSize, kAtOnce);
        if (!workable(reserve))
            QSKIP("the heap is not glibc's own here");
        QCOMPARE(absentPages(reserve.begin(), reserve.begin() + kAtOnce), 0L);
        // Behind it only the allocator's block headers were written, one page
        // in each mebibyte the reserve grew by.
        const long behind = long((reserve.end() - reserve.begin() - kAtOnce) / pageSize());
        QVERIFY(absentPages(reserve.begin() + kAtOnce, reserve.end()) >= behind - long(kSize / kMiB));

        // The wait work carries on behind that part.
        reserve.start();
        QVERIFY(waitUntil([&] { return absentPages(reserve.begin(), reserve.end()) == 0; }));
    }

    void atOnceLargerThanTheReserveBringsAllOfItIn()
    {
        if (!kernelBringsPagesIn())
            QSKIP("the kernel cannot bring pages in at once");
        // Larger than the reserve before: its last pages are new.
        StartupHeapReserve reserve(7 * kMiB, 64 * kMiB);
        if (!workable(reserve))
            QSKIP("the heap is not glibc's own here");
        QCOMPARE(absentPages(reserve.begin(), reserve.end()), 0L);
        // The heap still works from there.
        void* block = std::malloc(64 * 1024);
        QVERIFY(block);
        QVERIFY(inside(reserve, block, 64 * 1024));
        std::free(block);
    }

    void touchedPagesArePresentAndKeepTheirBytes()
    {
        StartupHeapReserve reserve(4 * kMiB);
        if (!workable(reserve))
            QSKIP("the heap is not glibc's own here");
        QVERIFY(std::size_t(reserve.end() - reserve.begin()) >= 4 * kMiB - pageSize());
        reserve.start();

        // Carved from the reserve before the touch, and written to.
        constexpr std::size_t kBlock = 256 * 1024;
        auto* block = static_cast<unsigned char*>(std::malloc(kBlock));
        QVERIFY(block);
        QVERIFY(inside(reserve, block, kBlock));
        for (std::size_t i = 0; i < kBlock; ++i)
            block[i] = static_cast<unsigned char>(i * 7 + 3);

        if (!kernelBringsPagesIn())
            QSKIP("the kernel cannot bring pages in");
        QVERIFY(waitUntil([&] { return absentPages(reserve.begin(), reserve.end()) == 0; }));
        bool same = true;
        for (std::size_t i = 0; i < kBlock && same; ++i)
            same = block[i] == static_cast<unsigned char>(i * 7 + 3);
        QVERIFY2(same, "the touch changed what the block held");

        // A block asked for later is in place before it is written.
        void* later = std::malloc(kBlock);
        QVERIFY(inside(reserve, later, kBlock));
        const char* laterPages = static_cast<char*>(later) + pageSize();
        QCOMPARE(absentPages(laterPages, laterPages + kBlock - pageSize()), 0L);
        std::free(later);
        std::free(block);
    }

    void firstWorkIsDoneOnceBeforeAnyTouch()
    {
        // Larger than the reserves before, so that its last page is new; the
        // reserve after this one is larger still.
        StartupHeapReserve reserve(12 * kMiB);
        const bool touching = reserve.end() > reserve.begin();
        const char* const last = touching ? reserve.end() - pageSize() : nullptr;
        std::atomic<int> runs{0};
        std::atomic<long> lastAbsentWhenRun{-1};
        reserve.start([&] {
            ++runs;
            if (touching)
                lastAbsentWhenRun = absentPages(last, reserve.end());
        });
        // Done even where the heap is not one the reserve works on.
        QVERIFY(waitUntil([&] {
            return runs.load() > 0 && (!touching || !kernelBringsPagesIn() || absentPages(reserve.begin(), reserve.end()) == 0);
        }));
        QCOMPARE(runs.load(), 1);
        if (touching)
            QCOMPARE(lastAbsentWhenRun.load(), 1L);
        Corvane::fixedWait(Corvane::kWaitWorkMinimum);
        QCOMPARE(runs.load(), 1);
    }

    void firstWorkIsDoneInTheFirstLongWaitOnly()
    {
        StartupHeapReserve reserve(1 * kMiB);
        std::atomic<int> runs{0};
        std::thread::id ranOn;
        reserve.start([&] {
            ranOn = std::this_thread::get_id();
            ++runs;
        });
        Corvane::fixedWait(Corvane::kWaitWorkMinimum);
        QCOMPARE(runs.load(), 1);
        QVERIFY(ranOn != std::this_thread::get_id());
        // Not again in the next wait.
        Corvane::fixedWait(Corvane::kWaitWorkMinimum);
        QCOMPARE(runs.load(), 1);
    }

    void unstartedReserveTouchesNothing()
    {
        // Larger than any reserve before, so that the heap grows for it: its
        // last page is new, and nothing has written there.
        StartupHeapReserve reserve(64 * kMiB);
        if (!workable(reserve))
            QSKIP("the heap is not glibc's own here");
        const char* last = reserve.end() - pageSize();
        QCOMPARE(absentPages(last, reserve.end()), 1L);
        Corvane::fixedWait(Corvane::kWaitWorkMinimum);
        QCOMPARE(absentPages(last, reserve.end()), 1L);
    }

    void heapTrimsOnlyAfterFinish()
    {
        // Larger than the trim threshold, so a free at the top would trim.
        StartupHeapReserve reserve(2 * StartupHeapReserve::kTrimThreshold);
        if (!workable(reserve))
            QSKIP("the heap is not glibc's own here");
        reserve.start();
        const void* breakBefore = ::sbrk(0);
        allocateAndFree(64 * 1024);
        QCOMPARE(::sbrk(0), breakBefore);

        reserve.finish();
        allocateAndFree(64 * 1024);
        QVERIFY(::sbrk(0) < breakBefore);
    }
};

QTEST_GUILESS_MAIN(TestStartupHeapReserve)
#include "tst_startupheapreserve.moc"
