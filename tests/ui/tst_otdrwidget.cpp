// The OTDR widget with its measurement read-outs, event table and link line,
// on traces of the trace generator analysed by the event-detection plug-in.

#include "UiTestMain.h"

#include "AnalysedTraces.h"

#include "corvane/lib/applet/otdr/OtdrModel.h"
#include "corvane/lib/trace/EventTable.h"
#include "corvane/lib/trace/Trace.h"
#include "corvane/lib/trace/TraceEvent.h"
#include "corvane/lib/trace/TraceListModel.h"
#include "corvane/lib/ui/widget/traceview/TracePlot.h"
#include "corvane/lib/ui/widget/traceview/TraceView.h"
#include "tessary/lib/ui/widget/listview/TableView.h"
#include "tessary/lib/ui/widget/otdr/EventTableView.h"
#include "tessary/lib/ui/widget/otdr/OtdrLinkInformationView.h"
#include "tessary/lib/ui/widget/otdr/OtdrMeasurementView.h"
#include "tessary/lib/ui/widget/otdr/OtdrWidget.h"

#include <QFile>
#include <QHeaderView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QLabel>
#include <QProxyStyle>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStyleFactory>

#include <cmath>
#include <memory>

using namespace Corvane;
using Tessary::EventTableView;
using Tessary::OtdrMeasurementView;
using Tessary::OtdrWidget;

namespace {

// The role under which the tests read and write positions as plain numbers in km. data() without a
// role gives the formatted text that the labels show.
constexpr int RawDataRole = 32;

/// Records the cursor writes in km: "A 2.5", "B 3.1".
class RecordingModel : public OtdrModel
{
public:
    using OtdrModel::OtdrModel;
    // Holds writes to the main positions of both cursors, in the order of the calls. Tests that
    // count them clear the list first, because their own setData() calls are recorded as well.
    QStringList writes;
    // The write is recorded before the base class handles it, so it is listed whether or not the
    // model accepts the value. Four decimals are written: 2.5 on row 0 becomes "A 2.5000".
    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        if (isPositionIndex(index))
            writes << QStringLiteral("%1 %2").arg(index.row() == 0 ? "A" : "B").arg(value.toDouble(), 0, 'f', 4);
        return OtdrModel::setData(index, value, role);
    }
};

/// Counts polish() per widget.
class PolishCounter : public QProxyStyle
{
public:
    // Fusion as a fixed base keeps the counts independent of the platform's own style. The proxy
    // style takes ownership of the style it is given.
    PolishCounter()
        : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
    {
    }
    QHash<QWidget*, int> polished;
    // Counts and then passes the call on, so the widget is still polished as usual. The using
    // declaration below keeps the overloads for palette and application visible, which this
    // override would otherwise hide.
    void polish(QWidget* widget) override
    {
        ++polished[widget];
        QProxyStyle::polish(widget);
    }
    using QProxyStyle::polish;
};

// Puts the shipped style sheet on the whole application for the life of the object. The destructor
// clears it again, so that tests which run later see unstyled widgets.
struct AppStyleSheet
{
    AppStyleSheet()
    {
        QFile sheet(QStringLiteral(SHIPPED_STYLE_SHEET));
        if (sheet.open(QIODevice::ReadOnly))
            qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));
    }
    ~AppStyleSheet() { qApp->setStyleSheet(QString()); }
};

/// The widget on the model of one analysed trace, made current.
struct Fixture
{
    // The members are destroyed in reverse order: the widget goes first, then the model, then the
    // source list it was built on.
    std::unique_ptr<TraceListModel> source{new TraceListModel};
    std::unique_ptr<RecordingModel> model{new RecordingModel(source.get())};
    OtdrWidget widget;

    // With a null trace the list stays empty and there is no row 0 to make current. A test that
    // appends a trace later has to make it current itself, as linkLine() does.
    explicit Fixture(Trace* trace)
    {
        widget.resize(640, 400);
        if (trace)
            source->append(trace);
        // The selection model is asked for after setModel(), because it has to be one that works
        // on this model.
        widget.setModel(model.get());
        widget.tracesSelectionModel()->setCurrentIndex(model->index(0, 0), QItemSelectionModel::SelectCurrent);
    }
    // Takes the model away from the widget while the model is still alive.
    ~Fixture() { widget.setModel(nullptr); }

    // Returns the result instead of checking it here, because QVERIFY inside a helper would leave
    // just the helper and let the test run on. Tests that look at geometry, visibility or pixels
    // need the exposed window.
    bool show()
    {
        widget.show();
        return QTest::qWaitForWindowExposed(&widget);
    }
    Trace* trace() const { return source->at(0); }
    // The cursor table has row 0 for A and row 1 for B. Column 0 holds the main position, columns
    // 1 to 4 hold the offset cursors: begin and end of the leading range, then begin and end of
    // the lagging one.
    QModelIndex cell(int row, int column) const { return model->index(row, column, model->cursorsRoot(0)); }
    // Reads the value behind the formatted text, so positions can be compared as numbers.
    float raw(int row, int column) const { return cell(row, column).data(RawDataRole).toFloat(); }
    QModelIndex event(int row, int column = 0) const { return model->index(row, column, model->eventTableRoot(0)); }
    int eventCount() const { return model->rowCount(model->eventTableRoot(0)); }
    Tessary::TableView* table() const { return widget.eventTableView()->table(); }
    OtdrMeasurementView* readOuts() const { return widget.measurementView(); }
};

QString text(const QLabel* label)
{
    return label->text();
}

} // namespace

// The analysed traces come from one shared object that initTestCase() creates once. The tests
// otherwise build their own model and widget, so cursor positions and modes do not carry over from
// one to the next.
class TestOtdrWidget : public QObject
{
    Q_OBJECT

    std::unique_ptr<AnalysedTraces> m_traces;

