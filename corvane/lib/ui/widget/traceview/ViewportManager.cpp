/*
 * Controls which part of the trace plot is visible and answers keys, mouse, cursor moves and
 * changes of the plotted contents. The live view is the plot's own viewport transform; m_views
 * remembers one transform per view mode, and setViewMode stores and restores them. Zoom steps work
 * about the point viewAnchor gives for the mode, and enforceViewMode re-centres after a view is
 * replaced. Cursor moves arrive as signals and, by the policy in m_cursorModes, pan the view,
 * widen it or leave it. Canvas y is the negative of the power level, so signs flip between anchors
 * and pans.
 */
#include "corvane/lib/ui/widget/traceview/ViewportManager.h"

#include "corvane/lib/core/Easylogging.h"
#include "corvane/lib/core/FuzzyCompare.h"
#include "corvane/lib/ui/widget/traceview/TracePane.h"
#include "corvane/lib/ui/widget/traceview/TracePlot.h"
#include "corvane/lib/ui/widget/traceview/cursor/PlotCursor.h"
#include "corvane/lib/ui/widget/traceview/cursor/PlotCursors.h"

#include <QBrush>
#include <QCursor>
#include <QGraphicsAnchorLayout>
#include <QGraphicsRectItem>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSceneResizeEvent>
#include <QKeyEvent>

#include <cmath>

