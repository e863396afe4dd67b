#include "corvane/lib/ui/widget/traceview/HighlightedTraceCurve.h"

#include "corvane/lib/trace/Trace.h"
#include "corvane/lib/ui/widget/traceview/TraceHighlighter.h"
#include "corvane/lib/ui/widget/traceview/TracePlot.h"
#include "corvane/lib/ui/widget/traceview/TraceViewStyleSheetAdapters.h"
#include "corvane/lib/ui/widget/traceview/cursor/PlotCursor.h"
#include "corvane/lib/ui/widget/traceview/cursor/PlotCursors.h"

#include <QGraphicsPathItem>
#include <QPainter>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPolygonF>
#include <QtAlgorithms>

#include <algorithm>
#include <iterator>
#include <cmath>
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
 * the curve's), but unless told to draw every sample it draws only the
 * samples the plot window can show, and where they are many more than the
 * window has pixel columns, each column's first, lowest, highest and last
 * sample: that polyline reaches every sample's extreme in every column, so
 * the user sees each spike, dip and step the whole path shows.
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
        m_points.clear();
        if (m_oneRisingRun) {
            m_points.reserve(m_checkedElements);
            for (int i = 0; i < m_checkedElements; ++i)
                m_points.push_back(path.elementAt(i));
        }
        m_points.shrink_to_fit();
        buildBlocks();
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
        // Qt's raster engine (5.15) strokes cosmetic lines tens of times
        // faster when the painter has a clip rectangle than when it has no
        // clip at all, as it has not in the pixmap the highlighter draws the
        // curve into. The device's own rectangle clips nothing away.
        const bool clip = !painter->hasClipping() && painter->device()
                          && painter->paintEngine()->type() == QPaintEngine::Raster;
        if (clip) {
            painter->save();
            const QTransform world = painter->worldTransform();
            painter->resetTransform();
            painter->setClipRect(QRect(0, 0, painter->device()->width(), painter->device()->height()));
            painter->setWorldTransform(world);
        }
        drawCurve(painter, option, widget);
        if (clip)
            painter->restore();
    }

private:
    void drawCurve(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget)
    {
        int first = 0;
        int last = -1;
        if (everySample || !shownRun(painter, &first, &last)) {
            QGraphicsPathItem::paint(painter, option, widget);
            return;
        }
        if (first > last)
            return;
        painter->setPen(pen());
        painter->setBrush(Qt::NoBrush);
        const QPolygonF drawn = columnExtremes(first, last, painter->worldTransform());
        // As a path, the reduced line is stroked by the same rules as the
        // whole path (a polyline's joins are drawn differently).
        QPainterPath reduced;
        reduced.addPolygon(drawn);
        painter->drawPath(reduced);
    }

