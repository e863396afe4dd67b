/*
 * Carries one trace at a time from analyze() through the run() of a subclass to finish(). m_state
 * guards the path: a request made while it is not Idle is dropped. The event factory follows
 * m_trace through setTrace(), so it is bound before run() and let go in finish().
 */
#include "corvane/lib/trace/TraceAnalyzer.h"

#include "corvane/lib/trace/EventFactory.h"
#include "corvane/lib/trace/EventTable.h"
#include "corvane/lib/trace/Trace.h"

namespace Corvane {

TraceAnalyzer::TraceAnalyzer(QObject* parent)
    : QObject(parent)
{
    registerTraceMetaTypes();
}

TraceAnalyzer::~TraceAnalyzer() = default;

Trace* TraceAnalyzer::trace() const
{
    return m_trace.data();
}

void TraceAnalyzer::setTrace(Trace* trace)
{
    if (m_trace.data() != trace)
        m_trace = trace;
    if (m_eventFactory)
        m_eventFactory->setTrace(m_trace.data());
}

void TraceAnalyzer::setEventFactory(AbstractEventFactory* factory)
{
    if (factory == m_eventFactory)
        return;
    if (m_eventFactory)
        m_eventFactory->setTrace(nullptr);
    m_eventFactory = factory;
    if (m_eventFactory)
        m_eventFactory->setTrace(m_trace.data());
}

void TraceAnalyzer::analyze(Trace* trace)
{
    if (!trace || isAnalyzing())
        return;
    trace->eventTable()->clear();
    setTrace(trace);
    m_state = Requested;
    m_aborted = false;
    m_failureReason.clear();
    run();
}

void TraceAnalyzer::abort()
{
    if (!isAnalyzing())
        return;
    // Set before quit(), because quit() may call finish() at once and finish() reads the flag.
    m_aborted = true;
    quit();
}

void TraceAnalyzer::run()
{
    start();
    finish(false);
}

void TraceAnalyzer::quit()
{
    finish(false);
}

void TraceAnalyzer::start()
{
    m_state = Running;
    emit started(m_trace.data());
}

void TraceAnalyzer::fail(const QString& reason)
{
    m_failureReason = reason;
    finish(false);
}

void TraceAnalyzer::finish(bool ok)
{
    // An aborted analysis leaves no events behind, whatever the subclass
    // reports: its table may hold a partial result.
    const bool success = ok && !m_aborted;
    if (success || m_aborted)
        m_failureReason.clear();
    if (Trace* t = m_trace.data()) {
        if (success)
            t->eventTable()->applyLaunchDistance();
        else
            t->eventTable()->clear();
    }
    // Copied because setTrace(nullptr) empties m_trace. The state is Idle before the signal goes
    // out, so a slot of finished() can call analyze() for the next trace.
    const QPointer<Trace> finishedTrace = m_trace;
    m_state = Idle;
    setTrace(nullptr);
    emit finished(finishedTrace.data(), success);
}

} // namespace Corvane
