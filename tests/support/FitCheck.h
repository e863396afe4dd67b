#pragma once
// Thread: GUI thread of the test program.

#include <QFont>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPaintDevice;
class QWidget;

namespace Corvane {
namespace Test {

/**
 * One text of a rendered screen that a reader cannot read whole: where it
 * is drawn (the widget's class and object name), the text as drawn, why
 * it fails and its ink in the window's coordinates.
 */
struct Misfit
{
    enum Reason {
        Clipped,  ///< part of its ink lies outside the room it is drawn in
        Elided,   ///< shortened with "…" although the text it shows is whole
        Broken,   ///< a word of the widget's text is split over two lines
        Overlaps, ///< its ink lies over another text's ink
        Covered,  ///< a widget painted later lies over its ink
    };
    Reason reason;
    QString widget;
    QString text;
    QRectF ink;
    QString other; ///< for Overlaps and Covered: what lies over it

    QString describe() const;
};

/**
 * The fit check of the UI tests: paints every visible widget of @p window
 * (each on its own, parents before children as the screen stacks them)
 * into a paint device that keeps no pixels but records each text drawn,
 * with its font, its place and the clip in force, and reports each text
 * that does not fit. The check uses font metrics (the ink box of each
 * drawn text) and geometry only.
 *
 * A text's room is the widget it is drawn in, narrowed by its parents and
 * by the painter's clip (an item view's cell, a battery's outline). A
 * scroll area's viewport only narrows along a direction it cannot scroll:
 * a row half out of a list that scrolls is not a misfit, a column cut by
 * a table that does not scroll sideways is.
 */
QList<Misfit> findMisfits(QWidget* window);

/**
 * Whether @p drawn is @p full shortened on purpose: exactly what
 * QFontMetrics::elidedText() makes of @p full in @p mode for a room of
 * @p width pixels (within the check's tolerance of a pixel) in @p font on
 * @p device. A text shortened more than its room needs is not.
 *
 * findMisfits() takes an ellipsis that a widget draws although its text has
 * none for such a shortening when the widget says it shortens its text on
 * purpose: its "elideMode" property holds a Qt::TextElideMode other than
 * Qt::ElideNone. The whole text is the widget's own (a label's text, a
 * status bar's message, else its "text" property) and the room is the one
 * the text is drawn in, narrowed by the painter's clip.
 */
bool isElidedToWidth(const QString& drawn, const QString& full, const QFont& font, QPaintDevice* device,
                     Qt::TextElideMode mode, qreal width);

/// findMisfits() for @p window and the windows lying over it, as
/// renderImage() paints them; one line per misfit, prefixed by the window.
QStringList describeMisfits(const QList<QWidget*>& windows);

} // namespace Test
} // namespace Corvane
