// The styled trace view: the style factory, the style-sheet adapters of its
// elements, the styled cursors per measurement mode, the header readout and
// the event markers, under the application style sheet.

#include "UiTestMain.h"

#include "corvane/lib/applet/otdr/OtdrAnalysisPluginLoader.h"
#include "corvane/lib/trace/EventTable.h"
#include "corvane/lib/trace/IOtdrAnalysis.h"
#include "corvane/lib/trace/Trace.h"
#include "corvane/lib/trace/TraceAnalyzer.h"
#include "corvane/lib/trace/TraceEvent.h"
#include "corvane/lib/trace/TraceEventIconProvider.h"
#include "corvane/lib/trace/TraceHeader.h"
#include "corvane/lib/ui/widget/traceview/HighlightedTraceCurve.h"
#include "corvane/lib/ui/widget/traceview/PlotAxis.h"
#include "corvane/lib/ui/widget/traceview/PlotGrid.h"
#include "corvane/lib/ui/widget/traceview/StyleSheetableTraceViewStyle.h"
#include "corvane/lib/ui/widget/traceview/StyledTraceItems.h"
#include "corvane/lib/ui/widget/traceview/TraceEventsPane.h"
#include "corvane/lib/ui/widget/traceview/TraceHighlighter.h"
#include "corvane/lib/ui/widget/traceview/TracePlot.h"
#include "corvane/lib/ui/widget/traceview/TraceViewStyleSheetAdapters.h"
#include "corvane/lib/ui/widget/traceview/cursor/PlotCursors.h"
#include "corvane/lib/ui/widget/traceview/cursor/StyledCursorItems.h"
#include "stand-ins/tracegen/ScenarioTrace.h"

#include <QApplication>
#include <QFile>
#include <QFontMetricsF>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsView>
#include <QHash>
#include <QPainter>
#include <QProxyStyle>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QVBoxLayout>

#include <cmath>
#include <memory>
#include <vector>

using namespace Corvane;

