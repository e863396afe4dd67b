/*
 * Turns a trace's event table into rows of the item model, one EventTableNode per event, kept in
 * table order under an EventTableRootNode. Changes to the table reach the root as pairs of
 * signals, before and after, which it turns into begin and end calls on the model around the edit
 * of its own list. Changes within an event go straight to that event's node, which refreshes its
 * cached cumulative loss, spacing and verdict and announces the columns touched. Neighbouring rows
 * depend on each other, so inserting, removing or moving an event also refreshes the row that
 * follows.
 */
#include "corvane/lib/trace/TraceListModelNodes.h"

#include "corvane/lib/trace/EventQualifier.h"
#include "corvane/lib/core/FuzzyCompare.h"
#include "corvane/lib/core/Measurement.h"
#include "corvane/lib/trace/EventTable.h"
#include "corvane/lib/trace/LinkInformation.h"
#include "corvane/lib/trace/Trace.h"
#include "corvane/lib/trace/TraceEvent.h"
#include "corvane/lib/trace/TraceEventIconProvider.h"
#include "corvane/lib/trace/TraceListModel.h"

#include <QIcon>

#include <cmath>
#include <limits>

namespace Corvane {
namespace TraceListModelInternal {

namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
// Qt::AlignHCenter | Qt::AlignVCenter
constexpr int CentredAlignment = int(Qt::AlignCenter);

// A level in dB; an unknown (NaN) level is "*" followed by the unit.
QString decibelText(float value)
{
    if (std::isnan(value))
        return Measurement::join(QStringLiteral("*"), QStringLiteral("dB"));
    return Measurement::toString(value, QStringLiteral("dB"));
}

// Relative equality of cached values; NaN on either side is always a change.
bool changed(float cached, float current)
{
    // Tested first so that fuzzyEqual sees real numbers. Two unknown values in succession announce
    // the cell again, which costs a redraw but loses no change.
    if (std::isnan(cached) || std::isnan(current))
        return true;
    return !fuzzyEqual(cached, current);
}

QVariant placementText(TraceEvent::Placement placement)
{
    // Without a default label the compiler can warn about an enumerator that has no text.
    // InvalidPlacement gives an empty string, a value outside the enumeration an invalid QVariant.
    switch (placement) {
    case TraceEvent::Initial:
        return QStringLiteral("Initial");
    case TraceEvent::Internal:
        return QStringLiteral("Internal");
    case TraceEvent::EndOfFiber:
        return QStringLiteral("End Of Fiber");
    case TraceEvent::OutOfRange:
        return QStringLiteral("Out Of Range");
    case TraceEvent::InvalidPlacement:
        return QString();
    }
    return QVariant();
}

// Built like placementText, but here the unknown case has a word of its own, so none of the listed
// causes comes out blank.
QVariant causeText(TraceEvent::Cause cause)
{
    switch (cause) {
    case TraceEvent::UnknownCause:
        return QStringLiteral("Unknown");
    case TraceEvent::Connector:
        return QStringLiteral("Connector");
    case TraceEvent::FusionSplice:
        return QStringLiteral("Fusion Splice");
    case TraceEvent::MechanicalSplice:
        return QStringLiteral("Mechanical Splice");
    case TraceEvent::Break:
        return QStringLiteral("Break");
    case TraceEvent::Bend:
        return QStringLiteral("Bend");
    case TraceEvent::Splitter:
        return QStringLiteral("Splitter");
    }
    return QVariant();
}

} // namespace

// EventTableRootNode

EventTableRootNode::EventTableRootNode(TraceNode* parent)
    : Node(2, EventTableRootNodeType, parent)
{
}

// The nodes are also QObject children of this one; deleting them here takes them off that parent,
// so ~QObject does not meet them again. The member list is emptied first so that child() finds no
// half-deleted node meanwhile.
EventTableRootNode::~EventTableRootNode()
{
    const QList<EventTableNode*> nodes = m_eventNodes;
    m_eventNodes.clear();
    qDeleteAll(nodes);
}

// Needs a parent TraceNode that already holds its trace, as the new nodes ask for it through
// trace(). A second call would connect the signals twice and append the events again.
void EventTableRootNode::attach(Trace* trace)
{
    m_eventTable = trace->eventTable();
    connect(m_eventTable, &EventTable::eventAboutToBeInserted, this, &EventTableRootNode::eventAboutToBeInserted);
    connect(m_eventTable, &EventTable::eventInserted, this, &EventTableRootNode::eventInserted);
    connect(m_eventTable, &EventTable::eventAboutToBeRemoved, this, &EventTableRootNode::eventAboutToBeRemoved);
    connect(m_eventTable, &EventTable::eventRemoved, this, &EventTableRootNode::eventRemoved);
    connect(m_eventTable, &EventTable::eventMoved, this, &EventTableRootNode::eventMoved);
    connect(m_eventTable, &EventTable::aboutToClear, this, &EventTableRootNode::aboutToClear);
    connect(m_eventTable, &EventTable::cleared, this, &EventTableRootNode::cleared);
    // Ascending order matters: the constructor of node i reads the location of node i - 1 for its
    // spacing, so that node must already be in the list. No rows are announced, because the
    // TraceNode calls this from its constructor, before it stands in the root's list.
    for (int i = 0; i < m_eventTable->size(); ++i)
        m_eventNodes.append(new EventTableNode(i, m_eventTable->at(i), this));
}

Trace* EventTableRootNode::trace() const
{
    return static_cast<TraceNode*>(parentNode())->trace();
}

// value() answers null for a row out of range, so an outdated row number gets no node.
Node* EventTableRootNode::child(int row, int) const
{
    return m_eventNodes.value(row, nullptr);
}

QVariant EventTableRootNode::data(int, int, int role) const
{
    Trace* t = trace();
    if (t && role == TraceListModel::TraceRole)
        return QVariant::fromValue(t);
    return QVariant();
}

// The nodes do not listen for a change of the model's qualifier, so their verdicts have to be
// refreshed from here. A node whose verdict stays the same announces nothing.
void EventTableRootNode::updateQualificationNodes()
{
    for (EventTableNode* node : qAsConst(m_eventNodes))
        node->updateCompliant();
}

// Rows before the given one are still right. announce() and the sibling lookups rely on row(), so
// it must equal the position in the list before either is used again.
void EventTableRootNode::renumber(int from)
{
    for (int i = from; i < m_eventNodes.size(); ++i)
        m_eventNodes.at(i)->setRow(i);
}

// A Qt item model must announce an insertion before its rows change, so the list is left alone
// until eventInserted(). First and last row are the same, a range of one.
void EventTableRootNode::eventAboutToBeInserted(int i, TraceEvent*)
{
    model()->beginInsertNodeRows(this, i, i);
}

void EventTableRootNode::eventInserted(int i, TraceEvent* event)
{
    // The constructor looks up its predecessor at i - 1, which an insertion at i does not move, so
    // the node can be built before it is in the list.
    auto* node = new EventTableNode(i, event, this);
    m_eventNodes.insert(i, node);
    renumber(i);
    // List and row numbers must be final by now, since views may read the new row as soon as the
    // insertion ends.
    model()->endInsertNodeRows();
    // The follower now measures from the new event: with events at 1 and 3 km, one inserted at 2
    // km shortens the follower's spacing from 2 to 1 km. This waits until the insertion has ended,
    // because it sends a change notice of its own for a row that must be valid by then.
    if (EventTableNode* next = eventNode(i + 1))
        next->updateLeadingSpacing();
}

void EventTableRootNode::eventAboutToBeRemoved(int i, TraceEvent*)
{
    model()->beginRemoveNodeRows(this, i, i);
}

void EventTableRootNode::eventRemoved(int i, TraceEvent*)
{
    // The followers move up by one, so what was row i + 1 is row i from here on and has to be
    // renumbered before the removal ends.
    delete m_eventNodes.takeAt(i);
    renumber(i);
    model()->endRemoveNodeRows();
    // With events at 1, 2 and 3 km, removing the middle one leaves the last with a spacing of 2
    // km. If the first goes, the new first row has no predecessor and its spacing becomes 0.
    if (EventTableNode* next = eventNode(i))
        next->updateLeadingSpacing();
}

void EventTableRootNode::eventMoved(int, int, TraceEvent*)
{
    // The event table never reorders its events.
}

// An empty table would give the range 0 to -1, which is no valid range of rows. m_clearing
// remembers that a removal was opened, so that cleared() ends one exactly when there is one.
void EventTableRootNode::aboutToClear()
{
    if (m_eventNodes.isEmpty())
        return;
    m_clearing = true;
    model()->beginRemoveNodeRows(this, 0, m_eventNodes.size() - 1);
}

void EventTableRootNode::cleared()
{
    if (!m_clearing)
        return;
    m_clearing = false;
    // Emptied before the nodes die, as in the destructor, and still inside the removal opened by
    // aboutToClear().
    const QList<EventTableNode*> nodes = m_eventNodes;
    m_eventNodes.clear();
    qDeleteAll(nodes);
    model()->endRemoveNodeRows();
}

// EventTableNode

EventTableNode::EventTableNode(int row, TraceEvent* event, EventTableRootNode* parent)
    : Node(row, EventTableNodeType, parent)
    , m_event(event)
    , m_cumulativeLoss(NaN)
    , m_leadingSpacing(NaN)
{
    // The model is used unchecked, so the parent must already be part of the tree. Columns that
    // show a distance listen to distanceUnitsChanged besides their own signal, as their text
    // changes with the unit while the event stays as it is.
    TraceListModel* m = model();
    connect(event, &TraceEvent::typeChanged, this, &EventTableNode::typeChanged);
    connect(event, &TraceEvent::locationChanged, this, &EventTableNode::locationChanged);
    connect(m, &TraceListModel::distanceUnitsChanged, this, &EventTableNode::locationChanged);
    connect(event, &TraceEvent::leadingSpanChanged, this, &EventTableNode::leadingSpanChanged);
    connect(m, &TraceListModel::distanceUnitsChanged, this, &EventTableNode::leadingSpanChanged);
    connect(event, &TraceEvent::laggingSpanChanged, this, &EventTableNode::laggingSpanChanged);
    connect(m, &TraceListModel::distanceUnitsChanged, this, &EventTableNode::laggingSpanChanged);
    connect(event, &TraceEvent::lossChanged, this, &EventTableNode::lossChanged);
    connect(event, &TraceEvent::reflectanceChanged, this, &EventTableNode::reflectanceChanged);
    connect(event, &TraceEvent::reflectanceLocationChanged, this, &EventTableNode::reflectanceLocationChanged);
    connect(m, &TraceListModel::distanceUnitsChanged, this, &EventTableNode::reflectanceLocationChanged);
    connect(event, &TraceEvent::placementChanged, this, &EventTableNode::placementChanged);
    connect(event, &TraceEvent::causeChanged, this, &EventTableNode::causeChanged);
    connect(event, &TraceEvent::anomaliesChanged, this, &EventTableNode::anomaliesChanged);
    connect(event, &TraceEvent::commentChanged, this, &EventTableNode::commentChanged);
    if (Trace* t = trace())
        connect(t->linkInfo(), &LinkInformation::initialPowerChanged, this, &EventTableNode::updateCummulativeLoss);
    // The spacing is a distance shown in the model's units: a change of units
    // changes its text even though its value in km stays.
    connect(m, &TraceListModel::distanceUnitsChanged, this, &EventTableNode::leadingSpacingChanged);
    // The caches are filled directly and not through the update methods, as those would announce
    // cells of a row that the list does not hold yet.
    m_cumulativeLoss = calculateCummulativeLoss();
    m_leadingSpacing = calculateLeadingSpacing();
    m_compliant = calculateCompliant();
}

EventTableNode::~EventTableNode() = default;

// Null once the trace has announced its destruction, because the TraceNode clears its pointer
// then.
Trace* EventTableNode::trace() const
{
    return static_cast<EventTableRootNode*>(parentNode())->trace();
}

EventTable* EventTableNode::eventTable() const
{
    return static_cast<EventTableRootNode*>(parentNode())->eventTable();
}

bool EventTableNode::hasPrevious() const
{
    return row() > 0;
}

bool EventTableNode::hasNext() const
{
    return row() < parentNode()->rowCount() - 1;
}

// Null for the first row. The lookup goes by row(), so it is right only after renumber() has run.
EventTableNode* EventTableNode::previousSibling() const
{
    return hasPrevious() ? static_cast<EventTableRootNode*>(parentNode())->eventNode(row() - 1) : nullptr;
}

EventTableNode* EventTableNode::nextSibling() const
{
    return hasNext() ? static_cast<EventTableRootNode*>(parentNode())->eventNode(row() + 1) : nullptr;
}

// Gives the loss from the launch up to this event: an initial power of 20 dB and 17.5 dB at the
// event make 2.5 dB. An event out of the range or with an invalid placement gets NaN.
float EventTableNode::calculateCummulativeLoss() const
{
    Trace* t = trace();
    if (!t)
        return NaN;
    switch (m_event->placement()) {
    case TraceEvent::Initial:
    case TraceEvent::Internal:
    case TraceEvent::EndOfFiber:
        // The launch level less the trace's power at the event. Where the
        // event's sample already stands on its reflection's rise (an end or
        // a connector found at the first sample off the backscatter), the
        // backscatter reaching it; at the end the power the link's final
        // power reads, so that the last figure is the link's loss. A
        // location the trace does not reach has no figure.
        if (std::isnan(t->power(m_event->location())))
            return NaN;
        if (m_event->placement() == TraceEvent::EndOfFiber)
            return t->linkInfo()->initialPower() - t->linkInfo()->powerReaching(m_event);
        return t->linkInfo()->initialPower() - t->linkInfo()->powerAtEvent(m_event);
    default:
        return NaN;
    }
}

// Always in km; the conversion waits until the cell is read, so the cached value outlasts a change
// of units. The first row has nothing before it and gets 0.
float EventTableNode::calculateLeadingSpacing() const
{
    const EventTableNode* previous = previousSibling();
    if (!previous)
        return 0.0f;
    return m_event->location() - previous->traceEvent()->location();
}

// Without a qualifier there are no limits to break, so the event passes.
bool EventTableNode::calculateCompliant() const
{
    TraceListModel* m = model();
    const EventQualifier* qualifier = m ? m->eventQualifier() : nullptr;
    return qualifier ? qualifier->isCompliant(m_event) : true;
}

// Whoever is told may read the cell at once through data(), so a cached value must be stored
// before its column is announced.
void EventTableNode::announce(int column)
{
    if (TraceListModel* m = model())
        m->handleTraceEventChanged(row(), column, this);
}

// Data

QVariant EventTableNode::distanceData(float km, int role) const
{
    // The display text carries the unit, the edit value is the bare number in that unit: 0.25 km
    // with metres chosen is 250 for an editor.
    if (role == Qt::DisplayRole)
        return distanceToString(km, -1, 'f');
    if (role == Qt::EditRole)
        return fromKilometers(km);
    return QVariant();
}

QVariant EventTableNode::data(int, int column, int role) const
{
    // A node can outlive its trace for a moment, between handleTraceDestroyed() clearing the
    // pointer and the deletion of the node. The empty answer then keeps it from reading the event.
    Trace* t = trace();
    if (!t)
        return QVariant();
    // These roles have the same answer in all columns, so they are settled before the column is
    // looked at.
    switch (role) {
    case TraceListModel::TraceRole:
        return QVariant::fromValue(t);
    case TraceListModel::TraceEventRole:
        return QVariant::fromValue(m_event);
    case Qt::TextAlignmentRole:
        return CentredAlignment;
    default:
        break;
    }
    switch (column) {
    case TypeColumn:
        return typeData(role);
    case QualificationColumn:
        return qualificationData(role);
    case LocationColumn:
        return locationData(role);
    case LossColumn:
        return lossData(role);
    case ReflectanceColumn:
        return reflectanceData(role);
    case CummulativeLossColumn:
        return cummulativeLossData(role);
    case LeadingSpacingColumn:
        return leadingSpacingData(role);
    case CommentColumn:
        return commentData(role);
    case ReflectanceLocationColumn:
        return reflectanceLocationData(role);
    case LeadingStartColumn:
        return leadingStartData(role);
    case LeadingEndColumn:
        return leadingEndData(role);
    case LaggingStartColumn:
        return laggingStartData(role);
    case LaggingEndColumn:
        return laggingEndData(role);
    case PlacementColumn:
        return placementData(role);
    case CauseColumn:
        return causeData(role);
    case AnomaliesColumn:
        return anomaliesData(role);
    default:
        return QVariant();
    }
}

QVariant EventTableNode::typeData(int role) const
{
    if (role == Qt::DisplayRole) {
        switch (m_event->type()) {
        case TraceEvent::Reflective:
            return QStringLiteral("Reflective");
        case TraceEvent::Nonreflective:
            return QStringLiteral("Nonreflective");
        case TraceEvent::InvalidType:
            return QString();
        default:
            return QVariant();
        }
    }
    // The provider is handed the whole event, so the icon may depend on more than the type. This
    // is why changes of placement, cause and anomalies also run typeChanged().
    if (role == Qt::DecorationRole) {
        const AbstractTraceEventIconProvider* provider = model()->eventIconProvider();
        if (provider)
            return provider->icon(m_event, true);
    }
    return QVariant();
}

QVariant EventTableNode::qualificationData(int role) const
{
    // An event out of the range (past the end of the fibre or of the
    // trace) is none of the link's: it neither passes nor fails.
    if (role != Qt::DecorationRole || m_event->placement() == TraceEvent::OutOfRange)
        return QVariant();
    // The icon shows the cached verdict, so updateCompliant() has to run whenever a figure the
    // qualifier may look at changes. A theme without the icon gives an empty one.
    return QIcon::fromTheme(m_compliant ? QStringLiteral("status-pass") : QStringLiteral("status-fail"), QIcon());
}

QVariant EventTableNode::locationData(int role) const
{
    return distanceData(m_event->location(), role);
}

QVariant EventTableNode::lossData(int role) const
{
    // Where the fibre runs on past the range its last event has no loss to
    // tell: the row says where it stands instead.
    if (role == Qt::DisplayRole && m_event->placement() == TraceEvent::OutOfRange && std::isnan(m_event->loss()))
        return QStringLiteral("Out Of Range");
    // An unknown loss within the range comes here and reads "*" with the unit. The edit role keeps
    // the raw number, NaN included.
    if (role == Qt::DisplayRole)
        return decibelText(m_event->loss());
    if (role == Qt::EditRole)
        return m_event->loss();
    return QVariant();
}

QVariant EventTableNode::reflectanceData(int role) const
{
    // A reflection that saturated the receiver was higher than its peak
    // shows: its reflectance is a lower bound.
    if (role == Qt::DisplayRole && m_event->anomalies().testFlag(TraceEvent::Clipped)
        && !std::isnan(m_event->reflectance()))
        return QStringLiteral("> ") + decibelText(m_event->reflectance());
    // Reached by reflections that were not clipped, and by clipped ones of unknown reflectance,
    // since a bound without a number says nothing.
    if (role == Qt::DisplayRole)
        return decibelText(m_event->reflectance());
    if (role == Qt::EditRole)
        return m_event->reflectance();
    return QVariant();
}

QVariant EventTableNode::cummulativeLossData(int role) const
{
    // The count starts at the launch event, so its cell stays blank. Other rows without a figure
    // show "*".
    if (role != Qt::DisplayRole || m_event->placement() == TraceEvent::Initial)
        return QVariant();
    return decibelText(m_cumulativeLoss);
}

QVariant EventTableNode::leadingSpacingData(int role) const
{
    // Blank for the launch event, which has no fibre before it to measure.
    if (role != Qt::DisplayRole || m_event->placement() == TraceEvent::Initial)
        return QVariant();
    return distanceToString(m_leadingSpacing, -1, 'f');
}

QVariant EventTableNode::commentData(int role) const
{
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return m_event->comment();
    return QVariant();
}

QVariant EventTableNode::reflectanceLocationData(int role) const
{
    return distanceData(m_event->reflectanceLocation(), role);
}

QVariant EventTableNode::leadingStartData(int role) const
{
    return distanceData(m_event->leadingSpan().start, role);
}

QVariant EventTableNode::leadingEndData(int role) const
{
    return distanceData(m_event->leadingSpan().end, role);
}

QVariant EventTableNode::laggingStartData(int role) const
{
    return distanceData(m_event->laggingSpan().start, role);
}

QVariant EventTableNode::laggingEndData(int role) const
{
    return distanceData(m_event->laggingSpan().end, role);
}

QVariant EventTableNode::placementData(int role) const
{
    // Editors get the same words as the display, not the enumerator.
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return placementText(m_event->placement());
    return QVariant();
}

QVariant EventTableNode::causeData(int role) const
{
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return causeText(m_event->cause());
    return QVariant();
}

QVariant EventTableNode::anomaliesData(int role) const
{
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return QString();
    return QVariant();
}

// Editing: event cells are read-only.

bool EventTableNode::setData(int, int, const QVariant&, int)
{
    return false;
}

bool EventTableNode::setTypeData(const QVariant&, int) { return false; }
bool EventTableNode::setQualificationData(const QVariant&, int) { return false; }
bool EventTableNode::setLocationData(const QVariant&, int) { return false; }
bool EventTableNode::setLossData(const QVariant&, int) { return false; }
bool EventTableNode::setReflectanceData(const QVariant&, int) { return false; }
bool EventTableNode::setCummulativeLossData(const QVariant&, int) { return false; }
bool EventTableNode::setLeadingSpacingData(const QVariant&, int) { return false; }
bool EventTableNode::setReflectanceLocationData(const QVariant&, int) { return false; }
bool EventTableNode::setLeadingStartData(const QVariant&, int) { return false; }
bool EventTableNode::setLeadingEndData(const QVariant&, int) { return false; }
bool EventTableNode::setLaggingStartData(const QVariant&, int) { return false; }
bool EventTableNode::setLaggingEndData(const QVariant&, int) { return false; }
bool EventTableNode::setPlacementData(const QVariant&, int) { return false; }
bool EventTableNode::setCauseData(const QVariant&, int) { return false; }
bool EventTableNode::setAnomaliesData(const QVariant&, int) { return false; }

// Reactions

void EventTableNode::updateCummulativeLoss()
{
    // Needed whenever something the figure rests on may have changed: the initial power, this
    // event's location, leading span or placement, or the event before it. The comparison keeps an
    // unchanged figure from being announced again.
    const float current = calculateCummulativeLoss();
    if (!changed(m_cumulativeLoss, current))
        return;
    m_cumulativeLoss = current;
    cummulativeLossChanged();
}

void EventTableNode::updateLeadingSpacing()
{
    // The root calls this for the row after an insertion or removal, locationChanged() for its own
    // row and the next.
    const float current = calculateLeadingSpacing();
    if (!changed(m_leadingSpacing, current))
        return;
    m_leadingSpacing = current;
    leadingSpacingChanged();
}

void EventTableNode::updateCompliant()
{
    // Announces only when the verdict flips, so judging all rows again after a change of qualifier
    // touches just those that differ.
    const bool current = calculateCompliant();
    if (current == m_compliant)
        return;
    m_compliant = current;
    qualificationChanged();
}

void EventTableNode::typeChanged()
{
    announce(TypeColumn);
    updateCompliant();
}

void EventTableNode::locationChanged()
{
    // Also runs on a change of units, when the text of the location has to be read again although
    // its value in km stays.
    announce(LocationColumn);
    updateLeadingSpacing();
    // The next event's backscatter begins after this one's dead zone.
    if (EventTableNode* next = nextSibling()) {
        // Moving an event changes two spacings. With events at 1, 3 and 6 km, taking the middle
        // one to 4 km makes its own spacing grow from 2 to 3 km and the next one's shrink from 3
        // to 2 km.
        next->updateLeadingSpacing();
        next->updateCummulativeLoss();
    }
    updateCummulativeLoss();
    updateCompliant();
}

void EventTableNode::leadingSpanChanged()
{
    announce(LeadingStartColumn);
    announce(LeadingEndColumn);
    // The backscatter reaching the event is read over this span.
    updateCummulativeLoss();
}

void EventTableNode::laggingSpanChanged()
{
    announce(LaggingStartColumn);
    announce(LaggingEndColumn);
    // The next node listens to its own event alone, so a change of this span has to be passed on
    // to it.
    if (EventTableNode* next = nextSibling())
        next->updateCummulativeLoss();
}

void EventTableNode::lossChanged()
{
    // The cumulative loss is not touched: it is read from the power of the trace, not added up
    // from the losses of the events.
    announce(LossColumn);
    updateCompliant();
}

void EventTableNode::reflectanceChanged()
{
    announce(ReflectanceColumn);
    updateCompliant();
}

void EventTableNode::reflectanceLocationChanged()
{
    announce(ReflectanceLocationColumn);
    updateCompliant();
}

void EventTableNode::placementChanged()
{
    // typeChanged() announces the verdict only if it flips, yet going out of the range hides the
    // icon even when the verdict stays, so that column is announced here as well.
    announce(PlacementColumn);
    // The verdict and the loss cell read differently out of the range.
    announce(QualificationColumn);
    announce(LossColumn);
    typeChanged();
    // Only the link's events have a loss up to them.
    updateCummulativeLoss();
}

void EventTableNode::causeChanged()
{
    announce(CauseColumn);
    typeChanged();
}

void EventTableNode::anomaliesChanged()
{
    announce(AnomaliesColumn);
    // The text gains or loses its "> " with the Clipped flag, although the reflectance itself
    // stays the same.
    announce(ReflectanceColumn);
    typeChanged();
}

void EventTableNode::cummulativeLossChanged()
{
    announce(CummulativeLossColumn);
}

void EventTableNode::commentChanged()
{
    announce(CommentColumn);
}

void EventTableNode::leadingSpacingChanged()
{
    announce(LeadingSpacingColumn);
}

void EventTableNode::qualificationChanged()
{
    announce(QualificationColumn);
}

} // namespace TraceListModelInternal
} // namespace Corvane
