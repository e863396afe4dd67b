// The trace view on the OTDR model: panes, markers, cursors, flags and the
// current cursor mirrored from the model, cursor moves written back once.

#include "UiTestMain.h"

#include "LongTrace.h"

#include "corvane/lib/applet/otdr/OtdrAnalysisPluginLoader.h"
#include "corvane/lib/applet/otdr/OtdrModel.h"
#include "corvane/lib/trace/IOtdrAnalysis.h"
#include "corvane/lib/trace/TraceAnalyzer.h"
#include "corvane/lib/trace/EventTable.h"
#include "corvane/lib/trace/Trace.h"
#include "corvane/lib/trace/TraceEvent.h"
#include "corvane/lib/trace/TraceEventIconProvider.h"
#include "corvane/lib/trace/TraceListModel.h"
#include "corvane/lib/ui/widget/traceview/TraceEventsPane.h"
#include "corvane/lib/ui/widget/traceview/TracePane.h"
#include "corvane/lib/ui/widget/traceview/PlotAxis.h"
#include "corvane/lib/ui/widget/traceview/PlotWidget.h"
#include "corvane/lib/ui/widget/traceview/TracePlot.h"
#include "corvane/lib/ui/widget/traceview/TraceView.h"
#include "corvane/lib/ui/widget/traceview/cursor/PlotCursor.h"
#include "corvane/lib/ui/widget/traceview/cursor/PlotCursors.h"
#include "stand-ins/tracegen/ScenarioTrace.h"
#include "stand-ins/wheel/PseudoTerminal.h"
#include "tessary/lib/platform/hal/WheelController.h"

#include <QApplication>
#include <QFile>
#include <QGraphicsView>
#include <QItemSelectionModel>
#include <QWheelEvent>
#include <QPixmap>
#include <QScopeGuard>
#include <QSignalSpy>

#include <cmath>
#include <memory>

using namespace Corvane;

namespace {

/// One colour per type and placement.
class Icons : public AbstractTraceEventIconProvider
{
public:
    // Only type and placement choose the colour: red is 255 or 0, green is 40 times the placement,
    // blue stays 128. A new icon is built on each call, so its cache key also differs from call to
    // call.
    QIcon createIcon(TraceEvent::Type type, TraceEvent::Placement placement, TraceEvent::Cause,
                     TraceEvent::Anomalies, bool) const override
    {
        QPixmap pixmap(16, 16);
        pixmap.fill(QColor(type == TraceEvent::Reflective ? 255 : 0, 40 * int(placement), 128));
        return QIcon(pixmap);
    }
};

/// Counts the writes the view makes.
class CountingModel : public OtdrModel
{
public:
    using OtdrModel::OtdrModel;
    // Counts calls that tests make directly as well as those from the view, so a test must allow
    // for its own writes.
    int writes = 0;
    // The override gives role no default, so callers holding a CountingModel must pass it. The
    // count goes up before the base class decides, so a refused write counts too.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        ++writes;
        return OtdrModel::setData(index, value, role);
    }
};

// Builds a trace falling in a straight line by 0.003 per sample, with evenly spaced events. For 10
// km that is 1001 samples, from 0 down to -3. The caller takes the new object over; here it goes
// to the list model.
Trace* straightTrace(double km, int events = 0)
{
    auto* trace = new Trace;
    trace->setResolution(0.01f);
    trace->setRange(float(km));
    trace->setPulseWidth(100);
    trace->setIor(1.5f);
    Trace::Data data;
    // Rounding guards against a product just under a whole number, and the extra sample lets both
    // ends of the range have one: 5 km gives 501.
    data.resize(int(std::lround(km * 100)) + 1);
    for (int i = 0; i < data.size(); ++i)
        data[i] = -0.003f * float(i);
    trace->setData(data);
    for (int i = 1; i <= events; ++i) {
        auto* event = new TraceEvent;
        // Dividing by events + 1 keeps events off both ends. Three events on 10 km land at 2.5, 5
        // and 7.5.
        event->setLocation(float(km * i / (events + 1)));
        event->setType(TraceEvent::Nonreflective);
        event->setPlacement(TraceEvent::Internal);
        event->setCreationMethod(TraceEvent::Automatic);
        trace->eventTable()->insert(event);
    }
    return trace;
}

