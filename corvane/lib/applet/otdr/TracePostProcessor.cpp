#include "corvane/lib/applet/otdr/TracePostProcessor.h"

#include "corvane/lib/trace/Trace.h"

namespace Corvane {

TracePostProcessor::TracePostProcessor(QObject* parent)
    : QObject(parent)
{
}

TracePostProcessor::~TracePostProcessor() = default;

void TracePostProcessor::setTrace(Trace* trace)
{
    m_trace = trace;
}

void TracePostProcessor::process(Trace* trace)
{
    if (isProcessing())
        return;
    // Watched, so that a trace deleted during run() (a nested event loop
    // may delete it) is never handed on as a dangling pointer.
    const QPointer<Trace> guard(trace);
    setTrace(trace);
    emit started(trace);
    if (trace)
        run();
    emit finished(guard.data());
    setTrace(nullptr);
}

void TracePostProcessor::processQuietly(Trace* trace)
{
    if (isProcessing())
        return;
    setTrace(trace);
    if (trace)
        run();
    setTrace(nullptr);
}

void TracePostProcessor::abort()
{
    if (!isProcessing())
        return;
    quit();
    emit aborted(trace());
    setTrace(nullptr);
}

void TracePostProcessor::run()
{
}

void TracePostProcessor::quit()
{
}

} // namespace Corvane