namespace Corvane {

namespace {

// Compares at float precision, so that rounding left by a trip through the viewport transform does
// not count as a difference.
bool relativelyEqual(qreal a, qreal b)
{
    return fuzzyEqual(float(a), float(b));
}

// Zero and negative sizes fail, and so does NaN, whose comparisons are false. Such a rectangle
// gives no usable scale.
bool hasArea(const QRectF& r)
{
    return r.width() > 0 && r.height() > 0;
}

} // namespace

namespace ViewportManagerPrivate {

// The manager is the QObject parent and deletes the filter with itself.
WindowResizeEventFilter::WindowResizeEventFilter(ViewportManager* manager)
    : QObject(manager)
    , m_manager(manager)
{
}

// Each path returns false: the filter only observes, and the resize still has to reach its
// receiver.
bool WindowResizeEventFilter::eventFilter(QObject*, QEvent* event)
{
    if (event->type() != QEvent::GraphicsSceneResize)
        return false;
    const auto* resize = static_cast<QGraphicsSceneResizeEvent*>(event);
    const QSizeF from = resize->oldSize();
    const QSizeF to = resize->newSize();
    // From or to nothing there is no ratio: the remembered views stay.
    if (!(from.width() > 0 && from.height() > 0 && to.width() > 0 && to.height() > 0))
        return false;
    // A window going from 400 x 300 to 800 x 300 gives sx 2 and sy 1.
    const qreal sx = to.width() / from.width();
    const qreal sy = to.height() / from.height();
    // A ratio this close to zero would leave the remembered transforms almost singular, and the
    // precision lost would not come back with a later enlargement.
    if (std::fabs(sx) <= 1e-5 || std::fabs(sy) <= 1e-5)
        return false;
    m_manager->scaleRememberedViews(sx, sy);
    return false;
}

} // namespace ViewportManagerPrivate

// The plot must already have its cursors, with a main cursor in both panes:
// enforceViewFromConnections uses them without a null check.
ViewportManager::ViewportManager(TracePlot* plot, QGraphicsItem* parent)
    : QGraphicsWidget(parent)
    , m_plot(plot)
    , m_rubberBand(new QGraphicsRectItem(this))
{
    // Each mode starts from the live view, so switching modes before the first reset does not jump
    // to an identity transform.
    for (QTransform& view : m_views)
        view = plot->viewportTransform();
    m_rubberBand->setBrush(QBrush(QColor(0, 0, 200, 10), Qt::SolidPattern));
    m_rubberBand->setRect(QRectF());

    connect(plot, SIGNAL(currentTraceChanged(int,int)), this, SLOT(enforceViewMode()));
    connect(plot, SIGNAL(contentsRectChanged(QRectF)), this, SLOT(onPlotContentsChanged(QRectF)));
    connect(plot->plotCursors(), SIGNAL(panesChanged()), this, SLOT(onCursorPanesChanged()));
    connectCursors(Qt::AutoConnection);

    // With another kind of layout the cast gives null and the manager is not tied to the window.
    // The anchored size matters to mouseReleaseEvent, which reads the rubber band as a share of
    // size().
    if (auto* anchors = dynamic_cast<QGraphicsAnchorLayout*>(plot->layout())) {
        anchors->addCornerAnchors(this, Qt::TopLeftCorner, plot->window(), Qt::TopLeftCorner);
        anchors->addCornerAnchors(this, Qt::BottomRightCorner, plot->window(), Qt::BottomRightCorner);
    }
    plot->setFlag(ItemIsFocusable, true);
    setFlag(ItemIsFocusable, true);
    // Sends the plot's keyboard focus to the manager, whose keyPressEvent handles the arrow keys.
    plot->setFocusProxy(this);
    enforceViewFromConnections();
    m_resizeFilter = new ViewportManagerPrivate::WindowResizeEventFilter(this);
    plot->window()->installEventFilter(m_resizeFilter);
}

ViewportManager::~ViewportManager()
{
    // A proxy that another owner has set in the meantime stays in place.
    if (m_plot && m_plot->focusProxy() == this)
        m_plot->setFocusProxy(nullptr);
}

void ViewportManager::connectCursors(Qt::ConnectionType type)
{
    // The row is the pane, 0 left and 1 right; the column is the line, 0 for the main cursor and 1
    // to 4 for the offsets. This order must agree with the numbers the slots pass to
    // onOffsetMoved.
    static const char* const handlers[2][5] = {
        {SLOT(onLeftPositionCursorMoved(qreal,qreal)), SLOT(onLeftLeadingBeginCursorMoved(qreal,qreal)),
         SLOT(onLeftLeadingEndCursorMoved(qreal,qreal)), SLOT(onLeftLaggingBeginCursorMoved(qreal,qreal)),
         SLOT(onLeftLaggingEndCursorMoved(qreal,qreal))},
        {SLOT(onRightPositionCursorMoved(qreal,qreal)), SLOT(onRightLeadingBeginCursorMoved(qreal,qreal)),
         SLOT(onRightLeadingEndCursorMoved(qreal,qreal)), SLOT(onRightLaggingBeginCursorMoved(qreal,qreal)),
         SLOT(onRightLaggingEndCursorMoved(qreal,qreal))}};
    PlotCursors* cursors = m_plot->plotCursors();
    for (int pane = 0; pane < 2; ++pane) {
        for (int line = 0; line < 5; ++line) {
            // Missing cursors are skipped. When the panes change this runs again with
            // Qt::UniqueConnection, because a cursor connected twice would pan the view twice for
            // one move.
            if (PlotCursor* cursor = cursors->cursorAt(pane, line))
                connect(cursor, SIGNAL(moved(qreal,qreal)), this, handlers[pane][line], type);
        }
    }
}

QTransform ViewportManager::viewTransform(ViewMode mode) const
{
    // The remembered entry of the active mode is out of date while the mode is active, so the plot
    // has to be asked instead.
    return mode == m_viewMode ? m_plot->viewportTransform() : m_views[mode];
}

// Anchors, zoom and pan

QPointF ViewportManager::viewAnchor(ViewMode mode) const
{
    // The result pairs a canvas x with a power level, not with a canvas y. Without a current trace
    // no level can be read and the origin serves as anchor.
    const TracePane* pane = m_plot->currentPane();
    if (!pane)
        return QPointF(0, 0);
    const QRectF v = m_plot->viewportRect();
    PlotCursors* cursors = m_plot->plotCursors();
    qreal x = 0;
    switch (mode) {
    // Both modes zoom about the current cursor. They differ in enforceViewMode, where FromOrigin
    // is never re-centred.
    case FromOrigin:
    case FromCurrentCursor:
        // Without a current cursor the view zooms about its centre.
        if (!cursors->current())
            return QPointF(v.center().x(), -v.center().y());
        x = cursors->current()->value();
        break;
    case FromLeftCursor:
        x = cursors->leftPane()->mainCursor()->value();
        break;
    case FromRightCursor:
        x = cursors->rightPane()->mainCursor()->value();
        break;
    case FromCenter:
        return QPointF(v.center().x(), -v.center().y());
    }
    // NaN stands for no level at x, also when the pane has no curve. The middle of the visible
    // height then takes its place, negated to be a level.
    const float level = pane->curve() ? pane->curve()->powerAt(x) : qQNaN();
    return QPointF(x, std::isnan(level) ? -v.center().y() : qreal(level));
}

// QTransform applies the last call first: a point is shifted by the anchor, scaled and shifted
// back before the old transform sees it, so the anchor keeps its place in the window. With sx 2
// and anchor x 10, canvas x 12 appears where 14 was.
void ViewportManager::zoom(qreal sx, qreal sy, qreal anchorX, qreal anchorLevel)
{
    QTransform t = m_plot->viewportTransform();
    t.translate(anchorX, -anchorLevel);
    t.scale(sx, sy);
    t.translate(-anchorX, anchorLevel);
    m_plot->setViewportTransform(t);
}

// Sets the scale where zoom() multiplies it. After the first translate, m31 and m32 hold the
// anchor's window position; replacing only m11 and m22 keeps that position.
void ViewportManager::setZoom(qreal sx, qreal sy, qreal anchorX, qreal anchorLevel)
{
    QTransform t = m_plot->viewportTransform();
    t.translate(anchorX, -anchorLevel);
    t.setMatrix(sx, t.m12(), t.m13(), t.m21(), sy, t.m23(), t.m31(), t.m32(), t.m33());
    t.translate(-anchorX, anchorLevel);
    m_plot->setViewportTransform(t);
}

// Same scheme as setZoom for one axis: m22 is copied, so the vertical view does not change.
void ViewportManager::setHorizontalZoom(qreal scale, qreal anchorX)
{
    QTransform t = m_plot->viewportTransform();
    t.translate(anchorX, 0);
    t.setMatrix(scale, t.m12(), t.m13(), t.m21(), t.m22(), t.m23(), t.m31(), t.m32(), t.m33());
    t.translate(-anchorX, 0);
    m_plot->setViewportTransform(t);
}

void ViewportManager::setVerticalZoom(qreal scale, qreal anchorLevel)
{
    // The level enters negated because canvas y runs the other way; m11 is copied, so the
    // horizontal view stays.
    QTransform t = m_plot->viewportTransform();
    t.translate(0, -anchorLevel);
    t.setMatrix(t.m11(), t.m12(), t.m13(), t.m21(), scale, t.m23(), t.m31(), t.m32(), t.m33());
    t.translate(0, anchorLevel);
    m_plot->setViewportTransform(t);
}

void ViewportManager::zoomHorizontally(qreal factor)
{
    const QRectF v = m_plot->viewportRect();
    // The limit is tested on the view before the step. With a maximum of 100 and contents 50 wide,
    // a view 1 wide may zoom in and a view 0.5 wide may not.
    if (factor >= 1) {
        if (m_maximumZoom[0] * v.width() > m_contents.width())
            zoom(factor, 1, viewAnchor(m_viewMode));
    } else if (v.width() < factor * m_contents.width()) {
        // A step out makes the view v.width() / factor wide. For factor 0.5 and contents 100 wide,
        // a view of 40 grows to 80; a view of 60 would reach 120 and is fitted to the contents
        // instead.
        zoom(factor, 1, viewAnchor(m_viewMode));
    } else {
        zoomHorizontallyToPlotContents();
    }
}

// Follows zoomHorizontally with heights; index 1 of the limits and factors is the vertical axis,
// index 0 the horizontal one.
void ViewportManager::zoomVertically(qreal factor)
{
    const QRectF v = m_plot->viewportRect();
    if (factor >= 1) {
        if (m_maximumZoom[1] * v.height() > m_contents.height())
            zoom(1, factor, viewAnchor(m_viewMode));
    } else if (v.height() < factor * m_contents.height()) {
        zoom(1, factor, viewAnchor(m_viewMode));
    } else {
        zoomVerticallyToPlotContents();
    }
}

void ViewportManager::zoomInHorizontally()
{
    zoomHorizontally(m_zoomIn[0]);
}

void ViewportManager::zoomOutHorizontally()
{
    zoomHorizontally(m_zoomOut[0]);
}

void ViewportManager::zoomInVertically()
{
    zoomVertically(m_zoomIn[1]);
}

void ViewportManager::zoomOutVertically()
{
    zoomVertically(m_zoomOut[1]);
}

void ViewportManager::zoomToPlotContents()
{
    // Sets both axes in one change. In the cursor modes the centring that follows can move part of
    // the contents out of view again.
    m_plot->setViewportRect(m_contents);
    enforceViewMode();
}

void ViewportManager::zoomHorizontallyToPlotContents()
{
    const QRectF v = m_plot->viewportRect();
    // Repeated steps out end here once the contents fill the width, without another viewport
    // change.
    if (relativelyEqual(v.left(), m_contents.left()) && relativelyEqual(v.right(), m_contents.right()))
        return;
    QRectF r = v;
    r.setLeft(m_contents.left());
    r.setRight(m_contents.right());
    // The contents may have no width yet; the view then stays as it is.
    if (hasArea(r)) {
        m_plot->setViewportRect(r);
        enforceViewMode();
    }
}

void ViewportManager::zoomVerticallyToPlotContents()
{
    const QRectF v = m_plot->viewportRect();
    if (relativelyEqual(v.top(), m_contents.top()) && relativelyEqual(v.bottom(), m_contents.bottom()))
        return;
    // Starting from the visible rectangle keeps the horizontal range; only top and bottom are
    // replaced.
    QRectF r = v;
    r.setTop(m_contents.top());
    r.setBottom(m_contents.bottom());
    if (hasArea(r)) {
        m_plot->setViewportRect(r);
        enforceViewMode();
    }
}

// Offsets are in canvas units and move the contents, not the window: with 0 to 100 visible,
// pan(10, 0) shows -10 to 90.
void ViewportManager::pan(qreal dx, qreal dy)
{
    QTransform t = m_plot->viewportTransform();
    t.translate(dx, dy);
    m_plot->setViewportTransform(t);
}

void ViewportManager::panLeft()
{
    // The step is a share of the visible width, so a key press covers the same distance in the
    // window at any zoom.
    pan(-m_panStep[0] * m_plot->viewportRect().width(), 0);
}

void ViewportManager::panRight()
{
    pan(m_panStep[0] * m_plot->viewportRect().width(), 0);
}

void ViewportManager::panUp()
{
    pan(0, -m_panStep[1] * m_plot->viewportRect().height());
}

void ViewportManager::panDown()
{
    pan(0, m_panStep[1] * m_plot->viewportRect().height());
}

void ViewportManager::setCenter(const QPointF& point)
{
    // With the centre at 50 and the point at 70 the contents move by -20, which puts 70 in the
    // middle.
    const QPointF c = m_plot->viewportRect().center();
    pan(c.x() - point.x(), c.y() - point.y());
}

// Centring

void ViewportManager::centerOnLeftCursor()
{
    // The anchor's y is a level, hence the plus below: c.y() minus the canvas y of -level. Where
    // no level is known, viewAnchor returns -c.y() and the vertical pan comes to 0.
    const QPointF a = viewAnchor(FromLeftCursor);
    const QPointF c = m_plot->viewportRect().center();
    pan(c.x() - a.x(), c.y() + a.y());
}

void ViewportManager::centerOnRightCursor()
{
    const QPointF a = viewAnchor(FromRightCursor);
    const QPointF c = m_plot->viewportRect().center();
    pan(c.x() - a.x(), c.y() + a.y());
}

// Reads the level from the cursor itself instead of through viewAnchor, and does nothing without a
// current trace or for an index that has no cursor.
void ViewportManager::centerOnCursor(const CursorIndex& index)
{
    const PlotCursor* cursor = m_plot->plotCursors()->cursorAt(index);
    if (!m_plot->currentPane() || !cursor)
        return;
    const QPointF c = m_plot->viewportRect().center();
    const float level = cursor->power();
    // Without a level the view moves horizontally only.
    pan(c.x() - cursor->value(), std::isnan(level) ? 0 : c.y() + level);
}

void ViewportManager::centerOnCursor(int pane, int line)
{
    centerOnCursor(CursorIndex(CursorIndex::PaneIndex(pane), line));
}

void ViewportManager::centerTrace(int row)
{
    // A row without a pane is ignored. The move is vertical only, so the visible x range is kept.
    const TracePane* pane = m_plot->paneAt(row);
    if (!pane)
        return;
    const QRectF v = m_plot->viewportRect();
    const QRectF b = pane->boundingRect();
    float level = pane->curve() ? pane->curve()->powerAt(v.center().x()) : qQNaN();
    if (std::isnan(level) || v.width() > b.width())
        level = float(b.y() + b.height() / 2);
    pan(0, v.center().y() + level);
}

void ViewportManager::enforceViewMode()
{
    switch (m_viewMode) {
    case FromLeftCursor:
        centerOnLeftCursor();
        break;
    case FromRightCursor:
        centerOnRightCursor();
        break;
    case FromCenter:
    case FromCurrentCursor:
        // These two modes hold the current trace at mid-height and leave x alone; with no trace
        // current there is nothing to hold.
        if (m_plot->currentTrace() >= 0)
            centerTrace(m_plot->currentTrace());
        break;
    case FromOrigin:
        break;
    }
}

// Views

void ViewportManager::reset()
{
    reset(m_contents);
}

// Gives each mode a new view of the rectangle and so discards the remembered zooms. A rectangle
// without area changes nothing.
void ViewportManager::reset(const QRectF& viewportRect)
{
    if (!hasArea(viewportRect))
        return;
    m_plot->setViewportRect(viewportRect);
    const QTransform t = m_plot->viewportTransform();
    for (int mode = 0; mode < 5; ++mode) {
        m_views[mode] = t;
        // Half the scale shows twice the width, enough to keep the whole rectangle visible with
        // the cursor in the middle: for 0 to 100 and a cursor at 100, the view runs from 0 to 200.
        if (mode == FromLeftCursor || mode == FromRightCursor)
            m_views[mode].scale(0.5, 1);
    }
    if ((m_viewMode == FromLeftCursor || m_viewMode == FromRightCursor) && m_cursorModes[m_viewMode] == ZoomOutView)
        updateViewFromCursorMovePolicies(m_plot->viewportRect());
    enforceViewMode();
    m_plot->refresh();
}

// The live view has to be stored before m_viewMode changes, and the mode has to change before the
// three calls that follow, because they read it. The connections are renewed before the new
// transform is set, so the viewport change it causes already reaches the cursor policy.
void ViewportManager::setViewMode(ViewMode mode)
{
    if (mode == m_viewMode)
        return;
    m_views[m_viewMode] = m_plot->viewportTransform();
    m_viewMode = mode;
    setCursorMovePoliciesFromViewMode();
    setCursorFlagsFromViewMode();
    enforceViewFromConnections();
    m_plot->setViewportTransform(m_views[mode]);
    enforceViewMode();
}

void ViewportManager::scaleRememberedViews(qreal sx, qreal sy)
{
    // Scaling the window side of each view keeps the canvas rectangle it
    // shows, as the plot frame keeps the live one.
    const QTransform scale = QTransform::fromScale(sx, sy);
    // The entry of the active mode is scaled too, without effect: setViewMode overwrites it when
    // the mode is left.
    for (QTransform& view : m_views)
        view *= scale;
}

void ViewportManager::onPlotContentsChanged(const QRectF& plotContents)
{
    if (hasArea(plotContents)) {
        m_showsEmptyContents = false;
        // Stored first, because zoomToPlotContents and the cursor policy below both read
        // m_contents.
        m_contents = plotContents;
        // Only contents entirely out of sight pull the view to them; with any overlap the user's
        // zoom is kept.
        if (!plotContents.intersects(m_plot->viewportRect()))
            zoomToPlotContents();
        if ((m_viewMode == FromLeftCursor || m_viewMode == FromRightCursor)
            && m_cursorModes[m_viewMode] == ZoomOutView)
            updateViewFromCursorMovePolicies(m_plot->viewportRect());
        enforceViewMode();
        update();
    } else {
        // Lets setEmptyContentsRect tell the empty range from real contents, since both can have
        // an area.
        m_showsEmptyContents = true;
        m_contents = m_emptyContents;
        reset(m_contents);
    }
}

void ViewportManager::setEmptyContentsRect(const QRectF& rect)
{
    // An equal rectangle must not go further, because reset would throw away the zoom of all
    // modes.
    if (relativelyEqual(rect.x(), m_emptyContents.x()) && relativelyEqual(rect.y(), m_emptyContents.y())
        && relativelyEqual(rect.width(), m_emptyContents.width())
        && relativelyEqual(rect.height(), m_emptyContents.height()))
        return;
    m_emptyContents = rect;
    // With nothing plotted the view shows the empty contents, and follows
    // them: a new range or distance unit is what an empty plot is to show.
    if (!hasArea(m_contents) || m_showsEmptyContents) {
        m_contents = rect;
        if (hasArea(rect))
            reset(m_contents);
    }
}

void ViewportManager::fitInWindow(const QRectF& plotContents, Qt::Orientations orientations)
{
    // Nothing changes for a rectangle without area, for example one united from no indexes; only a
    // warning is logged.
    if (!hasArea(plotContents)) {
        CLOG(WARNING, "ui-traceview") << "attempting to fit an invalid viewport rect to the window";
        return;
    }
    QRectF r = plotContents;
    const QRectF v = m_plot->viewportRect();
    const bool cursorMode = m_viewMode == FromLeftCursor || m_viewMode == FromRightCursor;
    if (orientations & Qt::Vertical) {
        if (cursorMode) {
            r.setTop(r.top() - 0.5 * r.height());
            r.setBottom(r.bottom() + 0.5 * r.height());
        }
    } else {
        // reset replaces the whole rectangle, so an orientation that was not asked for is filled
        // in from the visible range.
        r.setTop(v.top());
        r.setHeight(v.height());
    }
    if (orientations & Qt::Horizontal) {
        if (cursorMode) {
            r.setLeft(r.left() - 0.5 * r.width());
            r.setRight(r.right() + 0.5 * r.width());
        }
    } else {
        r.setLeft(v.left());
        r.setWidth(v.width());
    }
    reset(r);
}

// Either direction may be given: 1.25 and 0.8 both yield 1.25 for zooming in and 0.8 for zooming
// out. The factor has to be above zero because it is inverted.
void ViewportManager::setHorizontalZoomFactor(float factor)
{
    if (factor > 1) {
        m_zoomIn[0] = factor;
        m_zoomOut[0] = 1 / factor;
    } else {
        m_zoomOut[0] = factor;
        m_zoomIn[0] = 1 / factor;
    }
}

void ViewportManager::setVerticalZoomFactor(float factor)
{
    // Keeps the same rule for the vertical pair: the value above 1 zooms in and its inverse zooms
    // out.
    if (factor > 1) {
        m_zoomIn[1] = factor;
        m_zoomOut[1] = 1 / factor;
    } else {
        m_zoomOut[1] = factor;
        m_zoomIn[1] = 1 / factor;
    }
}

void ViewportManager::setMaximumZoomLevels(float horizontal, float vertical)
{
    m_maximumZoom[0] = horizontal;
    m_maximumZoom[1] = vertical;
    const QPointF a = viewAnchor(m_viewMode);
    const QRectF v = m_plot->viewportRect();
    if (m_contents.width() >= horizontal * v.width())
        setHorizontalZoom(horizontal, a.x());
    if (m_contents.height() >= vertical * v.height())
        setVerticalZoom(vertical, a.y());
}

bool ViewportManager::canZoomOut() const
{
    return m_plot->viewportRect().contains(m_contents);
}

QRectF ViewportManager::toRelativeRect(const QRectF& rect, const QRectF& reference) const
{
    // Guards the divisions below. Otherwise a band from 100 to 300 in a window 400 wide becomes x
    // 0.25 and width 0.5.
    if (reference.width() == 0 || reference.height() == 0)
        return QRectF(0, 0, 0, 0);
    return QRectF((rect.x() - reference.x()) / reference.width(), (rect.y() - reference.y()) / reference.height(),
                  rect.width() / reference.width(), rect.height() / reference.height());
}

QRectF ViewportManager::toAbsoluteRect(const QRectF& relative, const QRectF& reference) const
{
    // Continuing that example, x 0.25 and width 0.5 in a view from 10 to 50 give 20 to 40.
    if (relative.width() == 0 && relative.height() == 0)
        return QRectF(0, 0, 0, 0);
    return QRectF(reference.x() + reference.width() * relative.x(), reference.y() + reference.height() * relative.y(),
                  relative.width() * reference.width(), relative.height() * reference.height());
}

// Keys and mouse

void ViewportManager::keyPressEvent(QKeyEvent* event)
{
    // The arrows either pan or zoom: left and right act on the horizontal axis, up and down on the
    // vertical one.
    const bool panKeys = m_keyMode == PanKeys;
    switch (event->key()) {
    case Qt::Key_Left:
        panKeys ? panLeft() : zoomOutHorizontally();
        break;
    case Qt::Key_Up:
        panKeys ? panUp() : zoomInVertically();
        break;
    case Qt::Key_Right:
        panKeys ? panRight() : zoomInHorizontally();
        break;
    case Qt::Key_Down:
        panKeys ? panDown() : zoomOutVertically();
        break;
    default:
        // Ignored keys are offered to the parent item, so other shortcuts keep working.
        event->ignore();
        return;
    }
    event->accept();
}

void ViewportManager::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    // Control selects panning, a plain press selects the zoom band. From here on the band's
    // visibility tells mouseMoveEvent which gesture is running.
    if (event->modifiers() & Qt::ControlModifier) {
        if (m_panUsingMouse) {
            m_pressPosition = QPointF(0, 0);
            m_rubberBand->hide();
            setCursor(Qt::ClosedHandCursor);
        }
    } else if (m_zoomUsingMouse) {
        m_pressPosition = event->pos();
        m_rubberBand->setRect(QRectF(m_pressPosition, QSizeF(0, 0)));
        m_rubberBand->show();
    }
}

