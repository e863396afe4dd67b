/*
 * Serves event types, placements and causes as flat Qt list models. Each model holds a list that
 * its setter replaces as a whole; data() turns a row into a name, or into the value itself under
 * ValueRole, and indexOf() leads back from a value to its row. Code that works with values
 * therefore needs no knowledge of the row order. Only the type model also has icons, which it asks
 * of a provider set from outside.
 */
#include "tessary/lib/ui/widget/otdr/TraceEventListModels.h"

#include "corvane/lib/trace/TraceEventIconProvider.h"

namespace Tessary {

using Corvane::TraceEvent;

// Types

TraceEventTypeListModel::TraceEventTypeListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

TraceEventTypeListModel::~TraceEventTypeListModel() = default;

int TraceEventTypeListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list has rows only under the invalid root; without this test a tree view would find
    // the whole list again below each row.
    return parent.isValid() ? 0 : m_types.size();
}

QString TraceEventTypeListModel::text(TraceEvent::Type type)
{
    switch (type) {
    case TraceEvent::Reflective:
        return QStringLiteral("Reflective");
    case TraceEvent::Nonreflective:
        return QStringLiteral("Nonreflective");
    case TraceEvent::InvalidType:
        return QStringLiteral("Invalid");
    default:
        return QString();
    }
}

QVariant TraceEventTypeListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.model() != this)
        return QVariant();
    // A row past the end counts as an invalid type: with two types set, row 2 reads "Invalid" and
    // carries InvalidType under ValueRole.
    const TraceEvent::Type type = index.row() < m_types.size() ? m_types.at(index.row()) : TraceEvent::InvalidType;
    switch (role) {
    case Qt::DisplayRole: {
        const QString name = text(type);
        // A type that text() has no name for gives no data at all instead of an empty string.
        return name.isEmpty() ? QVariant() : QVariant(name);
    }
    case Qt::DecorationRole:
        // The QPointer turns null when the provider is destroyed; the rows then have no icon.
        return m_provider ? QVariant(m_provider->icon(type, TraceEvent::Internal, true)) : QVariant();
    case ValueRole:
        return QVariant::fromValue(type);
    default:
        return QVariant();
    }
}

void TraceEventTypeListModel::setEventIconProvider(Corvane::AbstractTraceEventIconProvider* provider)
{
    m_provider = provider;
    // The signal needs a first and a last row, so an empty list sends nothing.
    if (!m_types.isEmpty())
        emit dataChanged(index(0, 0), index(m_types.size() - 1, 0));
}

Corvane::AbstractTraceEventIconProvider* TraceEventTypeListModel::eventIconProvider() const
{
    return m_provider;
}

void TraceEventTypeListModel::setTypes(const QList<TraceEvent::Type>& types)
{
    // A reset makes views drop their current index and selection, so a caller that wants to keep a
    // choice looks it up again with indexOf().
    beginResetModel();
    m_types = types;
    endResetModel();
}

QModelIndex TraceEventTypeListModel::indexOf(TraceEvent::Type type) const
{
    const int row = m_types.indexOf(type);
    return row < 0 ? QModelIndex() : index(row, 0);
}

// Placements

PlacementListModel::PlacementListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

PlacementListModel::~PlacementListModel() = default;

int PlacementListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_placements.size();
}

QString PlacementListModel::text(TraceEvent::Placement placement)
{
    switch (placement) {
    case TraceEvent::Initial:
        return QStringLiteral("Start Of Fiber");
    case TraceEvent::Internal:
        return QStringLiteral("Internal");
    case TraceEvent::EndOfFiber:
        return QStringLiteral("End Of Fiber");
    case TraceEvent::OutOfRange:
        return QStringLiteral("Out Of Range");
    default:
        return QString();
    }
}

QVariant PlacementListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const TraceEvent::Placement placement =
        index.row() < m_placements.size() ? m_placements.at(index.row()) : TraceEvent::InvalidPlacement;
    switch (role) {
    case Qt::DisplayRole:
        return text(placement);
    case ValueRole:
        return QVariant::fromValue(placement);
    default:
        return QVariant();
    }
}

void PlacementListModel::setPlacements(const QList<TraceEvent::Placement>& placements)
{
    beginResetModel();
    m_placements = placements;
    endResetModel();
}

QModelIndex PlacementListModel::indexOf(TraceEvent::Placement placement) const
{
    const int row = m_placements.indexOf(placement);
    return row < 0 ? QModelIndex() : index(row, 0);
}

// Causes

CauseListModel::CauseListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

CauseListModel::~CauseListModel() = default;

int CauseListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_causes.size();
}

QVariant CauseListModel::data(const QModelIndex& index, int role) const
{
    // The position in the table is the numeric value of the cause, so its order must follow the
    // enum: value 2 reads "Fusion Splice".
    static const char* const names[] = {"Unknown Cause", "Connector", "Fusion Splice", "Mechanical Splice",
                                        "Break", "Bend", "Splitter"};
    if (!index.isValid())
        return QVariant();
    const TraceEvent::Cause cause = index.row() < m_causes.size() ? m_causes.at(index.row()) : TraceEvent::UnknownCause;
    switch (role) {
    case Qt::DisplayRole:
        // The bound 7 is the length of the table and must grow with it; a value outside 0 to 6
        // gives no text instead of reading past the end.
        return int(cause) >= 0 && int(cause) < 7 ? QVariant(QString::fromLatin1(names[int(cause)])) : QVariant();
    case ValueRole:
        return QVariant::fromValue(cause);
    default:
        return QVariant();
    }
}

void CauseListModel::setCauses(const QList<TraceEvent::Cause>& causes)
{
    beginResetModel();
    m_causes = causes;
    endResetModel();
}

QModelIndex CauseListModel::indexOf(TraceEvent::Cause cause) const
{
    // With duplicates the first row wins; an absent cause gives -1 and so an invalid index.
    const int row = m_causes.indexOf(cause);
    return row < 0 ? QModelIndex() : index(row, 0);
}

} // namespace Tessary
