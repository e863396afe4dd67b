/*
 * Presents a TraceListModel as a tree in which each trace has two more rows, 4 for its cursors and
 * 5 for its measurements. An index carries a node pointer: nodes of the source are shared with it
 * and answered through it, while node types from UserNodeType up belong to this model and answer
 * for themselves. Changes of the source reach the map slots, which announce them again and
 * maintain two lists of roots looked up by trace row. Measurement mode and secondary lock
 * determine the item flags, which enforceCursorFlagPolicy() writes into the nodes; the nodes
 * report back through the emit methods.
 */
#include "corvane/lib/applet/otdr/OtdrModel.h"

#include "corvane/lib/applet/otdr/OtdrModelNodes.h"
#include "corvane/lib/trace/TraceListModel.h"
#include "corvane/lib/trace/TraceListModelNodes.h"

#include <algorithm>

namespace Corvane {

using OtdrModelInternal::CursorNode;
using OtdrModelInternal::CursorsRootNode;
using OtdrModelInternal::MeasurementNode;
using OtdrModelInternal::MeasurementsRootNode;
using OtdrModelInternal::ProxyNode;
using TraceListModelInternal::Node;
using TraceListModelInternal::TraceNode;

namespace {

// Node types below UserNodeType are the source's. Null gives false, so callers that go on to the
// source branch must have dealt with null themselves or accept it as the top level.
bool isProxyKind(const Node* node)
{
    return node && node->type() >= Node::UserNodeType;
}

// Three levels for a cell: usable and editable, visible as enabled but fixed, and off.
const Qt::ItemFlags full = Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled;
const Qt::ItemFlags shown = Qt::ItemIsEnabled;
const Qt::ItemFlags none = Qt::NoItemFlags;

} // namespace

OtdrModel::OtdrModel(QObject* parent)
    : QAbstractProxyModel(parent)
{
    registerTraceMetaTypes();
}

OtdrModel::OtdrModel(TraceListModel* source, QObject* parent)
    : OtdrModel(parent)
{
    setSourceModel(source);
}

OtdrModel::~OtdrModel()
{
    // The roots hang below the source's trace nodes but were given this model, so they must go now
    // if the source lives on.
    removeAllProxyRoots();
}

// Structure

Node* OtdrModel::nodeOf(const QModelIndex& index) const
{
    // The internal pointer of another model's index need not be a node, so such an index is
    // refused before the cast. An invalid index, which stands for the top level, also gives null.
    if (!index.isValid() || index.model() != this)
        return nullptr;
    return static_cast<Node*>(index.internalPointer());
}

QModelIndex OtdrModel::createIndex(int row, int column, Node* node) const
{
    // The pointer is stored as Node*, the type nodeOf() casts back to. A derived pointer must be
    // converted before it gets here, because its address may differ from that of its Node part.
    return QAbstractItemModel::createIndex(row, column, node);
}

int OtdrModel::rowCount(const QModelIndex& parent) const
{
    if (!m_source)
        return 0;
    if (!parent.isValid())
        return m_source->rowCount();
    Node* node = nodeOf(parent);
    if (!node)
        return 0;
    // Four rows from the source plus the cursors root and the measurements root.
    if (node->type() == Node::TraceNodeType)
        return 6;
    if (isProxyKind(node))
        return node->rowCount();
    return m_source->rowCount(mapToSource(parent));
}

int OtdrModel::columnCount(const QModelIndex& parent) const
{
    if (!m_source)
        return 0;
    if (!parent.isValid())
        return m_source->columnCount();
    Node* node = nodeOf(parent);
    if (!node)
        return 0;
    // A trace is not a case of its own here: its column count comes from the source and also
    // bounds rows 4 and 5.
    if (isProxyKind(node))
        return node->columnCount();
    return m_source->columnCount(mapToSource(parent));
}

bool OtdrModel::hasChildren(const QModelIndex& parent) const
{
    return rowCount(parent) > 0 && columnCount(parent) > 0;
}

QModelIndex OtdrModel::index(int row, int column, const QModelIndex& parent) const
{
    // hasIndex() checks row and column against rowCount() and columnCount(), so the branches below
    // work with positions inside those bounds.
    if (!m_source || !hasIndex(row, column, parent))
        return QModelIndex();
    Node* node = nodeOf(parent);
    if (node && node->type() == Node::TraceNodeType && (row == 4 || row == 5)) {
        // The row of the trace is the key into both lists. value() gives a null entry beyond their
        // end, for instance after the roots were removed ahead of their trace, and the index is
        // then invalid.
        Node* root = row == 4 ? static_cast<Node*>(m_cursorsRoots.value(parent.row()).data())
                              : static_cast<Node*>(m_measurementsRoots.value(parent.row()).data());
        return root ? createIndex(row, column, root) : QModelIndex();
    }
    if (isProxyKind(node)) {
        Node* child = node->child(row, column);
        return child ? createIndex(row, column, child) : QModelIndex();
    }
    // At the top level the parent is invalid and maps to an invalid source parent, which is the
    // source's own top level.
    const QModelIndex source = m_source->index(row, column, mapToSource(parent));
    if (!source.isValid())
        return QModelIndex();
    // The source's node is reused with the same row and column, so mapping either way needs no
    // lookup table.
    return createIndex(row, column, source.model() ? static_cast<Node*>(source.internalPointer()) : nullptr);
}

QModelIndex OtdrModel::parent(const QModelIndex& index) const
{
    Node* node = m_source ? nodeOf(index) : nullptr;
    // One path serves both kinds of node, since a cursors or measurements root has the source's
    // trace node as its parent. For a cursor cell the steps up are cursors root, trace, top level.
    Node* parentNode = node ? node->parentNode() : nullptr;
    // The source's root node is not shown, so its children are top-level rows.
    if (!parentNode || parentNode->type() == Node::RootNodeType)
        return QModelIndex();
    return createIndex(parentNode->row(), 0, parentNode);
}

QModelIndex OtdrModel::mapToSource(const QModelIndex& proxyIndex) const
{
    Node* node = nodeOf(proxyIndex);
    // Rows of this model have no counterpart in the source. Many methods below rely on getting an
    // invalid index for them.
    if (!m_source || !node || isProxyKind(node))
        return QModelIndex();
    // createIndex() is protected in Qt's models, so the source has to build an index of its own
    // through makeIndex().
    return m_source->makeIndex(proxyIndex.row(), proxyIndex.column(), node);
}

QModelIndex OtdrModel::mapFromSource(const QModelIndex& sourceIndex) const
{
    // An index of a third model is refused, as its internal pointer could not be used as a node.
    if (!m_source || !sourceIndex.isValid() || sourceIndex.model() != m_source)
        return QModelIndex();
    return createIndex(sourceIndex.row(), sourceIndex.column(), static_cast<Node*>(sourceIndex.internalPointer()));
}

QVariant OtdrModel::data(const QModelIndex& index, int role) const
{
    Node* node = m_source ? nodeOf(index) : nullptr;
    if (!node)
        return QVariant();
    if (isProxyKind(node))
        return node->data(index.row(), index.column(), role);
    return m_source->data(mapToSource(index), role);
}

bool OtdrModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    Node* node = m_source ? nodeOf(index) : nullptr;
    if (!node)
        return false;
    if (isProxyKind(node))
        return node->setData(index.row(), index.column(), value, role);
    // Nothing is emitted here for source rows; a dataChanged from the source is passed on by
    // mapDataChanged().
    return m_source->setData(mapToSource(index), value, role);
}