void ViewportManager::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    if (m_rubberBand->isVisible()) {
        // Dragging left or up gives a negative size, which normalized() turns into a proper
        // rectangle.
        if (m_zoomUsingMouse)
            m_rubberBand->setRect(QRectF(m_pressPosition, event->pos()).normalized());
        return;
    }
    if (!(event->modifiers() & Qt::ControlModifier) || !m_panUsingMouse)
        return;
    const QGraphicsItem* canvas = m_plot->canvas();
    // Mapping both positions into the canvas removes the zoom: at 4 pixels per canvas unit, a drag
    // of 20 pixels gives 5.
    const QPointF d = canvas->mapFromScene(event->scenePos()) - canvas->mapFromScene(event->lastScenePos());
    PlotCursors* cursors = m_plot->plotCursors();
    switch (m_viewMode) {
    case FromOrigin:
    case FromCenter:
        pan(d.x(), d.y());
        break;
    // The view is centred on this cursor, so a drag moves the cursor and the view follows through
    // its valueChanged signal.
    case FromLeftCursor:
        cursors->leftPane()->mainCursor()->moveBy(d.x());
        break;
    case FromRightCursor:
        cursors->rightPane()->mainCursor()->moveBy(d.x());
        break;
    case FromCurrentCursor:
        if (cursors->current())
            cursors->current()->moveBy(d.x());
        break;
    }
}

