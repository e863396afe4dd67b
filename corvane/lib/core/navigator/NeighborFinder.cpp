/*
 * Finds the widget to move to from a given one by walking the navigator's grid. The four public
 * directions all enter lookup(), which tries the strict search if preferred, then the finder's own
 * search, then the edge behaviour, and falls back to the starting widget. The searches move with
 * the step methods, which pass over bands too thin to count under the navigator's fuzziness. The
 * grid is read from the navigator on each call, so a new partition takes effect at once.
 */
#include "corvane/lib/core/navigator/NeighborFinder.h"

#include "corvane/lib/core/navigator/Navigator.h"

#include <algorithm>

namespace Corvane {

namespace {

// Inclusive at both ends; false for any value when first is greater than last, as in an empty
// range.
bool within(int value, int first, int last)
{
    return value >= first && value <= last;
}

} // namespace

NeighborFinder::NeighborFinder(Navigator* navigator)
    : m_navigator(navigator)
{
}

NeighborFinder::~NeighborFinder() = default;

int NeighborFinder::rowCount() const
{
    // Without a partitioner the grid reads as empty: no rows or columns, null widgets and empty
    // ranges.
    NavigatorPartitioner* grid = m_navigator->partitioner();
    return grid ? grid->rowCount() : 0;
}

int NeighborFinder::columnCount() const
{
    NavigatorPartitioner* grid = m_navigator->partitioner();
    return grid ? grid->columnCount() : 0;
}

QWidget* NeighborFinder::widgetAt(int row, int column) const
{
    NavigatorPartitioner* grid = m_navigator->partitioner();
    return grid ? grid->widgetAt(NavigationIndex(row, column)) : nullptr;
}

IndexRange NeighborFinder::rangeOf(QWidget* widget) const
{
    NavigatorPartitioner* grid = m_navigator->partitioner();
    return grid ? grid->rangeOf(widget) : IndexRange();
}

// Adds up row heights below the given row until they reach the fuzziness, and returns the row
// where that happens. With heights 20, 3, 4, 30 and a fuzziness of 5, stepping down from row 0
// gets 3, then 7, and returns row 2. If the remaining rows are too thin together, the result is
// rowCount(), which callers use as the end mark. Passing -1 starts at row 0.
int NeighborFinder::stepDown(int row) const
{
    const NavigatorPartitioner* grid = m_navigator->partitioner();
    const int count = rowCount();
    const int fuzziness = m_navigator->rowFuzziness();
    int sum = 0;
    for (int r = std::max(row, -2) + 1; r < count; ++r) {
        sum += grid->rowHeight(r);
        if (sum >= fuzziness)
            return r;
    }
    return count;
}

// The sum starts afresh in this direction, so the stops can differ from those of stepDown(): with
// heights 20, 3, 4, 30 and a fuzziness of 5, going up from row 3 gets 4, then 7, and returns row
// 1. The end mark is -1. A start past the grid is cut to rowCount(), so the walk begins at the
// last row.
int NeighborFinder::stepUp(int row) const
{
    const NavigatorPartitioner* grid = m_navigator->partitioner();
    const int fuzziness = m_navigator->rowFuzziness();
    int sum = 0;
    for (int r = std::min(row, rowCount()) - 1; r >= 0; --r) {
        sum += grid->rowHeight(r);
        if (sum >= fuzziness)
            return r;
    }
    return -1;
}

// The column form of stepDown(), with widths and the column fuzziness; the end mark is
// columnCount().
int NeighborFinder::stepRight(int column) const
{
    const NavigatorPartitioner* grid = m_navigator->partitioner();
    const int count = columnCount();
    const int fuzziness = m_navigator->columnFuzziness();
    int sum = 0;
    for (int c = std::max(column, -2) + 1; c < count; ++c) {
        sum += grid->columnWidth(c);
        if (sum >= fuzziness)
            return c;
    }
    return count;
}

// The column form of stepUp(); -1 means that no column is left.
int NeighborFinder::stepLeft(int column) const
{
    const NavigatorPartitioner* grid = m_navigator->partitioner();
    const int fuzziness = m_navigator->columnFuzziness();
    int sum = 0;
    for (int c = std::min(column, columnCount()) - 1; c >= 0; --c) {
        sum += grid->columnWidth(c);
        if (sum >= fuzziness)
            return c;
    }
    return -1;
}

// Lets one search serve both axes: with vertical set, the bands are rows, otherwise columns.
int NeighborFinder::stepBand(bool vertical, int band, bool backward) const
{
    if (vertical)
        return backward ? stepUp(band) : stepDown(band);
    return backward ? stepLeft(band) : stepRight(band);
}

int NeighborFinder::stepLine(bool vertical, int line, bool backward) const
{
    // Lines cross the bands, hence the flipped axis: in a vertical search, stepping a line forward
    // is stepRight().
    return stepBand(!vertical, line, backward);
}

QWidget* NeighborFinder::widgetAt(bool vertical, int band, int line, const IndexRange* skip) const
{
    // The step methods return -1 or the count at the end, so such values may be passed in and read
    // as no widget.
    if (band < 0 || line < 0 || band >= bandCount(vertical) || line >= lineCount(vertical))
        return nullptr;
    const NavigationIndex index = cell(vertical, band, line);
    // Cells inside the skipped range read as empty, whoever owns them.
    if (skip && skip->contains(index))
        return nullptr;
    return widgetAt(index.row, index.column);
}

// True when the widget's range holds a corner cell of the exclusion. For an exclusion of rows 2 to
// 4 and columns 3 to 5, a widget on rows 4 to 6 and columns 5 to 8 holds corner (4, 5). One on row
// 3 alone holds neither end row and gives false, as does a widget without cells.
bool NeighborFinder::coversCorner(QWidget* widget, const IndexRange& exclusion) const
{
    const IndexRange range = rangeOf(widget);
    const bool column = within(exclusion.firstColumn, range.firstColumn, range.lastColumn)
        || within(exclusion.lastColumn, range.firstColumn, range.lastColumn);
    const bool row = within(exclusion.firstRow, range.firstRow, range.lastRow)
        || within(exclusion.lastRow, range.firstRow, range.lastRow);
    return column && row;
}

QWidget* NeighborFinder::lookup(QWidget* widget, int direction) const
{
    if (!widget || !m_navigator->partitioner())
        return widget;
    // Strict search, the finder's own search and the wrap of each direction;
    // the edge of a direction has the direction's number.
    typedef QWidget* (NeighborFinder::*Search)(const IndexRange&) const;
    // The direction indexes these tables unchecked, so it must be 0 to 3 and the tables must keep
    // the order left, right, up, down.
    static const Search strict[] = {&NeighborFinder::searchStrictlyLeft, &NeighborFinder::searchStrictlyRight,
                                    &NeighborFinder::searchStrictlyUp, &NeighborFinder::searchStrictlyDown};
    static const Search own[] = {&NeighborFinder::searchLeft, &NeighborFinder::searchRight, &NeighborFinder::searchUp,
                                 &NeighborFinder::searchDown};
    static const Search wrap[] = {&NeighborFinder::wrapLeft, &NeighborFinder::wrapRight, &NeighborFinder::wrapUp,
                                  &NeighborFinder::wrapDown};
    const IndexRange range = rangeOf(widget);
    QWidget* found = m_navigator->isStrictSearchPreferred() ? (this->*strict[direction])(range) : nullptr;
    // Also runs when the strict search came back empty, so preferring strict search changes the
    // order of attempts and does not rule the wider one out.
    if (!found)
        found = (this->*own[direction])(range);
    if (!found) {
        const auto edge = Navigator::Edge(direction);
        switch (m_navigator->edgeBehavior(edge)) {
        case Navigator::Wrap:
            found = (this->*wrap[direction])(range);
            break;
        case Navigator::JumpToEdgeWidget:
            found = m_navigator->edgeWidget(edge);
            break;
        default:
            break;
        }
    }
    // Getting the starting widget back means there is nowhere to go; this also covers a wrap that
    // finds nothing and an edge widget that is null.
    return found ? found : widget;
}

QWidget* NeighborFinder::leftOf(QWidget* widget) const
{
    return lookup(widget, Navigator::Left);
}

QWidget* NeighborFinder::rightOf(QWidget* widget) const
{
    return lookup(widget, Navigator::Right);
}

QWidget* NeighborFinder::above(QWidget* widget) const
{
    return lookup(widget, Navigator::Up);
}

QWidget* NeighborFinder::below(QWidget* widget) const
{
    return lookup(widget, Navigator::Down);
}

// The strict searches walk the bands beyond the source and, in each, the
// source's own rows (columns); the first band with a widget there wins.

QWidget* NeighborFinder::searchStrictlyLeft(const IndexRange& range) const
{
    if (range.isEmpty())
        return nullptr;
    // With a source on rows 1 to 3 whose first column is 4, and no thin bands, this probes rows 1,
    // 2, 3 of column 3, then of column 2, and so on. The topmost widget in the nearest column
    // wins. The source's first row is probed however thin it is; fuzziness applies from the second
    // probe on.
    for (int column = stepLeft(range.firstColumn); column != -1; column = stepLeft(column)) {
        for (int row = range.firstRow; row <= range.lastRow; row = stepDown(row)) {
            if (QWidget* widget = widgetAt(row, column))
                return widget;
        }
    }
    return nullptr;
}

QWidget* NeighborFinder::searchStrictlyRight(const IndexRange& range) const
{
    if (range.isEmpty())
        return nullptr;
    const int count = columnCount();
    // Starts past the last column of the source, so its own cells are not met.
    for (int column = stepRight(range.lastColumn); column < count; column = stepRight(column)) {
        for (int row = range.firstRow; row <= range.lastRow; row = stepDown(row)) {
            if (QWidget* widget = widgetAt(row, column))
                return widget;
        }
    }
    return nullptr;
}

QWidget* NeighborFinder::searchStrictlyUp(const IndexRange& range) const
{
    if (range.isEmpty())
        return nullptr;
    // Within a row the columns run left to right, so the leftmost of several widgets above is
    // taken.
    for (int row = stepUp(range.firstRow); row != -1; row = stepUp(row)) {
        for (int column = range.firstColumn; column <= range.lastColumn; column = stepRight(column)) {
            if (QWidget* widget = widgetAt(row, column))
                return widget;
        }
    }
    return nullptr;
}

QWidget* NeighborFinder::searchStrictlyDown(const IndexRange& range) const
{
    if (range.isEmpty())
        return nullptr;
    const int count = rowCount();
    // Each step returns a later row or the count, so the walk ends even if no widget lies below.
    for (int row = stepDown(range.lastRow); row < count; row = stepDown(row)) {
        for (int column = range.firstColumn; column <= range.lastColumn; column = stepRight(column)) {
            if (QWidget* widget = widgetAt(row, column))
                return widget;
        }
    }
    return nullptr;
}

} // namespace Corvane