Qt::ItemFlags OtdrModel::flags(const QModelIndex& index) const
{
    Node* node = m_source ? nodeOf(index) : nullptr;
    if (!node)
        return Qt::NoItemFlags;
    // For these cells the flags are those last written by the policy or by the flag setters below.
    if (isProxyKind(node))
        return node->flags(index.row(), index.column());
    return m_source->flags(mapToSource(index));
}

QItemSelection OtdrModel::mapSelectionFromSource(const QItemSelection& selection) const
{
    QItemSelection result;
    for (const QItemSelectionRange& range : selection) {
        // Mapping the two corners is enough, because rows and columns have the same numbers in
        // both models.
        const QModelIndex topLeft = mapFromSource(range.topLeft());
        const QModelIndex bottomRight = mapFromSource(range.bottomRight());
        if (topLeft.isValid() && bottomRight.isValid())
            result.append(QItemSelectionRange(topLeft, bottomRight));
    }
    return result;
}

QItemSelection OtdrModel::mapSelectionToSource(const QItemSelection& selection) const
{
    QItemSelection result;
    for (const QItemSelectionRange& range : selection) {
        const QModelIndex parent = range.topLeft().parent();
        // Ranges inside the cursor or measurement tables have a parent without source counterpart
        // and drop out here.
        const QModelIndex sourceParent = mapToSource(parent);
        if (!sourceParent.isValid())
            continue;
        if (m_source->isTraceIndex(sourceParent)) {
            // Below a trace the source has rows 0 to 3 only: the range is cut
            // to them, or dropped when it lies wholly in the cursor and
            // measurement rows.
            const int lastSourceRow = m_source->rowCount(sourceParent) - 1;
            if (range.top() > lastSourceRow)
                continue;
            // A range over rows 2 to 5 of a trace becomes rows 2 to 3 in the source.
            const int bottom = std::min(range.bottom(), lastSourceRow);
            const QModelIndex topLeft = m_source->index(range.top(), range.left(), sourceParent);
            // Built from numbers, because the range's own lower corner may lie in row 4 or 5,
            // which mapToSource() cannot map.
            const QModelIndex bottomRight = m_source->index(bottom, range.right(), sourceParent);
            if (topLeft.isValid() && bottomRight.isValid())
                result.append(QItemSelectionRange(topLeft, bottomRight));
            continue;
        }
        const QModelIndex topLeft = mapToSource(range.topLeft());
        const QModelIndex bottomRight = mapToSource(range.bottomRight());
        if (topLeft.isValid() && bottomRight.isValid())
            result.append(QItemSelectionRange(topLeft, bottomRight));
    }
    return result;
}

