/*
 * Recolours the part of a drawn curve that lies in a highlighted section, and shows a straight
 * line fitted to the trace between two cursors. The effect keeps a mask image the size of the
 * plot's window, repainted when the rectangle, colour or window changes; draw then lays it over
 * the curve's pixels and swaps colours while keeping their alpha. The line pane takes its ends
 * from a cursor range, maps them from canvas to pane coordinates, fits slope and intercept and
 * hands the result to its line item. While the pane is hidden the fit is put off until it is
 * shown.
 */
#include "corvane/lib/ui/widget/traceview/TraceHighlighter.h"

#include "corvane/lib/trace/AnalysisUtilities.h"
#include "corvane/lib/trace/Trace.h"
#include "corvane/lib/ui/widget/traceview/PlotLineItem.h"
#include "corvane/lib/ui/widget/traceview/TracePane.h"
#include "corvane/lib/ui/widget/traceview/TracePlot.h"
#include "corvane/lib/ui/widget/traceview/cursor/PlotCursor.h"

#include <QPainter>

#include <cmath>
#include <limits>

namespace Corvane {

// TraceHighlighter

TraceHighlighter::TraceHighlighter(QObject* parent)
    : QGraphicsEffect(parent)
{
}

// The rectangle is in window pixels with the window's corner as (0, 0), like the mask.
void TraceHighlighter::setHighlightedRect(const QRectF& rect)
{
    m_highlighted = rect;
    computeColorMask();
    update();
}

void TraceHighlighter::setColor(const QColor& color)
{
    m_color = color;
    computeColorMask();
    update();
}

void TraceHighlighter::setWindowRect(const QRectF& rect)
{
    m_window = rect;
    const QSize size(qRound(rect.width()), qRound(rect.height()));
    // A window that rounds to no pixels in one direction, such as 0.4 wide, gets a null mask, and
    // nothing is recoloured. The mask must exist before computeColorMask, which only paints into
    // it.
    m_mask = size.isEmpty() ? QImage() : QImage(size, QImage::Format_ARGB32_Premultiplied);
    computeColorMask();
    updateBoundingRect();
    update();
}

QRectF TraceHighlighter::boundingRectFor(const QRectF& rect) const
{
    // The effect only recolours what the curve draws. (The window rectangle
    // is in plot coordinates, the source rectangle in the curve's own: as a
    // bound it would cut the curve away.)
    return rect;
}

void TraceHighlighter::computeColorMask()
{
    if (m_window.width() <= 0 || m_window.height() <= 0) {
        m_mask = QImage();
        m_maskRect = QRect();
        return;
    }
    if (m_mask.isNull())
        return;
    // Clears the former highlight, and also the pixels of a newly allocated image, which start
    // undefined.
    m_mask.fill(Qt::transparent);
    const QRect rounded(qRound(m_highlighted.x()), qRound(m_highlighted.y()), qRound(m_highlighted.width()),
                        qRound(m_highlighted.height()));
    // Qt's intersection normalises a negative width: A right of B
    // highlights the same section.
    m_maskRect = rounded & QRect(0, 0, qRound(m_window.width()), qRound(m_window.height()));
    if (!m_maskRect.isEmpty()) {
        QPainter painter(&m_mask);
        painter.fillRect(m_maskRect, m_color);
    }
}

void TraceHighlighter::setItems(QGraphicsObject* source, QGraphicsObject* window)
{
    m_sourceItem = source;
    m_windowItem = window;
    update();
}

void TraceHighlighter::draw(QPainter* painter)
{
    const QTransform world = painter->worldTransform();
    // Where window pixel (0, 0), and so mask pixel (0, 0), lies on the
    // device, and the device pixels the window covers.
    QPointF corner = m_window.topLeft();
    QRect shown;
    if (m_sourceItem && m_windowItem) {
        bool invertible = false;
        const QTransform toWindow = m_sourceItem->itemTransform(m_windowItem, &invertible);
        if (invertible && toWindow.isInvertible()) {
            // Qt applies the left factor first: window to source by the inverse, then source to
            // device by the painter's transform. Without both items, or if the mapping cannot be
            // inverted, corner keeps the window's own corner and shown stays empty, which selects
            // the whole pixmap below.
            const QTransform windowToDevice = toWindow.inverted() * world;
            corner = windowToDevice.map(QPointF(0, 0));
            shown = windowToDevice.mapRect(m_windowItem->boundingRect()).toAlignedRect();
        }
    }

    // Qt renders the source into one pixmap of the source's whole device
    // size: zoomed far in, that is many times the window, and past 32767
    // pixels it is not drawn at all. Such a source is drawn only where the
    // window shows it.
    const QRectF source = sourceBoundingRect(Qt::DeviceCoordinates);
    QImage image;
    QPoint offset;
    // For a window of 800 x 400 the limit is 640000 pixels: a source of 8000 x 400 is drawn in
    // part, one of 1500 x 400 as a whole.
    if (!shown.isEmpty() && source.width() * source.height() > 2.0 * shown.width() * shown.height()) {
        const QRect reachable = shown & source.toAlignedRect();
        if (reachable.isEmpty())
            return;
        image = QImage(reachable.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter part(&image);
        part.setRenderHints(painter->renderHints());
        // The shift is applied after the world transform, hence in device pixels, and brings the
        // top left of the reachable area to pixel (0, 0) of the image.
        part.setWorldTransform(world * QTransform::fromTranslate(-reachable.x(), -reachable.y()));
        drawSource(&part);
        // Painting has to end before the image is read and drawn further down.
        part.end();
        offset = reachable.topLeft();
    } else {
        const QPixmap pixmap = sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::NoPad);
        if (pixmap.isNull())
            return;
        // The effect keeps the pixmap for the next paint (a cursor moved,
        // nothing else): the image shares its pixels and is only read.
        image = pixmap.toImage();
        // The loop below reads scan lines as 32-bit premultiplied values, so other formats are
        // converted; this makes a new image and leaves the shared pixels as they were.
        if (image.format() != QImage::Format_ARGB32_Premultiplied)
            image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }

    // The trace view's graphics view is never scaled: window pixels map to
    // device pixels by a translation.
    const QPoint at(qRound(corner.x()), qRound(corner.y()));
    const QRect whole(offset, image.size());
    // The highlighted area in device pixels, cut to what the image holds. Cutting to the mask's
    // own rectangle keeps the mask reads in range and makes the area empty when the mask is null.
    const QRect area = (m_maskRect & m_mask.rect()).translated(at) & whole;
    // Offsets and rectangles are device pixels from here on, so the transform is reset for drawing
    // and put back at the end.
    painter->setWorldTransform(QTransform());
    // Every pixel is drawn once: those outside the highlighted area as the
    // curve drew them, those inside recoloured.
    if (area.isEmpty()) {
        painter->drawImage(offset, image);
    } else {
        // Four strips around the area: above, left, right and below. QRect's right and bottom are
        // the last pixels inside. For an image of 100 x 50 at (0, 0) and an area of columns 20 to
        // 39 and rows 10 to 29, the strips are 100 x 10, 20 x 20, 60 x 20 and 100 x 20. Drawing
        // the area twice would thicken the curve's half-transparent edges.
        const QRect parts[] = {QRect(whole.left(), whole.top(), whole.width(), area.top() - whole.top()),
                               QRect(whole.left(), area.top(), area.left() - whole.left(), area.height()),
                               QRect(area.right() + 1, area.top(), whole.right() - area.right(), area.height()),
                               QRect(whole.left(), area.bottom() + 1, whole.width(), whole.bottom() - area.bottom())};
        for (const QRect& part : parts) {
            if (!part.isEmpty())
                painter->drawImage(part.topLeft(), image, part.translated(-offset));
        }
        QImage recoloured(area.size(), QImage::Format_ARGB32_Premultiplied);
        for (int y = area.top(); y <= area.bottom(); ++y) {
            // x and y are device pixels; subtracting the image's offset or the mask's corner gives
            // the row and column in each image. constScanLine avoids a deep copy of shared pixels.
            const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y - offset.y())) + (area.left() - offset.x());
            const QRgb* mask = reinterpret_cast<const QRgb*>(m_mask.constScanLine(y - at.y())) + (area.left() - at.x());
            QRgb* out = reinterpret_cast<QRgb*>(recoloured.scanLine(y - area.top()));
            for (int x = 0; x < area.width(); ++x) {
                const QRgb pixel = row[x];
                const int alpha = qAlpha(pixel);
                // Most of the window is clear of the curve, and stays clear.
                if (alpha == 0) {
                    out[x] = 0;
                    continue;
                }
                const QRgb m = mask[x];
                // Keeps the curve's alpha, and with it the smoothed edges, and scales the mask's
                // colour by it as the premultiplied format demands: a red of 200 at alpha 128
                // becomes 200 x 128 / 255 = 100.
                out[x] = qRgba(qRed(m) * alpha / 255, qGreen(m) * alpha / 255, qBlue(m) * alpha / 255, alpha);
            }
        }
        painter->drawImage(area.topLeft(), recoloured);
    }
    painter->setWorldTransform(world);
}

