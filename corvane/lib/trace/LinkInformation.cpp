#include "corvane/lib/trace/LinkInformation.h"

#include "corvane/lib/trace/AnalysisUtilities.h"
#include "corvane/lib/trace/EventTable.h"
#include "corvane/lib/trace/Trace.h"
#include "corvane/lib/trace/TraceEvent.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Corvane {

namespace {
// dB a link may seem to gain from the bias of its two backscatter readings
// alone, however quiet the trace (a line's fit, the trend filter's ripple).
constexpr float GainTolerance = 0.25f;
// Backscatter falls by well under a dB a kilometre in any fibre the
// instrument measures; a receiver recovering from a reflection falls by tens.
constexpr float FibreSlopeLimit = 1.0f;
// dB below the receiver's limit that backscatter read close to an event
// stands at least: a receiver held at its limit reads as level as fibre.
// (At long pulses the backscatter itself may stand only tenths of a dB
// under it.)
constexpr float LimitClearance = 0.1f;
} // namespace

LinkInformation::LinkInformation(Trace* trace)
    : QObject(trace)
    , m_trace(trace)
{
    setup();
}

LinkInformation::LinkInformation(Trace* trace, QObject* parent)
    : QObject(parent)
    , m_trace(trace)
{
    setup();
}

LinkInformation::~LinkInformation() = default;

void LinkInformation::setup()
{
    if (m_trace) {
        connect(m_trace, &Trace::dataChanged, this, &LinkInformation::onTraceDataChanged);
        TraceHeader* header = m_trace->header();
        connect(header, &TraceHeader::distanceTransformationAboutToChanged, this,
                &LinkInformation::prepareForDistanceTransformation);
        connect(header, &TraceHeader::distanceTransformationChanged, this, &LinkInformation::onDistanceTransformation);
        connect(m_trace, &QObject::destroyed, this, &LinkInformation::handleTraceDestroyed);
        if (EventTable* table = m_trace->eventTable()) {
            connect(table, &EventTable::eventAboutToBeInserted, this, &LinkInformation::skipUpdateParameters);
            connect(table, &EventTable::eventAboutToBeRemoved, this, &LinkInformation::skipUpdateParameters);
            connect(table, &EventTable::eventInserted, this, &LinkInformation::onEventInsertedOrRemoved);
            connect(table, &EventTable::eventRemoved, this, &LinkInformation::onEventInsertedOrRemoved);
            connect(table, &EventTable::cleared, this, &LinkInformation::cleared);
            connect(table, &EventTable::eventMoved, this, &LinkInformation::onEventMoved);
            connect(table, &EventTable::eventsAboutToBeInserted, this, &LinkInformation::beginEventBatch);
            connect(table, &EventTable::eventsInserted, this, &LinkInformation::endEventBatch);
            connect(table, &EventTable::initialEventChanged, this, &LinkInformation::onInitialEventChanged);
            connect(table, &EventTable::endOfFiberEventChanged, this, &LinkInformation::onEndOfFiberEventChanged);
            skipUpdateParameters();
            setInitialEvent(table->initial());
            skipUpdateParameters();
            setEndOfFiberEvent(table->endOfFiber());
            m_initialChangedDuringSkip = m_finalChangedDuringSkip = false;
        }
    }
    updateEndOfHeadReflection();
    updateAllParameters();
}

bool LinkInformation::hasSamples() const
{
    return m_trace && !m_trace->isEmpty();
}

bool LinkInformation::store(float* field, float v, void (LinkInformation::*notify)(float))
{
    if (std::isnan(v) && std::isnan(*field))
        return false;
    *field = v;
    emit(this->*notify)(v);
    return true;
}

float LinkInformation::calculateInitialLocation() const
{
    if (!m_initialEvent)
        return 0.0f;
    const float location = m_initialEvent->location();
    const float launch = m_trace ? m_trace->launchOffset() : 0.0f;
    if (m_initialEvent->creationMethod() == TraceEvent::Manual || std::fabs(launch) <= 1e-5f)
        return location;
    const float ratio = std::fabs(location) / launch;
    return double(ratio) < 0.1 ? location : 0.0f;
}

