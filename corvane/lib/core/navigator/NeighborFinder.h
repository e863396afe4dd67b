#pragma once
// Thread: GUI thread only.

#include "corvane/CorvaneExport.h"
#include "corvane/lib/core/navigator/NavigatorPartitioner.h"

class QWidget;

namespace Corvane {

class Navigator;

/**
 * Answers which widget of the navigator's grid lies next to a widget in one
 * direction. Holds nothing but the navigator; every call reads the grid of
 * the navigator's last update. Owned and deleted by the navigator.
 *
 * A fuzzy step moves a row (column) index over the next bands until their
 * summed size reaches the navigator's row (column) fuzziness, or to the end
 * of the grid (-1 or the count); bands outside the grid count 0.
 */
class CORVANE_EXPORT NeighborFinder
{
public:
    explicit NeighborFinder(Navigator* navigator);

    /// The neighbour in that direction; the widget itself when there is
    /// none. Never null for a non-null widget.
    QWidget* leftOf(QWidget* widget) const;
    QWidget* rightOf(QWidget* widget) const;
    QWidget* above(QWidget* widget) const;
    QWidget* below(QWidget* widget) const;

    /// The nearest band beyond the fuzziness gap holding a widget within
    /// the source's rows (columns), and in it the topmost (leftmost) one.
    QWidget* searchStrictlyLeft(const IndexRange& range) const;
    QWidget* searchStrictlyRight(const IndexRange& range) const;
    QWidget* searchStrictlyUp(const IndexRange& range) const;
    QWidget* searchStrictlyDown(const IndexRange& range) const;

    virtual QWidget* searchLeft(const IndexRange& range) const = 0;
    virtual QWidget* searchRight(const IndexRange& range) const = 0;
    virtual QWidget* searchUp(const IndexRange& range) const = 0;
    virtual QWidget* searchDown(const IndexRange& range) const = 0;
    virtual QWidget* wrapLeft(const IndexRange& range) const = 0;
    virtual QWidget* wrapRight(const IndexRange& range) const = 0;
    virtual QWidget* wrapUp(const IndexRange& range) const = 0;
    virtual QWidget* wrapDown(const IndexRange& range) const = 0;

    Navigator* navigator() const { return m_navigator; }

    virtual ~NeighborFinder();

protected:
    int rowCount() const;
    int columnCount() const;
    QWidget* widgetAt(int row, int column) const;
    IndexRange rangeOf(QWidget* widget) const;

    int stepUp(int row) const;
    int stepDown(int row) const;
    int stepLeft(int column) const;
    int stepRight(int column) const;

    // The same for searches written once for both orientations: with
    // @p vertical the bands are rows and the lines across them columns,
    // otherwise the bands are columns and the lines rows.
    int bandCount(bool vertical) const { return vertical ? rowCount() : columnCount(); }
    int lineCount(bool vertical) const { return vertical ? columnCount() : rowCount(); }
    /// A fuzzy step over bands, toward index 0 when @p backward.
    int stepBand(bool vertical, int band, bool backward) const;
    /// A fuzzy step over lines, toward index 0 when @p backward.
    int stepLine(bool vertical, int line, bool backward) const;
    /// The cell where a band and a line cross.
    static NavigationIndex cell(bool vertical, int band, int line)
    {
        return vertical ? NavigationIndex(band, line) : NavigationIndex(line, band);
    }
    /// The cell's widget; null outside the grid or, when @p skip is given,
    /// inside @p skip.
    QWidget* widgetAt(bool vertical, int band, int line, const IndexRange* skip) const;

    /// True when @p widget covers one of the four corner cells of
    /// @p exclusion: such a widget is passed over by reading-order scans.
    bool coversCorner(QWidget* widget, const IndexRange& exclusion) const;

private:
    Q_DISABLE_COPY(NeighborFinder)

    QWidget* lookup(QWidget* widget, int direction) const;

    Navigator* m_navigator;
};

} // namespace Corvane