// A list model, the OTDR model over it and a view on that, wired up for one test. Members are
// destroyed in reverse order, so their declaration order matters.
struct Viewed
{
    // Declared first because the list model is given a pointer to it and must not outlive it.
    Icons icons;
    // Owns the traces; goes after the proxy and the view that show it.
    std::unique_ptr<TraceListModel> source{new TraceListModel};
    std::unique_ptr<CountingModel> model;
    TraceView view;

    // The rows exist before the view gets its model, so they are taken over in setModel(). A test
    // that appends later exercises row insertion instead. Lengths run 10, 9, 8 km and so on, so
    // the traces differ.
    explicit Viewed(int traces = 0, int events = 0)
    {
        source->setEventIconProvider(&icons);
        for (int i = 0; i < traces; ++i)
            source->append(straightTrace(10 - i, events));
        model.reset(new CountingModel(source.get()));
        view.resize(500, 300);
        view.setModel(model.get());
    }
    // Runs before any member is destroyed, so the view lets go of the model while both are still
    // alive.
    ~Viewed() { view.setModel(nullptr); }
    TracePlot* plot() const { return view.plot(); }
    /// Current and selected, as the screens make a trace they show.
    void makeCurrent(int row)
    {
        view.tracesSelectionModel()->setCurrentIndex(model->index(row, 0), QItemSelectionModel::SelectCurrent);
    }
    // Returns false if the window is not exposed in time, so callers wrap it in QVERIFY. Tests
    // that depend on real geometry or focus need it.
    bool show()
    {
        view.show();
        return QTest::qWaitForWindowExposed(&view);
    }
    // Row 0 is the left cursor's and row 1 the right one's, with the main cursor in column 0. The
    // parent is the current trace's cursor root, so call makeCurrent() first and fetch indexes
    // again when the current trace changes.
    QModelIndex cell(int row, int column) const { return model->index(row, column, view.currentCursorsRoot()); }
    // Looks the marker up afresh on each call, because a pointer kept from before an event changed
    // type no longer names the marker in that place.
    TraceEventMarker* marker(int trace, int event) const
    {
        return plot()->paneAt(trace)->eventsPane()->marker(event);
    }
};

} // namespace

// Each test builds its own Viewed and shares no models or views. What does reach across tests is
// the application's style sheet, so tests that set it also clear it.
class TestTraceView : public QObject
{
    Q_OBJECT

private slots:
    void aNewRowAddsAHiddenPane()
    {
        Viewed v;
        QVERIFY(!v.plot()->plotCursors()->isVisible());
        v.source->append(straightTrace(5));
        QCOMPARE(v.plot()->traceCount(), 1);
        // Panes are graphics items, whose visibility does not depend on the window, so this holds
        // without showing the view.
        QVERIFY(!v.plot()->paneAt(0)->isVisible());
        // One row is enough to bring the cursors up, before the test has made any trace current.
        QVERIFY(v.plot()->plotCursors()->isVisible());
        v.makeCurrent(0);
        QCOMPARE(v.plot()->currentTrace(), 0);
        QVERIFY(v.plot()->paneAt(0)->isVisible());
    }

    void rowsRemovedLastFirst()
    {
        Viewed v(4);
        QSignalSpy removed(v.plot(), SIGNAL(removed(int)));
        v.source->removeAt(1);
        QCOMPARE(removed.count(), 1);
        // takeFirst() also empties the spy, so the list built below holds only the signals from
        // clear().
        QCOMPARE(removed.takeFirst().at(0).toInt(), 1);
        QCOMPARE(v.plot()->traceCount(), 3);
        v.source->clear();
        QStringList order;
        for (const QList<QVariant>& args : removed)
            order << args.at(0).toString();
        // Going from the last row down keeps each number valid when it is emitted, as no earlier
        // removal has shifted it.
        QCOMPARE(order, (QStringList{"2", "1", "0"}));
        QVERIFY(!v.plot()->plotCursors()->isVisible());
    }

