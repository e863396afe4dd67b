#pragma once
// Thread: GUI thread only.

#include "corvane/CorvaneExport.h"

#include <QAbstractProxyModel>
#include <QItemSelectionModel>
#include <QPointer>

namespace Corvane {

/**
 * A selection model on a proxy model that follows, and is followed by, a
 * selection model on the proxy's source: selections and the current index
 * made on either side are carried to the other through the proxy's mapping.
 * Each direction of carrying is switched off while the opposite one runs,
 * so that changes do not bounce back.
 *
 * The source selection model is watched: when it is destroyed, this model
 * forgets it and clears itself, and stays usable on the proxy alone.
 */
class CORVANE_EXPORT ProxySelectionModel : public QItemSelectionModel
{
    Q_OBJECT
    Q_FLAGS(MapBehavior)

public:
    enum MapBehaviorFlag {
        MapItems = 0,
        MapRows = 1,
        MapColumns = 2,
        MapInvalidCurrent = 4,
        MapRowsToColumns = 8
    };
    Q_DECLARE_FLAGS(MapBehavior, MapBehaviorFlag)

    enum MappingEnableFlag {
        MapSelectionToSource = 1,
        MapSelectionFromSource = 2,
        MapCurrentToSource = 4,
        MapCurrentFromSource = 8
    };
    Q_DECLARE_FLAGS(MappingEnableFlags, MappingEnableFlag)

    ProxySelectionModel(QAbstractProxyModel* proxyModel, QItemSelectionModel* sourceSelectionModel);
    ProxySelectionModel(QAbstractProxyModel* proxyModel, QItemSelectionModel* sourceSelectionModel, QObject* parent);
    ProxySelectionModel(QAbstractProxyModel* proxyModel, QItemSelectionModel* sourceSelectionModel,
                        MapBehavior sourceToProxy, MapBehavior proxyToSource);
    ProxySelectionModel(QAbstractProxyModel* proxyModel, QItemSelectionModel* sourceSelectionModel,
                        MapBehavior sourceToProxy, MapBehavior proxyToSource, QObject* parent);

    QItemSelectionModel* sourceSelectionModel() const { return m_source; }
    QAbstractProxyModel* proxyModel() const;
    QAbstractItemModel* sourceModel() const;
    MapBehavior sourceToProxyBehavior() const { return m_sourceToProxy; }
    MapBehavior proxyToSourceBehavior() const { return m_proxyToSource; }
    bool isMappingEnabled(MappingEnableFlags flags) const;
    void enableMapping(MappingEnableFlags flags) { m_enabled |= flags; }
    void disableMapping(MappingEnableFlags flags) { m_enabled &= ~flags; }
    SelectionFlags selectionFlagsForBehaviour(MapBehavior behavior) const;

    /// Binds to @p sourceSelectionModel, dropping the connections to an
    /// earlier one; nothing without a proxy model or a selection model.
    void setSourceSelectionModel(QItemSelectionModel* sourceSelectionModel);

    /// The single-index form is the base's, which calls the range form.
    using QItemSelectionModel::select;

public slots:
    void select(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command) override;
    void clear() override;
    void reset() override;

protected slots:
    void mapCurrentToSource(const QModelIndex& proxyCurrent);
    void mapCurrentFromSource(const QModelIndex& sourceCurrent);

private slots:
    void mapSelectionFromSource(const QItemSelection& sourceSelected, const QItemSelection& sourceDeselected);
    void handleSourceSelectionDestroyed();

private:
    QPointer<QItemSelectionModel> m_source;
    MapBehavior m_sourceToProxy = MapItems;
    MapBehavior m_proxyToSource = MapItems;
    MappingEnableFlags m_enabled = MappingEnableFlags(15);
};

} // namespace Corvane

Q_DECLARE_OPERATORS_FOR_FLAGS(Corvane::ProxySelectionModel::MapBehavior)
Q_DECLARE_OPERATORS_FOR_FLAGS(Corvane::ProxySelectionModel::MappingEnableFlags)
