#pragma once
// Thread: any.

#include "corvane/lib/device/otdr/scanner/AbstractOtdrScanner.h"

#include <mutex>

namespace Corvane {

/**
 * Holds a scanner's property mutex and scanning mutex, taken in that order,
 * for a setter. It never waits for the scanning mutex while it holds the
 * property mutex, so a scan thread that holds the scanning mutex can still
 * read properties while a setter waits for the scan to end.
 */
class ScopedPropertyLock
{
public:
    explicit ScopedPropertyLock(const AbstractOtdrScanner* scanner)
        : m_property(*scanner->propertyMutex(), std::defer_lock)
        , m_scanning(*scanner->scanningMutex(), std::defer_lock)
    {
        for (;;) {
            m_property.lock();
            if (m_scanning.try_lock())
                return;
            m_property.unlock();
            std::lock_guard<QRecursiveMutex> waitForTheScan(*scanner->scanningMutex());
        }
    }

private:
    std::unique_lock<QRecursiveMutex> m_property;
    std::unique_lock<QRecursiveMutex> m_scanning;
};

} // namespace Corvane
