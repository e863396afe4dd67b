#include "corvane/lib/ui/widget/traceview/HighlightedTraceCurve.h"

#include "corvane/lib/trace/Trace.h"
#include "corvane/lib/ui/widget/traceview/TraceHighlighter.h"
#include "corvane/lib/ui/widget/traceview/TracePlot.h"
#include "corvane/lib/ui/widget/traceview/TraceViewStyleSheetAdapters.h"
#include "corvane/lib/ui/widget/traceview/cursor/PlotCursor.h"
#include "corvane/lib/ui/widget/traceview/cursor/PlotCursors.h"

#include <QGraphicsPathItem>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

namespace Corvane {

namespace {

MainPlotCursor* mainCursorOf(const TracePlot* plot, int pane)
{
    PlotCursorPane* p = plot && plot->plotCursors() ? plot->plotCursors()->paneAt(pane) : nullptr;
    return p ? p->mainCursor() : nullptr;
}

/**
 * The curve's path item. It keeps the whole path (its bounding rectangle is
 * the curve's), but draws only the run of samples the plot window can show
 * unless told to draw every sample.
 */
class SamplePathItem : public QGraphicsPathItem
{
public:
    explicit SamplePathItem(HighlightedTraceCurve* curve)
        : QGraphicsPathItem(curve)
        , m_curve(curve)
    {
    }

    bool everySample = false;

    void setSamplePath(const QPainterPath& path)
    {
        setPath(path);
        m_checkedElements = path.elementCount();
        m_oneRisingRun = m_checkedElements > 0 && path.elementAt(0).isMoveTo();
        for (int i = 1; m_oneRisingRun && i < m_checkedElements; ++i) {
            const QPainterPath::Element e = path.elementAt(i);
            m_oneRisingRun = e.isLineTo() && e.x >= path.elementAt(i - 1).x;
        }
    }

    /// Qt's own takes the outline of the stroked path, a second path of
    /// every sample; the pen reaches no further than half its width, or at
    /// a miter join the miter limit times that, from the path.
    QRectF boundingRect() const override
    {
        const QPen p = pen();
        const qreal reach = p.style() == Qt::NoPen ? 0.0 : p.widthF() / 2 * std::max<qreal>(p.miterLimit(), 1.0);
        const QRectF bounds = path().controlPointRect();
        return bounds.adjusted(-reach, -reach, reach, reach);
    }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override
    {
        Run run;
        if (everySample || !shownRun(painter, &run)) {
            QGraphicsPathItem::paint(painter, option, widget);
            return;
        }
        if (run.first > run.last)
            return;
        if (drawInStripes(painter, run))
            return;
        if (run.first == 0 && run.last == path().elementCount() - 1) {
            QGraphicsPathItem::paint(painter, option, widget);
            return;
        }
        painter->setPen(pen());
        painter->setBrush(brush());
        painter->drawPath(part(path(), run.first, run.last));
    }

private:
    /// Elements [first, last] of the path (first > last: none) and what
    /// they were chosen for.
    struct Run
    {
        int first = 0;
        int last = -1;
        QRectF shown; // the plot window, in this item's coordinates
        qreal reach = 0; // how far a pixel may lie from its samples, in x
    };

    /// Runs of this many samples or more are drawn on several threads.
    static constexpr int stripedRun = 16384;

    static QPainterPath part(const QPainterPath& whole, int first, int last)
    {
        QPainterPath part;
        if (first > last)
            return part;
        part.reserve(last - first + 1);
        part.moveTo(whole.elementAt(first));
        for (int i = first + 1; i <= last; ++i)
            part.lineTo(whole.elementAt(i));
        return part;
    }

    /// The elements that can colour pixels between @p left and @p right:
    /// those inside, and one more on each side.
    void runBetween(qreal left, qreal right, int* first, int* last) const
    {
        const QPainterPath& whole = path();
        const int count = whole.elementCount();
        int lo = 0;
        int hi = count;
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            if (whole.elementAt(mid).x < left)
                lo = mid + 1;
            else
                hi = mid;
        }
        const int begin = lo;
        hi = count;
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            if (whole.elementAt(mid).x <= right)
                lo = mid + 1;
            else
                hi = mid;
        }
        const int end = lo;
        if (begin == count || end == 0) {
            *first = 1;
            *last = 0;
            return;
        }
        *first = std::max(0, begin - 1);
        *last = std::min(count - 1, end);
    }

