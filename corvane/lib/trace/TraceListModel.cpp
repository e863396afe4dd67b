/*
 * Serves a tree of nodes through Qt's item model interface: a valid index carries a Node pointer,
 * nodeOf() gets it back, and that node answers for counts, data, flags and edits. The list calls
 * change the root's trace nodes between Qt's begin and end announcements. Changes from below come
 * the other way: nodes call the handle and row functions, which emit the model signals, while the
 * file manager, icon provider and qualifier are connected to slots that refresh the rows
 * concerned. An invalid index stands for the hidden root, so lookups at the top level need no
 * separate path.
 */
#include "corvane/lib/trace/TraceListModel.h"

#include "corvane/lib/trace/EventQualifier.h"
#include "corvane/lib/trace/TraceFileManager.h"
#include "corvane/lib/core/Log.h"
#include "corvane/lib/trace/LinkInformation.h"
#include "corvane/lib/trace/Trace.h"
#include "corvane/lib/trace/TraceEventIconProvider.h"
#include "corvane/lib/trace/TraceHeader.h"
#include "corvane/lib/trace/TraceListModelNodes.h"

namespace Corvane {

using namespace TraceListModelInternal;

TraceListModel::TraceListModel(QObject* parent)
    : QAbstractItemModel(parent)
    , m_root(new RootNode(this))
    , m_distanceUnits(QStringLiteral("km"))
{
    registerTraceMetaTypes();
    qRegisterMetaType<QPainterPath>("QPainterPath");
}

TraceListModel::~TraceListModel()
{
    // The root has no QObject parent: release the node tree, and with it the
    // traces still held.
    delete m_root;
    m_root = nullptr;
}

bool TraceListModel::checkRow(int row, const char* operation) const
{
    // With three traces rows 0 to 2 pass, while -1 and 3 are logged and refused; an empty model
    // refuses any row.
    if (row >= 0 && row < size())
        return true;
    CLOG(WARNING, "core") << "FAILED" << operation << "of trace row" << row << ": out of range, the model holds" << size() << "traces";
    return false;
}

// List operations

void TraceListModel::insert(int row, Trace* trace)
{
    // A trace has at most one row, so a second insert of the same pointer is dropped without a log
    // line, as is null.
    if (!trace || contains(trace))
        return;
    // A row equal to size() is valid and appends. With three traces both 7 and -1 end up as row 3,
    // settled before beginInsertRows() announces the number.
    if (row < 0 || row > size()) {
        CLOG(WARNING, "core") << "FAILED to insert a trace at row" << row << ": out of range, the model holds" << size()
                              << "traces; appended instead";
        row = size();
    }
    beginInsertRows(QModelIndex(), row, row);
    m_root->insertTrace(row, trace);
    endInsertRows();
}

void TraceListModel::prepend(Trace* trace)
{
    insert(0, trace);
}

void TraceListModel::append(Trace* trace)
{
    insert(size(), trace);
}

void TraceListModel::removeAt(int row)
{
    if (!checkRow(row, "removeAt"))
        return;
    beginRemoveRows(QModelIndex(), row, row);
    m_root->removeTrace(row);
    endRemoveRows();
}

bool TraceListModel::remove(Trace* trace)
{
    const int row = indexOf(trace);
    if (row < 0)
        return false;
    removeAt(row);
    return true;
}

Trace* TraceListModel::takeAt(int row)
{
    if (!checkRow(row, "takeAt"))
        return nullptr;
    Trace* trace = at(row);
    // Must come before removeAt(): the row node is the trace's parent, and a trace still parented
    // would be destroyed along with it.
    trace->setParent(nullptr);
    removeAt(row);
    return trace;
}

Trace* TraceListModel::takeFirst()
{
    return takeAt(0);
}

Trace* TraceListModel::takeLast()
{
    // On an empty model this asks for row -1, which takeAt() logs and answers with null.
    return takeAt(size() - 1);
}

void TraceListModel::clear()
{
    // An empty model would announce the range 0 to -1, which Qt does not accept.
    if (isEmpty())
        return;
    beginRemoveRows(QModelIndex(), 0, size() - 1);
    // One announcement covers all rows; going from the last row down keeps the numbers of the rows
    // still to be removed unchanged.
    for (int row = size() - 1; row >= 0; --row)
        m_root->removeTrace(row);
    endRemoveRows();
}

int TraceListModel::size() const
{
    return m_root->traceNodes().size();
}

bool TraceListModel::isEmpty() const
{
    return m_root->traceNodes().isEmpty();
}

bool TraceListModel::contains(Trace* trace) const
{
    return indexOf(trace) >= 0;
}

int TraceListModel::indexOf(Trace* trace) const
{
    if (!trace)
        return -1;
    const QList<TraceNode*>& nodes = m_root->traceNodes();
    for (int i = 0; i < nodes.size(); ++i) {
        if (nodes.at(i)->trace() == trace)
            return i;
    }
    return -1;
}

Trace* TraceListModel::at(int row) const
{
    if (!checkRow(row, "at"))
        return nullptr;
    return m_root->traceNodes().at(row)->trace();
}

Trace* TraceListModel::at(const QModelIndex& index) const
{
    return at(index.row());
}

Trace* TraceListModel::value(int row, Trace* defaultValue) const
{
    // Same lookup as at(), but a miss is an expected answer here and is not logged.
    if (row < 0 || row >= size())
        return defaultValue;
    return m_root->traceNodes().at(row)->trace();
}

Trace* TraceListModel::value(const QModelIndex& index, Trace* defaultValue) const
{
    if (!isTraceIndex(index))
        return defaultValue;
    return value(index.row(), defaultValue);
}

Trace* TraceListModel::first() const
{
    return at(0);
}

Trace* TraceListModel::last() const
{
    return at(size() - 1);
}

QModelIndex TraceListModel::find(Trace* trace) const
{
    TraceNode* node = m_root->nodeOf(trace);
    if (!node)
        return QModelIndex();
    return makeIndex(node->row(), 0, node);
}

// Index operations

Node* TraceListModel::nodeOf(const QModelIndex& index) const
{
    // Indexes that are invalid or belong to another model fall back to the root, which keeps the
    // cast below to pointers this model stored itself. Callers that must tell an invalid index
    // from a row check isValid() first, as data() and setData() do.
    if (!index.isValid() || index.row() < 0 || index.column() < 0 || index.model() != this)
        return m_root;
    return static_cast<Node*>(index.internalPointer());
}

bool TraceListModel::isTraceIndex(const QModelIndex& index) const
{
    return nodeOf(index)->type() == Node::TraceNodeType;
}

bool TraceListModel::isDataRoot(const QModelIndex& index) const
{
    return nodeOf(index)->type() == Node::DataRootNodeType;
}

bool TraceListModel::isDataIndex(const QModelIndex& index) const
{
    return nodeOf(index)->type() == Node::DataNodeType;
}

bool TraceListModel::isHeaderRoot(const QModelIndex& index) const
{
    return nodeOf(index)->type() == Node::HeaderRootNodeType;
}

bool TraceListModel::isHeaderPropertyIndex(const QModelIndex& index) const
{
    return index.isValid() && isHeaderRoot(index.parent());
}

bool TraceListModel::isEventTableRoot(const QModelIndex& index) const
{
    return nodeOf(index)->type() == Node::EventTableRootNodeType;
}

bool TraceListModel::isEventIndex(const QModelIndex& index) const
{
    return nodeOf(index)->type() == Node::EventTableNodeType;
}

bool TraceListModel::isLinkInformationRoot(const QModelIndex& index) const
{
    return nodeOf(index)->type() == Node::LinkInformationRootNodeType;
}

bool TraceListModel::isLinkInformationIndex(const QModelIndex& index) const
{
    return index.isValid() && isLinkInformationRoot(index.parent());
}

QModelIndex TraceListModel::traceRoot(const QModelIndex& index) const
{
    // Climbs one parent at a time: an event cell goes to its event table root, then to the trace
    // row. A trace index is returned as it is, and an index with no trace above it ends as an
    // invalid one.
    QModelIndex current = index;
    while (current.isValid() && !isTraceIndex(current))
        current = current.parent();
    return current;
}

QModelIndex TraceListModel::childRoot(const QModelIndex& index, int k) const
{
    // Starting from the trace row lets any index inside a trace reach each of its four branches,
    // for instance from an event cell to the header root. k is the fixed row of the branch.
    const QModelIndex trace = traceRoot(index);
    if (!trace.isValid())
        return QModelIndex();
    return trace.model()->index(k, 0, trace);
}

QModelIndex TraceListModel::dataRoot(const QModelIndex& index) const
{
    return childRoot(index, 0);
}

QModelIndex TraceListModel::headerRoot(const QModelIndex& index) const
{
    return childRoot(index, 1);
}

QModelIndex TraceListModel::eventTableRoot(const QModelIndex& index) const
{
    return childRoot(index, 2);
}

QModelIndex TraceListModel::linkInformationRoot(const QModelIndex& index) const
{
    return childRoot(index, 3);
}

QModelIndex TraceListModel::dataRoot(int row) const
{
    // A row out of range gives an invalid index() and so an invalid result, without the log line
    // of at(). The three overloads below behave alike.
    return dataRoot(index(row, 0));
}

QModelIndex TraceListModel::headerRoot(int row) const
{
    return headerRoot(index(row, 0));
}

QModelIndex TraceListModel::eventTableRoot(int row) const
{
    return eventTableRoot(index(row, 0));
}

QModelIndex TraceListModel::linkInformationRoot(int row) const
{
    return linkInformationRoot(index(row, 0));
}

int TraceListModel::headerRow(const char* name)
{
    return HeaderRootNode::rowOf(name);
}

int TraceListModel::linkInformationRow(const char* name)
{
    return LinkInformationRootNode::rowOf(name);
}

QModelIndex TraceListModel::headerIndex(const char* name, const QModelIndex& headerRoot) const
{
    if (!isHeaderRoot(headerRoot))
        return QModelIndex();
    return index(headerRow(name), 0, headerRoot);
}

QModelIndex TraceListModel::linkInformationIndex(const char* name, const QModelIndex& linkRoot) const
{
    if (!isLinkInformationRoot(linkRoot))
        return QModelIndex();
    return index(linkInformationRow(name), 0, linkRoot);
}

TraceEvent* TraceListModel::eventAt(const QModelIndex& index)
{
    if (!isEventIndex(index))
        return nullptr;
    return data(index, TraceEventRole).value<TraceEvent*>();
}

QModelIndex TraceListModel::makeIndex(int row, int column, Node* node) const
{
    // Opens the protected createIndex() to other classes without a bounds check; row and node have
    // to belong together, since nodeOf() later casts the pointer back.
    return createIndex(row, column, node);
}

// Item model

QModelIndex TraceListModel::index(int row, int column, const QModelIndex& parent) const
{
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    Node* child = nodeOf(parent)->child(row, column);
    if (!child)
        return QModelIndex();
    // The row is stored beside the pointer because rows can share a node: handleTraceDataChanged()
    // uses one node for all sample rows.
    return createIndex(row, column, child);
}

QModelIndex TraceListModel::parent(const QModelIndex& index) const
{
    if (!index.isValid())
        return QModelIndex();
    Node* parentNode = nodeOf(index)->parentNode();
    // Trace rows are children of the root, and the root has no index of its own: the top level is
    // the invalid index.
    if (!parentNode || parentNode == m_root)
        return QModelIndex();
    return createIndex(parentNode->row(), 0, parentNode);
}

int TraceListModel::rowCount(const QModelIndex& parent) const
{
    return nodeOf(parent)->rowCount();
}

int TraceListModel::columnCount(const QModelIndex& parent) const
{
    return nodeOf(parent)->columnCount();
}

QVariant TraceListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    return nodeOf(index)->data(index.row(), index.column(), role);
}

