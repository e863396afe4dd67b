#include "corvane/lib/ui/widget/traceview/PlotWidget.h"

#include "corvane/lib/core/Easylogging.h"
#include "corvane/lib/ui/widget/traceview/PlotAxis.h"
#include "corvane/lib/ui/widget/traceview/PlotGrid.h"

#include <QGraphicsAnchorLayout>
#include <QGraphicsScene>
#include <QGraphicsTransform>
#include <QGraphicsView>
#include <QMatrix4x4>

#include <algorithm>
#include <cmath>

namespace Corvane {

namespace {

bool fuzzyEqual(qreal a, qreal b)
{
    return std::fabs(a - b) <= 1e-5 * std::min(std::fabs(a), std::fabs(b));
}

bool fuzzyEqual(const QRectF& a, const QRectF& b)
{
    return fuzzyEqual(a.x(), b.x()) && fuzzyEqual(a.y(), b.y()) && fuzzyEqual(a.width(), b.width())
        && fuzzyEqual(a.height(), b.height());
}

bool fuzzyEqual(const QTransform& a, const QTransform& b)
{
    return fuzzyEqual(a.m11(), b.m11()) && fuzzyEqual(a.m12(), b.m12()) && fuzzyEqual(a.m13(), b.m13())
        && fuzzyEqual(a.m21(), b.m21()) && fuzzyEqual(a.m22(), b.m22()) && fuzzyEqual(a.m23(), b.m23())
        && fuzzyEqual(a.dx(), b.dx()) && fuzzyEqual(a.dy(), b.dy()) && fuzzyEqual(a.m33(), b.m33());
}

QString describe(const QRectF& r)
{
    return QStringLiteral("QRectF(%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

void removeFromLayout(QGraphicsAnchorLayout* layout, QGraphicsLayoutItem* item)
{
    if (!layout || !item)
        return;
    for (int i = 0; i < layout->count(); ++i) {
        if (layout->itemAt(i) == item) {
            layout->removeAt(i);
            return;
        }
    }
}

void setNoContents(QGraphicsItem* item)
{
    item->setFlag(QGraphicsItem::ItemHasNoContents, true);
    item->setFlag(QGraphicsItem::ItemIsFocusable, false);
}

} // namespace

// PlotWindow

PlotWindow::PlotWindow(PlotWidget* plot)
    : QGraphicsWidget(plot)
{
    setFlag(ItemClipsChildrenToShape, true);
}

PlotWidget* PlotWindow::plot() const
{
    return qobject_cast<PlotWidget*>(parentWidget());
}

// PlotAxes

PlotAxes::PlotAxes(PlotWidget* plot)
    : QGraphicsWidget(plot)
    , m_plot(plot)
{
    m_horizontal = new HorizontalAxis(this);
    m_vertical = new VerticalAxis(this);
    setNoContents(this);
}

PlotAxes::~PlotAxes()
{
    // Laid out, the axes are the plot's children, not ours.
    if (m_horizontal && m_horizontal->parentItem() != this)
        delete m_horizontal;
    if (m_vertical && m_vertical->parentItem() != this)
        delete m_vertical;
}

// PlotWidget

PlotWidget::PlotWidget(QGraphicsWidget* parent)
    : QGraphicsWidget(parent)
{
    m_window = new PlotWindow(this);
    m_canvas = new QGraphicsWidget(m_window);
    m_axes = new PlotAxes(this);
    m_grid = new PlotGrid(this);
    for (QGraphicsWidget*& gutter : m_gutters)
        gutter = new QGraphicsWidget(this);

    auto* layout = new QGraphicsAnchorLayout;
    initializeLayout(layout);
    setLayout(layout);

    m_canvas->setFlag(ItemHasNoContents, true);
    m_canvas->setPos(0, 0);
    for (int i = 0; i < 4; ++i) {
        QGraphicsWidget* gutter = m_gutters[i];
        gutter->setFlag(ItemHasNoContents, true);
        if (i == LeftGutter || i == RightGutter) {
            gutter->setMinimumWidth(0);
            gutter->setMaximumWidth(0);
        } else {
            gutter->setMinimumHeight(0);
            gutter->setMaximumHeight(0);
        }
    }

    QFont labelFont = m_grid->font();
    labelFont.setPointSize(8);
    m_axes->horizontal()->majorMarks()->setLabelFont(labelFont);
    m_axes->vertical()->majorMarks()->setLabelFont(labelFont);
    const QPen major(QColor(QStringLiteral("lightGray")));
    const QPen minor(QColor(240, 240, 240));
    m_grid->vertical(PlotGrid::Major)->setLinePen(major);
    m_grid->horizontal(PlotGrid::Major)->setLinePen(major);
    m_grid->vertical(PlotGrid::Minor)->setLinePen(minor);
    m_grid->horizontal(PlotGrid::Minor)->setLinePen(minor);

    for (QGraphicsWidget* gutter : m_gutters)
        gutter->setZValue(0);
    m_grid->setZValue(1);
    m_window->setZValue(2);
    m_axes->setZValue(3);
    m_axes->horizontal()->setZValue(3);
    m_axes->vertical()->setZValue(3);

    // The axes size themselves to their labels after a rebuild, which moves
    // the window and the axes without resizing the plot: the viewport and
    // the marks must follow.
    connect(m_window, SIGNAL(geometryChanged()), this, SLOT(onLayoutGeometryChanged()));
    followAxesGeometry();
}

void PlotWidget::followAxesGeometry()
{
    if (!m_axes)
        return;
    connect(m_axes->horizontal(), SIGNAL(geometryChanged()), this, SLOT(onLayoutGeometryChanged()),
            Qt::UniqueConnection);
    connect(m_axes->vertical(), SIGNAL(geometryChanged()), this, SLOT(onLayoutGeometryChanged()),
            Qt::UniqueConnection);
}

PlotWidget::~PlotWidget()
{
    // The item tree goes after this destructor; the window must not call
    // back into a plot that is half gone.
    disconnect(m_window, nullptr, this, nullptr);
    if (m_axes) {
        disconnect(m_axes->horizontal(), nullptr, this, nullptr);
        disconnect(m_axes->vertical(), nullptr, this, nullptr);
    }
    delete m_axes;
    m_axes = nullptr;
}

QGraphicsAnchorLayout* PlotWidget::anchorLayout() const
{
    return static_cast<QGraphicsAnchorLayout*>(layout());
}

void PlotWidget::initializeLayout(QGraphicsAnchorLayout* layout)
{
    // The layout's rectangle is the plot's own: no margins, no spacing.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    anchorAxes(layout);
    anchorGrid(layout);
}

void PlotWidget::anchorAxes(QGraphicsAnchorLayout* layout)
{
    QGraphicsWidget* left = m_gutters[LeftGutter];
    QGraphicsWidget* right = m_gutters[RightGutter];
    QGraphicsWidget* top = m_gutters[TopGutter];
    QGraphicsWidget* bottom = m_gutters[BottomGutter];
    const bool first = layout->count() == 0;
    if (first) {
        layout->addAnchor(left, Qt::AnchorLeft, layout, Qt::AnchorLeft);
        layout->addAnchor(left, Qt::AnchorTop, m_window, Qt::AnchorTop);
        layout->addAnchor(left, Qt::AnchorBottom, m_window, Qt::AnchorBottom);
        layout->addAnchor(right, Qt::AnchorRight, layout, Qt::AnchorRight);
        layout->addAnchor(right, Qt::AnchorTop, m_window, Qt::AnchorTop);
        layout->addAnchor(right, Qt::AnchorBottom, m_window, Qt::AnchorBottom);
        layout->addAnchor(top, Qt::AnchorLeft, m_window, Qt::AnchorLeft);
        layout->addAnchor(top, Qt::AnchorRight, m_window, Qt::AnchorRight);
        layout->addAnchor(top, Qt::AnchorTop, layout, Qt::AnchorTop);
        layout->addAnchor(bottom, Qt::AnchorLeft, m_window, Qt::AnchorLeft);
        layout->addAnchor(bottom, Qt::AnchorRight, m_window, Qt::AnchorRight);
        layout->addAnchor(bottom, Qt::AnchorBottom, layout, Qt::AnchorBottom);
    }
    if (!m_axes)
        return;
    layout->addAnchor(left, Qt::AnchorRight, m_axes, Qt::AnchorLeft);
    layout->addAnchor(right, Qt::AnchorLeft, m_axes, Qt::AnchorRight);
    layout->addAnchor(top, Qt::AnchorBottom, m_axes, Qt::AnchorTop);
    layout->addAnchor(bottom, Qt::AnchorTop, m_axes, Qt::AnchorBottom);
    VerticalAxis* vertical = m_axes->vertical();
    HorizontalAxis* horizontal = m_axes->horizontal();
    layout->addCornerAnchors(vertical, Qt::TopLeftCorner, m_axes, Qt::TopLeftCorner);
    layout->addCornerAnchors(horizontal, Qt::BottomRightCorner, m_axes, Qt::BottomRightCorner);
    layout->addCornerAnchors(vertical, Qt::BottomRightCorner, horizontal, Qt::TopLeftCorner);
    layout->addCornerAnchors(m_window, Qt::TopLeftCorner, vertical, Qt::TopRightCorner);
    layout->addCornerAnchors(m_window, Qt::BottomRightCorner, horizontal, Qt::TopRightCorner);
}

void PlotWidget::anchorGrid(QGraphicsAnchorLayout* layout)
{
    if (!m_grid)
        return;
    layout->addCornerAnchors(m_grid, Qt::TopLeftCorner, m_window, Qt::TopLeftCorner);
    layout->addCornerAnchors(m_grid, Qt::BottomRightCorner, m_window, Qt::BottomRightCorner);
}

void PlotWidget::setPlotAxes(PlotAxes* axes)
{
    if (axes == m_axes)
        return;
    if (m_axes) {
        removeFromLayout(anchorLayout(), m_axes);
        delete m_axes;
    }
    m_axes = axes;
    if (m_axes) {
        anchorAxes(anchorLayout());
        followAxesGeometry();
        m_axes->setZValue(3);
        m_axes->horizontal()->setZValue(3);
        m_axes->vertical()->setZValue(3);
    }
}

void PlotWidget::setPlotGrid(PlotGrid* grid)
{
    if (grid == m_grid)
        return;
    if (m_grid) {
        removeFromLayout(anchorLayout(), m_grid);
        delete m_grid;
    }
    m_grid = grid;
    if (m_grid) {
        anchorGrid(anchorLayout());
        m_grid->setZValue(-1);
        m_grid->refresh();
    }
}

void PlotWidget::setGutterSize(int gutter, qreal size)
{
    // The axes size their gutter while the plot is still being built.
    if (!m_gutters[LeftGutter] || !m_gutters[BottomGutter])
        return;
    switch (gutter) {
    case RightGutter:
        m_gutters[RightGutter]->setMinimumWidth(size);
        m_gutters[RightGutter]->setMaximumWidth(size);
        break;
    case TopGutter:
    case BottomGutter:
        m_gutters[gutter]->setMinimumHeight(size);
        m_gutters[gutter]->setMaximumHeight(size);
        break;
    default:
        m_gutters[LeftGutter]->setMinimumWidth(size);
        m_gutters[LeftGutter]->setMaximumWidth(size);
        break;
    }
}

void PlotWidget::setGutterSizes(qreal left, qreal right, qreal top, qreal bottom)
{
    setGutterSize(LeftGutter, left);
    setGutterSize(RightGutter, right);
    setGutterSize(TopGutter, top);
    setGutterSize(BottomGutter, bottom);
}

// Viewport

QTransform PlotWidget::rectToRectTransform(const QRectF& from, const QRectF& to)
{
    const qreal sx = to.width() / from.width();
    const qreal sy = to.height() / from.height();
    return QTransform(sx, 0, 0, sy, to.x() - sx * from.x(), to.y() - sy * from.y());
}

QTransform PlotWidget::calculateViewportTransform(const QRectF& viewport) const
{
    return rectToRectTransform(viewport, m_window->boundingRect()) * m_compensation;
}

QTransform PlotWidget::viewportTransform() const
{
    return m_canvas->transform();
}

void PlotWidget::setViewportTransform(const QTransform& transform)
{
    if (fuzzyEqual(transform, m_canvas->transform()))
        return;
    m_canvas->setTransform(transform);
    recalculateViewportRect();
}

void PlotWidget::setViewportRect(const QRectF& viewport)
{
    if (viewport.width() <= 0 || viewport.height() <= 0)
        return;
    if (fuzzyEqual(viewport, m_viewport))
        return;
    m_canvas->setTransform(calculateViewportTransform(viewport));
    changeViewportRect(viewport);
}

QRectF PlotWidget::generateViewportRect() const
{
    return m_canvas->mapRectFromParent(m_window->boundingRect());
}

void PlotWidget::recalculateViewportRect()
{
    changeViewportRect(generateViewportRect());
}

void PlotWidget::changeViewportRect(const QRectF& viewport)
{
    if (fuzzyEqual(viewport, m_viewport))
        CLOG(DEBUG, "ui-traceview") << "viewport did not change:  viewport =" << describe(viewport);
    else
        CLOG(DEBUG, "ui-traceview") << "viewport =" << describe(viewport);
    m_viewport = viewport;
    refresh();
    emit viewportChanged(viewport);
}

void PlotWidget::refresh()
{
    if (m_axes) {
        m_refreshedAxisSizes[0] = m_axes->horizontal()->size();
        m_refreshedAxisSizes[1] = m_axes->vertical()->size();
        m_axes->vertical()->rebuild();
        m_axes->horizontal()->rebuild();
    }
    if (m_grid)
        m_grid->refresh();
}

void PlotWidget::resizeEvent(QGraphicsSceneResizeEvent* event)
{
    QGraphicsWidget::resizeEvent(event);
    fitViewportToWindow();
}

void PlotWidget::onLayoutGeometryChanged()
{
    if (m_window->size() != m_fittedWindowSize)
        fitViewportToWindow();
    else if (m_axes
             && (m_axes->horizontal()->size() != m_refreshedAxisSizes[0]
                 || m_axes->vertical()->size() != m_refreshedAxisSizes[1]))
        refresh();
}

void PlotWidget::fitViewportToWindow()
{
    m_fittedWindowSize = m_window->size();
    if (m_viewport.width() > 0 && m_viewport.height() > 0)
        m_canvas->setTransform(calculateViewportTransform(m_viewport));
    else
        recalculateViewportRect();
    refresh();
}

void PlotWidget::invalidateCanvasTransformations()
{
    const QTransform old = m_compensation.inverted();
    QMatrix4x4 product;
    for (QGraphicsTransform* transformation : m_canvas->transformations())
        transformation->applyTo(&product);
    m_compensation = product.inverted().toTransform();
    setViewportRect((m_compensation * old).mapRect(m_viewport));
}

qreal PlotWidget::mapPixelsToCanvas(int pixels, Qt::Orientation orientation) const
{
    QGraphicsScene* s = scene();
    if (!s || s->views().isEmpty())
        return 0;
    QGraphicsView* view = s->views().first();
    const QPointF origin = m_canvas->mapFromScene(view->mapToScene(QPoint(0, 0)));
    const QPointF end = m_canvas->mapFromScene(view->mapToScene(QPoint(pixels, pixels)));
    return orientation == Qt::Horizontal ? end.x() - origin.x() : end.y() - origin.y();
}

qreal PlotWidget::mapHorizontalPixelsToCanvas(int pixels) const
{
    return mapPixelsToCanvas(pixels, Qt::Horizontal);
}

qreal PlotWidget::mapVerticalPixelsToCanvas(int pixels) const
{
    return mapPixelsToCanvas(pixels, Qt::Vertical);
}

} // namespace Corvane
