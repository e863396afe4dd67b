#pragma once
// Thread: GUI thread only.

#include "corvane/CorvaneExport.h"
#include "corvane/lib/ui/widget/traceview/cursor/CursorIndex.h"

#include <QObject>

class QWidget;

namespace Corvane {

class AbstractTraceEventIconProvider;
class PlotAxes;
class PlotCursorPane;
class PlotCursors;
class PlotGrid;
class Trace;
class TraceEvent;
class TraceEventMarker;
class TracePane;
class TracePlot;
class TracePlotWidget;

/**
 * The factory through which the trace plot gets every visual element it
 * shows. Each call returns a new object that the caller takes over; the
 * style keeps no reference to it. The style widget (the widget showing the
 * plot) may be null.
 *
 * Calling order the plot relies on: when a style is installed, the cursor
 * pane of pane 0, then of pane 1, then the grid, then the axes; a trace pane
 * for each trace added.
 */
class CORVANE_EXPORT TraceViewStyle : public QObject
{
    Q_OBJECT

public:
    explicit TraceViewStyle(QObject* parent = nullptr);

    virtual TracePane* createTracePane(Trace* trace, TracePlot* plot, QWidget* styleWidget) = 0;
    virtual TraceEventMarker* createTraceEventMarker(const TraceEvent* event, TracePane* pane,
                                                     QWidget* styleWidget) = 0;
    virtual PlotCursorPane* createCursorPane(CursorIndex::PaneIndex pane, PlotCursors* cursors,
                                             QWidget* styleWidget) = 0;
    virtual PlotGrid* createPlotGrid(TracePlot* plot, QWidget* styleWidget) = 0;
    virtual PlotAxes* createPlotAxes(TracePlot* plot, QWidget* styleWidget) = 0;
    virtual AbstractTraceEventIconProvider* eventIconProvider() const = 0;
    /// Called by every plot element when the graphics framework polishes it.
    virtual void polish(TracePlotWidget* element);
    virtual void unpolish(TracePlotWidget* element);
};

} // namespace Corvane
