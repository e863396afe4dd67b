// The trace curve drawn in the styled trace view: reduced to each pixel
// column's first, lowest, highest and last sample it lights the columns the
// path through every sample lights, each over the same height to within a
// pixel (but where Qt's joins of a path light pixels its lines do not); the
// A-B highlight lies on the curve between the cursors wherever the view sits
// and however far it is zoomed in.

#include "UiTestMain.h"

#include "LongTrace.h"

#include "corvane/lib/applet/otdr/OtdrModel.h"
#include "corvane/lib/trace/Trace.h"
#include "corvane/lib/trace/TraceListModel.h"
#include "corvane/lib/ui/widget/traceview/HighlightedTraceCurve.h"
#include "corvane/lib/ui/widget/traceview/PlotWidget.h"
#include "corvane/lib/ui/widget/traceview/TraceHighlighter.h"
#include "corvane/lib/ui/widget/traceview/TracePane.h"
#include "corvane/lib/ui/widget/traceview/TracePlot.h"
#include "corvane/lib/ui/widget/traceview/TraceView.h"
#include "corvane/lib/ui/widget/traceview/cursor/PlotCursor.h"
#include "corvane/lib/ui/widget/traceview/cursor/PlotCursors.h"
#include "stand-ins/tracegen/ScenarioTrace.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGraphicsPathItem>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QPaintEngine>
#include <QPainter>
#include <QSet>
#include <QSignalSpy>
#include <QStyleOptionGraphicsItem>
#include <QRegularExpression>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>

using namespace Corvane;

namespace {

// The shipped style sheet's curve colours.
const QRgb currentCurve = qRgb(0xff, 0xff, 0x40);
const QRgb highlighted = qRgb(0xff, 0x40, 0x40);

int count(const QImage& image, QRgb colour, const QRect& within = QRect())
{
    const QRect area = within.isNull() ? image.rect() : within & image.rect();
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            n += (image.pixel(x, y) | 0xff000000) == colour;
    }
    return n;
}

/// The rows of column @p x within @p area that show the current curve,
/// highlighted or not (or only @p only): its top and bottom, or (-1, -1)
/// when none does.
QPair<int, int> curveExtent(const QImage& image, int x, const QRect& area, QRgb only = 0)
{
    QPair<int, int> extent(-1, -1);
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const QRgb pixel = image.pixel(x, y) | 0xff000000;
        if (only ? pixel != only : pixel != currentCurve && pixel != highlighted)
            continue;
        if (extent.first < 0)
            extent.first = y;
        extent.second = y;
    }
    return extent;
}

/// The long trace, current and highlighted, over a second one 6 dB lower
/// that is shown but not current (unless left out), in the styled view.
struct LongTraces
{
    TraceListModel* source = new TraceListModel;
    std::unique_ptr<OtdrModel> model;
    std::unique_ptr<QWidget> holder;
    TraceView* view = nullptr;
    Trace* trace = nullptr;
    Trace* lower = nullptr;

