#pragma once
// Thread: GUI thread only.

#include "corvane/CorvaneExport.h"

#include <QGraphicsWidget>
#include <QRectF>
#include <QTransform>

class QGraphicsAnchorLayout;

namespace Corvane {

class PlotAxes;
class PlotGrid;
class PlotWidget;
class HorizontalAxis;
class VerticalAxis;

/// The clipping window of a plot: everything on the canvas is cut to it.
class CORVANE_EXPORT PlotWindow : public QGraphicsWidget
{
    Q_OBJECT

public:
    explicit PlotWindow(PlotWidget* plot);
    PlotWidget* plot() const;
};

/**
 * Holder of the two axes of a plot; in the plot's layout it spans the
 * window, the vertical axis left of it and the horizontal axis below it.
 * The layout makes the axes children of the plot widget, so the holder
 * deletes on its own each axis that is no longer its child.
 */
class CORVANE_EXPORT PlotAxes : public QGraphicsWidget
{
    Q_OBJECT

public:
    explicit PlotAxes(PlotWidget* plot);
    ~PlotAxes() override;

    PlotWidget* plot() const { return m_plot; }
    HorizontalAxis* horizontal() const { return m_horizontal; }
    VerticalAxis* vertical() const { return m_vertical; }

private:
    PlotWidget* m_plot;
    HorizontalAxis* m_horizontal;
    VerticalAxis* m_vertical;
};

/**
 * A two-axis plot: a clipping window with a canvas that carries the data
 * items, a vertical and a horizontal axis, a grid behind the window and four
 * gutters around the axes, in one anchor layout. It keeps the viewport, the
 * rectangle of canvas coordinates that the window shows; axes, grid and data
 * items read it and map their points through the canvas.
 *
 * The canvas's own QGraphicsTransform list records the unit of the canvas:
 * the canvas transform always carries its inverse (the compensation), so
 * the list has no net effect on drawing, and invalidateCanvasTransformations()
 * re-expresses the viewport when it changes.
 */
class CORVANE_EXPORT PlotWidget : public QGraphicsWidget
{
    Q_OBJECT

public:
    enum Gutter { LeftGutter = 0, RightGutter = 1, TopGutter = 2, BottomGutter = 3 };

    explicit PlotWidget(QGraphicsWidget* parent = nullptr);
    ~PlotWidget() override;

    PlotAxes* axes() const { return m_axes; }
    PlotGrid* grid() const { return m_grid; }
    QGraphicsWidget* canvas() const { return m_canvas; }
    PlotWindow* window() const { return m_window; }
    QGraphicsWidget* leftGutter() const { return m_gutters[LeftGutter]; }
    QGraphicsWidget* rightGutter() const { return m_gutters[RightGutter]; }
    QGraphicsWidget* topGutter() const { return m_gutters[TopGutter]; }
    QGraphicsWidget* bottomGutter() const { return m_gutters[BottomGutter]; }
    QRectF viewportRect() const { return m_viewport; }

    /// Replaces the axes (created with this plot as parent); the old ones
    /// leave the layout and are deleted. Null leaves the plot without axes.
    void setPlotAxes(PlotAxes* axes);
    /// Replaces the grid likewise, and refreshes the new one.
    void setPlotGrid(PlotGrid* grid);

    /// The width (left, right) or height (top, bottom) of a gutter; any
    /// other value than 1, 2 or 3 means the left gutter.
    void setGutterSize(int gutter, qreal size);
    void setGutterSizes(qreal left, qreal right, qreal top, qreal bottom);

    QTransform viewportTransform() const;
    /// Sets the canvas transform; an equal one (within a relative 1e-5 per
    /// element) changes nothing. The viewport follows.
    void setViewportTransform(const QTransform& transform);
    /// Shows @p viewport in the window. Ignored for an empty or negative
    /// size and for a rectangle equal to the current one within 1e-5.
    void setViewportRect(const QRectF& viewport);
    QTransform calculateViewportTransform(const QRectF& viewport) const;
    static QTransform rectToRectTransform(const QRectF& from, const QRectF& to);

    /// A distance of view pixels in canvas units; 0 outside a scene or
    /// without a view.
    qreal mapHorizontalPixelsToCanvas(int pixels) const;
    qreal mapVerticalPixelsToCanvas(int pixels) const;

public slots:
    /// Rebuilds the vertical and the horizontal axis, then the grid.
    void refresh();
    /// To be called after the canvas's QGraphicsTransform list changed.
    void invalidateCanvasTransformations();

signals:
    void viewportChanged(const QRectF& rect);

protected:
    QRectF generateViewportRect() const;
    void recalculateViewportRect();
    /// Stores the viewport, refreshes and announces it, equal or not.
    void changeViewportRect(const QRectF& viewport);
    void initializeLayout(QGraphicsAnchorLayout* layout);
    void resizeEvent(QGraphicsSceneResizeEvent* event) override;

private slots:
    void onLayoutGeometryChanged();

private:
    /// The stored viewport shown in the window as it is now (or, without
    /// one, the viewport taken from the window), then a refresh.
    void fitViewportToWindow();
    void followAxesGeometry();
    void anchorAxes(QGraphicsAnchorLayout* layout);
    void anchorGrid(QGraphicsAnchorLayout* layout);
    QGraphicsAnchorLayout* anchorLayout() const;
    qreal mapPixelsToCanvas(int pixels, Qt::Orientation orientation) const;

    QRectF m_viewport;
    QTransform m_compensation;
    PlotWindow* m_window = nullptr;
    QGraphicsWidget* m_canvas = nullptr;
    PlotAxes* m_axes = nullptr;
    PlotGrid* m_grid = nullptr;
    QGraphicsWidget* m_gutters[4] = {};
    QSizeF m_fittedWindowSize;
    QSizeF m_refreshedAxisSizes[2]; // horizontal, vertical
};

} // namespace Corvane