    /// The run that can reach the plot window; false when that cannot be
    /// told and the whole path must be drawn.
    bool shownRun(const QPainter* painter, Run* run) const
    {
        if (!m_oneRisingRun || path().elementCount() != m_checkedElements)
            return false;
        // A dash pattern starts at the first element drawn; a fill needs
        // the whole outline.
        const QPen p = pen();
        if (p.style() != Qt::SolidLine || brush().style() != Qt::NoBrush)
            return false;
        const QTransform world = painter->worldTransform();
        if (world.type() > QTransform::TxScale || world.m11() == 0)
            return false;
        const TracePane* pane = m_curve->tracePane();
        const TracePlot* plot = pane ? pane->plot() : nullptr;
        const QGraphicsItem* window = plot ? plot->window() : nullptr;
        if (!window || !window->isAncestorOf(this))
            return false;
        bool invertible = false;
        const QTransform toWindow = itemTransform(window, &invertible);
        if (!invertible || toWindow.type() > QTransform::TxScale)
            return false;
        run->shown = toWindow.inverted().mapRect(window->boundingRect());

        // How far past its last sample the pen can colour a pixel: a miter
        // join reaches the miter limit times the width. The aliased
        // rasteriser carries its join handling (dropped and inserted pixels,
        // caps on reversals) from one segment to the next, so the drawn run
        // starts and ends a few pixels further out, where that has settled.
        const qreal pixel = 1.0 / std::fabs(world.m11());
        const qreal miter = std::max<qreal>(p.miterLimit(), 1.0);
        const qreal settle = 8.0;
        run->reach = p.isCosmetic() ? (std::max<qreal>(p.widthF(), 1.0) * miter + settle) * pixel
                                    : p.widthF() * miter + settle * pixel;
        runBetween(run->shown.left() - run->reach, run->shown.right() + run->reach, &run->first, &run->last);
        return true;
    }

    /**
     * Draws a long run in vertical stripes of the shown area, one thread
     * each, each into an image of the painter's own device under the
     * painter's own transformation, then copies the stripes over. The
     * rasteriser clips lines to the device, so the same device and
     * transformation give the same pixels, and a stripe's clip only drops
     * pixels. Only for an opaque aliased hairline on a raster device, where
     * a pixel drawn twice or copied from an image keeps its colour; false
     * when the run is not drawn this way.
     */
    bool drawInStripes(QPainter* painter, const Run& run)
    {
        const int threads = std::min(QThread::idealThreadCount(), 4);
        if (threads < 2 || run.last - run.first < stripedRun)
            return false;
        const QPen p = pen();
        const bool hairline = p.isCosmetic() && (p.widthF() == 0 || p.widthF() == 1.0);
        if (!hairline || painter->testRenderHint(QPainter::Antialiasing) || p.brush().style() != Qt::SolidPattern
            || p.color().alpha() != 255 || painter->compositionMode() != QPainter::CompositionMode_SourceOver
            || painter->opacity() != 1.0)
            return false;
        QPaintEngine* engine = painter->paintEngine();
        const QPaintDevice* device = engine ? engine->paintDevice() : nullptr;
        if (!device || engine->type() != QPaintEngine::Raster || device->devicePixelRatioF() != 1.0)
            return false;
        // The painter may be redirected (a widget painting into its
        // window's backing store): its device transformation adds that
        // offset to the world transformation.
        const QTransform world = painter->worldTransform();
        const QTransform toDevice = painter->deviceTransform();
        const QTransform redirection = world.inverted() * toDevice;
        const QPoint shift(qRound(redirection.dx()), qRound(redirection.dy()));
        if (redirection.type() > QTransform::TxTranslate || QPointF(shift) != QPointF(redirection.dx(), redirection.dy()))
            return false;
        const QSize size(device->width(), device->height());
        QRect area = toDevice.mapRect(run.shown).toAlignedRect() & QRect(QPoint(0, 0), size);
        if (painter->hasClipping())
            area &= toDevice.mapRect(painter->clipBoundingRect()).toAlignedRect();
        if (area.width() < threads * 8)
            return false;

        struct Stripe
        {
            QRect rect;
            int first;
            int last;
        };
        std::vector<Stripe> stripes(threads);
        const QTransform toItem = toDevice.inverted();
        for (int i = 0; i < threads; ++i) {
            Stripe& stripe = stripes[i];
            const int left = area.left() + area.width() * i / threads;
            const int right = area.left() + area.width() * (i + 1) / threads;
            stripe.rect = QRect(left, area.top(), right - left, area.height());
            const QRectF inItem = toItem.mapRect(QRectF(stripe.rect));
            int first = 0;
            int last = -1;
            runBetween(inItem.left() - run.reach, inItem.right() + run.reach, &first, &last);
            stripe.first = std::max(first, run.first);
            stripe.last = std::min(last, run.last);
        }
        if (m_stripes.size() != stripes.size() || m_stripes.front().size() != size)
            m_stripes.assign(stripes.size(), QImage());
        for (QImage& image : m_stripes) {
            if (image.size() != size)
                image = QImage(size, QImage::Format_ARGB32_Premultiplied);
        }
        const QPainter::RenderHints hints = painter->renderHints();
        // Read by every thread, written by none while they run.
        const QPainterPath whole = path();
        auto draw = [&](int i) {
            const Stripe& stripe = stripes[i];
            const QPainterPath samples = part(whole, stripe.first, stripe.last);
            QPainter on(&m_stripes[i]);
            on.setCompositionMode(QPainter::CompositionMode_Source);
            on.fillRect(stripe.rect, Qt::transparent);
            on.setCompositionMode(QPainter::CompositionMode_SourceOver);
            on.setClipRect(stripe.rect);
            on.setRenderHints(hints);
            on.setWorldTransform(toDevice);
            on.setPen(p);
            on.setBrush(Qt::NoBrush);
            on.drawPath(samples);
        };
        // The threads only compute, so each join ends.
        std::vector<std::thread> workers;
        workers.reserve(threads - 1);
        for (int i = 1; i < threads; ++i)
            workers.emplace_back(draw, i);
        draw(0);
        for (std::thread& worker : workers)
            worker.join();

        painter->setWorldTransform(QTransform());
        for (int i = 0; i < threads; ++i)
            painter->drawImage(stripes[i].rect.topLeft() - shift, m_stripes[i], stripes[i].rect);
        painter->setWorldTransform(world);
        return true;
    }