// Source

void OtdrModel::connectSource(bool connecting)
{
    struct Link
    {
        const char* signal;
        const char* slot;
    };
    // One table serves connecting and disconnecting, so the two cannot drift apart. The signatures
    // are matched as text at run time: a typing error compiles and shows up as a failed
    // connection.
    static const Link links[] = {
        {SIGNAL(rowsAboutToBeInserted(QModelIndex,int,int)), SLOT(mapRowsAboutToBeInserted(QModelIndex,int,int))},
        {SIGNAL(rowsInserted(QModelIndex,int,int)), SLOT(mapRowsInserted(QModelIndex,int,int))},
        {SIGNAL(rowsAboutToBeRemoved(QModelIndex,int,int)), SLOT(mapRowsAboutToBeRemoved(QModelIndex,int,int))},
        {SIGNAL(rowsRemoved(QModelIndex,int,int)), SLOT(mapRowsRemoved(QModelIndex,int,int))},
        {SIGNAL(rowsAboutToBeMoved(QModelIndex,int,int,QModelIndex,int)),
         SLOT(mapRowsAboutToBeMoved(QModelIndex,int,int,QModelIndex,int))},
        {SIGNAL(rowsMoved(QModelIndex,int,int,QModelIndex,int)), SLOT(mapRowsMoved(QModelIndex,int,int,QModelIndex,int))},
        {SIGNAL(columnsAboutToBeInserted(QModelIndex,int,int)),
         SLOT(mapColumnsAboutToBeInserted(QModelIndex,int,int))},
        {SIGNAL(columnsInserted(QModelIndex,int,int)), SLOT(mapColumnsInserted(QModelIndex,int,int))},
        {SIGNAL(columnsAboutToBeRemoved(QModelIndex,int,int)), SLOT(mapColumnsAboutToBeRemoved(QModelIndex,int,int))},
        {SIGNAL(columnsRemoved(QModelIndex,int,int)), SLOT(mapColumnsRemoved(QModelIndex,int,int))},
        {SIGNAL(columnsAboutToBeMoved(QModelIndex,int,int,QModelIndex,int)),
         SLOT(mapColumnsAboutToBeMoved(QModelIndex,int,int,QModelIndex,int))},
        {SIGNAL(columnsMoved(QModelIndex,int,int,QModelIndex,int)),
         SLOT(mapColumnsMoved(QModelIndex,int,int,QModelIndex,int))},
        {SIGNAL(dataChanged(QModelIndex,QModelIndex,QVector<int>)), SLOT(mapDataChanged(QModelIndex,QModelIndex))},
        {SIGNAL(headerDataChanged(Qt::Orientation,int,int)), SLOT(mapHeaderDataChanged(Qt::Orientation,int,int))},
        {SIGNAL(layoutAboutToBeChanged(QList<QPersistentModelIndex>,QAbstractItemModel::LayoutChangeHint)),
         SLOT(mapLayoutAboutToBeChanged())},
        {SIGNAL(layoutChanged(QList<QPersistentModelIndex>,QAbstractItemModel::LayoutChangeHint)),
         SLOT(mapLayoutChanged())},
        {SIGNAL(modelAboutToBeReset()), SLOT(mapModelAboutToBeReset())},
        {SIGNAL(modelReset()), SLOT(mapModelReset())},
        {SIGNAL(distanceUnitsChanged(QString,QString)), SIGNAL(distanceUnitsChanged(QString,QString))},
        {SIGNAL(destroyed()), SLOT(handleSourceDestroyed())},
    };
    // The unit signal is linked to a signal rather than a slot; the string-based connect tells
    // them apart by the prefix its macros add.
    for (const Link& link : links) {
        if (connecting)
            connect(m_source, link.signal, this, link.slot);
        else
            disconnect(m_source, link.signal, this, link.slot);
    }
}

