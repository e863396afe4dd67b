/*
 * Builds trace events from a location and the spans on either side of it, with loss and
 * reflectance measured on the current trace. A creator allocates the event, sets what the build
 * step will read (a loss method or a type) and hands it over; the steps in EventFactory store the
 * geometry first and then call back into calculateLoss and calculateReflectance. Index overloads
 * convert samples to distances and forward to the distance overloads, while the create dispatchers
 * pick a creator from a type or cause plus a placement. Settings, trace included, live in one
 * state value and are read during creation, so they must be in place beforehand.
 */
#include "corvane/lib/trace/EventFactory.h"

#include "corvane/lib/core/FuzzyCompare.h"
#include "corvane/lib/trace/AnalysisUtilities.h"
#include "corvane/lib/trace/Trace.h"

#include <cmath>
#include <limits>

namespace Corvane {

namespace {

// Marks a value that was not measured. It compares unequal to everything, itself included, so
// readers of loss and reflectance have to test with std::isnan, not ==.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// Decides which reflectance formula applies. Locations are floats that may come from a caller's
// own arithmetic, so the test tolerates rounding; with == a tiny difference would send a head
// event to the formula for events further along.
bool atFirstSample(float location, float first)
{
    return fuzzyEqual(location, first);
}

} // namespace

// ---------------------------------------------------------------------------
// AbstractEventFactory: settings

AbstractEventFactory::AbstractEventFactory() = default;

// The trace is not among the arguments: setTrace has to supply it before indices can be converted
// or anything measured.
AbstractEventFactory::AbstractEventFactory(TraceEvent::CreationMethod creationMethod,
                                           TraceMeasurementMode reflective, TraceMeasurementMode nonreflective)
{
    m_state.creationMethod = creationMethod;
    m_state.reflectiveLossMethod = reflective;
    m_state.nonreflectiveLossMethod = nonreflective;
}

AbstractEventFactory::~AbstractEventFactory() = default;

// Affects later creations only; events already built keep the distances and measurements taken
// from the previous trace.
void AbstractEventFactory::setTrace(Trace* trace)
{
    m_state.trace = trace;
}

Trace* AbstractEventFactory::trace() const
{
    return m_state.trace.data();
}

// Overwrites both methods, so a different choice for reflective and nonreflective events is lost
// unless saveState kept it. Existing events are unaffected, since each creator copies the method
// into its event.
void AbstractEventFactory::setLossMethod(TraceMeasurementMode method)
{
    m_state.reflectiveLossMethod = method;
    m_state.nonreflectiveLossMethod = method;
}

// Pushes a copy of the whole state: trace, creation method, both loss methods and the two
// measurement switches. Calls nest; for a temporary change, save, set, create events, then
// restore.
void AbstractEventFactory::saveState()
{
    m_states.append(m_state);
}

// Pops the most recent snapshot, so pairs unwind in reverse order: after two saves, the first
// restore brings back the second one's settings. A setTrace made since the save is undone as well.
// With nothing saved, the current settings stay as they are.
void AbstractEventFactory::restoreState()
{
    if (m_states.isEmpty())
        return;
    m_state = m_states.takeLast();
}

// The factory keeps no pointer to the event, so ownership passes through the creators to their
// caller, who must delete it or hand it on.
TraceEvent* AbstractEventFactory::newEvent() const
{
    auto* event = new TraceEvent;
    event->setCreationMethod(m_state.creationMethod);
    return event;
}

// Distance of a sample in the trace's km. It dereferences the trace unchecked, which is why each
// index overload returns null first when there is none. Returning float also matters: it makes the
// forwarding calls resolve to the distance overloads instead of calling themselves again.
float AbstractEventFactory::at(int index) const
{
    return trace()->locationOf(index);
}

// ---------------------------------------------------------------------------
// Creators by distance

TraceEvent* AbstractEventFactory::createInitial(float laggingStart, float laggingEnd, float reflectanceLocation)
{
    // There is no location parameter, because the build step takes the trace's first sample as the
    // location. The loss method is recorded on the event although buildInitial sets the loss
    // directly instead of computing it.
    TraceEvent* event = newEvent();
    event->setLossMethod(m_state.reflectiveLossMethod);
    buildInitial(event, laggingStart, laggingEnd, reflectanceLocation);
    return event;
}

TraceEvent* AbstractEventFactory::createReflective(float location, float leadingStart, float leadingEnd,
                                                   float laggingStart, float laggingEnd, float reflectanceLocation)
{
    TraceEvent* event = newEvent();
    // Has to precede the build step: calculateLoss picks its formula from the method stored in the
    // event, not from the factory settings.
    event->setLossMethod(m_state.reflectiveLossMethod);
    buildReflective(event, location, leadingStart, leadingEnd, laggingStart, laggingEnd, reflectanceLocation);
    return event;
}

// The named creators set their cause after the build step: a build step that
// classifies the event as "unknown" must not erase what the caller named.
TraceEvent* AbstractEventFactory::createConnection(float location, float leadingStart, float leadingEnd,
                                                   float laggingStart, float laggingEnd, float reflectanceLocation)
{
    // Goes through createReflective, so a connector is measured with the reflective loss method
    // and differs from a plain reflective event just in its cause.
    TraceEvent* event =
        createReflective(location, leadingStart, leadingEnd, laggingStart, laggingEnd, reflectanceLocation);
    event->setCause(TraceEvent::Connector);
    return event;
}

TraceEvent* AbstractEventFactory::createMechanicalSplice(float location, float leadingStart, float leadingEnd,
                                                         float laggingStart, float laggingEnd,
                                                         float reflectanceLocation)
{
    TraceEvent* event =
        createReflective(location, leadingStart, leadingEnd, laggingStart, laggingEnd, reflectanceLocation);
    event->setCause(TraceEvent::MechanicalSplice);
    return event;
}

TraceEvent* AbstractEventFactory::createNonreflective(float location, float leadingStart, float leadingEnd,
                                                      float laggingStart, float laggingEnd)
{
    TraceEvent* event = newEvent();
    // Takes the nonreflective method, which may differ from the one for reflective events; fusion
    // splices and bends come through here too and share it.
    event->setLossMethod(m_state.nonreflectiveLossMethod);
    buildNonreflective(event, location, leadingStart, leadingEnd, laggingStart, laggingEnd);
    return event;
}

TraceEvent* AbstractEventFactory::createFusionSplice(float location, float leadingStart, float leadingEnd,
                                                     float laggingStart, float laggingEnd)
{
    TraceEvent* event = createNonreflective(location, leadingStart, leadingEnd, laggingStart, laggingEnd);
    event->setCause(TraceEvent::FusionSplice);
    return event;
}

TraceEvent* AbstractEventFactory::createBend(float location, float leadingStart, float leadingEnd,
                                             float laggingStart, float laggingEnd)
{
    TraceEvent* event = createNonreflective(location, leadingStart, leadingEnd, laggingStart, laggingEnd);
    event->setCause(TraceEvent::Bend);
    return event;
}

TraceEvent* AbstractEventFactory::createEndOfFiber(float location, float leadingStart, float leadingEnd)
{
    TraceEvent* event = newEvent();
    // Must be set before the build step, which reads the type to decide whether to measure
    // reflectance. Here the result is NaN.
    event->setType(TraceEvent::Nonreflective);
    buildEndOfFiber(event, location, leadingStart, leadingEnd);
    return event;
}

TraceEvent* AbstractEventFactory::createEndOfFiber(float location, float leadingStart, float leadingEnd,
                                                   float reflectanceLocation)
{
    TraceEvent* event = newEvent();
    event->setType(TraceEvent::Reflective);
    // Type and peak both go in before the build step: the type makes it measure reflectance, and
    // the peak is an input of that measurement. buildEndOfFiber has no parameter for the peak, so
    // it can arrive no other way.
    event->setReflectanceLocation(reflectanceLocation);
    buildEndOfFiber(event, location, leadingStart, leadingEnd);
    return event;
}

TraceEvent* AbstractEventFactory::createBreak(float location, float leadingStart, float leadingEnd)
{
    // Uses the overload without a peak, so a break is a nonreflective end with NaN for both loss
    // and reflectance.
    TraceEvent* event = createEndOfFiber(location, leadingStart, leadingEnd);
    event->setCause(TraceEvent::Break);
    return event;
}

// ---------------------------------------------------------------------------
// Creators by sample index

TraceEvent* AbstractEventFactory::createInitial(int laggingStart, int laggingEnd, int reflectanceLocation)
{
    // An index means nothing without a trace, so the index creators return null here, whereas the
    // distance creators still return an event, with NaN measurements. Argument types choose
    // between the two: createInitial(10, 20, 15) means samples, createInitial(10.0f, 20.0f, 15.0f)
    // means km.
    if (!trace())
        return nullptr;
    return createInitial(at(laggingStart), at(laggingEnd), at(reflectanceLocation));
}

TraceEvent* AbstractEventFactory::createReflective(int location, int leadingStart, int leadingEnd, int laggingStart,
                                                   int laggingEnd, int reflectanceLocation)
{
    if (!trace())
        return nullptr;
    return createReflective(at(location), at(leadingStart), at(leadingEnd), at(laggingStart), at(laggingEnd),
                            at(reflectanceLocation));
}

TraceEvent* AbstractEventFactory::createConnection(int location, int leadingStart, int leadingEnd, int laggingStart,
                                                   int laggingEnd, int reflectanceLocation)
{
    if (!trace())
        return nullptr;
    return createConnection(at(location), at(leadingStart), at(leadingEnd), at(laggingStart), at(laggingEnd),
                            at(reflectanceLocation));
}

TraceEvent* AbstractEventFactory::createMechanicalSplice(int location, int leadingStart, int leadingEnd,
                                                         int laggingStart, int laggingEnd, int reflectanceLocation)
{
    if (!trace())
        return nullptr;
    return createMechanicalSplice(at(location), at(leadingStart), at(leadingEnd), at(laggingStart), at(laggingEnd),
                                  at(reflectanceLocation));
}

TraceEvent* AbstractEventFactory::createNonreflective(int location, int leadingStart, int leadingEnd,
                                                      int laggingStart, int laggingEnd)
{
    if (!trace())
        return nullptr;
    return createNonreflective(at(location), at(leadingStart), at(leadingEnd), at(laggingStart), at(laggingEnd));
}

TraceEvent* AbstractEventFactory::createFusionSplice(int location, int leadingStart, int leadingEnd,
                                                     int laggingStart, int laggingEnd)
{
    if (!trace())
        return nullptr;
    return createFusionSplice(at(location), at(leadingStart), at(leadingEnd), at(laggingStart), at(laggingEnd));
}

TraceEvent* AbstractEventFactory::createBend(int location, int leadingStart, int leadingEnd, int laggingStart,
                                             int laggingEnd)
{
    if (!trace())
        return nullptr;
    return createBend(at(location), at(leadingStart), at(leadingEnd), at(laggingStart), at(laggingEnd));
}

TraceEvent* AbstractEventFactory::createEndOfFiber(int location, int leadingStart, int leadingEnd)
{
    if (!trace())
        return nullptr;
    return createEndOfFiber(at(location), at(leadingStart), at(leadingEnd));
}

TraceEvent* AbstractEventFactory::createEndOfFiber(int location, int leadingStart, int leadingEnd,
                                                   int reflectanceLocation)
{
    if (!trace())
        return nullptr;
    // The fourth index selects the reflective end, just as the fourth distance does; the
    // three-index overload gives a nonreflective one.
    return createEndOfFiber(at(location), at(leadingStart), at(leadingEnd), at(reflectanceLocation));
}

TraceEvent* AbstractEventFactory::createBreak(int location, int leadingStart, int leadingEnd)
{
    if (!trace())
        return nullptr;
    return createBreak(at(location), at(leadingStart), at(leadingEnd));
}

// ---------------------------------------------------------------------------
// Dispatchers

TraceEvent* AbstractEventFactory::create(TraceEvent::Type type, TraceEvent::Placement placement, float location,
                                         float leadingStart, float leadingEnd, float laggingStart, float laggingEnd,
                                         float reflectanceLocation)
{
    // Stays null for a pairing with no creator, for example a nonreflective event placed Initial,
    // so callers must check the result.
    TraceEvent* event = nullptr;
    if (type == TraceEvent::Reflective) {
        // The head event ignores the location and leading arguments: its build step derives both
        // from the first sample.
        if (placement == TraceEvent::Initial)
            event = createInitial(laggingStart, laggingEnd, reflectanceLocation);
        else if (placement == TraceEvent::Internal || placement == TraceEvent::OutOfRange)
            event = createReflective(location, leadingStart, leadingEnd, laggingStart, laggingEnd,
                                     reflectanceLocation);
        else if (placement == TraceEvent::EndOfFiber)
            event = createEndOfFiber(location, leadingStart, leadingEnd, reflectanceLocation);
    } else if (type == TraceEvent::Nonreflective) {
        // A nonreflective end drops the reflectance location. The second test below compares
        // enumerator values, so the order in which placements are declared decides which of them
        // count as beyond the end.
        if (placement == TraceEvent::EndOfFiber)
            event = createEndOfFiber(location, leadingStart, leadingEnd);
        else if (placement == TraceEvent::Internal || placement > TraceEvent::EndOfFiber)
            event = createNonreflective(location, leadingStart, leadingEnd, laggingStart, laggingEnd);
    }
    if (event) {
        // Build steps write their own placement, so the requested one is put back last. For
        // Reflective with OutOfRange, buildReflective stores Internal and this changes it to
        // OutOfRange; the measurements already taken are left alone.
        event->setType(type);
        event->setPlacement(placement);
    }
    return event;
}

TraceEvent* AbstractEventFactory::create(TraceEvent::Type type, TraceEvent::Placement placement, float location,
                                         const Span& leading, const Span& lagging, float reflectanceLocation)
{
    return create(type, placement, location, leading.start, leading.end, lagging.start, lagging.end,
                  reflectanceLocation);
}

TraceEvent* AbstractEventFactory::create(TraceEvent::Type type, TraceEvent::Placement placement, int location,
                                         int leadingStart, int leadingEnd, int laggingStart, int laggingEnd,
                                         int reflectanceLocation)
{
    if (!trace())
        return nullptr;
    // Each index is converted before the dispatch, even those the chosen creator will ignore, so
    // unused positions are still passed to locationOf.
    return create(type, placement, at(location), at(leadingStart), at(leadingEnd), at(laggingStart), at(laggingEnd),
                  at(reflectanceLocation));
}

TraceEvent* AbstractEventFactory::create(TraceEvent::Cause cause, TraceEvent::Placement placement, float location,
                                         float leadingStart, float leadingEnd, float laggingStart, float laggingEnd,
                                         float reflectanceLocation)
{
    // Two readings of "not at an end": the first admits exactly Internal and OutOfRange, the
    // second Internal and whatever is declared after EndOfFiber. Connectors, splices and bends use
    // the first; breaks and splitters use the second.
    const bool internal = placement == TraceEvent::Internal || placement == TraceEvent::OutOfRange;
    const bool internalOrBeyond = placement == TraceEvent::Internal || placement > TraceEvent::EndOfFiber;
    TraceEvent* event = nullptr;
    switch (cause) {
    case TraceEvent::Connector:
        // Connector is the one cause accepted at the Initial placement; other causes leave the
        // result null there.
        if (placement == TraceEvent::Initial)
            event = createInitial(laggingStart, laggingEnd, reflectanceLocation);
        else if (internal)
            event = createConnection(location, leadingStart, leadingEnd, laggingStart, laggingEnd,
                                     reflectanceLocation);
        else if (placement == TraceEvent::EndOfFiber)
            event = createEndOfFiber(location, leadingStart, leadingEnd, reflectanceLocation);
        break;
    case TraceEvent::FusionSplice:
        // A fusion splice cannot be the head or the end of the fibre, so those placements yield
        // null. The reflectance location is not used, as the event is nonreflective.
        if (internal)
            event = createFusionSplice(location, leadingStart, leadingEnd, laggingStart, laggingEnd);
        break;
    case TraceEvent::MechanicalSplice:
        if (internal)
            event = createMechanicalSplice(location, leadingStart, leadingEnd, laggingStart, laggingEnd,
                                           reflectanceLocation);
        break;
    case TraceEvent::Break:
        // At the end of the fibre this gives the same event as createBreak, since the cause is set
        // after the switch. Elsewhere createBreak still builds an end event, without a lagging
        // span or loss, and the placement alone is changed afterwards.
        if (placement == TraceEvent::EndOfFiber)
            event = createEndOfFiber(location, leadingStart, leadingEnd);
        else if (internalOrBeyond)
            event = createBreak(location, leadingStart, leadingEnd);
        break;
    case TraceEvent::Bend:
        if (internal)
            event = createBend(location, leadingStart, leadingEnd, laggingStart, laggingEnd);
        break;
    case TraceEvent::Splitter:
        // Splitters have no creator of their own. They are built as a reflective end or a
        // reflective event, whose build step stores UnknownCause, and get their cause after the
        // switch.
        if (placement == TraceEvent::EndOfFiber)
            event = createEndOfFiber(location, leadingStart, leadingEnd, reflectanceLocation);
        else if (internalOrBeyond)
            event = createReflective(location, leadingStart, leadingEnd, laggingStart, laggingEnd,
                                     reflectanceLocation);
        break;
    // Without a cause there is nothing to choose a creator by, so the result is null; the overload
    // taking a type serves such events.
    case TraceEvent::UnknownCause:
        break;
    }
    if (event) {
        // Replaces the cause and placement left by the build step. A Splitter placed Internal
        // arrives here as UnknownCause and leaves as Splitter.
        event->setCause(cause);
        event->setPlacement(placement);
    }
    return event;
}

TraceEvent* AbstractEventFactory::create(TraceEvent::Cause cause, TraceEvent::Placement placement, float location,
                                         const Span& leading, const Span& lagging, float reflectanceLocation)
{
    return create(cause, placement, location, leading.start, leading.end, lagging.start, lagging.end,
                  reflectanceLocation);
}

TraceEvent* AbstractEventFactory::create(TraceEvent::Cause cause, TraceEvent::Placement placement, int location,
                                         int leadingStart, int leadingEnd, int laggingStart, int laggingEnd,
                                         int reflectanceLocation)
{
    if (!trace())
        return nullptr;
    return create(cause, placement, at(location), at(leadingStart), at(leadingEnd), at(laggingStart),
                  at(laggingEnd), at(reflectanceLocation));
}

// ---------------------------------------------------------------------------
// Measurements

float AbstractEventFactory::calculateLoss(TraceEvent* event) const
{
    // Reads the method, location and spans from the event, so a build step must store them before
    // calling. A missing event or trace, or loss measurement switched off, gives NaN.
    const Trace* t = trace();
    if (!event || !t || !m_state.calculateLossEnabled)
        return NaN;
    const Span leading = event->leadingSpan();
    const Span lagging = event->laggingSpan();
    switch (event->lossMethod()) {
    case TwoPointLoss:
        // Measures from the event's location to the start of the lagging span; the leading span
        // and the lagging end play no part.
        return AnalysisUtilities::twoPointLoss(t, event->location(), lagging.start);
    case FourPointLoss:
        // Uses the four span ends and not the location. With leading 1.0 to 1.9 and lagging 2.1 to
        // 3.0, the points passed are 1.0, 1.9, 2.1 and 3.0, whatever the location between them.
        return AnalysisUtilities::fourPointLoss(t, leading.start, leading.end, lagging.start, lagging.end);
    case LsaLoss:
        return AnalysisUtilities::lsaLoss(t, event->location(), leading.start, leading.end, lagging.start,
                                          lagging.end);
    // NoMeasurement ends up here, as does a method without a formula above.
    default:
        return NaN;
    }
}

float AbstractEventFactory::calculateReflectance(TraceEvent* event) const
{
    const Trace* t = trace();
    if (!event || !t || !m_state.calculateReflectanceEnabled)
        return NaN;
    const float location = event->location();
    // The choice rests on the location, not on the placement: any event at the first sample has no
    // fibre ahead of it to compare with, so the lagging span serves as the reference. Elsewhere
    // the event's own location does. The lagging span must therefore be stored before this is
    // called.
    if (atFirstSample(location, t->locationOf(0))) {
        const Span lagging = event->laggingSpan();
        return AnalysisUtilities::initialReflectance(t, event->reflectanceLocation(), lagging.start, lagging.end);
    }
    return AnalysisUtilities::reflectance(t, location, event->reflectanceLocation());
}

// ---------------------------------------------------------------------------
// EventFactory: the standard build steps. Without a trace the measurements
// stay NaN: a 0 dB loss or reflectance would read as a measured value.

EventFactory::EventFactory() = default;

EventFactory::EventFactory(TraceEvent::CreationMethod creationMethod, TraceMeasurementMode reflective,
                           TraceMeasurementMode nonreflective)
    : AbstractEventFactory(creationMethod, reflective, nonreflective)
{
}

EventFactory::~EventFactory() = default;

void EventFactory::buildInitial(TraceEvent* event, float laggingStart, float laggingEnd, float reflectanceLocation)
{
    // May be null; the location then falls back to 0 and both measurements come out as NaN.
    const Trace* t = trace();
    event->setType(TraceEvent::Reflective);
    event->setCause(TraceEvent::Connector);
    event->setPlacement(TraceEvent::Initial);
    const float location = t ? t->locationOf(0) : 0.0f;
    event->setLocation(location);
    // An empty span, start equal to end, because no samples precede the first one.
    event->setLeadingSpan(location, location);
    event->setLaggingSpan(laggingStart, laggingEnd);
    event->setReflectanceLocation(reflectanceLocation);
    // Comes after the location, lagging span and peak, which it reads. Since the location was just
    // taken from sample 0, calculateReflectance uses its formula for the head of the trace.
    event->setReflectance(calculateReflectance(event));
    // Nothing lies before the head to lose power against, so its loss is zero by definition and
    // does not go through calculateLoss or depend on its switch.
    event->setLoss(t ? 0.0f : NaN);
}

void EventFactory::buildReflective(TraceEvent* event, float location, float leadingStart, float leadingEnd,
                                   float laggingStart, float laggingEnd, float reflectanceLocation) const
{
    event->setType(TraceEvent::Reflective);
    // A neutral default; a named creator or a dispatcher replaces it once this step returns.
    event->setCause(TraceEvent::UnknownCause);
    event->setPlacement(TraceEvent::Internal);
    event->setAnomalies({});
    event->setLocation(location);
    event->setLeadingSpan(leadingStart, leadingEnd);
    event->setLaggingSpan(laggingStart, laggingEnd);
    event->setReflectanceLocation(reflectanceLocation);
    // The measurements come last because they read the location, spans and peak back from the
    // event; moved further up, they would work on values not yet set.
    event->setLoss(calculateLoss(event));
    event->setReflectance(calculateReflectance(event));
}

void EventFactory::buildNonreflective(TraceEvent* event, float location, float leadingStart, float leadingEnd,
                                      float laggingStart, float laggingEnd) const
{
    event->setType(TraceEvent::Nonreflective);
    event->setCause(TraceEvent::UnknownCause);
    event->setPlacement(TraceEvent::Internal);
    event->setAnomalies({});
    event->setLocation(location);
    event->setLeadingSpan(leadingStart, leadingEnd);
    event->setLaggingSpan(laggingStart, laggingEnd);
    // Set explicitly, since no peak was given; calculateReflectance would otherwise read a
    // location this step never stores.
    event->setReflectance(NaN);
    event->setLoss(calculateLoss(event));
}

void EventFactory::buildEndOfFiber(TraceEvent* event, float location, float leadingStart, float leadingEnd) const
{
    event->setCause(TraceEvent::UnknownCause);
    event->setPlacement(TraceEvent::EndOfFiber);
    event->setAnomalies({});
    // Overrides any loss method, as there is no fibre behind the end to measure against. The
    // lagging span is left untouched for the same reason, and the loss below is NaN, not zero.
    event->setLossMethod(NoMeasurement);
    event->setLocation(location);
    event->setLeadingSpan(leadingStart, leadingEnd);
    // A non-reflective end has no peak to measure.
    event->setReflectance(event->type() == TraceEvent::Nonreflective ? NaN : calculateReflectance(event));
    event->setLoss(NaN);
}

} // namespace Corvane
