/*
 * Keeps the panes of several traces on one canvas, with cursors, grid, axes and an inset that
 * shows the current trace. The panes hang under a root item that turns power upwards and scales
 * distances to the plot's units. Showing, hiding, removing or rescaling panes unites the bounds of
 * the visible ones again and announces the result, to which the inset refits itself. A style makes
 * the panes, cursors, grid and axes, so it must be set before traces are inserted.
 */
#include "corvane/lib/ui/widget/traceview/TracePlot.h"

#include "corvane/lib/core/Easylogging.h"
#include "corvane/lib/core/Measurement.h"
#include "corvane/lib/ui/widget/traceview/PlotAxis.h"
#include "corvane/lib/ui/widget/traceview/PlotGrid.h"
#include "corvane/lib/ui/widget/traceview/TraceEventsPane.h"
#include "corvane/lib/ui/widget/traceview/TracePane.h"
#include "corvane/lib/ui/widget/traceview/TraceViewStyle.h"
#include "corvane/lib/ui/widget/traceview/cursor/PlotCursor.h"
#include "corvane/lib/ui/widget/traceview/cursor/PlotCursors.h"

#include <QCoreApplication>
#include <QGraphicsScene>
#include <QGraphicsAnchorLayout>
#include <QGraphicsTransform>
#include <QKeyEvent>

namespace Corvane {

// TracePaneRoot

TracePaneRoot::TracePaneRoot(QGraphicsItem* parent)
    : QGraphicsItem(parent)
{
    setFlag(ItemHasNoContents, true);
    // Item y grows downwards and power upwards: a sample of 20 dB lands at canvas y -20.
    setTransform(QTransform::fromScale(1, -1));
}

QRectF TracePaneRoot::boundingRect() const
{
    QRectF bounds;
    for (const QGraphicsItem* child : childItems()) {
        if (child->isVisible())
            bounds |= child->mapRectToParent(child->boundingRect());
    }
    return bounds;
}

void TracePaneRoot::paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*)
{
}

// TracePlot

TracePlot::TracePlot(QGraphicsWidget* parent)
    : PlotWidget(parent)
    , m_distanceUnits(QStringLiteral("km"))
{
    m_paneRoot = new TracePaneRoot(this);
    m_paneRoot->setParentItem(canvas());
    m_globalView = new TraceGlobalView(this);
    m_plotCursors = new PlotCursors(this, this);
    m_paneRootScale = new QGraphicsScale(this);
    m_canvasScale = new QGraphicsScale(this);
    setFlag(ItemHasNoContents, true);
    setFlag(ItemIsFocusable, true);
    m_plotCursors->setZValue(100);
    for (PlotCursorPane* pane : {m_plotCursors->leftPane(), m_plotCursors->rightPane()}) {
        for (int line = 0; line < 5; ++line)
            pane->cursorAt(line)->setEnabled(line == 0);
    }
    setAcceptedMouseButtons(Qt::NoButton);
    canvas()->setTransformations({m_canvasScale});
    m_paneRoot->setTransformations({m_paneRootScale});
    // The cursor headers live in the top gutter, the lines over the window.
    auto* anchors = static_cast<QGraphicsAnchorLayout*>(layout());
    anchors->addAnchor(m_plotCursors, Qt::AnchorLeft, window(), Qt::AnchorLeft);
    anchors->addAnchor(m_plotCursors, Qt::AnchorRight, window(), Qt::AnchorRight);
    anchors->addAnchor(m_plotCursors, Qt::AnchorTop, topGutter(), Qt::AnchorTop);
    anchors->addAnchor(m_plotCursors, Qt::AnchorBottom, window(), Qt::AnchorBottom);
    m_globalView->setZValue(200);
    connect(this, SIGNAL(contentsRectChanged(QRectF)), m_globalView, SLOT(setCanvasContents(QRectF)));
    connect(this, SIGNAL(viewportChanged(QRectF)), m_globalView, SLOT(setViewport(QRectF)));
}

TracePlot::~TracePlot()
{
    // The cursors go first, while this plot and its canvas are whole: the
    // base would delete the canvas (made earlier) before them, and a cursor
    // that the layout still moves on its way out maps its place through the
    // canvas.
    delete m_plotCursors;
    m_plotCursors = nullptr;
    qDeleteAll(m_panes);
    m_panes.clear();
}

