/*
 * Keeps the drawn curve of a trace, its bounds and its vertical offset in step with the trace, and
 * shows one trace in miniature as an inset. A change of samples rebuilds the curve, then the
 * plot's contents rectangle, then emits curveChanged(), on which a visible miniature rebuilds its
 * path. A change of distances also moves the viewport, so that the same stretch stays in view. The
 * curve reads its trace through its parent, so it has to be a child of the pane before it is
 * built.
 */
#include "corvane/lib/ui/widget/traceview/TracePane.h"

#include "corvane/lib/trace/Trace.h"
#include "corvane/lib/trace/TraceHeader.h"
#include "corvane/lib/ui/widget/traceview/PlotWidget.h"
#include "corvane/lib/ui/widget/traceview/TraceEventsPane.h"
#include "corvane/lib/ui/widget/traceview/TracePlot.h"

#include <QGraphicsPathItem>
#include <QGraphicsRectItem>
#include <QPainterPath>
#include <QPen>

#include <cmath>
#include <limits>

namespace Corvane {

// TraceCurve

TraceCurve::TraceCurve(TracePane* pane)
    : QGraphicsObject(pane)
{
}

TracePane* TraceCurve::tracePane() const
{
    return qobject_cast<TracePane*>(parentObject());
}

void TraceCurve::paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*)
{
}

void TraceCurve::setTracePane(TracePane* pane)
{
    setParentItem(pane);
}

float TraceCurve::powerAt(qreal x) const
{
    const TracePane* pane = tracePane();
    const Trace* trace = pane ? pane->trace() : nullptr;
    if (!trace || trace->size() == 0)
        return std::numeric_limits<float>::quiet_NaN();
    // Canvas x is in the plot's distance units, the samples are in km, so x is mapped back through
    // the scales between them: with 1000 units to the km, x 2000 reads the power at 2.
    const TracePlot* plot = pane->plot();
    const QPointF local = plot ? mapFromItem(plot->canvas(), QPointF(x, 0)) : QPointF(x, 0);
    return trace->power(float(local.x()));
}

// TracePane

TracePane::TracePane(TracePlot* plot, QGraphicsItem* parent)
    : TracePlotWidget(plot, parent)
{
    setFlag(ItemHasNoContents, true);
}

void TracePane::paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*)
{
}

bool TracePane::isCurrent() const
{
    return plot() && plot()->currentPane() == this;
}

const Trace* TracePane::trace() const
{
    return m_trace.data();
}

void TracePane::setTrace(const Trace* trace)
{
    if (trace == m_trace)
        return;
    // The header sends its own signals, so it is disconnected too; otherwise the old trace could
    // still rebuild this pane.
    if (m_trace) {
        disconnect(m_trace, nullptr, this, nullptr);
        disconnect(m_trace->header(), nullptr, this, nullptr);
    }
    if (m_eventsPane)
        m_eventsPane->clear();
    m_trace = trace;
    rebuild();
    if (m_trace) {
        connect(m_trace, SIGNAL(dataChanged()), this, SLOT(rebuildCurve()));
        connect(m_trace->header(), SIGNAL(distanceTransformationChanged(float,float,float,float)), this,
                SLOT(rebuildDistanceAxis()));
        // A new resolution (and so a new index of refraction) rescales every
        // distance too, but the header announces it only as a resolution.
        connect(m_trace->header(), SIGNAL(resolutionChanged(float)), this, SLOT(rebuildDistanceAxis()));
    }
}

void TracePane::setCurve(TraceCurve* curve)
{
    if (curve == m_curve)
        return;
    if (m_curve && m_curve->parentItem() == this)
        m_curve->deleteLater();
    m_curve = curve;
    if (m_curve) {
        m_curve->setTracePane(this);
        rebuildCurve();
    }
}

void TracePane::setEventsPane(TraceEventsPane* pane)
{
    if (pane == m_eventsPane)
        return;
    if (m_eventsPane && m_eventsPane->parentItem() == this) {
        // deleteLater() waits for the event loop, so the old pane is hidden at once or it would
        // show together with the new one.
        m_eventsPane->hide();
        m_eventsPane->deleteLater();
    }
    m_eventsPane = pane;
    if (m_eventsPane) {
        m_eventsPane->setParentItem(this);
        m_eventsPane->rebuildAll();
    }
}

void TracePane::rebuild()
{
    rebuildCurve();
    if (m_eventsPane)
        m_eventsPane->refreshAllMarkers();
}

void TracePane::rebuildCurve()
{
    if (!m_curve)
        return;
    m_curve->rebuild();
    if (TracePlot* p = plot()) {
        p->invalidateContentsRect();
        p->refresh();
    }
    emit curveChanged();
}

void TracePane::rebuildDistanceAxis()
{
    TracePlot* p = plot();
    if (!m_curve || !p) {
        if (p)
            p->invalidateContentsRect();
        return;
    }
    // Viewport and old bounds are read here because the rebuild below replaces m_bounds.
    const QRectF vp = p->viewportRect();
    const QRectF before = mapRectToItem(p->canvas(), boundingRect());
    m_curve->rebuild();
    // The viewport keeps its relative place in the bounds. If the curve spans 0 to 50 and the view
    // 10 to 20, a rescale to 0 to 100 gives x 10 / 50 * 100 = 20 and width 20, still a fifth of
    // the trace. The size checks keep the divisions away from zero.
    if (vp.width() > 0 && vp.height() > 0 && before.width() > 0 && before.height() > 0) {
        const QRectF after = mapRectToItem(p->canvas(), boundingRect());
        p->setViewportRect(QRectF(after.x() + (vp.x() - before.x()) / before.width() * after.width(),
                                  after.y() + (vp.y() - before.y()) / before.height() * after.height(),
                                  vp.width() / before.width() * after.width(),
                                  vp.height() / before.height() * after.height()));
    }
    p->invalidateContentsRect();
}