// LsaLine

LsaLine::LsaLine(QGraphicsItem* parent)
    : QGraphicsObject(parent)
    , m_line(new PlotLineItem(this))
{
    setFlag(ItemHasNoContents, true);
    QPen hairline = m_line->pen();
    // A cosmetic pen keeps its width in device pixels however far the plot is zoomed.
    hairline.setCosmetic(true);
    m_line->setPen(hairline);
}

void LsaLine::setLine(const QLineF& line)
{
    // The bounds come from the child line, so the scene must be told before that line changes.
    prepareGeometryChange();
    m_line->setLine(line);
}

QRectF LsaLine::boundingRect() const
{
    return m_line->mapRectToParent(m_line->boundingRect());
}

void LsaLine::paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*)
{
}

// LsaPane

namespace {

// The tolerance is relative to the smaller magnitude: 10 and 10.00005 are equal, as the limit is
// 0.0001. Zero equals only zero, and a NaN equals nothing.
bool fuzzyEqual(qreal a, qreal b)
{
    return std::fabs(a - b) <= 1e-5 * std::min(std::fabs(a), std::fabs(b));
}

} // namespace

// Slope and intercept start as NaN, which redrawLine takes as no fit and answers by hiding the
// line. A change of the plot's contents rectangle maps the ends anew through rebuild.
LsaPane::LsaPane(TracePane* pane)
    : TracePlotWidget(pane ? pane->plot() : nullptr, pane)
    , m_slope(std::numeric_limits<qreal>::quiet_NaN())
    , m_intercept(std::numeric_limits<qreal>::quiet_NaN())
{
    setFlag(ItemHasNoContents, true);
    setFlag(ItemSendsGeometryChanges, true);
    if (plot())
        connect(plot(), SIGNAL(contentsRectChanged(QRectF)), this, SLOT(rebuild()));
}