void ViewportManager::mouseReleaseEvent(QGraphicsSceneMouseEvent*)
{
    if (m_zoomUsingMouse && m_rubberBand->isVisible()) {
        m_rubberBand->hide();
        // The band is in the manager's coordinates; as a share of the manager's size it picks the
        // same share of the visible canvas rectangle.
        m_plot->setViewportRect(toAbsoluteRect(
            toRelativeRect(m_rubberBand->rect(), QRectF(QPointF(0, 0), size())), m_plot->viewportRect()));
    }
    setCursor(Qt::ArrowCursor);
}

// Following the cursors

void ViewportManager::setMainCursorsKeepInViewport(bool on)
{
    PlotCursors* cursors = m_plot->plotCursors();
    cursors->leftPane()->mainCursor()->setMovePolicy(PlotCursor::KeepInViewport, on);
    cursors->rightPane()->mainCursor()->setMovePolicy(PlotCursor::KeepInViewport, on);
}

// The policy is stored first because the calls below read it. The closing reset applies it to the
// view, at the price of the remembered zooms of all modes.
void ViewportManager::setCursorLeavesViewportMode(ViewMode mode, CursorLeavesViewportMode policy)
{
    m_cursorModes[mode] = policy;
    enforceViewFromConnections();
    if (mode == m_viewMode)
        setMainCursorsKeepInViewport(policy == KeepInside);
    reset();
}