float LinkInformation::calculateInitialPower() const
{
    if (!m_trace)
        return NaN;
    const float L = m_initialLocation;
    const float H = m_endOfHeadReflection;
    if (std::isnan(L))
        return NaN;
    // As at the end: the backscatter line over the initial event's lagging
    // span (the launch section clear of the front reflection's dead zone),
    // carried back to the start. The head reflection's end, read from the
    // trace's curvature, is not found at all on many traces and lies
    // anywhere on one that is flat within its noise.
    const float line = lineValue(m_initialEvent ? m_initialEvent->laggingSpan() : Span(), L);
    if (std::isfinite(line))
        return line;
    if (std::isnan(H) || L >= H) {
        // With no head reflection found, a link that starts before the
        // second sample would read the first one: the front reflection or
        // the processor's start mark, never the backscatter level. The
        // trace's launch power stands in for it.
        if (std::isnan(H) && m_trace->size() > 1 && L < m_trace->locationOf(1)) {
            const float launch = m_trace->initialPower();
            if (!std::isnan(launch))
                return launch;
        }
        return m_trace->power(L);
    }
    float from = H;
    if (m_initialEvent)
        from = std::fmax(H, m_initialEvent->laggingSpan().start);
    if (m_initialEvent && std::isnan(m_initialEvent->laggingSpan().start))
        from = NaN;
    float to = NaN;
    const EventTable* table = m_trace->eventTable();
    if (m_initialEvent && table && !table->isEmpty()) {
        const int first = table->indexOf(m_initialEvent);
        const int last = m_endOfFiberEvent ? table->indexOf(m_endOfFiberEvent) : -1;
        if (first >= 0 && last > first) {
            to = table->at(last)->location();
            for (int i = first + 1; i <= last; ++i) {
                if (table->at(i)->location() > from) {
                    to = table->at(i)->location();
                    break;
                }
            }
        }
    }
    const float p = AnalysisUtilities::launchPower(m_trace, from, to);
    return std::isnan(p) ? m_trace->initialPower() : p;
}

float LinkInformation::calculateFinalLocation() const
{
    return m_endOfFiberEvent ? m_endOfFiberEvent->location() : NaN;
}

float LinkInformation::calculateFinalPower() const
{
    if (!m_endOfFiberEvent || !m_trace)
        return NaN;
    // A link that ends where it starts (nothing connected past the front
    // connector) loses nothing: the power reaching its end is the power
    // launched.
    const float initial = calculateInitialLocation();
    if (std::isfinite(initial) && m_endOfFiberEvent->location() <= initial)
        return calculateInitialPower();
    return powerReaching(m_endOfFiberEvent);
}

float LinkInformation::powerReaching(const TraceEvent* event) const
{
    if (!m_trace || !event)
        return NaN;
    // The trace's power at the event, read from the backscatter just
    // before it: a line over a few pulse lengths carried to the location.
    // On a clean backscatter that is the sample there; where the sample
    // stands on the rise of the event's reflection (an event found at the
    // first sample off the line, a file's event a sample late) or on its
    // fall it is the power that reaches the event, and on a noisy trace it
    // is not one sample's noise. A line over a longer stretch would carry
    // any step the table does not list into the figure.
    const float location = event->location();
    const float line = lineValue(stretchBefore(event), location);
    return std::isfinite(line) ? line : m_trace->power(location);
}

