// The viewport manager: zoom and pan steps, the five view modes with their
// remembered views, fitting, the arrow keys, and the view following the
// cursors, on the styled trace plot in a shown graphics view.

#include "UiTestMain.h"

#include "../platform/LogCapture.h"
#include "corvane/lib/trace/Trace.h"
#include "corvane/lib/ui/widget/traceview/StyleSheetableTraceViewStyle.h"
#include "corvane/lib/ui/widget/traceview/TracePane.h"
#include "corvane/lib/ui/widget/traceview/TracePlot.h"
#include "corvane/lib/ui/widget/traceview/ViewportManager.h"
#include "corvane/lib/ui/widget/traceview/cursor/PlotCursor.h"
#include "corvane/lib/ui/widget/traceview/cursor/PlotCursors.h"
#include "stand-ins/tracegen/ScenarioTrace.h"

#include <QFile>
#include <QGraphicsScene>
#include <QGraphicsSceneResizeEvent>
#include <QGraphicsView>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>
#include <memory>
#include <vector>

using namespace Corvane;

namespace {

/// A clean generated trace with samples from 0 to exactly @p km.
Trace* generated(double km, int events = 0)
{
    // Samples lie 5 m apart from 20 km upwards and 1 m apart below, which limits their number: 10
    // km gives 10001 samples and 50 km gives 10001 too. The extra one puts the last sample exactly
    // at the end, and rounding keeps a product just below a whole number from losing a sample.
    Tessary::Sim::FiberScenario scenario;
    scenario.lengthKm = km;
    scenario.sampleSpacingM = km >= 20 ? 5.0 : 1.0;
    scenario.sampleCount = int(std::lround(km * 1000 / scenario.sampleSpacingM)) + 1;
    scenario.endReflectanceDb = -14.0;
    // Spreads the events evenly inside the length without touching the ends: four events on 50 km
    // lie at 10, 20, 30 and 40 km. Odd ones get a reflectance of -45, even ones NaN.
    for (int i = 1; i <= events; ++i)
        scenario.events << Tessary::Sim::FiberEvent{km * i / (events + 1), 0.3, i % 2 ? -45.0 : qQNaN()};
    // Passed to the caller as a bare pointer; Managed::add() takes the ownership.
    auto* trace = new Trace;
    Tessary::Sim::fillTrace(scenario, trace, false);
    return trace;
}

// The plot in a graphics view of fixed size, with its manager and its traces. Tests differ in
// whether they add a trace before or after show(), so both orders have to work.
struct Managed
{
    QWidget host;
    QGraphicsScene scene;
    // Uses host and scene in its initializer, so it must stay declared after them: members are
    // initialised in the order of their declaration.
    QGraphicsView* view = new QGraphicsView(&scene, &host);
    TracePlot* plot = new TracePlot;
    StyleSheetableTraceViewStyle style;
    ViewportManager* manager;
    // Owns the traces while the plot works with them. They are released after the destructor's
    // body has deleted the plot.
    std::vector<std::unique_ptr<Trace>> traces;

