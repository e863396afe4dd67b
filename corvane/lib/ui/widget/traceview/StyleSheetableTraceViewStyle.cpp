#include "corvane/lib/ui/widget/traceview/StyleSheetableTraceViewStyle.h"

#include "corvane/lib/ui/widget/traceview/HighlightedTraceCurve.h"
#include "corvane/lib/ui/widget/traceview/PlotAxis.h"
#include "corvane/lib/ui/widget/traceview/PlotGrid.h"
#include "corvane/lib/ui/widget/traceview/StyledTraceItems.h"
#include "corvane/lib/ui/widget/traceview/TracePlot.h"
#include "corvane/lib/ui/widget/traceview/TraceViewStyleSheetAdapters.h"
#include "corvane/lib/ui/widget/traceview/cursor/PlotCursors.h"
#include "corvane/lib/ui/widget/traceview/cursor/StyledCursorItems.h"

#include <QPainterPath>
#include <QStyle>

namespace Corvane {

StyleSheetableTraceViewStyle::StyleSheetableTraceViewStyle(QObject* parent)
    : TraceViewStyle(parent)
{
}

PlotGrid* StyleSheetableTraceViewStyle::createPlotGrid(TracePlot* plot, QWidget* styleWidget)
{
    auto* grid = new PlotGrid(plot);
    new VerticalMajorGridStyleSheetAdapter(grid->vertical(PlotGrid::Major), styleWidget);
    new VerticalMinorGridStyleSheetAdapter(grid->vertical(PlotGrid::Minor), styleWidget);
    new HorizontalMajorGridStyleSheetAdapter(grid->horizontal(PlotGrid::Major), styleWidget);
    new HorizontalMinorGridStyleSheetAdapter(grid->horizontal(PlotGrid::Minor), styleWidget);
    new LeftGridEdgeStyleSheetAdapter(grid->leftEdge(), styleWidget);
    new RightGridEdgeStyleSheetAdapter(grid->rightEdge(), styleWidget);
    new TopGridEdgeStyleSheetAdapter(grid->topEdge(), styleWidget);
    new BottomGridEdgeStyleSheetAdapter(grid->bottomEdge(), styleWidget);
    return grid;
}

PlotAxes* StyleSheetableTraceViewStyle::createPlotAxes(TracePlot* plot, QWidget* styleWidget)
{
    auto* axes = new PlotAxes(plot);
    PlotAxis* horizontal = axes->horizontal();
    PlotAxis* vertical = axes->vertical();
    horizontal->setPixelsPerMajorDivision(50.0);
    horizontal->setNumberOfMinors(5);
    horizontal->setMinimumLabelSpacing(4.0);
    horizontal->setOverlappingLabelsAllowed(false);
    vertical->setPixelsPerMajorDivision(50.0);
    vertical->setNumberOfMinors(5);
    new HorizontalAxisStyleSheetAdapter(horizontal, styleWidget);
    new VerticalAxisStyleSheetAdapter(vertical, styleWidget);
    new HorizontalMajorAxisMarksStyleSheetAdapter(horizontal->majorMarks(), styleWidget);
    new HorizontalMinorAxisMarksStyleSheetAdapter(horizontal->minorMarks(), styleWidget);
    new VerticalMajorAxisMarksStyleSheetAdapter(vertical->majorMarks(), styleWidget);
    new VerticalMinorAxisMarksStyleSheetAdapter(vertical->minorMarks(), styleWidget);
    return axes;
}

TracePane* StyleSheetableTraceViewStyle::createTracePane(Trace* trace, TracePlot* plot, QWidget* styleWidget)
{
    auto* pane = new CommonTracePane(plot, nullptr);
    pane->setTrace(trace);
    auto* curve = new HighlightedTraceCurve(pane);
    setTraceElementStyleSheetAdapterParent(curve, styleWidget);
    pane->setCurve(curve);
    PlotCursors* cursors = plot ? plot->plotCursors() : nullptr;
    if (cursors) {
        MainPlotCursor* a = cursors->leftPane()->mainCursor();
        MainPlotCursor* b = cursors->rightPane()->mainCursor();
        pane->setLeftLeadingLsaPane(createLsaPane(pane, a->leadingRange(), styleWidget));
        pane->setLeftLaggingLsaPane(createLsaPane(pane, a->laggingRange(), styleWidget));
        pane->setRightLeadingLsaPane(createLsaPane(pane, b->leadingRange(), styleWidget));
        pane->setRightLaggingLsaPane(createLsaPane(pane, b->laggingRange(), styleWidget));
    }
    pane->setEventsPane(new TraceEventsPane(pane));
    return pane;
}

LsaPane* StyleSheetableTraceViewStyle::createLsaPane(TracePane* tracePane, CursorRange* range, QWidget* styleWidget)
{
    auto* lsa = new LsaPane(tracePane);
    lsa->setCursorRange(range);
    auto* line = new StylesheetableLsaLine(lsa);
    lsa->setFittedLine(line);
    setTraceElementStyleSheetAdapterParent(line, styleWidget);
    return lsa;
}

TraceEventMarker* StyleSheetableTraceViewStyle::createTraceEventMarker(const TraceEvent* event, TracePane* pane,
                                                                       QWidget* styleWidget)
{
    auto* marker = new TraceEventMarker(event, pane ? pane->eventsPane() : nullptr);
    auto* location = new EventLocationMarker(pane);
    setTraceElementStyleSheetAdapterParent(location, styleWidget);
    marker->setLocationMarker(location);
    auto* icon = new IconItem;
    marker->setIconItem(icon);
    icon->setIconSize(QSizeF(20, 20));
    auto* text = new EventTextItem(pane);
    setTraceElementStyleSheetAdapterParent(text, styleWidget);
    marker->setTextItem(text);
    return marker;
}

namespace {

// The pane with the elements of its five cursors, their adapters under the
// style widget.
PlotCursorPane* buildCursorPane(CursorIndex::PaneIndex paneIndex, PlotCursors* cursors, QWidget* styleWidget)
{
    auto* pane = new CommonPlotCursorPane(paneIndex, cursors);
    auto adopt = [styleWidget](CursorElement* element) {
        if (element->styleSheetAdapter())
            element->styleSheetAdapter()->setParent(styleWidget);
    };

    MainPlotCursor* main = pane->mainCursor();
    auto* line = new MainCursorLine;
    auto* header = new MainCursorHeader(paneIndex == CursorIndex::LeftPane ? QStringLiteral("A") : QStringLiteral("B"));
    line->setObjectName((paneIndex == CursorIndex::LeftPane ? QStringLiteral("left-") : QStringLiteral("right-"))
                        + QStringLiteral("position"));
    line->setPlotCursor(main);
    header->setPlotCursor(main);
    adopt(line);
    adopt(header);
    main->setLineItem(line);
    main->setHeaderItem(header);

    auto bracket = [](qreal side) {
        QPainterPath path;
        path.moveTo(side, -10);
        path.lineTo(0, -10);
        path.lineTo(0, 10);
        path.lineTo(side, 10);
        return path;
    };
    struct Offset
    {
        OffsetPlotCursor* cursor;
        const char* label;
        qreal bracketSide; // 0: no intersection mark
    };
    const Offset offsets[] = {
        {main->leadingRange()->beginCursor(), "a", 1},
        {main->leadingRange()->endCursor(), "", 0},
        {main->laggingRange()->beginCursor(), "", 0},
        {main->laggingRange()->endCursor(), "b", -1},
    };
    for (const Offset& offset : offsets) {
        auto* offsetLine = new OffsetCursorLine;
        auto* offsetHeader = new OffsetCursorHeader(QString::fromLatin1(offset.label));
        CursorIntersection* intersection = nullptr;
        if (offset.bracketSide != 0) {
            intersection = new CursorIntersection;
            intersection->setPath(bracket(offset.bracketSide));
            intersection->setZValue(10);
        }
        for (CursorElement* element : {static_cast<CursorElement*>(offsetLine),
                                       static_cast<CursorElement*>(offsetHeader),
                                       static_cast<CursorElement*>(intersection)}) {
            if (!element)
                continue;
            // Binding re-polishes the adapter in its new place.
            adopt(element);
            element->setPlotCursor(offset.cursor);
        }
        offset.cursor->setLineItem(offsetLine);
        offset.cursor->setHeaderItem(offsetHeader);
        offset.cursor->setIntersectionItem(intersection);
    }
    for (PlotCursor* cursor : pane->allCursors())
        cursor->setMovePolicies(PlotCursor::MoveIntoViewport);
    return pane;
}

} // namespace

PlotCursorPane* StyleSheetableTraceViewStyle::createCursorPane(CursorIndex::PaneIndex paneIndex, PlotCursors* cursors,
                                                               QWidget* styleWidget)
{
    PlotCursorPane* pane = nullptr;
    {
        // Each element's adapter is bound, moved under the style widget
        // and given its cursor's state in turn: polished at each step, it
        // would be polished three times. It is polished once, in its place.
        StyleSheetAdapter::RepolishBatch batch;
        pane = buildCursorPane(paneIndex, cursors, styleWidget);
    }
    if (styleWidget) {
        styleWidget->style()->unpolish(styleWidget);
        styleWidget->style()->polish(styleWidget);
    }
    return pane;
}

void StyleSheetableTraceViewStyle::setTraceElementStyleSheetAdapterParent(QObject* element, QWidget* styleWidget)
{
    const QVariant value = element ? element->property("styleSheetAdapter") : QVariant();
    auto* adapter = value.value<StyleSheetAdapter*>();
    if (adapter)
        adapter->setParent(styleWidget);
}

} // namespace Corvane
