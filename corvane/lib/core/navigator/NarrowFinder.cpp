/*
 * Looks for a neighbour in the source's own rows or columns through the inherited strict search,
 * and offers wraps that carry on through the grid line after line. A wrap turns the source range
 * into a start cell, an end cell and an exclusion, and hands them to one of four scans, two going
 * row by row and two column by column. The scans share candidate(), which decides whether the
 * widget in a cell counts. A start that lies beyond the end in the scan's main direction gives
 * null, as does a scan that meets no candidate.
 */
#include "corvane/lib/core/navigator/NarrowFinder.h"

#include "corvane/lib/core/navigator/Navigator.h"

namespace Corvane {

NarrowFinder::NarrowFinder(Navigator* navigator)
    : NeighborFinder(navigator)
{
}

// With strict search preferred the lookup has already run the strict search.

QWidget* NarrowFinder::searchLeft(const IndexRange& range) const
{
    return navigator()->isStrictSearchPreferred() ? nullptr : searchStrictlyLeft(range);
}

QWidget* NarrowFinder::searchRight(const IndexRange& range) const
{
    return navigator()->isStrictSearchPreferred() ? nullptr : searchStrictlyRight(range);
}

QWidget* NarrowFinder::searchUp(const IndexRange& range) const
{
    return navigator()->isStrictSearchPreferred() ? nullptr : searchStrictlyUp(range);
}

QWidget* NarrowFinder::searchDown(const IndexRange& range) const
{
    return navigator()->isStrictSearchPreferred() ? nullptr : searchStrictlyDown(range);
}

// Two tests are needed because a widget can span several cells: one that reaches out of the
// exclusion may be met through a cell outside it, and only the corner test then rejects it. An
// exclusion wider than the source therefore also bars widgets lying on that wider range's corners.
QWidget* NarrowFinder::candidate(int row, int column, const IndexRange& exclusion) const
{
    if (exclusion.contains(NavigationIndex(row, column)))
        return nullptr;
    QWidget* widget = widgetAt(row, column);
    return widget && !coversCorner(widget, exclusion) ? widget : nullptr;
}

// Reads left to right and top to bottom, both ends included. On a grid of 4 columns with single
// steps, from (1, 2) to (3, 1) takes columns 2 to 3 of row 1, 0 to 3 of row 2 and 0 to 1 of row 3.
QWidget* NarrowFinder::searchRightDown(const NavigationIndex& from, const NavigationIndex& to,
                                       const IndexRange& exclusion) const
{
    if (from.row > to.row)
        return nullptr;
    const int rows = rowCount();
    const int lastColumn = columnCount() - 1;
    int row = from.row;
    int start = from.column;
    while (row >= 0 && row < rows) {
        const int end = row == to.row ? to.column : lastColumn;
        for (int column = start; column <= end; column = stepRight(column)) {
            if (QWidget* widget = candidate(row, column, exclusion))
                return widget;
        }
        row = stepDown(row);
        // Compared by order, not for equality, so a step that jumps over to.row ends the scan as
        // well.
        if (row > to.row)
            return nullptr;
        // from.column counts for the first row only; later rows are entered from the left edge.
        start = stepRight(-1);
    }
    return nullptr;
}

// Reads right to left and upward, so from must not lie above to. With to at (0, 0) the rows are
// read as far as column 0 and the scan ends at the top.
QWidget* NarrowFinder::searchLeftUp(const NavigationIndex& from, const NavigationIndex& to,
                                    const IndexRange& exclusion) const
{
    if (from.row < to.row)
        return nullptr;
    const int rows = rowCount();
    const int columns = columnCount();
    int row = from.row;
    int start = from.column;
    while (row >= 0 && row < rows) {
        for (int column = start; column >= to.column && column >= 0; column = stepLeft(column)) {
            if (QWidget* widget = candidate(row, column, exclusion))
                return widget;
        }
        row = stepUp(row);
        if (row < to.row)
            return nullptr;
        start = stepLeft(columns);
    }
    return nullptr;
}

// Goes down each column and then one column to the right. On a grid of 4 rows with single steps,
// from (2, 1) to (1, 3) takes rows 2 to 3 of column 1, 0 to 3 of column 2 and 0 to 1 of column 3.
QWidget* NarrowFinder::searchDownRight(const NavigationIndex& from, const NavigationIndex& to,
                                       const IndexRange& exclusion) const
{
    if (from.column > to.column)
        return nullptr;
    const int columns = columnCount();
    const int lastRow = rowCount() - 1;
    int column = from.column;
    int start = from.row;
    while (column >= 0 && column < columns) {
        const int end = column == to.column ? to.row : lastRow;
        for (int row = start; row <= end; row = stepDown(row)) {
            if (QWidget* widget = candidate(row, column, exclusion))
                return widget;
        }
        column = stepRight(column);
        if (column > to.column)
            return nullptr;
        start = stepDown(-1);
    }
    return nullptr;
}

// Goes up each column and then one column to the left. On a grid of 4 rows with single steps, from
// (1, 2) to (2, 0) takes rows 1 to 0 of column 2, 3 to 0 of column 1 and 3 to 2 of column 0.
QWidget* NarrowFinder::searchUpLeft(const NavigationIndex& from, const NavigationIndex& to,
                                    const IndexRange& exclusion) const
{
    if (from.column < to.column)
        return nullptr;
    const int columns = columnCount();
    const int rows = rowCount();
    int column = from.column;
    int start = from.row;
    while (column >= 0 && column < columns) {
        const int end = column == to.column ? to.row : 0;
        for (int row = start; row >= end && row >= 0; row = stepUp(row)) {
            if (QWidget* widget = candidate(row, column, exclusion))
                return widget;
        }
        column = stepLeft(column);
        if (column < to.column)
            return nullptr;
        start = stepUp(rows);
    }
    return nullptr;
}

// Each wrap runs up to two scans: first the part of the grid beyond the
// source in reading order, then from the far end back to the source.

QWidget* NarrowFinder::wrapLeft(const IndexRange& range) const
{
    if (range.isEmpty())
        return nullptr;
    const int rows = rowCount();
    const int columns = columnCount();
    // The rows above the source come first, the nearest one leading, each from its right end. They
    // all lie outside the exclusion, which thus acts only through the corner test in candidate().
    if (range.firstRow > 0) {
        const IndexRange exclusion(range.firstRow, range.firstColumn, range.lastRow, columns - 1);
        if (QWidget* widget = searchLeftUp(NavigationIndex(stepUp(range.firstRow), stepLeft(columns)),
                                           NavigationIndex(0, 0), exclusion))
            return widget;
    }
    // Starts over at the bottom right and works back to the source's first cell, now excluding
    // just the source.
    return searchLeftUp(NavigationIndex(stepUp(rows), stepLeft(columns)),
                        NavigationIndex(range.firstRow, range.firstColumn), range);
}

QWidget* NarrowFinder::wrapRight(const IndexRange& range) const
{
    if (range.isEmpty())
        return nullptr;
    const int rows = rowCount();
    const int columns = columnCount();
    // A source in the last row has no rows after it, so only the second scan runs.
    if (range.lastRow < rows - 1) {
        const IndexRange exclusion(range.firstRow, 0, range.lastRow, range.lastColumn);
        if (QWidget* widget = searchRightDown(NavigationIndex(stepDown(range.lastRow), stepRight(-1)),
                                              NavigationIndex(rows - 1, columns - 1), exclusion))
            return widget;
    }
    // Ends one cell before the source in its last row: firstColumn 3 gives column 2. With
    // firstColumn 0 the end is a cell of the source itself, which the exclusion keeps out.
    const NavigationIndex to(range.lastRow, range.firstColumn == 0 ? 0 : range.firstColumn - 1);
    return searchRightDown(NavigationIndex(stepDown(-1), stepRight(-1)), to, range);
}

QWidget* NarrowFinder::wrapUp(const IndexRange& range) const
{
    if (range.isEmpty())
        return nullptr;
    const int rows = rowCount();
    const int columns = columnCount();
    if (range.firstColumn > 0) {
        // Closes the source's columns from its first row to the bottom. For a source in rows 2 to
        // 3 and columns 1 to 2 of a grid with 5 rows, single steps read rows 1 to 0 of column 2,
        // the same rows of column 1, then rows 4 to 0 of column 0.
        const IndexRange exclusion(range.firstRow, range.firstColumn, rows - 1, range.lastColumn);
        // With the source in the top row the scan starts on a cell inside the exclusion, which
        // yields nothing, and moves on to the next column.
        const int fromRow = range.firstRow == 0 ? 0 : stepUp(range.firstRow);
        if (QWidget* widget = searchUpLeft(NavigationIndex(fromRow, range.lastColumn), NavigationIndex(0, 0),
                                           exclusion))
            return widget;
    }
    // Comes back from the bottom right, including the cells beneath the source that the first scan
    // left out.
    return searchUpLeft(NavigationIndex(stepUp(rows), stepLeft(columns)),
                        NavigationIndex(range.firstRow, range.firstColumn), range);
}

QWidget* NarrowFinder::wrapDown(const IndexRange& range) const
{
    if (range.isEmpty())
        return nullptr;
    const int rows = rowCount();
    const int columns = columnCount();
    QWidget* widget = nullptr;
    if (range.lastColumn < columns - 1) {
        // The scan covers the columns right of the source, each from the top, so this range too
        // matters only for its corners.
        const IndexRange exclusion(0, range.firstColumn, range.lastRow, range.lastColumn);
        widget = searchDownRight(NavigationIndex(stepDown(-1), stepRight(range.lastColumn)),
                                 NavigationIndex(rows - 1, columns - 1), exclusion);
    } else {
        // The source touches the last column: only the first cell is
        // examined, and its widget is taken even when it is the source.
        widget = searchDownRight(NavigationIndex(0, 0), NavigationIndex(0, 0), IndexRange());
    }
    if (widget)
        return widget;
    // Ends one row above the source in its last column: firstRow 4 gives row 3. With firstRow 0
    // the end cell belongs to the source and is excluded.
    const NavigationIndex to(range.firstRow == 0 ? 0 : range.firstRow - 1, range.lastColumn);
    return searchDownRight(NavigationIndex(stepDown(-1), stepRight(-1)), to, range);
}

} // namespace Corvane
