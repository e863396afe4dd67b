/*
 * Moves a table view's current cell by wheel, lets the arrow keys move it inside the table, and
 * can clear it when a key or wheel turn is passed on. The row and column helpers skip hidden ones
 * and mark the end with a number just outside the shown range, which the wheel walk uses to wrap.
 * While back tracking is on, leaving stores the current cell in m_focusedIndex before clearing it;
 * focusInEvent() later derives the entry cell from that field and makes it current.
 */
#include "corvane/lib/core/navigator/widget/TableViewNavigator.h"

#include "corvane/lib/core/Easylogging.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QTableView>
#include <QWheelEvent>

#include <algorithm>

namespace Corvane {

namespace {

const char* const logger = "core-navigator";

QString describe(const QModelIndex& index)
{
    return QStringLiteral("(%1, %2)").arg(index.row()).arg(index.column());
}

} // namespace

TableViewNavigator::TableViewNavigator(QTableView* table)
    : NavigationNode(table)
{
    table->setFocusPolicy(Qt::StrongFocus);
}

QTableView* TableViewNavigator::table() const
{
    return static_cast<QTableView*>(widget());
}

QModelIndex TableViewNavigator::cell(int row, int column) const
{
    QTableView* view = table();
    QAbstractItemModel* model = view ? view->model() : nullptr;
    return model ? model->index(row, column, view->rootIndex()) : QModelIndex();
}

int TableViewNavigator::rowCount() const
{
    QTableView* view = table();
    QAbstractItemModel* model = view ? view->model() : nullptr;
    return model ? model->rowCount(view->rootIndex()) : 0;
}

int TableViewNavigator::columnCount() const
{
    QTableView* view = table();
    QAbstractItemModel* model = view ? view->model() : nullptr;
    return model ? model->columnCount(view->rootIndex()) : 0;
}

// The first shown row (column) from @p from on, walking by @p step; -1 or
// the count when there is none.
int TableViewNavigator::shown(int from, int step, int count, bool columns) const
{
    // The start may lie outside the grid, as when the last row asks for its successor; the loop
    // then does not run and the result is only clamped to -1 or the count.
    QTableView* view = table();
    int i = from;
    while (view && i >= 0 && i < count && (columns ? view->isColumnHidden(i) : view->isRowHidden(i)))
        i += step;
    return i < 0 ? -1 : std::min(i, count);
}

int TableViewNavigator::firstRow() const
{
    return shown(0, 1, rowCount(), false);
}

int TableViewNavigator::lastRow() const
{
    const int count = rowCount();
    return shown(count - 1, -1, count, false);
}

int TableViewNavigator::nextRow(int row) const
{
    const int count = rowCount();
    const int next = shown(row + 1, 1, count, false);
    // With 5 rows and row 4 hidden, nextRow(3) runs on to 5 and returns 4, one past the last shown
    // row.
    return next >= count ? lastRow() + 1 : next;
}

int TableViewNavigator::previousRow(int row) const
{
    const int previous = shown(row - 1, -1, rowCount(), false);
    return previous < 0 ? firstRow() - 1 : previous;
}

int TableViewNavigator::firstColumn() const
{
    return shown(0, 1, columnCount(), true);
}

int TableViewNavigator::lastColumn() const
{
    const int count = columnCount();
    return shown(count - 1, -1, count, true);
}

int TableViewNavigator::nextColumn(int column) const
{
    const int count = columnCount();
    const int next = shown(column + 1, 1, count, true);
    return next >= count ? lastColumn() + 1 : next;
}

int TableViewNavigator::previousColumn(int column) const
{
    const int previous = shown(column - 1, -1, columnCount(), true);
    // With columns 0 and 1 hidden, previousColumn(2) runs down to -1 and returns 1, one before the
    // first shown column.
    return previous < 0 ? firstColumn() - 1 : previous;
}

bool TableViewNavigator::isEnabled(int row, int column) const
{
    return isEnabled(cell(row, column));
}

bool TableViewNavigator::isEnabled(const QModelIndex& index) const
{
    const Qt::ItemFlags needed = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    // Both flags must be set: a cell that is enabled but not selectable is refused.
    return index.isValid() && (index.flags() & needed) == needed;
}

bool TableViewNavigator::backTracking() const
{
    return m_navigator && m_navigator->isBackTrackingEnabled();
}

void TableViewNavigator::prepareToLeaveTable()
{
    QTableView* view = table();
    if (!view)
        return;
    // Read before the clearing below, or an invalid index would be remembered. Without back
    // tracking the field keeps its earlier value.
    if (backTracking())
        m_focusedIndex = view->currentIndex();
    view->setCurrentIndex(QModelIndex());
    CLOG(TRACE, logger) << "focusedIndex =" << describe(m_focusedIndex);
}

bool TableViewNavigator::keyPressEvent(QKeyEvent* event)
{
    QTableView* view = table();
    if (!view)
        return NavigationNode::keyPressEvent(event);
    const QModelIndex current = view->currentIndex();
    CLOG(TRACE, logger) << "key =" << event->key() << " current index =" << describe(current)
                        << " last row =" << lastRow() << " last column =" << lastColumn();
    const int index = keyNibble(event->key());
    if (view->model() && index >= 0) {
        // Left and Up compare with 0, so hidden leading rows and columns
        // count as inside the table.
        const bool inside[] = {current.column() > 0, current.column() < lastColumn(), current.row() > 0,
                               current.row() < lastRow()};
        // Bit 4 keeps the key while there is room; otherwise bit 2 clears the current cell before
        // the base node gets the key. With last column 3, Right is kept in column 2 and passed on
        // in column 3. Without a current cell the column is -1, so Left counts as outside and
        // Right as inside once a column is shown.
        if ((nibble(index) & 4) && inside[index])
            return false;
        if (nibble(index) & 2)
            prepareToLeaveTable();
    }
    return NavigationNode::keyPressEvent(event);
}

bool TableViewNavigator::leave(QWheelEvent* event, Navigator::WheelDirection wheelDirection)
{
    // Not tested for null, because wheelEvent() comes here only with a view and a valid current
    // cell.
    QTableView* view = table();
    if (backTracking())
        m_focusedIndex = view->currentIndex();
    view->setCurrentIndex(QModelIndex());
    return NavigationNode::wheelEvent(event, wheelDirection);
}

bool TableViewNavigator::wheelEvent(QWheelEvent* event, Navigator::WheelDirection wheelDirection)
{
    QTableView* view = table();
    const int delta = wheelDelta(event);
    CLOG(TRACE, logger) << "wheel =" << delta << " current index ="
                        << describe(view ? view->currentIndex() : QModelIndex());
    // Tables normally show the model's top level, whose root index is
    // invalid; only a missing model or current cell makes the turn void.
    if (!view || !view->model() || !view->currentIndex().isValid())
        return true;

    const int startRow = view->currentIndex().row();
    const int startColumn = view->currentIndex().column();
    const bool forward = delta > 0;
    const int first = firstRow(), last = lastRow(), firstCol = firstColumn(), lastCol = lastColumn();
    // With no shown row or column, first lies above last, and the turn is used up without a move.
    if (first > last || firstCol > lastCol)
        return true;
    // The comparisons also catch a current cell hidden beyond the last or before the first shown
    // one. A delta of 0 counts as backward.
    if (forward && startRow >= last && startColumn >= lastCol)
        return leave(event, wheelDirection);
    if (!forward && startRow <= first && startColumn <= firstCol)
        return leave(event, wheelDirection);

    // Each shown cell is visited at most once; a start on a hidden cell
    // never comes round again, so the count bounds the walk as well.
    int row = startRow, column = startColumn;
    for (int steps = rowCount() * columnCount(); steps > 0; --steps) {
        if (forward) {
            column = nextColumn(column);
            // The walk follows reading order: with 2 rows of 3 columns, forward from (0, 2)
            // reaches column 3 and so goes on at (1, 0). Past the last row it wraps to the first.
            if (column > lastCol) {
                column = firstCol;
                row = nextRow(row);
                if (row > last)
                    row = first;
            }
        } else {
            column = previousColumn(column);
            if (column < firstCol) {
                column = lastCol;
                row = previousRow(row);
                if (row < first)
                    row = last;
            }
        }
        // Back at the start, no other shown cell was enabled, so the current cell stays.
        if (row == startRow && column == startColumn)
            break;
        if (isEnabled(row, column)) {
            view->setCurrentIndex(cell(row, column));
            break;
        }
    }
    return true;
}

bool TableViewNavigator::focusInEvent(QFocusEvent* event, int focusCode)
{
    QTableView* view = table();
    if (focusCode == 0 || !view || !view->model())
        return NavigationNode::focusInEvent(event, focusCode);
    if ((focusCode & 0xF) == NavigationFocusReason) {
        const int move = focusCode & 0xF0;
        // The move picks the edge and the remembered cell the place along it: after leaving from
        // (2, 3), a 0x10 entry lands on (2, 0) if column 0 is shown, and a 0x30 entry on (0, 3) if
        // row 0 is.
        if (backTracking() && m_focusedIndex.isValid()) {
            const int row = m_focusedIndex.row();
            const int column = m_focusedIndex.column();
            switch (move) {
            case 0x10:
                m_focusedIndex = cell(row, firstColumn());
                break;
            case 0x20:
                m_focusedIndex = cell(row, lastColumn());
                break;
            case 0x30:
                m_focusedIndex = cell(firstRow(), column);
                break;
            case 0x40:
                m_focusedIndex = cell(lastRow(), column);
                break;
            default:
                break;
            }
        } else if (move == 0x10 || move == 0x30) {
            m_focusedIndex = cell(firstRow(), firstColumn());
        } else if (move == 0x20 || move == 0x40) {
            // Without a remembered cell both branches use the first shown column; only the row
            // depends on the move.
            m_focusedIndex = cell(lastRow(), firstColumn());
        }
    }
    // A nonzero code with another reason skips the block above, so the field is applied as it
    // stands.
    view->setCurrentIndex(m_focusedIndex);
    return NavigationNode::focusInEvent(event, focusCode);
}

} // namespace Corvane
