#pragma once
// Thread: GUI thread.

#include <atomic>
#include <cstddef>
#include <functional>

namespace Tessary {

/**
 * Heap memory for the start-up, brought in while the GUI thread waits.
 *
 * The start-up allocates several megabytes after the OTDR module's settle
 * wait: the applets' screens, the style sheets, the images and the windows'
 * backing stores. The first write to each fresh page of the heap is a page
 * fault, and on some machines (virtual ones above all) that fault costs more
 * than the work done on the page. The reserve grows the heap by its size at
 * once, and from start() on it is the wait work of the fixed waits
 * (Corvane::setWaitWork()): while the GUI thread sits in a long one, a helper
 * thread brings the pages of the reserve in, so that what the start-up
 * allocates next is carved from pages already in place.
 *
 * The helper reads and writes no byte of the heap: it asks the kernel to
 * bring the pages in (MADV_POPULATE_WRITE, a fraction of a fault per page),
 * so a page that malloc has handed out meanwhile, to any thread, is its
 * owner's alone. A kernel that cannot do that (before Linux 5.14) leaves the
 * pages to their first write. Until finish() the heap is never trimmed, so every
 * page of the reserve stays mapped; from then on it trims down to
 * kTrimThreshold of free top.
 *
 * The allocator's mmap threshold is the program's from the reserve on:
 * blocks up to kMmapThreshold come from the heap, the backing stores
 * included. glibc would raise its own threshold there after the first such
 * block is freed; a fixed value stops that adjustment, so it is given here.
 *
 * What the start-up allocates before its first long wait comes from the
 * reserve too, and no wait has touched it yet: the constructor brings the
 * first pages of the reserve in at once, in one request to the kernel
 * (MADV_POPULATE_WRITE), which costs a fraction of a fault per page. Where
 * the kernel cannot do that, those pages are left to the wait work like the
 * rest.
 *
 * The fixed waits take one wait work: other start-up work that fits the
 * first long wait is handed to start() and done there, before the touching.
 *
 * Where the heap is not glibc's contiguous one (another C library, a
 * sanitizer's allocator, a heap that could not grow in place) the reserve
 * touches nothing and its range is empty.
 */
class StartupHeapReserve
{
public:
    static constexpr std::size_t kMmapThreshold = 4u << 20;
    static constexpr std::size_t kTrimThreshold = 8u << 20;

    /// Grows the heap by @p size, rounded up to whole mebibytes, and brings
    /// the first @p atOnce bytes of it in at once (whole pages, at most the
    /// reserve).
    explicit StartupHeapReserve(std::size_t size, std::size_t atOnce = 0);
    ~StartupHeapReserve() { finish(); }

    StartupHeapReserve(const StartupHeapReserve&) = delete;
    StartupHeapReserve& operator=(const StartupHeapReserve&) = delete;

    /// Becomes the fixed waits' wait work (once). @p first, when given, is
    /// other work for the first long wait: it is done once, on the helper,
    /// before any page is touched, and it runs to its end whatever the
    /// wait's length. Nothing happens when the range is empty and there is
    /// no @p first.
    void start(std::function<void()> first = {});

    /// No longer the wait work; the heap trims again.
    void finish();

    /// The pages of the reserve: [begin, end), both page-aligned; empty when
    /// the heap is not one the reserve can work on.
    const char* begin() const { return m_begin; }
    const char* end() const { return m_end; }

private:
    void work(const std::atomic<bool>& stop);
    void touch(const std::atomic<bool>& stop);

    char* m_begin = nullptr;
    char* m_end = nullptr;
    char* m_next = nullptr; // the first page neither brought in nor touched yet
    std::function<void()> m_first; // until it is done
    bool m_registered = false;
    bool m_finished = false;
};

} // namespace Tessary