Qt::ItemFlags TraceListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return nodeOf(index)->flags(index.row(), index.column());
}

bool TraceListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid())
        return false;
    if (!nodeOf(index)->setData(index.row(), index.column(), value, role))
        return false;
    emit dataChanged(index, index);
    return true;
}

// Settings

void TraceListModel::setDistanceUnits(const QString& units)
{
    if (units == m_distanceUnits)
        return;
    // The new units are stored before the signal, so a receiver that asks distanceUnits() already
    // gets them; the old ones travel as the second argument.
    const QString previous = m_distanceUnits;
    m_distanceUnits = units;
    emit distanceUnitsChanged(m_distanceUnits, previous);
}

AbstractTraceEventIconProvider* TraceListModel::eventIconProvider() const
{
    return m_eventIconProvider;
}

TraceFileManager* TraceListModel::fileManager() const
{
    return m_fileManager;
}

EventQualifier* TraceListModel::eventQualifier() const
{
    return m_eventQualifier;
}

void TraceListModel::setEventIconProvider(AbstractTraceEventIconProvider* provider)
{
    if (provider == m_eventIconProvider)
        return;
    // The member is a QPointer and turns null when the provider is destroyed, so there may be
    // nothing left to disconnect. The model does not own the provider.
    if (m_eventIconProvider)
        disconnect(m_eventIconProvider, nullptr, this, nullptr);
    m_eventIconProvider = provider;
    if (provider)
        connect(provider, &AbstractTraceEventIconProvider::invalidated, this,
                &TraceListModel::onEventIconProviderInvalidated);
    onEventIconProviderInvalidated();
}

