#pragma once
// Thread: made on the test's thread; dataAvailable() runs in the scan thread.

#include "corvane/lib/device/otdr/scanner/ManualOtdrScanner.h"

#include <QAtomicInt>
#include <QMutex>
#include <QMutexLocker>
#include <QWaitCondition>

/// A manual scanner that waits in the scan thread, in its preparation or at
/// its acquisitions, until the test opens its gate: a scan that hangs for as
/// long as the test wants.
class GatedScanner : public Corvane::ManualOtdrScanner
{
public:
    enum Gate { AtAcquisition, AtPreparation };

    explicit GatedScanner(QObject* parent, Gate gate = AtAcquisition)
        : ManualOtdrScanner(parent)
        , m_gate(gate)
    {
    }
    bool isWaiting() const { return m_waiting.loadAcquire() != 0; }
    void open()
    {
        QMutexLocker locker(&m_gateMutex);
        m_open = true;
        m_opened.wakeAll();
    }

protected:
    bool prepareToStart() override
    {
        if (m_gate == AtPreparation)
            waitForTheGate();
        return ManualOtdrScanner::prepareToStart();
    }

    void dataAvailable() override
    {
        if (m_gate == AtAcquisition)
            waitForTheGate();
        ManualOtdrScanner::dataAvailable();
    }

private:
    void waitForTheGate()
    {
        QMutexLocker locker(&m_gateMutex);
        m_waiting.storeRelease(1);
        while (!m_open)
            m_opened.wait(&m_gateMutex);
    }

    const Gate m_gate;
    QAtomicInt m_waiting;
    QMutex m_gateMutex; // guards m_open
    QWaitCondition m_opened;
    bool m_open = false;
};