    /// @p margin puts the view that far right and down in its window.
    LongTraces(const QString& units, const QSize& size, int margin = 0, bool second = true)
    {
        trace = new Trace;
        Tessary::Sim::fillTrace(longTraceScenario(), trace);
        lower = new Trace;
        Tessary::Sim::fillTrace(longTraceScenario(), lower);
        Trace::Data data = lower->data();
        for (float& sample : data)
            sample -= 6.0f;
        lower->setData(data);
        source->setDistanceUnits(units);
        source->append(trace);
        if (second)
            source->append(lower);
        else
            delete lower;
        model.reset(new OtdrModel(source));
        holder.reset(new QWidget);
        auto* layout = new QHBoxLayout(holder.get());
        layout->setContentsMargins(margin, margin, 0, 0);
        view = new TraceView(holder.get());
        layout->addWidget(view);
        holder->resize(size + QSize(margin, margin));
        view->setModel(model.get());
        if (second)
            view->tracesSelectionModel()->select(model->index(1, 0), QItemSelectionModel::Select);
        view->tracesSelectionModel()->setCurrentIndex(model->index(0, 0), QItemSelectionModel::Select);
    }
    ~LongTraces()
    {
        view->setModel(nullptr);
        holder.reset();
        model.reset();
        delete source;
    }
    bool show()
    {
        holder->show();
        return QTest::qWaitForWindowExposed(holder.get());
    }
    TracePlot* plot() const { return view->plot(); }
    QModelIndex cell(int row, int column) const { return model->index(row, column, view->currentCursorsRoot()); }
    void setCursors(qreal a, qreal b)
    {
        model->setData(cell(0, 0), a, Qt::EditRole);
        model->setData(cell(1, 0), b, Qt::EditRole);
    }
    void drawEverySample(bool every)
    {
        for (int i = 0; i < plot()->traceCount(); ++i)
            static_cast<HighlightedTraceCurve*>(plot()->paneAt(i)->curve())->setDrawsEverySample(every);
    }
    /// The device column of canvas x in the rendered holder.
    int column(qreal x) const
    {
        const QPointF scene = plot()->canvas()->mapToScene(QPointF(x, 0));
        return view->graphicsView()->viewport()->mapTo(holder.get(), view->graphicsView()->mapFromScene(scene)).x();
    }
    QRect windowOnImage() const
    {
        const QRectF scene = plot()->window()->mapRectToScene(plot()->window()->boundingRect());
        const QRect r = view->graphicsView()->mapFromScene(scene).boundingRect();
        return r.translated(view->graphicsView()->viewport()->mapTo(holder.get(), QPoint(0, 0)));
    }
    void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
};

/// Loads the shipped style sheet for one test and takes it away again.
struct ShippedLook
{
    bool loaded = false;
    ShippedLook()
    {
        QFile sheet(QStringLiteral(SHIPPED_STYLE_SHEET));
        loaded = sheet.open(QIODevice::ReadOnly);
        if (loaded)
            qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));
    }
    ~ShippedLook() { qApp->setStyleSheet(QString()); }
};

QString imageName(const char* test)
{
    return QStringLiteral("tracecurve/") + QLatin1String(test) + QLatin1Char('-')
        + QString(QLatin1String(QTest::currentDataTag())).replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("-"));
}

/// A paint device that keeps the paths drawn on it, untransformed, with
/// the world transform they were drawn with.
class PathRecorder : public QPaintDevice
{
    class Engine : public QPaintEngine
    {
    public:
        Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawPath(const QPainterPath& path) override { paths << path; }
        Type type() const override { return QPaintEngine::User; }
        QVector<QPainterPath> paths;
    };

public:
    explicit PathRecorder(const QSize& size) : m_size(size) {}
    QPaintEngine* paintEngine() const override { return &m_engine; }
    QVector<QPainterPath> paths() const { return m_engine.paths; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth: return m_size.width();
        case PdmHeight: return m_size.height();
        case PdmDepth: return 32;
        case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
        default: return 0;
        }
    }

private:
    QSize m_size;
    mutable Engine m_engine;
};

/// @p path stroked by QPainter with @p pen through @p toImage: as one path,
/// or (@p oneByOne) each of its lines alone.
QImage stroked(const QPainterPath& path, QPen pen, const QTransform& toImage, const QSize& size, bool oneByOne)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    pen.setColor(Qt::white);
    painter.setTransform(toImage);
    if (oneByOne) {
        pen.setCapStyle(Qt::FlatCap);
        painter.setPen(pen);
        QVector<QLineF> lines;
        for (int i = 1; i < path.elementCount(); ++i) {
            if (path.elementAt(i).isLineTo())
                lines << QLineF(path.elementAt(i - 1), path.elementAt(i));
        }
        painter.drawLines(lines);
    } else {
        painter.setPen(pen);
        painter.drawPath(path);
    }
    return image;
}

