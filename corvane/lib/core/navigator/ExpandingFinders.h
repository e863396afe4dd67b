#pragma once
// Thread: GUI thread only.

#include "corvane/lib/core/navigator/NeighborFinder.h"

namespace Corvane {

/**
 * Walks band by band in the direction of the move and, inside each band,
 * spreads two probes sideways from the source until one meets a widget:
 * the nearest band wins, then the widget nearest the source's side line.
 */
class CORVANE_EXPORT ExpandingPerpendicularFinder : public NeighborFinder
{
public:
    explicit ExpandingPerpendicularFinder(Navigator* navigator);

    QWidget* searchLeft(const IndexRange& range) const override;
    QWidget* searchRight(const IndexRange& range) const override;
    QWidget* searchUp(const IndexRange& range) const override;
    QWidget* searchDown(const IndexRange& range) const override;
    QWidget* wrapLeft(const IndexRange& range) const override;
    QWidget* wrapRight(const IndexRange& range) const override;
    QWidget* wrapUp(const IndexRange& range) const override;
    QWidget* wrapDown(const IndexRange& range) const override;

private:
    QWidget* walk(bool vertical, int band, bool backward, int limit, const IndexRange& range, bool wrap) const;
};

/**
 * Runs along the two lines beside the source's first line (columns for up
 * and down, rows for left and right) in the direction of the move, and
 * widens the pair outward until a widget is met: staying close to the
 * source's line wins over staying in the nearest band.
 */
class CORVANE_EXPORT ExpandingParallelFinder : public NeighborFinder
{
public:
    explicit ExpandingParallelFinder(Navigator* navigator);

    QWidget* searchLeft(const IndexRange& range) const override;
    QWidget* searchRight(const IndexRange& range) const override;
    QWidget* searchUp(const IndexRange& range) const override;
    QWidget* searchDown(const IndexRange& range) const override;
    QWidget* wrapLeft(const IndexRange& range) const override;
    QWidget* wrapRight(const IndexRange& range) const override;
    QWidget* wrapUp(const IndexRange& range) const override;
    QWidget* wrapDown(const IndexRange& range) const override;

private:
    QWidget* walk(bool vertical, int band, bool backward, int limit, const IndexRange& range, bool wrap) const;
};

/**
 * Searches strictly, as the narrow finder does, and wraps within the
 * source's own strip: to the far end of its rows (left, right) or of its
 * columns (up, down).
 */
class CORVANE_EXPORT StripFinder : public NeighborFinder
{
public:
    explicit StripFinder(Navigator* navigator);

    QWidget* searchLeft(const IndexRange& range) const override;
    QWidget* searchRight(const IndexRange& range) const override;
    QWidget* searchUp(const IndexRange& range) const override;
    QWidget* searchDown(const IndexRange& range) const override;
    QWidget* wrapLeft(const IndexRange& range) const override;
    QWidget* wrapRight(const IndexRange& range) const override;
    QWidget* wrapUp(const IndexRange& range) const override;
    QWidget* wrapDown(const IndexRange& range) const override;

private:
    QWidget* scanColumn(int column, const IndexRange& range) const;
    QWidget* scanRow(int row, const IndexRange& range) const;
};

} // namespace Corvane
