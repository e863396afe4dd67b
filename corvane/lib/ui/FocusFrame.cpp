/*
 * Strokes a rectangular outline just inside a focused widget and leaves the painter's state as it
 * found it.
 */
#include "corvane/lib/ui/FocusFrame.h"

#include <QPainter>
#include <QPen>
#include <QWidget>

namespace Corvane {

void drawFocusFrame(QPainter* painter, const QWidget* widget, const QRect& rect)
{
    if (!painter || !widget || !widget->hasFocus())
        return;
    const qreal half = FocusFrameWidth / 2.0;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setClipping(false);
    painter->setPen(QPen(widget->palette().color(QPalette::Active, QPalette::Highlight), FocusFrameWidth,
                         Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter->setBrush(Qt::NoBrush);
    // The pen straddles its path, so insetting by half the width, 1.5 of 3 pixels, keeps the band
    // inside the rectangle.
    painter->drawRect(QRectF(rect.isValid() ? rect : widget->rect()).adjusted(half, half, -half, -half));
    painter->restore();
}

} // namespace Corvane