void OtdrModel::setSourceModel(QAbstractItemModel* sourceModel)
{
    auto* source = qobject_cast<TraceListModel*>(sourceModel);
    // A model of another type counts as no source. If there is none at present either, nothing
    // changes and views are spared a reset.
    if (sourceModel == m_source.data() || (!source && !m_source))
        return;
    beginResetModel();
    // The old roots go while the old source is still attached and before the row numbers of the
    // new one apply.
    removeAllProxyRoots();
    if (m_source)
        connectSource(false);
    m_source = source;
    // The base class holds a source pointer of its own, which sourceModel() returns, so it has to
    // be told as well.
    QAbstractProxyModel::setSourceModel(source);
    if (m_source) {
        connectSource(true);
        // Needs m_source, from which the trace nodes are taken.
        insertAllProxyRoots();
        // The reset makes views read all flags anew, so single notifications would be noise.
        const bool blocked = blockSignals(true);
        enforceCursorFlagPolicy();
        // Restores the former state instead of plain false, in case a caller had blocked signals
        // already. It must come before endResetModel(), whose signal would otherwise be lost.
        blockSignals(blocked);
    }
    endResetModel();
}

void OtdrModel::handleSourceDestroyed()
{
    // The source deleted its trace nodes, and the roots below them, without
    // announcing it; the guarded pointers are null by now.
    beginResetModel();
    m_source = nullptr;
    // With the nodes gone, this just empties the two lists.
    removeAllProxyRoots();
    endResetModel();
}

void OtdrModel::insertProxyRoots(int first, int last)
{
    // Ascending order keeps the lists in step with the trace rows. Inserting at rows 1 and 2
    // pushes the roots formerly at 1 to 3, where their trace now is.
    for (int r = first; r <= last; ++r) {
        auto* traceNode = qobject_cast<TraceNode*>(m_source->nodeOf(m_source->index(r, 0)));
        if (!traceNode)
            continue;
        // The trace node becomes the parent, which lets parent() and sourceTraceRoot() climb from
        // a cursor cell to its trace.
        auto* cursors = new CursorsRootNode(this, traceNode);
        auto* measurements = new MeasurementsRootNode(this, traceNode);
        // The two nodes refer to each other, so both must exist before they can be linked.
        cursors->cursorNode()->setMeasurementNode(measurements->measurementNode());
        measurements->measurementNode()->setCursorNode(cursors->cursorNode());
        m_cursorsRoots.insert(r, cursors);
        m_measurementsRoots.insert(r, measurements);
    }
    // The new rows are announced as a whole by the insertion; their first
    // flags need no notification of their own.
    const bool blocked = blockSignals(true);
    // A separate loop after the insertions, because the root indexes are looked up through the two
    // lists.
    for (int r = first; r <= last; ++r)
        enforceCursorFlagPolicy(cursorsRoot(r), measurementRoot(r));
    blockSignals(blocked);
}

void OtdrModel::insertAllProxyRoots()
{
    // An empty source gives a last row of -1, and nothing is created.
    if (m_source)
        insertProxyRoots(0, m_source->rowCount() - 1);
}

void OtdrModel::removeProxyRoots(int first, int last)
{
    // Runs from the last row down, so that taking an entry does not shift those still to come: for
    // rows 1 to 2, first 2, then 1. The upper end is cut to the list, and an empty list ends the
    // loop at once.
    for (int r = std::min(last, m_cursorsRoots.size() - 1); r >= first && r >= 0; --r) {
        QPointer<CursorsRootNode> cursors = m_cursorsRoots.takeAt(r);
        // Read with value() and removed after a size check, so a shorter measurements list does no
        // harm.
        QPointer<MeasurementsRootNode> measurements = m_measurementsRoots.value(r);
        if (r < m_measurementsRoots.size())
            m_measurementsRoots.removeAt(r);
        // Both links are cut before either node is deleted; otherwise the measurement node would
        // still point at the cursor node deleted just ahead of it.
        if (cursors)
            cursors->cursorNode()->setMeasurementNode(nullptr);
        if (measurements)
            measurements->measurementNode()->setCursorNode(nullptr);
        // Deleted at once, not later: the source is about to delete the trace nodes they hang
        // from. A root that is already gone reads as null, which delete accepts.
        delete cursors.data();
        delete measurements.data();
    }
}

void OtdrModel::removeAllProxyRoots()
{
    removeProxyRoots(0, m_cursorsRoots.size() - 1);
    m_cursorsRoots.clear();
    m_measurementsRoots.clear();
}

void OtdrModel::mapRowsAboutToBeInserted(const QModelIndex& parent, int start, int end)
{
    // Row numbers pass unchanged, since the two extra rows of a trace come after those of the
    // source. An invalid parent stays invalid and means the trace list itself.
    beginInsertRows(mapFromSource(parent), start, end);
}

void OtdrModel::mapRowsInserted(const QModelIndex& parent, int start, int end)
{
    // A valid parent means rows inside a trace, which need no roots. For new traces the roots are
    // made before endInsertRows(), so a view that reacts to the signal finds rows 4 and 5 filled.
    if (!parent.isValid())
        insertProxyRoots(start, end);
    endInsertRows();
}

