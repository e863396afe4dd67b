#pragma once
// Thread: GUI thread only.

#include "corvane/lib/core/navigator/NeighborFinder.h"

namespace Corvane {

/**
 * Searches only the source's own rows (columns), and wraps in reading
 * order: to the next or previous widget row by row (left, right) or column
 * by column (up, down).
 */
class CORVANE_EXPORT NarrowFinder : public NeighborFinder
{
public:
    explicit NarrowFinder(Navigator* navigator);

    QWidget* searchLeft(const IndexRange& range) const override;
    QWidget* searchRight(const IndexRange& range) const override;
    QWidget* searchUp(const IndexRange& range) const override;
    QWidget* searchDown(const IndexRange& range) const override;
    QWidget* wrapLeft(const IndexRange& range) const override;
    QWidget* wrapRight(const IndexRange& range) const override;
    QWidget* wrapUp(const IndexRange& range) const override;
    QWidget* wrapDown(const IndexRange& range) const override;

    /// Reading-order scans from @p from to @p to that skip the cells of
    /// @p exclusion and pass over widgets covering one of its corners.
    QWidget* searchLeftUp(const NavigationIndex& from, const NavigationIndex& to, const IndexRange& exclusion) const;
    QWidget* searchRightDown(const NavigationIndex& from, const NavigationIndex& to,
                             const IndexRange& exclusion) const;
    QWidget* searchUpLeft(const NavigationIndex& from, const NavigationIndex& to, const IndexRange& exclusion) const;
    QWidget* searchDownRight(const NavigationIndex& from, const NavigationIndex& to,
                             const IndexRange& exclusion) const;

private:
    QWidget* candidate(int row, int column, const IndexRange& exclusion) const;
};

} // namespace Corvane