Span LinkInformation::stretchBefore(const TraceEvent* event) const
{
    const float location = event->location();
    if (!m_trace || m_trace->isEmpty() || !std::isfinite(location))
        return Span();
    const float resolution = m_trace->resolution();
    float pulse = float(AnalysisUtilities::pulseLength(m_trace->pulseWidth(), m_trace->ior()));
    pulse = std::fmax(std::isfinite(pulse) ? pulse : 0.0f, 2.0f * resolution);
    // It ends clear of the event (its sample may already be on a rise or a
    // fall, which a pulse spreads over half its length before the event)
    // and lasts a few pulse lengths, at least sixteen samples; longer where
    // the noise there would move the line at the event by more than a
    // hundredth of a dB (near the noise floor).
    float end = location - std::fmax(2.0f * resolution, 0.5f * pulse);
    float limit = m_trace->locationOf(0);
    const Span leading = event->leadingSpan();
    if (std::isfinite(leading.start) && std::isfinite(leading.end) && leading.start < leading.end) {
        // A span of its own (the analysis's, or one the user set) says where
        // the backscatter before it lies: its last few pulse lengths.
        end = std::fmin(end, leading.end);
        limit = leading.start;
    } else if (const EventTable* table = m_trace->eventTable()) {
        // Otherwise from the end of the dead zone of the event before it.
        for (const TraceEvent* other : table->toList()) {
            if (other == event || !(other->location() < location))
                continue;
            const float lagging = other->laggingSpan().start;
            const float clear = std::isfinite(lagging) && lagging > other->location() ? lagging
                                                                                    : other->location() + 2.0f * pulse;
            limit = std::fmax(limit, clear);
        }
    }
    float length = std::fmax(4.0f * pulse, 16.0f * resolution);
    for (;;) {
        const float begin = std::fmax(limit, end - length);
        const int first = std::max(0, m_trace->indexOf(begin));
        const int last = std::min(m_trace->size() - 1, m_trace->indexOf(end));
        if (!(begin < end) || last - first < 4)
            return closeStretchBefore(location, limit, leading);
        if (begin <= limit || uncertaintyAt(Span(begin, end), location) <= 0.01f)
            return Span(begin, end);
        length *= 2.0f;
    }
}

Span LinkInformation::closeStretchBefore(float location, float limit, const Span& leading) const
{
    // An event lies where its rise or fall begins: the backscatter holds up
    // to the samples before it, and half a pulse short of it may leave
    // nothing of a short stretch between a dead zone and the event (a long
    // pulse, a short fibre). That stretch counts when it holds at least
    // eight samples and falls like fibre, not like a receiver still
    // recovering.
    const float resolution = m_trace->resolution();
    float end = location - 2.0f * resolution;
    if (std::isfinite(leading.start) && std::isfinite(leading.end) && leading.start < leading.end)
        end = std::fmin(end, leading.end);
    const int first = std::max(0, m_trace->indexOf(limit));
    const int last = std::min(m_trace->size() - 1, m_trace->indexOf(end));
    if (!(limit < end) || last - first < 8)
        return Span();
    const AnalysisUtilities::Line line = AnalysisUtilities::fitLine(m_trace, limit, end);
    if (!(std::fabs(line.first) <= FibreSlopeLimit))
        return Span();
    // Nor at the receiver's limit, the trace's highest reading before it.
    float top = -std::numeric_limits<float>::infinity();
    for (int i = 0; i < first; ++i)
        top = std::fmax(top, m_trace->at(i));
    float highest = -std::numeric_limits<float>::infinity();
    for (int i = first; i <= last; ++i)
        highest = std::fmax(highest, m_trace->at(i));
    if (!(highest <= top - LimitClearance))
        return Span();
    return Span(limit, end);
}

float LinkInformation::powerAtEvent(const TraceEvent* event) const
{
    if (!m_trace || !event)
        return NaN;
    const float location = event->location();
    const float sample = m_trace->power(location);
    if (event->type() != TraceEvent::Reflective || std::isnan(sample))
        return sample;
    const Span stretch = stretchBefore(event);
    const float line = lineValue(stretch, location);
    if (!std::isfinite(line))
        return sample;
    float spread = NaN;
    const float uncertainty = uncertaintyAt(stretch, location, &spread);
    // A sample that noise alone does not lift this far above the line is on
    // the reflection's rise: the light reaching the event is the line's.
    const float noise = std::sqrt(spread * spread + uncertainty * uncertainty);
    return sample > line + std::fmax(0.01f, 3.0f * noise) ? line : sample;
}

