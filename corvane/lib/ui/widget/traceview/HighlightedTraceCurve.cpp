#include "corvane/lib/ui/widget/traceview/HighlightedTraceCurve.h"

#include "corvane/lib/trace/Trace.h"
#include "corvane/lib/ui/widget/traceview/TraceHighlighter.h"
#include "corvane/lib/ui/widget/traceview/TracePlot.h"
#include "corvane/lib/ui/widget/traceview/cursor/PlotCursor.h"
#include "corvane/lib/ui/widget/traceview/cursor/PlotCursors.h"

#include <QGraphicsPathItem>
#include <QPainterPath>

namespace Corvane {

namespace {

MainPlotCursor* mainCursorOf(const TracePlot* plot, int pane)
{
    PlotCursorPane* p = plot && plot->plotCursors() ? plot->plotCursors()->paneAt(pane) : nullptr;
    return p ? p->mainCursor() : nullptr;
}

} // namespace

HighlightedTraceCurve::HighlightedTraceCurve(TracePane* pane)
    : TraceCurve(pane)
    , m_path(new QGraphicsPathItem(this))
{
    connectToPane(pane);
    if (pane && pane->isCurrent())
        attachHighlighter();
}

QPen HighlightedTraceCurve::pen() const
{
    return m_path->pen();
}

void HighlightedTraceCurve::setPen(const QPen& pen)
{
    prepareGeometryChange();
    m_path->setPen(pen);
}

void HighlightedTraceCurve::setHighlighterColor(const QColor& color)
{
    m_highlighterColor = color;
    if (m_highlighter && color.isValid())
        m_highlighter->setColor(color);
}

void HighlightedTraceCurve::connectToPane(TracePane* pane)
{
    TracePlot* plot = pane ? pane->plot() : nullptr;
    m_connectedPlot = plot;
    if (!plot)
        return;
    connect(plot, SIGNAL(geometryChanged()), this, SLOT(updateHighlighterWindowRect()));
    connect(plot, SIGNAL(viewportChanged(QRectF)), this, SLOT(updateHighlighterBounds()));
    connect(plot, SIGNAL(currentTraceChanged(int,int)), this, SLOT(onCurrentChanged()));
    if (MainPlotCursor* a = mainCursorOf(plot, 0))
        connect(a, SIGNAL(valueChanged(qreal)), this, SLOT(onLeftCursorMoved(qreal)));
    if (MainPlotCursor* b = mainCursorOf(plot, 1))
        connect(b, SIGNAL(valueChanged(qreal)), this, SLOT(onRightCursorMoved(qreal)));
}

void HighlightedTraceCurve::setTracePane(TracePane* pane)
{
    if (pane == tracePane())
        return;
    detachHighlighter();
    if (TracePlot* old = m_connectedPlot) {
        disconnect(old, nullptr, this, nullptr);
        for (int i = 0; i < 2; ++i) {
            if (MainPlotCursor* cursor = mainCursorOf(old, i))
                disconnect(cursor, nullptr, this, nullptr);
        }
    }
    TraceCurve::setTracePane(pane);
    connectToPane(pane);
    if (pane && pane->isCurrent())
        attachHighlighter();
}

void HighlightedTraceCurve::rebuild()
{
    prepareGeometryChange();
    QPainterPath path;
    const TracePane* pane = tracePane();
    const Trace* trace = pane ? pane->trace() : nullptr;
    if (trace && !trace->isEmpty()) {
        Trace::Iterator it(trace);
        path.moveTo(it.location(), it.power());
        for (++it; !it.atEnd(); ++it)
            path.lineTo(it.location(), it.power());
    }
    m_path->setPath(path);
    if (TracePane* p = tracePane())
        p->invalidateBoundingRect();
}

QRectF HighlightedTraceCurve::boundingRect() const
{
    return m_path->mapRectToParent(m_path->boundingRect());
}

void HighlightedTraceCurve::attachHighlighter()
{
    auto* highlighter = new TraceHighlighter(this);
    m_highlighter = highlighter;
    if (m_highlighterColor.isValid())
        highlighter->setColor(m_highlighterColor);
    updateHighlighterWindowRect();
    setGraphicsEffect(highlighter);
    updateHighlighterBounds();
}

void HighlightedTraceCurve::detachHighlighter()
{
    m_highlighter = nullptr;
    setGraphicsEffect(nullptr);
}

void HighlightedTraceCurve::onCurrentChanged()
{
    const TracePane* pane = tracePane();
    if (pane && pane->isCurrent()) {
        if (!m_highlighter)
            attachHighlighter();
    } else {
        detachHighlighter();
    }
}

void HighlightedTraceCurve::updateHighlighterWindowRect()
{
    const TracePane* pane = tracePane();
    const TracePlot* plot = pane ? pane->plot() : nullptr;
    if (!m_highlighter || !plot)
        return;
    const QGraphicsItem* window = plot->window();
    m_highlighter->setWindowRect(window->boundingRect().translated(window->pos()));
}

void HighlightedTraceCurve::updateHighlighterBounds()
{
    const TracePane* pane = tracePane();
    const MainPlotCursor* a = mainCursorOf(pane ? pane->plot() : nullptr, 0);
    const MainPlotCursor* b = mainCursorOf(pane ? pane->plot() : nullptr, 1);
    if (a && b)
        highlightBetween(a->value(), b->value());
}

void HighlightedTraceCurve::onLeftCursorMoved(qreal value)
{
    const TracePane* pane = tracePane();
    if (const MainPlotCursor* b = mainCursorOf(pane ? pane->plot() : nullptr, 1))
        highlightBetween(value, b->value());
}

void HighlightedTraceCurve::onRightCursorMoved(qreal value)
{
    const TracePane* pane = tracePane();
    if (const MainPlotCursor* a = mainCursorOf(pane ? pane->plot() : nullptr, 0))
        highlightBetween(a->value(), value);
}

void HighlightedTraceCurve::highlightBetween(qreal left, qreal right)
{
    const TracePane* pane = tracePane();
    const TracePlot* plot = pane ? pane->plot() : nullptr;
    if (!m_highlighter || !plot)
        return;
    QRectF r = pane->mapRectToItem(plot->canvas(), pane->boundingRect());
    r.setLeft(left);
    r.setWidth(right - left);
    m_highlighter->setHighlightedRect(plot->canvas()->mapRectToItem(plot->window(), r));
}

} // namespace Corvane
