#pragma once
// Thread: GUI thread only.

#include "corvane/CorvaneExport.h"
#include "corvane/lib/ui/widget/traceview/TraceEventsPane.h"
#include "corvane/lib/ui/widget/traceview/TracePlotWidget.h"

#include <QGraphicsObject>
#include <QPointer>

class QGraphicsPathItem;
class QGraphicsRectItem;

namespace Corvane {

class Trace;
class TraceCurve;
class TracePane;

/**
 * The drawn curve of one trace pane: an item in the pane's coordinates
 * (distance in km, power in dB). Subclasses build the shape from the
 * pane's trace and call the pane's invalidateBoundingRect() afterwards.
 */
class CORVANE_EXPORT TraceCurve : public QGraphicsObject
{
public:
    explicit TraceCurve(TracePane* pane);

    TracePane* tracePane() const;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
    /// Makes the curve a child of @p pane.
    virtual void setTracePane(TracePane* pane);
    virtual void rebuild() = 0;
    QRectF boundingRect() const override = 0;

    /// The trace's power at canvas x (the plot's distance units); NaN
    /// without a trace or samples. A launch offset is not included.
    float powerAt(qreal x) const;
};

/**
 * One trace on the plot: holds the trace and its curve, keeps the curve in
 * step with the samples and the distance transformation, and carries the
 * vertical launch offset of the plot's overlay modes (the y translation of
 * its own item transform).
 */
class CORVANE_EXPORT TracePane : public TracePlotWidget
{
    Q_OBJECT

public:
    TracePane(TracePlot* plot, QGraphicsItem* parent);

    const Trace* trace() const;
    void setTrace(const Trace* trace);
    TraceCurve* curve() const { return m_curve; }
    void setCurve(TraceCurve* curve);
    TraceEventsPane* eventsPane() const { return m_eventsPane; }
    /// Takes @p pane as a child and rebuilds its markers; the previous
    /// pane, when it is a child, goes.
    void setEventsPane(TraceEventsPane* pane);
    bool isCurrent() const;

    void shiftLaunch(qreal dy);
    void resetLaunch();
    /// Shifts the curve so that it shows @p level at distance 0, replacing
    /// any earlier offset.
    void setLaunch(qreal level);
    qreal launchOffset() const { return transform().dy(); }

    /// Takes the curve's bounding rectangle again; the curve calls it after
    /// each rebuild.
    void invalidateBoundingRect();
    QRectF boundingRect() const override { return m_bounds; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

public slots:
    virtual void rebuild();
    void rebuildCurve();
    /// Keeps the same part of the trace in view when its distances change.
    void rebuildDistanceAxis();

signals:
    void curveChanged();

private:
    QPointer<TraceCurve> m_curve;
    // Cleared when the trace goes: a change it announced from another thread
    // may still be queued for this pane.
    QPointer<const Trace> m_trace;
    QRectF m_bounds;
    QPointer<TraceEventsPane> m_eventsPane;
};

/**
 * The overview inset: the whole current trace in miniature with the
 * viewport drawn as a rectangle over it.
 */
class CORVANE_EXPORT TraceGlobalView : public QGraphicsWidget
{
    Q_OBJECT

public:
    explicit TraceGlobalView(QGraphicsItem* parent = nullptr);

    TracePane* tracePane() const { return m_pane; }
    QGraphicsPathItem* pathItem() const { return m_path; }
    QGraphicsRectItem* viewportItem() const { return m_viewport; }

public slots:
    void setTracePane(Corvane::TracePane* pane);
    void setViewport(const QRectF& viewport);
    void setCanvasContents(const QRectF& contents);

protected slots:
    void rebuild();

private slots:
    void onTracePaneDestroyed();

protected:
    void resizeEvent(QGraphicsSceneResizeEvent* event) override;

private:
    void updateTransforms();

    QGraphicsRectItem* m_frame;
    QGraphicsPathItem* m_path;
    QGraphicsRectItem* m_viewport;
    QRectF m_contents;
    TracePane* m_pane = nullptr;
};

} // namespace Corvane
