#pragma once
// Thread: a processor runs on the thread of the manager that calls it (the
// scan thread); its options may be set from the GUI thread.

#include "corvane/CorvaneExport.h"
#include "corvane/lib/trace/Trace.h"

#include <QString>

#include <atomic>

namespace Corvane {

/**
 * The contract of a trace processor: it reads its input buffer, writes its
 * output buffer and may read and update the trace's header. It never stores
 * samples in the trace; the processor manager does that with the vector
 * outputData() names after process() returned.
 *
 * Buffers are views: a buffer neither owns its vector nor follows it when it
 * reallocates. A processor that resizes its output vector refreshes the
 * buffer's data pointer at once (setOutputData on the same vector).
 *
 * Ownership: whoever builds a processor deletes it; a manager never does.
 */
class CORVANE_EXPORT AbstractOtdrProcessor
{
public:
    /// A non-owning view on one sample vector.
    struct Buffer
    {
        Trace::Data* array = nullptr;
        /// The vector's first sample when the buffer was set.
        float* data = nullptr;
    };

    AbstractOtdrProcessor();
    virtual ~AbstractOtdrProcessor();
    AbstractOtdrProcessor(const AbstractOtdrProcessor&) = delete;
    AbstractOtdrProcessor& operator=(const AbstractOtdrProcessor&) = delete;

    /// Any thread; a change applies from the next processing.
    bool isEnabled() const { return m_enabled.load(std::memory_order_relaxed); }
    void setEnabled(bool enabled) { m_enabled.store(enabled, std::memory_order_relaxed); }

    void setInputData(Trace::Data* data);
    Trace::Data* inputData() const { return input.array; }
    void setOutputData(Trace::Data* data);
    Trace::Data* outputData() const { return output.array; }

    void setName(const QString& name) { m_name = name; }
    QString name() const { return m_name; }

    /// Exchanges the input and the output buffer.
    void swap();

    /// Reads the input, writes the output; called with the manager's mutex held.
    virtual void process(Trace* trace) = 0;

protected:
    Buffer input;
    Buffer output;

private:
    std::atomic<bool> m_enabled{true};
    QString m_name;
};

} // namespace Corvane