void TracePane::invalidateBoundingRect()
{
    // The scene must hear of the change while boundingRect() still returns the old rectangle, or
    // its index goes stale. The launch offset is not part of these bounds.
    prepareGeometryChange();
    m_bounds = m_curve ? m_curve->mapRectToParent(m_curve->boundingRect()) : QRectF();
}

void TracePane::shiftLaunch(qreal dy)
{
    prepareGeometryChange();
    setTransform(QTransform::fromTranslate(0, dy), true);
}

void TracePane::resetLaunch()
{
    prepareGeometryChange();
    setTransform(QTransform());
}

void TracePane::setLaunch(qreal level)
{
    // powerAt() ignores the present offset, so repeated calls do not add up: for level 30 and a
    // power of 28 at distance 0 the offset is 2 each time. Without a curve or samples the old
    // offset stays.
    const float p0 = m_curve ? m_curve->powerAt(0) : std::numeric_limits<float>::quiet_NaN();
    if (std::isnan(p0))
        return;
    prepareGeometryChange();
    setTransform(QTransform::fromTranslate(0, level - p0));
}

// TraceGlobalView

TraceGlobalView::TraceGlobalView(QGraphicsItem* parent)
    : QGraphicsWidget(parent)
    , m_frame(new QGraphicsRectItem(this))
    , m_path(new QGraphicsPathItem(m_frame))
    , m_viewport(new QGraphicsRectItem(m_frame))
{
    setFlag(ItemHasNoContents, true);
    setFlag(ItemIsFocusable, false);
    setFlag(ItemIsMovable, false);
    for (QGraphicsItem* item : {static_cast<QGraphicsItem*>(m_frame), static_cast<QGraphicsItem*>(m_path),
                                static_cast<QGraphicsItem*>(m_viewport)}) {
        item->setFlag(ItemIsFocusable, false);
        item->setFlag(ItemIsMovable, false);
    }
    m_frame->setFlag(ItemClipsChildrenToShape, true);
    m_frame->setPen(QPen(Qt::black));
    m_frame->setBrush(Qt::white);
    m_path->setZValue(0);
    m_viewport->setZValue(1);
    m_viewport->setPen(QPen(Qt::red));
    rebuild();
}

void TraceGlobalView::setTracePane(TracePane* pane)
{
    if (pane == m_pane)
        return;
    if (m_pane)
        disconnect(m_pane, nullptr, this, nullptr);
    m_pane = pane;
    if (m_pane) {
        connect(m_pane, SIGNAL(curveChanged()), this, SLOT(rebuild()));
        connect(m_pane, SIGNAL(destroyed()), this, SLOT(onTracePaneDestroyed()));
    }
    rebuild();
}

void TraceGlobalView::onTracePaneDestroyed()
{
    // m_pane is a plain pointer to an object already being destroyed, so it is cleared before
    // rebuild() would read a trace through it.
    m_pane = nullptr;
    rebuild();
}

void TraceGlobalView::setViewport(const QRectF& viewport)
{
    m_viewport->setRect(viewport);
}

void TraceGlobalView::setCanvasContents(const QRectF& contents)
{
    m_contents = contents;
    updateTransforms();
}

void TraceGlobalView::rebuild()
{
    if (!isVisible())
        return;
    QPainterPath path;
    const Trace* trace = m_pane ? m_pane->trace() : nullptr;
    // Points go in as raw locations and powers, without unit scale or launch offset;
    // updateTransforms() does the fitting. With no samples the empty path wipes the old miniature.
    if (trace && trace->size() > 0) {
        const Trace::Data& samples = trace->data();
        path.moveTo(trace->locationOf(0), samples[0]);
        for (int i = 1; i < samples.size(); ++i)
            path.lineTo(trace->locationOf(i), samples[i]);
    }
    m_path->setPath(path);
    updateTransforms();
}

void TraceGlobalView::updateTransforms()
{
    // Without contents or a path there is nothing to fit: no transform.
    if (m_contents.isEmpty() || size().isEmpty()) {
        m_path->setTransform(QTransform());
        m_viewport->setTransform(QTransform());
        return;
    }
    const QTransform toView = PlotWidget::rectToRectTransform(m_contents, QRectF(QPointF(0, 0), size()));
    const QRectF pathBounds = m_path->path().boundingRect();
    const QTransform toContents = pathBounds.isEmpty() ? QTransform()
                                                       : PlotWidget::rectToRectTransform(pathBounds, m_contents);
    // The left factor applies first: path bounds to contents, then contents to inset. The viewport
    // is already in canvas coordinates and needs the second step alone: with contents 0 to 100 and
    // an inset 50 wide, 20 to 40 becomes 10 to 20.
    m_path->setTransform(toContents * toView);
    m_viewport->setTransform(toView);
}

void TraceGlobalView::resizeEvent(QGraphicsSceneResizeEvent* event)
{
    QGraphicsWidget::resizeEvent(event);
    // The frame is also the clip of the miniature, so it has to follow the widget's size.
    m_frame->setRect(QRectF(QPointF(0, 0), size()));
    updateTransforms();
}

} // namespace Corvane