void TraceListModel::setFileManager(TraceFileManager* manager)
{
    if (manager == m_fileManager)
        return;
    if (m_fileManager)
        disconnect(m_fileManager, nullptr, this, nullptr);
    m_fileManager = manager;
    if (manager) {
        // The slot takes the trace alone; Qt drops the further arguments of the signals.
        connect(manager, SIGNAL(saved(Corvane::Trace*,QString)), this, SLOT(onTraceFileChanged(Corvane::Trace*)));
        connect(manager, SIGNAL(moved(Corvane::Trace*,QString,QString)), this,
                SLOT(onTraceFileChanged(Corvane::Trace*)));
        connect(manager, SIGNAL(modified(Corvane::Trace*)), this, SLOT(onTraceFileChanged(Corvane::Trace*)));
    }
}

void TraceListModel::setEventQualifier(EventQualifier* qualifier)
{
    if (qualifier == m_eventQualifier)
        return;
    if (m_eventQualifier)
        disconnect(m_eventQualifier, nullptr, this, nullptr);
    m_eventQualifier = qualifier;
    if (qualifier) {
        connect(qualifier, SIGNAL(parametersChanged()), this, SLOT(onEventQualifierChanged()));
        connect(qualifier, SIGNAL(enabledChanged(bool)), this, SLOT(onEventQualifierChanged()));
    }
    // Events already in the model are updated at once, also when the qualifier was set to null.
    onEventQualifierChanged();
}

