#pragma once
// Thread: lives on the thread that owns its trace (the GUI thread); no lock.

#include "corvane/CorvaneExport.h"
#include "corvane/lib/trace/TraceEvent.h"

#include <QList>
#include <QObject>

namespace Corvane {

class Trace;

/**
 * The events of one trace, ordered by location at insertion. Knows the
 * initial and the end-of-fibre event, keeps every other event's placement
 * consistent with them, and moves every event along when the trace's
 * distance mapping changes. The table is the QObject parent of its events.
 */
class CORVANE_EXPORT EventTable : public QObject
{
    Q_OBJECT

public:
    /// @p trace must not be null; it becomes the parent unless one is given.
    explicit EventTable(Trace* trace);
    EventTable(Trace* trace, QObject* parent);
    ~EventTable() override;

    int size() const { return m_events.size(); }
    bool isEmpty() const { return m_events.isEmpty(); }
    TraceEvent* at(int i) const { return m_events.at(i); }
    TraceEvent* value(int i, TraceEvent* defaultValue = nullptr) const { return m_events.value(i, defaultValue); }
    TraceEvent* first() const { return m_events.first(); }
    TraceEvent* last() const { return m_events.last(); }
    bool contains(TraceEvent* event) const { return m_events.contains(event); }
    int indexOf(TraceEvent* event) const { return m_events.indexOf(event); }
    QList<TraceEvent*> toList() const { return m_events; }
    Trace* trace() const { return m_trace; }
    TraceEvent* initial() const { return m_events.value(m_initialIndex, nullptr); }
    TraceEvent* endOfFiber() const { return m_events.value(m_endOfFiberIndex, nullptr); }

    /// Inserts after every event at a location not beyond its own; -1 when
    /// the event is already held. The table takes ownership.
    int insert(TraceEvent* event);
    /**
     * Inserts @p events in their order, each where insert() would put it and
     * with its own eventAboutToBeInserted/eventInserted, between
     * eventsAboutToBeInserted and eventsInserted so that receivers can put
     * off their own work to the end. Placements are made consistent once,
     * after the last event. Null events and events already held are skipped
     * (and stay with the caller); returns the number inserted. The cost
     * grows with n log n for events in location order.
     */
    int insert(const QList<TraceEvent*>& events);
    /// Removes the event at @p i and hands it back without parent; null
    /// outside the list.
    TraceEvent* takeAt(int i);
    void removeAt(int i);
    void remove(TraceEvent* event);
    /// Empties the table; the removed events are deleted later.
    void clear();
    void enforcePlacementConstraints();

    /// Text table of the events for logs.
    QString toString(bool inSamples = false) const;

public slots:
    /// Makes the event nearest to location 0 (the end of the launch fibre)
    /// the initial event, when it lies within a tenth of the launch offset.
    void applyLaunchDistance();

signals:
    void eventAboutToBeInserted(int i, Corvane::TraceEvent* event);
    void eventInserted(int i, Corvane::TraceEvent* event);
    void eventAboutToBeRemoved(int i, Corvane::TraceEvent* event);
    void eventRemoved(int i, Corvane::TraceEvent* event);
    void eventsAboutToBeInserted(int count);
    void eventsInserted(int count);
    void aboutToClear();
    void cleared();
    void eventMoved(int before, int after, Corvane::TraceEvent* event);
    void initialEventChanged(Corvane::TraceEvent* initialEvent);
    void endOfFiberEventChanged(Corvane::TraceEvent* endOfFiberEvent);

private slots:
    void onEventPlacementChanged(Corvane::TraceEvent::Placement placement);
    void distanceTransformationChanged(float scale, float offset, float previousScale, float previousOffset);
    void onLaunchOffsetChanged();
    void onEventDestroyed(QObject* object);

private:
    void setup();
    int insertionIndex(TraceEvent* event) const;
    void insertAt(int i, TraceEvent* event);
    int findInitial() const;
    int findEndOfFiber() const;
    void setInitial(int i);
    void setEndOfFiber(int i);

    QList<TraceEvent*> m_events;
    Trace* m_trace;
    int m_initialIndex = -1;
    int m_endOfFiberIndex = -1;
    bool m_enforcing = false;
    bool m_launchDistancePending = false;
};

} // namespace Corvane