namespace {

/// Icons of one colour per event type.
class ColourIcons : public AbstractTraceEventIconProvider
{
public:
    // Only the event type decides the colour: magenta for a reflective event, blue for the rest.
    // Placement, cause, anomalies and the flag are ignored, so a test can't learn anything about
    // them from the icon.
    QIcon createIcon(TraceEvent::Type type, TraceEvent::Placement, TraceEvent::Cause, TraceEvent::Anomalies,
                     bool) const override
    {
        // symbolLayout compares the icon drawn in the view with exactly 20 by 20 pixels, so a
        // change of size here has to be made there too.
        QPixmap pixmap(20, 20);
        pixmap.fill(type == TraceEvent::Reflective ? QColor(255, 0, 255) : QColor(0, 160, 255));
        return QIcon(pixmap);
    }
};

/// Records the calls the plot makes when the style is installed.
class RecordingStyle : public StyleSheetableTraceViewStyle
{
public:
    // Grows by one entry per overridden factory method called, in call order. installingTheStyle
    // compares the whole list, so an extra, absent or reordered call fails it.
    QStringList calls;
    // Like the two overrides below, this notes the call before handing over to the base class. The
    // plot therefore still gets real elements, and the list shows the order in which the calls
    // began.
    PlotCursorPane* createCursorPane(CursorIndex::PaneIndex pane, PlotCursors* cursors, QWidget* w) override
    {
        calls << QStringLiteral("cursor pane %1").arg(int(pane));
        return StyleSheetableTraceViewStyle::createCursorPane(pane, cursors, w);
    }
    PlotGrid* createPlotGrid(TracePlot* plot, QWidget* w) override
    {
        calls << QStringLiteral("grid");
        return StyleSheetableTraceViewStyle::createPlotGrid(plot, w);
    }
    PlotAxes* createPlotAxes(TracePlot* plot, QWidget* w) override
    {
        calls << QStringLiteral("axes");
        return StyleSheetableTraceViewStyle::createPlotAxes(plot, w);
    }
};

// Gives an empty string when the file can't be opened. images() checks for that first, so that an
// unreadable sheet is reported by its path and not as a wrong pixel later.
QString shippedStyleSheet()
{
    QFile file(QStringLiteral(SHIPPED_STYLE_SHEET));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

/// 0 to @p km at @p launch dB, falling 0.3 dB/km, a sample per 10 m.
Trace* straightTrace(double km, float launch)
{
    // The trace is on the heap because Styled::add takes ownership of it. A caller that doesn't
    // pass it on has to delete it.
    auto* trace = new Trace;
    trace->setResolution(0.01f);
    trace->setRange(float(km));
    Trace::Data data;
    // Rounding keeps a product that falls just short of a whole number from losing a sample. 10 km
    // gives 1000 samples, indexed 0 to 999, so the last one stands at 9.99 km and not at 10.
    data.resize(int(std::lround(km * 100)));
    // 0.3 dB/km over 0.01 km is 0.003 dB per sample. With a launch of -5 dB, sample 500 (5 km) is
    // at -5 - 1.5 = -6.5 dB, the power the event marker tests count on.
    for (int i = 0; i < data.size(); ++i)
        data[i] = launch - 0.003f * float(i);
    trace->setData(data);
    return trace;
}

/// A plot on the styled style, shown in a widget that is the style widget.
struct Styled
{
    // Declared first and so destroyed last: the style is its child by default and the view is
    // always its child. The initialiser of style also needs the host to be constructed already.
    QWidget host;
    QGraphicsScene scene;
    QGraphicsView* view = new QGraphicsView(&scene, &host);
    TracePlot* plot = new TracePlot;
    StyleSheetableTraceViewStyle* style;
    // Owns the traces passed to add(). The destructor body deletes the plot before members are
    // destroyed, so no pane outlives the trace it shows.
    std::vector<std::unique_ptr<Trace>> traces;

    // Without an argument the style is a child of the host and dies with it. A style passed in
    // keeps the parent it has, and the destructor looks at that parent to decide whether to delete
    // it.
    explicit Styled(StyleSheetableTraceViewStyle* s = nullptr, bool withStyleWidget = true)
        : style(s ? s : new StyleSheetableTraceViewStyle(&host))
    {
        auto* layout = new QVBoxLayout(&host);
        // No margins, no frame, no scroll bars and top left alignment make the view fill the host
        // and put scene point (0, 0) in its corner. images() relies on this when it uses view
        // coordinates as pixel positions in the picture of the host.
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
        view->setFrameShape(QFrame::NoFrame);
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        view->setBackgroundBrush(Qt::black);
        host.resize(500, 280);
        scene.addItem(plot);
        if (withStyleWidget)
            plot->setViewWidget(&host);
        // Comes after setViewWidget, because installing the style builds the cursor elements and
        // their adapters. The adapters need to find the style widget by then, to be placed under
        // it and matched by rules that name an ancestor.
        plot->setTraceViewStyle(style);
        plot->resize(500, 280);
        scene.setSceneRect(0, 0, 500, 280);
        plot->globalView()->hide();
    }
    ~Styled()
    {
        // The plot goes first, while its style, its traces and the scene still exist.
        delete plot;
        // A style that is a child of the host is deleted by the host, and deleting it here as well
        // is not needed. Any other style, such as one created without a parent, belongs to this
        // struct and is deleted here.
        if (style->parent() != &host)
            delete style;
    }
    // Takes ownership of the trace and appends it, so the first trace added has index 0, the
    // second index 1. Those are the indices to give to setCurrentTrace. The returned pane belongs
    // to the plot.
    TracePane* add(Trace* trace)
    {
        traces.emplace_back(trace);
        plot->insertTrace(plot->traceCount(), trace);
        TracePane* pane = plot->paneAt(plot->traceCount() - 1);
        pane->show();
        return pane;
    }
    PlotCursor* cursor(int pane, int line) const { return plot->plotCursors()->cursorAt(pane, line); }
    MainPlotCursor* mainCursor(int pane) const { return plot->plotCursors()->paneAt(pane)->mainCursor(); }
    CursorHeader* header(int pane, int line) const
    {
        // toGraphicsObject gives null for an item that isn't a QGraphicsObject, and qobject_cast
        // gives null for one of another class. A header of an unexpected type therefore shows up
        // as a null pointer, not as a bad cast.
        return qobject_cast<CursorHeader*>(cursor(pane, line)->headerItem()->toGraphicsObject());
    }
    CursorLine* line(int pane, int line) const
    {
        return qobject_cast<CursorLine*>(cursor(pane, line)->lineItem()->toGraphicsObject());
    }
    void settle()
    {
        // Handling one event can post further ones, layout requests and repaints for example, so a
        // single pass may leave work in the queue. Five passes are a fixed bound, not a wait for a
        // condition.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
};

// @p event made reflective at 5 km on a straight 10 km trace of @p s (the
// plot showing 0 to 10 km, -5 to -25 dB), its marker numbered from
// @p index with its icon; the host is shown.
TraceEventMarker* markedEvent(Styled& s, TraceEvent& event, const ColourIcons& icons, int index)
{
    // The event stays the caller's. Callers declare it after the Styled, so it is destroyed while
    // the marker still exists; the marker copes with that, as markerOfAnEmptyTraceOrAGoneEvent
    // shows.
    TracePane* pane = s.add(straightTrace(10, -5));
    s.plot->setCurrentTrace(0);
    // The rectangle has y growing downwards as the negated power: top 5 is -5 dB and bottom 25 is
    // -25 dB. The event at -6.5 dB thus stands 1.5 below the top edge.
    s.plot->setViewportRect(QRectF(0, 5, 10, 20));
    event.setLocation(5);
    event.setType(TraceEvent::Reflective);
    pane->eventsPane()->insert(0, &event);
    TraceEventMarker* marker = pane->eventsPane()->marker(0);
    // The index counts from 0 and the marker shows one more: 0 is drawn as "1" and 11 as "12".
    marker->setEventIndex(index);
    marker->setEventIcon(icons.icon(&event, false));
    s.host.show();
    return marker;
}

/// The application's style for one test, counting the polish of each
/// widget; the style sheet style of a sheet set later works on it.
class PolishCount : public QProxyStyle
{
public:
    // Remembers the name of the style in use now, because setStyle is about to replace that
    // object. The name is enough for QStyleFactory to create an equal style later.
    PolishCount()
        : previous(qApp->style()->objectName())
    {
    }
    using QProxyStyle::polish;
    // Overriding one polish overload would hide those for the palette and the application; the
    // using declaration above keeps them reachable. The call is passed on, so widgets are still
    // polished as usual.
    void polish(QWidget* widget) override
    {
        ++counts[widget];
        QProxyStyle::polish(widget);
    }
    QString previous;
    // Keyed by address only, the pointers are never followed. value() gives 0 for a widget that
    // was never polished, which makes a missed polish differ from a single one.
    QHash<const QWidget*, int> counts;
};

// Has to be declared before the AppStyleSheet of the same test. The sheet is then set on top of
// the counting style, and on the way out it is cleared before the counting style is replaced.
struct CountedPolish
{
    // setStyle hands this object to the application, so it isn't deleted here. The destructor
    // reads the name from it while the argument is evaluated, before setStyle can delete it.
    PolishCount* style = new PolishCount;
    CountedPolish() { qApp->setStyle(style); }
    ~CountedPolish() { qApp->setStyle(QStyleFactory::create(style->previous)); }
};

/// The application style sheet for one test, restored afterwards.
struct AppStyleSheet
{
    // Tests create this before their Styled. The rules are then in force while the style builds
    // its elements, and the elements are gone before the sheet is cleared, so clearing it doesn't
    // restyle them.
    explicit AppStyleSheet(const QString& sheet) { qApp->setStyleSheet(sheet); }
    ~AppStyleSheet() { qApp->setStyleSheet(QString()); }
};

// Reads the pen through the Qt property system, so it works for lines, headers, curves and
// intersections alike. A property that is missing or holds no pen yields a default black pen, and
// a comparison with any other colour then fails. Headers need "labelPen" for the second argument.
QColor penColour(const QObject* item, const char* property = "pen")
{
    return item->property(property).value<QPen>().color();
}

} // namespace

// Qt Test runs each private slot as a test of its own, and a slot ending in _data supplies the
// rows for the slot of the same name. Each test builds its own plot, so none depends on what
// another left behind.
class TestTraceViewStyle : public QObject
{
    Q_OBJECT

private slots:
    void installingTheStyle()
    {
        // Created without a parent, so ~Styled deletes it after the plot.
        auto* style = new RecordingStyle;
        Styled s(style);
        // Both cursor panes are requested before the grid and the axes, and each factory method is
        // called once for each element. The constructor of Styled has already installed the style,
        // so the list is complete here.
        QCOMPARE(style->calls, (QStringList{"cursor pane 0", "cursor pane 1", "grid", "axes"}));
        QVERIFY(!style->eventIconProvider());
        const PlotAxis* horizontal = s.plot->axes()->horizontal();
        QCOMPARE(horizontal->pixelsPerMajorDivision(), 50.0);
        QCOMPARE(horizontal->numberOfMinors(), 5);
        QCOMPARE(horizontal->minimumLabelSpacing(), 4.0);
        QVERIFY(!horizontal->isOverlappingLabelsAllowed());
        QCOMPARE(s.plot->axes()->vertical()->pixelsPerMajorDivision(), 50.0);
        QCOMPARE(s.plot->axes()->vertical()->numberOfMinors(), 5);

        // Only the leading begin and the lagging end are named and bracketed.
        for (int pane = 0; pane < 2; ++pane) {
            // Upper case names the main cursor and differs between the sets. The offset lines are
            // called "a" and "b" in both sets, so a label alone doesn't tell which set an offset
            // line belongs to.
            QCOMPARE(s.header(pane, 0)->labelText(), pane == 0 ? QStringLiteral("A") : QStringLiteral("B"));
            QCOMPARE(s.header(pane, 1)->labelText(), QStringLiteral("a"));
            QCOMPARE(s.header(pane, 2)->labelText(), QString());
            QCOMPARE(s.header(pane, 3)->labelText(), QString());
            QCOMPARE(s.header(pane, 4)->labelText(), QStringLiteral("b"));
            for (int line = 0; line < 5; ++line) {
                QCOMPARE(bool(s.cursor(pane, line)->intersectionItem()), line == 1 || line == 4);
                QCOMPARE(s.cursor(pane, line)->movePolicies(), PlotCursor::MovePolicies(PlotCursor::MoveIntoViewport));
            }
            // The name is on the line item. Its adapter stays unnamed, as the check below shows,
            // so a style sheet rule can't pick the adapter by an id and has to use its class and
            // properties.
            QCOMPARE(s.line(pane, 0)->objectName(),
                     pane == 0 ? QStringLiteral("left-position") : QStringLiteral("right-position"));
            // The adapters live in the widget tree, under the style widget.
            QCOMPARE(s.line(pane, 0)->styleSheetAdapter()->parentWidget(), &s.host);
            QVERIFY(s.line(pane, 0)->styleSheetAdapter()->objectName().isEmpty());
        }
        TracePane* pane = s.add(straightTrace(10, -5));
        auto* common = qobject_cast<CommonTracePane*>(pane);
        QVERIFY(common);
        // The LSA pane has to hold the very range object of the main cursor, not an equal one: the
        // pointers are compared. Left panes belong to the cursor of set A, right panes to that of
        // set B.
        QCOMPARE(common->leftLeadingLsaPane()->cursorRange(), s.mainCursor(0)->leadingRange());
        QCOMPARE(common->rightLaggingLsaPane()->cursorRange(), s.mainCursor(1)->laggingRange());
        QVERIFY(qobject_cast<HighlightedTraceCurve*>(pane->curve()));
        QVERIFY(pane->eventsPane());
        QCOMPARE(StyleSheetAdapter::adapterOf(pane->curve())->parentWidget(), &s.host);
    }

    void withoutStyleWidget()
    {
        // In a style sheet the namespace separator is written as two hyphens. The selectors name
        // no ancestor, because without a style widget the adapters have no parent and a descendant
        // selector would not match them.
        AppStyleSheet sheet(QStringLiteral(
            "Corvane--VerticalMajorGridStyleSheetAdapter { qproperty-linePen: pen(1px, #102030); }"
            "Corvane--MainCursorLineStyleSheetAdapter { qproperty-pen: pen(1px, #405060); }"));
        Styled s(nullptr, false);
        QCOMPARE(s.plot->grid()->vertical(PlotGrid::Major)->linePen().color(), QColor(0x10, 0x20, 0x30));
        QCOMPARE(penColour(s.line(0, 0)), QColor(0x40, 0x50, 0x60));
        QVERIFY(!s.line(0, 0)->styleSheetAdapter()->parentWidget());
    }

    void marksRules_data()
    {
        QTest::addColumn<QString>("selector");
        QTest::addColumn<QList<bool>>("styled"); // horizontal major, minor, vertical major, minor
        // A class selector in a Qt style sheet also matches subclasses, so one rule for the base
        // adapter reaches all four kinds of marks, while the second row's class matches its own
        // adapter alone.
        QTest::newRow("the base class") << "Corvane--AxisMarksStyleSheetAdapter" << QList<bool>{true, true, true, true};
        QTest::newRow("one class") << "Corvane--HorizontalMajorAxisMarksStyleSheetAdapter"
                                   << QList<bool>{true, false, false, false};
    }

    void marksRules()
    {
        QFETCH(QString, selector);
        QFETCH(QList<bool>, styled);
        AppStyleSheet sheet(selector + QStringLiteral(" { qproperty-tickPen: pen(1px, #123456); }"));
        Styled s;
        const PlotAxes* axes = s.plot->axes();
        // The order has to be that of the flags in the data rows: horizontal major, horizontal
        // minor, vertical major, vertical minor.
        const QList<AxisMarks*> marks{axes->horizontal()->majorMarks(), axes->horizontal()->minorMarks(),
                                      axes->vertical()->majorMarks(), axes->vertical()->minorMarks()};
        // Comparing the result with a flag checks both directions: marks the rule covers must have
        // the colour, and marks it doesn't cover must not.
        for (int i = 0; i < marks.size(); ++i)
            QCOMPARE(marks.at(i)->tickPen().color() == QColor(0x12, 0x34, 0x56), styled.at(i));
    }

    void currentTraceRestylesItsElements()
    {
        // The highlighter colour is given for the current curve only. The three pens have
        // different colours, so each check below can tell which rule was applied.
        AppStyleSheet sheet(QStringLiteral(
            "Corvane--HighlightedTraceCurveStyleSheetAdapter[current=\"true\"] { qproperty-pen: pen(1px, #ff0000); "
            "qproperty-highlighterColor: #00ff00; }"
            "Corvane--HighlightedTraceCurveStyleSheetAdapter[current=\"false\"] { qproperty-pen: pen(1px, #0000ff); }"
            "Corvane--LsaLineAdapter[current=\"true\"] { qproperty-pen: pen(1px, #ffff00); }"));
        Styled s;
        TracePane* first = s.add(straightTrace(10, -5));
        TracePane* second = s.add(straightTrace(8, -8));
        s.plot->setCurrentTrace(0);
        QCOMPARE(penColour(first->curve()), QColor(Qt::red));
        // A pen of 1 px widens nothing in kilometres: the pane spans its samples.
        QVERIFY(first->curve()->property("pen").value<QPen>().isCosmetic());
        // 1000 samples 0.01 km apart put the last one at 999 * 0.01 = 9.99 km. A pen measured in
        // scene units would push the edges out by half its width, 0.5 km for a width of 1.
        QVERIFY2(std::fabs(first->boundingRect().left()) < 1e-4 && std::fabs(first->boundingRect().right() - 9.99) < 1e-3,
                 qPrintable(QStringLiteral("%1 %2").arg(first->boundingRect().left()).arg(first->boundingRect().right())));
        QCOMPARE(penColour(second->curve()), QColor(Qt::blue));
        auto* lsa = qobject_cast<CommonTracePane*>(first)->leftLeadingLsaPane();
        QCOMPARE(penColour(lsa->fittedLine()), QColor(Qt::yellow));
        auto* curve = static_cast<HighlightedTraceCurve*>(first->curve());
        QVERIFY(curve->highlighter());
        QCOMPARE(curve->highlighterColor(), QColor(Qt::green));
        // Only the curve of the current trace has a highlighter; the other curve returns null.
        // Code that uses highlighter() has to expect that.
        QVERIFY(!static_cast<HighlightedTraceCurve*>(second->curve())->highlighter());

        // The style sheet isn't touched here. The change of the current trace alone has to update
        // the adapters' property and have the rules matched again, for the curve that loses the
        // state as well as for the one that gains it.
        s.plot->setCurrentTrace(1);
        QCOMPARE(penColour(first->curve()), QColor(Qt::blue));
        QCOMPARE(penColour(second->curve()), QColor(Qt::red));
        QVERIFY(!curve->highlighter());
        QVERIFY(static_cast<HighlightedTraceCurve*>(second->curve())->highlighter());
    }

    void cursorAdapterFollowsItsCursor()
    {
        Styled s;
        PlotCursors* cursors = s.plot->plotCursors();
        PlotCursor* cursor = s.cursor(1, 3);
        const StyleSheetAdapter* adapter = s.line(1, 3)->styleSheetAdapter();
        QCOMPARE(adapter->property("lineIndex").toInt(), 3);
        QCOMPARE(adapter->property("paneIndex").toInt(), 1);
        QCOMPARE(adapter->property("selectable").toBool(), false);
        cursor->setSelectable(true);
        cursor->setEditable(true);
        QCOMPARE(adapter->property("selectable").toBool(), true);
        QCOMPARE(adapter->property("editable").toBool(), true);
        cursor->setEnabled(false);
        QCOMPARE(adapter->property("enabled").toBool(), false);
        cursor->setEnabled(true);
        QCOMPARE(adapter->property("enabled").toBool(), true);
        QCOMPARE(adapter->property("current").toBool(), false);
        // Two properties follow from this: current is about this one cursor, paneCurrent about its
        // whole set. The steps below separate them by moving first within set B and then to set A.
        cursors->setCurrent(cursor);
        QCOMPARE(adapter->property("current").toBool(), true);
        QCOMPARE(adapter->property("paneCurrent").toBool(), true);
        // Another cursor of the same set: this one is no longer current, its set still is.
        cursors->setCurrent(s.cursor(1, 0));
        QCOMPARE(adapter->property("current").toBool(), false);
        QCOMPARE(adapter->property("paneCurrent").toBool(), true);
        cursors->setCurrent(s.cursor(0, 0));
        QCOMPARE(adapter->property("paneCurrent").toBool(), false);
    }

    // A new style replaces both cursor sets: the set reports losing its
    // current cursor and the old cursor hears it, then the cursor at the
    // same place in the new sets becomes current, and the new elements have
    // the shipped rules for their set and state.
    void newStyleReplacesTheCursorSets()
    {
        // QSignalSpy can only record arguments whose type is known to the meta-type system under
        // the name used in the signal signature. It has to be registered before the spy is
        // created.
        qRegisterMetaType<PlotCursor*>("Corvane::PlotCursor*");
        AppStyleSheet sheet(shippedStyleSheet());
        Styled s;
        PlotCursors* cursors = s.plot->plotCursors();
        PlotCursor* old = s.cursor(1, 3);
        // Made current before the spies exist, so that this change isn't among the ones counted
        // below.
        cursors->setCurrent(old);
        QSignalSpy setChanges(cursors, SIGNAL(currentChanged(Corvane::PlotCursor*,Corvane::PlotCursor*)));
        QSignalSpy oldChanges(old, SIGNAL(currentChanged(bool)));

        // Lives on the stack and is destroyed before s. That is why the last line of the test
        // installs the first style again: the plot must not be left with a style that no longer
        // exists.
        StyleSheetableTraceViewStyle second;
        s.plot->setTraceViewStyle(&second);

        // The PlotCursors object stays the same across the change of style, which lets the pointer
        // taken earlier still be used. Its panes and cursors are new and have to be looked up
        // again.
        PlotCursor* now = s.cursor(1, 3);
        QVERIFY(now != old);
        QCOMPARE(cursors->current(), now);
        QCOMPARE(oldChanges.count(), 1);
        QCOMPARE(oldChanges.at(0).at(0).toBool(), false);
        // The old cursor is gone: its pointer is compared, never cast.
        const auto cursorIn = [&setChanges](int change, int argument) {
            // constData points at the pointer stored in the variant, so one dereference yields the
            // address without touching the object behind it. Argument 0 is the new current cursor
            // and argument 1 the former one.
            return *static_cast<PlotCursor* const*>(setChanges.at(change).at(argument).constData());
        };
        // The first change is from the old cursor to none, the second from none to the new cursor.
        // There is never a step straight from old to new, so a listener has to accept null in
        // between.
        QCOMPARE(setChanges.count(), 2);
        QCOMPARE(cursorIn(0, 0), nullptr);
        QCOMPARE(cursorIn(0, 1), old);
        QCOMPARE(cursorIn(1, 0), now);
        QCOMPARE(cursorIn(1, 1), nullptr);

        const StyleSheetAdapter* adapter = s.line(1, 3)->styleSheetAdapter();
        QCOMPARE(adapter->property("current").toBool(), true);
        QCOMPARE(adapter->property("paneCurrent").toBool(), true);
        // The colours here are those of the shipped sheet. Whoever changes its rules for a current
        // or a non-editable cursor has to change these values too.
        QCOMPARE(penColour(s.line(1, 3)), QColor(0xff, 0xa0, 0x40));
        QCOMPARE(s.header(1, 0)->labelBrush().color(), QColor(0xc0, 0x70, 0x20));
        QCOMPARE(s.line(0, 0)->styleSheetAdapter()->property("paneCurrent").toBool(), false);
        QCOMPARE(penColour(s.line(0, 0)), QColor(0x60, 0x60, 0x60)); // not editable
        // Set before second goes out of scope, see above; ~Styled later deletes the plot with this
        // style installed.
        s.plot->setTraceViewStyle(s.style);
    }

    // Offset cursor elements have the values of the rules for their place
    // under the style widget and for their cursor's line as soon as the
    // pane is built.
    void offsetElementsStyledInPlace()
    {
        // The leading QWidget makes these descendant selectors: they match only an adapter that
        // already has a widget above it. An element polished only before it was placed under the
        // host would miss its rule and keep its default pen.
        AppStyleSheet sheet(QStringLiteral(
            "QWidget Corvane--OffsetCursorLineStyleSheetAdapter[lineIndex=\"2\"] { qproperty-pen: pen(1px, #0a0b0c); }"
            "QWidget Corvane--OffsetCursorHeaderStyleSheetAdapter[lineIndex=\"3\"] "
            "{ qproperty-labelPen: pen(1px, #0d0e0f); }"
            "QWidget Corvane--CursorIntersectionStyleSheetAdapter[lineIndex=\"4\"] "
            "{ qproperty-pen: pen(1px, #102030); }"));
        Styled s;
        for (int pane = 0; pane < 2; ++pane) {
            for (int line = 1; line < 5; ++line) {
                // Each rule is for one line, so the comparison with line == 2 also fails when a
                // neighbouring line picks up the colour.
                QCOMPARE(penColour(s.line(pane, line)) == QColor(0x0a, 0x0b, 0x0c), line == 2);
                QCOMPARE(penColour(s.header(pane, line), "labelPen") == QColor(0x0d, 0x0e, 0x0f), line == 3);
            }
            const QObject* leading = s.cursor(pane, 1)->intersectionItem()->toGraphicsObject();
            const QObject* lagging = s.cursor(pane, 4)->intersectionItem()->toGraphicsObject();
            QVERIFY(penColour(leading) != QColor(0x10, 0x20, 0x30));
            QCOMPARE(penColour(lagging), QColor(0x10, 0x20, 0x30));
        }
    }

    // Each element's adapter is bound, moved under the style widget and
    // given its cursor's state while its pane is built; it is polished
    // once for all that, with the rules for its place and line.
    void cursorAdaptersPolishedOnce()
    {
        // Before the sheet, so that the style sheet's style passes its polish calls on to the
        // counting one.
        CountedPolish counted;
        AppStyleSheet sheet(QStringLiteral(
            "QWidget Corvane--MainCursorLineStyleSheetAdapter[paneIndex=\"1\"] { qproperty-pen: pen(1px, #405060); }"
            "QWidget Corvane--OffsetCursorHeaderStyleSheetAdapter[lineIndex=\"3\"] "
            "{ qproperty-labelPen: pen(1px, #0d0e0f); }"));
        Styled s;
        int adapters = 0;
        for (int pane = 0; pane < 2; ++pane) {
            for (int line = 0; line < 5; ++line) {
                QList<QGraphicsItem*> items{s.cursor(pane, line)->lineItem(), s.cursor(pane, line)->headerItem()};
                if (QGraphicsItem* intersection = s.cursor(pane, line)->intersectionItem())
                    items << intersection;
                for (QGraphicsItem* item : items) {
                    const StyleSheetAdapter* adapter = StyleSheetAdapter::adapterOf(item->toGraphicsObject());
                    QVERIFY(adapter);
                    QCOMPARE(adapter->parentWidget(), &s.host);
                    // Set A's elements once more: their set becomes the
                    // current one when both panes are in.
                    QCOMPARE(counted.style->counts.value(adapter), pane == 0 ? 2 : 1);
                    ++adapters;
                }
            }
            // The rule asks for paneIndex 1. Its colour on set B and its absence on set A prove
            // that the index was already set when the adapter was polished.
            QCOMPARE(penColour(s.line(pane, 0)) == QColor(0x40, 0x50, 0x60), pane == 1);
            QCOMPARE(penColour(s.header(pane, 3), "labelPen"), QColor(0x0d, 0x0e, 0x0f));
        }
        // Two sets of 5 lines, 5 headers and 2 intersections: 2 * 12 = 24. Without this count,
        // elements missing from the loop would go unnoticed.
        QCOMPARE(adapters, 24);
    }

    void cursorsPerMode_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("shownA"); // one letter per line: x shown, . hidden
        QTest::addColumn<QString>("shownB");
        QTest::addColumn<QStringList>("labelsA"); // lines 1 to 4
        // Two-point shows the main cursors alone. Hidden lines keep their labels, which is why "a"
        // and "b" are expected here too.
        QTest::newRow("two-point") << int(TwoPointLoss) << "x...." << "x...." << QStringList{"a", "", "", "b"};
        QTest::newRow("four-point") << int(FourPointLoss) << "xx..x" << "xx..x" << QStringList{"a", "", "", "b"};
        // LSA measures with a single set, so all five lines of set A are shown and none of set B.
        // All four offset lines carry labels in this mode, numbered within each pair.
        QTest::newRow("lsa") << int(LsaLoss) << "xxxxx" << "....." << QStringList{"a1", "a2", "b1", "b2"};
        // The name tells the path taken: the plot is in four-point mode first, and reflectance is
        // then expected to show the same lines.
        QTest::newRow("reflectance after four-point") << int(Reflectance) << "xx..x" << "xx..x"
                                                      << QStringList{"a", "", "", "b"};
        QTest::newRow("unknown") << int(UnknownMeasurement) << "x...." << "x...." << QStringList{"a", "", "", "b"};
        QTest::newRow("none") << int(NoMeasurement) << "....." << "....." << QStringList{"a", "", "", "b"};
    }

    void cursorsPerMode()
    {
        QFETCH(int, mode);
        QFETCH(QString, shownA);
        QFETCH(QString, shownB);
        QFETCH(QStringList, labelsA);
        Styled s;
        // The LSA row depends on this: the set shown there is the one with the current cursor, and
        // the data expects set A.
        s.plot->plotCursors()->setCurrent(s.cursor(0, 0));
        if (mode == Reflectance)
            s.plot->setMeasurementMode(FourPointLoss);
        s.plot->setMeasurementMode(mode);
        for (int line = 0; line < 5; ++line) {
            // Visibility of graphics items doesn't depend on the view being on screen, so the host
            // needn't be shown for this test.
            QCOMPARE(s.cursor(0, line)->isVisible(), shownA.at(line) == 'x');
            QCOMPARE(s.cursor(1, line)->isVisible(), shownB.at(line) == 'x');
        }
        for (int line = 1; line < 5; ++line)
            QCOMPARE(s.header(0, line)->labelText(), labelsA.at(line - 1));
    }

    void lsaPanesPerMode()
    {
        Styled s;
        auto* pane = qobject_cast<CommonTracePane*>(s.add(straightTrace(10, -5)));
        // Hiding set B takes its LSA lines away as well. What four-point mode leaves is the
        // leading line of set A alone; the lagging line of set A stays hidden although its set is
        // shown.
        s.plot->plotCursors()->rightPane()->hide();
        s.plot->setMeasurementMode(FourPointLoss);
        QVERIFY(pane->leftLeadingLsaPane()->isVisible());
        QVERIFY(!pane->leftLaggingLsaPane()->isVisible());
        QVERIFY(!pane->rightLeadingLsaPane()->isVisible());
        QVERIFY(!pane->rightLaggingLsaPane()->isVisible());

        s.plot->plotCursors()->rightPane()->show();
        // LSA mode takes its set from the current cursor. With none current there is no set to
        // show, so all four panes are expected to be hidden.
        s.plot->plotCursors()->setCurrent(nullptr);
        s.plot->setMeasurementMode(LsaLoss);
        for (LsaPane* lsa : {pane->leftLeadingLsaPane(), pane->leftLaggingLsaPane(), pane->rightLeadingLsaPane(),
                             pane->rightLaggingLsaPane()})
            QVERIFY(!lsa->isVisible());
        // A cursor of set B made current brings B's two lines.
        s.plot->plotCursors()->setCurrent(s.cursor(1, 0));
        QVERIFY(pane->rightLeadingLsaPane()->isVisible());
        QVERIFY(pane->rightLaggingLsaPane()->isVisible());
        QVERIFY(!pane->leftLeadingLsaPane()->isVisible());
    }

    void headerReadout()
    {
        Styled s;
        // Flat at -10.25 dB over 10 km.
        auto* trace = new Trace;
        trace->setResolution(0.01f);
        Trace::Data data;
        data.resize(1000);
        // A constant level makes the power the same wherever the cursor stands, so the expected
        // text doesn't depend on rounding or interpolation between samples.
        for (float& sample : data)
            sample = -10.25f;
        trace->setData(data);
        s.add(trace);
        s.plot->setViewportRect(QRectF(0, 0, 10, 20));
        MainPlotCursor* a = s.mainCursor(0);
        a->setValue(2.5);
        CursorHeader* header = s.header(0, 0);
        // No trace is current yet, so there is no power to read and an asterisk stands in its
        // place. The location is shown all the same.
        QCOMPARE(header->locationText(), QStringLiteral("(2.500 km, *)"));
        s.plot->setCurrentTrace(0);
        a->setValue(2.5);
        QCOMPARE(header->locationText(), QStringLiteral("(2.500 km, -10.250 dB)"));

        // At either edge the header moves to stay whole inside the cursor pane.
        const auto* pane = static_cast<const QGraphicsWidget*>(a->pane());
        // Each text item gives its rectangle in its own coordinates, so it is mapped to the header
        // first, the two are united, and the union is mapped to the cursor pane. As a lambda it
        // measures anew after every move of the cursor.
        auto headerInPane = [&] {
            return header->mapRectToItem(pane, header->labelItem()->mapRectToParent(header->labelItem()->boundingRect())
                                                   | header->locationItem()->mapRectToParent(
                                                       header->locationItem()->boundingRect()));
        };
        a->setValue(0);
        // Two checks with different meanings: this one that nothing sticks out on the left, the
        // next that the header lies flush with the edge and wasn't pushed further in than needed.
        QVERIFY2(headerInPane().left() >= -0.01, qPrintable(QString::number(headerInPane().left())));
        QVERIFY(std::fabs(headerInPane().left()) < 0.01);
        a->setValue(10);
        QVERIFY2(headerInPane().right() <= pane->size().width() + 0.01, qPrintable(QString::number(headerInPane().right())));
        QVERIFY(std::fabs(headerInPane().right() - pane->size().width()) < 0.01);
        // A pan that brings the cursor to the edge shifts the header too.
        a->setValue(2.5);
        QVERIFY(headerInPane().right() < pane->size().width() - 10);
        // The view now ends at -7.5 + 10 = 2.5 km, right at the cursor. Its value hasn't changed,
        // so the shift has to come from the change of viewport and not from setValue.
        s.plot->setViewportRect(QRectF(-7.5, 0, 10, 20));
        QVERIFY2(std::fabs(headerInPane().right() - pane->size().width()) < 0.01,
                 qPrintable(QString::number(headerInPane().right())));
        s.plot->setViewportRect(QRectF(0, 0, 10, 20));
        a->setValue(5); // the middle: label centred over the line again
        // The header's origin lies on the cursor line, so a centre at x = 0 means the label is
        // centred over the line.
        const QRectF label = header->labelItem()->mapRectToParent(header->labelItem()->boundingRect());
        QVERIFY(std::fabs(label.center().x()) < 0.01);
        // A read-out the style hides does not push the label off its line.
        header->setLocationBrush(Qt::transparent);
        // Close to the right edge the wide read-out would need a shift, while the short label
        // still fits. With the read-out transparent only the label may count, so it stays at x =
        // 0.
        a->setValue(9.5);
        const QRectF nearEdge = header->labelItem()->mapRectToParent(header->labelItem()->boundingRect());
        QVERIFY2(std::fabs(nearEdge.center().x()) < 0.01, qPrintable(QString::number(nearEdge.center().x())));
        // The read-out stands under the label, never beside it over the
        // labels of other cursors.
        const QRectF readout = header->locationItem()->mapRectToParent(header->locationItem()->boundingRect());
        QVERIFY(readout.top() >= nearEdge.bottom());
        // The top gutter holds both lines of the header.
        const qreal gutter = std::ceil(QFontMetricsF(header->labelItem()->font()).height()
                                       + QFontMetricsF(header->locationItem()->font()).height() + 4);
        QCOMPARE(s.plot->topGutter()->minimumHeight(), gutter);
        QCOMPARE(s.plot->topGutter()->maximumHeight(), gutter);
        QVERIFY(header->mapRectToScene(header->labelItem()->mapRectToParent(header->labelItem()->boundingRect())).top()
                >= s.plot->mapToScene(QPointF(0, 0)).y());
    }

    // Event markers

    void eventsPaneWithoutStyle()
    {
        // This plot never gets a style, and the events pane is attached by hand. Inserting an
        // event then has to be a quiet no-op: no marker, no count and no signal, rather than a
        // crash.
        TracePlot plot;
        TracePane pane(&plot, nullptr);
        auto* events = new TraceEventsPane(&pane);
        pane.setEventsPane(events);
        QSignalSpy inserted(events, SIGNAL(inserted(int,Corvane::TraceEventMarker*)));
        TraceEvent event;
        events->insert(0, &event);
        QCOMPARE(events->count(), 0);
        QCOMPARE(inserted.count(), 0);
    }

    void markerNumbersAndClear()
    {
        Styled s;
        TracePane* pane = s.add(straightTrace(10, -5));
        // Declared after s and so destroyed before it. The markers survive their events here, as
        // they do in several of the tests below.
        TraceEvent events[3];
        for (int i = 0; i < 3; ++i) {
            events[i].setLocation(2.0f + i);
            events[i].setPlacement(TraceEvent::Internal);
            pane->eventsPane()->insert(i, &events[i]);
            pane->eventsPane()->marker(i)->setEventIndex(i);
        }
        QCOMPARE(pane->eventsPane()->marker(0)->textItem()->text(), QStringLiteral("1"));
        QCOMPARE(pane->eventsPane()->marker(2)->textItem()->text(), QStringLiteral("3"));
        // An index outside the range gives null at either end, so callers can test the result
        // instead of the count.
        QVERIFY(!pane->eventsPane()->marker(3));
        QVERIFY(!pane->eventsPane()->marker(-1));
        QSignalSpy removed(pane->eventsPane(), SIGNAL(removed(int,Corvane::TraceEventMarker*)));
        pane->eventsPane()->clear();
        QCOMPARE(removed.count(), 3);
        // Every removal reports row 0, so clear() takes the markers from the front one at a time.
        // A listener can follow it with the same code as for a single removal.
        for (const QList<QVariant>& args : removed)
            QCOMPARE(args.at(0).toInt(), 0);
    }

    void headConnector_data()
    {
        QTest::addColumn<float>("launchOffset"); // km before sample 0
        QTest::addColumn<bool>("headConnector");
        QTest::newRow("sample 0 at 0") << 0.0f << true;
        QTest::newRow("sample 0 elsewhere") << 0.5f << false;
    }

    void headConnector()
    {
        QFETCH(float, launchOffset);
        QFETCH(bool, headConnector);
        Styled s;
        // Since the power only falls, the trace never comes back to its initial power and there is
        // no rise to place the tick at. With sample 0 at 0 the launch location falls back to the
        // event itself.
        Trace* trace = straightTrace(10, -5); // falls from the start: never above its initial power
        trace->setPulseWidth(100);
        trace->setIor(1.5f);
        trace->header()->setLaunchOffset(launchOffset);
        TracePane* pane = s.add(trace);
        TraceEvent event;
        event.setLocation(0);
        event.setPlacement(TraceEvent::Initial);
        pane->eventsPane()->insert(0, &event);
        const TraceEventMarker* marker = pane->eventsPane()->marker(0);
        // NaN is how the marker says that it has no launch location. It must be tested with isnan,
        // as NaN compares unequal even to itself.
        QCOMPARE(!std::isnan(marker->launchLocation()), headConnector);
        if (headConnector)
            QCOMPARE(marker->launchLocation(), 0.0f); // the tick stays at the event
    }

    void launchLocationWhereTheTraceRises()
    {
        Styled s;
        // A dip at the start, then the backscatter: the tick goes where the
        // trace comes back to its initial power.
        auto* trace = new Trace;
        trace->setResolution(0.001f);
        trace->setPulseWidth(1000);
        trace->setIor(1.5f);
        Trace::Data data;
        data.resize(2000);
        for (int i = 0; i < data.size(); ++i)
            data[i] = -5.0f - 0.0003f * float(i);
        trace->setData(data);
        // Taken from the smooth trace, then used to build the dip around it. The check after the
        // second setData makes sure that the dip hasn't moved the initial power, as the expected
        // crossing rests on it.
        const float p0 = trace->initialPower();
        // Samples 1 to 59 lie 2 dB under the initial power and sample 60 lies 2 dB over it. The
        // straight line between 59 and 60 crosses the initial power halfway, at 59.5 * 0.001 km =
        // 0.0595 km.
        for (int i = 1; i < 60; ++i)
            data[i] = p0 - 2.0f;
        data[60] = p0 + 2.0f;
        trace->setData(data);
        QCOMPARE(trace->initialPower(), p0);
        TracePane* pane = s.add(trace);
        TraceEvent event;
        event.setLocation(0);
        event.setPlacement(TraceEvent::Initial);
        pane->eventsPane()->insert(0, &event);
        // Halfway between samples 59 and 60.
        QVERIFY2(std::fabs(pane->eventsPane()->marker(0)->launchLocation() - 0.0595f) < 1e-4,
                 qPrintable(QString::number(pane->eventsPane()->marker(0)->launchLocation())));
    }

    void geometryNearTheRangeEnd()
    {
        Styled s;
        Trace* trace = straightTrace(10, -5);
        trace->setPulseWidth(1000);
        trace->setIor(1.5f);
        trace->setRange(10);
        TracePane* pane = s.add(trace);
        const float p = TraceEventMarker::pulseLength(1000, 1.5f);
        // Light covers 0.2998 km in 1000 ns in vacuum; divided by the index 1.5 that is 0.19986
        // km.
        QVERIFY(std::fabs(p - 0.1998616f) < 1e-6f);
        TraceEvent event;
        event.setLocation(9.8f);
        event.setPlacement(TraceEvent::Internal);
        pane->eventsPane()->insert(0, &event);
        const QRectF g = pane->eventsPane()->marker(0)->geometry();
        // The rectangle is three pulse lengths wide and starts four before the event: from 9.8 -
        // 0.799 = 9.001 km to about 9.600 km, which is one pulse length short of the event.
        QVERIFY2(std::fabs(g.width() - 3 * p) < 1e-4, qPrintable(QString::number(g.width())));
        QVERIFY(std::fabs(g.left() - (9.8 - 4 * p)) < 1e-4);
        QVERIFY(g.height() > 0);
    }

    void markerOfAnEmptyTraceOrAGoneEvent()
    {
        Styled s;
        auto* trace = new Trace;
        trace->setResolution(0.01f);
        trace->setPulseWidth(100);
        trace->setIor(1.5f);
        TracePane* pane = s.add(trace);
        // On the heap, because the test deletes it further down while its marker is still in the
        // pane.
        auto* event = new TraceEvent;
        event->setLocation(1);
        event->setPlacement(TraceEvent::Internal);
        pane->eventsPane()->insert(0, event);
        TraceEventMarker* marker = pane->eventsPane()->marker(0);
        QCOMPARE(marker->geometry().height(), 0.0);
        // Past the last sample (a range longer than the samples): no sample
        // is read, the rectangle has no height.
        Trace* shorter = straightTrace(10, -5);
        // The samples end at 9.99 km but the range says 20, so an event at 15 km is within the
        // range and has no sample. Code that trusts the range alone would index past the data.
        shorter->setRange(20);
        shorter->setPulseWidth(100);
        shorter->setIor(1.5f);
        TracePane* other = s.add(shorter);
        TraceEvent beyond;
        beyond.setLocation(15);
        beyond.setPlacement(TraceEvent::Internal);
        other->eventsPane()->insert(0, &beyond);
        QCOMPARE(other->eventsPane()->marker(0)->geometry().height(), 0.0);
        QVERIFY(other->eventsPane()->marker(0)->geometry().left() > 14);
        // Once the event is gone the marker lets it be.
        delete event;
        // The marker's pointer becomes null by itself when the event is destroyed. The calls that
        // follow must all get by without an event, and rebuildAll must keep the marker rather than
        // drop or replace it.
        QVERIFY(!marker->traceEvent());
        marker->refresh();
        marker->setEventIndex(4);
        pane->eventsPane()->rebuildAll();
        QCOMPARE(pane->eventsPane()->marker(0), marker);
    }

    void symbolLayout_data()
    {
        QTest::addColumn<int>("placement");
        QTest::addColumn<int>("side"); // -1 left of the tick, 0 centred under it, 1 right
        QTest::newRow("initial") << int(TraceEvent::Initial) << 1;
        QTest::newRow("internal") << int(TraceEvent::Internal) << 0;
        QTest::newRow("end of fibre") << int(TraceEvent::EndOfFiber) << -1;
    }

    void symbolLayout()
    {
        QFETCH(int, placement);
        QFETCH(int, side);
        Styled s;
        // Takes the style away from the host, so ~Styled finds another parent than the host and
        // deletes the style itself, after the plot.
        s.style->setParent(nullptr);
        TraceEvent event;
        event.setPlacement(TraceEvent::Placement(placement));
        ColourIcons icons;
        TraceEventMarker* marker = markedEvent(s, event, icons, 0);
        TracePane* pane = s.plot->paneAt(0);
        // The layout gives the view its final size when the host is shown, and the positions below
        // are measured in view pixels.
        QVERIFY(QTest::qWaitForWindowExposed(&s.host));

        // In view pixels.
        // (Symbols ignore the view's scale: only the device transform places them.)
        auto onView = [&](const QGraphicsItem* item) {
            return item->deviceTransform(s.view->viewportTransform()).mapRect(item->boundingRect());
        };
        const QRectF tick = onView(marker->locationMarker());
        const QRectF text = onView(marker->textItem());
        const QRectF icon = onView(marker->iconItem());
        QCOMPARE(icon.size().toSize(), QSize(20, 20));
        // From top to bottom: tick, number, icon. One pixel of overlap is allowed for rounding.
        QVERIFY(text.top() >= tick.bottom() - 1);
        QVERIFY(icon.top() >= text.bottom() - 1);
        for (const QRectF& symbol : {text, icon}) {
            if (side > 0)
                QVERIFY(symbol.left() >= tick.center().x());
            else if (side < 0)
                QVERIFY(symbol.right() <= tick.center().x());
            else
                QVERIFY(std::fabs(symbol.center().x() - tick.center().x()) <= 1);
        }
        // The tick stands on the curve.
        const QPoint onCurve = s.view->mapFromScene(pane->mapToScene(QPointF(5, pane->trace()->power(5))));
        QVERIFY(std::fabs(tick.center().y() - onCurve.y()) <= 1);

        // Zoomed in 100 times the symbols keep their size.
        s.plot->setViewportRect(QRectF(4.95, 5, 0.1, 20));
        QCOMPARE(onView(marker->iconItem()).size().toSize(), icon.size().toSize());
        QCOMPARE(onView(marker->textItem()).size().toSize(), text.size().toSize());
        QCOMPARE(onView(marker->locationMarker()).size().toSize(), tick.size().toSize());
    }

    // An event's number and icon stay inside the plot's window when the
    // event stands at its edge; an event out of view shows no number.
    void symbolsInsideTheWindow_data()
    {
        QTest::addColumn<QRectF>("viewport");
        QTest::addColumn<bool>("shown");
        // The event at 5 km stands at 6.5 on the canvas (power -6.5 dB).
        QTest::newRow("middle") << QRectF(0, 5, 10, 20) << true;
        // The viewport ends at -3.45 + 10 = 6.55, just 0.05 below the event. There is no room for
        // the number and icon under the tick, so they have to move above it.
        QTest::newRow("lower edge") << QRectF(0, -3.45, 10, 10) << true;
        QTest::newRow("right edge") << QRectF(0, 5, 5.02, 20) << true;
        QTest::newRow("left edge") << QRectF(4.98, 5, 5, 20) << true;
        // An event exactly on the edge counts as in view.
        QTest::newRow("on the left edge") << QRectF(5, 5, 5, 20) << true;
        QTest::newRow("lower right corner") << QRectF(0, -3.45, 5.02, 10) << true;
        QTest::newRow("beyond the right edge") << QRectF(0, 5, 4.9, 20) << false;
        // The viewport ends at 6 and the event is at 6.5, so the number and the icon are expected
        // to be hidden.
        QTest::newRow("under the lower edge") << QRectF(0, -4, 10, 10) << false;
    }

    void symbolsInsideTheWindow()
    {
        QFETCH(QRectF, viewport);
        QFETCH(bool, shown);
        Styled s;
        TraceEvent event;
        ColourIcons icons;
        // Index 11 is shown as "12": a number of two digits is wider and harder to fit in at the
        // edges.
        TraceEventMarker* marker = markedEvent(s, event, icons, 11);
        QVERIFY(QTest::qWaitForWindowExposed(&s.host));
        // The view zooms after the symbols were laid out.
        s.plot->setViewportRect(viewport);

        auto onView = [&](const QGraphicsItem* item) {
            return item->deviceTransform(s.view->viewportTransform()).mapRect(item->boundingRect());
        };
        QCOMPARE(marker->textItem()->isVisible(), shown);
        QCOMPARE(marker->iconItem()->isVisible(), shown);
        if (!shown)
            return;
        // Half a pixel on each side allows for rounding in the transform.
        const QRectF window = onView(s.plot->window()).adjusted(-0.5, -0.5, 0.5, 0.5);
        const QRectF tick = onView(marker->locationMarker());
        const QRectF text = onView(marker->textItem());
        const QRectF icon = onView(marker->iconItem());
        QVERIFY2(window.contains(text), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(text.x()).arg(text.y())
                                                       .arg(text.width()).arg(text.height())));
        QVERIFY(window.contains(icon));
        // Next to the tick, number nearer than icon, neither over the other.
        QVERIFY(!text.intersected(icon).isValid() || text.intersected(icon).height() < 1);
        // A shift sideways to stay inside the window is allowed, but by no more than the width of
        // the number, so that it can still be matched with its tick.
        QVERIFY(std::fabs(text.center().x() - tick.center().x()) <= text.width());
        const bool above = text.bottom() <= tick.top() + 1;
        QVERIFY(above || text.top() >= tick.bottom() - 1);
        // Seen from the tick, the icon is always beyond the number, so the order of the two is
        // reversed when they stand above it.
        QVERIFY(above ? icon.bottom() <= text.top() + 1 : icon.top() >= text.bottom() - 1);

        // The whole picture passes the fit check.
        Corvane::Test::renderImage(&s.host, QStringLiteral("symbols-") + QTest::currentDataTag());
    }

