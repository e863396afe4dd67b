/*
 * Scans a grid of widgets for the neighbour of a source range, either onward from the source or,
 * in the wraps, inward from the opposite edge. The entry points of the two expanding finders only
 * choose an orientation, a start band, a heading and a limit; their walk() does the reading. Both
 * walks probe the same lines and bands but nest the two loops the opposite way round, which
 * decides what counts as nearest. StripFinder relies on the inherited strict search and adds wraps
 * that read one column or row at a time. The first widget met is the answer, and null means none
 * was found.
 */
#include "corvane/lib/core/navigator/ExpandingFinders.h"

#include "corvane/lib/core/navigator/Navigator.h"

namespace Corvane {

// Both expanding finders probe two lines beside the source's first line:
// the near probe starts on that line and spreads toward index 0, the far
// probe starts on the next line and spreads toward the end of the grid. In
// one band the near probe's widget wins. The wraps never read the source's
// own cells.
//
// A walk goes over the bands from its first band, toward index 0 when
// backward, and stops on reaching the limit band.

namespace {

// The limit is exclusive in both headings: -1 still admits band 0 when going backward, and the
// band count still admits the last band when going forward. A start already at or past the limit
// means that no cell is read.
bool before(int band, bool backward, int limit)
{
    return backward ? band > limit : band < limit;
}

} // namespace

ExpandingPerpendicularFinder::ExpandingPerpendicularFinder(Navigator* navigator)
    : NeighborFinder(navigator)
{
}

// Bands are rows for a vertical move and columns otherwise; lines run across them. A band is used
// up before the next one is looked at: with the source at row 2, column 2 and a move to the right,
// a widget at row 5, column 3 beats one at row 2, column 6.
QWidget* ExpandingPerpendicularFinder::walk(bool vertical, int band, bool backward, int limit,
                                            const IndexRange& range, bool wrap) const
{
    if (range.isEmpty())
        return nullptr;
    const int first = vertical ? range.firstColumn : range.firstRow;
    const int lines = lineCount(vertical);
    const IndexRange* skip = wrap ? &range : nullptr;
    for (; before(band, backward, limit); band = stepBand(vertical, band, backward)) {
        // Stepping forward from first - 1, instead of taking first itself, leaves the choice of
        // the line to stepLine(). Both probes start afresh in each band.
        int nearLine = stepLine(vertical, first - 1, false);
        int farLine = stepLine(vertical, first, false);
        for (;;) {
            if (QWidget* widget = widgetAt(vertical, band, nearLine, skip))
                return widget;
            if (QWidget* widget = widgetAt(vertical, band, farLine, skip))
                return widget;
            // The band ends only when both probes have left the grid. With first = 0 the near
            // probe soon runs out while the far one still has lines to go, so widgetAt() is also
            // asked for lines outside the grid and has to answer null there.
            if (nearLine < 0 && farLine >= lines)
                break;
            nearLine = stepLine(vertical, nearLine, true);
            farLine = stepLine(vertical, farLine, false);
        }
    }
    return nullptr;
}

// Starts one step beyond the source's leftmost column, so the source's own columns are not
// visited.
QWidget* ExpandingPerpendicularFinder::searchLeft(const IndexRange& range) const
{
    return walk(false, stepLeft(range.firstColumn), true, -1, range, false);
}

QWidget* ExpandingPerpendicularFinder::searchRight(const IndexRange& range) const
{
    return walk(false, stepRight(range.lastColumn), false, columnCount(), range, false);
}

// With vertical set, rows become the bands and the probes spread over columns, beginning beside
// range.firstColumn.
QWidget* ExpandingPerpendicularFinder::searchUp(const IndexRange& range) const
{
    return walk(true, stepUp(range.firstRow), true, -1, range, false);
}

QWidget* ExpandingPerpendicularFinder::searchDown(const IndexRange& range) const
{
    return walk(true, stepDown(range.lastRow), false, rowCount(), range, false);
}

// Enters from beyond the last column and stops short of the source. In a grid of 8 columns with
// the source in columns 2 to 3, single steps visit columns 7 down to 4; a source touching the last
// column leaves nothing to visit.
QWidget* ExpandingPerpendicularFinder::wrapLeft(const IndexRange& range) const
{
    return walk(false, stepLeft(columnCount()), true, range.lastColumn, range, true);
}

QWidget* ExpandingPerpendicularFinder::wrapRight(const IndexRange& range) const
{
    return walk(false, stepRight(-1), false, range.firstColumn, range, true);
}

QWidget* ExpandingPerpendicularFinder::wrapUp(const IndexRange& range) const
{
    return walk(true, stepUp(rowCount()), true, range.lastRow, range, true);
}

QWidget* ExpandingPerpendicularFinder::wrapDown(const IndexRange& range) const
{
    return walk(true, stepDown(-1), false, range.firstRow, range, true);
}

ExpandingParallelFinder::ExpandingParallelFinder(Navigator* navigator)
    : NeighborFinder(navigator)
{
}

// Follows one pair of lines through the bands up to the limit before the pair moves outward. For a
// source at row 2, column 2 moving right, a widget at row 2, column 6 beats one at row 5, column
// 3. Within a pair the nearer band still decides: the far line in column 3 beats the near line in
// column 4.
QWidget* ExpandingParallelFinder::walk(bool vertical, int start, bool backward, int limit, const IndexRange& range,
                                       bool wrap) const
{
    if (range.isEmpty())
        return nullptr;
    const int first = vertical ? range.firstColumn : range.firstRow;
    const int lines = lineCount(vertical);
    const IndexRange* skip = wrap ? &range : nullptr;
    int nearLine = stepLine(vertical, first - 1, false);
    int farLine = stepLine(vertical, first, false);
    // Once one line has left the grid, the passes go on for the sake of the other; they end when
    // both are outside.
    while (nearLine >= 0 || farLine < lines) {
        for (int band = start; before(band, backward, limit); band = stepBand(vertical, band, backward)) {
            if (QWidget* widget = widgetAt(vertical, band, nearLine, skip))
                return widget;
            if (QWidget* widget = widgetAt(vertical, band, farLine, skip))
                return widget;
        }
        nearLine = stepLine(vertical, nearLine, true);
        farLine = stepLine(vertical, farLine, false);
    }
    return nullptr;
}

QWidget* ExpandingParallelFinder::searchLeft(const IndexRange& range) const
{
    return walk(false, stepLeft(range.firstColumn), true, -1, range, false);
}

QWidget* ExpandingParallelFinder::searchRight(const IndexRange& range) const
{
    return walk(false, stepRight(range.lastColumn), false, columnCount(), range, false);
}

QWidget* ExpandingParallelFinder::searchUp(const IndexRange& range) const
{
    return walk(true, stepUp(range.firstRow), true, -1, range, false);
}

QWidget* ExpandingParallelFinder::searchDown(const IndexRange& range) const
{
    return walk(true, stepDown(range.lastRow), false, rowCount(), range, false);
}

// Uses the bounds of the perpendicular wrap, but a widget on a line close to the source's first
// row wins even when another one stands nearer the far edge.
QWidget* ExpandingParallelFinder::wrapLeft(const IndexRange& range) const
{
    return walk(false, stepLeft(columnCount()), true, range.lastColumn, range, true);
}

QWidget* ExpandingParallelFinder::wrapRight(const IndexRange& range) const
{
    return walk(false, stepRight(-1), false, range.firstColumn, range, true);
}

QWidget* ExpandingParallelFinder::wrapUp(const IndexRange& range) const
{
    return walk(true, stepUp(rowCount()), true, range.lastRow, range, true);
}

QWidget* ExpandingParallelFinder::wrapDown(const IndexRange& range) const
{
    return walk(true, stepDown(-1), false, range.firstRow, range, true);
}

StripFinder::StripFinder(Navigator* navigator)
    : NeighborFinder(navigator)
{
}

// The strict search already ran when the navigator prefers it; otherwise
// it is this finder's own search.

QWidget* StripFinder::searchLeft(const IndexRange& range) const
{
    return navigator()->isStrictSearchPreferred() ? nullptr : searchStrictlyLeft(range);
}

QWidget* StripFinder::searchRight(const IndexRange& range) const
{
    return navigator()->isStrictSearchPreferred() ? nullptr : searchStrictlyRight(range);
}

QWidget* StripFinder::searchUp(const IndexRange& range) const
{
    return navigator()->isStrictSearchPreferred() ? nullptr : searchStrictlyUp(range);
}

QWidget* StripFinder::searchDown(const IndexRange& range) const
{
    return navigator()->isStrictSearchPreferred() ? nullptr : searchStrictlyDown(range);
}

// The cells of the source's rows in one column, top first.
QWidget* StripFinder::scanColumn(int column, const IndexRange& range) const
{
    // Both ends are inclusive: a source covering rows 2 to 4 looks at rows 2, 3 and 4, and a
    // widget in row 2 hides one in row 4.
    for (int row = range.firstRow; row <= range.lastRow; row = stepDown(row)) {
        if (QWidget* widget = widgetAt(row, column))
            return widget;
    }
    return nullptr;
}

// The cells of the source's columns in one row, leftmost first.
QWidget* StripFinder::scanRow(int row, const IndexRange& range) const
{
    for (int column = range.firstColumn; column <= range.lastColumn; column = stepRight(column)) {
        if (QWidget* widget = widgetAt(row, column))
            return widget;
    }
    return nullptr;
}

// The wraps to the left and up start past the grid's thin margin bands at
// its far end; those to the right and down start exactly at column and
// row 0.

QWidget* StripFinder::wrapLeft(const IndexRange& range) const
{
    // An empty range is turned away before its bounds serve as loop limits.
    if (range.isEmpty())
        return nullptr;
    // Stops at the column right of the source, so the source's own cells need no exclusion.
    for (int column = stepLeft(columnCount()); column > range.lastColumn; column = stepLeft(column)) {
        if (QWidget* widget = scanColumn(column, range))
            return widget;
    }
    return nullptr;
}

QWidget* StripFinder::wrapRight(const IndexRange& range) const
{
    if (range.isEmpty())
        return nullptr;
    // A source touching column 0 gives no pass at all, and the result is null.
    for (int column = 0; column < range.firstColumn; column = stepRight(column)) {
        if (QWidget* widget = scanColumn(column, range))
            return widget;
    }
    return nullptr;
}

QWidget* StripFinder::wrapUp(const IndexRange& range) const
{
    if (range.isEmpty())
        return nullptr;
    // The lowest row with a widget in the source's columns wins, and scanRow() then prefers the
    // leftmost widget of that row.
    for (int row = stepUp(rowCount()); row > range.lastRow; row = stepUp(row)) {
        if (QWidget* widget = scanRow(row, range))
            return widget;
    }
    return nullptr;
}

QWidget* StripFinder::wrapDown(const IndexRange& range) const
{
    if (range.isEmpty())
        return nullptr;
    // Here the topmost such row wins; the rows from range.firstRow on are left out because the
    // source begins there.
    for (int row = 0; row < range.firstRow; row = stepDown(row)) {
        if (QWidget* widget = scanRow(row, range))
            return widget;
    }
    return nullptr;
}

} // namespace Corvane