TracePane* LsaPane::tracePane() const
{
    return qobject_cast<TracePane*>(parentObject());
}

QRectF LsaPane::boundingRect() const
{
    return m_line ? m_line->mapRectToParent(m_line->boundingRect()) : QRectF();
}

void LsaPane::setFittedLine(LsaLine* line)
{
    if (line == m_line)
        return;
    // The old line is deleted only while it is still this pane's child; one that was given another
    // parent is left to it.
    if (m_line && m_line->parentItem() == this)
        m_line->deleteLater();
    // boundingRect reads m_line, so this must come before the pointer changes.
    prepareGeometryChange();
    m_line = line;
    if (m_line)
        m_line->setParentItem(this);
}

void LsaPane::setCursorRange(CursorRange* range)
{
    if (range == m_range)
        return;
    if (m_range) {
        disconnect(m_range, SIGNAL(changed(qreal,qreal,qreal)), this, SLOT(setLineEndpoints(qreal,qreal,qreal)));
        disconnect(m_range->parent(), SIGNAL(currentChanged(bool)), this, SLOT(setEditingPosition(bool)));
        disconnect(m_range->beginCursor(), SIGNAL(currentChanged(bool)), this, SLOT(setEditingBegin(bool)));
        disconnect(m_range->endCursor(), SIGNAL(currentChanged(bool)), this, SLOT(setEditingEnd(bool)));
        // The old range can no longer report the end of an edit once disconnected, so the flags
        // are reset here and listeners are told.
        setEditingPosition(false);
        setEditingBegin(false);
        setEditingEnd(false);
    }
    m_range = range;
    if (!m_range)
        return;
    // The cast is unchecked: the range's parent has to be the main cursor.
    auto* main = static_cast<MainPlotCursor*>(m_range->parent());
    connect(m_range, SIGNAL(changed(qreal,qreal,qreal)), this, SLOT(setLineEndpoints(qreal,qreal,qreal)));
    connect(main, SIGNAL(currentChanged(bool)), this, SLOT(setEditingPosition(bool)));
    connect(m_range->beginCursor(), SIGNAL(currentChanged(bool)), this, SLOT(setEditingBegin(bool)));
    connect(m_range->endCursor(), SIGNAL(currentChanged(bool)), this, SLOT(setEditingEnd(bool)));
    // The signals report changes only, so the present state is read once. No fit is made here;
    // that comes with the next changed signal or call of rebuild.
    setEditingPosition(main->isCurrent());
    setEditingBegin(m_range->beginCursor()->isCurrent());
    setEditingEnd(m_range->endCursor()->isCurrent());
}

