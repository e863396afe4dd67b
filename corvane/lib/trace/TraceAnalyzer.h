#pragma once
// Thread: lives on the GUI thread; every operation, signal and event-table
// change happens there. No lock.

#include "corvane/CorvaneExport.h"

#include <QObject>
#include <QPointer>

namespace Corvane {

class AbstractEventFactory;
class Trace;

/**
 * The driver of event analysis: takes one trace at a time, clears its event
 * table, runs the detection algorithm of a subclass and reports the end.
 *
 * Contract for subclasses (the analysis plug-in):
 * - run() is called by analyze() with the trace and the event factory bound
 *   and state() at 1. It calls start() when the work begins, places events
 *   into the trace's event table (through eventFactory() if it wishes), reads
 *   the thresholds, watches isAborted(), and ends every analysis with exactly
 *   one call of finish(bool). It may return early and finish later, but
 *   finish() must be called on the analyzer's thread.
 * - quit() is called by abort(); it stops the work, which then ends with its
 *   one finish(). An aborted analysis reports false and leaves an empty
 *   event table, whatever flag the subclass passes.
 * The analyzer owns neither the trace nor the event factory.
 */
class CORVANE_EXPORT TraceAnalyzer : public QObject
{
    Q_OBJECT

public:
    enum State { Idle = 0, Requested = 1, Running = 2 };

    explicit TraceAnalyzer(QObject* parent = nullptr);
    ~TraceAnalyzer() override;

    int state() const { return m_state; }
    bool isAnalyzing() const { return m_state != Idle; }
    bool isAborted() const { return m_aborted; }
    /// Why the last analysis refused its trace, for people; empty after a
    /// success, an abort, or a refusal that gave no reason.
    QString failureReason() const { return m_failureReason; }

    Trace* trace() const;
    AbstractEventFactory* eventFactory() const { return m_eventFactory; }
    /// The old factory lets go of the trace; the new one gets the current trace.
    void setEventFactory(AbstractEventFactory* factory);

    float reflectiveLossThreshold() const { return m_reflectiveLossThreshold; }
    void setReflectiveLossThreshold(float dB) { m_reflectiveLossThreshold = dB; }
    float reflectanceThreshold() const { return m_reflectanceThreshold; }
    void setReflectanceThreshold(float dB) { m_reflectanceThreshold = dB; }
    float nonreflectiveLossThreshold() const { return m_nonreflectiveLossThreshold; }
    void setNonreflectiveLossThreshold(float dB) { m_nonreflectiveLossThreshold = dB; }

public slots:
    /// Clears the trace's event table and runs the analysis; ignored for a
    /// null trace and while an analysis is under way.
    void analyze(Corvane::Trace* trace);
    /// Stops a running analysis; nothing while idle.
    void abort();

signals:
    void started(Corvane::Trace* trace);
    void finished(Corvane::Trace* trace, bool success);

protected:
    /// The detection algorithm; the base calls start() and finish(false).
    virtual void run();
    /// Stops the work; the base calls finish(false).
    virtual void quit();

    /// The subclass's announcement that its work has begun (emits started).
    void start();
    /// Ends the analysis: keeps the events (applying the launch distance) on
    /// success, empties the event table on failure or abort, lets go of the
    /// trace and emits finished.
    void finish(bool ok);
    /// finish(false) for a trace the algorithm cannot analyse, with the
    /// reason people are shown.
    void fail(const QString& reason);
    void setTrace(Trace* trace);

private:
    QPointer<Trace> m_trace;
    AbstractEventFactory* m_eventFactory = nullptr;
    int m_state = Idle;
    bool m_aborted = false;
    QString m_failureReason;
    float m_reflectiveLossThreshold = 0.01f;
    float m_reflectanceThreshold = -65.0f;
    float m_nonreflectiveLossThreshold = 0.01f;
};

} // namespace Corvane