void ViewportManager::setCursorMovePoliciesFromViewMode()
{
    const CursorLeavesViewportMode policy = m_cursorModes[m_viewMode];
    // Here the policy depends on how wide the view is; in other cases it follows from the setting
    // alone.
    if ((m_viewMode == FromLeftCursor || m_viewMode == FromRightCursor) && policy == ZoomOutView)
        updateViewFromCursorMovePolicies(m_plot->viewportRect());
    else
        setMainCursorsKeepInViewport(policy == KeepInside);
}

void ViewportManager::setCursorFlagsFromViewMode()
{
    PlotCursors* cursors = m_plot->plotCursors();
    // The cursor the view is centred on cannot be dragged itself; mouseMoveEvent moves it when the
    // background is dragged.
    cursors->leftPane()->mainCursor()->setFlag(ItemIsMovable, m_viewMode != FromLeftCursor);
    cursors->rightPane()->mainCursor()->setFlag(ItemIsMovable, m_viewMode != FromRightCursor);
}

// Makes the signal connections match the current mode and policy. It may run any number of times:
// Qt::UniqueConnection prevents doubles, and disconnecting what was not connected has no effect.
void ViewportManager::enforceViewFromConnections()
{
    PlotCursors* cursors = m_plot->plotCursors();
    MainPlotCursor* a = cursors->leftPane()->mainCursor();
    MainPlotCursor* b = cursors->rightPane()->mainCursor();
    const char* const viewport = SIGNAL(viewportChanged(QRectF));
    const char* const follow = SLOT(updateViewFromCursorMovePolicies(QRectF));
    const bool cursorMode = m_viewMode == FromLeftCursor || m_viewMode == FromRightCursor;
    if (cursorMode && m_cursorModes[m_viewMode] == ZoomOutView)
        connect(m_plot, viewport, this, follow, Qt::UniqueConnection);
    else
        disconnect(m_plot, viewport, this, follow);
    if (m_viewMode == FromLeftCursor)
        connect(a, SIGNAL(valueChanged(qreal)), this, SLOT(onLeftCursorPositionChanged(qreal)), Qt::UniqueConnection);
    else
        disconnect(a, SIGNAL(valueChanged(qreal)), this, SLOT(onLeftCursorPositionChanged(qreal)));
    if (m_viewMode == FromRightCursor)
        connect(b, SIGNAL(valueChanged(qreal)), this, SLOT(onRightCursorPositionChanged(qreal)),
                Qt::UniqueConnection);
    else
        disconnect(b, SIGNAL(valueChanged(qreal)), this, SLOT(onRightCursorPositionChanged(qreal)));
}