float LinkInformation::uncertaintyAt(const Span& span, float location, float* spread) const
{
    if (spread)
        *spread = std::numeric_limits<float>::infinity();
    const AnalysisUtilities::Line line = AnalysisUtilities::fitLine(m_trace, span.start, span.end);
    const int first = std::max(0, m_trace->indexOf(span.start));
    const int last = std::min(m_trace->size() - 1, m_trace->indexOf(span.end));
    double n = 0.0, sx = 0.0, sxx = 0.0, rr = 0.0;
    for (int i = first; i <= last; ++i) {
        const double x = double(m_trace->locationOf(i));
        const double r = double(m_trace->at(i)) - (double(line.second) + double(line.first) * x);
        n += 1.0;
        sx += x;
        sxx += x * x;
        rr += r * r;
    }
    if (n < 4.0)
        return std::numeric_limits<float>::infinity();
    const double mean = sx / n;
    const double positions = sxx - n * mean * mean;
    const double variance = rr / (n - 2.0);
    const double d = double(location) - mean;
    if (spread)
        *spread = float(std::sqrt(variance));
    return float(std::sqrt(variance * (1.0 / n + (positions > 0.0 ? d * d / positions : 0.0))));
}

float LinkInformation::lineValue(const Span& span, float location) const
{
    if (!m_trace || !std::isfinite(span.start) || !std::isfinite(span.end) || !(span.start < span.end)
        || m_trace->indexOf(span.end) <= m_trace->indexOf(span.start))
        return NaN;
    const AnalysisUtilities::Line line = AnalysisUtilities::fitLine(m_trace, span.start, span.end);
    return line.second + line.first * location;
}

float LinkInformation::calculateDistance() const
{
    return m_finalLocation - m_initialLocation;
}

float LinkInformation::calculateLoss() const
{
    // An end inside the launch's dead zone (a long pulse that fills a short
    // fibre) comes before any backscatter the start's power is read from:
    // the trace shows no loss of that link, and the two readings, one past
    // the end and one under the launch, would differ by tens of dB.
    if (m_initialEvent && m_endOfFiberEvent) {
        const float end = m_endOfFiberEvent->location();
        const float launch = m_initialEvent->laggingSpan().start;
        if (std::isfinite(launch) && end > m_initialLocation && end < launch)
            return NaN;
        // Nor where no backscatter lies between the dead zone of the event
        // before the end and the end (a receiver still recovering from the
        // launch or a reflection up to the end): the sample at the end is
        // that recovery, not the power reaching the end.
        if (end > m_initialLocation && !stretchBefore(m_endOfFiberEvent).isValid())
            return NaN;
    }
    const float loss = m_initialPower - m_finalPower;
    // A passive link gives back no more light than it was sent: a link that
    // seems to gain beyond the bias of its two readings is read on
    // something other than the backscatter at one of its ends, and it has
    // no loss to give. Most often that is a receiver still recovering from
    // a reflection before the end: its slow wander lifts the stretch before
    // the end as a whole, and no line over that stretch tells it from
    // noise, however few or noisy its samples.
    if (loss < -GainTolerance && m_initialEvent && m_endOfFiberEvent)
        return NaN;
    return loss;
}

float LinkInformation::orlEnd() const
{
    const float end = m_finalLocation;
    if (!m_trace || !m_endOfFiberEvent || !std::isfinite(end) || m_trace->isEmpty()
        || m_endOfFiberEvent->type() != TraceEvent::Reflective)
        return end;
    // The end's reflection is light the link returns: it lasts the pulse's
    // length in the fibre from the end on, and its peak may be read a
    // sample or two later.
    const float resolution = std::isfinite(m_trace->resolution()) ? std::fabs(m_trace->resolution()) : 0.0f;
    const float pulse = AnalysisUtilities::halfPulseLength(m_trace);
    float reach = end + (std::isfinite(pulse) ? pulse : 0.0f);
    const float peak = m_endOfFiberEvent->reflectanceLocation();
    if (std::isfinite(peak))
        reach = std::fmax(reach, peak);
    reach += 2.0f * resolution;
    const float last = m_trace->locationOf(m_trace->size() - 1);
    return std::isfinite(last) ? std::fmax(end, std::fmin(reach, last)) : end;
}

