#pragma once
// Thread: used on the thread that runs the analysis or the user interface
// (the trace's thread); no lock of its own.

#include "corvane/CorvaneExport.h"
#include "corvane/lib/trace/Span.h"
#include "corvane/lib/trace/TraceEvent.h"
#include "corvane/lib/trace/TraceMeasurementMode.h"

#include <QPointer>
#include <QVector>

namespace Corvane {

class Trace;

/**
 * How events come into being: the creators prepare a new event (classification,
 * loss method, creation method), the build steps of a subclass place it and
 * measure it on the bound trace.
 *
 * Contract for callers: every creator returns a new event without a QObject
 * parent, owned by the caller until an event table takes it. Locations and
 * span ends are km in the trace's distance mapping. The index forms and the
 * index dispatchers return null without a trace. Measurements that cannot be
 * made (no trace, measuring switched off, no method) are NaN.
 *
 * The named creators (connection, splices, bend, break) set their cause after
 * the build step, so the event keeps the cause its creator names whatever the
 * build step does.
 */
class CORVANE_EXPORT AbstractEventFactory
{
public:
    /// The six settings, as saveState() records them.
    struct State
    {
        QPointer<Trace> trace;
        TraceEvent::CreationMethod creationMethod = TraceEvent::InvalidCreation;
        TraceMeasurementMode reflectiveLossMethod = NoMeasurement;
        TraceMeasurementMode nonreflectiveLossMethod = NoMeasurement;
        bool calculateLossEnabled = true;
        bool calculateReflectanceEnabled = true;
    };

    AbstractEventFactory();
    AbstractEventFactory(TraceEvent::CreationMethod creationMethod, TraceMeasurementMode reflective,
                         TraceMeasurementMode nonreflective);
    virtual ~AbstractEventFactory();

    // Settings
    void setTrace(Trace* trace);
    Trace* trace() const;
    void setCreationMethod(TraceEvent::CreationMethod method) { m_state.creationMethod = method; }
    TraceEvent::CreationMethod creationMethod() const { return m_state.creationMethod; }
    void setReflectiveLossMethod(TraceMeasurementMode method) { m_state.reflectiveLossMethod = method; }
    TraceMeasurementMode reflectiveLossMethod() const { return m_state.reflectiveLossMethod; }
    void setNonreflectiveLossMethod(TraceMeasurementMode method) { m_state.nonreflectiveLossMethod = method; }
    TraceMeasurementMode nonreflectiveLossMethod() const { return m_state.nonreflectiveLossMethod; }
    /// Sets the reflective and the non-reflective loss method.
    void setLossMethod(TraceMeasurementMode method);
    void setCalculateLossEnabled(bool enabled) { m_state.calculateLossEnabled = enabled; }
    bool isCalculateLossEnabled() const { return m_state.calculateLossEnabled; }
    void setCalculateReflectanceEnabled(bool enabled) { m_state.calculateReflectanceEnabled = enabled; }
    bool isCalculateReflectanceEnabled() const { return m_state.calculateReflectanceEnabled; }
    /// Pushes the six settings; restoreState() pops them (nothing when empty).
    void saveState();
    void restoreState();

    // Creators by distance (km)
    TraceEvent* createInitial(float laggingStart, float laggingEnd, float reflectanceLocation);
    TraceEvent* createReflective(float location, float leadingStart, float leadingEnd, float laggingStart,
                                 float laggingEnd, float reflectanceLocation);
    TraceEvent* createConnection(float location, float leadingStart, float leadingEnd, float laggingStart,
                                 float laggingEnd, float reflectanceLocation);
    TraceEvent* createMechanicalSplice(float location, float leadingStart, float leadingEnd, float laggingStart,
                                       float laggingEnd, float reflectanceLocation);
    TraceEvent* createNonreflective(float location, float leadingStart, float leadingEnd, float laggingStart,
                                    float laggingEnd);
    TraceEvent* createFusionSplice(float location, float leadingStart, float leadingEnd, float laggingStart,
                                   float laggingEnd);
    TraceEvent* createBend(float location, float leadingStart, float leadingEnd, float laggingStart,
                           float laggingEnd);
    TraceEvent* createEndOfFiber(float location, float leadingStart, float leadingEnd);
    TraceEvent* createEndOfFiber(float location, float leadingStart, float leadingEnd, float reflectanceLocation);
    TraceEvent* createBreak(float location, float leadingStart, float leadingEnd);

