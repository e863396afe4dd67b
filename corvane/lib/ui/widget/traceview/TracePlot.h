#pragma once
// Thread: GUI thread only.

#include "corvane/CorvaneExport.h"
#include "corvane/lib/ui/widget/traceview/PlotWidget.h"

#include <QGraphicsItem>
#include <QList>

class QGraphicsScale;

namespace Corvane {

class PlotCursors;
class Trace;
class TraceGlobalView;
class TracePane;
class TraceViewStyle;

/**
 * The invisible parent of the trace panes: turns y over, so that panes draw
 * power upwards while the canvas's y axis points down (canvas y = -power).
 */
class CORVANE_EXPORT TracePaneRoot : public QGraphicsItem
{
public:
    explicit TracePaneRoot(QGraphicsItem* parent = nullptr);
    /// The union of the visible children's rectangles, in root coordinates.
    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
};

/**
 * The plot of the trace view: one pane per trace of the OTDR model on the
 * plot frame's canvas, the two cursor sets, the overview inset, and the
 * grid and axes made by the trace view style. Keeps the current trace, the
 * distance units of the horizontal axis, the measurement mode that every
 * plot element follows, and the overlay mode of several traces.
 */
class CORVANE_EXPORT TracePlot : public PlotWidget
{
    Q_OBJECT

public:
    enum OverlayMode { NoOffset = 0, AlignToCurrent = 1, Stacked = 2 };

    explicit TracePlot(QGraphicsWidget* parent = nullptr);
    ~TracePlot() override;

    int traceCount() const { return m_panes.size(); }
    QList<TracePane*> tracePanes() const { return m_panes; }
    TracePane* paneAt(int index) const { return m_panes.value(index); }
    int currentTrace() const { return m_currentTrace; }
    TracePane* currentPane() const { return paneAt(m_currentTrace); }
    TracePaneRoot* tracePanesRoot() const { return m_paneRoot; }
    TraceGlobalView* globalView() const { return m_globalView; }
    PlotCursors* plotCursors() const { return m_plotCursors; }
    QRectF contentsRect() const { return m_contentsRect; }
    QString distanceUnits() const { return m_distanceUnits; }
    OverlayMode overlayMode() const { return m_overlayMode; }
    int measurementMode() const { return m_measurementMode; }
    TraceViewStyle* traceViewStyle() const { return m_style; }
    QWidget* viewWidget() const { return m_viewWidget; }
    void setViewWidget(QWidget* widget) { m_viewWidget = widget; }
    bool isEventPaneVisible() const { return m_eventPaneVisible; }

    void insertTrace(int index, Trace* trace);
    void removeTrace(int index);
    void clearTraces();
    void setCurrentTrace(int index);
    void setEventPaneVisible(bool visible);
    void setMeasurementMode(int mode);
    void setDistanceUnits(const QString& units);
    void setOverlayMode(OverlayMode mode);
    void setTraceViewStyle(TraceViewStyle* style);
    /// The union of the visible panes in canvas coordinates; announced every
    /// time, changed or not.
    void invalidateContentsRect();

public slots:
    void enforceOverlayMode();

signals:
    void currentTraceChanged(int current, int previous);
    void contentsRectChanged(const QRectF& contents);
    void inserted(int index, Corvane::TracePane* tracePane);
    void removed(int index);

protected:
    /// Return makes the next enabled, selectable cursor current; other keys
    /// pass on.
    void keyPressEvent(QKeyEvent* event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;
    void resizeEvent(QGraphicsSceneResizeEvent* event) override;

private:
    QList<TracePane*> m_panes;
    int m_currentTrace = -1;
    TracePaneRoot* m_paneRoot = nullptr;
    TraceGlobalView* m_globalView = nullptr;
    PlotCursors* m_plotCursors = nullptr;
    QRectF m_contentsRect;
    QString m_distanceUnits;
    QGraphicsScale* m_paneRootScale = nullptr;
    QGraphicsScale* m_canvasScale = nullptr;
    bool m_eventPaneVisible = true;
    int m_measurementMode = 0;
    OverlayMode m_overlayMode = NoOffset;
    TraceViewStyle* m_style = nullptr;
    QWidget* m_viewWidget = nullptr;
};

} // namespace Corvane
