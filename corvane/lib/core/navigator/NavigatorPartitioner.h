#pragma once
// Thread: GUI thread only.

#include "corvane/CorvaneExport.h"

#include <QHash>
#include <QList>
#include <QVector>

class QWidget;

namespace Corvane {

/// One cell of a navigator's grid.
struct CORVANE_EXPORT NavigationIndex
{
    NavigationIndex() = default;
    NavigationIndex(int r, int c)
        : row(r)
        , column(c)
    {
    }

    int row = 0;
    int column = 0;

    bool operator==(const NavigationIndex& other) const { return row == other.row && column == other.column; }
    bool operator!=(const NavigationIndex& other) const { return !(*this == other); }
};

CORVANE_EXPORT uint qHash(const NavigationIndex& index, uint seed = 0);

/**
 * The cells a widget covers, inclusive on both ends. The empty range
 * (2000, 2000, -1, -1) grows to exactly the first cell united with it.
 */
struct CORVANE_EXPORT IndexRange
{
    IndexRange() = default;
    IndexRange(int fr, int fc, int lr, int lc)
        : firstRow(fr)
        , firstColumn(fc)
        , lastRow(lr)
        , lastColumn(lc)
    {
    }

    int firstRow = 2000;
    int firstColumn = 2000;
    int lastRow = -1;
    int lastColumn = -1;

    bool isEmpty() const { return firstRow > lastRow || firstColumn > lastColumn; }
    bool contains(const NavigationIndex& index) const
    {
        return index.row >= firstRow && index.row <= lastRow && index.column >= firstColumn
            && index.column <= lastColumn;
    }
    /// Grows the range to hold @p index.
    void unite(const NavigationIndex& index);

    bool operator==(const IndexRange& other) const
    {
        return firstRow == other.firstRow && firstColumn == other.firstColumn && lastRow == other.lastRow
            && lastColumn == other.lastColumn;
    }
    bool operator!=(const IndexRange& other) const { return !(*this == other); }
};

/**
 * Cuts the window rectangles of the navigated widgets into a grid: every
 * distinct left and right edge (one past the last pixel) is a column
 * boundary, every distinct top and bottom edge a row boundary, and each cell
 * belongs to the first widget of the list whose rectangle touches it (cell
 * rectangles are inclusive of the next band's first pixel).
 *
 * Owned and deleted by its navigator. partition() may be overridden; an
 * override fills the grid through the protected members.
 */
class CORVANE_EXPORT NavigatorPartitioner
{
public:
    NavigatorPartitioner();

    /// Rebuilds the grid from @p widgets (parents before children).
    void setWidgets(const QList<QWidget*>& widgets);
    virtual void partition(const QList<QWidget*>& widgets);

    int rowCount() const { return m_rowCount; }
    int columnCount() const { return m_columnCount; }
    /// The band's size in pixels; 0 outside the grid.
    int rowHeight(int row) const;
    int columnWidth(int column) const;

    /// The owner of a cell; null for an empty cell or one outside the grid.
    QWidget* widgetAt(const NavigationIndex& index) const { return m_cells.value(index); }
    /// The widget's cells; the empty range when it owns none.
    IndexRange rangeOf(QWidget* widget) const { return m_ranges.value(widget); }
    /// The widgets that own at least one cell, in no particular order.
    QList<QWidget*> widgets() const { return m_ranges.keys(); }

    QList<int> rowBoundaries() const { return m_rowBoundaries; }
    QList<int> columnBoundaries() const { return m_columnBoundaries; }

    /// Drops a widget's cells and range (the widget is going away); the
    /// bands stay until the next partition.
    void removeWidget(QWidget* widget);

    virtual ~NavigatorPartitioner();

protected:
    /// Empties both maps and both boundary lists and sets the counts to 0.
    void reset();
    /// Gives a cell to a widget, growing the counts and the widget's range.
    void assign(const NavigationIndex& index, QWidget* widget);

    QHash<NavigationIndex, QWidget*> m_cells;
    QHash<QWidget*, IndexRange> m_ranges;
    QList<int> m_rowBoundaries;
    QList<int> m_columnBoundaries;
    int m_rowCount = 0;
    int m_columnCount = 0;

private:
    Q_DISABLE_COPY(NavigatorPartitioner)
};

} // namespace Corvane