    // Creators by sample index (null without a trace)
    TraceEvent* createInitial(int laggingStart, int laggingEnd, int reflectanceLocation);
    TraceEvent* createReflective(int location, int leadingStart, int leadingEnd, int laggingStart, int laggingEnd,
                                 int reflectanceLocation);
    TraceEvent* createConnection(int location, int leadingStart, int leadingEnd, int laggingStart, int laggingEnd,
                                 int reflectanceLocation);
    TraceEvent* createMechanicalSplice(int location, int leadingStart, int leadingEnd, int laggingStart,
                                       int laggingEnd, int reflectanceLocation);
    TraceEvent* createNonreflective(int location, int leadingStart, int leadingEnd, int laggingStart,
                                    int laggingEnd);
    TraceEvent* createFusionSplice(int location, int leadingStart, int leadingEnd, int laggingStart,
                                   int laggingEnd);
    TraceEvent* createBend(int location, int leadingStart, int leadingEnd, int laggingStart, int laggingEnd);
    TraceEvent* createEndOfFiber(int location, int leadingStart, int leadingEnd);
    TraceEvent* createEndOfFiber(int location, int leadingStart, int leadingEnd, int reflectanceLocation);
    TraceEvent* createBreak(int location, int leadingStart, int leadingEnd);

    // Dispatchers: the creator the kind and placement call for; the requested
    // kind and placement are set last. Unsupported combinations give null.
    TraceEvent* create(TraceEvent::Type type, TraceEvent::Placement placement, float location,
                       float leadingStart, float leadingEnd, float laggingStart, float laggingEnd,
                       float reflectanceLocation);
    TraceEvent* create(TraceEvent::Type type, TraceEvent::Placement placement, float location,
                       const Span& leading, const Span& lagging, float reflectanceLocation);
    TraceEvent* create(TraceEvent::Type type, TraceEvent::Placement placement, int location, int leadingStart,
                       int leadingEnd, int laggingStart, int laggingEnd, int reflectanceLocation);
    TraceEvent* create(TraceEvent::Cause cause, TraceEvent::Placement placement, float location,
                       float leadingStart, float leadingEnd, float laggingStart, float laggingEnd,
                       float reflectanceLocation);
    TraceEvent* create(TraceEvent::Cause cause, TraceEvent::Placement placement, float location,
                       const Span& leading, const Span& lagging, float reflectanceLocation);
    TraceEvent* create(TraceEvent::Cause cause, TraceEvent::Placement placement, int location, int leadingStart,
                       int leadingEnd, int laggingStart, int laggingEnd, int reflectanceLocation);

    // Measurements on the bound trace (NaN when they cannot be made)
    float calculateLoss(TraceEvent* event) const;
    float calculateReflectance(TraceEvent* event) const;

    // Build steps: place and measure a prepared event.
    virtual void buildInitial(TraceEvent* event, float laggingStart, float laggingEnd,
                              float reflectanceLocation) = 0;
    virtual void buildReflective(TraceEvent* event, float location, float leadingStart, float leadingEnd,
                                 float laggingStart, float laggingEnd, float reflectanceLocation) const = 0;
    virtual void buildNonreflective(TraceEvent* event, float location, float leadingStart, float leadingEnd,
                                    float laggingStart, float laggingEnd) const = 0;
    virtual void buildEndOfFiber(TraceEvent* event, float location, float leadingStart,
                                 float leadingEnd) const = 0;

private:
    TraceEvent* newEvent() const;
    float at(int index) const;

    State m_state;
    QVector<State> m_states;
};

/**
 * The standard build steps: classification, placement, spans, then loss and
 * reflectance measured on the trace by the factory's settings. Without a
 * trace the event is placed but its loss and reflectance are NaN.
 */
class CORVANE_EXPORT EventFactory : public AbstractEventFactory
{
public:
    EventFactory();
    EventFactory(TraceEvent::CreationMethod creationMethod, TraceMeasurementMode reflective,
                 TraceMeasurementMode nonreflective);
    ~EventFactory() override;

    void buildInitial(TraceEvent* event, float laggingStart, float laggingEnd, float reflectanceLocation) override;
    void buildReflective(TraceEvent* event, float location, float leadingStart, float leadingEnd,
                         float laggingStart, float laggingEnd, float reflectanceLocation) const override;
    void buildNonreflective(TraceEvent* event, float location, float leadingStart, float leadingEnd,
                            float laggingStart, float laggingEnd) const override;
    void buildEndOfFiber(TraceEvent* event, float location, float leadingStart, float leadingEnd) const override;
};

} // namespace Corvane