private:
    /// The elements that can colour pixels between @p left and @p right:
    /// those inside, and one more on each side.
    void runBetween(qreal left, qreal right, int* first, int* last) const
    {
        const auto begin = std::lower_bound(m_points.begin(), m_points.end(), left,
                                            [](const QPointF& p, qreal x) { return p.x() < x; });
        const auto end = std::upper_bound(begin, m_points.end(), right,
                                          [](qreal x, const QPointF& p) { return x < p.x(); });
        if (begin == m_points.end() || end == m_points.begin()) {
            *first = 1;
            *last = 0;
            return;
        }
        const int count = int(m_points.size());
        *first = std::max(0, int(begin - m_points.begin()) - 1);
        *last = std::min(count - 1, int(end - m_points.begin()));
    }

    /// The samples [first, last] that can reach the plot window; false
    /// when that cannot be told and the whole path must be drawn.
    bool shownRun(const QPainter* painter, int* first, int* last) const
    {
        if (!m_oneRisingRun || path().elementCount() != m_checkedElements)
            return false;
        // A dash pattern runs along the whole path; a fill needs the whole
        // outline.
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
        const QRectF shown = toWindow.inverted().mapRect(window->boundingRect());
        // A sample a pen's width (a miter join: the miter limit times that)
        // and a pixel outside the window can still colour its edge pixels.
        const qreal pixel = 1.0 / std::fabs(world.m11());
        const qreal width = p.isCosmetic() ? std::max<qreal>(p.widthF(), 1.0) * pixel : p.widthF();
        const qreal reach = width * std::max<qreal>(p.miterLimit(), 1.0) + pixel;
        runBetween(shown.left() - reach, shown.right() + reach, first, last);
        return true;
    }

    /**
     * Samples [first, last] reduced to each device pixel column's first,
     * lowest, highest and last one, and the two on either side of the
     * column's middle, in the order they come.
     *
     * Qt's aliased hairline lights one pixel where a line crosses a pixel
     * column's middle if the line is flatter than 45 degrees, and one where
     * it crosses a pixel row's middle if it is steeper. Lines shorter than a
     * pixel often cross neither: drawn through every sample, a column whose
     * samples lie between two row middles can stay dark. So the line that
     * crosses the column's middle is the whole path's own (a long reduced
     * line across it would light the column where the whole path does not),
     * as are the lines between columns. Between two kept samples that are
     * not neighbours, a line flatter than 45 degrees runs straight up or
     * down first and then across: it lights every row middle it passes, as
     * the many steep short lines of the whole path do, and the flat part
     * lights nothing, as it crosses no column's middle.
     */
    QPolygonF columnExtremes(int first, int last, const QTransform& world) const
    {
        QPolygonF drawn;
        const int count = last - first + 1;
        if (count <= 4) {
            for (int i = first; i <= last; ++i)
                drawn << m_points[std::size_t(i)];
            return drawn;
        }
        drawn.reserve(std::min(count, 10 * 4096));
        const qreal scale = world.m11();
        const qreal shift = world.dx();
        const qreal yScale = world.m22();
        auto columnOf = [&](const QPointF& p) { return std::floor(p.x() * scale + shift); };
        // Where the next column starts, in item x (the samples rise in x).
        auto startOfNext = [&](qreal c) { return scale > 0 ? (c + 1 - shift) / scale : (c - shift) / scale; };
        auto middleOf = [&](qreal c) { return (c + 0.5 - shift) / scale; };
        auto flush = [&](int begin, int low, int high, int centre, int end) {
            int kept[6] = {begin, low, high, centre - 1, centre, end};
            std::sort(std::begin(kept), std::end(kept));
            int previous = begin - 1;
            for (int i : kept) {
                if (i > previous && i >= begin && i <= end) {
                    const QPointF& point = m_points[std::size_t(i)];
                    if (previous >= begin && i > previous + 1) {
                        const QPointF& from = m_points[std::size_t(previous)];
                        if (std::fabs((point.y() - from.y()) * yScale) <= std::fabs((point.x() - from.x()) * scale))
                            drawn << QPointF(from.x(), point.y());
                    }
                    drawn << point;
                }
                previous = std::max(previous, i);
            }
        };
        // Column by column: its samples run up to the first that lies past
        // the column's end by both its x and its rounded column, so a
        // sample that rounds back into the column stays in it.
        // The search starts where evenly spaced samples would end the column.
        const qreal spacing = (m_points[std::size_t(last)].x() - m_points[std::size_t(first)].x()) / (last - first);
        const auto points = m_points.begin();
        for (int begin = first; begin <= last;) {
            const QPointF& start = m_points[std::size_t(begin)];
            const qreal column = columnOf(start);
            const qreal next = startOfNext(column);
            auto in = [&](const QPointF& p) { return p.x() < next || columnOf(p) == column; };
            const qreal guess = spacing > 0 ? (next - start.x()) / spacing : 0;
            const int hint = begin + 1 + int(std::min<qreal>(std::max<qreal>(guess, 0), last - begin));
            const int end = (hint > begin + 1 && !in(m_points[std::size_t(hint - 1)])
                                 ? int(std::partition_point(points + begin + 1, points + hint - 1, in) - points)
                                 : firstNotIn(hint, last + 1, in))
                            - 1;
            const qreal middle = middleOf(column);
            const qreal centreGuess = spacing > 0 ? (middle - start.x()) / spacing : 0;
            const int centre = firstNotNear(begin + int(std::min<qreal>(std::max<qreal>(centreGuess, 0), end + 1 - begin)),
                                            begin, end + 1, [&](const QPointF& p) { return p.x() < middle; });
            const Extremes extremes = extremesBetween(begin, end);
            flush(begin, extremes.low, extremes.high, centre <= end ? centre : -1, end);
            begin = end + 1;
        }
        return drawn;
    }

    /**
     * The first point of [from, to) that is not @p in, which holds for the
     * points before some point and for none after it: searched in steps
     * that double from @p from, then by halving, so a column of a few
     * samples is found in a few steps near them.
     */
    template<typename Predicate>
    int firstNotIn(int from, int to, Predicate in) const
    {
        int low = from; // every point before it is in
        int probe = from;
        int step = 1;
        while (probe < to && in(m_points[std::size_t(probe)])) {
            low = probe + 1;
            probe = low + step - 1;
            step *= 2;
        }
        const auto points = m_points.begin();
        return int(std::partition_point(points + low, points + std::min(probe, to), in) - points);
    }

    /**
     * The first point of [from, to) that is not @p in, as firstNotIn, but
     * searched from @p hint (in [from, to]) either way, in steps that
     * double: a hint near the answer reads a few points near it.
     */
    template<typename Predicate>
    int firstNotNear(int hint, int from, int to, Predicate in) const
    {
        if (hint < to && in(m_points[std::size_t(hint)]))
            return firstNotIn(hint + 1, to, in);
        int high = hint; // not in, or the end
        int probe = hint - 1;
        int step = 1;
        while (probe >= from && !in(m_points[std::size_t(probe)])) {
            high = probe;
            probe = high - step;
            step *= 2;
        }
        const auto points = m_points.begin();
        return int(std::partition_point(points + std::max(probe + 1, from), points + high, in) - points);
    }

    /// The first lowest and the first highest of some samples, with their
    /// powers (so that joining blocks reads no sample).
    struct Extremes
    {
        int low;
        int high;
        qreal lowY;
        qreal highY;
    };

    Extremes extremesOf(int i) const
    {
        const qreal y = m_points[std::size_t(i)].y();
        return Extremes{i, i, y, y};
    }

    /// @p e with sample @p i, which comes after its samples, taken in.
    void take(Extremes& e, int i) const
    {
        const qreal y = m_points[std::size_t(i)].y();
        if (y < e.lowY) {
            e.low = i;
            e.lowY = y;
        }
        if (y > e.highY) {
            e.high = i;
            e.highY = y;
        }
    }

    /// @p a with @p b, whose samples come after its own, taken in.
    static Extremes joined(Extremes a, const Extremes& b)
    {
        if (b.lowY < a.lowY) {
            a.low = b.low;
            a.lowY = b.lowY;
        }
        if (b.highY > a.highY) {
            a.high = b.high;
            a.highY = b.highY;
        }
        return a;
    }

    /// The samples' extremes over aligned blocks of 16, 32, 64, ... samples,
    /// so that a column of many samples is reduced in a few steps instead
    /// of one per sample. Left out when a power is not a number: the
    /// blocks would not compare as the samples one by one do.
    void buildBlocks()
    {
        m_blocks.clear();
        const int count = int(m_points.size());
        for (const QPointF& p : m_points) {
            if (std::isnan(p.y()))
                return;
        }
        std::vector<Extremes> level;
        const int size = 1 << SmallestBlockBits;
        for (int start = 0; start + size <= count; start += size) {
            Extremes e = extremesOf(start);
            for (int i = start + 1; i < start + size; ++i)
                take(e, i);
            level.push_back(e);
        }
        while (!level.empty()) {
            std::vector<Extremes> larger;
            for (std::size_t j = 0; j + 1 < level.size(); j += 2)
                larger.push_back(joined(level[j], level[j + 1]));
            m_blocks.push_back(std::move(level));
            level = std::move(larger);
        }
    }

    /// The first lowest and first highest of samples [begin, end].
    Extremes extremesBetween(int begin, int end) const
    {
        Extremes e = extremesOf(begin);
        int i = begin + 1;
        while (i <= end) {
            // The largest block that starts at i and ends by end: i's
            // alignment and the samples left bound its size, and a block
            // that starts at i lies inside the samples if any larger one does.
            const int left = end - i + 1;
            int bits = -1;
            if (left >= (1 << SmallestBlockBits) && (i & ((1 << SmallestBlockBits) - 1)) == 0) {
                const int aligned = i == 0 ? 31 : int(qCountTrailingZeroBits(quint32(i)));
                const int fits = 31 - int(qCountLeadingZeroBits(quint32(left)));
                bits = std::min({aligned, fits, SmallestBlockBits + int(m_blocks.size()) - 1});
                while (bits >= SmallestBlockBits
                       && std::size_t(i >> bits) >= m_blocks[std::size_t(bits - SmallestBlockBits)].size())
                    --bits;
            }
            if (bits < SmallestBlockBits) {
                take(e, i++);
                continue;
            }
            e = joined(e, m_blocks[std::size_t(bits - SmallestBlockBits)][std::size_t(i >> bits)]);
            i += 1 << bits;
        }
        return e;
    }

    static constexpr int SmallestBlockBits = 4;

    HighlightedTraceCurve* m_curve;
    int m_checkedElements = 0;
    bool m_oneRisingRun = false;
    /// The path's points, read without a call each while reducing.
    std::vector<QPointF> m_points;
    /// m_blocks[k]: the extremes of each aligned block of 2^(4 + k) points.
    std::vector<std::vector<Extremes>> m_blocks;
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
