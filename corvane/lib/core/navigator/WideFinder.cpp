#include "corvane/lib/core/navigator/WideFinder.h"

#include "corvane/lib/core/navigator/Navigator.h"

namespace Corvane {

WideFinder::WideFinder(Navigator* navigator)
    : NeighborFinder(navigator)
{
}

// Every row of a column, top to bottom; a widget covering a corner of
// @p pass is passed over (an empty range passes over nothing), and the
// cells of @p skip are not examined.
QWidget* WideFinder::scanColumn(int column, const IndexRange& pass, const IndexRange& skip) const
{
    const int rows = rowCount();
    for (int row = stepDown(-1); row < rows; row = stepDown(row)) {
        if (skip.contains(NavigationIndex(row, column)))
            continue;
        QWidget* widget = widgetAt(row, column);
        if (widget && !coversCorner(widget, pass))
            return widget;
    }
    return nullptr;
}

QWidget* WideFinder::scanRow(int row, const IndexRange& pass, const IndexRange& skip) const
{
    const int columns = columnCount();
    for (int column = stepRight(-1); column < columns; column = stepRight(column)) {
        if (skip.contains(NavigationIndex(row, column)))
            continue;
        QWidget* widget = widgetAt(row, column);
        if (widget && !coversCorner(widget, pass))
            return widget;
    }
    return nullptr;
}

// Scans columns from @p column, stepping left or right, up to and including
// @p limit; the first column that offers a widget wins.
QWidget* WideFinder::walkColumns(int column, bool leftwards, int limit, const IndexRange& pass,
                                 const IndexRange& skip) const
{
    const int columns = columnCount();
    while (column != -1 && column < columns && (leftwards ? column >= limit : column <= limit)) {
        if (QWidget* widget = scanColumn(column, pass, skip))
            return widget;
        column = leftwards ? stepLeft(column) : stepRight(column);
    }
    return nullptr;
}

QWidget* WideFinder::walkRows(int row, bool upwards, int limit, const IndexRange& pass, const IndexRange& skip) const
{
    const int rows = rowCount();
    while (row != -1 && row < rows && (upwards ? row >= limit : row <= limit)) {
        if (QWidget* widget = scanRow(row, pass, skip))
            return widget;
        row = upwards ? stepUp(row) : stepDown(row);
    }
    return nullptr;
}

// The searches pass over a widget that spans the source's band from edge to
// edge of the grid (it covers a corner of the band).

QWidget* WideFinder::searchLeft(const IndexRange& range) const
{
    if (range.isEmpty())
        return nullptr;
    const IndexRange band(0, range.firstColumn, rowCount() - 1, range.lastColumn);
    return walkColumns(stepLeft(range.firstColumn), true, 0, band, IndexRange());
}

QWidget* WideFinder::searchRight(const IndexRange& range) const
{
    if (range.isEmpty())
        return nullptr;
    const IndexRange band(0, range.firstColumn, rowCount() - 1, range.lastColumn);
    return walkColumns(stepRight(range.lastColumn), false, columnCount() - 1, band, IndexRange());
}

QWidget* WideFinder::searchUp(const IndexRange& range) const
{
    if (range.isEmpty())
        return nullptr;
    const IndexRange band(range.firstRow, 0, range.lastRow, columnCount() - 1);
    return walkRows(stepUp(range.firstRow), true, 0, band, IndexRange());
}

QWidget* WideFinder::searchDown(const IndexRange& range) const
{
    if (range.isEmpty())
        return nullptr;
    const IndexRange band(range.firstRow, 0, range.lastRow, columnCount() - 1);
    return walkRows(stepDown(range.lastRow), false, rowCount() - 1, band, IndexRange());
}

// The wraps start at the far end of the grid and walk back towards the
// source, skipping only the source's own cells.

QWidget* WideFinder::wrapLeft(const IndexRange& range) const
{
    return range.isEmpty() ? nullptr : walkColumns(stepLeft(columnCount()), true, range.firstColumn, IndexRange(), range);
}

QWidget* WideFinder::wrapRight(const IndexRange& range) const
{
    return range.isEmpty() ? nullptr : walkColumns(stepRight(-1), false, range.lastColumn, IndexRange(), range);
}

QWidget* WideFinder::wrapUp(const IndexRange& range) const
{
    return range.isEmpty() ? nullptr : walkRows(stepUp(rowCount()), true, range.firstRow, IndexRange(), range);
}

QWidget* WideFinder::wrapDown(const IndexRange& range) const
{
    return range.isEmpty() ? nullptr : walkRows(stepDown(-1), false, range.lastRow, IndexRange(), range);
}

} // namespace Corvane
