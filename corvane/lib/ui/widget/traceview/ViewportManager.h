#pragma once
// Thread: GUI thread only.

#include "corvane/CorvaneExport.h"
#include "corvane/lib/ui/widget/traceview/cursor/CursorIndex.h"

#include <QGraphicsWidget>
#include <QTransform>

class QGraphicsRectItem;

namespace Corvane {

class TracePlot;
class ViewportManager;

namespace ViewportManagerPrivate {

/**
 * Watches the plot window's resizes and scales every remembered view with
 * the window, so a mode entered later shows the same part of the plot.
 * Never consumes an event. Owned by its manager.
 */
class CORVANE_EXPORT WindowResizeEventFilter : public QObject
{
    Q_OBJECT

public:
    explicit WindowResizeEventFilter(ViewportManager* manager);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ViewportManager* m_manager;
};

} // namespace ViewportManagerPrivate

/**
 * Decides what part of the trace plot is visible: zoom and pan steps, five
 * view modes each with its remembered view, fitting, the snap back to the
 * plot contents, the arrow keys (zoom or pan) and, when switched on, mouse
 * zooming and panning. It also follows the cursors: in the cursor modes the
 * view stays centred on the anchoring cursor, and a current cursor moved
 * across an edge of the view is kept inside, followed by panning or by
 * zooming out, by the policy of the view mode.
 *
 * Rectangles are canvas coordinates (x the distance in the plot's units,
 * y the negated level); an anchor is (distance, level).
 */
class CORVANE_EXPORT ViewportManager : public QGraphicsWidget
{
    Q_OBJECT

public:
    enum ViewMode { FromOrigin = 0, FromLeftCursor = 1, FromRightCursor = 2, FromCenter = 3, FromCurrentCursor = 4 };
    Q_ENUM(ViewMode)
    enum KeyMode { ZoomKeys = 0, PanKeys = 1 };
    Q_ENUM(KeyMode)
    enum CursorLeavesViewportMode { KeepInside = 0, PanView = 1, ZoomOutView = 2 };
    Q_ENUM(CursorLeavesViewportMode)

    ViewportManager(TracePlot* plot, QGraphicsItem* parent = nullptr);
    ~ViewportManager() override;

    TracePlot* plot() const { return m_plot; }
    ViewMode viewMode() const { return m_viewMode; }
    void setViewMode(ViewMode mode);
    KeyMode keyMode() const { return m_keyMode; }
    void setKeyMode(KeyMode mode) { m_keyMode = mode; }
    QRectF contentsRect() const { return m_contents; }
    QRectF emptyContentsRect() const { return m_emptyContents; }
    void setEmptyContentsRect(const QRectF& rect);
    /// The view remembered for @p mode (the live view for the current one).
    QTransform viewTransform(ViewMode mode) const;

    /// (distance, level) the zoom of @p mode keeps in place.
    QPointF viewAnchor(ViewMode mode) const;
    void zoom(qreal sx, qreal sy, qreal anchorX, qreal anchorLevel);
    void zoom(qreal sx, qreal sy, const QPointF& anchor) { zoom(sx, sy, anchor.x(), anchor.y()); }
    void setZoom(qreal sx, qreal sy, qreal anchorX, qreal anchorLevel);
    void setHorizontalZoom(qreal scale, qreal anchorX);
    void setVerticalZoom(qreal scale, qreal anchorLevel);
    /// Moves the content by (dx, dy) canvas units; the view moves the other way.
    void pan(qreal dx, qreal dy);
    void pan(const QPointF& d) { pan(d.x(), d.y()); }
    void setCenter(const QPointF& point);
    void centerTrace(int row);
    void centerOnLeftCursor();
    void centerOnRightCursor();
    void centerOnCursor(const CursorIndex& index);
    void centerOnCursor(int pane, int line);

    void setHorizontalZoomFactor(float factor);
    float horizontalZoomFactor() const { return m_zoomIn[0]; }
    void setVerticalZoomFactor(float factor);
    float verticalZoomFactor() const { return m_zoomIn[1]; }
    float maximumHorizontalZoomLevel() const { return m_maximumZoom[0]; }
    float maximumVerticalZoomLevel() const { return m_maximumZoom[1]; }
    void setMaximumZoomLevels(float horizontal, float vertical);
    void setMaximumZoomLevel(float level) { setMaximumZoomLevels(level, level); }
    void setZoomUsingMouseEnabled(bool enabled) { m_zoomUsingMouse = enabled; }
    bool isZoomUsingMouseEnabled() const { return m_zoomUsingMouse; }
    void setPanUsingMouseEnabled(bool enabled) { m_panUsingMouse = enabled; }
    bool isPanUsingMouseEnabled() const { return m_panUsingMouse; }
    /// The view shows all of the contents.
    bool canZoomOut() const;
    bool canZoomOutHorizontally() const { return false; }
    bool canZoomOutVertically() const { return false; }
    QRectF toRelativeRect(const QRectF& rect, const QRectF& reference) const;
    QRectF toAbsoluteRect(const QRectF& relative, const QRectF& reference) const;
    QGraphicsRectItem* rubberBand() const { return m_rubberBand; }

