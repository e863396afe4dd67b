/*
 * Keeps the selection and current index of a proxy model's view in step with a selection model on
 * the source model, in both directions. A local select is applied here and then mapped to the
 * source, while changes in the source arrive as signals and are mapped back. Each direction has
 * its own switch, and a mapping step turns off the opposite one while it writes, so that a change
 * does not circle between the two models.
 */
#include "corvane/lib/applet/otdr/ProxySelectionModel.h"

namespace Corvane {

// No parent is set, so the caller owns the object.
ProxySelectionModel::ProxySelectionModel(QAbstractProxyModel* proxyModel, QItemSelectionModel* sourceSelectionModel)
    : ProxySelectionModel(proxyModel, sourceSelectionModel, MapItems, MapItems, nullptr)
{
}

ProxySelectionModel::ProxySelectionModel(QAbstractProxyModel* proxyModel, QItemSelectionModel* sourceSelectionModel,
                                         QObject* parent)
    : ProxySelectionModel(proxyModel, sourceSelectionModel, MapItems, MapItems, parent)
{
}

// The proxy model becomes the parent and deletes this object along with itself.
ProxySelectionModel::ProxySelectionModel(QAbstractProxyModel* proxyModel, QItemSelectionModel* sourceSelectionModel,
                                         MapBehavior sourceToProxy, MapBehavior proxyToSource)
    : ProxySelectionModel(proxyModel, sourceSelectionModel, sourceToProxy, proxyToSource, proxyModel)
{
}

ProxySelectionModel::ProxySelectionModel(QAbstractProxyModel* proxyModel, QItemSelectionModel* sourceSelectionModel,
                                         MapBehavior sourceToProxy, MapBehavior proxyToSource, QObject* parent)
    : QItemSelectionModel(proxyModel, parent)
    , m_sourceToProxy(sourceToProxy)
    , m_proxyToSource(proxyToSource)
{
    setSourceSelectionModel(sourceSelectionModel);
}

QAbstractProxyModel* ProxySelectionModel::proxyModel() const
{
    return qobject_cast<QAbstractProxyModel*>(const_cast<QAbstractItemModel*>(model()));
}

QAbstractItemModel* ProxySelectionModel::sourceModel() const
{
    QAbstractProxyModel* proxy = proxyModel();
    return proxy ? proxy->sourceModel() : nullptr;
}

bool ProxySelectionModel::isMappingEnabled(MappingEnableFlags flags) const
{
    // An empty query asks whether all mapping is off. Without this case the test below would be 0
    // == 0 and always true. Several flags together need every one of them enabled.
    if (!flags)
        return !m_enabled;
    return (m_enabled & flags) == flags;
}

// For a proxy that swaps the axes, MapRows yields Columns and MapColumns yields Rows. With neither
// set, the result is NoUpdate, which adds nothing to a command.
QItemSelectionModel::SelectionFlags ProxySelectionModel::selectionFlagsForBehaviour(MapBehavior behavior) const
{
    SelectionFlags flags = NoUpdate;
    const bool swap = behavior.testFlag(MapRowsToColumns);
    if (behavior.testFlag(MapRows))
        flags |= swap ? Columns : Rows;
    if (behavior.testFlag(MapColumns))
        flags |= swap ? Rows : Columns;
    return flags;
}

void ProxySelectionModel::setSourceSelectionModel(QItemSelectionModel* sourceSelectionModel)
{
    QAbstractProxyModel* proxy = proxyModel();
    // A null argument leaves an earlier binding in place; it does not unbind.
    if (!proxy || !sourceSelectionModel)
        return;
    // A selection model bound before would otherwise keep feeding this one.
    if (m_source && m_source != sourceSelectionModel)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = sourceSelectionModel;
    mapCurrentFromSource(m_source->currentIndex());
    // Select adds the source's selection to what is already selected here; it does not replace it.
    select(proxy->mapSelectionFromSource(m_source->selection()), Select);
    // Unique connections keep a second call with the same source from running each slot twice per
    // signal.
    connect(this, SIGNAL(currentChanged(QModelIndex,QModelIndex)), this, SLOT(mapCurrentToSource(QModelIndex)),
            Qt::UniqueConnection);
    connect(m_source, SIGNAL(currentChanged(QModelIndex,QModelIndex)), this, SLOT(mapCurrentFromSource(QModelIndex)),
            Qt::UniqueConnection);
    connect(m_source, SIGNAL(selectionChanged(QItemSelection,QItemSelection)), this,
            SLOT(mapSelectionFromSource(QItemSelection,QItemSelection)), Qt::UniqueConnection);
    connect(m_source, SIGNAL(destroyed()), this, SLOT(handleSourceSelectionDestroyed()), Qt::UniqueConnection);
    m_enabled = MappingEnableFlags(15);
}

void ProxySelectionModel::select(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command)
{
    disableMapping(MapSelectionFromSource);
    QItemSelectionModel::select(selection, command);
    enableMapping(MapSelectionFromSource);
    QAbstractProxyModel* proxy = proxyModel();
    if (!m_source || !proxy || !isMappingEnabled(MapSelectionToSource))
        return;
    // The caller's Rows and Columns describe the proxy's layout, so they are replaced by the
    // configured ones. With MapRows and MapRowsToColumns set, ClearAndSelect | Rows reaches the
    // source as ClearAndSelect | Columns.
    SelectionFlags carried = command & ~(Rows | Columns);
    carried |= selectionFlagsForBehaviour(m_proxyToSource);
    m_source->select(proxy->mapSelectionToSource(selection), carried);
}

void ProxySelectionModel::mapSelectionFromSource(const QItemSelection& sourceSelected,
                                                 const QItemSelection& sourceDeselected)
{
    QAbstractProxyModel* proxy = proxyModel();
    if (!proxy || !m_source || !isMappingEnabled(MapSelectionFromSource))
        return;
    // Each select below would otherwise write back to the source that just reported the change.
    // The switch is restored at the end, so a return added in between would leave that direction
    // off.
    disableMapping(MapSelectionToSource);
    if (!m_sourceToProxy.testFlag(MapRows) && !m_sourceToProxy.testFlag(MapColumns)) {
        select(proxy->mapSelectionFromSource(sourceDeselected), Deselect);
        select(proxy->mapSelectionFromSource(sourceSelected), Select);
    } else {
        const bool swap = m_sourceToProxy.testFlag(MapRowsToColumns);
        auto carry = [&](const QItemSelection& ranges, SelectionFlags base) {
            for (const QItemSelectionRange& range : ranges) {
                SelectionFlags command = base;
                const QModelIndex topLeft = range.topLeft();
                // The range is widened only if the source row at its top left is now wholly
                // selected; otherwise just the mapped cells are carried. Widening takes in the
                // full proxy row, including cells with no source counterpart.
                if (m_sourceToProxy.testFlag(MapRows) && m_source->isRowSelected(topLeft.row(), topLeft.parent()))
                    command = base | (swap ? Columns : Rows);
                if (m_sourceToProxy.testFlag(MapColumns)
                    && m_source->isColumnSelected(topLeft.column(), topLeft.parent()))
                    command |= swap ? Rows : Columns;
                select(proxy->mapSelectionFromSource(QItemSelection(range.topLeft(), range.bottomRight())), command);
            }
        };
        // Deselecting goes first, so that where widened ranges overlap the new selection wins.
        carry(sourceDeselected, Deselect);
        carry(sourceSelected, Select);
    }
    enableMapping(MapSelectionToSource);
}

void ProxySelectionModel::mapCurrentFromSource(const QModelIndex& sourceCurrent)
{
    QAbstractProxyModel* proxy = proxyModel();
    if (!proxy || !isMappingEnabled(MapCurrentFromSource))
        return;
    const QModelIndex mapped = proxy->mapFromSource(sourceCurrent);
    // A valid source index with no proxy counterpart leaves the current index alone unless
    // MapInvalidCurrent is set. An invalid source index is passed on.
    if (sourceCurrent.isValid() && !mapped.isValid() && !m_sourceToProxy.testFlag(MapInvalidCurrent))
        return;
    disableMapping(MapCurrentToSource);
    setCurrentIndex(mapped, Current);
    enableMapping(MapCurrentToSource);
}

void ProxySelectionModel::mapCurrentToSource(const QModelIndex& proxyCurrent)
{
    QAbstractProxyModel* proxy = proxyModel();
    if (!proxy || !m_source || !isMappingEnabled(MapCurrentToSource))
        return;
    const QModelIndex mapped = proxy->mapToSource(proxyCurrent);
    if (proxyCurrent.isValid() && !mapped.isValid() && !m_proxyToSource.testFlag(MapInvalidCurrent))
        return;
    // Stops the source's currentChanged signal from setting the current index here a second time.
    disableMapping(MapCurrentFromSource);
    m_source->setCurrentIndex(mapped, Current);
    enableMapping(MapCurrentFromSource);
}

void ProxySelectionModel::clear()
{
    QItemSelectionModel::clear();
    if (m_source)
        m_source->clear();
}

void ProxySelectionModel::reset()
{
    // The base reset emits no signals, so the source would not notice it and has to be reset by a
    // direct call.
    QItemSelectionModel::reset();
    if (m_source)
        m_source->reset();
}

void ProxySelectionModel::handleSourceSelectionDestroyed()
{
    // Must come before clear(), which would otherwise call into the source selection model while
    // it is being destroyed.
    m_source = nullptr;
    clear();
}

} // namespace Corvane