// New panes can bring new cursors that carry none of the earlier settings, so connections, move
// policies, flags and centring are all applied again.
void ViewportManager::onCursorPanesChanged()
{
    connectCursors(Qt::UniqueConnection);
    setCursorMovePoliciesFromViewMode();
    setCursorFlagsFromViewMode();
    enforceViewFromConnections();
    enforceViewMode();
}

void ViewportManager::updateViewFromCursorMovePolicies(const QRectF& viewportRect)
{
    // Once the view is as wide as the contents, widening it shows nothing more, so the main
    // cursors are held inside. With contents 100 wide, a view of 100 holds them and a view of 80
    // lets them cross the edge.
    setMainCursorsKeepInViewport(viewportRect.width() >= m_contents.width());
}

void ViewportManager::onLeftCursorPositionChanged(qreal)
{
    // The value in the signal is not needed, since viewAnchor reads it from the cursor.
    centerOnLeftCursor();
}

void ViewportManager::onRightCursorPositionChanged(qreal)
{
    centerOnRightCursor();
}

bool ViewportManager::crossedEdge(qreal value, qreal oldValue, qreal* edge) const
{
    const QRectF v = m_plot->viewportRect();
    const qreal left = v.x();
    const qreal right = v.x() + v.width();
    // Only the step from inside to outside counts; a cursor that was already beyond the edge
    // reports nothing. One sitting on the edge counts as inside despite rounding. With the edge at
    // 100, 98 to 105 crosses and 103 to 105 does not.
    if (value > right && (oldValue < right || relativelyEqual(oldValue, right))) {
        *edge = right;
        return true;
    }
    if (value < left && (oldValue > left || relativelyEqual(oldValue, left))) {
        *edge = left;
        return true;
    }
    return false;
}

