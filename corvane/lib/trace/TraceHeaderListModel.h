#pragma once
// Thread: GUI thread only.

#include "corvane/CorvaneExport.h"

#include <QAbstractProxyModel>
#include <QList>

namespace Corvane {

class TraceListModel;

/**
 * The header properties of every trace of a TraceListModel as one table:
 * row r is the trace of source row r, column c its header property in
 * header row c (TraceListModel::headerRow). Cells are the source's items,
 * so data and edits go through the source.
 *
 * The table follows its source: a trace inserted or removed, and a reset
 * of the source, reset the table (the column count comes from the first
 * trace); a changed header property is announced as dataChanged of its cell.
 */
class CORVANE_EXPORT TraceHeaderListModel : public QAbstractProxyModel
{
    Q_OBJECT

public:
    explicit TraceHeaderListModel(QObject* parent = nullptr);
    ~TraceHeaderListModel() override;

    TraceListModel* traceListModel() const;
    /// The column of the named header property; -1 without a source.
    int columnOf(const char* name) const;

    /// A model that is no TraceListModel is refused (logged) and none is taken.
    void setSourceModel(QAbstractItemModel* model) override;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;

private slots:
    void beginSourceChange();
    void sourceRowsAboutToChange(const QModelIndex& parent, int first, int last);
    void endSourceChange();
    void sourceRowsChanged();
    void sourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);

private:
    // Whether a source change under @p parent alters the table's shape: a
    // trace row, or a header property row.
    bool changesShape(const QModelIndex& parent) const;

    // Nesting depth of the source changes that reset the table.
    int m_changing = 0;
    // Per row change under way (innermost last): whether it began a reset.
    QList<bool> m_pendingEnds;
};

} // namespace Corvane
