#include "tessary/app/StartupHeapReserve.h"

#include "corvane/lib/core/FixedWait.h"

#include <QtGlobal>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define TESSARY_SANITIZED_HEAP 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TESSARY_SANITIZED_HEAP 1
#endif

// Linux 5.14 and later; an older kernel refuses it and nothing happens.
#if defined(__linux__) && !defined(MADV_POPULATE_WRITE)
#define MADV_POPULATE_WRITE 23
#endif

// glibc's heap with mallinfo2() (2.33 and later), not under a sanitizer's
// allocator.
#if defined(__GLIBC__) && !defined(TESSARY_SANITIZED_HEAP) \
    && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
#define TESSARY_HEAP_RESERVE 1
#endif

namespace Tessary {

namespace {

constexpr std::size_t kBlock = 1u << 20;
// Brought in per request, so that the end of a wait stops the helper soon.
constexpr std::size_t kTouchChunk = 256u << 10;

std::uintptr_t pageSize()
{
    static const std::uintptr_t size = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    return size;
}

char* pageUp(char* at)
{
    const std::uintptr_t page = pageSize();
    return reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(at) + page - 1) & ~(page - 1));
}

char* pageDown(char* at)
{
    return reinterpret_cast<char*>(reinterpret_cast<std::uintptr_t>(at) & ~(pageSize() - 1));
}

} // namespace

StartupHeapReserve::StartupHeapReserve(std::size_t size, std::size_t atOnce)
{
#ifdef TESSARY_HEAP_RESERVE
    mallopt(M_MMAP_THRESHOLD, int(kMmapThreshold));
    // Never trimmed while the helper may touch the top.
    mallopt(M_TRIM_THRESHOLD, INT_MAX);

    // The blocks come from the top of the heap, which grows for them; freed
    // in turn they join the top again, now that large, and stay mapped.
    const std::size_t count = (size + kBlock - 1) / kBlock;
    std::vector<void*> blocks;
    blocks.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        void* block = std::malloc(kBlock - 64);
        if (!block)
            break;
        blocks.push_back(block);
    }
    if (blocks.empty()) {
        mallopt(M_TRIM_THRESHOLD, int(kTrimThreshold));
        return;
    }
    const std::uintptr_t lowest = reinterpret_cast<std::uintptr_t>(*std::min_element(blocks.begin(), blocks.end()));
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it)
        std::free(*it);

    // The top chunk ends at the break; its size is what mallinfo2() calls
    // the releasable space. The blocks must lie in it, or the heap is not
    // the contiguous one this works on.
    const struct mallinfo2 info = mallinfo2();
    char* const topEnd = static_cast<char*>(::sbrk(0));
    char* const topBegin = topEnd - info.keepcost;
    if (topEnd == reinterpret_cast<char*>(-1) || info.keepcost < kBlock
        || lowest < reinterpret_cast<std::uintptr_t>(topBegin) || lowest >= reinterpret_cast<std::uintptr_t>(topEnd)) {
        mallopt(M_TRIM_THRESHOLD, int(kTrimThreshold));
        return;
    }
    m_begin = pageUp(topBegin);
    m_end = pageDown(topEnd);
    m_next = m_begin;

    // The kernel fills the page table for the whole range in one call, and
    // no byte changes: the range holds nothing but free heap.
#ifdef MADV_POPULATE_WRITE
    const std::size_t span = std::size_t(m_end - m_begin);
    const std::size_t page = pageSize();
    const std::size_t broughtIn = (std::min(atOnce, span) + page - 1) & ~(page - 1);
    if (broughtIn > 0 && ::madvise(m_begin, broughtIn, MADV_POPULATE_WRITE) == 0)
        m_next = m_begin + broughtIn;
#else
    Q_UNUSED(atOnce)
#endif
#else
    Q_UNUSED(size)
    Q_UNUSED(atOnce)
#endif
}

void StartupHeapReserve::start(std::function<void()> first)
{
    if ((m_begin == m_end && !first) || m_registered || m_finished)
        return;
    m_registered = true;
    m_first = std::move(first);
    Corvane::setWaitWork([this](const std::atomic<bool>& stop) { work(stop); });
}

void StartupHeapReserve::work(const std::atomic<bool>& stop)
{
    if (m_first) {
        const std::function<void()> first = std::move(m_first);
        m_first = nullptr;
        first();
    }
    touch(stop);
}

void StartupHeapReserve::touch(const std::atomic<bool>& stop)
{
    // The kernel brings the pages in: the helper never reads or writes a
    // byte of the heap, which malloc may meanwhile hand out to any thread.
    // A kernel that cannot do that leaves the pages to their first write.
#ifdef MADV_POPULATE_WRITE
    while (m_next < m_end && !stop.load(std::memory_order_relaxed)) {
        const std::size_t chunk = std::min<std::size_t>(kTouchChunk, std::size_t(m_end - m_next));
        if (::madvise(m_next, chunk, MADV_POPULATE_WRITE) != 0)
            break;
        m_next += chunk;
    }
#else
    Q_UNUSED(stop)
#endif
}

void StartupHeapReserve::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    if (m_registered)
        Corvane::setWaitWork({});
    m_registered = false;
#ifdef TESSARY_HEAP_RESERVE
    if (m_begin != m_end)
        mallopt(M_TRIM_THRESHOLD, int(kTrimThreshold));
#endif
}

} // namespace Tessary