/// The columns of @p area where @p a and @p b differ.
QSet<int> differingColumns(const QImage& a, const QImage& b, const QRect& area)
{
    QSet<int> columns;
    for (int x = area.left(); x <= area.right(); ++x) {
        for (int y = area.top(); y <= area.bottom(); ++y) {
            if (a.pixel(x, y) != b.pixel(x, y)) {
                columns << x;
                break;
            }
        }
    }
    return columns;
}

} // namespace

class TestTraceCurve : public QObject
{
    Q_OBJECT

private slots:
    // Why the column comparison cannot be exact everywhere: drawn as one
    // path, Qt's hairline carries each line's last pixel and direction into
    // the next, and through a run of lines shorter than a pixel it lights
    // pixels that none of those lines lights by itself, even rows that no
    // sample reaches. Noise within one pixel row shows it.
    void qtPathStrokeLightsPixelsItsLinesDoNot()
    {
        QPainterPath path;
        quint32 seed = 12345;
        for (int i = 0; i < 15000; ++i) {
            seed = seed * 1103515245u + 12345u;
            const QPointF sample(2 + i * 0.002, 5.1 + 0.3 * ((seed >> 8) & 0xffff) / 65536.0);
            if (i == 0)
                path.moveTo(sample);
            else
                path.lineTo(sample);
        }
        QPen hairline(Qt::white, 1);
        hairline.setCosmetic(true);
        const QSize size(40, 12);
        const QImage whole = stroked(path, hairline, QTransform(), size, false);
        const QImage lines = stroked(path, hairline, QTransform(), size, true);
        int outsideRow = 0;
        int linesOutsideRow = 0;
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                outsideRow += y != 5 && whole.pixel(x, y) == qRgb(255, 255, 255);
                linesOutsideRow += y != 5 && lines.pixel(x, y) == qRgb(255, 255, 255);
            }
        }
        QImage shown(size.width() * 10, size.height() * 20 + 10, QImage::Format_RGB32);
        shown.fill(Qt::darkGray);
        QPainter painter(&shown);
        painter.drawImage(QRect(0, 0, size.width() * 10, size.height() * 10), whole);
        painter.drawImage(QRect(0, size.height() * 10 + 10, size.width() * 10, size.height() * 10), lines);
        painter.end();
        QDir().mkpath(Corvane::Test::imageDirectory() + QStringLiteral("/tracecurve"));
        shown.save(Corvane::Test::imageDirectory() + QStringLiteral("/tracecurve/qt-path-and-its-lines.png"));
        QVERIFY2(outsideRow > 0, "the path lights nothing outside the samples' row");
        QCOMPARE(linesOutsideRow, 0);
        QVERIFY(differingColumns(whole, lines, QRect(QPoint(3, 0), QPoint(size.width() - 1, size.height() - 1))).size() > 0);
    }

    void reducedCurveMatchesEverySampleByColumn_data()
    {
        QTest::addColumn<qreal>("zoom");
        QTest::addColumn<bool>("farEnd");
        QTest::addColumn<QString>("units");
        QTest::addColumn<bool>("spikes");
        QTest::addColumn<qreal>("shift"); // how far the window moves right, in window widths
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("steps"); // flat runs with steps between them
        const QSize small(500, 280);
        const QSize large(800, 480);
        QTest::newRow("fit-all") << 1.0 << false << "km" << false << 0.0 << small << false;
        QTest::newRow("fit-all with spikes") << 1.0 << false << "km" << true << 0.0 << small << false;
        QTest::newRow("fit-all in feet with spikes") << 1.0 << false << "ft" << true << 0.0 << small << false;
        QTest::newRow("10x") << 10.0 << false << "km" << false << 0.0 << small << false;
        QTest::newRow("10x with spikes") << 10.0 << false << "km" << true << 0.0 << small << false;
        QTest::newRow("10x in feet") << 10.0 << false << "ft" << false << 0.0 << small << false;
        QTest::newRow("10x far end with spikes") << 10.0 << true << "km" << true << 0.0 << small << false;
        QTest::newRow("100x") << 100.0 << false << "km" << false << 0.0 << small << false;
        QTest::newRow("100x with spikes") << 100.0 << false << "km" << true << 0.0 << small << false;
        QTest::newRow("100x far end") << 100.0 << true << "km" << false << 0.0 << small << false;
        QTest::newRow("100x far end with spikes") << 100.0 << true << "km" << true << 0.0 << small << false;
        QTest::newRow("100x far end in feet with spikes") << 100.0 << true << "ft" << true << 0.0 << small << false;
        // A key step away from fit-all: a zoom step is 1.2 times, a pan step
        // a twentieth of the window.
        QTest::newRow("zoom step") << 1.2 << false << "km" << false << 0.0 << small << false;
        QTest::newRow("zoom step with spikes") << 1.2 << false << "km" << true << 0.0 << small << false;
        QTest::newRow("zoom step in feet with spikes") << 1.2 << false << "ft" << true << 0.0 << small << false;
        QTest::newRow("two zoom steps far end with spikes") << 1.44 << true << "km" << true << 0.0 << small << false;
        QTest::newRow("zoom step far end in feet") << 1.2 << true << "ft" << false << 0.0 << small << false;
        QTest::newRow("pan step from fit-all") << 1.0 << false << "km" << false << 0.05 << small << false;
        QTest::newRow("pan step back from fit-all with spikes") << 1.0 << false << "km" << true << -0.05 << small << false;
        QTest::newRow("pan step from a zoom step in feet with spikes") << 1.2 << true << "ft" << true << 0.05 << small << false;
        QTest::newRow("fit-all, large, with spikes") << 1.0 << false << "km" << true << 0.0 << large << false;
        QTest::newRow("zoom step, large, in feet") << 1.2 << false << "ft" << false << 0.0 << large << false;
        QTest::newRow("pan step from a zoom step, large, far end with spikes") << 1.2 << true << "km" << true << 0.05 << large << false;
        QTest::newRow("flat runs and steps") << 1.0 << false << "km" << false << 0.0 << small << true;
        QTest::newRow("zoom step, flat runs and steps") << 1.2 << false << "km" << false << 0.0 << small << true;
        QTest::newRow("100x, flat runs and steps with spikes") << 100.0 << false << "km" << true << 0.0 << small << true;
        QTest::newRow("pan step, large, flat runs and steps in feet") << 1.0 << false << "ft" << false << 0.05 << large << true;
        // Fewer samples than pixel columns.
        QTest::newRow("1000x far end") << 1000.0 << true << "km" << false << 0.0 << small << false;
        QTest::newRow("1000x with spikes") << 1000.0 << false << "km" << true << 0.0 << small << false;
        QTest::newRow("10000x, flat runs and steps with spikes") << 10000.0 << false << "km" << true << 0.0 << large << true;
    }

    void reducedCurveMatchesEverySampleByColumn()
    {
        QFETCH(qreal, zoom);
        QFETCH(bool, farEnd);
        QFETCH(QString, units);
        QFETCH(bool, spikes);
        QFETCH(qreal, shift);
        QFETCH(QSize, size);
        QFETCH(bool, steps);
        ShippedLook look;
        QVERIFY(look.loaded);
        LongTraces t(units, size, 0, false);
        QVERIFY(t.show());
        t.view->fitAllTracesInView();
        const QRectF fit = t.plot()->viewportRect();
        const qreal width = fit.width() / zoom;
        const qreal left = (farEnd ? fit.right() - width : fit.center().x() - width / 2) + shift * width;
        const QRectF shown(left, fit.y(), width, fit.height());

        if (steps) {
            // The window's first half: three flat runs, each 3 dB below the
            // one before.
            const QRectF inTrace = t.plot()->canvas()->mapRectToItem(t.plot()->paneAt(0), shown);
            const int first = t.trace->indexOf(float(inTrace.left()));
            const int last = t.trace->indexOf(float(inTrace.right()));
            Trace::Data data = t.trace->data();
            const float level = data[first];
            const int run = std::max(1, (last - first) / 6);
            for (int k = 0; k < 3; ++k) {
                for (int i = first + k * run; i < first + (k + 1) * run && i < data.size(); ++i)
                    data[i] = level - 3.0f * float(k);
            }
            t.trace->setData(data);
        }
        if (spikes) {
            // One-sample spikes up and down on both edges of the window, in
            // its middle and at both ends of the trace.
            const QRectF inTrace = t.plot()->canvas()->mapRectToItem(t.plot()->paneAt(0), shown);
            const int first = t.trace->indexOf(float(inTrace.left()));
            const int last = t.trace->indexOf(float(inTrace.right()));
            Trace::Data data = t.trace->data();
            const int n = data.size();
            QList<int> at{0, n - 1, (first + last) / 2};
            for (int edge : {first, last}) {
                for (int d = -2; d <= 2; ++d)
                    at << edge + d;
            }
            int sign = 1;
            for (int i : at) {
                data[qBound(0, i, n - 1)] += 8.0f * float(sign);
                sign = -sign;
            }
            t.trace->setData(data);
        }
        t.plot()->setViewportRect(shown);
        // The highlight runs out of the window on the right.
        t.setCursors(shown.left() + 0.3 * width, shown.right() + 0.2 * width);
        t.settle();
        QCOMPARE(t.plot()->viewportRect(), shown);

        t.drawEverySample(true);
        const QImage every = Corvane::Test::renderImage(t.holder.get(), imageName("every"));
        t.drawEverySample(false);
        const QImage reduced = Corvane::Test::renderImage(t.holder.get(), imageName("reduced"));
        QCOMPARE(reduced.size(), every.size());
        const QRect window = t.windowOnImage() & every.rect();

        // Qt's aliased stroke of a path carries each line's last pixel and
        // direction on into the next line, so that a turn leaves no gap and
        // sets no pixel twice. Where the lines are shorter than a pixel, that
        // lights or leaves dark a pixel that the column's own lines do not
        // account for, and which one depends on where the path began (the
        // same samples drawn from a few columns further left can light
        // another pixel or none). Those are the columns where a drawing's
        // path differs from its lines drawn one by one; there a column that
        // differs is compared with the other drawing's column and its two
        // neighbours, a row more either way, and such columns stay few.
        auto* curve = static_cast<HighlightedTraceCurve*>(t.plot()->currentPane()->curve());
        QGraphicsPathItem* item = curve->pathItem();
        QGraphicsView* graphics = t.view->graphicsView();
        const QPoint origin = graphics->viewport()->mapTo(t.holder.get(), QPoint(0, 0));
        const QTransform toImage = item->deviceTransform(graphics->viewportTransform())
            * QTransform::fromTranslate(origin.x(), origin.y());
        PathRecorder recorder(every.size());
        {
            QPainter painter(&recorder);
            painter.setTransform(toImage);
            QStyleOptionGraphicsItem option;
            item->paint(&painter, &option, nullptr);
        }
        QCOMPARE(recorder.paths().size(), 1);
        const QPainterPath reducedPath = recorder.paths().first();
        QVERIFY2(reducedPath.elementCount() < item->path().elementCount() / 4,
                 qPrintable(QStringLiteral("%1 of %2").arg(reducedPath.elementCount()).arg(item->path().elementCount())));
        const QImage everyPath = stroked(item->path(), item->pen(), toImage, every.size(), false);
        QSet<int> joins = differingColumns(everyPath, stroked(item->path(), item->pen(), toImage, every.size(), true), window);
        joins += differingColumns(stroked(reducedPath, item->pen(), toImage, every.size(), false),
                                  stroked(reducedPath, item->pen(), toImage, every.size(), true), window);

        // Each column lit in one drawing is lit in the other, its top and
        // bottom lit rows within a pixel of the other's.
        QVector<QPair<int, int>> e, r;
        for (int x = window.left(); x <= window.right(); ++x) {
            e << curveExtent(every, x, window);
            r << curveExtent(reduced, x, window);
        }
        // The stroke drawn here is the view's: each curve pixel the view
        // shows is one of it (the view's window clips it, and cursors and
        // their labels lie over it).
        int curvePixels = 0;
        int strayed = 0;
        for (int y = window.top(); y <= window.bottom(); ++y) {
            for (int x = window.left(); x <= window.right(); ++x) {
                const QRgb pixel = every.pixel(x, y) | 0xff000000;
                if (pixel == currentCurve || pixel == highlighted) {
                    ++curvePixels;
                    strayed += everyPath.pixel(x, y) != qRgb(255, 255, 255);
                }
            }
        }
        QVERIFY2(curvePixels > 0 && strayed == 0, qPrintable(QStringLiteral("%1 of %2 curve pixels").arg(strayed).arg(curvePixels)));
        const auto near = [](const QVector<QPair<int, int>>& mine, const QVector<QPair<int, int>>& other, int i) {
            int top = INT_MAX;
            int bottom = INT_MIN;
            for (int j = std::max(0, i - 1); j <= std::min(int(other.size()) - 1, i + 1); ++j) {
                if (other[j].first >= 0) {
                    top = std::min(top, other[j].first);
                    bottom = std::max(bottom, other[j].second);
                }
            }
            return mine[i].first < 0 || (top != INT_MAX && mine[i].first >= top - 1 && mine[i].second <= bottom + 1);
        };
        QStringList faults;
        int lit = 0;
        int loose = 0;
        for (int i = 0; i < e.size(); ++i) {
            const int x = window.left() + i;
            lit += r[i].first >= 0;
            const bool same = (e[i].first < 0) == (r[i].first < 0)
                && (e[i].first < 0 || (std::abs(e[i].first - r[i].first) <= 1 && std::abs(e[i].second - r[i].second) <= 1));
            if (same)
                continue;
            if (joins.contains(x) && near(e, r, i) && near(r, e, i)) {
                ++loose;
                continue;
            }
            faults << QStringLiteral("column %1: rows %2 to %3 through every sample, %4 to %5 reduced%6")
                          .arg(x).arg(e[i].first).arg(e[i].second).arg(r[i].first).arg(r[i].second)
                          .arg(joins.contains(x) ? QStringLiteral(" (a join column)") : QString());
        }
        qInfo("%d columns, %d where a path's joins light other pixels than its lines, %d of them differing",
              int(e.size()), int(joins.size()), loose);
        QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("%1 columns: ").arg(faults.size()) + faults.mid(0, 4).join(QStringLiteral("; "))));
        QVERIFY2(loose * 50 <= e.size(), qPrintable(QStringLiteral("%1 of %2 columns differ").arg(loose).arg(e.size())));
        // The curve crosses the window, and the highlight is on it.
        QVERIFY2(lit > window.width() / 2, qPrintable(QStringLiteral("%1 of %2 columns lit").arg(lit).arg(window.width())));
        QVERIFY2(count(reduced, highlighted, window) > 20, qPrintable(QString::number(count(reduced, highlighted, window))));
    }

    // The mask goes where the curve is drawn: with the view away from its
    // window's corner, its plot window moved by the axes, zoomed so far that
    // the curve is hundreds of thousands of pixels wide.
    void highlightLiesBetweenTheCursors_data()
    {
        QTest::addColumn<qreal>("zoom");
        QTest::addColumn<bool>("farEnd");
        QTest::addColumn<int>("margin");
        QTest::addColumn<qreal>("b"); // B's place across the window
        QTest::newRow("fit-all") << 1.0 << false << 0 << 0.6;
        QTest::newRow("fit-all, B past the right edge") << 1.0 << false << 0 << 1.2;
        QTest::newRow("fit-all, view moved") << 1.0 << false << 23 << 0.6;
        QTest::newRow("10x, view moved") << 10.0 << false << 23 << 0.6;
        QTest::newRow("10x, B past the right edge") << 10.0 << false << 0 << 1.2;
        QTest::newRow("100x") << 100.0 << false << 0 << 0.6;
        QTest::newRow("100x far end") << 100.0 << true << 0 << 0.6;
        QTest::newRow("100x far end, B on the right edge") << 100.0 << true << 0 << 1.0;
        QTest::newRow("1000x far end, view moved") << 1000.0 << true << 23 << 0.6;
    }

    void highlightLiesBetweenTheCursors()
    {
        QFETCH(qreal, zoom);
        QFETCH(bool, farEnd);
        QFETCH(int, margin);
        QFETCH(qreal, b);
        ShippedLook look;
        QVERIFY(look.loaded);
        LongTraces t(QStringLiteral("km"), QSize(500, 280), margin);
        QVERIFY(t.show());
        t.view->fitAllTracesInView();
        const QRectF fit = t.plot()->viewportRect();
        const qreal width = fit.width() / zoom;
        const qreal left = farEnd ? fit.right() - width : fit.center().x() - width / 2;
        t.plot()->setViewportRect(QRectF(left, fit.y(), width, fit.height()));
        t.setCursors(left + 0.3 * width, left + b * width);
        t.settle();
        const QImage image = Corvane::Test::renderImage(t.holder.get(), imageName("highlight"));

        const QRect window = t.windowOnImage();
        const int from = t.column(t.plot()->plotCursors()->leftPane()->mainCursor()->value());
        const int to = std::min(t.column(t.plot()->plotCursors()->rightPane()->mainCursor()->value()), window.right());
        QVERIFY2(from > window.left() + 10 && to - from > 50,
                 qPrintable(QStringLiteral("%1 to %2 in %3 to %4").arg(from).arg(to).arg(window.left()).arg(window.right())));
        int inside = 0;
        int outside = 0;
        int curveOutside = 0;
        for (int y = window.top(); y <= window.bottom(); ++y) {
            for (int x = window.left(); x <= window.right(); ++x) {
                const QRgb pixel = image.pixel(x, y) | 0xff000000;
                const bool between = x >= from - 1 && x <= to + 1;
                if (pixel == highlighted)
                    ++(between ? inside : outside);
                else if (pixel == currentCurve && !between)
                    ++curveOutside;
            }
        }
        QVERIFY2(outside == 0, qPrintable(QStringLiteral("%1 highlighted pixels outside A-B").arg(outside)));
        QVERIFY2(inside > (to - from) / 2, qPrintable(QStringLiteral("%1 highlighted pixels in A-B").arg(inside)));
        QVERIFY2(curveOutside > 20, qPrintable(QStringLiteral("%1 curve pixels outside A-B").arg(curveOutside)));
        // The highlight colour covers the curve up to both cursors, or up
        // to the window's edge.
        QVERIFY(count(image, highlighted, QRect(QPoint(from - 1, window.top()), QPoint(from + 4, window.bottom()))) > 0);
        QVERIFY(count(image, highlighted, QRect(QPoint(to - 4, window.top()), QPoint(to + 1, window.bottom()))) > 0);
    }

    // A trace announces a change of its samples from the thread that made
    // it, so the pane's rebuild may still be queued when the trace goes (a
    // test's trace discarded meanwhile): the pane then holds no trace and
    // its curve draws nothing of it.
    void aTraceGoneBeforeItsQueuedRebuildIsNotDrawn()
    {
        LongTraces t(QStringLiteral("km"), QSize(500, 280), 0);
        QVERIFY(t.show());
        TracePane* pane = t.plot()->currentPane();
        QVERIFY(pane && pane->curve());
        auto* trace = new Trace;
        Tessary::Sim::FiberScenario fibre;
        fibre.lengthKm = 2.0;
        fibre.sampleSpacingM = 2.0;
        Tessary::Sim::fillTrace(fibre, trace, false);
        QVERIFY(!trace->isEmpty());
        pane->setTrace(trace);
        QVERIFY(!pane->curve()->boundingRect().isEmpty());
        QSignalSpy rebuilt(pane, &TracePane::curveChanged);
        QVERIFY(QMetaObject::invokeMethod(pane, "rebuildCurve", Qt::QueuedConnection));
        delete trace;
        QTRY_COMPARE(rebuilt.count(), 1);
        QCOMPARE(pane->trace(), nullptr);
    }

    // The highlighter draws each pixel of the curve once: as the curve
    // draws it without the highlighter, recoloured inside the highlighted
    // rectangle (the section between the cursors, shown here without
    // their lines), whether the curve fills the window or reaches past it.
    void highlighterRecoloursTheCurveAsItIsDrawn_data()
    {
        QTest::addColumn<qreal>("zoom");
        QTest::addColumn<qreal>("a"); // A's and B's places across the window
        QTest::addColumn<qreal>("b");
        QTest::newRow("fit-all") << 1.0 << 0.3 << 0.6;
        QTest::newRow("fit-all, B past the right edge") << 1.0 << 0.3 << 1.2;
        QTest::newRow("fit-all, A past the left edge") << 1.0 << -0.2 << 0.5;
        QTest::newRow("fit-all, A and B apart") << 1.0 << 0.01 << 0.99;
        QTest::newRow("fit-all, no section shown") << 1.0 << 1.2 << 1.4;
        QTest::newRow("100x") << 100.0 << 0.3 << 0.6;
    }

    void highlighterRecoloursTheCurveAsItIsDrawn()
    {
        QFETCH(qreal, zoom);
        QFETCH(qreal, a);
        QFETCH(qreal, b);
        ShippedLook look;
        QVERIFY(look.loaded);
        LongTraces t(QStringLiteral("km"), QSize(500, 280), 0, false);
        QVERIFY(t.show());
        t.view->fitAllTracesInView();
        const QRectF fit = t.plot()->viewportRect();
        const qreal width = fit.width() / zoom;
        const qreal left = fit.center().x() - width / 2;
        t.plot()->setViewportRect(QRectF(left, fit.y(), width, fit.height()));
        t.setCursors(left + a * width, left + b * width);
        // The cursors' lines would cover the section's edges.
        t.plot()->plotCursors()->hide();
        t.settle();
        QGraphicsEffect* effect = t.plot()->currentPane()->curve()->graphicsEffect();
        auto* highlighter = qobject_cast<TraceHighlighter*>(effect);
        QVERIFY(highlighter);
        const QImage drawn = Corvane::Test::renderImage(t.holder.get(), imageName("recoloured"));
        highlighter->setEnabled(false);
        t.settle();
        const QImage plain = Corvane::Test::renderImage(t.holder.get(), imageName("plain"));
        highlighter->setEnabled(true);

        const QRect mask = highlighter->maskRect().translated(t.windowOnImage().topLeft());
        QImage expected = plain.convertToFormat(QImage::Format_RGB32);
        int recoloured = 0;
        for (int y = mask.top(); y <= mask.bottom(); ++y) {
            for (int x = mask.left(); x <= mask.right(); ++x) {
                if ((expected.pixel(x, y) | 0xff000000) == currentCurve) {
                    expected.setPixel(x, y, highlighted);
                    ++recoloured;
                }
            }
        }
        QCOMPARE(recoloured > 0, b < 1.0 || a < 1.0);
        QVERIFY(count(expected, currentCurve) > 20);
        const QImage actual = drawn.convertToFormat(QImage::Format_RGB32);
        QCOMPARE(actual.size(), expected.size());
        int differing = 0;
        QPoint first(-1, -1);
        for (int y = 0; y < actual.height(); ++y) {
            for (int x = 0; x < actual.width(); ++x) {
                if (actual.pixel(x, y) != expected.pixel(x, y)) {
                    if (differing++ == 0)
                        first = QPoint(x, y);
                }
            }
        }
        QVERIFY2(differing == 0, qPrintable(QStringLiteral("%1 pixels differ, the first at (%2, %3)")
                                                .arg(differing).arg(first.x()).arg(first.y())));
    }
};

CORVANE_UI_TEST_MAIN(TestTraceCurve)
#include "tst_tracecurve.moc"