bool LinkInformation::calculateOrlBound() const
{
    const EventTable* table = m_trace ? m_trace->eventTable() : nullptr;
    if (!table || !m_endOfFiberEvent)
        return false;
    const int last = table->indexOf(m_endOfFiberEvent);
    const int first = m_initialEvent ? std::max(0, table->indexOf(m_initialEvent)) : 0;
    for (int i = first; i <= last; ++i) {
        if (table->at(i)->anomalies().testFlag(TraceEvent::Clipped))
            return true;
    }
    return false;
}

float LinkInformation::calculateOrl() const
{
    if (!m_trace)
        return AnalysisUtilities::orl(m_trace, m_initialLocation, m_finalLocation);
    OrlInputs inputs;
    inputs.dataRevision = m_trace->dataRevision();
    inputs.from = m_initialLocation;
    inputs.to = orlEnd();
    inputs.ior = m_trace->ior();
    inputs.backscatter = m_trace->backscatter();
    inputs.scale = m_trace->header()->scale();
    inputs.offset = m_trace->header()->offset();
    // Compared bit for bit: a NaN input is the same input again.
    if (m_orlKnown && std::memcmp(&inputs, &m_orlInputs, sizeof inputs) == 0)
        return m_orlComputed;
    m_orlComputed = AnalysisUtilities::orl(m_trace, m_initialLocation, inputs.to);
    m_orlInputs = inputs;
    m_orlKnown = true;
    return m_orlComputed;
}

void LinkInformation::updateDistance()
{
    store(&m_distance, hasSamples() ? calculateDistance() : NaN, &LinkInformation::distanceChanged);
}

void LinkInformation::updateLoss()
{
    store(&m_loss, hasSamples() ? calculateLoss() : NaN, &LinkInformation::lossChanged);
}

void LinkInformation::updateOrl()
{
    const float orl = hasSamples() ? calculateOrl() : NaN;
    const bool bound = !std::isnan(orl) && calculateOrlBound();
    if (bound != m_orlBound) {
        // The same figure read as a bound is a change of what it says.
        m_orlBound = bound;
        m_orl = orl;
        emit orlChanged(orl);
        return;
    }
    store(&m_orl, orl, &LinkInformation::orlChanged);
}

void LinkInformation::onAnomaliesChanged()
{
    if (m_transformationPending || m_inEventBatch)
        return;
    const bool bound = !std::isnan(m_orl) && calculateOrlBound();
    if (bound != m_orlBound)
        updateOrl();
}

void LinkInformation::updateInitialParameters()
{
    if (m_transformationPending)
        return;
    const bool samples = hasSamples();
    if (store(&m_initialLocation, samples ? calculateInitialLocation() : NaN,
              qOverload<float>(&LinkInformation::initialLocationChanged))) {
        updateDistance();
        updateOrl();
    }
    if (store(&m_initialPower, samples ? calculateInitialPower() : NaN, &LinkInformation::initialPowerChanged))
        updateLoss();
}

void LinkInformation::updateFinalParameters()
{
    if (m_transformationPending)
        return;
    const bool samples = hasSamples();
    if (store(&m_finalLocation, samples ? calculateFinalLocation() : NaN, &LinkInformation::finalLocationChanged)) {
        updateDistance();
        updateOrl();
    }
    if (store(&m_finalPower, samples ? calculateFinalPower() : NaN, &LinkInformation::finalPowerChanged))
        updateLoss();
}

