// The plot frame: viewport and canvas transform, layout and gutters, the
// axes with their marks and labels, and the grid that copies the marks;
// rendered into test-images/ as the reviewer sees them.

#include "UiTestMain.h"

#include "corvane/lib/ui/widget/traceview/PlotAxis.h"
#include "corvane/lib/ui/widget/traceview/PlotGrid.h"
#include "corvane/lib/ui/widget/traceview/PlotWidget.h"

#include <QGraphicsLineItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTransform>
#include <QGraphicsView>
#include <QPointer>
#include <QSignalSpy>

#include <cmath>
#include <memory>

using Corvane::AxisMark;
using Corvane::AxisMarks;
using Corvane::GridPane;
using Corvane::HorizontalAxis;
using Corvane::PlotAxes;
using Corvane::PlotGrid;
using Corvane::PlotWidget;
using Corvane::VerticalAxis;

namespace {

// The tolerance is relative for large values and absolute below 1. At the default, 500 and
// 500.0004 are near because 5e-4 is allowed, and 0 and 5e-7 are near because 1e-6 is. A NaN on
// either side is never near.
bool near(qreal a, qreal b, qreal tolerance = 1e-6)
{
    return std::fabs(a - b) <= tolerance * std::max<qreal>(1, std::max(std::fabs(a), std::fabs(b)));
}

// Position and size are compared one by one, each against its own magnitude, so a small offset is
// not excused by a large width.
bool near(const QRectF& a, const QRectF& b, qreal tolerance = 1e-6)
{
    return near(a.x(), b.x(), tolerance) && near(a.y(), b.y(), tolerance) && near(a.width(), b.width(), tolerance)
        && near(a.height(), b.height(), tolerance);
}

// Gives the failure messages the actual rectangle, which a bare near() check would not show.
QString text(const QRectF& r)
{
    return QStringLiteral("(%1, %2, %3 x %4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

/// A plot in a scene shown one to one by a view without frame or scroll
/// bars, the view's top-left at the scene's origin.
struct Frame
{
    // The scene is declared before the view because the view is built on it, and so the view is
    // also destroyed first.
    QGraphicsScene scene;
    QGraphicsView view{&scene};
    // The scene owns the plot once the constructor has added it, and deletes it with itself.
    PlotWidget* plot = new PlotWidget;

    explicit Frame(const QSizeF& size = QSizeF(500, 280))
    {
        view.setFrameShape(QFrame::NoFrame);
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setAlignment(Qt::AlignLeft | Qt::AlignTop);
        view.setBackgroundBrush(Qt::white);
        scene.addItem(plot);
        resize(size);
    }

    // Plot, scene rectangle and view change together. A fixed scene rectangle from the origin
    // keeps items that reach outside the plot from shifting the view, so scene coordinates stay
    // equal to view pixels.
    void resize(const QSizeF& size)
    {
        plot->resize(size);
        scene.setSceneRect(QRectF(QPointF(0, 0), size));
        view.resize(size.toSize());
        settle();
    }

    /// Runs the layout passes the axes' new sizes asked for.
    void settle()
    {
        // Layout requests are posted events, and handling one can post another, so a single pass
        // may stop short of the final geometry. Five is a fixed bound, not a check that the layout
        // has come to rest.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    // Both accessors go through axes(), so they must not be called after setPlotAxes(nullptr).
    HorizontalAxis* horizontal() const { return plot->axes()->horizontal(); }
    VerticalAxis* vertical() const { return plot->axes()->vertical(); }

    /// Widens the plot until the horizontal axis is @p width pixels long.
    void setHorizontalAxisWidth(qreal width)
    {
        // Adds what the axis lacks to the plot: with 470 pixels reached and 500 wanted, the plot
        // grows by 30. The new layout can change what the other parts take, hence the repeats. It
        // gives up silently after four, so a test that needs the exact width should check it
        // afterwards.
        for (int i = 0; i < 4 && !near(horizontal()->size().width(), width); ++i)
            resize(QSizeF(plot->size().width() + width - horizontal()->size().width(), plot->size().height()));
    }

    /// The viewport as the window shows it: the canvas rectangle that maps
    /// onto the window's rectangle.
    QRectF shownRect() const
    {
        // Works from the canvas's real transform instead of the stored viewportRect(), so the two
        // can be checked against each other. It relies on the canvas's parent coordinates being
        // those of the window.
        return plot->canvas()->mapRectFromParent(plot->window()->boundingRect());
    }

    // Marks without a label are skipped, so the list can be shorter than the mark count. By
    // default hidden labels are listed too; with visibleOnly, a label under a hidden parent also
    // drops out.
    QStringList labels(const AxisMarks* marks, bool visibleOnly = false) const
    {
        QStringList texts;
        for (int i = 0; i < marks->count(); ++i) {
            const QGraphicsSimpleTextItem* label = marks->at(i)->label();
            if (label && (!visibleOnly || label->isVisible()))
                texts << label->text();
        }
        return texts;
    }

    /// Every item below the plot, to show that a rebuild made or deleted none.
    QSet<QGraphicsItem*> items() const
    {
        // Walks the tree with a work list and collects addresses. Two snapshots compare equal
        // regardless of the order in which children are stored.
        QSet<QGraphicsItem*> all;
        QList<QGraphicsItem*> todo{plot};
        while (!todo.isEmpty()) {
            QGraphicsItem* item = todo.takeLast();
            all.insert(item);
            todo += item->childItems();
        }
        return all;
    }
};

/// Whether @p colour appears within one pixel of @p at.
bool colourNear(const QImage& image, QPoint at, QColor colour)
{
    // The nine pixels around the point allow for a line that lands one pixel off after rounding.
    for (int dx = -1; dx <= 1; ++dx) {
        for (int dy = -1; dy <= 1; ++dy) {
            const QPoint p = at + QPoint(dx, dy);
            // The bounds test comes first because pixel() needs a valid position. The colour must
            // match exactly, so a line blended with its background does not count.
            if (image.rect().contains(p) && QColor(image.pixel(p)) == colour)
                return true;
        }
    }
    return false;
}

// Canvas y grows downwards, so the values 0 to 35 lie at y from 0 up to -35.
const QRectF tenKilometres(0, -35, 10, 35);
// By name this is the SVG light grey, 211 in each channel, and not Qt::lightGray, which is 192.
const QColor majorGrey(QStringLiteral("lightGray"));

} // namespace

// Each test builds its own plot, so a viewport, font or spacing set in one does not reach the
// next.
class TestPlotWidget : public QObject
{
    Q_OBJECT

private slots:
    void viewport()
    {
        Frame f;
        QSignalSpy changed(f.plot, SIGNAL(viewportChanged(QRectF)));
        f.plot->setViewportRect(tenKilometres);
        QCOMPARE(changed.count(), 1);
        QVERIFY2(near(f.shownRect(), tenKilometres), qPrintable(text(f.shownRect())));

        const QTransform transform = f.plot->viewportTransform();
        // An empty width, a negative height and a change too small to matter are all ignored: the
        // third rectangle differs by only 1e-6 in width and 3.5e-6 in height. None may emit the
        // signal or touch the transform.
        for (const QRectF& ignored : {QRectF(0, 0, 0, 10), QRectF(0, 0, 10, -1),
                                      QRectF(0, -35, 10 * (1 + 1e-7), 35 * (1 - 1e-7))}) {
            f.plot->setViewportRect(ignored);
            QCOMPARE(f.plot->viewportRect(), tenKilometres);
        }
        QCOMPARE(changed.count(), 1);
        QCOMPARE(f.plot->viewportTransform(), transform);

        // An equal transform changes nothing either; another one moves the
        // viewport with it.
        f.plot->setViewportTransform(transform);
        QCOMPARE(changed.count(), 1);
        // translate() acts before the scaling already in the transform, so -1 is one canvas unit
        // and not one pixel. The content moves left by one, which means the viewport moves right
        // to start at 1.
        f.plot->setViewportTransform(QTransform(transform).translate(-1, 0));
        QCOMPARE(changed.count(), 2);
        QVERIFY2(near(f.plot->viewportRect(), tenKilometres.translated(1, 0)), qPrintable(text(f.plot->viewportRect())));

        // After a resize the same canvas rectangle fills the new window.
        f.plot->setViewportRect(tenKilometres);
        // Kept to prove that the resize really changed the window; otherwise the checks after it
        // would hold trivially.
        const QSizeF before = f.plot->window()->size();
        f.resize(QSizeF(420, 200));
        QVERIFY(f.plot->window()->size() != before);
        QCOMPARE(f.plot->viewportRect(), tenKilometres);
        QVERIFY2(near(f.shownRect(), tenKilometres, 1e-5), qPrintable(text(f.shownRect())));
    }

    void canvasUnits()
    {
        Frame f;
        f.plot->setViewportRect(QRectF(0, -5, 10, 35));
        auto* scale = new QGraphicsScale(f.plot->canvas());
        // Halving the canvas's x units makes the same span count double: 10 / 0.5 = 20. The y
        // range stays at 35.
        scale->setXScale(0.5);
        f.plot->canvas()->setTransformations({scale});
        // The plot is told after the new list is in place, so that it works out its viewport from
        // the new units.
        f.plot->invalidateCanvasTransformations();
        QVERIFY2(near(f.plot->viewportRect(), QRectF(0, -5, 20, 35)), qPrintable(text(f.plot->viewportRect())));
        // The list has no net effect: the new viewport fills the window.
        QVERIFY2(near(f.shownRect(), QRectF(0, -5, 20, 35), 1e-5), qPrintable(text(f.shownRect())));
        // The axis must follow too: its last major mark now reads 20 instead of 10.
        QVERIFY(near(f.horizontal()->majorMarks()->last()->label()->text().toDouble(), 20));
    }

    void pixelMapping()
    {
        // Without a scene there is no view to define a pixel, and the mapping answers 0 instead of
        // failing.
        PlotWidget alone;
        alone.resize(500, 280);
        alone.setViewportRect(tenKilometres);
        QCOMPARE(alone.mapHorizontalPixelsToCanvas(50), 0.0);

        QGraphicsScene scene;
        // Being in a scene is not enough: with no view showing it, the answer is still 0.
        auto* unseen = new PlotWidget;
        scene.addItem(unseen);
        unseen->resize(500, 280);
        QCOMPARE(unseen->mapVerticalPixelsToCanvas(50), 0.0);

        Frame f;
        f.plot->setViewportRect(tenKilometres);
        // The view is one to one, so a window pixel is a screen pixel. In a window 400 pixels
        // wide, 50 pixels would be 50 * 10 / 400 = 1.25 canvas units.
        const qreal perPixel = tenKilometres.width() / f.plot->window()->size().width();
        QVERIFY(near(f.plot->mapHorizontalPixelsToCanvas(50), 50 * perPixel, 1e-5));
        const qreal perRow = tenKilometres.height() / f.plot->window()->size().height();
        QVERIFY(near(f.plot->mapVerticalPixelsToCanvas(20), 20 * perRow, 1e-5));
    }

    void gutters_data()
    {
        // The first column is the number passed in, the second the gutter expected to change. The
        // last two rows show numbers outside 0 to 3 falling back to left. Right has no row here;
        // images() checks its width against the units label.
        QTest::addColumn<int>("gutter");
        QTest::addColumn<int>("sized"); // 0 left, 1 right, 2 top, 3 bottom
        QTest::newRow("left") << 0 << 0;
        QTest::newRow("top") << 2 << 2;
        QTest::newRow("bottom") << 3 << 3;
        QTest::newRow("7 means left") << 7 << 0;
        QTest::newRow("-1 means left") << -1 << 0;
    }

    void gutters()
    {
        QFETCH(int, gutter);
        QFETCH(int, sized);
        Frame f;
        f.plot->setViewportRect(tenKilometres);
        f.settle();
        // Measured after settling, so that the later difference is due to the gutter alone.
        const QSizeF window = f.plot->window()->size();
        f.plot->setGutterSize(gutter, 12);
        f.settle();
        // The order must match the numbers in the "sized" column, as it is indexed by them.
        QGraphicsWidget* gutters[] = {f.plot->leftGutter(), f.plot->rightGutter(), f.plot->topGutter(),
                                      f.plot->bottomGutter()};
        // Left and right gutters, 0 and 1, are sized by width; top and bottom, 2 and 3, by height.
        const bool across = sized < 2;
        QGraphicsWidget* g = gutters[sized];
        // Equal minimum and maximum pin the gutter, so the layout can neither stretch nor squeeze
        // it.
        QCOMPARE(across ? g->minimumWidth() : g->minimumHeight(), 12.0);
        QCOMPARE(across ? g->maximumWidth() : g->maximumHeight(), 12.0);
        // The window gives up the room.
        QCOMPARE(across ? window.width() - f.plot->window()->size().width()
                        : window.height() - f.plot->window()->size().height(),
                 12.0);
        // The smaller window still shows the whole viewport: the canvas is rescaled, not cropped.
        QVERIFY(near(f.shownRect(), tenKilometres, 1e-5));
    }

    void replacingAxesAndGrid()
    {
        Frame f;
        QPointer<PlotAxes> axes = f.plot->axes();
        QPointer<HorizontalAxis> horizontal = axes->horizontal();
        QPointer<PlotGrid> grid = f.plot->grid();
        // Setting the object already in place must not delete it, as replacing it by another
        // would.
        f.plot->setPlotAxes(axes);
        f.plot->setPlotGrid(grid);
        QVERIFY(axes && grid);

        // Removing the grid deletes it at once. The same holds for the axes below, and the
        // horizontal axis goes with its container.
        f.plot->setPlotGrid(nullptr);
        QVERIFY(grid.isNull());
        QVERIFY(!f.plot->grid());
        f.plot->setPlotAxes(nullptr);
        QVERIFY(axes.isNull());
        QVERIFY(horizontal.isNull());
        QVERIFY(!f.plot->axes());
        f.plot->setViewportRect(tenKilometres); // refreshes without axes or grid

        auto* newGrid = new PlotGrid(f.plot);
        f.plot->setPlotGrid(newGrid);
        // A z value of -1 draws the grid beneath siblings at the default 0.
        QCOMPARE(newGrid->zValue(), -1.0);
        auto* newAxes = new PlotAxes(f.plot);
        f.plot->setPlotAxes(newAxes);
        f.plot->setViewportRect(QRectF(0, -30, 10, 30));
        f.settle();
        // Axes and grid put in later work like the first ones: steps of 1 from 0 to 10 give 11
        // marks, and the new grid has a line for each.
        QCOMPARE(newAxes->horizontal()->majorMarks()->count(), 11);
        QCOMPARE(newGrid->vertical(PlotGrid::Major)->lineCount(), 11);
        QVERIFY(near(f.shownRect(), QRectF(0, -30, 10, 30), 1e-5));
    }

    void round_data()
    {
        // Steps are 1, 2 or 5 times a power of ten, and a value halfway between two goes to the
        // smaller: 1.5 lies between 1 and 2, 3.5 between 2 and 5, 7.5 between 5 and 10. The sign
        // is kept, so -35, which is 3.5 times ten, becomes -20.
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("nice");
        QTest::newRow("1.5 ties to 1") << 1.5 << 1.0;
        QTest::newRow("3.5 ties to 2") << 3.5 << 2.0;
        QTest::newRow("7.5 ties to 5") << 7.5 << 5.0;
        QTest::newRow("8 is 10") << 8.0 << 10.0;
        QTest::newRow("0.15") << 0.15 << 0.1;
        QTest::newRow("negative") << -35.0 << -20.0;
        QTest::newRow("no step") << 1e-6 << 0.0;
    }

    void round()
    {
        QFETCH(double, x);
        QFETCH(double, nice);
        Frame f;
        QVERIFY(near(f.horizontal()->round(x), nice));
    }

    void labels_data()
    {
        // Accumulated steps can end just short of a round number, and the label must not show
        // that. The carry may cross the decimal point, as from 99.99999999 to 100, and negative
        // values go away from zero, as from -1.9999999 to -2. Real fractions such as 17.25 stay
        // whole.
        QTest::addColumn<bool>("vertical");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("label");
        QTest::newRow("run of nines") << false << 2.9999998 << "3";
        QTest::newRow("tenth") << false << 0.1 << "0.1";
        QTest::newRow("half") << false << 12.5 << "12.5";
        QTest::newRow("hundred") << false << 100.0 << "100";
        QTest::newRow("negative run of nines") << false << -0.4999999 << "-0.5";
        QTest::newRow("nines up to the point") << false << 99.99999999 << "100";
        QTest::newRow("negative nines up to the point") << false << -1.9999999 << "-2";
        QTest::newRow("vertical nines") << true << -9.9999999 << "-10";
        // The vertical mark prints its value with the sign it was given. The upward reading
        // checked in marksOverTenKilometres() therefore does not come from the mark.
        QTest::newRow("vertical") << true << 17.25 << "17.25";
    }

    void labels()
    {
        QFETCH(bool, vertical);
        QFETCH(double, value);
        QFETCH(QString, label);
        std::unique_ptr<AxisMark> mark;
        if (vertical)
            mark.reset(new Corvane::VerticalAxisMark(AxisMark::MajorMark, nullptr));
        else
            mark.reset(new Corvane::HorizontalAxisMark(AxisMark::MajorMark, nullptr));
        // The label is set before the value because setValue() is what fills in its text.
        mark->setLabel(new QGraphicsSimpleTextItem);
        mark->setValue(value);
        QCOMPARE(mark->label()->text(), label);
        // With this flag the text keeps its size and proportions however the canvas is scaled.
        QVERIFY(mark->label()->flags() & QGraphicsItem::ItemIgnoresTransformations);
    }

    void marksOverTenKilometres()
    {
        Frame f(QSizeF(560, 280));
        f.plot->setViewportRect(tenKilometres);
        // The step follows from the axis's width, so exactly 500 pixels is needed for the counts
        // and positions below.
        f.setHorizontalAxisWidth(500);
        QCOMPARE(f.horizontal()->size().width(), 500.0);
        const AxisMarks* major = f.horizontal()->majorMarks();
        const AxisMarks* minor = f.horizontal()->minorMarks();
        // Ten divisions of 50 pixels give a step of 1 and marks at both ends, hence 11. Each of
        // the ten intervals holds four minor marks, at 0.2, 0.4, 0.6 and 0.8, which makes 40.
        QCOMPARE(major->count(), 11);
        QCOMPARE(minor->count(), 40);
        QCOMPARE(f.labels(major), (QStringList{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}));
        // Step 1 is 50 pixels, the minor step 0.2 is 10.
        for (int i = 0; i < major->count(); ++i)
            QVERIFY(near(major->at(i)->pos().x(), 50.0 * i, 1e-4));
        QVERIFY(near(minor->at(0)->pos().x(), 10, 1e-4));
        // The first four minor marks are at 10, 20, 30 and 40. The place at 50 belongs to a major
        // mark, so the fifth minor mark is at 60.
        QVERIFY(near(minor->at(4)->pos().x(), 60, 1e-4));
        // The power axis over 0 to 35 dB reads upwards.
        const QStringList power = f.labels(f.vertical()->majorMarks());
        // Marks are listed from the top of the axis down, starting at the smallest canvas y, -35,
        // which is labelled 35.
        QCOMPARE(power, (QStringList{"35", "30", "25", "20", "15", "10", "5", "0"}));
        // The grid lines sit on the marks: same count, same places.
        const GridPane* vertical = f.plot->grid()->vertical(PlotGrid::Major);
        QCOMPARE(vertical->lineCount(), 11);
        QCOMPARE(f.plot->grid()->vertical(PlotGrid::Minor)->lineCount(), 40);
        // Mark and line have different parents, so their own positions cannot be compared; scene
        // coordinates can.
        const QPointF markInScene = major->at(3)->scenePos();
        QVERIFY(near(vertical->lines().at(3)->scenePos().x(), markInScene.x(), 1e-4));
        QCOMPARE(f.plot->grid()->horizontal(PlotGrid::Major)->lineCount(), f.vertical()->majorMarks()->count());
    }

    void overlappingLabels()
    {
        Frame f(QSizeF(560, 280));
        f.plot->setViewportRect(tenKilometres);
        f.setHorizontalAxisWidth(500);
        HorizontalAxis* axis = f.horizontal();
        // Each label reaches over its next two: the longest run is 2.
        axis->setMinimumLabelSpacing(120);
        QCOMPARE(axis->countOverlaps(0), 2);
        QCOMPARE(axis->countOverlaps(9), 0); // the last label never counts
        axis->setOverlappingLabelsAllowed(false);
        // With a longest run of 2, every third label stays. The 10 falls between the steps and is
        // hidden as well.
        QCOMPARE(f.labels(axis->majorMarks(), true), (QStringList{"0", "3", "6", "9"}));
        // A refresh must come to the same choice and not start from the labels hidden last time.
        f.plot->refresh();
        QCOMPARE(f.labels(axis->majorMarks(), true), (QStringList{"0", "3", "6", "9"}));
        axis->setOverlappingLabelsAllowed(true);
        QCOMPARE(f.labels(axis->majorMarks(), true).size(), 11);

        // Without overlaps the last label is still hidden when it sticks
        // out past the axis's end.
        axis->setMinimumLabelSpacing(0);
        axis->setOverlappingLabelsAllowed(false);
        // The step is still 1, and on an axis 500 pixels long the last mark lies at about 499.95,
        // so its label reaches past the end. Only that one is hidden, leaving 10.
        f.plot->setViewportRect(QRectF(0, -35, 10.001, 35)); // the last mark at the very end
        QVERIFY(!axis->majorMarks()->last()->label()->isVisible());
        QCOMPARE(f.labels(axis->majorMarks(), true).size(), 10);
    }

    void noMarks()
    {
        Frame f;
        f.plot->setViewportRect(tenKilometres);
        GridPane* vertical = f.plot->grid()->vertical(PlotGrid::Major);
        QCOMPARE(vertical->lineCount(), 11);

        // A viewport too narrow for a step: no marks, the lines parked.
        f.plot->setViewportRect(QRectF(0, -35, 1e-5, 35));
        QVERIFY(f.horizontal()->majorMarks()->isEmpty());
        QVERIFY(f.horizontal()->minorMarks()->isEmpty());
        QCOMPARE(vertical->lineCount(), 0);
        // Lines that lose their mark are hidden and kept as spares, so the pane still holds all 11
        // and can use them again.
        QCOMPARE(vertical->spareLineCount(), 11);
        for (QGraphicsItem* child : vertical->childItems())
            QVERIFY(!child->isVisible());

        // A resize while parked, then the marks return: the lines come back
        // at the new full length.
        f.resize(QSizeF(500, 220));
        f.plot->setViewportRect(tenKilometres);
        QCOMPARE(vertical->lineCount(), 11);
        for (Corvane::AbstractGridLine* line : vertical->lines()) {
            QVERIFY(line->isVisible());
            // Spares missed the resize, so each must take the pane's present height when it is
            // brought back.
            QCOMPARE(line->line()->line().length(), vertical->size().height());
        }

        // An axis shorter than one division has no marks either.
        f.resize(QSizeF(60, 220));
        // Makes sure the plot is narrow enough for the case to arise, and prints the width if the
        // layout ever leaves more room.
        QVERIFY2(f.horizontal()->size().width() < 50, qPrintable(QString::number(f.horizontal()->size().width())));
        QVERIFY(f.horizontal()->majorMarks()->isEmpty());
        QCOMPARE(vertical->lineCount(), 0);
    }

    void rebuildsMakeNoItems()
    {
        Frame f;
        f.plot->setViewportRect(tenKilometres);
        // Taken after the first viewport is set, when the marks, labels and lines already exist.
        // The later viewports need equally many, so a rebuild has to reuse them.
        const QSet<QGraphicsItem*> before = f.items();
        const int majors = f.horizontal()->majorMarks()->count();
        // Twice as wide: step 2 and minor step 0.4, the same number of marks.
        f.plot->setViewportRect(QRectF(0, -35, 20, 35));
        QCOMPARE(f.horizontal()->majorMarks()->count(), majors);
        QCOMPARE(f.horizontal()->majorMarks()->last()->label()->text(), QStringLiteral("20"));
        // Marks now run from 2 to 22, again 11. Each moves on to a new value without being
        // replaced.
        f.plot->setViewportRect(QRectF(2, -35, 20, 35)); // a pan by one step
        QCOMPARE(f.items(), before);
    }

    void labelFontResizesTheAxis()
    {
        Frame f;
        f.plot->setViewportRect(tenKilometres);
        const qreal width = f.vertical()->preferredWidth();
        const qreal height = f.horizontal()->preferredHeight();
        // A copy of the current font with only the size raised. The growth checks below need the
        // default to be smaller than 14 points.
        QFont large = f.vertical()->majorMarks()->labelFont();
        large.setPointSize(14);
        f.vertical()->majorMarks()->setLabelFont(large);
        f.horizontal()->majorMarks()->setLabelFont(large);
        // Checked before settling: the preferred sizes follow the font straight away, and only the
        // layout needs the event loop.
        QVERIFY(f.vertical()->preferredWidth() > width);
        QVERIFY(f.horizontal()->preferredHeight() > height);
        f.settle();
        // Larger axes leave the window less room, yet it must go on showing the same canvas
        // rectangle.
        QVERIFY(near(f.shownRect(), tenKilometres, 1e-5));
        const QImage image = Corvane::Test::renderImage(&f.view, QStringLiteral("frame-large-labels"));
        QVERIFY(!image.isNull());
    }

    void images_data()
    {
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<QRectF>("viewport");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("majors");
        QTest::newRow("10 km") << QSizeF(500, 280) << tenKilometres << "frame-10km" << 11;
        // The step shrinks with the range: 0.5 km in steps of 0.05 again gives 11 marks. The last
        // row leaves the axis less than one division, so it has none.
        QTest::newRow("0.5 km") << QSizeF(500, 280) << QRectF(0, -35, 0.5, 35) << "frame-0.5km" << 11;
        QTest::newRow("too short") << QSizeF(80, 280) << tenKilometres << "frame-too-short" << 0;
    }

    void images()
    {
        QFETCH(QSizeF, size);
        QFETCH(QRectF, viewport);
        QFETCH(QString, name);
        QFETCH(int, majors);
        Frame f(size);
        f.horizontal()->setUnits(QStringLiteral("km"));
        f.plot->setViewportRect(viewport);
        // The units label changes the width of the right gutter, so the layout has to run before
        // anything is measured.
        f.settle();
        QCOMPARE(f.horizontal()->majorMarks()->count(), majors);
        // The units label sits right of the axis's end, in the right gutter.
        QCOMPARE(f.plot->rightGutter()->size().width(), f.horizontal()->unitsLabel()->boundingRect().width());
        const QImage image = Corvane::Test::renderImage(&f.view, name);
        QCOMPARE(image.size(), size.toSize());
        // Without marks there is nothing to look for at the positions below, and at(1) would have
        // no mark to return. The image has been rendered by then.
        if (majors == 0)
            return;
        // A major grid line crosses the window at every major mark.
        const QRectF window = f.plot->window()->mapRectToScene(f.plot->window()->boundingRect());
        // Mark 1 is used because mark 0 stands on the window's left edge, where its line is harder
        // to tell from the border.
        const QPointF mark = f.horizontal()->majorMarks()->at(1)->scenePos();
        QVERIFY(colourNear(image, QPoint(int(mark.x()), int(window.center().y())), majorGrey));
        // Together with the check at mid-height, a hit 3 pixels below the top shows that the line
        // spans the window and is not just a stub.
        QVERIFY(colourNear(image, QPoint(int(mark.x()), int(window.top() + 3)), majorGrey));
        // Nothing of the grid below the window, where the labels are.
        QVERIFY(!colourNear(image, QPoint(int(mark.x()), int(window.bottom() + 14)), majorGrey));
        // The labels are drawn: dark pixels inside the first major label's box.
        const QGraphicsSimpleTextItem* label = f.horizontal()->majorMarks()->at(0)->label();
        // Rounded outwards to whole pixels, so no part of a glyph is left out.
        const QRect box = label->mapRectToScene(label->boundingRect()).toAlignedRect();
        int dark = 0;
        for (int x = box.left(); x <= box.right(); ++x) {
            // Each hit adds 1. The bounds test guards pixel() where the label's box reaches past
            // the image, and the limit of 100 keeps the grid's grey of 211 from counting as text.
            for (int y = box.top(); y <= box.bottom(); ++y)
                dark += image.rect().contains(x, y) && qGray(image.pixel(x, y)) < 100;
        }
        QVERIFY2(dark > 3, qPrintable(QString::number(dark)));
    }
};

CORVANE_UI_TEST_MAIN(TestPlotWidget)
#include "tst_plotwidget.moc"