    // Following the cursors
    CursorLeavesViewportMode cursorLeavesViewportMode(ViewMode mode) const { return m_cursorModes[mode]; }
    void setCursorLeavesViewportMode(ViewMode mode, CursorLeavesViewportMode policy);
    void setCursorMovePoliciesFromViewMode();
    void setCursorFlagsFromViewMode();
    void enforceViewFromConnections();

public slots:
    void reset();
    void reset(const QRectF& viewportRect);
    void fitInWindow(const QRectF& plotContents, Qt::Orientations orientations = Qt::Horizontal | Qt::Vertical);
    void zoomHorizontally(qreal factor);
    void zoomVertically(qreal factor);
    void zoomInHorizontally();
    void zoomOutHorizontally();
    void zoomInVertically();
    void zoomOutVertically();
    void zoomToPlotContents();
    void zoomHorizontallyToPlotContents();
    void zoomVerticallyToPlotContents();
    void panLeft();
    void panRight();
    void panUp();
    void panDown();

protected slots:
    void enforceViewMode();

private slots:
    void onPlotContentsChanged(const QRectF& plotContents);
    void onCursorPanesChanged();
    void onLeftCursorPositionChanged(qreal position);
    void onRightCursorPositionChanged(qreal position);
    void onLeftPositionCursorMoved(qreal value, qreal oldValue);
    void onRightPositionCursorMoved(qreal value, qreal oldValue);
    void onLeftLeadingBeginCursorMoved(qreal value, qreal oldValue);
    void onLeftLeadingEndCursorMoved(qreal value, qreal oldValue);
    void onLeftLaggingBeginCursorMoved(qreal value, qreal oldValue);
    void onLeftLaggingEndCursorMoved(qreal value, qreal oldValue);
    void onRightLeadingBeginCursorMoved(qreal value, qreal oldValue);
    void onRightLeadingEndCursorMoved(qreal value, qreal oldValue);
    void onRightLaggingBeginCursorMoved(qreal value, qreal oldValue);
    void onRightLaggingEndCursorMoved(qreal value, qreal oldValue);
    void onOffsetCursorMoved(qreal value, qreal oldValue);
    void updateViewFromCursorMovePolicies(const QRectF& viewportRect);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

private:
    friend class ViewportManagerPrivate::WindowResizeEventFilter;

    void connectCursors(Qt::ConnectionType type);
    void onMainCursorMoved(int pane, qreal value, qreal oldValue);
    void onOffsetMoved(int pane, int line, qreal value, qreal oldValue);
    /// The edge a move from @p oldValue to @p value crosses; false for none.
    bool crossedEdge(qreal value, qreal oldValue, qreal* edge) const;
    void setMainCursorsKeepInViewport(bool on);
    void scaleRememberedViews(qreal sx, qreal sy);

    TracePlot* m_plot;
    QTransform m_views[5];
    QRectF m_contents;
    QRectF m_emptyContents;
    // The contents shown are the empty contents: nothing is plotted.
    bool m_showsEmptyContents = true;
    float m_zoomIn[2] = {1.2f, 1.2f};              // horizontal, vertical
    float m_zoomOut[2] = {0.8333333f, 0.8333333f};
    float m_maximumZoom[2] = {2000.0f, 2000.0f};
    float m_panStep[2] = {0.05f, 0.05f};
    CursorLeavesViewportMode m_cursorModes[5] = {PanView, ZoomOutView, ZoomOutView, PanView, ZoomOutView};
    QGraphicsRectItem* m_rubberBand;
    QPointF m_pressPosition;
    ViewMode m_viewMode = FromOrigin;
    KeyMode m_keyMode = ZoomKeys;
    bool m_zoomUsingMouse = false;
    bool m_panUsingMouse = false;
    ViewportManagerPrivate::WindowResizeEventFilter* m_resizeFilter;
};

} // namespace Corvane
