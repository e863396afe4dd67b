/*
 * Turns a list of widgets into a grid of cells and answers which widget owns a cell and which
 * cells a widget spans. partition() collects the widgets' edges as sorted boundaries, then visits
 * every cell between neighbouring boundaries and gives it to a widget through assign(), which
 * keeps the cell map, the ranges and the counts in step. The results hold until the next
 * partition; removeWidget() only takes one owner out.
 */
#include "corvane/lib/core/navigator/NavigatorPartitioner.h"

#include <QWidget>

#include <algorithm>

namespace Corvane {

// Swapping the halves of the row keeps mirrored cells apart: (1, 2) hashes to 0x10002 and (2, 1)
// to 0x20001 with a zero seed.
uint qHash(const NavigationIndex& index, uint seed)
{
    const uint row = uint(index.row);
    return ((row << 16) | (row >> 16)) ^ uint(index.column) ^ seed;
}

void IndexRange::unite(const NavigationIndex& index)
{
    firstRow = std::min(firstRow, index.row);
    firstColumn = std::min(firstColumn, index.column);
    lastRow = std::max(lastRow, index.row);
    lastColumn = std::max(lastColumn, index.column);
}

NavigatorPartitioner::NavigatorPartitioner() = default;

NavigatorPartitioner::~NavigatorPartitioner() = default;

// Does not clear the old grid itself, so an override of partition() has to call reset() first.
void NavigatorPartitioner::setWidgets(const QList<QWidget*>& widgets)
{
    partition(widgets);
}

int NavigatorPartitioner::rowHeight(int row) const
{
    // A band needs two boundaries: 0, 20, 30 make rows of 20 and 10 pixels. The last test covers
    // an override that assigns cells without filling the boundaries.
    if (row < 0 || row >= m_rowCount || row + 1 >= m_rowBoundaries.size())
        return 0;
    return m_rowBoundaries.at(row + 1) - m_rowBoundaries.at(row);
}

int NavigatorPartitioner::columnWidth(int column) const
{
    if (column < 0 || column >= m_columnCount || column + 1 >= m_columnBoundaries.size())
        return 0;
    return m_columnBoundaries.at(column + 1) - m_columnBoundaries.at(column);
}

void NavigatorPartitioner::reset()
{
    m_cells.clear();
    m_ranges.clear();
    m_rowBoundaries.clear();
    m_columnBoundaries.clear();
    m_rowCount = 0;
    m_columnCount = 0;
}

void NavigatorPartitioner::assign(const NavigationIndex& index, QWidget* widget)
{
    m_rowCount = std::max(m_rowCount, index.row + 1);
    m_columnCount = std::max(m_columnCount, index.column + 1);
    m_cells.insert(index, widget);
    // The first use of a widget creates the empty range, which then grows to a bounding box.
    m_ranges[widget].unite(index);
}

void NavigatorPartitioner::removeWidget(QWidget* widget)
{
    const auto range = m_ranges.find(widget);
    if (range == m_ranges.end())
        return;
    for (int row = range->firstRow; row <= range->lastRow; ++row) {
        for (int column = range->firstColumn; column <= range->lastColumn; ++column) {
            const auto cell = m_cells.find(NavigationIndex(row, column));
            // The range is a bounding box and may enclose cells of other widgets, so ownership is
            // checked cell by cell.
            if (cell != m_cells.end() && cell.value() == widget)
                m_cells.erase(cell);
        }
    }
    m_ranges.erase(range);
}

namespace {

// Takes every earlier occurrence of both values out, then appends them.
void addBoundaries(QList<int>& boundaries, int first, int pastLast)
{
    // Removing before appending keeps a shared edge single: columns 0 to 99 and 100 to 199 leave
    // 0, 100, 200.
    boundaries.removeAll(first);
    boundaries.removeAll(pastLast);
    boundaries.append(first);
    boundaries.append(pastLast);
}

} // namespace

void NavigatorPartitioner::partition(const QList<QWidget*>& widgets)
{
    reset();

    // Window rectangles, inclusive; mapped once per partition rather than
    // once per cell.
    struct Box
    {
        int left, top, right, bottom;
    };
    // Runs parallel to the widget list: box k belongs to widget k. The widgets must not be null,
    // and their coordinates compare only within one window.
    QVector<Box> boxes;
    boxes.reserve(widgets.size());
    for (QWidget* widget : widgets) {
        QWidget* window = widget->window();
        const QPoint topLeft = widget->mapTo(window, QPoint(0, 0));
        const QPoint bottomRight = widget->mapTo(window, QPoint(widget->width() - 1, widget->height() - 1));
        boxes.append({topLeft.x(), topLeft.y(), bottomRight.x(), bottomRight.y()});
        addBoundaries(m_rowBoundaries, topLeft.y(), bottomRight.y() + 1);
        addBoundaries(m_columnBoundaries, topLeft.x(), bottomRight.x() + 1);
    }
    std::sort(m_rowBoundaries.begin(), m_rowBoundaries.end());
    std::sort(m_columnBoundaries.begin(), m_columnBoundaries.end());

    for (int i = 0; i + 1 < m_rowBoundaries.size(); ++i) {
        const int top = m_rowBoundaries.at(i);
        const int bottom = m_rowBoundaries.at(i + 1);
        for (int j = 0; j + 1 < m_columnBoundaries.size(); ++j) {
            const int left = m_columnBoundaries.at(j);
            const int right = m_columnBoundaries.at(j + 1);
            for (int k = 0; k < boxes.size(); ++k) {
                const Box& box = boxes.at(k);
                // Both ends count, so a gap goes to the widget after it. With A at 0 to 99 and B
                // at 110 to 209, the cell from 100 to 110 misses A, whose last pixel is 99, but
                // touches B at 110; B then owns two columns.
                if (box.left <= right && box.right >= left && box.top <= bottom && box.bottom >= top) {
                    assign(NavigationIndex(i, j), widgets.at(k));
                    // Stopping at the first hit gives each cell one owner; a widget whose cells
                    // all went to earlier ones has no range.
                    break;
                }
            }
        }
    }
}

} // namespace Corvane
