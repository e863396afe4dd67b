#pragma once
// Thread: made on the GUI thread, then lives on the OTDR device's scan thread
// for the device's life; the processor setters may be called from any thread.

#include "corvane/CorvaneExport.h"
#include "corvane/lib/trace/Trace.h"

#include <QObject>
#include <QRecursiveMutex>

namespace Corvane {

class AbstractOtdrProcessor;

/**
 * Hands the scanner's raw samples to the processor registered for the
 * occasion (update, finish, abort), stores the processor's result in the
 * trace and announces the trace.
 *
 * The output vector is kept from one processing to the next: before each
 * processing only its size follows the input, so a processor finds its
 * previous result there. Without an enabled processor the raw samples are
 * stored as they are. A null trace is neither processed nor touched, but the
 * signal is emitted with it.
 *
 * Lock order: the manager's mutex, then the trace's mutex (taken by
 * Trace::setData); the signals are emitted with the manager's mutex held.
 * The manager never deletes a processor.
 */
class CORVANE_EXPORT OtdrProcessorManager : public QObject
{
    Q_OBJECT

public:
    explicit OtdrProcessorManager(QObject* parent = nullptr);
    ~OtdrProcessorManager() override;

    void setUpdateProcessor(AbstractOtdrProcessor* processor);
    AbstractOtdrProcessor* updateProcessor() const;
    void setFinishProcessor(AbstractOtdrProcessor* processor);
    AbstractOtdrProcessor* finishProcessor() const;
    void setAbortProcessor(AbstractOtdrProcessor* processor);
    AbstractOtdrProcessor* abortProcessor() const;

    /// Copies @p data into the input vector (unless it is that vector) and
    /// sizes the output vector to it, keeping its values.
    void prepareForProcessing(const Trace::Data& data, Trace* trace);
    /// Stores @p data in @p trace when there is one.
    void completeProcessing(const Trace::Data& data, Trace* trace);

    /// The manager's own vectors; for the scan thread only.
    const Trace::Data& input() const { return m_input; }
    const Trace::Data& output() const { return m_output; }

public slots:
    void processUpdate(const Corvane::Trace::Data& data, Trace* trace, int current, int total);
    void processFinish(const Corvane::Trace::Data& data, Trace* trace);
    void processAbort(const Corvane::Trace::Data& data, Trace* trace);

signals:
    void updateProcessed(Trace* trace, int current, int total);
    void finishProcessed(Trace* trace);
    void abortProcessed(Trace* trace);

private:
    void run(AbstractOtdrProcessor* processor, const Trace::Data& data, Trace* trace);

    mutable QRecursiveMutex m_mutex; // guards the processor pointers and both vectors
    AbstractOtdrProcessor* m_updateProcessor = nullptr;
    AbstractOtdrProcessor* m_finishProcessor = nullptr;
    AbstractOtdrProcessor* m_abortProcessor = nullptr;
    Trace::Data m_input;
    Trace::Data m_output;
};

} // namespace Corvane