    // Makes view pixels and scene coordinates the same: no margins, no frame, no scroll bars, top
    // left alignment, and a scene rectangle as large as the plot and the window, 500 x 280. The
    // image test reads pixels on the strength of this.
    Managed()
    {
        auto* layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
        view->setFrameShape(QFrame::NoFrame);
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        host.resize(500, 280);
        scene.addItem(plot);
        plot->setViewWidget(&host);
        plot->setTraceViewStyle(&style);
        plot->resize(500, 280);
        scene.setSceneRect(0, 0, 500, 280);
        plot->globalView()->hide();
        manager = new ViewportManager(plot, plot);
        PlotCursors* cursors = plot->plotCursors();
        // Ten cursors in all, five lines in each of two panes, are made selectable and editable
        // here so that tests can make them current and move them without further setup.
        for (int pane = 0; pane < 2; ++pane) {
            for (int line = 0; line < 5; ++line) {
                cursors->cursorAt(pane, line)->setSelectable(true);
                cursors->cursorAt(pane, line)->setEditable(true);
            }
        }
    }
    // The plot has to go before the members, because the scene, the style and the traces it uses
    // are destroyed after this body. Deleting a graphics item also takes it out of its scene.
    ~Managed() { delete plot; }
    // Returns false if the window does not appear, so callers wrap it in QVERIFY. Keys sent to the
    // view reach an item only if both the view and an item in the scene have the focus, hence the
    // two setFocus() calls.
    bool show()
    {
        host.show();
        if (!QTest::qWaitForWindowExposed(&host))
            return false;
        host.activateWindow();
        view->setFocus();
        plot->setFocus();
        // Several rounds, because handling one posted event, such as a layout request, can post
        // another.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        return true;
    }
    // Takes ownership of the trace and appends it. The count has grown by one after the insertion,
    // so count - 1 is the new pane, which is also made the current trace.
    TracePane* add(Trace* trace)
    {
        traces.emplace_back(trace);
        plot->insertTrace(plot->traceCount(), trace);
        TracePane* pane = plot->paneAt(plot->traceCount() - 1);
        pane->show();
        plot->setCurrentTrace(plot->traceCount() - 1);
        return pane;
    }
    // The visible part in plot coordinates: distance in x, and the negated level in y, so that
    // higher levels lie further up on the screen.
    QRectF v() const { return plot->viewportRect(); }
    // What there is to see, in the same coordinates as v(). For a 10 km trace it runs from 0 to 10
    // in x.
    QRectF k() const { return manager->contentsRect(); }
    /// V with the horizontal range from @p left to @p right.
    void showDistances(qreal left, qreal right)
    {
        // Read first so that the vertical range is carried over unchanged. The right value must be
        // the larger one, or the rectangle gets a negative width.
        const QRectF now = v();
        plot->setViewportRect(QRectF(left, now.y(), right - left, now.height()));
    }
    MainPlotCursor* mainCursor(int pane) const { return plot->plotCursors()->paneAt(pane)->mainCursor(); }
    /// Moves @p cursor to @p from, makes it current and steps it by the wheel
    /// until it has passed @p to (one pixel a step).
    void wheelFromTo(PlotCursor* cursor, qreal from, qreal to)
    {
        // The cursor has to be current before the wheel is used, since scrollCursor() takes no
        // cursor and acts on the current one.
        PlotCursors* cursors = plot->plotCursors();
        cursors->setCurrent(cursor);
        // An offset cursor is placed relative to its pane's main cursor, so the wanted position is
        // turned into a difference: with the main cursor at 5, a start at 9.8 is an offset of 4.8.
        // The cast relies on a cursor being one of the two kinds.
        if (auto* main = qobject_cast<MainPlotCursor*>(cursor))
            main->setValue(from);
        else
            static_cast<OffsetPlotCursor*>(cursor)->setOffset(from - cursor->pane()->mainCursor()->value());
        // The limit keeps a cursor that stops moving from hanging the test, so callers must check
        // the value they reached. It works upwards only: with the cursor already at or beyond the
        // target no step is made.
        for (int i = 0; i < 10000 && cursor->value() < to; ++i)
            cursors->scrollCursor(1);
    }
};

// An absolute tolerance, limit included; the default is a thousandth, which is one metre for
// distances in km. NaN compares false and so fails the check. Very narrow views need a smaller
// tolerance than the default.
bool near(qreal a, qreal b, qreal tolerance = 1e-3)
{
    return std::fabs(a - b) <= tolerance;
}

// Text for the failure messages, position first and then size.
QString rect(const QRectF& r)
{
    return QStringLiteral("(%1, %2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace

// Each test builds its own Managed, so no view, mode or cursor is carried over from one test or
// data row to the next.
class TestViewportManager : public QObject
{
    Q_OBJECT

private slots:
    // One step multiplies the width by 1.2. From 9 that would be 10.8, more than the 10 km of the
    // trace, so the view takes the contents' width; from 8 it is 9.6, which still fits.
    void zoomOutSnapsToTheContents_data()
    {
        QTest::addColumn<qreal>("width");
        QTest::addColumn<qreal>("expected");
        QTest::newRow("9 km: snaps to 10") << 9.0 << 10.0;
        QTest::newRow("8 km: 9.6") << 8.0 << 9.6;
    }

    void zoomOutSnapsToTheContents()
    {
        QFETCH(qreal, width);
        QFETCH(qreal, expected);
        Managed m;
        QVERIFY(m.show());
        m.add(generated(10));
        // Makes sure of the contents first, since the expected widths are worked out from a range
        // of exactly 0 to 10.
        QVERIFY2(near(m.k().left(), 0) && near(m.k().width(), 10), qPrintable(rect(m.k())));
        m.plot->plotCursors()->setCurrent(nullptr);
        m.showDistances(0.5, 0.5 + width);
        m.manager->zoomOutHorizontally();
        QVERIFY2(near(m.v().width(), expected), qPrintable(rect(m.v())));
        // At the full width the view also starts at 0, although it started at 0.5 before. A
        // further step must change nothing at all, so the rectangles are compared exactly.
        if (expected == 10.0) {
            QVERIFY(near(m.v().left(), 0));
            const QRectF before = m.v();
            m.manager->zoomOutHorizontally();
            QCOMPARE(m.v(), before);
        }
    }

    // The level is the contents' width divided by the view's. At 2000 the view of a 10 km trace is
    // 5 m wide and zooming in stops; at 1999 one more step is allowed.
    void zoomInLimit_data()
    {
        QTest::addColumn<qreal>("level");
        QTest::addColumn<bool>("zooms");
        QTest::newRow("at 2000") << 2000.0 << false;
        QTest::newRow("at 1999") << 1999.0 << true;
    }

    void zoomInLimit()
    {
        QFETCH(qreal, level);
        QFETCH(bool, zooms);
        Managed m;
        QVERIFY(m.show());
        m.add(generated(10));
        // (A hair inside the limit, clear of rounding at the boundary.)
        m.showDistances(5, 5 + m.k().width() / level * (1 - 1e-9));
        const qreal before = m.v().width();
        m.manager->zoomInHorizontally();
        // The tolerance is scaled to the width here. The view is about 0.005 wide and a step takes
        // off about 0.0008, so the default of 0.001 would accept a view that did not zoom.
        if (zooms)
            QVERIFY2(near(m.v().width(), before / 1.2, before * 1e-3), qPrintable(rect(m.v())));
        else
            QCOMPARE(m.v().width(), before);
    }

    // In the left cursor mode the view widens and narrows about cursor A, so A must stay at the
    // same pixel while the distances around it change.
    void zoomKeepsTheAnchorOnScreen()
    {
        Managed m;
        QVERIFY(m.show());
        m.add(generated(10));
        m.manager->reset(QRectF(0, m.k().y(), 10, m.k().height()));
        MainPlotCursor* a = m.mainCursor(0);
        a->setValue(3);
        m.manager->setViewMode(ViewportManager::FromLeftCursor);
        // Taken after the change of mode, because that change itself moves the view.
        const qreal x = a->scenePos().x();
        m.manager->zoomInHorizontally();
        // Brings the item's position up to date with the new view before it is compared. Half a
        // pixel of rounding is allowed.
        a->refreshPosition();
        QVERIFY2(std::fabs(a->scenePos().x() - x) < 0.5, qPrintable(QStringLiteral("%1 vs %2").arg(a->scenePos().x()).arg(x)));
        m.manager->zoomInHorizontally();
        QVERIFY(std::fabs(a->scenePos().x() - x) < 0.5);
    }

    // With no cursor to hold on to, the middle of the view stays: 2 to 6 becomes about 2.33 to
    // 5.67, still centred at 4.
    void noCurrentCursorAnchorsAtTheCentre()
    {
        Managed m;
        QVERIFY(m.show());
        m.add(generated(10));
        m.plot->plotCursors()->setCurrent(nullptr);
        m.showDistances(2, 6);
        m.manager->zoomInHorizontally();
        QVERIFY2(near(m.v().center().x(), 4), qPrintable(rect(m.v())));
    }

    void fittingAnInvalidRectangle()
    {
        Managed m;
        QVERIFY(m.show());
        m.add(generated(10));
        const QRectF before = m.v();
        LogCapture log;
        // No width, so no scale could be worked out from it. The call is logged and leaves the
        // view as it was.
        m.manager->fitInWindow(QRectF(1, 1, 0, 5));
        QVERIFY(log.contains("attempting to fit an invalid viewport rect to the window"));
        QCOMPARE(m.v(), before);
    }

    // Each mode keeps its own view, so going to another mode and back must lose nothing.
    void modesRememberTheirViews()
    {
        Managed m;
        QVERIFY(m.show());
        m.add(generated(10));
        const QRectF r(2, m.k().y(), 4, m.k().height());
        m.manager->reset(r);
        MainPlotCursor* a = m.mainCursor(0);
        a->setValue(4);
        // Saved before the first change of mode, to be compared with the transform that comes
        // back.
        const QTransform origin = m.plot->viewportTransform();
        m.manager->setViewMode(ViewportManager::FromLeftCursor);
        // After reset() the cursor modes start at twice the given width: 4 becomes 8, centred on A
        // at 4, so 0 to 8 is shown.
        QVERIFY2(near(m.v().width(), 2 * r.width()) && near(m.v().center().x(), 4), qPrintable(rect(m.v())));
        m.manager->setViewMode(ViewportManager::FromOrigin);
        QCOMPARE(m.plot->viewportTransform(), origin);
        QCOMPARE(m.v(), r);
    }

    // The rectangle to fit is 2 to 6. From the origin it is taken as it is. With a cursor in the
    // middle the view is 2.25 times as wide, 9 instead of 4, and starts half of 4 further left, at
    // 0.
    void fitInWindowHorizontally_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<qreal>("left");
        QTest::addColumn<qreal>("width");
        QTest::newRow("from origin") << int(ViewportManager::FromOrigin) << 2.0 << 4.0;
        // 2.25 times as wide, from half a width to the left.
        QTest::newRow("from left cursor") << int(ViewportManager::FromLeftCursor) << 0.0 << 9.0;
    }

    void fitInWindowHorizontally()
    {
        QFETCH(int, mode);
        QFETCH(qreal, left);
        QFETCH(qreal, width);
        Managed m;
        QVERIFY(m.show());
        m.add(generated(10));
        m.mainCursor(0)->setValue(left + width / 2); // where the view centres anyway
        m.manager->setViewMode(ViewportManager::ViewMode(mode));
        const QRectF before = m.v();
        // The vertical part, one unit high at -100, lies far from the trace on purpose: fitting
        // horizontally must ignore it. The checks below show this for the origin mode, where top
        // and height stay.
        m.manager->fitInWindow(QRectF(2, -100, 4, 1), Qt::Horizontal);
        QVERIFY2(near(m.v().left(), left) && near(m.v().width(), width), qPrintable(rect(m.v())));
        if (mode == ViewportManager::FromOrigin) {
            QVERIFY(near(m.v().top(), before.top()));
            QVERIFY(near(m.v().height(), before.height()));
        }
    }

    // The empty contents are the range shown while nothing is plotted. With a trace present they
    // are just stored; they take effect when the last trace is removed.
    void emptyContents()
    {
        Managed m;
        QVERIFY(m.show());
        m.add(generated(10));
        const QRectF shown = m.v();
        const QRectF empty(0, -40, 20, 45);
        m.manager->setEmptyContentsRect(empty);
        // A trace is plotted, so setting the empty contents must not move the view.
        QCOMPARE(m.v(), shown);
        QCOMPARE(m.manager->emptyContentsRect(), empty);
        m.plot->removeTrace(0);
        QVERIFY2(near(m.v().left(), empty.left()) && near(m.v().width(), empty.width())
                     && near(m.v().top(), empty.top()) && near(m.v().height(), empty.height()),
                 qPrintable(rect(m.v())));

        // With nothing plotted the view follows the empty contents: a
        // shorter range, then the same range in other distance units.
        for (const QRectF& next : {QRectF(0, -40, 5, 45), QRectF(0, -40, 16.4042, 45)}) {
            m.manager->setEmptyContentsRect(next);
            QVERIFY2(near(m.v().left(), next.left()) && near(m.v().width(), next.width())
                         && near(m.v().top(), next.top()) && near(m.v().height(), next.height()),
                     qPrintable(rect(m.v())));
        }
        // A trace plotted again takes the view; the empty contents wait.
        m.add(generated(10));
        const QRectF plotted = m.v();
        m.manager->setEmptyContentsRect(empty);
        QCOMPARE(m.v(), plotted);
    }

    // Key mode 0 zooms and 1 pans. A pan step is a twentieth of the visible range, and a pan to
    // the right moves the view's left edge to lower distances: the picture follows the key, not
    // the window on it.
    void keys_data()
    {
        QTest::addColumn<int>("keyMode");
        QTest::addColumn<int>("key");
        QTest::addColumn<qreal>("widthRatio");  // new V width / old
        QTest::addColumn<qreal>("heightRatio");
        QTest::addColumn<qreal>("dx");          // V's move in widths
        QTest::addColumn<qreal>("dy");          // in heights (down: lower levels)
        QTest::newRow("zoom: right") << 0 << int(Qt::Key_Right) << 1 / 1.2 << 1.0 << 0.0 << 0.0;
        QTest::newRow("zoom: left") << 0 << int(Qt::Key_Left) << 1.2 << 1.0 << 0.0 << 0.0;
        QTest::newRow("zoom: up") << 0 << int(Qt::Key_Up) << 1.0 << 1 / 1.2 << 0.0 << 0.0;
        QTest::newRow("zoom: down") << 0 << int(Qt::Key_Down) << 1.0 << 1.2 << 0.0 << 0.0;
        QTest::newRow("pan: right") << 1 << int(Qt::Key_Right) << 1.0 << 1.0 << -0.05 << 0.0;
        QTest::newRow("pan: left") << 1 << int(Qt::Key_Left) << 1.0 << 1.0 << 0.05 << 0.0;
        QTest::newRow("pan: up") << 1 << int(Qt::Key_Up) << 1.0 << 1.0 << 0.0 << 0.05;
        QTest::newRow("pan: down") << 1 << int(Qt::Key_Down) << 1.0 << 1.0 << 0.0 << -0.05;
    }

    // Sends one arrow key to the view and compares the change with the row, relative to the old
    // width and height so that the scale of the trace does not matter.
    void keys()
    {
        QFETCH(int, keyMode);
        QFETCH(int, key);
        QFETCH(qreal, widthRatio);
        QFETCH(qreal, heightRatio);
        QFETCH(qreal, dx);
        QFETCH(qreal, dy);
        Managed m;
        m.add(generated(10));
        QVERIFY(m.show());
        m.plot->plotCursors()->setCurrent(nullptr); // zoom about the centre
        m.manager->setKeyMode(ViewportManager::KeyMode(keyMode));
        const QRectF k = m.k();
        // 3 to 7 of 10 km and the middle half of the height leave room on all four sides, so
        // neither a zoom out nor a pan runs into the limits of the contents.
        m.plot->setViewportRect(QRectF(3, k.y() + 0.25 * k.height(), 4, 0.5 * k.height()));
        const QRectF before = m.v();
        QTest::keyClick(m.view, Qt::Key(key));
        const QRectF after = m.v();
        const QString text = rect(before) + QStringLiteral(" -> ") + rect(after);
        QVERIFY2(near(after.width() / before.width(), widthRatio, 1e-4), qPrintable(text));
        QVERIFY2(near(after.height() / before.height(), heightRatio, 1e-4), qPrintable(text));
        // A zoom about the centre moves the left edge too. Zooming in gives a ratio of 0.833 and a
        // move of 0.083 widths, from 3 to 3.33; zooming out gives 1.2 and -0.1 widths. For a pan
        // the ratio is 1, so just dx remains.
        QVERIFY2(near((after.left() - before.left()) / before.width(), dx + (1 - widthRatio) / 2, 1e-4), qPrintable(text));
        QVERIFY2(near((after.top() - before.top()) / before.height(), dy + (1 - heightRatio) / 2, 1e-4),
                 qPrintable(text));
    }

    // The manager handles the arrow keys itself, while Return has to get through to the cursors
    // and other keys must be left for somebody else.
    void returnAndOtherKeysGoOn()
    {
        Managed m;
        m.add(generated(10));
        QVERIFY(m.show());
        PlotCursors* cursors = m.plot->plotCursors();
        // Two-point loss: only the positions take the focus.
        for (int pane = 0; pane < 2; ++pane) {
            for (int line = 1; line < 5; ++line)
                cursors->cursorAt(pane, line)->setEnabled(false);
        }
        cursors->setCurrent(m.mainCursor(0));
        // Making a cursor current puts the scene's focus on the manager and not on the cursor;
        // this is how the arrow keys get there.
        QCOMPARE(m.scene.focusItem(), static_cast<QGraphicsItem*>(m.manager));
        const QRectF before = m.v();
        QTest::keyClick(m.view, Qt::Key_Return);
        QCOMPARE(m.v(), before);
        QCOMPARE(cursors->current(), cursors->cursorAt(1, 0));
        // Built by hand so that its state can be read afterwards. A new event counts as accepted,
        // so the check passes only if it has been ignored on the way.
        QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        m.scene.sendEvent(m.manager, &other);
        QVERIFY(!other.isAccepted());
        QCOMPARE(m.v(), before);
    }

    // Following the cursors

    void panFollowsTheCurrentCursor_data()
    {
        // Both rows end at 10.3 with a view of 0 to 10. Starting at 9.8 the cursor crosses the
        // edge and the view moves by 0.3; starting at 10.2 it was outside before, and the view
        // stays.
        QTest::addColumn<qreal>("from");
        QTest::addColumn<qreal>("shift");
        QTest::newRow("crossing the edge") << 9.8 << 0.3;
        QTest::newRow("already outside") << 10.2 << 0.0;
    }

    void panFollowsTheCurrentCursor()
    {
        QFETCH(qreal, from);
        QFETCH(qreal, shift);
        Managed m;
        m.add(generated(20));
        QVERIFY(m.show());
        m.showDistances(0, 10);
        MainPlotCursor* a = m.mainCursor(0);
        // Takes away the limits on moving, among them the one that keeps a cursor inside the view,
        // so that it is free to cross the edge.
        a->setMovePolicies({});
        m.plot->plotCursors()->setCurrent(a);
        // setValue() puts the cursor in place without the view going along, even when that is
        // outside; moveToValue() is the move that the view follows.
        a->setValue(from);
        a->moveToValue(10.3);
        QVERIFY2(near(m.v().left(), shift) && near(m.v().right(), 10 + shift), qPrintable(rect(m.v())));
    }

    // In this mode the view is centred on A and can't pan after B, so it widens until B is inside
    // again.
    void zoomOutFollowsInTheLeftCursorMode()
    {
        Managed m;
        m.add(generated(20));
        QVERIFY(m.show());
        m.manager->setViewMode(ViewportManager::FromLeftCursor);
        MainPlotCursor* a = m.mainCursor(0);
        MainPlotCursor* b = m.mainCursor(1);
        a->setValue(5);
        m.showDistances(0, 10);
        QVERIFY(near(m.v().center().x(), 5));
        b->setMovePolicies({});
        m.plot->plotCursors()->setCurrent(b);
        b->setValue(9.9);
        b->moveToValue(10.5);
        // B at 10.5 is 5.5 away from A at 5, so the view needs 5.5 on both sides: -0.5 to 10.5,
        // beyond the start of the trace.
        QVERIFY2(near(m.v().left(), -0.5) && near(m.v().right(), 10.5), qPrintable(rect(m.v())));

        // A's own moves only centre the view on it.
        m.plot->plotCursors()->setCurrent(a);
        const qreal width = m.v().width();
        // The width of 11 stays as B's move left it; just the centre goes along to 7.
        a->moveToValue(7);
        QVERIFY(near(m.v().center().x(), 7));
        QCOMPARE(m.v().width(), width);
        // Draggable: B, not the anchoring A.
        QVERIFY(!(a->flags() & QGraphicsItem::ItemIsMovable));
        QVERIFY(b->flags() & QGraphicsItem::ItemIsMovable);
    }

    // The view follows the current cursor alone, so an offset cursor may leave the view unnoticed
    // while another one is current.
    void aCursorThatIsNotCurrentChangesNothing()
    {
        Managed m;
        m.add(generated(20));
        QVERIFY(m.show());
        m.showDistances(0, 10);
        m.plot->plotCursors()->setCurrent(m.mainCursor(0));
        OffsetPlotCursor* end = m.mainCursor(0)->laggingRange()->endCursor();
        end->setMovePolicies({});
        m.mainCursor(0)->setValue(5);
        // 5 plus 4.8 is 9.8, just inside the view of 0 to 10. Moving to an offset of 5.5 takes the
        // cursor to 10.5, outside.
        end->setOffset(4.8);
        const QRectF before = m.v();
        end->moveToOffset(5.5);
        QCOMPARE(m.v(), before);
        // Current, the same move pans.
        end->setOffset(4.8);
        // The offset was put back first because it is the crossing of the edge that pans; a cursor
        // already outside would not move the view. Now the right edge follows to 10.5.
        m.plot->plotCursors()->setCurrent(end);
        end->moveToOffset(5.5);
        QVERIFY2(near(m.v().right(), 10.5), qPrintable(rect(m.v())));
    }

    // The opposite of following: the cursor stops at the edge, at 10 instead of 10.3, and the view
    // stays at 0 to 10. The setting applies at once to both main cursors, as their policies show.
    void keepInsideHoldsTheMainCursors()
    {
        Managed m;
        m.add(generated(20));
        QVERIFY(m.show());
        m.manager->setCursorLeavesViewportMode(ViewportManager::FromOrigin, ViewportManager::KeepInside);
        m.showDistances(0, 10);
        MainPlotCursor* a = m.mainCursor(0);
        QVERIFY(a->movePolicies() & PlotCursor::KeepInViewport);
        QVERIFY(m.mainCursor(1)->movePolicies() & PlotCursor::KeepInViewport);
        m.plot->plotCursors()->setCurrent(a);
        a->setValue(9.8);
        a->moveToValue(10.3);
        QVERIFY(near(a->value(), 10));
        QVERIFY2(near(m.v().left(), 0) && near(m.v().right(), 10), qPrintable(rect(m.v())));
    }

    // The manager has to listen to the panes that exist now, not to those it found when it was
    // built. If it missed the change, the view would stay at 10 here.
    void newCursorPanesAreFollowed()
    {
        Managed m;
        m.add(generated(20));
        QVERIFY(m.show());
        // Another style: the cursor set gets new panes.
        StyleSheetableTraceViewStyle other;
        m.plot->setTraceViewStyle(&other);
        m.add(generated(20));
        m.showDistances(0, 10);
        // Fetched after the change of style, so that it is the cursor of a new pane.
        MainPlotCursor* a = m.mainCursor(0);
        a->setMovePolicies({});
        m.plot->plotCursors()->setCurrent(a);
        a->setValue(9.8);
        a->moveToValue(10.3);
        QVERIFY2(near(m.v().right(), 10.3), qPrintable(rect(m.v())));
        m.plot->setTraceViewStyle(&m.style); // the other style goes first
    }

    // Small steps by the wheel must add up to the same following as one large move.
    void wheelStepsFollowed()
    {
        Managed m;
        m.add(generated(20));
        QVERIFY(m.show());
        m.showDistances(0, 10);
        MainPlotCursor* a = m.mainCursor(0);
        a->setMovePolicies({});
        m.wheelFromTo(a, 9.9, 10.2);
        // Shows that the cursor arrived and the wheel loop did not just run out of steps.
        QVERIFY(a->value() >= 10.2);
        // A wider tolerance than elsewhere: with 10 km over at most 500 pixels, one pixel is 0.02
        // or more.
        QVERIFY2(near(m.v().right(), a->value(), 0.05), qPrintable(rect(m.v()) + QString::number(a->value())));
    }

    // Resizes and ownership

    void resizeScalesTheRememberedViews()
    {
        // A resize must also adjust the views of the modes that are not in force, or switching to
        // one of them later would show other distances than it was left with.
        Managed m;
        m.add(generated(10));
        QVERIFY(m.show());
        m.manager->reset(QRectF(2, m.k().y(), 4, m.k().height()));
        // What a mode not in force would show in the window as it is.
        auto remembered = [&](ViewportManager::ViewMode mode) {
            // The transform leads from plot coordinates to pixels of the window, so its inverse
            // applied to the window's rectangle gives the distances and levels that would be
            // visible.
            return m.manager->viewTransform(mode).inverted().mapRect(QRectF(QPointF(0, 0), m.plot->window()->size()));
        };
        const QRectF left = remembered(ViewportManager::FromLeftCursor);
        const QTransform before = m.manager->viewTransform(ViewportManager::FromLeftCursor);
        // From or to nothing: no ratio, the views stay.
        for (const QSizeF& from : {QSizeF(0, 0), QSizeF(400, 200)}) {
            // Sent by hand, because these cases are hard to get from a real resize: first from 0 x
            // 0 to 400 x 200, then from 400 x 200 to a height of 0. A ratio of new to old would
            // divide by zero in one case and flatten the view for good in the other.
            QGraphicsSceneResizeEvent resize;
            resize.setOldSize(from);
            resize.setNewSize(from.isEmpty() ? QSizeF(400, 200) : QSizeF(400, 0));
            QCoreApplication::sendEvent(m.plot->window(), &resize);
            QCOMPARE(m.manager->viewTransform(ViewportManager::FromLeftCursor), before);
        }
        // A wider window shows the same distances, larger.
        m.plot->resize(600, 280);
        // The same left and right distances on more pixels means the horizontal scale grew in step
        // with the window.
        const QRectF after = remembered(ViewportManager::FromLeftCursor);
        QVERIFY2(near(after.left(), left.left(), 1e-4) && near(after.right(), left.right(), 1e-4),
                 qPrintable(rect(left) + QStringLiteral(" -> ") + rect(after)));
    }

    // The filter sits on the plot's window but belongs to the manager, which can go before the
    // plot does.
    void theResizeFilterGoesWithItsManager()
    {
        Managed m;
        // A QPointer turns null when its object is deleted, so it can be tested after the manager
        // is gone. The manager's own pointer dangles from then on; neither the rest of this test
        // nor the destructor of Managed uses it.
        QPointer<QObject> filter = m.manager->findChild<ViewportManagerPrivate::WindowResizeEventFilter*>();
        QVERIFY(filter);
        delete m.manager;
        QVERIFY(!filter);
        m.plot->resize(400, 200); // the window has no dead filter
    }

    // Images

    void images_data()
    {
        // The word picks the branch in images(). For the modes, the digit at the end is the value
        // of the view mode.
        QTest::addColumn<QString>("step");
        QTest::newRow("fit") << "fit";
        QTest::newRow("three zoom-in keys") << "zoom";
        QTest::newRow("two pan keys") << "pan";
        QTest::newRow("from origin") << "mode 0";
        QTest::newRow("from left cursor") << "mode 1";
        QTest::newRow("from right cursor") << "mode 2";
        QTest::newRow("from center") << "mode 3";
        QTest::newRow("from current cursor") << "mode 4";
    }

    // Renders the shipped look for each kind of view and, beyond storing the image, checks that
    // the curve is drawn where the manager's rectangle says it should be.
    void images()
    {
        QFETCH(QString, step);
        QFile sheet(QStringLiteral(SHIPPED_STYLE_SHEET));
        QVERIFY(sheet.open(QIODevice::ReadOnly));
        // Set for the whole application before the plot is built, and cleared after the inner
        // block has destroyed it, so the other tests run without the style.
        qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));
        {
            Managed m;
            m.view->setBackgroundBrush(Qt::black);
            TracePane* pane = m.add(generated(50, 4));
            QVERIFY(m.show());
            MainPlotCursor* a = m.mainCursor(0);
            MainPlotCursor* b = m.mainCursor(1);
            m.plot->plotCursors()->setCurrent(b);
            // Every row starts from the whole trace, whatever view the setup left behind.
            m.manager->fitInWindow(m.plot->contentsRect());
            a->setValue(12);
            b->setValue(30);
            const QRectF fit = m.v();
            if (step == QLatin1String("zoom")) {
                for (int i = 0; i < 3; ++i)
                    QTest::keyClick(m.view, Qt::Key_Right);
                // Three steps of 1.2 divide the width by 1.728.
                QVERIFY(near(m.v().width(), fit.width() / (1.2 * 1.2 * 1.2), 0.01));
            } else if (step == QLatin1String("pan")) {
                QTest::keyClick(m.view, Qt::Key_Up); // zoom in first, so there is room to pan
                QTest::keyClick(m.view, Qt::Key_Right);
                m.manager->setKeyMode(ViewportManager::PanKeys);
                const QRectF before = m.v();
                QTest::keyClick(m.view, Qt::Key_Right);
                QTest::keyClick(m.view, Qt::Key_Up);
                // Panning to the right lowers the left edge by a twentieth of the width. The width
                // is the one after the zoom, hence the rectangle taken just before.
                QVERIFY(near(m.v().left(), before.left() - 0.05 * before.width(), 0.01));
            } else if (step.startsWith(QLatin1String("mode"))) {
                // Reads the last character only, which is enough for the modes 0 to 4.
                const int mode = step.rightRef(1).toInt();
                m.manager->setViewMode(ViewportManager::ViewMode(mode));
                if (mode == ViewportManager::FromLeftCursor)
                    QVERIFY(near(m.v().center().x(), 12, 0.01));
                if (mode == ViewportManager::FromRightCursor)
                    QVERIFY(near(m.v().center().x(), 30, 0.01));
                if (mode == ViewportManager::FromCenter || mode == ViewportManager::FromCurrentCursor) {
                    // The current trace centred vertically on its level at the view's centre.
                    const float level = pane->curve()->powerAt(m.v().center().x());
                    // The sign changes because y is the negated level. There is nothing to compare
                    // where the trace has no level (NaN), and a view wider than the whole pane is
                    // left out as well.
                    QVERIFY(std::isnan(level) || near(-m.v().center().y(), level, 0.5)
                            || m.v().width() > pane->boundingRect().width());
                }
            }
            // Lets posted updates from the steps above take effect before the picture is taken.
            for (int i = 0; i < 5; ++i)
                QCoreApplication::processEvents();
            const QImage image = Corvane::Test::renderImage(
                &m.host, QStringLiteral("viewportmanager-") + QString(QTest::currentDataTag()).replace(' ', '-'));
            // The curve is on screen where the view says it is.
            const qreal x = m.v().center().x();
            // The middle of the view is used as the sample point, as it is sure to be on the
            // screen horizontally; the test of the rectangle below takes care of the level.
            const float level = pane->curve()->powerAt(x);
            if (!std::isnan(level) && m.v().contains(QPointF(x, -level))) {
                // From plot coordinates through the canvas to the scene, then to pixels of the
                // view. The view fills the host without margins, so the same pixel can be read
                // from the host's image.
                const QPoint at = m.view->mapFromScene(m.plot->canvas()->mapToScene(QPointF(x, -level)));
                bool lit = false;
                // Looks at five rows about the expected one, since rounding and line width can
                // shift the curve slightly. A grey value over 60 stands out from the black
                // background; the row is kept inside the image.
                for (int dy = -2; dy <= 2; ++dy)
                    lit |= qGray(image.pixel(at.x(), qBound(0, at.y() + dy, image.height() - 1))) > 60;
                QVERIFY2(lit, qPrintable(QStringLiteral("(%1, %2)").arg(at.x()).arg(at.y())));
            }
        }
        qApp->setStyleSheet(QString());
    }
};

// Supplies the program's main function for this class; the .moc file after it is needed as the
// class with Q_OBJECT is defined in this .cpp file.
CORVANE_UI_TEST_MAIN(TestViewportManager)
#include "tst_viewportmanager.moc"