    // Real components: a generated trace, analysed by the event-detection
    // plug-in, under the shipped style sheet.

    void images_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("two-point") << int(TwoPointLoss);
        QTest::newRow("four-point") << int(FourPointLoss);
        QTest::newRow("lsa") << int(LsaLoss);
        QTest::newRow("reflectance") << int(Reflectance);
        QTest::newRow("none") << int(NoMeasurement);
    }

    void images()
    {
        QFETCH(int, mode);
        const QString sheet = shippedStyleSheet();
        QVERIFY2(!sheet.isEmpty(), SHIPPED_STYLE_SHEET);
        AppStyleSheet applied(sheet);

        // Declared before the analyzer and so destroyed after it, since the analyzer comes from
        // the plug-in this loader holds.
        OtdrAnalysisPluginLoader loader(QStringLiteral(OTDR_ANALYSIS_PLUGIN));
        IOtdrAnalysis* analysis = loader.instance();
        QVERIFY2(analysis, qPrintable(loader.errorString()));
        std::unique_ptr<TraceAnalyzer> analyzer(analysis->createAnalyzer());
        QVERIFY(analyzer);
        analyzer->setReflectanceThreshold(-65.0f);
        analyzer->setReflectiveLossThreshold(0.002f);
        analyzer->setNonreflectiveLossThreshold(0.008f);

        Tessary::Sim::FiberScenario scenario;
        scenario.lengthKm = 10.0;
        scenario.pulseWidthNs = 100.0;
        scenario.noiseRmsDb = -30.0;
        scenario.darkLevelDb = -40.0;
        scenario.endReflectanceDb = -14.0;
        scenario.events = {Tessary::Sim::FiberEvent{2.5, 0.3, -45.0}, Tessary::Sim::FiberEvent{6.0, 0.2}};
        auto* trace = new Trace;
        Tessary::Sim::fillTrace(scenario, trace);
        // Set up before analyze() is called, as the signal may come during the call or later. The
        // check below accepts both: it waits only if nothing has arrived, for 60 seconds at most.
        QSignalSpy finished(analyzer.get(), SIGNAL(finished(Corvane::Trace*,bool)));
        analyzer->analyze(trace);
        QVERIFY(!finished.isEmpty() || finished.wait(60000));
        QVERIFY(finished.first().at(1).toBool());
        const int count = trace->eventTable()->size();
        // The two events of the scenario and the end of the fibre make three. The analysis may
        // list more, so this is a lower bound, and the loops below use the real count.
        QVERIFY(count >= 3);

        Styled s;
        TracePane* pane = s.add(trace);
        ColourIcons icons;
        for (int i = 0; i < count; ++i) {
            // The events stay in the trace's table. The trace belongs to s from here on, and s
            // deletes the plot with its markers before the trace.
            pane->eventsPane()->insert(i, trace->eventTable()->at(i));
            pane->eventsPane()->marker(i)->setEventIndex(i);
            pane->eventsPane()->marker(i)->setEventIcon(icons.icon(trace->eventTable()->at(i), false));
        }
        s.plot->setCurrentTrace(0);
        PlotCursors* cursors = s.plot->plotCursors();
        for (int p = 0; p < 2; ++p) {
            for (int line = 0; line < 5; ++line) {
                // The shipped sheet draws cursors that aren't editable in grey, so they are made
                // selectable and editable to have the pictures show their working look.
                cursors->cursorAt(p, line)->setSelectable(true);
                cursors->cursorAt(p, line)->setEditable(true);
            }
        }
        // Set before the mode, because LSA mode shows the lines of the set that has the current
        // cursor.
        cursors->setCurrent(s.cursor(0, 0));
        s.plot->setMeasurementMode(mode);
        s.host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&s.host));
        const QRectF contents = s.plot->contentsRect();
        // Shows -0.5 to 12.5 km, with 2 dB to spare above and below the contents, so that the
        // ticks at the start and the end of the 10 km fibre aren't cut off.
        s.plot->setViewportRect(QRectF(-0.5, contents.top() - 2, 13, contents.height() + 4));
        MainPlotCursor* a = s.mainCursor(0);
        MainPlotCursor* b = s.mainCursor(1);
        a->setValue(3.5);
        b->setValue(9.5); // its label clear of A's read-out
        // Offsets count from the main cursor: with A at 3.5 km the leading range runs from 1.0 to
        // 2.3 km and the lagging one from 4.7 to 6.0 km. Leading offsets are negative, lagging
        // ones positive.
        a->leadingRange()->beginCursor()->setOffset(-2.5);
        a->leadingRange()->endCursor()->setOffset(-1.2);
        a->laggingRange()->beginCursor()->setOffset(1.2);
        a->laggingRange()->endCursor()->setOffset(2.5);
        b->leadingRange()->beginCursor()->setOffset(-1.5);
        b->laggingRange()->endCursor()->setOffset(1.5);
        s.settle();

        const QImage image = Corvane::Test::renderImage(
            &s.host, QStringLiteral("traceviewstyle-") + QString(QTest::currentDataTag()).replace(' ', '-'));
        // Every event's tick and number are on screen, on the black scene.
        for (int i = 0; i < count; ++i) {
            const TraceEventMarker* marker = pane->eventsPane()->marker(i);
            QVERIFY(marker->isVisible());
            const QGraphicsItem* item = marker->locationMarker();
            // Rounded outwards to whole pixels, and the search below looks one pixel further on
            // either side, so a thin tick isn't missed through rounding.
            const QRect tick = item->deviceTransform(s.view->viewportTransform()).mapRect(item->boundingRect()).toAlignedRect();
            bool lit = false;
            for (int y = tick.top(); y <= tick.bottom() && !lit; ++y) {
                // Reading a pixel outside a QImage isn't valid, so both coordinates are held
                // within the picture. The search stops at the first pixel that is brighter than
                // the black scene by a clear margin.
                for (int x = tick.left() - 1; x <= tick.right() + 1 && !lit; ++x)
                    lit = qGray(image.pixel(qBound(0, x, image.width() - 1), qBound(0, y, image.height() - 1))) > 60;
            }
            QVERIFY2(lit, qPrintable(QStringLiteral("event %1").arg(i + 1)));
        }
        // The scene is styled: not black on black where the curve runs.
        const QPoint onCurve = s.view->mapFromScene(pane->mapToScene(QPointF(8.0, trace->power(8.0f))));
        bool curveLit = false;
        // Looks two pixels up and down from the computed point, as noise and rounding can move the
        // drawn curve a little.
        for (int dy = -2; dy <= 2; ++dy)
            curveLit |= qGray(image.pixel(onCurve.x(), onCurve.y() + dy)) > 60;
        QVERIFY(curveLit);
        // A corner without any element has to stay black. Otherwise a light background alone would
        // satisfy the brightness checks above.
        QCOMPARE(qGray(image.pixel(5, 5)), 0);
    }
};

// The test class has Q_OBJECT in a source file, not in a header, so the moc output for this file
// is included after it.
CORVANE_UI_TEST_MAIN(TestTraceViewStyle)
#include "tst_traceviewstyle.moc"