void LinkInformation::updateAllParameters()
{
    if (m_transformationPending)
        return;
    if (!hasSamples()) {
        m_initialLocation = m_initialPower = m_finalLocation = m_finalPower = NaN;
        m_distance = m_loss = m_orl = NaN;
        m_orlBound = false;
        emit initialLocationChanged(NaN);
        emit initialPowerChanged(NaN);
        emit finalLocationChanged(NaN);
        emit finalPowerChanged(NaN);
        emit distanceChanged(NaN);
        emit lossChanged(NaN);
        emit orlChanged(NaN);
        return;
    }
    const bool initialLocation = store(&m_initialLocation, calculateInitialLocation(),
                                       qOverload<float>(&LinkInformation::initialLocationChanged));
    const bool initialPower = store(&m_initialPower, calculateInitialPower(), &LinkInformation::initialPowerChanged);
    const bool finalLocation =
        store(&m_finalLocation, calculateFinalLocation(), &LinkInformation::finalLocationChanged);
    const bool finalPower = store(&m_finalPower, calculateFinalPower(), &LinkInformation::finalPowerChanged);
    if (initialLocation || finalLocation) {
        updateDistance();
        updateOrl();
    }
    if (initialPower || finalPower)
        updateLoss();
}

void LinkInformation::updateEndOfHeadReflection()
{
    m_endOfHeadReflection = m_trace ? m_trace->endOfInitialReflection() : NaN;
}

void LinkInformation::setInitialEvent(TraceEvent* event)
{
    if (event != m_initialEvent) {
        if (m_initialEvent) {
            disconnect(m_initialEvent, nullptr, this, nullptr);
            followAsNeighbour(m_initialEvent);
        }
        m_initialEvent = event;
        if (event) {
            connect(event, &QObject::destroyed, this, &LinkInformation::handleInitialEventDestroyed);
            connect(event, &TraceEvent::locationChanged, this,
                    qOverload<>(&LinkInformation::initialLocationChanged));
            // The initial power comes from the backscatter line over this span.
            connect(event, &TraceEvent::laggingSpanChanged, this,
                    qOverload<>(&LinkInformation::initialLocationChanged));
        }
        if (m_skipUpdate)
            m_initialChangedDuringSkip = true;
        else
            updateInitialParameters();
    }
    m_skipUpdate = false;
}

void LinkInformation::setEndOfFiberEvent(TraceEvent* event)
{
    if (event != m_endOfFiberEvent) {
        if (m_endOfFiberEvent) {
            disconnect(m_endOfFiberEvent, nullptr, this, nullptr);
            followAsNeighbour(m_endOfFiberEvent);
        }
        m_endOfFiberEvent = event;
        if (event) {
            connect(event, &QObject::destroyed, this, &LinkInformation::handleEndOfFiberEventDestroyed);
            connect(event, &TraceEvent::locationChanged, this, &LinkInformation::endOfFiberLocationChanged);
            // The final power comes from the backscatter line over this span.
            connect(event, &TraceEvent::leadingSpanChanged, this, &LinkInformation::endOfFiberLocationChanged);
        }
        if (m_skipUpdate)
            m_finalChangedDuringSkip = true;
        else
            updateFinalParameters();
    }
    m_skipUpdate = false;
}

void LinkInformation::onInitialEventChanged(TraceEvent* event)
{
    setInitialEvent(event);
}

void LinkInformation::onEndOfFiberEventChanged(TraceEvent* event)
{
    setEndOfFiberEvent(event);
}

void LinkInformation::initialLocationChanged()
{
    updateInitialParameters();
}

void LinkInformation::endOfFiberLocationChanged()
{
    updateFinalParameters();
}

void LinkInformation::handleInitialEventDestroyed()
{
    m_initialEvent = nullptr;
    updateAllParameters();
}

void LinkInformation::handleEndOfFiberEventDestroyed()
{
    m_endOfFiberEvent = nullptr;
    updateAllParameters();
}

void LinkInformation::skipUpdateParameters()
{
    m_skipUpdate = true;
}

void LinkInformation::beginEventBatch()
{
    m_inEventBatch = true;
}

void LinkInformation::endEventBatch()
{
    // The markers may have moved any number of times: everything once.
    m_inEventBatch = false;
    m_skipUpdate = false;
    m_initialChangedDuringSkip = m_finalChangedDuringSkip = false;
    updateAllParameters();
}