void TraceListModel::onEventQualifierChanged()
{
    for (TraceNode* node : m_root->traceNodes())
        node->eventTableRoot()->updateQualificationNodes();
}

void TraceListModel::onTraceFileChanged(Corvane::Trace* trace)
{
    const QList<TraceNode*>& nodes = m_root->traceNodes();
    for (int row = 0; row < nodes.size(); ++row) {
        if (nodes.at(row)->trace() == trace) {
            const QModelIndex i = makeIndex(row, 0, nodes.at(row));
            emit dataChanged(i, i);
        }
    }
}

void TraceListModel::onEventIconProviderInvalidated()
{
    for (TraceNode* node : m_root->traceNodes()) {
        EventTableRootNode* root = node->eventTableRoot();
        const int n = root->rowCount();
        // A table without events has no first and last node to build the range from. Each event
        // row has its own node, so both corners need theirs; the range covers column 0 only.
        if (n > 0)
            emit dataChanged(makeIndex(0, 0, root->eventNode(0)), makeIndex(n - 1, 0, root->eventNode(n - 1)));
    }
}

// Change entry points

void TraceListModel::handleTraceHeaderChanged(int row, int column, Node* node)
{
    const QModelIndex i = makeIndex(row, column, node);
    emit dataChanged(i, i);
}

void TraceListModel::handleTraceEventChanged(int row, int column, Node* node)
{
    const QModelIndex i = makeIndex(row, column, node);
    emit dataChanged(i, i);
}

void TraceListModel::handleTraceLinkInformationChanged(int row, int column, Node* node)
{
    const QModelIndex i = makeIndex(row, column, node);
    emit dataChanged(i, i);
}

void TraceListModel::handleTraceDataChanged(int previousCount, int currentCount, Node* dataRoot)
{
    CORVANE_CHECK(dataRoot && dataRoot->type() == Node::DataRootNodeType, "core", return);
    auto* root = static_cast<DataRootNode*>(dataRoot);
    Node* rows = root->child(0, 0);
    const QModelIndex parent = makeIndex(root->row(), 0, root);
    // Rows come and go at the end: going from 100 to 120 samples inserts rows 100 to 119, and from
    // 100 to 80 removes rows 80 to 99. Equal counts announce no row change.
    if (currentCount > previousCount) {
        beginInsertRows(parent, previousCount, currentCount - 1);
        // rowCount() is answered by the node, so its number has to change between the two
        // announcements.
        root->setRowCount(currentCount);
        endInsertRows();
    } else if (currentCount < previousCount) {
        beginRemoveRows(parent, currentCount, previousCount - 1);
        root->setRowCount(currentCount);
        endRemoveRows();
    }
    // Rows present before and after may hold new values: going from 100 to 120 reports rows 0 to
    // 99 as changed, from 0 to 50 reports none.
    const int common = qMin(previousCount, currentCount);
    if (common > 0)
        emit dataChanged(makeIndex(0, 0, rows), makeIndex(common - 1, 1, rows));
    emit dataChanged(parent, parent);
}

void TraceListModel::beginInsertNodeRows(Node* parent, int first, int last)
{
    // The caller changes its rows between this and endInsertNodeRows(). The parent must not be the
    // root, whose rows are announced under an invalid index instead.
    beginInsertRows(makeIndex(parent->row(), 0, parent), first, last);
}

void TraceListModel::endInsertNodeRows()
{
    endInsertRows();
}

void TraceListModel::beginRemoveNodeRows(Node* parent, int first, int last)
{
    beginRemoveRows(makeIndex(parent->row(), 0, parent), first, last);
}

void TraceListModel::endRemoveNodeRows()
{
    endRemoveRows();
}

void TraceListModel::handleTraceNodeOrphaned(TraceNode* node)
{
    // Looked up by node, not by trace, because the trace is already being destroyed. The row has
    // to be known before removeTrace(), which deletes the node.
    const int row = m_root->traceNodes().indexOf(node);
    CORVANE_CHECK(row >= 0, "core", return);
    beginRemoveRows(QModelIndex(), row, row);
    m_root->removeTrace(row);
    endRemoveRows();
}

} // namespace Corvane
