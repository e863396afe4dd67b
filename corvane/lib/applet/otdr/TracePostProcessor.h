#pragma once
// Thread: the thread that calls process() (the GUI thread in the OTDR applet).

#include "corvane/CorvaneExport.h"

#include <QObject>
#include <QPointer>

namespace Corvane {

class Trace;

/**
 * Base of a processing step applied to a finished trace before analysis.
 *
 * process() runs synchronously on the caller's thread: it holds the trace,
 * emits started(trace), calls run() (only for a non-null trace), emits
 * finished(trace) and lets the trace go. While a trace is held a second
 * process() or processQuietly() (from a nested event loop) does nothing.
 * abort() (for example from a nested event loop inside run()) calls quit(),
 * emits aborted(trace) and lets the trace go at once; the process() call
 * still running then emits finished() for its own trace when run() returns.
 *
 * Subclasses put the work in run() on trace(); they read trace() once at the
 * start of run(), since an abort clears it. A trace destroyed during run()
 * is let go: trace() is then null and finished() carries null.
 */
class CORVANE_EXPORT TracePostProcessor : public QObject
{
    Q_OBJECT

public:
    explicit TracePostProcessor(QObject* parent = nullptr);
    ~TracePostProcessor() override;

    /// The trace being processed; null when idle.
    Trace* trace() const { return m_trace.data(); }
    /// A trace is being processed.
    bool isProcessing() const { return !m_trace.isNull(); }

signals:
    void started(Corvane::Trace* trace);
    void finished(Corvane::Trace* trace);
    void aborted(Corvane::Trace* trace);

public slots:
    void process(Corvane::Trace* trace);
    /// process() without the started and finished signals.
    void processQuietly(Corvane::Trace* trace);
    /// Stops the trace being processed; nothing when idle.
    void abort();

protected:
    virtual void run();
    /// Tells a running run() to stop early.
    virtual void quit();

    void setTrace(Trace* trace);

private:
    QPointer<Trace> m_trace; // null when idle
};

} // namespace Corvane
