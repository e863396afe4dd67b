#pragma once
// Thread: GUI thread only.

#include "corvane/lib/core/navigator/NavigationNode.h"

#include <QModelIndex>
#include <QPersistentModelIndex>

class QTableView;

namespace Corvane {

/**
 * Lets the arrow keys move the table's current cell (bit 4 of the nibble)
 * until its edge; a key that may move the focus there clears the current
 * cell first, remembering it while back-tracking is enabled. The wheel walks
 * the cells that are selectable and enabled row by row and leaves at the
 * last (first) cell. Focus arriving by a move picks the remembered cell on
 * the side entered, or the first or last row's first cell.
 *
 * Rows and columns are those under the table's root index; hidden ones do
 * not count as first or last.
 */
class CORVANE_EXPORT TableViewNavigator : public NavigationNode
{
public:
    /// Sets the table's focus policy to Qt::StrongFocus.
    explicit TableViewNavigator(QTableView* table);

    bool keyPressEvent(QKeyEvent* event) override;
    bool wheelEvent(QWheelEvent* event, Navigator::WheelDirection wheelDirection) override;
    bool focusInEvent(QFocusEvent* event, int focusCode) override;

    QTableView* table() const;
    int rowCount() const;
    /// The first row the table shows; the row count when it shows none.
    int firstRow() const;
    /// The last row the table shows; -1 when it shows none.
    int lastRow() const;
    /// The next shown row after @p row, or lastRow() + 1.
    int nextRow(int row) const;
    /// The previous shown row before @p row, or firstRow() - 1.
    int previousRow(int row) const;
    int columnCount() const;
    int firstColumn() const;
    int lastColumn() const;
    int nextColumn(int column) const;
    int previousColumn(int column) const;
    /// A valid cell that is both selectable and enabled.
    bool isEnabled(int row, int column) const;
    bool isEnabled(const QModelIndex& index) const;
    /// Remembers the current cell while back-tracking is enabled, then
    /// clears it.
    void prepareToLeaveTable();

    /// The cell remembered for the next entry.
    QModelIndex rememberedIndex() const { return m_focusedIndex; }

private:
    QModelIndex cell(int row, int column) const;
    int shown(int from, int step, int count, bool columns) const;
    bool backTracking() const;
    bool leave(QWheelEvent* event, Navigator::WheelDirection wheelDirection);

    QPersistentModelIndex m_focusedIndex;
};

} // namespace Corvane
