#pragma once
// Thread: made on the test's thread; dataAvailable() runs in the scan thread.

#include "corvane/lib/device/otdr/scanner/ManualOtdrScanner.h"

#include <QAtomicInt>
#include <QMutex>
#include <QMutexLocker>
#include <QWaitCondition>

/// A manual scanner whose acquisitions wait in the scan thread until the
/// test opens its gate: a scan that hangs for as long as the test wants.
class GatedScanner : public Corvane::ManualOtdrScanner
{
public:
    using ManualOtdrScanner::ManualOtdrScanner;
    bool isWaiting() const { return m_waiting.loadAcquire() != 0; }
    void open()
    {
        QMutexLocker locker(&m_gateMutex);
        m_open = true;
        m_opened.wakeAll();
    }

protected:
    void dataAvailable() override
    {
        {
            QMutexLocker locker(&m_gateMutex);
            m_waiting.storeRelease(1);
            while (!m_open)
                m_opened.wait(&m_gateMutex);
        }
        ManualOtdrScanner::dataAvailable();
    }

private:
    QAtomicInt m_waiting;
    QMutex m_gateMutex; // guards m_open
    QWaitCondition m_opened;
    bool m_open = false;
};