void ViewportManager::onMainCursorMoved(int pane, qreal value, qreal oldValue)
{
    const PlotCursor* current = m_plot->plotCursors()->current();
    // The current cursor may be any line of this pane; a main cursor whose pane is not being
    // worked on does not move the view.
    if (!current || current->index().pane() != pane)
        return;
    qreal edge = 0;
    if (!crossedEdge(value, oldValue, &edge))
        return;
    const ViewMode anchoredHere = pane == 0 ? FromLeftCursor : FromRightCursor;
    const ViewMode anchoredThere = pane == 0 ? FromRightCursor : FromLeftCursor;
    switch (m_cursorModes[m_viewMode]) {
    case PanView:
        // The view hangs on the other pane's main cursor, so that one is moved by the overshoot
        // and the view follows it. With the edge at 100 and the value at 110, it moves by 10.
        if (m_viewMode == anchoredThere)
            m_plot->plotCursors()->paneAt(1 - pane)->mainCursor()->moveBy(value - edge);
        else if (m_viewMode != anchoredHere)
            pan(edge - value, 0);
        break;
    case ZoomOutView:
        // A view centred on the moved cursor already follows it, so no zoom is needed.
        if (m_viewMode != anchoredHere) {
            const QPointF a = viewAnchor(m_viewMode);
            // Chooses the factor that puts the cursor on the edge. In FromCenter mode with 0 to
            // 100 visible and the cursor at 125, it is 50 / 75, and the view widens to -25 to 125,
            // provided the contents are wider than that.
            zoomHorizontally((edge - a.x()) / (value - a.x()));
        }
        break;
    case KeepInside:
        break;
    }
}