    void currentTraceAfterARemoval_data()
    {
        QTest::addColumn<int>("traces");
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("removed");
        QTest::addColumn<int>("nextCurrent"); // the trace's row before the removal
        // The current row goes: the selection model names its successor in
        // the numbering from before the removal.
        QTest::newRow("3 traces, first closed") << 3 << 0 << 0 << 1;
        QTest::newRow("2 traces, first closed") << 2 << 0 << 0 << 1;
        QTest::newRow("3 traces, middle closed") << 3 << 1 << 1 << 0;
        QTest::newRow("3 traces, last closed") << 3 << 2 << 2 << 1;
        // Another row goes: the current trace stays, one row up.
        QTest::newRow("3 traces, one above closed") << 3 << 2 << 0 << 2;
    }

    void currentTraceAfterARemoval()
    {
        QFETCH(int, traces);
        QFETCH(int, current);
        QFETCH(int, removed);
        QFETCH(int, nextCurrent);
        // The program's look, for the image.
        QFile sheet(QStringLiteral(SHIPPED_STYLE_SHEET));
        QVERIFY(sheet.open(QIODevice::ReadOnly));
        qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));
        // A failing check returns from the function at once, and the guard still clears the sheet.
        // It is declared before the view, so the view is destroyed first.
        const auto plainAgain = qScopeGuard([] { qApp->setStyleSheet(QString()); });
        Viewed v(traces, 2);
        v.makeCurrent(current);
        // Kept as a pointer, since row numbers shift. In the case "one above closed" the trace in
        // row 2 is expected, and after row 0 goes it sits in row 1. No data row removes the
        // expected trace, so the pointer stays valid.
        const Trace* expected = v.source->at(nextCurrent);
        v.source->removeAt(removed);

        // The plot highlights the trace the model makes current, with its
        // markers; the other panes are hidden and their markers too.
        const int row = v.view.currentTraceIndex().row();
        // Ties the view's current row to the right trace before that row is used for the checks on
        // the plot.
        QCOMPARE(v.source->at(row), expected);
        QCOMPARE(v.plot()->traceCount(), traces - 1);
        QCOMPARE(v.plot()->currentTrace(), row);
        const TracePane* pane = v.plot()->currentPane();
        // Stops here on null, as the checks below dereference the pane.
        QVERIFY(pane);
        QCOMPARE(pane->trace(), expected);
        QVERIFY(pane->isVisible());
        QVERIFY(pane->eventsPane()->isVisible());
        for (int other = 0; other < v.plot()->traceCount(); ++other) {
            if (other != row) {
                QVERIFY2(!v.plot()->paneAt(other)->isVisible(), qPrintable(QString::number(other)));
                QVERIFY2(!v.plot()->paneAt(other)->eventsPane()->isVisible(), qPrintable(QString::number(other)));
            }
        }
        // The cursors are the new current trace's.
        QCOMPARE(v.view.currentCursorsRoot(), v.model->cursorsRoot(v.model->index(row, 0)));
        QVERIFY(v.plot()->plotCursors()->isVisible());
        QVERIFY(v.show());
        v.view.fitAllTracesInView();
        // The comma and its space are replaced together before the other spaces, so "3 traces,
        // first closed" ends as "3-traces-first-closed" with no comma left in the name.
        Corvane::Test::renderImage(&v.view, QStringLiteral("traceview-removed-")
                                                + QString(QTest::currentDataTag()).replace(QLatin1String(", "), QLatin1String("-")).replace(' ', '-'));
    }

    // Checks both directions with the write counter: a change in the model moves the cursor
    // without an echo, and a move on the plot writes exactly one cell.
    void cursorCellsAndWriteBack()
    {
        Viewed v(1);
        v.makeCurrent(0);
        QVERIFY(v.show());
        v.plot()->setViewportRect(QRectF(0, -5, 10, 40));
        MainPlotCursor* a = v.plot()->plotCursors()->leftPane()->mainCursor();
        // Drops whatever making the trace current and showing the view may have counted, so the
        // totals below start from zero.
        v.model->writes = 0;
        QVERIFY(v.model->setData(v.cell(0, 0), 3.5, Qt::EditRole));
        QCOMPARE(a->value(), 3.5);
        QCOMPARE(v.model->writes, 1); // the test's own, and no write-back
        a->moveToValue(4.25);
        // One more than before. If the model's answer to this write were written back again, the
        // count would be 3.
        QCOMPARE(v.model->writes, 2);
        QCOMPARE(v.cell(0, 0).data(Qt::EditRole).toReal(), 4.25);
        QCOMPARE(a->value(), 4.25);
        OffsetPlotCursor* end = v.plot()->plotCursors()->rightPane()->mainCursor()->laggingRange()->endCursor();
        // This cursor is placed by offset, and the cell in column 4 holds that same offset, 0.5,
        // not a position along the trace.
        end->moveToOffset(0.5);
        QCOMPARE(v.model->writes, 3);
        QCOMPARE(v.cell(1, 4).data(Qt::EditRole).toReal(), 0.5);
    }

    void currentCursorBothWays()
    {
        Viewed v(1);
        v.makeCurrent(0);
        PlotCursors* cursors = v.plot()->plotCursors();
        v.view.setCurrentCursorIndex(v.cell(1, 2));
        // Model cells and plot cursors share the same row and column numbers, so cell (1, 2)
        // stands for cursorAt(1, 2).
        QCOMPARE(cursors->current(), cursors->cursorAt(1, 2));
        // From the plot: the cell becomes current, the answer stays out.
        QSignalSpy plotCurrent(cursors, SIGNAL(currentChanged(Corvane::PlotCursor*,Corvane::PlotCursor*)));
        cursors->setCurrent(cursors->cursorAt(0, 0));
        QCOMPARE(v.view.currentCursorIndex(), v.cell(0, 0));
        // The new current cell comes back from the view's side as a change too. A second signal
        // here would mean it had been applied to the plot again.
        QCOMPARE(plotCurrent.count(), 1);
        QCOMPARE(cursors->current(), cursors->cursorAt(0, 0));
        // No cursor on the plot writes nothing back, so nothing waits for an
        // answer: the model's next change still arrives.
        cursors->setCurrent(nullptr);
        v.view.setCurrentCursorIndex(v.cell(1, 0));
        QCOMPARE(cursors->current(), cursors->cursorAt(1, 0));
    }

    void rangeOfAnEmptyCurrentTrace_data()
    {
        QTest::addColumn<bool>("empty");
        QTest::newRow("empty") << true;
        QTest::newRow("with samples") << false;
    }

    // A new range moves the viewport only when the trace has no samples to show. With samples, the
    // part the user is looking at must stay as it is.
    void rangeOfAnEmptyCurrentTrace()
    {
        QFETCH(bool, empty);
        Viewed v;
        Trace* trace = empty ? new Trace : straightTrace(10);
        v.source->append(trace);
        v.makeCurrent(0);
        v.view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&v.view));
        // Read only after the window is exposed, so changes from the first layout are not mistaken
        // for an effect of the range.
        const QRectF before = v.plot()->viewportRect();
        // The list model has the trace, but the test keeps its pointer and changes it directly, so
        // the view has to learn of it through the models.
        trace->setRange(20);
        if (empty)
            QCOMPARE(v.plot()->viewportRect(), QRectF(0, 0, 20, 35));
        else
            QCOMPARE(v.plot()->viewportRect(), before);
    }

    void fitWhileHiddenRunsWhenShown()
    {
        Viewed v(1);
        v.makeCurrent(0);
        // Asked for while the window is hidden, so the fit has to be remembered and carried out
        // later.
        v.view.fitInView(v.model->index(0, 0));
        QVERIFY(!v.view.isVisible());
        QVERIFY(v.show());
        v.view.resize(520, 300); // the first resize once shown
        const TracePane* pane = v.plot()->paneAt(0);
        // The pane's own rectangle is mapped to the canvas, because the viewport is given in
        // canvas coordinates.
        const QRectF bounds = pane->mapRectToItem(v.plot()->canvas(), pane->boundingRect());
        // Polls, since the fit may come only once events are processed. The tolerance absorbs
        // rounding, and only the horizontal extent is compared.
        QTRY_VERIFY2(std::fabs(v.plot()->viewportRect().left() - bounds.left()) < 1e-3
                         && std::fabs(v.plot()->viewportRect().width() - bounds.width()) < 1e-3,
                     qPrintable(QStringLiteral("%1 %2").arg(v.plot()->viewportRect().left()).arg(v.plot()->viewportRect().width())));
    }

    void markersFollowTheEventRows()
    {
        Viewed v(1, 3);
        v.makeCurrent(0);
        QCOMPARE(v.plot()->paneAt(0)->eventsPane()->count(), 3);
        // Markers are indexed from 0 but numbered from 1, so index 2 reads "3".
        QCOMPARE(v.marker(0, 2)->textItem()->text(), QStringLiteral("3"));
        TraceEvent* second = v.source->at(0)->eventTable()->at(1);

        // A placement change: the same marker, another icon.
        TraceEventMarker* marker = v.marker(0, 1);
        // The key is saved as a number, because the marker's icon is about to be replaced.
        const qint64 icon = marker->iconItem()->icon().cacheKey();
        second->setPlacement(TraceEvent::OutOfRange);
        QCOMPARE(v.marker(0, 1), marker);
        QVERIFY(marker->iconItem()->icon().cacheKey() != icon);

        // A type change: a new marker with the same number.
        second->setType(TraceEvent::Reflective);
        // The old pointer is only compared, not dereferenced, as its marker may be gone by now.
        QVERIFY(v.marker(0, 1) != marker);
        QCOMPARE(v.marker(0, 1)->textItem()->text(), QStringLiteral("2"));
        QCOMPARE(v.marker(0, 1)->traceEvent(), second);

        // A removed event: its marker goes, the numbers after it close up.
        v.source->at(0)->eventTable()->removeAt(0);
        QCOMPARE(v.plot()->paneAt(0)->eventsPane()->count(), 2);
        // The event that was at index 1 moves to index 0, so its text goes from "2" to "1".
        QCOMPARE(v.marker(0, 0)->traceEvent(), second);
        QCOMPARE(v.marker(0, 0)->textItem()->text(), QStringLiteral("1"));
        QCOMPARE(v.marker(0, 1)->textItem()->text(), QStringLiteral("2"));
    }

    void wheelStepsOnce()
    {
        Viewed v(1);
        v.makeCurrent(0);
        v.view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&v.view));
        PlotCursors* cursors = v.plot()->plotCursors();
        // The wheel turns the current cursor, so A is made current before the event is sent.
        v.view.setCurrentCursorIndex(v.cell(0, 0));
        MainPlotCursor* a = cursors->leftPane()->mainCursor();
        QVERIFY(a->isEditable());
        v.plot()->setViewportRect(QRectF(0, -5, 10, 40));
        a->setValue(5);
        // Read after the viewport is set, because the canvas width of one pixel depends on it.
        const qreal pixel = v.plot()->mapHorizontalPixelsToCanvas(1);
        QWidget* viewport = v.view.graphicsView()->viewport();
        const QPoint at = viewport->rect().center();
        // Qt counts 120 units per wheel notch, so -240 is two notches back.
        QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -240), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        // sendEvent() delivers the event before it returns, so the value can be checked without
        // waiting.
        QApplication::sendEvent(viewport, &wheel);
        // Back: at least two steps' worth of a pixel, not four.
        QVERIFY2(a->value() < 5 - 0.5 * pixel && a->value() > 5 - 8 * pixel,
                 qPrintable(QStringLiteral("%1 (pixel %2)").arg(a->value()).arg(pixel)));
        QCOMPARE(v.cell(0, 0).data(Qt::EditRole).toReal(), a->value());
    }

    // Real components: a 262,144-sample generated trace with the events the
    // detection plug-in finds, cursors turned by the jog wheel.
    void jogWheelOnARealTrace()
    {
        Sim::PseudoTerminal terminal;
        if (!terminal.open())
            QSKIP(qPrintable(QStringLiteral("no pseudo-terminal available: ") + terminal.errorString()));
        // Declared before the analyzer, and so destroyed after it, since the analyzer comes from
        // the plug-in this loads.
        OtdrAnalysisPluginLoader loader(QStringLiteral(OTDR_ANALYSIS_PLUGIN));
        IOtdrAnalysis* analysis = loader.instance();
        QVERIFY2(analysis, qPrintable(loader.errorString()));
        std::unique_ptr<TraceAnalyzer> analyzer(analysis->createAnalyzer());
        const Tessary::Sim::FiberScenario scenario = longTraceScenario();
        auto* trace = new Trace;
        Tessary::Sim::fillTrace(scenario, trace);
        QCOMPARE(trace->size(), 262144);
        QSignalSpy finished(analyzer.get(), SIGNAL(finished(Corvane::Trace*,bool)));
        analyzer->analyze(trace);
        // Analysis may finish inside analyze() or later. wait() only sees signals emitted after it
        // starts, so the spy is checked first; otherwise an early finish would cost the full two
        // minutes and fail.
        QVERIFY(!finished.isEmpty() || finished.wait(120000));
        QVERIFY(trace->eventTable()->size() >= 3);

        Viewed v;
        v.source->append(trace);
        v.makeCurrent(0);
        QVERIFY(v.show());
        QCOMPARE(v.plot()->paneAt(0)->eventsPane()->count(), trace->eventTable()->size());
        v.view.fitAllTracesInView();
        v.view.activateWindow();
        v.view.setFocus();
        // Focus set on the view ends up on its graphics view, and only once the window is active,
        // hence the polling.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(v.view.graphicsView()));

        // Arrow keys zoom, and in pan mode pan.
        const QRectF fit = v.plot()->viewportRect();
        QTest::keyClick(v.view.graphicsView(), Qt::Key_Right);
        QVERIFY(v.plot()->viewportRect().width() < fit.width() * 0.9);
        v.view.setKeyMode(ViewportManager::PanKeys);
        const QRectF zoomed = v.plot()->viewportRect();
        QTest::keyClick(v.view.graphicsView(), Qt::Key_Left);
        // The Left key moves the visible part to higher distances, so the left edge grows.
        QVERIFY(v.plot()->viewportRect().left() > zoomed.left());

        // The jog wheel: one step per notch, written back each time.
        v.view.setViewRect(fit);
        v.view.setCurrentCursorIndex(v.cell(0, 0));
        MainPlotCursor* a = v.plot()->plotCursors()->leftPane()->mainCursor();
        v.model->setData(v.cell(0, 0), 20.0, Qt::EditRole);
        v.model->setData(v.cell(1, 0), 25.0, Qt::EditRole);
        QCOMPARE(a->value(), 20.0);
        const QModelIndex loss = v.model->twoPointLossIndex(v.model->index(0, 0));
        // A copy taken before the wheel turns. Moving A changes the stretch between the cursors,
        // so the loss must differ afterwards.
        const QVariant lossBefore = loss.data(Qt::EditRole);
        Tessary::WheelController wheel;
        // The controller reads the slave end, while the test plays the wheel by writing bytes to
        // the other end.
        wheel.setDevice(terminal.slavePath());
        const qreal pixel = v.plot()->mapHorizontalPixelsToCanvas(1);
        for (int notch = 1; notch <= 3; ++notch) {
            const qreal before = a->value();
            QVERIFY(terminal.send(QByteArray("\x03", 1))); // one notch clockwise
            // The byte arrives through the event loop, so the move has to be waited for before its
            // size is checked.
            QTRY_VERIFY(a->value() > before);
            // At most two pixels per notch; the extra 0.001 is for rounding.
            QVERIFY2(a->value() - before <= 2.001 * pixel, qPrintable(QString::number((a->value() - before) / pixel)));
            QCOMPARE(v.cell(0, 0).data(Qt::EditRole).toReal(), a->value());
        }
        QVERIFY(loss.data(Qt::EditRole) != lossBefore);

        // A turned past the right edge: from the origin the view pans along,
        // from the left cursor it stays centred on A.
        v.plot()->setViewportRect(QRectF(10, fit.y(), a->value() - 10, fit.height())); // A on the right edge
        const QRectF edge = v.plot()->viewportRect();
        QVERIFY(terminal.send(QByteArray("\x03", 1)));
        QTRY_VERIFY(a->value() > edge.right());
        // The right edge must have followed A to within one percent of the width. With A a little
        // past 20 the viewport is about 10 wide, so that is about 0.1.
        QVERIFY(std::fabs(v.plot()->viewportRect().right() - a->value()) < 0.01 * edge.width());
        v.view.setViewMode(ViewportManager::FromLeftCursor);
        const qreal before = a->value();
        QVERIFY(terminal.send(QByteArray("\x03", 1)));
        QTRY_VERIFY(a->value() > before);
        QVERIFY(std::fabs(v.plot()->viewportRect().center().x() - a->value()) < 0.01 * v.plot()->viewportRect().width());
    }

    // Every zoom and view mode leaves numbers on both axes: labels that
    // would collide are thinned, never all hidden.
    void axesKeepTheirNumbers_data()
    {
        // Modes travel as int and are cast back in the test, so the enum needs no metatype
        // registration.
        QTest::addColumn<int>("zoomIns");
        QTest::addColumn<int>("viewMode");
        QTest::newRow("fitted") << 0 << int(ViewportManager::FromOrigin);
        QTest::newRow("five zoom-ins") << 5 << int(ViewportManager::FromOrigin);
        QTest::newRow("eight zoom-ins") << 8 << int(ViewportManager::FromOrigin);
        QTest::newRow("from cursor B") << 0 << int(ViewportManager::FromRightCursor);
        QTest::newRow("from cursor B, zoomed") << 3 << int(ViewportManager::FromRightCursor);
    }

    void axesKeepTheirNumbers()
    {
        QFETCH(int, zoomIns);
        QFETCH(int, viewMode);
        QFile sheet(QStringLiteral(SHIPPED_STYLE_SHEET));
        QVERIFY(sheet.open(QIODevice::ReadOnly));
        qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));
        const auto restore = qScopeGuard([] { qApp->setStyleSheet(QString()); });
        Viewed v;
        v.view.resize(520, 300);
        auto* trace = new Trace;
        Tessary::Sim::fillTrace(longTraceScenario(), trace);
        v.source->append(trace);
        v.makeCurrent(0);
        QVERIFY(v.show());
        v.view.fitAllTracesInView();
        v.model->setData(v.cell(0, 0), 3.0, Qt::EditRole);
        // B is placed before the view mode is set, because the right-cursor rows take their view
        // from it.
        v.model->setData(v.cell(1, 0), 21.0, Qt::EditRole);
        v.view.setViewMode(ViewportManager::ViewMode(viewMode));
        for (int i = 0; i < zoomIns; ++i) {
            v.view.zoomInHorizontally();
            v.view.zoomInVertically();
        }
        // Lets queued layout and paint work run, including events posted by earlier ones, before
        // the picture is taken and the labels are read.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        Corvane::Test::renderImage(&v.view, QStringLiteral("axes-") + QString(QTest::currentDataTag()).replace(' ', '-').remove(','));
        PlotAxes* axes = v.plot()->axes();
        QVERIFY(axes);
        // The casts give both axes one common type, which the braced list needs.
        for (PlotAxis* axis : {static_cast<PlotAxis*>(axes->horizontal()), static_cast<PlotAxis*>(axes->vertical())}) {
            QStringList shown;
            AxisMarks* marks = axis->majorMarks();
            for (int i = 0; marks && i < marks->count(); ++i) {
                QGraphicsSimpleTextItem* label = marks->at(i)->label();
                // A number counts only if its label and its mark are both visible, as either can
                // be hidden on its own.
                if (label && label->isVisible() && marks->at(i)->isVisible())
                    shown << label->text();
            }
            const char* name = axis->orientation() == Qt::Horizontal ? "x" : "y";
            // The message lists what was visible out of all marks, such as "x: 5 10 of 7". An axis
            // without marks reports 0 and fails too.
            QVERIFY2(shown.size() >= 3, qPrintable(QString::fromLatin1(name) + QStringLiteral(": ") + shown.join(' ')
                                                    + QStringLiteral(" of ") + QString::number(marks ? marks->count() : 0)));
        }
    }

    void images_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("viewMode");
        QTest::addColumn<QString>("units");
        QTest::addColumn<bool>("empty");
        QTest::newRow("two-point") << int(TwoPointLoss) << 0 << "km" << false;
        QTest::newRow("four-point") << int(FourPointLoss) << 0 << "km" << false;
        QTest::newRow("lsa") << int(LsaLoss) << 0 << "km" << false;
        QTest::newRow("reflectance") << int(Reflectance) << 0 << "km" << false;
        QTest::newRow("none") << int(NoMeasurement) << 0 << "km" << false;
        QTest::newRow("from left cursor") << int(TwoPointLoss) << 1 << "km" << false;
        QTest::newRow("from right cursor") << int(TwoPointLoss) << 2 << "km" << false;
        QTest::newRow("from center") << int(TwoPointLoss) << 3 << "km" << false;
        QTest::newRow("from current cursor") << int(TwoPointLoss) << 4 << "km" << false;
        QTest::newRow("feet") << int(TwoPointLoss) << 0 << "ft" << false;
        QTest::newRow("empty trace") << int(TwoPointLoss) << 0 << "km" << true;
    }

    void images()
    {
        QFETCH(int, mode);
        QFETCH(int, viewMode);
        QFETCH(QString, units);
        QFETCH(bool, empty);
        QFile sheet(QStringLiteral(SHIPPED_STYLE_SHEET));
        QVERIFY(sheet.open(QIODevice::ReadOnly));
        qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));
        {
            // The inner block destroys the view before the style sheet is cleared at the end.
            Viewed v;
            v.source->setDistanceUnits(units);
            v.source->append(empty ? new Trace : straightTrace(10, 3));
            v.makeCurrent(0);
            v.model->setMeasurementMode(TraceMeasurementMode(mode));
            QVERIFY(v.show());
            // Cells take values in the units shown. For feet, A's 3 km becomes 9842.52.
            const qreal perKm = units == QLatin1String("ft") ? 3280.84 : 1.0;
            if (empty) {
                v.source->at(0)->setRange(20);
            } else {
                v.view.fitAllTracesInView();
                v.model->setData(v.cell(0, 0), 3.0 * perKm, Qt::EditRole);
                v.model->setData(v.cell(1, 0), 8.0 * perKm, Qt::EditRole); // clear of A's read-out
                // Columns 1 to 4 hold signed distances from a cursor, so negative values are valid
                // here.
                v.model->setData(v.cell(0, 1), -1.5 * perKm, Qt::EditRole);
                v.model->setData(v.cell(0, 2), -0.5 * perKm, Qt::EditRole);
                v.model->setData(v.cell(0, 3), 0.5 * perKm, Qt::EditRole);
                v.model->setData(v.cell(0, 4), 3.5 * perKm, Qt::EditRole);
                v.model->setData(v.cell(1, 1), -1.0 * perKm, Qt::EditRole);
                v.model->setData(v.cell(1, 4), 1.0 * perKm, Qt::EditRole);
                v.view.setCurrentCursorIndex(v.cell(0, 0));
            }
            // Set after the cursors are placed, so modes that follow a cursor start from its final
            // position.
            v.view.setViewMode(ViewportManager::ViewMode(viewMode));
            for (int i = 0; i < 5; ++i)
                QCoreApplication::processEvents();
            const QImage image = Corvane::Test::renderImage(
                &v.view, QStringLiteral("traceview-") + QString(QTest::currentDataTag()).replace(' ', '-'));
            QCOMPARE(v.plot()->distanceUnits(), units);
            QCOMPARE(v.plot()->measurementMode(), mode);
            if (empty) {
                QCOMPARE(v.plot()->viewportRect(), QRectF(0, 0, 20, 35));
            } else {
                // The curve lights up where it runs: the view is styled and shows it.
                const TracePane* pane = v.plot()->paneAt(0);
                // The viewport is in the units shown but the pane's curve is in km, so a centre of
                // 16404.2 ft becomes 5 km.
                const qreal km = v.plot()->viewportRect().center().x() / perKm;
                const QPoint at = v.view.graphicsView()->mapFromScene(pane->mapToScene(QPointF(km, pane->trace()->power(float(km)))));
                bool lit = false;
                // Looks two pixels up and down, since rounding can put a thin curve beside the
                // computed row. Coordinates are clamped so that pixel() stays inside the image.
                for (int dy = -2; dy <= 2; ++dy)
                    lit |= qGray(image.pixel(qBound(0, at.x(), image.width() - 1), qBound(0, at.y() + dy, image.height() - 1))) > 60;
                QVERIFY2(lit, qPrintable(QStringLiteral("(%1, %2)").arg(at.x()).arg(at.y())));
            }
        }
        qApp->setStyleSheet(QString());
    }
};

// The class is defined in a source file, so its moc output has to be included below for Q_OBJECT
// to link.
CORVANE_UI_TEST_MAIN(TestTraceView)
#include "tst_traceview.moc"