void LinkInformation::onEventInsertedOrRemoved(int i, TraceEvent* event)
{
    m_skipUpdate = false;
    // The power reaching the end is read after the dead zone of the event
    // before it: every event of the table is followed for that.
    const EventTable* events = m_trace ? m_trace->eventTable() : nullptr;
    if (event && events && events->indexOf(event) >= 0) {
        followAsNeighbour(event);
    } else if (event && event != m_initialEvent && event != m_endOfFiberEvent) {
        disconnect(event, &TraceEvent::locationChanged, this, &LinkInformation::onOtherEventChanged);
        disconnect(event, &TraceEvent::laggingSpanChanged, this, &LinkInformation::onOtherEventChanged);
        disconnect(event, &TraceEvent::anomaliesChanged, this, &LinkInformation::onAnomaliesChanged);
    }
    if (m_inEventBatch)
        return;
    const EventTable* table = m_trace ? m_trace->eventTable() : nullptr;
    const int afterInitial = (table && m_initialEvent ? table->indexOf(m_initialEvent) : -1) + 1;
    bool initial = false;
    bool final = false;
    if (event == m_initialEvent || std::isnan(m_initialPower) || std::isnan(m_initialLocation) || i == afterInitial) {
        initial = true;
        final = event == m_endOfFiberEvent;
    } else if (event == m_endOfFiberEvent) {
        final = true;
    }
    // A followed marker that moved to another event (or to none) while the
    // table was inserting or removing is recomputed against the new marker.
    initial = initial || m_initialChangedDuringSkip;
    final = final || m_finalChangedDuringSkip;
    m_initialChangedDuringSkip = m_finalChangedDuringSkip = false;
    if (initial && final)
        updateAllParameters();
    else if (initial)
        updateInitialParameters();
    else if (final)
        updateFinalParameters();
}

void LinkInformation::onEventMoved(int, int, TraceEvent*) {}

void LinkInformation::followAsNeighbour(TraceEvent* event)
{
    const EventTable* events = m_trace ? m_trace->eventTable() : nullptr;
    if (!event || !events || events->indexOf(event) < 0)
        return;
    connect(event, &TraceEvent::locationChanged, this, &LinkInformation::onOtherEventChanged, Qt::UniqueConnection);
    connect(event, &TraceEvent::laggingSpanChanged, this, &LinkInformation::onOtherEventChanged, Qt::UniqueConnection);
    connect(event, &TraceEvent::anomaliesChanged, this, &LinkInformation::onAnomaliesChanged, Qt::UniqueConnection);
}

void LinkInformation::onOtherEventChanged()
{
    if (m_transformationPending || m_inEventBatch || !m_endOfFiberEvent || sender() == m_endOfFiberEvent)
        return;
    // Only a figure that moved is stored and announced again.
    const float power = hasSamples() ? calculateFinalPower() : NaN;
    if (power == m_finalPower || (std::isnan(power) && std::isnan(m_finalPower)))
        return;
    updateFinalParameters();
}

void LinkInformation::cleared()
{
    updateAllParameters();
}

void LinkInformation::onTraceDataChanged()
{
    updateEndOfHeadReflection();
    updateAllParameters();
}

void LinkInformation::prepareForDistanceTransformation()
{
    m_transformationPending = true;
}

void LinkInformation::onDistanceTransformation(float scale, float offset, float previousScale, float previousOffset)
{
    m_transformationPending = false;
    const float k = scale / previousScale;
    const float moved = offset - k * previousOffset + k * m_endOfHeadReflection;
    // A previous scale of 0 (cleared header) gives no mapping to follow: the
    // position is found again from the samples in the new mapping.
    if (std::isfinite(k) && std::isfinite(offset - k * previousOffset))
        m_endOfHeadReflection = moved;
    else
        updateEndOfHeadReflection();
    updateAllParameters();
}

void LinkInformation::handleTraceDestroyed()
{
    m_trace = nullptr;
    skipUpdateParameters();
    setInitialEvent(nullptr);
    skipUpdateParameters();
    setEndOfFiberEvent(nullptr);
    m_initialChangedDuringSkip = m_finalChangedDuringSkip = false;
    updateAllParameters();
}

} // namespace Corvane