    /// A trace with connectors and splices at the given places.
    Trace* analysed(const QList<double>& eventsKm = {2.5, 6.0}, double lengthKm = 10.0)
    {
        // The default places give four events: the start of the fibre, the two at 2.5 km and 6 km,
        // and the end. Several tests use row 1 as an event that has a neighbour on both sides.
        return m_traces->trace(eventsKm, lengthKm);
    }

private slots:
    // Qt Test runs this once before the other slots. When the plug-in cannot be loaded the check
    // fails here, and the tests that depend on its analysis are not run.
    void initTestCase()
    {
        // The icons come from the built tree, so what the machine has installed does not decide
        // which icons the widgets show.
        QIcon::setThemeSearchPaths({Corvane::Test::Environment::builtTree() + QStringLiteral("/usr/share/tessary/icons")});
        QIcon::setThemeName(QStringLiteral("corvane"));
        m_traces.reset(new AnalysedTraces(QStringLiteral(OTDR_ANALYSIS_PLUGIN)));
        QVERIFY2(m_traces->analyzer(), qPrintable(m_traces->errorString()));
    }

    // The widget

    void startsOnTheMeasurementPage()
    {
        Fixture f(analysed());
        QVERIFY(f.show());
        // Keyboard focus is given just within the active window, so the focus checks below have to
        // wait for the activation.
        f.widget.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.widget));
        QCOMPARE(f.widget.viewStack()->currentIndex(), 0);
        QVERIFY(f.widget.isMeasurementViewActive());
        QVERIFY(!f.widget.isEventTableViewActive());
        QVERIFY(!f.widget.linkView()->isVisible());
        // Focus given to the widget as a whole is passed on to the plot. The check that follows
        // retries, because the change of focus may need the event loop.
        QCOMPARE(f.widget.focusProxy(), static_cast<QWidget*>(f.widget.traceView()));
        f.widget.setFocus();
        QTRY_VERIFY(f.widget.traceView()->hasFocus());
        QCOMPARE(f.widget.linkView()->focusPolicy(), Qt::NoFocus);

        // Another widget than the two pages changes nothing.
        QSignalSpy activated(&f.widget, SIGNAL(eventTableViewActivated()));
        f.widget.setActiveView(f.widget.linkView());
        QVERIFY(f.widget.isMeasurementViewActive());
        // Activating the table changes three things together: the signal is sent once, the link
        // line appears, and the focus goes to the inner table. Going back to the measurements
        // hides the line again.
        f.widget.activateEventTable();
        QCOMPARE(activated.count(), 1);
        QVERIFY(f.widget.linkView()->isVisible());
        QTRY_VERIFY(f.widget.eventTableView()->table()->hasFocus());
        QSignalSpy back(&f.widget, SIGNAL(measurementViewActivated()));
        f.widget.activateMeasurements();
        QCOMPARE(back.count(), 1);
        QVERIFY(!f.widget.linkView()->isVisible());
    }

    void cycleViewMode_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<QList<int>>("modes");
        // The circle is origin, left cursor, right cursor and back to origin. The fourth entry
        // shows that it starts over after a full round.
        QTest::newRow("from origin") << int(ViewportManager::FromOrigin)
                                     << QList<int>{ViewportManager::FromLeftCursor, ViewportManager::FromRightCursor,
                                                   ViewportManager::FromOrigin, ViewportManager::FromLeftCursor};
        // The centre mode is not part of the circle, but one step leads from it into the circle at
        // the origin.
        QTest::newRow("from centre") << int(ViewportManager::FromCenter) << QList<int>{ViewportManager::FromOrigin};
        // From the current cursor there is no way on: the mode stays as it is, and the second step
        // confirms it.
        QTest::newRow("from current cursor")
            << int(ViewportManager::FromCurrentCursor)
            << QList<int>{ViewportManager::FromCurrentCursor, ViewportManager::FromCurrentCursor};
    }

    void cycleViewMode()
    {
        QFETCH(int, start);
        QFETCH(QList<int>, modes);
        // No model is needed here, since the view mode is a state of the plot view alone.
        OtdrWidget widget;
        widget.traceView()->setViewMode(ViewportManager::ViewMode(start));
        for (int expected : modes) {
            widget.cycleViewMode();
            QCOMPARE(int(widget.traceView()->viewMode()), expected);
        }
    }

    void locks()
    {
        // Without a model there is nothing to lock: toggling and setting both leave the locks
        // open, and the main lock sends no signal.
        OtdrWidget bare;
        QSignalSpy mainLock(&bare, SIGNAL(mainCursorsLockedChanged(bool)));
        bare.toggleLockMainCursors();
        bare.setLockMainCursors(true);
        bare.toggleLockRangeCursors();
        bare.setLockRangeCursors(true);
        QVERIFY(!bare.isMainCursorLocked());
        QVERIFY(!bare.isRangeCursorsLocked());
        QCOMPARE(mainLock.count(), 0);

        Fixture f(analysed());
        QSignalSpy main(&f.widget, SIGNAL(mainCursorsLockedChanged(bool)));
        QSignalSpy range(&f.widget, SIGNAL(rangeCursorsLockedChanged(bool)));
        f.widget.toggleLockMainCursors();
        QVERIFY(f.widget.isMainCursorLocked());
        // The lock is checked on the model as well as on the widget, because it is the model that
        // keeps the cursors together.
        QVERIFY(f.model->isPrimaryCursorsLocked());
        f.widget.setLockRangeCursors(true);
        QVERIFY(f.widget.isRangeCursorsLocked());
        f.widget.toggleLockRangeCursors();
        QVERIFY(!f.model->isSecondaryCursorsLocked());
        // The main cursors changed once, from open to locked. The range cursors changed twice,
        // first by the setter and then back by the toggle.
        QCOMPARE(main.count(), 1);
        QCOMPARE(main.first().at(0).toBool(), true);
        QCOMPARE(range.count(), 2);
    }

    // The offsets of the range cursors are remembered for each mode that has them. The test fills
    // four-point loss and LSA loss with different values and switches back and forth between them.
    void offsetCursorsKeptPerMode()
    {
        Fixture f(analysed());
        // A at 3 km and B at 7 km leave room for the offsets used below: the widest, 2 km to both
        // sides of A and 1.25 km to both sides of B, cover 1 to 5 km and 5.75 to 8.25 km of a 10
        // km fibre.
        f.model->setData(f.cell(0, 0), 3.0, RawDataRole);
        f.model->setData(f.cell(1, 0), 7.0, RawDataRole);
        // Reads the eight offsets in a fixed order, columns 1 to 4 of A and then of B.
        // setOffsets() writes in the same order, so position i means the same cell in both lists.
        const auto offsets = [&f] {
            QList<float> values;
            for (int row = 0; row < 2; ++row) {
                for (int column = 1; column < 5; ++column)
                    values << f.raw(row, column);
            }
            return values;
        };
        const auto setOffsets = [&f](const QList<float>& values) {
            int i = 0;
            for (int row = 0; row < 2; ++row) {
                for (int column = 1; column < 5; ++column)
                    f.model->setData(f.cell(row, column), values.at(i++), RawDataRole);
            }
        };
        const QList<float> zeros{0, 0, 0, 0, 0, 0, 0, 0};

        f.model->setMeasurementMode(FourPointLoss);
        QCOMPARE(offsets(), zeros);
        // The model takes what the mode lets the user move.
        setOffsets({-1.0f, -0.5f, 0.5f, 1.0f, -0.75f, -0.25f, 0.25f, 0.75f});
        // The values are read back instead of being compared with those written, since the model
        // may take just a part of them. What it kept is the reference for the later switches.
        const QList<float> fourPoint = offsets();
        QVERIFY(fourPoint != zeros);

        // Two-point loss lies in between, so coming back has to restore the offsets from what was
        // remembered for the four-point mode.
        f.model->setMeasurementMode(TwoPointLoss);
        f.model->setMeasurementMode(FourPointLoss);
        QCOMPARE(offsets(), fourPoint);

        // B's main line is made current first, so that the jump to A's main line on entering the
        // LSA mode is visible.
        f.widget.setCurrentCursorIndex(f.cell(1, 0));
        f.model->setMeasurementMode(LsaLoss);
        QCOMPARE(f.widget.currentCursorIndex(), f.cell(0, 0));
        QCOMPARE(offsets(), zeros);
        setOffsets({-2.0f, -1.5f, 1.5f, 2.0f, -1.25f, -0.5f, 0.5f, 1.25f});
        const QList<float> lsa = offsets();
        QVERIFY(lsa != zeros);
        // The two sets have to differ. With equal ones the switches below would pass even if both
        // modes shared a single memory.
        QVERIFY(lsa != fourPoint);
        f.model->setMeasurementMode(FourPointLoss);
        QCOMPARE(offsets(), fourPoint);
        f.model->setMeasurementMode(LsaLoss);
        QCOMPARE(offsets(), lsa);
        // The last value of the list is cell (1, 4), the lagging end of B. Two-point loss was
        // entered above as well, but it has no range cursors and so gets no entry.
        QCOMPARE(f.widget.cursorRangeCache(FourPointLoss)->laggingEndB, fourPoint.last());
        QVERIFY(!f.widget.cursorRangeCache(TwoPointLoss));
    }

    void selectedEventMovesTheCursors_data()
    {
        QTest::addColumn<double>("bKm");
        QTest::addColumn<QString>("firstMoved");
        // The order keeps A in front of B on the way. With B at 0.3 km and an event at, say, 2.5
        // km, moving A first would carry it past B, so B has to go first. With B at 9.8 km there
        // is room, and A goes first.
        QTest::newRow("event behind B") << 0.3 << QStringLiteral("B");
        QTest::newRow("event before B") << 9.8 << QStringLiteral("A");
    }

    void selectedEventMovesTheCursors()
    {
        QFETCH(double, bKm);
        QFETCH(QString, firstMoved);
        Fixture f(analysed());
        QVERIFY(f.show());
        // An internal event: its location lies between the two B places.
        int row = -1;
        // The row comes from the analysis, so it is looked up by the placement of the event and
        // not written down as a fixed number.
        for (int i = 0; i < f.eventCount(); ++i) {
            if (f.trace()->eventTable()->at(i)->placement() == TraceEvent::Internal) {
                row = i;
                break;
            }
        }
        QVERIFY(row >= 0);
        const TraceEvent* event = f.trace()->eventTable()->at(row);
        // The start of the lagging span is where B is expected to go, so an event without a valid
        // one could not be used here.
        QVERIFY(event->laggingSpan().isValid());
        f.model->setData(f.cell(0, 0), 0.1, RawDataRole);
        f.model->setData(f.cell(1, 0), bKm, RawDataRole);

        // The measurement page leaves the cursors alone.
        f.model->writes.clear();
        f.widget.setCurrentEventIndex(f.event(row));
        QVERIFY(f.model->writes.isEmpty());
        // The event is made current again further down. Without clearing it first, that would be
        // no change and nothing would move.
        f.widget.setCurrentEventIndex(QModelIndex());
        f.widget.eventSelectionModel()->clearCurrentIndex();

        // The table takes the focus and makes its first row current, which
        // moves the cursors to the start of the fibre.
        f.widget.activateEventTable();
        // Activating the table has moved the cursors, so the starting positions are set again. The
        // log is cleared after that, which leaves just the moves caused by the selected event.
        f.model->setData(f.cell(0, 0), 0.1, RawDataRole);
        f.model->setData(f.cell(1, 0), bKm, RawDataRole);
        f.model->writes.clear();
        f.widget.setCurrentEventIndex(f.event(row));
        // One write for each cursor and no intermediate steps. Afterwards A stands on the location
        // of the event and B at the start of its lagging span.
        QCOMPARE(f.model->writes.size(), 2);
        QVERIFY2(f.model->writes.first().startsWith(firstMoved), qPrintable(f.model->writes.join(", ")));
        QCOMPARE(f.raw(0, 0), event->location());
        QCOMPARE(f.raw(1, 0), event->laggingSpan().start);
    }

    void arrowKeysOnTheTableZoomThePlot_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("widthChange");
        QTest::addColumn<int>("heightChange");
        // The columns give the sign of the change in the size of the viewport. Left and Down
        // enlarge it, which zooms out; Right and Up shrink it, which zooms in. The other direction
        // has to stay as it is.
        QTest::newRow("left") << int(Qt::Key_Left) << 1 << 0;
        QTest::newRow("right") << int(Qt::Key_Right) << -1 << 0;
        QTest::newRow("up") << int(Qt::Key_Up) << 0 << -1;
        QTest::newRow("down") << int(Qt::Key_Down) << 0 << 1;
    }

    void arrowKeysOnTheTableZoomThePlot()
    {
        QFETCH(int, key);
        QFETCH(int, widthChange);
        QFETCH(int, heightChange);
        Fixture f(analysed());
        QVERIFY(f.show());
        f.widget.activateEventTable();
        // Row 1 and column 2 have neighbours on all four sides, so the table could move in the
        // direction of any of the four keys if it got them.
        f.widget.setCurrentEventIndex(f.event(1, 2));
        TraceView* view = f.widget.traceView();
        // Zooming in on both axes first leaves room for the two keys that enlarge the viewport
        // again.
        view->zoomInHorizontally();
        view->zoomInVertically();
        const QRectF before = view->plot()->viewportRect();
        QTest::keyClick(f.table(), Qt::Key(key));
        const QRectF after = view->plot()->viewportRect();
        // Differences below 1e-9 count as no change, so rounding in the viewport's numbers does
        // not show up as zooming on the axis that has to stay.
        const auto sign = [](qreal d) { return std::fabs(d) < 1e-9 ? 0 : d > 0 ? 1 : -1; };
        QCOMPARE(sign(after.width() - before.width()), widthChange);
        QCOMPARE(sign(after.height() - before.height()), heightChange);
        // The table never saw the key.
        QCOMPARE(f.table()->currentIndex(), f.event(1, 2));
    }

    // The measurement read-outs

    void readOutsWithoutModel()
    {
        // The panel on its own has a star for values that cannot be given and leaves the trace
        // parameters empty. The rows of the two offset cursors are hidden altogether.
        OtdrMeasurementView view;
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        for (QLabel* value : {view.spanView(), view.lossView(), view.lossPerDistanceView(), view.aView(),
                              view.bView(), view.aPrimeView(), view.bPrimeView()})
            QCOMPARE(text(value), QStringLiteral("*"));
        for (QLabel* parameter : {view.wavelengthView(), view.pulseWidthView(), view.rangeView(),
                                  view.durationView()})
            QVERIFY(text(parameter).isEmpty());
        for (QLabel* hidden : {view.aPrimeLabel(), view.aPrimeView(), view.bPrimeLabel(), view.bPrimeView()})
            QVERIFY(hidden->isHidden());
        // frameStyle() combines shape and shadow in one number, so this comparison also says that
        // no shadow is set.
        QCOMPARE(view.frameStyle(), int(QFrame::StyledPanel));
    }

    void readOutsOfATrace()
    {
        Fixture f(analysed());
        QVERIFY(f.show());
        OtdrMeasurementView* view = f.readOuts();
        const QModelIndex header = f.model->headerRoot(0);
        // The labels are compared with the model's own display texts, which keeps the number
        // format out of this test.
        QCOMPARE(text(view->wavelengthView()), f.model->headerIndex("wavelength", header).data().toString());
        QCOMPARE(text(view->rangeView()), f.model->headerIndex("range", header).data().toString());
        QVERIFY(!text(view->rangeView()).isEmpty());
        // The narrow parameter panel still shows its values whole.
        for (QLabel* value : {view->wavelengthView(), view->pulseWidthView(), view->rangeView()}) {
            // The layout may settle after the window is exposed, hence the retry. The next check
            // maps the right edge of the label into the widget, since a label that is wide enough
            // could still reach past the border.
            QTRY_VERIFY2(value->width() >= value->sizeHint().width(), qPrintable(value->text()));
            QVERIFY(value->mapTo(&f.widget, QPoint(value->width(), 0)).x() <= f.widget.width());
        }
        // A and B get different places, so that two labels swapped by mistake could not pass.
        f.model->setData(f.cell(0, 0), 2.0, RawDataRole);
        f.model->setData(f.cell(1, 0), 5.0, RawDataRole);
        QCOMPARE(text(view->aView()), f.cell(0, 0).data().toString());
        QCOMPARE(text(view->bView()), f.cell(1, 0).data().toString());
        QVERIFY(text(view->aView()) != text(view->bView()));
        QCOMPARE(text(view->spanView()), f.model->distanceIndex(0).data().toString());
        QCOMPARE(text(view->lossView()), f.model->twoPointLossIndex(0).data().toString());
        QCOMPARE(text(view->lossPerDistanceView()), f.model->averageLossIndex(0).data().toString());
        // Makes sure that a real figure is shown: without this check a star on both sides of the
        // comparison above would go unnoticed.
        QVERIFY(text(view->spanView()) != QStringLiteral("*"));

        // The last trace gone: blank and the positions hidden.
        f.source->removeAt(0);
        QCOMPARE(text(view->lossView()), QStringLiteral("*"));
        QVERIFY(view->aView()->isHidden());
        QVERIFY(view->bView()->isHidden());
    }

    void lossFollowsTheMode_data()
    {
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("lossRow");
        // The last column is the row below the measurement root that holds the loss for this mode:
        // 1 for two-point, 2 for four-point, 3 for LSA. A value of -1 stands for a mode that shows
        // no loss.
        QTest::newRow("two-point") << int(LsaLoss) << int(TwoPointLoss) << "2-Pt Loss:" << 1;
        QTest::newRow("four-point") << int(TwoPointLoss) << int(FourPointLoss) << "4-Pt Loss:" << 2;
        QTest::newRow("lsa") << int(TwoPointLoss) << int(LsaLoss) << "LSA Loss:" << 3;
        // Reflectance has no loss of its own: the caption stays that of the four-point mode set
        // before, while the value goes blank.
        QTest::newRow("reflectance") << int(FourPointLoss) << int(Reflectance) << "4-Pt Loss:" << -1;
        // An unknown mode is shown like two-point loss, caption and value, although LSA was set
        // before. No measurement at all, in the next row, keeps the old caption instead.
        QTest::newRow("unknown") << int(LsaLoss) << int(UnknownMeasurement) << "2-Pt Loss:" << 1;
        QTest::newRow("none") << int(LsaLoss) << int(NoMeasurement) << "LSA Loss:" << -1;
    }

    void lossFollowsTheMode()
    {
        QFETCH(int, before);
        QFETCH(int, mode);
        QFETCH(QString, caption);
        QFETCH(int, lossRow);
        Fixture f(analysed());
        QVERIFY(f.show());
        f.model->setData(f.cell(0, 0), 2.0, RawDataRole);
        f.model->setData(f.cell(1, 0), 5.0, RawDataRole);
        // The mode before is set explicitly, because in some rows the expected caption is the one
        // left over from it.
        f.model->setMeasurementMode(TraceMeasurementMode(before));
        f.model->setMeasurementMode(TraceMeasurementMode(mode));
        QCOMPARE(text(f.readOuts()->lossLabel()), caption);
        if (lossRow < 0) {
            // Blank here means an empty text, not the star that stands for a missing value.
            QVERIFY(text(f.readOuts()->lossView()).isEmpty());
        } else {
            const QString expected = f.model->index(lossRow, 0, f.model->measurementRoot(0)).data().toString();
            // An empty text from the model would match an empty label and prove nothing.
            QVERIFY(!expected.isEmpty());
            QCOMPARE(text(f.readOuts()->lossView()), expected);
        }
    }

    void currentCursorMarksItsPair_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("marked");
        QTest::newRow("A") << 0 << 0 << "A";
        QTest::newRow("B") << 1 << 0 << "B";
        // The panel names one offset cursor per side: "a" is column 1 of A, and "b" is column 4 of
        // B. The inner ones have no read-out, so when one of them is current no pair is marked,
        // which the empty string stands for.
        QTest::newRow("a") << 0 << 1 << "a";
        QTest::newRow("b") << 1 << 4 << "b";
        QTest::newRow("A's leading end") << 0 << 2 << "";
        QTest::newRow("B's leading begin") << 1 << 1 << "";
    }

    void currentCursorMarksItsPair()
    {
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(QString, marked);
        Fixture f(analysed());
        OtdrMeasurementView* v = f.readOuts();
        // Caption and value of a cursor are marked together, through the dynamic property
        // "current" on both labels.
        const QList<QPair<QString, QPair<QLabel*, QLabel*>>> pairs{
            {"A", {v->aLabel(), v->aView()}},
            {"B", {v->bLabel(), v->bView()}},
            {"a", {v->aPrimeLabel(), v->aPrimeView()}},
            {"b", {v->bPrimeLabel(), v->bPrimeView()}}};
        // Something else is current first, so every mark has to follow.
        f.widget.setCurrentCursorIndex(f.cell(row == 0 && column == 0 ? 1 : 0, 0));
        // When A itself is tested B was current before, otherwise it was A. Either way the old
        // mark has to be removed and not just the new one set.
        f.widget.setCurrentCursorIndex(f.cell(row, column));
        for (const auto& pair : pairs) {
            const bool expected = pair.first == marked;
            QCOMPARE(pair.second.first->property("current").toBool(), expected);
            QCOMPARE(pair.second.second->property("current").toBool(), expected);
        }
    }

    // Polishing a label again is what makes a style sheet notice a changed property. The test
    // counts how often that happens, so that labels whose mark stays the same are left alone.
    void onlyChangedMarksArePolishedAgain()
    {
        Fixture f(analysed());
        OtdrMeasurementView* v = f.readOuts();
        PolishCounter style;
        // Giving a widget a style polishes it at once, so the counts are cleared after this loop.
        for (QLabel* label : {v->aLabel(), v->aView(), v->bLabel(), v->bView(), v->aPrimeLabel(), v->aPrimeView()})
            label->setStyle(&style);
        style.polished.clear();
        f.widget.setCurrentCursorIndex(f.cell(0, 0));
        // A gets its mark, so its two labels are polished once. When B becomes current below, A's
        // label is polished a second time to lose the mark and B's for the first time. The offset
        // labels stay at 0 throughout.
        QCOMPARE(style.polished.value(v->aLabel()), 1);
        QCOMPARE(style.polished.value(v->aView()), 1);
        QCOMPARE(style.polished.value(v->bView()), 0);
        f.widget.setCurrentCursorIndex(f.cell(1, 0));
        QCOMPARE(style.polished.value(v->aLabel()), 2);
        QCOMPARE(style.polished.value(v->bLabel()), 1);
        QCOMPARE(style.polished.value(v->bView()), 1);
        QCOMPARE(style.polished.value(v->aPrimeLabel()), 0);
        QCOMPARE(style.polished.value(v->aPrimeView()), 0);
        // setStyle() does not take ownership, and the counter is destroyed before the fixture with
        // its labels. The labels therefore have to give it up here.
        for (QLabel* label : {v->aLabel(), v->aView(), v->bLabel(), v->bView(), v->aPrimeLabel(), v->aPrimeView()})
            label->setStyle(nullptr);
    }

    // The rows of the offset cursors are shown while their cells in the model are enabled. The
    // mode decides about the flags, and the panel follows them.
    void offsetRowsFollowTheirCells()
    {
        Fixture f(analysed());
        QVERIFY(f.show());
        OtdrMeasurementView* v = f.readOuts();
        QVERIFY(v->aPrimeView()->isHidden());
        f.model->setData(f.cell(0, 0), 3.0, RawDataRole);
        f.model->setMeasurementMode(FourPointLoss);
        QVERIFY(f.model->flags(f.cell(0, 1)) & Qt::ItemIsEnabled);
        QVERIFY(!v->aPrimeView()->isHidden());
        QVERIFY(!v->aPrimeLabel()->isHidden());
        QVERIFY(!v->bPrimeView()->isHidden());
        // The label has to show the formatted text of the offset cell after a change, not just
        // appear with the mode.
        f.model->setData(f.cell(0, 1), -1.0, RawDataRole);
        QCOMPARE(text(v->aPrimeView()), f.cell(0, 1).data().toString());
        f.model->setMeasurementMode(TwoPointLoss);
        // Back in two-point loss the cell loses its enabled flag, and caption and value disappear
        // together, so no caption is left without a figure.
        QVERIFY(!(f.model->flags(f.cell(0, 1)) & Qt::ItemIsEnabled));
        QVERIFY(v->aPrimeView()->isHidden());
        QVERIFY(v->aPrimeLabel()->isHidden());
        QVERIFY(v->bPrimeView()->isHidden());
    }

    // The event table

    void eventTableHeaders()
    {
        Fixture f(analysed());
        QVERIFY(f.show());
        f.widget.activateEventTable();
        Tessary::TableView* table = f.table();
        QCOMPARE(table->rootIndex(), f.model->eventTableRoot(0));
        QHeaderView* top = table->horizontalHeader();
        // The titles come from a header model of the view's own and not from the OTDR model that
        // fills the cells.
        QCOMPARE(top->model(), static_cast<QAbstractItemModel*>(f.widget.eventTableView()->headerModel()));
        QStringList titles;
        for (int section = 0; section < 7; ++section)
            titles << top->model()->headerData(section, Qt::Horizontal).toString();
        // The first two columns are narrow and carry no title. The model has more columns than the
        // seven shown, and the loop below checks that those from 7 to 15 are hidden.
        QCOMPARE(titles, (QStringList{"", "", "Location", "Loss", "Ref.", "Cum. Loss", "Span"}));
        for (int column = 7; column < 16; ++column)
            QVERIFY(table->isColumnHidden(column));
        QCOMPARE(table->verticalHeader()->model()->headerData(0, Qt::Vertical).toString(), QStringLiteral("1"));
        QCOMPARE(table->verticalHeader()->count(), f.eventCount());
        QCOMPARE(table->columnWidth(0), 24);
        QCOMPARE(table->columnWidth(1), 24);
        // The type column shows the type's icon, never its name cut to "...":
        // without an icon provider the cell stays blank.
        QVERIFY(!f.event(1, 0).data().toString().isEmpty());
        // Two pixels are cut off on each side, so that grid lines and borders do not count as
        // content. The rest has to be of one single colour.
        QRect cell = table->visualRect(f.event(1, 0)).adjusted(2, 2, -2, -2);
        const QImage pixels = table->viewport()->grab(cell).toImage();
        for (int y = 0; y < pixels.height(); ++y) {
            for (int x = 0; x < pixels.width(); ++x)
                QCOMPARE(pixels.pixel(x, y), pixels.pixel(0, 0));
        }
        // The two narrow columns take 2 * 24 = 48 pixels, and the other five share the rest
        // equally. With a viewport of 600 pixels that is 552 / 5 = 110 in whole pixels.
        const int width = (table->viewport()->width() - 48) / 5;
        for (int column = 2; column < 7; ++column)
            QCOMPARE(table->columnWidth(column), width);
    }

    // Under the soft keys the table has the width of the main screen's
    // plot: its figures keep their ends (the fit check of the image), at the
    // widget's font while they fit the row, smaller only when they cannot.
    // The fibre ends short of 10 km, so that its end's location is a short
    // figure too ("10.000 km" alone does not fit at the widget's font).
    void eventFiguresFitTheirColumns_data()
    {
        QTest::addColumn<float>("reflectance");
        QTest::addColumn<float>("loss");
        QTest::addColumn<float>("moved");
        QTest::addColumn<bool>("ownFont");
        // These figures are short enough for the columns, so the table keeps the font of the view
        // around it. The two rows below have longer ones and have to make the table choose a
        // smaller font.
        QTest::newRow("short figures") << -6.5f << 0.5f << 0.0f << true;
        QTest::newRow("reflectances") << -46.178f << 0.5f << 0.0f << false;
        // Moving the events by 120 km makes the locations longer by a digit or two: 2.5 km becomes
        // 122.5 km.
        QTest::newRow("long fibre") << -46.178f << -12.345f << 120.0f << false;
    }

    void eventFiguresFitTheirColumns()
    {
        QFETCH(float, reflectance);
        QFETCH(float, loss);
        QFETCH(float, moved);
        QFETCH(bool, ownFont);
        AppStyleSheet sheet;
        Fixture f(analysed({2.5, 6.0}, 9.5));
        // Narrower than the 640 pixels of the fixture, so there is less room for the columns. The
        // size is set before the window is shown.
        f.widget.resize(520, 400);
        QVERIFY(f.show());
        f.widget.activateEventTable();
        EventTable* events = f.trace()->eventTable();
        for (int i = 0; i < events->size(); ++i) {
            // Measured figures, none of them a bound ("> …"): the row is
            // about how long the figures themselves are.
            events->at(i)->setAnomalies(TraceEvent::Anomalies());
            events->at(i)->setReflectance(reflectance);
            events->at(i)->setLoss(loss);
            events->at(i)->setLocation(events->at(i)->location() + moved);
        }
        // Renders after the figures are set, so the image and the widths measured below belong to
        // the long values.
        Corvane::Test::renderImage(&f.widget, QStringLiteral("event-figures-") + QTest::currentDataTag());
        Tessary::TableView* table = f.table();
        int widths = 0;
        for (int column = 0; column < 7; ++column)
            widths += table->columnWidth(column);
        // The seven visible columns fill the viewport exactly, with neither a gap nor a part that
        // would have to be scrolled to.
        QCOMPARE(widths, table->viewport()->width());
        // Compares the font sizes of the table and of the view around it: equal when the figures
        // fit as they are, different when the table had to shrink its font.
        QCOMPARE(table->font().pointSizeF() == f.widget.eventTableView()->font().pointSizeF(), ownFont);
    }

    // The figures up to each event, as the analysed trace gives them: they
    // grow along the fibre by the fibre's and the events' losses, and the
    // end's is the link loss the link view shows, though the end is found
    // where the trace leaves its line for the end's reflection.
    void cumulativeLossesFollowTheFibre()
    {
        Fixture f(analysed());
        QVERIFY(f.show());
        f.widget.activateEventTable();
        const EventTable* events = f.trace()->eventTable();
        QCOMPARE(events->size(), 4);
        QCOMPARE(events->last()->placement(), TraceEvent::EndOfFiber);
        const QModelIndex root = f.model->linkInformationRoot(0);
        const QString linkLoss = f.model->linkInformationIndex("loss", root).data().toString();
        // 10 km at 0.33 dB/km make 3.3 dB, and the two events add 0.3 dB and 0.2 dB, which gives
        // 3.8 dB.
        QCOMPARE(linkLoss, QStringLiteral("3.800 dB"));
        QCOMPARE(f.event(3, 5).data().toString(), linkLoss);
        // 0.33 dB/km, a connector of 0.3 dB at 2.5 km and a splice of
        // 0.2 dB at 6 km.
        const QStringList expected{QString(), QStringLiteral("0.825 dB"), QStringLiteral("2.280 dB"), linkLoss};
        // A row sums up what lies before its event, without the event's own loss. At 2.5 km that
        // is 2.5 * 0.33 = 0.825 dB; at 6 km it is 1.98 dB of fibre and the 0.3 dB of the
        // connector, 2.28 dB. The splice's 0.2 dB first count at the end.
        for (int row = 0; row < events->size(); ++row)
            QCOMPARE(f.event(row, 5).data().toString(), expected.at(row));
    }

    void moreEventsThanRowsScroll()
    {
        Fixture f(analysed({1.5, 3.0, 4.5, 6.0, 7.5}));
        QVERIFY(f.eventCount() >= 5);
        QVERIFY(f.show());
        f.widget.activateEventTable();
        Tessary::TableView* table = f.table();
        const int rowHeight = table->rowHeight(0);
        const QMargins frame = table->contentsMargins();
        // The table is as high as its header and three rows with the frame around them, however
        // many events there are.
        QCOMPARE(table->height(), frame.top() + table->horizontalHeader()->height() + 3 * rowHeight + frame.bottom());
        QCOMPARE(table->viewport()->height(), 3 * rowHeight);
        // The last pixel line of the viewport belongs to row 2, so exactly rows 0 to 2 are in
        // view.
        QCOMPARE(table->rowAt(table->viewport()->height() - 1), 2);
        // Scrolling goes just far enough to bring row 4 in at the bottom, which pushes the first
        // row out at the top.
        f.widget.eventTableView()->scrollTo(4);
        QVERIFY(table->rowAt(0) > 0);
        QCOMPARE(table->rowAt(table->viewport()->height() - 1), 4);
    }

    void insertedEventIsCurrentAndInView()
    {
        Fixture f(analysed());
        QVERIFY(f.show());
        f.widget.activateEventTable();
        auto* event = new TraceEvent;
        event->setLocation(9.0f);
        event->setType(TraceEvent::Nonreflective);
        event->setPlacement(TraceEvent::Internal);
        // insert() returns the row the event ended up in, and the checks below use that row
        // instead of assuming one.
        const int row = f.trace()->eventTable()->insert(event);
        QVERIFY(row >= 0);
        Tessary::TableView* table = f.table();
        QCOMPARE(table->currentIndex(), f.event(row));
        // Being current is not enough: the whole row has to be selected, and at least a part of it
        // has to be in view.
        QVERIFY(table->selectionModel()->isRowSelected(row, f.model->eventTableRoot(0)));
        QVERIFY(table->viewport()->rect().intersects(table->visualRect(f.event(row))));
    }

    void removingRows()
    {
        Fixture f(analysed());
        QVERIFY(f.show());
        f.widget.activateEventTable();
        EventTable* events = f.trace()->eventTable();
        const int last = events->size() - 1;
        // With the end of the list removed the row before it takes over: of four events row 3
        // goes, and row 2 becomes current and selected.
        events->removeAt(last);
        Tessary::TableView* table = f.table();
        QCOMPARE(table->currentIndex(), f.event(last - 1));
        QVERIFY(table->selectionModel()->isRowSelected(last - 1, f.model->eventTableRoot(0)));
        // Removes from the front until one event is left. The last one is taken out on its own,
        // because the table then has no row to move on to and has to drop both selection and
        // current index.
        while (events->size() > 1)
            events->removeAt(0);
        events->removeAt(0);
        QVERIFY(table->selectionModel()->selectedIndexes().isEmpty());
        QVERIFY(!table->currentIndex().isValid());
    }

    void currentRowChangedOnlyForAnotherRow()
    {
        Fixture f(analysed());
        EventTableView* view = f.widget.eventTableView();
        QSignalSpy rows(view, SIGNAL(currentRowChanged(QModelIndex)));
        f.widget.setCurrentEventIndex(f.event(1, 2));
        QCOMPARE(rows.count(), 1);
        // The signal carries the index of column 0, although the cell in column 2 was made
        // current.
        QCOMPARE(rows.first().at(0).toModelIndex(), f.event(1, 0));
        // Another cell of the same row is a new current index but not a new row, so the count
        // stays at 1.
        f.widget.setCurrentEventIndex(f.event(1, 4));
        QCOMPARE(rows.count(), 1);
        f.widget.setCurrentEventIndex(f.event(0, 4));
        QCOMPARE(rows.count(), 2);
    }

    // The link line

    void linkLine()
    {
        // Starts without a trace, so that the empty state of the line can be checked first.
        // Captions are there, figures are not.
        Fixture f(nullptr);
        Tessary::OtdrLinkInformationView* link = f.widget.linkView();
        QStringList captions;
        // The captions have no accessors here and are found by their object names, so renaming
        // those objects would break this lookup.
        for (const char* name : {"distanceLabel", "lossLabel", "orlLabel"})
            captions << link->findChild<QLabel*>(QLatin1String(name))->text();
        QCOMPARE(captions, (QStringList{"Length:", "Loss:", "ORL:"}));
        QVERIFY(link->distanceView()->text().isEmpty());
        QVERIFY(link->orlView()->text().isEmpty());

        f.source->append(analysed());
        // The fixture found no row to make current when it was built, so the new trace is made
        // current here.
        f.widget.tracesSelectionModel()->setCurrentIndex(f.model->index(0, 0), QItemSelectionModel::SelectCurrent);
        const QModelIndex root = f.model->linkInformationRoot(0);
        QCOMPARE(link->distanceView()->text(), f.model->linkInformationIndex("distance", root).data().toString());
        QCOMPARE(link->lossView()->text(), f.model->linkInformationIndex("loss", root).data().toString());
        QVERIFY(!link->lossView()->text().isEmpty());

        // A change of the loss row alone.
        for (QLabel* value : {link->distanceView(), link->lossView(), link->orlView()})
            value->setText(QStringLiteral("old"));
        const QModelIndex loss = f.model->linkInformationIndex("loss", root);
        // The signal is sent by hand for the loss cell alone. The placeholder texts in the other
        // two labels show whether a label outside the changed range was written as well.
        emit f.model->dataChanged(loss, loss);
        QCOMPARE(link->lossView()->text(), loss.data().toString());
        QCOMPARE(link->distanceView()->text(), QStringLiteral("old"));
        QCOMPARE(link->orlView()->text(), QStringLiteral("old"));
    }

    void linkLineShowsTheCurrentTraceOnly()
    {
        Fixture f(analysed());
        f.source->append(analysed({3.0}));
        Tessary::OtdrLinkInformationView* link = f.widget.linkView();
        // The three figures of a trace as the model gives them. texts() lists the labels in the
        // same order, so the two can be compared as whole lists.
        const auto shown = [&](int trace) {
            const QModelIndex root = f.model->linkInformationRoot(trace);
            return QStringList{f.model->linkInformationIndex("distance", root).data().toString(),
                               f.model->linkInformationIndex("loss", root).data().toString(),
                               f.model->linkInformationIndex("orl", root).data().toString()};
        };
        const auto texts = [&] {
            return QStringList{link->distanceView()->text(), link->lossView()->text(), link->orlView()->text()};
        };
        QCOMPARE(texts(), shown(0));
        // Counts the signals whose top-left index lies below the link root of the given trace.
        // This shows that the model did announce a change, so an unchanged line is a decision of
        // the view and not a missing signal.
        const auto linkChanges = [&](const QSignalSpy& spy, int trace) {
            int count = 0;
            for (const QList<QVariant>& args : spy)
                count += args.at(0).toModelIndex().parent() == f.model->linkInformationRoot(trace);
            return count;
        };
        // Moves the end of the fibre 1 km towards the start, which alters the link figures of that
        // trace. The QVERIFY in here leaves just the lambda when it fails.
        const auto shorten = [&](int trace) {
            TraceEvent* end = f.source->at(trace)->eventTable()->endOfFiber();
            QVERIFY(end);
            end->setLocation(end->location() - 1.0f);
        };

        // The other trace's fibre gets shorter: its figures change, the line stays.
        QSignalSpy changes(f.model.get(), SIGNAL(dataChanged(QModelIndex,QModelIndex)));
        shorten(1);
        QVERIFY(linkChanges(changes, 1) > 0);
        // The figures of the two traces have to differ, or the next comparison could not tell
        // which of them the line shows.
        QVERIFY(shown(1) != shown(0));
        QCOMPARE(texts(), shown(0));

        // The current trace's own change shows at once.
        changes.clear();
        shorten(0);
        QVERIFY(linkChanges(changes, 0) > 0);
        QCOMPARE(texts(), shown(0));

        // The other trace made current: its figures.
        f.widget.tracesSelectionModel()->setCurrentIndex(f.model->index(1, 0), QItemSelectionModel::SelectCurrent);
        // The second trace was shortened while it was not current. Its figures therefore have to
        // be read from the model at the moment of the switch.
        QCOMPARE(texts(), shown(1));
        // The line shows with the event table.
        AppStyleSheet sheet;
        QVERIFY(f.show());
        f.widget.traceView()->fitAllTracesInView();
        f.widget.activateEventTable();
        QVERIFY(link->isVisible());
        Corvane::Test::renderImage(&f.widget, QStringLiteral("otdrwidget-link-second-trace"));
        QCOMPARE(texts(), shown(1));
    }

    // Images under the shipped style sheet

    void images_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("eventTable");
        // The row names also serve as the names of the rendered images, so renaming a row renames
        // its image.
        QTest::newRow("otdrwidget-two-point") << int(TwoPointLoss) << false;
        QTest::newRow("otdrwidget-four-point") << int(FourPointLoss) << false;
        QTest::newRow("otdrwidget-lsa") << int(LsaLoss) << false;
        QTest::newRow("otdrwidget-event-table") << int(TwoPointLoss) << true;
    }

    void images()
    {
        QFETCH(int, mode);
        QFETCH(bool, eventTable);
        AppStyleSheet sheet;
        Fixture f(analysed());
        QVERIFY(f.show());
        f.widget.traceView()->fitAllTracesInView();
        f.model->setMeasurementMode(TraceMeasurementMode(mode));
        f.model->setData(f.cell(0, 0), 2.0, RawDataRole);
        f.model->setData(f.cell(1, 0), 6.5, RawDataRole);
        // Two-point loss has no range cursors to place. In the other modes the offsets put A's
        // leading range at 0.8 to 1.6 km and B's lagging range at 6.9 to 7.7 km.
        if (mode != TwoPointLoss) {
            f.model->setData(f.cell(0, 1), -1.2, RawDataRole);
            f.model->setData(f.cell(0, 2), -0.4, RawDataRole);
            f.model->setData(f.cell(1, 3), 0.4, RawDataRole);
            f.model->setData(f.cell(1, 4), 1.2, RawDataRole);
        }
        f.widget.setCurrentCursorIndex(f.cell(0, 0));
        if (eventTable) {
            // The table has to be active before the event is chosen, because on the measurement
            // page a selected event does not move the cursors.
            f.widget.activateEventTable();
            f.widget.setCurrentEventIndex(f.event(1));
        }
        // Lets pending layout and paint events run before the image is taken and the geometry is
        // compared.
        QCoreApplication::processEvents();
        const QImage image = Corvane::Test::renderImage(&f.widget, QString::fromLatin1(QTest::currentDataTag()));
        // This is the size the fixture gave the widget, so showing it and changing pages must not
        // have made it grow.
        QCOMPARE(image.size(), QSize(640, 400));
        if (eventTable) {
            QVERIFY(f.widget.linkView()->isVisible());
            // On the event table page the link line lies above the plot. On the measurement page
            // the check below is that the read-outs lie under it.
            QVERIFY(f.widget.linkView()->geometry().bottom() < f.widget.traceView()->geometry().top());
        } else {
            QVERIFY(f.widget.viewStack()->geometry().top() > f.widget.traceView()->geometry().bottom());
        }
        // The plot takes the most room.
        QVERIFY(f.widget.traceView()->height() > f.widget.viewStack()->height());
    }
};

CORVANE_UI_TEST_MAIN(TestOtdrWidget)
#include "tst_otdrwidget.moc"