void OtdrModel::mapRowsAboutToBeRemoved(const QModelIndex& parent, int start, int end)
{
    // Announced before the roots go, so receivers of rowsAboutToBeRemoved can still read the
    // cursors and measurements of the traces concerned.
    beginRemoveRows(mapFromSource(parent), start, end);
    // Done in this slot and not in mapRowsRemoved(), while the trace nodes still exist.
    if (!parent.isValid())
        removeProxyRoots(start, end);
}

void OtdrModel::mapRowsRemoved(const QModelIndex&, int, int)
{
    endRemoveRows();
}

void OtdrModel::mapRowsAboutToBeMoved(const QModelIndex& sourceParent, int sourceStart, int sourceEnd,
                                      const QModelIndex& destinationParent, int destinationRow)
{
    beginMoveRows(mapFromSource(sourceParent), sourceStart, sourceEnd, mapFromSource(destinationParent),
                  destinationRow);
}

void OtdrModel::mapRowsMoved(const QModelIndex&, int, int, const QModelIndex&, int)
{
    endMoveRows();
}

void OtdrModel::mapColumnsAboutToBeInserted(const QModelIndex& parent, int start, int end)
{
    // Column changes need no work on the roots, whose lists go by trace row.
    beginInsertColumns(mapFromSource(parent), start, end);
}

void OtdrModel::mapColumnsInserted(const QModelIndex&, int, int)
{
    endInsertColumns();
}

void OtdrModel::mapColumnsAboutToBeRemoved(const QModelIndex& parent, int start, int end)
{
    beginRemoveColumns(mapFromSource(parent), start, end);
}

void OtdrModel::mapColumnsRemoved(const QModelIndex&, int, int)
{
    endRemoveColumns();
}

void OtdrModel::mapColumnsAboutToBeMoved(const QModelIndex& sourceParent, int sourceStart, int sourceEnd,
                                         const QModelIndex& destinationParent, int destinationColumn)
{
    beginMoveColumns(mapFromSource(sourceParent), sourceStart, sourceEnd, mapFromSource(destinationParent),
                     destinationColumn);
}

void OtdrModel::mapColumnsMoved(const QModelIndex&, int, int, const QModelIndex&, int)
{
    endMoveColumns();
}

void OtdrModel::mapDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight)
{
    // The roles of the source's signal are not passed on; an empty role list tells views that any
    // role may have changed.
    emit dataChanged(mapFromSource(topLeft), mapFromSource(bottomRight));
}

void OtdrModel::mapHeaderDataChanged(Qt::Orientation orientation, int first, int last)
{
    emit headerDataChanged(orientation, first, last);
}

void OtdrModel::mapLayoutAboutToBeChanged()
{
    emit layoutAboutToBeChanged();
}

void OtdrModel::mapLayoutChanged()
{
    emit layoutChanged();
}

void OtdrModel::mapModelAboutToBeReset()
{
    beginResetModel();
    // The roots are removed while their trace nodes still exist, after the reset has been
    // announced.
    removeAllProxyRoots();
}

void OtdrModel::mapModelReset()
{
    // Rebuilt before endResetModel(), so that views reading the model afresh find the cursor rows
    // in place.
    insertAllProxyRoots();
    endResetModel();
}

// Forwarded list operations and tests

bool OtdrModel::isEmpty() const
{
    // Here and below, a missing source answers like an empty list: size 0, position -1, null
    // traces, invalid indexes.
    return !m_source || m_source->isEmpty();
}

int OtdrModel::size() const
{
    return m_source ? m_source->size() : 0;
}

bool OtdrModel::contains(Trace* trace) const
{
    return m_source && m_source->contains(trace);
}

int OtdrModel::indexOf(Trace* trace) const
{
    return m_source ? m_source->indexOf(trace) : -1;
}

Trace* OtdrModel::at(int row) const
{
    return m_source ? m_source->at(row) : nullptr;
}

Trace* OtdrModel::at(const QModelIndex& index) const
{
    // A cursor or measurement cell maps to an invalid source index, so this does not find the
    // trace above it. Go through traceRoot() first for that.
    return m_source ? m_source->at(mapToSource(index)) : nullptr;
}

Trace* OtdrModel::value(int row, Trace* defaultValue) const
{
    return m_source ? m_source->value(row, defaultValue) : defaultValue;
}

Trace* OtdrModel::value(const QModelIndex& index, Trace* defaultValue) const
{
    return m_source ? m_source->value(mapToSource(index), defaultValue) : defaultValue;
}

Trace* OtdrModel::first() const
{
    return m_source ? m_source->first() : nullptr;
}

Trace* OtdrModel::last() const
{
    return m_source ? m_source->last() : nullptr;
}

TraceEvent* OtdrModel::eventAt(const QModelIndex& index) const
{
    return m_source ? m_source->eventAt(mapToSource(index)) : nullptr;
}

QModelIndex OtdrModel::find(Trace* trace) const
{
    return m_source ? mapFromSource(m_source->find(trace)) : QModelIndex();
}

