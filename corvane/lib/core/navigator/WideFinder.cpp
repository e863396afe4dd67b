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

// The searches pass over a widget that spans the source's band from edge to
// edge of the grid (it covers a corner of the band).

QWidget* WideFinder::searchLeft(const IndexRange& range) const
{
    if (range.isEmpty())
        return nullptr;
    const IndexRange band(0, range.firstColumn, rowCount() - 1, range.lastColumn);
    for (int column = stepLeft(range.firstColumn); column != -1; column = stepLeft(column)) {
        if (QWidget* widget = scanColumn(column, band, IndexRange()))
            return widget;
    }
    return nullptr;
}

QWidget* WideFinder::searchRight(const IndexRange& range) const
{
    if (range.isEmpty())
        return nullptr;
    const int columns = columnCount();
    const IndexRange band(0, range.firstColumn, rowCount() - 1, range.lastColumn);
    for (int column = stepRight(range.lastColumn); column < columns; column = stepRight(column)) {
        if (QWidget* widget = scanColumn(column, band, IndexRange()))
            return widget;
    }
    return nullptr;
}

QWidget* WideFinder::searchUp(const IndexRange& range) const
{
    if (range.isEmpty())
        return nullptr;
    const IndexRange band(range.firstRow, 0, range.lastRow, columnCount() - 1);
    for (int row = stepUp(range.firstRow); row != -1; row = stepUp(row)) {
        if (QWidget* widget = scanRow(row, band, IndexRange()))
            return widget;
    }
    return nullptr;
}

QWidget* WideFinder::searchDown(const IndexRange& range) const
{
    if (range.isEmpty())
        return nullptr;
    const int rows = rowCount();
    const IndexRange band(range.firstRow, 0, range.lastRow, columnCount() - 1);
    for (int row = stepDown(range.lastRow); row < rows; row = stepDown(row)) {
        if (QWidget* widget = scanRow(row, band, IndexRange()))
            return widget;
    }
    return nullptr;
}

// The wraps start at the far end of the grid and walk back towards the
// source, skipping only the source's own cells.

QWidget* WideFinder::wrapLeft(const IndexRange& range) const
{
    if (range.isEmpty())
        return nullptr;
    for (int column = stepLeft(columnCount()); column >= range.firstColumn && column != -1;
         column = stepLeft(column)) {
        if (QWidget* widget = scanColumn(column, IndexRange(), range))
            return widget;
    }
    return nullptr;
}

QWidget* WideFinder::wrapRight(const IndexRange& range) const
{
    if (range.isEmpty())
        return nullptr;
    const int columns = columnCount();
    for (int column = stepRight(-1); column <= range.lastColumn && column < columns; column = stepRight(column)) {
        if (QWidget* widget = scanColumn(column, IndexRange(), range))
            return widget;
    }
    return nullptr;
}

QWidget* WideFinder::wrapUp(const IndexRange& range) const
{
    if (range.isEmpty())
        return nullptr;
    for (int row = stepUp(rowCount()); row >= range.firstRow && row != -1; row = stepUp(row)) {
        if (QWidget* widget = scanRow(row, IndexRange(), range))
            return widget;
    }
    return nullptr;
}

QWidget* WideFinder::wrapDown(const IndexRange& range) const
{
    if (range.isEmpty())
        return nullptr;
    const int rows = rowCount();
    for (int row = stepDown(-1); row <= range.lastRow && row < rows; row = stepDown(row)) {
        if (QWidget* widget = scanRow(row, IndexRange(), range))
            return widget;
    }
    return nullptr;
}

} // namespace Corvane
