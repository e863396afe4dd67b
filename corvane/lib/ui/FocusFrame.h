#pragma once
// Thread: GUI thread.

#include "corvane/CorvaneExport.h"

#include <QRect>

class QPainter;
class QWidget;

namespace Corvane {

/// Pixels of the frame that marks the focused control.
constexpr int FocusFrameWidth = 3;

/**
 * Draws the frame that marks @p widget as the focused control, when it has
 * the focus: a band of FocusFrameWidth pixels in the widget's highlight
 * colour along the inside of its rectangle, over whatever @p painter has
 * drawn. The instrument has no pointer, so the focused control is the
 * user's cursor; controls that paint themselves call this last in their
 * paintEvent(), so that the focus shows whatever the style or style sheet
 * draws for it. Does nothing for a widget without the focus. An item view
 * paints on its viewport: it passes the viewport's rectangle as @p rect.
 */
CORVANE_EXPORT void drawFocusFrame(QPainter* painter, const QWidget* widget, const QRect& rect = QRect());

} // namespace Corvane
