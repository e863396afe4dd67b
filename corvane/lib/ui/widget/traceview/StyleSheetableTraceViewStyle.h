#pragma once
// Thread: GUI thread only.

#include "corvane/CorvaneExport.h"
#include "corvane/lib/ui/widget/traceview/TraceViewStyle.h"

namespace Corvane {

class CursorRange;
class LsaPane;

/**
 * The trace view style of the instrument: every element it builds carries
 * a hidden style-sheet adapter, parented to the style widget, so pens,
 * brushes, fonts and colours come from the application style sheet. It
 * keeps no state; one style may serve several plots.
 */
class CORVANE_EXPORT StyleSheetableTraceViewStyle : public TraceViewStyle
{
    Q_OBJECT

public:
    explicit StyleSheetableTraceViewStyle(QObject* parent = nullptr);

    TracePane* createTracePane(Trace* trace, TracePlot* plot, QWidget* styleWidget) override;
    TraceEventMarker* createTraceEventMarker(const TraceEvent* event, TracePane* pane, QWidget* styleWidget) override;
    PlotCursorPane* createCursorPane(CursorIndex::PaneIndex pane, PlotCursors* cursors, QWidget* styleWidget) override;
    PlotGrid* createPlotGrid(TracePlot* plot, QWidget* styleWidget) override;
    PlotAxes* createPlotAxes(TracePlot* plot, QWidget* styleWidget) override;
    /// Always null: event icons come from the trace model's provider.
    AbstractTraceEventIconProvider* eventIconProvider() const override { return m_iconProvider; }

    LsaPane* createLsaPane(TracePane* tracePane, CursorRange* range, QWidget* styleWidget);
    /// Moves the adapter an element carries in its "styleSheetAdapter"
    /// property under @p styleWidget; nothing for an element without one.
    void setTraceElementStyleSheetAdapterParent(QObject* element, QWidget* styleWidget);

private:
    AbstractTraceEventIconProvider* m_iconProvider = nullptr;
};

} // namespace Corvane