QString OtdrModel::distanceUnits() const
{
    return m_source ? m_source->distanceUnits() : QString();
}

int OtdrModel::headerRow(const char* name)
{
    // Static, so the row of a name can be asked for without a source.
    return TraceListModel::headerRow(name);
}

int OtdrModel::linkInformationRow(const char* name)
{
    return TraceListModel::linkInformationRow(name);
}

bool OtdrModel::isTraceIndex(const QModelIndex& index) const
{
    // For this and the following tests, a cursor or measurement row reaches the source as an
    // invalid index.
    return m_source && m_source->isTraceIndex(mapToSource(index));
}

bool OtdrModel::isDataRoot(const QModelIndex& index) const
{
    return m_source && m_source->isDataRoot(mapToSource(index));
}

bool OtdrModel::isHeaderRoot(const QModelIndex& index) const
{
    return m_source && m_source->isHeaderRoot(mapToSource(index));
}

bool OtdrModel::isEventTableRoot(const QModelIndex& index) const
{
    return m_source && m_source->isEventTableRoot(mapToSource(index));
}

bool OtdrModel::isLinkInformationRoot(const QModelIndex& index) const
{
    return m_source && m_source->isLinkInformationRoot(mapToSource(index));
}

bool OtdrModel::isEventIndex(const QModelIndex& index) const
{
    return m_source && m_source->isEventIndex(mapToSource(index));
}

bool OtdrModel::isDataIndex(const QModelIndex& index) const
{
    return m_source && m_source->isDataIndex(mapToSource(index));
}

bool OtdrModel::isHeaderPropertyIndex(const QModelIndex& index) const
{
    return m_source && m_source->isHeaderPropertyIndex(mapToSource(index));
}

bool OtdrModel::isLinkInformationIndex(const QModelIndex& index) const
{
    return m_source && m_source->isLinkInformationIndex(mapToSource(index));
}

QModelIndex OtdrModel::headerIndex(const char* name, const QModelIndex& headerRoot) const
{
    // The source resolves the name; this model just translates the root on the way in and the
    // result on the way out.
    return m_source ? mapFromSource(m_source->headerIndex(name, mapToSource(headerRoot))) : QModelIndex();
}

QModelIndex OtdrModel::linkInformationIndex(const char* name, const QModelIndex& linkRoot) const
{
    return m_source ? mapFromSource(m_source->linkInformationIndex(name, mapToSource(linkRoot))) : QModelIndex();
}

// Navigation

QModelIndex OtdrModel::sourceTraceRoot(const QModelIndex& index) const
{
    Node* node = m_source ? nodeOf(index) : nullptr;
    // Climbs node by node, from a cursor cell over the cursors root to the trace. Running past the
    // top leaves null and gives an invalid index.
    while (node && node->type() != Node::TraceNodeType)
        node = node->parentNode();
    // The result is in column 0 whatever column the start index had.
    return node ? m_source->index(node->row(), 0) : QModelIndex();
}

QModelIndex OtdrModel::traceRoot(const QModelIndex& index) const
{
    return mapFromSource(sourceTraceRoot(index));
}

// The source index of @p index, or of its trace for this model's own rows.
QModelIndex OtdrModel::sourceFor(const QModelIndex& index) const
{
    const QModelIndex source = mapToSource(index);
    return source.isValid() ? source : sourceTraceRoot(index);
}

QModelIndex OtdrModel::dataRoot(const QModelIndex& index) const
{
    // The start may be any row at or below a trace. A measurement cell, for instance, is first
    // replaced by its trace and then leads to that trace's data root.
    return m_source && index.isValid() ? mapFromSource(m_source->dataRoot(sourceFor(index))) : QModelIndex();
}

QModelIndex OtdrModel::headerRoot(const QModelIndex& index) const
{
    return m_source && index.isValid() ? mapFromSource(m_source->headerRoot(sourceFor(index))) : QModelIndex();
}

QModelIndex OtdrModel::eventTableRoot(const QModelIndex& index) const
{
    return m_source && index.isValid() ? mapFromSource(m_source->eventTableRoot(sourceFor(index))) : QModelIndex();
}

QModelIndex OtdrModel::linkInformationRoot(const QModelIndex& index) const
{
    return m_source && index.isValid() ? mapFromSource(m_source->linkInformationRoot(sourceFor(index)))
                                       : QModelIndex();
}

QModelIndex OtdrModel::cursorsRoot(const QModelIndex& index) const
{
    // A trace index is used as it is; anything below a trace climbs to it first. An index outside
    // any trace ends up invalid.
    const QModelIndex trace = isTraceIndex(index) ? index : traceRoot(index);
    // The parameter hides the method of the same name, hence this->.
    return trace.isValid() ? this->index(4, 0, trace) : QModelIndex();
}