void TracePlot::insertTrace(int index, Trace* trace)
{
    if (!m_style)
        return;
    TracePane* pane = m_style->createTracePane(trace, this, m_viewWidget);
    if (!pane)
        return;
    pane->setParentItem(m_paneRoot);
    // Hidden before the connection below is made, so that this hide() does not run
    // enforceOverlayMode() for a pane that is not yet in m_panes.
    pane->hide();
    pane->setObjectName(QStringLiteral("pane") + QString::number(index));
    connect(pane, SIGNAL(visibleChanged()), this, SLOT(enforceOverlayMode()));
    if (pane->eventsPane())
        pane->eventsPane()->hide();
    m_panes.insert(index, pane);
    emit inserted(index, pane);
}

void TracePlot::removeTrace(int index)
{
    if (index < 0 || index >= m_panes.size())
        return;
    // Taken from the list at once, since deleteLater() keeps the object alive for a while and the
    // contents must no longer count it. The current index follows its pane: with 3 current,
    // removing 1 makes it 2, and removing 3 leaves none.
    TracePane* pane = m_panes.takeAt(index);
    if (m_currentTrace == index)
        m_currentTrace = -1;
    else if (m_currentTrace > index)
        --m_currentTrace;
    // Disconnected first, or hide() would run enforceOverlayMode().
    disconnect(pane, nullptr, this, nullptr);
    pane->hide();
    pane->deleteLater();
    invalidateContentsRect();
    emit removed(index);
}

void TracePlot::clearTraces()
{
    while (!m_panes.isEmpty())
        delete m_panes.takeFirst();
    m_currentTrace = -1;
    invalidateContentsRect();
}

void TracePlot::setCurrentTrace(int index)
{
    if (index == m_currentTrace || index >= m_panes.size())
        return;
    const int previous = m_currentTrace;
    // The old pane is looked up before the index changes. It drops to minus its row, so row 2 goes
    // to z -2, below the current pane's 1.
    if (TracePane* old = currentPane()) {
        old->setZValue(-previous);
        if (old->eventsPane())
            old->eventsPane()->hide();
    }
    m_currentTrace = index < 0 ? -1 : index;
    if (TracePane* pane = currentPane()) {
        pane->setZValue(1);
        if (pane->eventsPane())
            pane->eventsPane()->setVisible(m_eventPaneVisible);
    }
    m_globalView->setTracePane(currentPane());
    update();
    emit currentTraceChanged(m_currentTrace, previous);
}

void TracePlot::setEventPaneVisible(bool visible)
{
    m_eventPaneVisible = visible;
    if (TracePane* pane = currentPane()) {
        if (pane->eventsPane())
            pane->eventsPane()->setVisible(visible);
    }
}

void TracePlot::setMeasurementMode(int mode)
{
    if (mode == m_measurementMode)
        return;
    const int previous = m_measurementMode;
    m_measurementMode = mode;
    QGraphicsScene* s = scene();
    if (!s)
        return;
    // The items of the whole scene, not just of this plot, each get their own event, sent
    // synchronously. Without a scene the mode is stored but no item is told.
    for (QGraphicsItem* item : s->items()) {
        MeasurementModeEvent event{TraceMeasurementMode(mode), TraceMeasurementMode(previous)};
        s->sendEvent(item, &event);
    }
}

void TracePlot::setDistanceUnits(const QString& units)
{
    // No units yet (a system applet that has not restored its settings) is
    // no wrong unit: the plot keeps its own until real ones come.
    if (units == m_distanceUnits || units.isEmpty())
        return;
    const float factor = Measurement::conversionFactor(QStringLiteral("km"), units);
    // Written as a negation so that a NaN factor fails as well as zero; the old units then stay.
    if (!(factor > 0)) {
        CLOG(WARNING, "ui-traceview") << "FAILED to set the distance units: unknown unit" << units;
        return;
    }
    m_distanceUnits = units;
    // With 1000 units to the km, 2 km lies at canvas x 2000, and the canvas's inverse scale
    // cancels this for the drawn curve. Contents are measured in canvas coordinates, so they are
    // taken again only after both scales are set.
    m_paneRootScale->setXScale(factor);
    m_canvasScale->setXScale(1 / factor);
    invalidateCanvasTransformations();
    invalidateContentsRect();
    if (axes())
        axes()->horizontal()->setUnits(units);
}

void TracePlot::invalidateContentsRect()
{
    // Mapping to the canvas brings in each pane's launch offset, the flipped y and the unit scale.
    // Hidden panes do not count, and with none visible a null rectangle is announced.
    QRectF contents;
    for (const TracePane* pane : qAsConst(m_panes)) {
        if (pane->isVisible())
            contents |= pane->mapRectToItem(canvas(), pane->boundingRect());
    }
    m_contentsRect = contents;
    emit contentsRectChanged(contents);
}

void TracePlot::setOverlayMode(OverlayMode mode)
{
    if (mode == m_overlayMode)
        return;
    m_overlayMode = mode;
    enforceOverlayMode();
    refresh();
}

