#pragma once
// Thread: GUI thread only.

#include "corvane/lib/core/navigator/NeighborFinder.h"

namespace Corvane {

/**
 * Searches the nearest band beyond the source at any height (left, right)
 * or width (up, down), and wraps to the widget nearest the start of the
 * farthest band that holds one.
 */
class CORVANE_EXPORT WideFinder : public NeighborFinder
{
public:
    explicit WideFinder(Navigator* navigator);

    QWidget* searchLeft(const IndexRange& range) const override;
    QWidget* searchRight(const IndexRange& range) const override;
    QWidget* searchUp(const IndexRange& range) const override;
    QWidget* searchDown(const IndexRange& range) const override;
    QWidget* wrapLeft(const IndexRange& range) const override;
    QWidget* wrapRight(const IndexRange& range) const override;
    QWidget* wrapUp(const IndexRange& range) const override;
    QWidget* wrapDown(const IndexRange& range) const override;

private:
    QWidget* scanColumn(int column, const IndexRange& pass, const IndexRange& skip) const;
    QWidget* scanRow(int row, const IndexRange& pass, const IndexRange& skip) const;
    QWidget* walkColumns(int column, bool leftwards, int limit, const IndexRange& pass, const IndexRange& skip) const;
    QWidget* walkRows(int row, bool upwards, int limit, const IndexRange& pass, const IndexRange& skip) const;
};

} // namespace Corvane