QModelIndex OtdrModel::measurementRoot(const QModelIndex& index) const
{
    const QModelIndex trace = isTraceIndex(index) ? index : traceRoot(index);
    return trace.isValid() ? this->index(5, 0, trace) : QModelIndex();
}

QModelIndex OtdrModel::cursorCell(const QModelIndex& index, int row, int column) const
{
    // Accepts the cursors root itself or any index of the trace. A row or column outside the table
    // gives an invalid index through the check in index().
    const QModelIndex root = isCursorsRoot(index) ? index : cursorsRoot(index);
    return root.isValid() ? this->index(row, column, root) : QModelIndex();
}

QModelIndex OtdrModel::measurementCell(const QModelIndex& index, int row) const
{
    // Measurements are addressed by row alone, in column 0.
    const QModelIndex root = isMeasurementRoot(index) ? index : measurementRoot(index);
    return root.isValid() ? this->index(row, 0, root) : QModelIndex();
}

bool OtdrModel::isCursorsRoot(const QModelIndex& index) const
{
    Node* node = nodeOf(index);
    // The types of this model's nodes are declared apart from Node::Type, so they are converted
    // for the comparison.
    return node && node->type() == Node::Type(ProxyNode::CursorsRootNodeType);
}

bool OtdrModel::isCursorIndex(const QModelIndex& index) const
{
    Node* node = nodeOf(index);
    return node && node->type() == Node::Type(ProxyNode::CursorNodeType);
}

bool OtdrModel::isMeasurementRoot(const QModelIndex& index) const
{
    Node* node = nodeOf(index);
    return node && node->type() == Node::Type(ProxyNode::MeasurementsRootNodeType);
}

bool OtdrModel::isMeasurementIndex(const QModelIndex& index) const
{
    Node* node = nodeOf(index);
    return node && node->type() == Node::Type(ProxyNode::MeasurementNodeType);
}

// Flags

void OtdrModel::setCursorFlags(const QModelIndex& index, Qt::ItemFlags flags)
{
    // The type test is what makes the cast valid. Flags set here last until the policy next runs,
    // which rewrites the cursor cells.
    if (isCursorIndex(index))
        static_cast<CursorNode*>(nodeOf(index))->setFlags(index.row(), index.column(), flags);
}

void OtdrModel::setCursorFlag(const QModelIndex& index, Qt::ItemFlag flag, bool on)
{
    if (!isCursorIndex(index))
        return;
    // Starts from the cell's present flags, so that the other ones survive the change.
    Qt::ItemFlags flags = this->flags(index);
    flags.setFlag(flag, on);
    setCursorFlags(index, flags);
}

void OtdrModel::setPositionFlags(const QModelIndex& cursorsRoot, Qt::ItemFlags flags)
{
    if (!isCursorsRoot(cursorsRoot))
        return;
    // Column 0 holds the position of a cursor, one row for each of the two cursors.
    setCursorFlags(index(0, 0, cursorsRoot), flags);
    setCursorFlags(index(1, 0, cursorsRoot), flags);
}

void OtdrModel::setLsaFlags(const QModelIndex& cursorsRoot, int row, Qt::ItemFlags flags)
{
    if (!isCursorsRoot(cursorsRoot))
        return;
    // Columns 1 to 4 are the LSA cells of the cursor in that row; its position in column 0 is left
    // alone.
    for (int column = 1; column <= 4; ++column)
        setCursorFlags(index(row, column, cursorsRoot), flags);
}

void OtdrModel::setLsaFlags(const QModelIndex& cursorIndex, Qt::ItemFlags flags)
{
    // Any cell of the cursor's row will do, as its parent and row are all that is used.
    if (isCursorIndex(cursorIndex))
        setLsaFlags(cursorIndex.parent(), cursorIndex.row(), flags);
}

void OtdrModel::setMeasurementFlags(const QModelIndex& index, Qt::ItemFlags flags)
{
    // Other indexes, the measurements root among them, are ignored without a message.
    if (isMeasurementIndex(index))
        static_cast<MeasurementNode*>(nodeOf(index))->setFlags(index.row(), index.column(), flags);
}

void OtdrModel::setMeasurementFlag(const QModelIndex& index, Qt::ItemFlag flag, bool on)
{
    if (!isMeasurementIndex(index))
        return;
    // As for cursor cells, the flags are read first so that one can change without touching the
    // rest.
    Qt::ItemFlags flags = this->flags(index);
    flags.setFlag(flag, on);
    setMeasurementFlags(index, flags);
}

void OtdrModel::enforceCursorFlagPolicy()
{
    const int traces = rowCount();
    for (int r = 0; r < traces; ++r)
        enforceCursorFlagPolicy(cursorsRoot(r), measurementRoot(r));
}

