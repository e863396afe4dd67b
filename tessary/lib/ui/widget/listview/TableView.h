#pragma once
// Thread: GUI thread only.

#include "tessary/TessaryExport.h"

#include <QTableView>

namespace Tessary {

/**
 * A table for keys and the jog wheel: the wheel moves the current cell
 * (rows or items by the selection behaviour) and never scrolls, Down stays
 * on the last visible row, Return on an editable cell edits it in a
 * keyboard dialog, and the height follows the rows so that every row shows.
 */
class TESSARY_EXPORT TableView : public QTableView
{
    Q_OBJECT

public:
    explicit TableView(QWidget* parent = nullptr);
    ~TableView() override;

    void adjustHeight();
    bool isAutoAdjustHeight() const { return m_autoAdjustHeight; }
    void setAutoAdjustHeight(bool on);
    void setModel(QAbstractItemModel* model) override;
    void setRootIndex(const QModelIndex& index) override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

public slots:
    void enforceAutoAdjustHeight();

protected slots:
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void headerDataChanged(Qt::Orientation orientation, int first, int last);

protected:
    /// Edits one cell: a keyboard dialog with the cell's text, written back
    /// with setData() when accepted.
    virtual void editCell(const QModelIndex& index);

    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;

private:
    bool m_autoAdjustHeight = true;
    QSize m_sizeHint = QSize(-1, -1);
};

} // namespace Tessary