    HighlightedTraceCurve* m_curve;
    int m_checkedElements = 0;
    bool m_oneRisingRun = false;
    /// One image per stripe, kept from frame to frame.
    std::vector<QImage> m_stripes;
};

} // namespace

HighlightedTraceCurve::HighlightedTraceCurve(TracePane* pane)
    : TraceCurve(pane)
    , m_path(new SamplePathItem(this))
{
    // Kilometres and decibels are no pixels: unstyled, the curve is a hairline.
    QPen hairline = m_path->pen();
    hairline.setCosmetic(true);
    m_path->setPen(hairline);
    connectToPane(pane);
    if (pane && pane->isCurrent())
        attachHighlighter();
    (new HighlightedTraceCurveStyleSheetAdapter(pane, nullptr))->setObject(this);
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

bool HighlightedTraceCurve::drawsEverySample() const
{
    return static_cast<SamplePathItem*>(m_path)->everySample;
}

void HighlightedTraceCurve::setDrawsEverySample(bool every)
{
    static_cast<SamplePathItem*>(m_path)->everySample = every;
    m_path->update();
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
    // The axes size themselves to their labels, which moves and resizes the
    // window (and refits the canvas in it) while the plot keeps its size.
    connect(plot->window(), SIGNAL(geometryChanged()), this, SLOT(updateHighlighterWindowRect()));
    connect(plot->window(), SIGNAL(geometryChanged()), this, SLOT(updateHighlighterBounds()));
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
        disconnect(old->window(), nullptr, this, nullptr);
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
    static_cast<SamplePathItem*>(m_path)->setSamplePath(path);
    if (TracePane* p = tracePane())
        p->invalidateBoundingRect();
}

QRectF HighlightedTraceCurve::boundingRect() const
{
    // The samples' extent: the path item's own rectangle adds half the pen
    // width in plot units (a cosmetic pen of 1 px would add half a km).
    return m_path->mapRectToParent(m_path->path().boundingRect());
}

void HighlightedTraceCurve::attachHighlighter()
{
    auto* highlighter = new TraceHighlighter(this);
    m_highlighter = highlighter;
    if (m_highlighterColor.isValid())
        highlighter->setColor(m_highlighterColor);
    const TracePane* pane = tracePane();
    if (TracePlot* plot = pane ? pane->plot() : nullptr)
        highlighter->setItems(this, plot->window());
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