void ViewportManager::onOffsetMoved(int pane, int line, qreal value, qreal oldValue)
{
    // Only the current cursor may move the view, so other offset lines that report a move of their
    // own do not add a second pan or zoom.
    if (m_plot->plotCursors()->current() != m_plot->plotCursors()->cursorAt(pane, line))
        return;
    onOffsetCursorMoved(value, oldValue);
}

void ViewportManager::onOffsetCursorMoved(qreal value, qreal oldValue)
{
    qreal edge = 0;
    if (!crossedEdge(value, oldValue, &edge))
        return;
    switch (m_cursorModes[m_viewMode]) {
    case PanView:
        // In the modes bound to a cursor a pan would take the view off its point, so the offset
        // cursor may leave the view there.
        if (m_viewMode == FromOrigin || m_viewMode == FromCenter)
            pan(edge - value, 0);
        break;
    case ZoomOutView:
        if (m_viewMode == FromOrigin || m_viewMode == FromRightCursor || m_viewMode == FromCenter) {
            const QPointF a = viewAnchor(m_viewMode);
            zoomHorizontally((edge - a.x()) / (value - a.x()));
        }
        break;
    case KeepInside:
        break;
    }
}

void ViewportManager::onLeftPositionCursorMoved(qreal value, qreal oldValue)
{
    onMainCursorMoved(0, value, oldValue);
}

void ViewportManager::onRightPositionCursorMoved(qreal value, qreal oldValue)
{
    onMainCursorMoved(1, value, oldValue);
}

// The moved signal carries two numbers but no cursor, so each line has its own slot, which adds
// pane and line.
void ViewportManager::onLeftLeadingBeginCursorMoved(qreal value, qreal oldValue)
{
    onOffsetMoved(0, 1, value, oldValue);
}

void ViewportManager::onLeftLeadingEndCursorMoved(qreal value, qreal oldValue)
{
    onOffsetMoved(0, 2, value, oldValue);
}

void ViewportManager::onLeftLaggingBeginCursorMoved(qreal value, qreal oldValue)
{
    onOffsetMoved(0, 3, value, oldValue);
}

void ViewportManager::onLeftLaggingEndCursorMoved(qreal value, qreal oldValue)
{
    onOffsetMoved(0, 4, value, oldValue);
}

void ViewportManager::onRightLeadingBeginCursorMoved(qreal value, qreal oldValue)
{
    onOffsetMoved(1, 1, value, oldValue);
}

void ViewportManager::onRightLeadingEndCursorMoved(qreal value, qreal oldValue)
{
    onOffsetMoved(1, 2, value, oldValue);
}

void ViewportManager::onRightLaggingBeginCursorMoved(qreal value, qreal oldValue)
{
    onOffsetMoved(1, 3, value, oldValue);
}

void ViewportManager::onRightLaggingEndCursorMoved(qreal value, qreal oldValue)
{
    onOffsetMoved(1, 4, value, oldValue);
}

} // namespace Corvane