void OtdrModel::enforceCursorFlagPolicy(const QModelIndex& cursors, const QModelIndex& measurements)
{
    // A trace without its two roots yields invalid indexes and is passed over.
    if (!isCursorsRoot(cursors) || !isMeasurementRoot(measurements))
        return;
    // The mode indexes the table below, so a value outside its range must not get further; the
    // flags then stay as they are.
    if (m_mode < TwoPointLoss || m_mode > NoMeasurement)
        return;
    // With the secondary cursors locked, the offset cells remain enabled but can be neither
    // selected nor edited.
    const Qt::ItemFlags offset = m_secondaryLocked ? shown : full;
    // Enabled measurement rows per mode: distance, two-point, four-point,
    // LSA, average, reflectance.
    static const bool enabled[6][6] = {
        {true, true, false, false, true, false},   // two-point loss
        {true, false, true, false, true, false},   // four-point loss
        {true, false, false, true, true, false},   // LSA loss
        {true, false, false, false, true, true},   // reflectance
        {true, true, false, false, true, true},    // unknown
        {false, false, false, false, false, false} // none
    };
    switch (m_mode) {
    // Uses both positions and one offset cell per cursor, column 1 of the first and column 4 of
    // the second. Each row is switched off as a whole before its one cell is switched on; the
    // other way round would wipe that cell.
    case FourPointLoss:
        setPositionFlags(cursors, full);
        setLsaFlags(cursors, 0, none);
        setCursorFlags(index(0, 1, cursors), offset);
        setLsaFlags(cursors, 1, none);
        setCursorFlags(index(1, 4, cursors), offset);
        break;
    // Works with the first cursor alone: its position and all four of its LSA cells, with the
    // second row off.
    case LsaLoss:
        setCursorFlags(index(0, 0, cursors), full);
        setCursorFlags(index(1, 0, cursors), none);
        setLsaFlags(cursors, 0, offset);
        setLsaFlags(cursors, 1, none);
        break;
    case NoMeasurement:
        setPositionFlags(cursors, none);
        setLsaFlags(cursors, 0, none);
        setLsaFlags(cursors, 1, none);
        break;
    // Two-point loss, reflectance and the unknown mode need the two positions and no LSA cells.
    default:
        setPositionFlags(cursors, full);
        setLsaFlags(cursors, 0, none);
        setLsaFlags(cursors, 1, none);
        break;
    }
    // The measurement rows follow the table: in LSA loss mode rows 0, 3 and 4 are enabled and the
    // other three are not.
    for (int row = 0; row < 6; ++row)
        setMeasurementEnabled(index(row, 0, measurements), enabled[m_mode][row]);
}

// Mode and locks

void OtdrModel::setMeasurementMode(TraceMeasurementMode mode)
{
    if (mode == m_mode)
        return;
    // Sent while m_mode still holds the old mode, so a receiver can compare the two.
    emit measurementModeAboutToChange(mode);
    m_mode = mode;
    // The flags are settled before measurementModeChanged goes out, so a receiver that reads them
    // sees those of the new mode.
    enforceCursorFlagPolicy();
    emit measurementModeChanged(mode);
}

void OtdrModel::setPrimaryCursorsLocked(bool locked)
{
    if (locked == m_primaryLocked)
        return;
    // Changes no flags, as the policy reads the secondary lock alone. Whoever moves the primary
    // cursors has to heed the signal or the stored state.
    m_primaryLocked = locked;
    emit primaryCursorsLockChanged(locked);
}

void OtdrModel::setSecondaryCursorsLocked(bool locked)
{
    if (locked == m_secondaryLocked)
        return;
    m_secondaryLocked = locked;
    // The lock decides whether offset cells are editable, so the flags are rewritten before the
    // change is announced.
    enforceCursorFlagPolicy();
    emit secondaryCursorsLockChanged(locked);
}

// Notifications for the nodes

void OtdrModel::emitCursorDataChanged(int firstRow, int firstColumn, int lastRow, int lastColumn, Node* parent)
{
    if (!parent)
        return;
    // The parent is the cursors or measurements root; its index is built straight from the node,
    // and index() then finds the two corner cells below it.
    const QModelIndex parentIndex = createIndex(parent->row(), 0, parent);
    emit dataChanged(index(firstRow, firstColumn, parentIndex), index(lastRow, lastColumn, parentIndex));
}

void OtdrModel::emitMeasurementDataChanged(int firstRow, int firstColumn, int lastRow, int lastColumn, Node* parent)
{
    // The lookup depends on the parent node alone, so both tables can share one method.
    emitCursorDataChanged(firstRow, firstColumn, lastRow, lastColumn, parent);
}

void OtdrModel::emitFlagsChanged(int row, int column, Node* node, Qt::ItemFlags current, Qt::ItemFlags previous)
{
    // Flags have a signal of their own, carrying the new and the old value. No dataChanged is sent
    // here, so a view that depends on flags must listen to this one.
    emit flagsChanged(createIndex(row, column, node), current, previous);
}

} // namespace Corvane
