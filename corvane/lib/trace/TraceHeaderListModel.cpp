/*
 * Presents the tree of a TraceListModel as a flat grid by computing positions on demand: an index
 * here holds just row and column, and mapToSource() and mapFromSource() translate between the grid
 * and the header property rows of the tree. The source's about-to-change signals open a reset and
 * the matching done signals close it, with m_changing and m_pendingEnds remembering in between
 * what was opened. Until a source is set the grid has no rows and no columns.
 */
#include "corvane/lib/trace/TraceHeaderListModel.h"

#include "corvane/lib/core/Log.h"
#include "corvane/lib/trace/TraceListModel.h"

namespace Corvane {

TraceHeaderListModel::TraceHeaderListModel(QObject* parent)
    : QAbstractProxyModel(parent)
{
}

TraceHeaderListModel::~TraceHeaderListModel() = default;

TraceListModel* TraceHeaderListModel::traceListModel() const
{
    return qobject_cast<TraceListModel*>(sourceModel());
}

int TraceHeaderListModel::columnOf(const char* name) const
{
    return traceListModel() ? TraceListModel::headerRow(name) : -1;
}

void TraceHeaderListModel::setSourceModel(QAbstractItemModel* model)
{
    // A model of another type is turned into null before the reset starts, so the code below deals
    // with a TraceListModel or nothing.
    if (model && !qobject_cast<TraceListModel*>(model)) {
        CLOG(WARNING, "core") << "attempting to set source model to model that is not a TraceListModel";
        model = nullptr;
    }
    beginResetModel();
    // Without this a former source would keep driving resets of a table that no longer shows it.
    if (QAbstractItemModel* old = sourceModel())
        disconnect(old, nullptr, this, nullptr);
    QAbstractProxyModel::setSourceModel(model);
    if (model) {
        // The base watches nothing; the table follows the source itself.
        connect(model, SIGNAL(modelAboutToBeReset()), this, SLOT(beginSourceChange()));
        connect(model, SIGNAL(modelReset()), this, SLOT(endSourceChange()));
        connect(model, SIGNAL(layoutAboutToBeChanged()), this, SLOT(beginSourceChange()));
        connect(model, SIGNAL(layoutChanged()), this, SLOT(endSourceChange()));
        connect(model, SIGNAL(rowsAboutToBeInserted(QModelIndex,int,int)), this,
                SLOT(sourceRowsAboutToChange(QModelIndex,int,int)));
        connect(model, SIGNAL(rowsInserted(QModelIndex,int,int)), this, SLOT(sourceRowsChanged()));
        connect(model, SIGNAL(rowsAboutToBeRemoved(QModelIndex,int,int)), this,
                SLOT(sourceRowsAboutToChange(QModelIndex,int,int)));
        connect(model, SIGNAL(rowsRemoved(QModelIndex,int,int)), this, SLOT(sourceRowsChanged()));
        connect(model, SIGNAL(dataChanged(QModelIndex,QModelIndex)), this,
                SLOT(sourceDataChanged(QModelIndex,QModelIndex)));
    }
    endResetModel();
}

QModelIndex TraceHeaderListModel::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || row < 0 || column < 0 || row >= rowCount() || column >= columnCount())
        return QModelIndex();
    return createIndex(row, column);
}

QModelIndex TraceHeaderListModel::parent(const QModelIndex&) const
{
    return QModelIndex();
}

int TraceHeaderListModel::rowCount(const QModelIndex& parent) const
{
    const QAbstractItemModel* source = sourceModel();
    if (!source || parent.isValid())
        return 0;
    return source->rowCount();
}

int TraceHeaderListModel::columnCount(const QModelIndex& parent) const
{
    const TraceListModel* source = traceListModel();
    // Without a first trace there is no header root, and the invalid index in its place would make
    // rowCount() count the top level.
    if (!source || parent.isValid() || source->rowCount() == 0)
        return 0;
    return source->rowCount(source->headerRoot(0));
}

QModelIndex TraceHeaderListModel::mapToSource(const QModelIndex& proxyIndex) const
{
    const TraceListModel* source = traceListModel();
    if (!source || !proxyIndex.isValid())
        return QModelIndex();
    const QModelIndex root = source->headerRoot(proxyIndex.row());
    if (!root.isValid())
        return QModelIndex();
    // Rows and columns trade places: table cell (3, 2) becomes row 2, column 0 below the header
    // root of trace 3.
    return source->index(proxyIndex.column(), 0, root);
}

QModelIndex TraceHeaderListModel::mapFromSource(const QModelIndex& sourceIndex) const
{
    const TraceListModel* source = traceListModel();
    if (!source || !sourceIndex.isValid() || sourceIndex.column() != 0)
        return QModelIndex();
    if (!source->isHeaderRoot(sourceIndex.parent()))
        return QModelIndex();
    // traceRoot() climbs from the property to its trace for the row; index() then refuses a column
    // beyond the first trace's count.
    return index(source->traceRoot(sourceIndex).row(), sourceIndex.row());
}

bool TraceHeaderListModel::changesShape(const QModelIndex& parent) const
{
    const TraceListModel* source = traceListModel();
    // An invalid parent is the top level, where rows are traces. Sample and event rows have other
    // parents and leave the grid alone.
    return source && (!parent.isValid() || source->isHeaderRoot(parent));
}

void TraceHeaderListModel::beginSourceChange()
{
    // Nested changes share one reset: two begins take the counter to 2, and the end that brings it
    // back to 0 closes it.
    if (m_changing++ == 0)
        beginResetModel();
}

void TraceHeaderListModel::sourceRowsAboutToChange(const QModelIndex& parent, int, int)
{
    // Only traces and header properties change the table's shape; the
    // matching done signal ends what was begun here.
    m_pendingEnds.append(changesShape(parent));
    if (m_pendingEnds.last())
        beginSourceChange();
}

void TraceHeaderListModel::endSourceChange()
{
    if (m_changing > 0 && --m_changing == 0)
        endResetModel();
}

void TraceHeaderListModel::sourceRowsChanged()
{
    // The flag saved beforehand decides, so a change that opened no reset closes none.
    if (!m_pendingEnds.isEmpty() && m_pendingEnds.takeLast())
        endSourceChange();
}

void TraceHeaderListModel::sourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight)
{
    const TraceListModel* source = traceListModel();
    if (!source || !source->isHeaderRoot(topLeft.parent()))
        return;
    const int row = source->traceRoot(topLeft).row();
    // Source rows become columns: a change of header rows 2 to 4 under trace 1 is announced as
    // cells (1, 2) to (1, 4).
    const int first = topLeft.row();
    const int last = bottomRight.row();
    if (row < 0 || first < 0 || last >= columnCount())
        return;
    emit dataChanged(index(row, first), index(row, last));
}

} // namespace Corvane