void TracePlot::enforceOverlayMode()
{
    if (m_panes.isEmpty())
        return;
    if (m_overlayMode == AlignToCurrent) {
        // Without a current trace the first pane is the reference; no row equals -1, so it is
        // aligned with itself at offset 0. A reference that starts at 30 dB lifts a pane starting
        // at 27 by 3.
        const TracePane* reference = currentPane() ? currentPane() : m_panes.first();
        const float level = reference->curve() ? reference->curve()->powerAt(0) : qQNaN();
        for (int row = 0; row < m_panes.size(); ++row) {
            if (row != m_currentTrace)
                m_panes.at(row)->setLaunch(level);
        }
    } else if (m_overlayMode == Stacked) {
        // Only visible panes take a step of 10 dB, so hidden ones leave no gap: with the first at
        // 20, row 1 hidden and rows 2 and 3 visible, these start at 30 and 40. Showing row 1 later
        // runs this again through visibleChanged().
        const TracePane* first = m_panes.first();
        const float level = first->curve() ? first->curve()->powerAt(0) : qQNaN();
        int n = 0;
        for (int row = 1; row < m_panes.size(); ++row) {
            TracePane* pane = m_panes.at(row);
            if (pane->isVisible())
                pane->setLaunch(level + ++n * 10.0);
        }
    } else if (m_overlayMode == NoOffset) {
        for (TracePane* pane : qAsConst(m_panes))
            pane->resetLaunch();
    }
    invalidateContentsRect();
}

void TracePlot::setTraceViewStyle(TraceViewStyle* style)
{
    if (style == m_style)
        return;
    // The present panes came from the old style, so they go with it and their traces must be
    // inserted again.
    if (m_style)
        clearTraces();
    m_style = style;
    if (!m_style)
        return;
    PlotCursorPane* left = m_style->createCursorPane(CursorIndex::LeftPane, m_plotCursors, m_viewWidget);
    PlotCursorPane* right = m_style->createCursorPane(CursorIndex::RightPane, m_plotCursors, m_viewWidget);
    if (left && right)
        m_plotCursors->setCursorPanes(left, right);
    setPlotGrid(m_style->createPlotGrid(this, m_viewWidget));
    setPlotAxes(m_style->createPlotAxes(this, m_viewWidget));
    // The same flip as the pane root's, so that grid and axes run the same way as the curves.
    if (grid())
        grid()->setTransform(QTransform::fromScale(1, -1));
    if (axes()) {
        axes()->setTransform(QTransform::fromScale(1, -1));
        // New axes know no units yet: "km" at first, then the plot's.
        axes()->horizontal()->setUnits(m_distanceUnits);
    }
}

void TracePlot::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Return) {
        event->ignore();
        return;
    }
    const PlotCursor* current = m_plotCursors->current();
    // Without a current cursor the search starts from the last index, so the first step wraps to
    // the left pane's cursor 0. The start itself is tested last, which ends the loop after one
    // round even when no cursor qualifies.
    const CursorIndex start = current ? current->index() : CursorIndex(CursorIndex::RightPane, 4);
    CursorIndex index = start;
    // The next cursor that can take the focus, A position to B lagging end
    // and round again; with none the current cursor stays.
    do {
        ++index;
        if (!index.isValid())
            index = CursorIndex(CursorIndex::LeftPane, 0);
        PlotCursor* cursor = m_plotCursors->cursorAt(index);
        if (cursor && cursor->isEnabled() && cursor->isSelectable()) {
            m_plotCursors->setCurrent(cursor);
            break;
        }
    } while (index != start);
    event->accept();
}

QVariant TracePlot::itemChange(GraphicsItemChange change, const QVariant& value)
{
    // This change also arrives on leaving a scene, when scene() is null. Sticky focus keeps the
    // keyboard focus when the background is clicked, so that Return goes on reaching a focused
    // plot.
    if (change == ItemSceneHasChanged && scene())
        scene()->setStickyFocus(true);
    return PlotWidget::itemChange(change, value);
}

void TracePlot::resizeEvent(QGraphicsSceneResizeEvent* event)
{
    PlotWidget::resizeEvent(event);
    invalidateContentsRect();
    if (m_globalView && m_globalView->isVisible()) {
        m_globalView->resize(0.2 * size().width(), 0.2 * size().height());
        m_globalView->setCanvasContents(m_contentsRect);
        const QRectF w = window()->geometry();
        // The inset ends a tenth of its height above the window's bottom: for a window from 20 to
        // 320 and an inset 70 high, y is 320 - 77 = 243.
        m_globalView->setPos(1.1 * w.left(), (w.top() + w.height()) - 1.1 * m_globalView->size().height());
    }
}

} // namespace Corvane
