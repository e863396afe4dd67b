/*
 * Turns one delivery of raw samples into a finished trace: a slot picks its processor, run()
 * copies the samples into the input vector, points the processor's buffers at the two member
 * vectors and lets it work, and the result goes into the trace before the signal goes out. The
 * slots hold the mutex from the choice of the processor to the end of the emit, so a setter called
 * from another thread waits until that processing is over.
 */
#include "corvane/lib/device/otdr/processor/OtdrProcessorManager.h"

#include "corvane/lib/core/Log.h"
#include "corvane/lib/device/otdr/processor/AbstractOtdrProcessor.h"

#include <QMutexLocker>

namespace Corvane {

OtdrProcessorManager::OtdrProcessorManager(QObject* parent)
    : QObject(parent)
{
    // The signals and slots name the trace type as "Trace*" and the samples
    // by their full name; queued connections need both registered.
    qRegisterMetaType<Corvane::Trace*>("Trace*");
    qRegisterMetaType<Corvane::Trace::Data>("Corvane::Trace::Data");
}

OtdrProcessorManager::~OtdrProcessorManager() = default;

void OtdrProcessorManager::setUpdateProcessor(AbstractOtdrProcessor* processor)
{
    QMutexLocker locker(&m_mutex);
    m_updateProcessor = processor;
}

AbstractOtdrProcessor* OtdrProcessorManager::updateProcessor() const
{
    QMutexLocker locker(&m_mutex);
    return m_updateProcessor;
}

void OtdrProcessorManager::setFinishProcessor(AbstractOtdrProcessor* processor)
{
    QMutexLocker locker(&m_mutex);
    m_finishProcessor = processor;
}

AbstractOtdrProcessor* OtdrProcessorManager::finishProcessor() const
{
    QMutexLocker locker(&m_mutex);
    return m_finishProcessor;
}

void OtdrProcessorManager::setAbortProcessor(AbstractOtdrProcessor* processor)
{
    QMutexLocker locker(&m_mutex);
    m_abortProcessor = processor;
}

AbstractOtdrProcessor* OtdrProcessorManager::abortProcessor() const
{
    QMutexLocker locker(&m_mutex);
    return m_abortProcessor;
}

// Locks again although run() is called with the mutex held; this relies on the mutex being
// recursive.
void OtdrProcessorManager::prepareForProcessing(const Trace::Data& data, Trace* trace)
{
    Q_UNUSED(trace)
    QMutexLocker locker(&m_mutex);
    // A caller may pass input() itself, whose samples are already in place.
    if (&data != &m_input)
        m_input = data;
    m_output.resize(m_input.size());
}

void OtdrProcessorManager::completeProcessing(const Trace::Data& data, Trace* trace)
{
    if (trace)
        trace->setData(data);
}

void OtdrProcessorManager::run(AbstractOtdrProcessor* processor, const Trace::Data& data, Trace* trace)
{
    if (!trace)
        return;
    // Nothing measured (a scan aborted before its first acquisition): there
    // is nothing to process.
    if (!processor || !processor->isEnabled() || data.isEmpty()) {
        completeProcessing(data, trace);
        return;
    }
    prepareForProcessing(data, trace);
    // Set anew for each processing, after the resize: the copy or the resize may have moved the
    // samples, and a processor may have swapped its buffers last time.
    processor->setInputData(&m_input);
    processor->setOutputData(&m_output);
    processor->process(trace);
    CORVANE_CHECK(processor->outputData(), "device-otdr", return);
    // Asks the processor instead of taking m_output: after a swap() the result lies in the other
    // vector.
    completeProcessing(*processor->outputData(), trace);
}

void OtdrProcessorManager::processUpdate(const Trace::Data& data, Trace* trace, int current, int total)
{
    QMutexLocker locker(&m_mutex);
    CLOG(TRACE, "device-otdr") << "processUpdate" << current << "of" << total;
    run(m_updateProcessor, data, trace);
    // A directly connected receiver on this thread may call the setters here, since the mutex is
    // recursive.
    emit updateProcessed(trace, current, total);
}

void OtdrProcessorManager::processFinish(const Trace::Data& data, Trace* trace)
{
    QMutexLocker locker(&m_mutex);
    CLOG(TRACE, "device-otdr") << "processFinish";
    run(m_finishProcessor, data, trace);
    emit finishProcessed(trace);
}

void OtdrProcessorManager::processAbort(const Trace::Data& data, Trace* trace)
{
    QMutexLocker locker(&m_mutex);
    CLOG(TRACE, "device-otdr") << "processAbort";
    run(m_abortProcessor, data, trace);
    emit abortProcessed(trace);
}

} // namespace Corvane
