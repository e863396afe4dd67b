#pragma once
// Thread: GUI thread only.

#include "tessary/TessaryExport.h"

#include "corvane/lib/ui/widget/traceview/OtdrView.h"

#include <QAbstractItemModel>
#include <QPersistentModelIndex>
#include <QPointer>

namespace Corvane {
class OtdrModel;
}

namespace Tessary {

class TableView;

/**
 * The headers of the event table: no items, only as many rows and columns
 * as the OTDR model has under one event-table root, with the column titles
 * and the rows numbered from 1. Both header views of the table use it, so
 * they follow the root without being rooted in the OTDR model themselves.
 */
class TESSARY_EXPORT EventTableHeaderModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    explicit EventTableHeaderModel(QObject* parent = nullptr);
    ~EventTableHeaderModel() override;

    void setOtdrModel(Corvane::OtdrModel* model);
    Corvane::OtdrModel* otdrModel() const;
    QModelIndex eventTableRoot() const { return m_root; }

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

public slots:
    void setEventTableRoot(const QModelIndex& root);

private slots:
    void onRowsAboutToBeInserted(const QModelIndex& parent, int first, int last);
    void onRowsInserted(const QModelIndex& parent, int first, int last);
    void onRowsAboutToBeRemoved(const QModelIndex& parent, int first, int last);
    void onRowsRemoved(const QModelIndex& parent, int first, int last);
    void onModelAboutToBeReset();
    void onModelReset();

private:
    bool isRoot(const QModelIndex& parent) const;

    QPointer<Corvane::OtdrModel> m_model;
    QPersistentModelIndex m_root;
};

/**
 * The events of the current trace as a table under the plot: type icon,
 * qualification, location, loss, reflectance, cumulative loss and span.
 * Its height is fixed at the header and at most maximumVisibleRowCount()
 * rows (taken at the next show or trace change); more rows scroll.
 */
class TESSARY_EXPORT EventTableView : public Corvane::OtdrView
{
    Q_OBJECT
public:
    explicit EventTableView(QWidget* parent = nullptr);
    ~EventTableView() override;

    TableView* table() const { return m_table; }
    EventTableHeaderModel* headerModel() const { return m_headerModel; }
    void setMaximumVisibleRowCount(int count) { m_maximumVisibleRowCount = count; }
    int maximumVisibleRowCount() const { return m_maximumVisibleRowCount; }

    QModelIndex currentIndex() const { return currentEventIndex(); }
    void setCurrentIndex(const QModelIndex& index);
    void selectRow(int row);
    void selectFirst();
    void selectLast();
    void scrollTo(int row);
    void scrollToTop();
    void scrollToBottom();

    void setModel(Corvane::OtdrModel* model) override;
    void setTracesSelectionModel(QItemSelectionModel* selectionModel) override;
    void setEventSelectionModel(QItemSelectionModel* selectionModel) override;

signals:
    void currentRowChanged(const QModelIndex& eventIndex);

protected slots:
    void traceCurrentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void eventCurrentChanged(const QModelIndex& current, const QModelIndex& previous) override;

protected:
    void eventRowsInserted(const QModelIndex& parent, int first, int last) override;
    void eventRowsRemoved(const QModelIndex& parent, int first, int last) override;
    void eventDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void updateRoot();
    void resizeColumns();
    int neededColumnWidth(int column, const QFont& font) const;
    void updateHeight();

    TableView* m_table;
    EventTableHeaderModel* m_headerModel;
    int m_maximumVisibleRowCount = 3;
};

} // namespace Tessary
