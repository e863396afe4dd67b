#include "corvane/lib/trace/EventTable.h"

#include "corvane/lib/core/Log.h"
#include "corvane/lib/trace/Trace.h"

#include <QPointer>
#include <QSet>
#include <QTextStream>

#include <algorithm>
#include <limits>
#include <vector>

#include <cfloat>
#include <cmath>

namespace Corvane {

namespace {

// Deletes the events it holds when it is deleted itself. Each deferred
// deletion posts an event, and every posted event wakes the event loop with
// a system call of its own: a cleared table defers the deletion of all its
// events in one. Events already gone by then (with the table that was their
// parent) are skipped.
class DeferredEventDeletion : public QObject
{
public:
    explicit DeferredEventDeletion(const QList<TraceEvent*>& events)
    {
        m_events.reserve(events.size());
        for (TraceEvent* e : events)
            m_events.append(e);
    }
    ~DeferredEventDeletion() override
    {
        for (const QPointer<TraceEvent>& e : qAsConst(m_events))
            delete e.data();
    }

private:
    QVector<QPointer<TraceEvent>> m_events;
};

} // namespace

EventTable::EventTable(Trace* trace)
    : QObject(trace)
    , m_trace(trace)
{
    setup();
}

EventTable::EventTable(Trace* trace, QObject* parent)
    : QObject(parent)
    , m_trace(trace)
{
    setup();
}

EventTable::~EventTable() = default;

void EventTable::setup()
{
    CORVANE_CHECK(m_trace, "core", return);
    TraceHeader* header = m_trace->header();
    connect(header, &TraceHeader::launchOffsetChanged, this, &EventTable::onLaunchOffsetChanged);
    connect(header, &TraceHeader::distanceTransformationChanged, this, &EventTable::distanceTransformationChanged);
}

int EventTable::insertionIndex(TraceEvent* event) const
{
    const float x = event->location();
    for (int i = 0; i < m_events.size(); ++i) {
        if (m_events.at(i)->location() > x)
            return i;
    }
    return m_events.size();
}

int EventTable::findInitial() const
{
    for (int i = 0; i < m_events.size(); ++i) {
        if (m_events.at(i)->placement() == TraceEvent::Initial)
            return i;
    }
    return -1;
}

int EventTable::findEndOfFiber() const
{
    for (int i = m_events.size() - 1; i >= 0; --i) {
        if (m_events.at(i)->placement() == TraceEvent::EndOfFiber)
            return i;
    }
    return -1;
}

void EventTable::setInitial(int i)
{
    if (i == m_initialIndex)
        return;
    m_initialIndex = i;
    emit initialEventChanged(initial());
}

void EventTable::setEndOfFiber(int i)
{
    if (i == m_endOfFiberIndex)
        return;
    m_endOfFiberIndex = i;
    emit endOfFiberEventChanged(endOfFiber());
}

void EventTable::enforcePlacementConstraints()
{
    const bool wasEnforcing = m_enforcing;
    m_enforcing = true;
    for (int i = 0; i < m_initialIndex; ++i) {
        if (m_events.at(i)->placement() != TraceEvent::OutOfRange)
            m_events.at(i)->setPlacement(TraceEvent::OutOfRange);
    }
    for (int i = m_initialIndex + 1; i < m_endOfFiberIndex; ++i) {
        if (m_events.at(i)->placement() != TraceEvent::Internal)
            m_events.at(i)->setPlacement(TraceEvent::Internal);
    }
    if (m_initialIndex < m_endOfFiberIndex) {
        for (int i = m_endOfFiberIndex + 1; i < m_events.size(); ++i) {
            if (m_events.at(i)->placement() != TraceEvent::OutOfRange)
                m_events.at(i)->setPlacement(TraceEvent::OutOfRange);
        }
    }
    m_enforcing = wasEnforcing;
}

void EventTable::onEventPlacementChanged(TraceEvent::Placement placement)
{
    if (m_enforcing)
        return;
    auto* event = qobject_cast<TraceEvent*>(sender());
    if (!event)
        return;
    if (placement == TraceEvent::Initial)
        setInitial(indexOf(event));
    else if (placement == TraceEvent::EndOfFiber)
        setEndOfFiber(indexOf(event));
    enforcePlacementConstraints();
}

int EventTable::insert(TraceEvent* event)
{
    if (!event || m_events.contains(event))
        return -1;
    const int i = insertionIndex(event);
    insertAt(i, event);
    enforcePlacementConstraints();
    emit eventInserted(i, event);
    return i;
}

int EventTable::insert(const QList<TraceEvent*>& events)
{
    QSet<TraceEvent*> held(m_events.constBegin(), m_events.constEnd());
    QList<TraceEvent*> taken;
    taken.reserve(events.size());
    for (TraceEvent* event : events) {
        if (event && !held.contains(event)) {
            held.insert(event);
            taken.append(event);
        }
    }
    emit eventsAboutToBeInserted(taken.size());
    // insertionIndex() finds the first event located beyond the new one. The
    // running maximum of the locations rises with the index, so the same
    // index is the first whose running maximum lies beyond the new location
    // and a binary search finds it; the maximum itself takes the new
    // location at that index (NaN never lies beyond anything: such an event
    // goes last and carries the maximum before it).
    constexpr float Lowest = -std::numeric_limits<float>::infinity();
    std::vector<float> runningMax;
    runningMax.reserve(size_t(m_events.size() + taken.size()));
    for (TraceEvent* e : qAsConst(m_events)) {
        const float x = e->location();
        runningMax.push_back(runningMax.empty() ? (std::isnan(x) ? Lowest : x)
                                                : (x > runningMax.back() ? x : runningMax.back()));
    }
    for (TraceEvent* event : qAsConst(taken)) {
        const float x = event->location();
        int i;
        float key;
        if (std::isnan(x)) {
            i = int(runningMax.size());
            key = runningMax.empty() ? Lowest : runningMax.back();
        } else {
            i = int(std::upper_bound(runningMax.begin(), runningMax.end(), x) - runningMax.begin());
            key = x;
        }
        runningMax.insert(runningMax.begin() + i, key);
        insertAt(i, event);
        emit eventInserted(i, event);
    }
    enforcePlacementConstraints();
    emit eventsInserted(taken.size());
    return taken.size();
}

void EventTable::insertAt(int i, TraceEvent* event)
{
    emit eventAboutToBeInserted(i, event);
    connect(event, &TraceEvent::placementChanged, this, &EventTable::onEventPlacementChanged);
    connect(event, &QObject::destroyed, this, &EventTable::onEventDestroyed);
    event->setParent(this);
    m_events.insert(i, event);
    if (m_initialIndex >= i)
        ++m_initialIndex;
    if (m_endOfFiberIndex >= i)
        ++m_endOfFiberIndex;
    if (event->placement() == TraceEvent::Initial)
        setInitial(i);
    else if (event->placement() == TraceEvent::EndOfFiber)
        setEndOfFiber(i);
}

TraceEvent* EventTable::takeAt(int i)
{
    if (i < 0 || i >= m_events.size())
        return nullptr;
    TraceEvent* event = m_events.at(i);
    emit eventAboutToBeRemoved(i, event);
    disconnect(event, nullptr, this, nullptr);
    m_events.removeAt(i);
    event->setParent(nullptr);
    if (i == m_initialIndex) {
        // The stored index still names the removed slot; forget it first so
        // that the search below always announces the new initial event.
        // The other marker is fixed first so that receivers of the change
        // signal see a consistent table.
        if (m_endOfFiberIndex > i)
            --m_endOfFiberIndex;
        m_initialIndex = -2;
        setInitial(findInitial());
    } else if (i == m_endOfFiberIndex) {
        if (m_initialIndex > i)
            --m_initialIndex;
        m_endOfFiberIndex = -2;
        setEndOfFiber(findEndOfFiber());
    } else {
        if (m_initialIndex > i)
            --m_initialIndex;
        if (m_endOfFiberIndex > i)
            --m_endOfFiberIndex;
    }
    emit eventRemoved(i, event);
    enforcePlacementConstraints();
    return event;
}

void EventTable::onEventDestroyed(QObject* object)
{
    // Deleted by someone else while held: it leaves the table as by takeAt,
    // with the usual signals, while it is still whole (see ~TraceEvent).
    takeAt(m_events.indexOf(static_cast<TraceEvent*>(object)));
}

void EventTable::removeAt(int i)
{
    if (TraceEvent* event = takeAt(i))
        event->deleteLater();
}

void EventTable::remove(TraceEvent* event)
{
    removeAt(indexOf(event));
}

void EventTable::clear()
{
    emit aboutToClear();
    setInitial(-1);
    setEndOfFiber(-1);
    const QList<TraceEvent*> gone = m_events;
    m_events.clear();
    emit cleared();
    if (gone.isEmpty())
        return;
    for (TraceEvent* event : gone)
        disconnect(event, nullptr, this, nullptr);
    auto* deletion = new DeferredEventDeletion(gone);
    deletion->moveToThread(thread());
    deletion->deleteLater();
}

void EventTable::distanceTransformationChanged(float scale, float offset, float previousScale, float previousOffset)
{
    const float k = scale / previousScale;
    const float b = offset - k * previousOffset;
    // Without a previous scale (a cleared header maps every index to one
    // location) no sample index can be recovered: the events keep their
    // locations rather than becoming infinite or NaN.
    const bool mappable = std::isfinite(k) && std::isfinite(b);
    for (TraceEvent* e : mappable ? m_events : QList<TraceEvent*>()) {
        e->setLocation(b + k * e->location());
        const Span lead = e->leadingSpan();
        e->setLeadingSpan(b + k * lead.start, b + k * lead.end);
        const Span lag = e->laggingSpan();
        e->setLaggingSpan(b + k * lag.start, b + k * lag.end);
        e->setReflectanceLocation(b + k * e->reflectanceLocation());
    }
    // A launch-offset change announces itself before the events have moved;
    // its initial event is chosen once they sit in the new mapping.
    if (m_launchDistancePending) {
        m_launchDistancePending = false;
        applyLaunchDistance();
    }
}

void EventTable::onLaunchOffsetChanged()
{
    m_launchDistancePending = true;
}

void EventTable::applyLaunchDistance()
{
    if (!m_trace || m_trace->isEmpty() || m_events.isEmpty())
        return;
    // Location 0 of the current mapping is the end of the launch fibre; an
    // event counts as its connector when it lies within a tenth of the
    // launch fibre's length from there.
    const float launch = m_trace->launchOffset();
    if (!(launch > 1e-5f))
        return;
    const float target = 0.0f;
    float best = FLT_MAX;
    int chosen = -1;
    for (int i = 0; i < m_events.size(); ++i) {
        const float d = std::fabs(m_events.at(i)->location() - target);
        const float ratio = d / launch;
        if (double(ratio) < 0.1 && d < best) {
            best = d;
            chosen = i;
        }
    }
    if (chosen >= 0) {
        setInitial(chosen);
        // The marker and the placements tell one story: the chosen event is
        // the link's start and says so, as the event it replaces goes out of
        // range. Left as it was, an "Internal" event would carry the marker
        // and a loss up to itself from the link's start.
        TraceEvent* start = m_events.at(chosen);
        if (start->placement() != TraceEvent::Initial) {
            const bool wasEnforcing = m_enforcing;
            m_enforcing = true;
            start->setPlacement(TraceEvent::Initial);
            m_enforcing = wasEnforcing;
        }
        enforcePlacementConstraints();
    }
}

QString EventTable::toString(bool inSamples) const
{
    const int n = m_events.size();
    const int w = int(std::log10(double(qMax(n, 1)))) + 4;
    QString text;
    QTextStream out(&text);
    out.setFieldAlignment(QTextStream::AlignCenter);
    out.setRealNumberPrecision(4);
    auto cell = [&out](int width, const QString& value) {
        out.setFieldWidth(width);
        out << value;
        out.setFieldWidth(0);
    };
    auto number = [&out](int width, float value) {
        out.setFieldWidth(width);
        out << value;
        out.setFieldWidth(0);
    };
    out << QString(w + 67, QLatin1Char('=')) << "\n";
    out << "|";
    cell(w, QStringLiteral("#"));
    for (const char* title : {"Type", "Placement", "Location", "Loss", "Ref."}) {
        out << "|";
        cell(12, QString::fromLatin1(title));
    }
    out << "|\n";
    out << "+" << QString(w, QLatin1Char('-')) << "+";
    for (int k = 0; k < 5; ++k)
        out << QString(12, QLatin1Char('-')) << "+";
    out << "\n";
    for (int i = 0; i < n; ++i) {
        const TraceEvent* e = m_events.at(i);
        out << "|";
        out.setFieldWidth(w);
        out << i;
        out.setFieldWidth(0);
        QString type;
        switch (e->type()) {
        case TraceEvent::Reflective: type = QStringLiteral("R"); break;
        case TraceEvent::Nonreflective: type = QStringLiteral("N"); break;
        case TraceEvent::InvalidType: type = QStringLiteral("I"); break;
        case TraceEvent::Macrobend: break;
        }
        QString placement;
        switch (e->placement()) {
        case TraceEvent::Initial: placement = QStringLiteral("S"); break;
        case TraceEvent::Internal: placement = QStringLiteral("I"); break;
        case TraceEvent::EndOfFiber: placement = QStringLiteral("E"); break;
        case TraceEvent::OutOfRange: placement = QStringLiteral("O"); break;
        case TraceEvent::InvalidPlacement: placement = QStringLiteral("U"); break;
        }
        out << "|";
        cell(12, type);
        out << "|";
        cell(12, placement);
        out << "|";
        if (inSamples && m_trace) {
            out.setFieldWidth(12);
            out << m_trace->indexOf(e->location());
            out.setFieldWidth(0);
        } else {
            number(12, e->location());
        }
        out << "|";
        number(12, e->loss());
        out << "|";
        number(12, e->reflectance());
        out << "|\n";
    }
    out << QString(w + 67, QLatin1Char('='));
    out.flush();
    return text;
}

} // namespace Corvane