// Like the two setters below, it emits even if the value stays the same, as when a range is
// exchanged while nothing is being edited.
void LsaPane::setEditingPosition(bool editing)
{
    m_editingPosition = editing;
    emit editingPositionChanged(editing);
}

void LsaPane::setEditingBegin(bool editing)
{
    m_editingBegin = editing;
    emit editingBeginChanged(editing);
}

void LsaPane::setEditingEnd(bool editing)
{
    m_editingEnd = editing;
    emit editingEndChanged(editing);
}

// Feeds the cursors' present values through the same path as the range's changed signal; without a
// range there is nothing to fit.
void LsaPane::rebuild()
{
    if (!m_range)
        return;
    auto* main = static_cast<MainPlotCursor*>(m_range->parent());
    setLineEndpoints(main->value(), m_range->beginCursor()->offset(), m_range->endCursor()->offset());
}

void LsaPane::setLineEndpoints(qreal position, qreal beginOffset, qreal endOffset)
{
    const QGraphicsItem* canvas = plot() ? plot()->canvas() : nullptr;
    // The offsets are relative to the main cursor: position 10 with offsets -2 and 3 gives ends at
    // 8 and 13 on the canvas. A value that is not finite is passed on unmapped, for redrawLine to
    // replace by an edge of the trace pane.
    const qreal begin = position + beginOffset;
    const qreal end = position + endOffset;
    m_begin = canvas && std::isfinite(begin) ? mapFromItem(canvas, QPointF(begin, 0)).x() : begin;
    m_end = canvas && std::isfinite(end) ? mapFromItem(canvas, QPointF(end, 0)).x() : end;
    if (isVisible())
        refreshFittedLine();
    else
        m_refreshPending = true;
}

QVariant LsaPane::itemChange(GraphicsItemChange change, const QVariant& value)
{
    if (change == ItemVisibleHasChanged && value.toBool() && m_refreshPending)
        refreshFittedLine();
    return TracePlotWidget::itemChange(change, value);
}

// Fits the trace between the stored ends and redraws. Without a trace it returns before clearing
// the pending mark, so a fit that was put off is still due the next time the pane is shown.
void LsaPane::refreshFittedLine()
{
    const TracePane* pane = tracePane();
    const Trace* trace = pane ? pane->trace() : nullptr;
    if (!trace)
        return;
    prepareGeometryChange();
    // Ends that coincide leave no section to fit, so the line is hidden and the former slope and
    // intercept stay stored.
    if (fuzzyEqual(m_begin, m_end)) {
        if (m_line)
            m_line->hide();
        m_refreshPending = false;
        return;
    }
    const AnalysisUtilities::Line fitted = AnalysisUtilities::fitLine(trace, float(m_begin), float(m_end));
    m_slope = fitted.first;
    m_intercept = fitted.second;
    redrawLine();
}

void LsaPane::redrawLine()
{
    m_refreshPending = false;
    if (!m_line)
        return;
    // A failed fit hides the line instead of handing NaN coordinates to it.
    if (std::isnan(m_slope) || std::isnan(m_intercept)) {
        m_line->hide();
        return;
    }
    const QRectF bounds = tracePane() ? tracePane()->boundingRect() : QRectF();
    const qreal x1 = std::isfinite(m_begin) ? m_begin : bounds.left();
    const qreal x2 = std::isfinite(m_end) ? m_end : bounds.right();
    // Both ends lie on the fitted line: with slope -0.2 and intercept 30, x from 10 to 20 gives y
    // from 28 to 26.
    m_line->setLine(x1, m_intercept + m_slope * x1, x2, m_intercept + m_slope * x2);
    // Needed after an earlier call hid the line for want of a fit or of distinct ends.
    m_line->show();
}

} // namespace Corvane
