#pragma once
// Thread: GUI thread only.

#include "corvane/CorvaneExport.h"
#include "corvane/lib/ui/widget/traceview/TraceHighlighter.h"
#include "corvane/lib/ui/widget/traceview/TracePane.h"

#include <QColor>
#include <QPen>
#include <QPointer>

class QGraphicsPathItem;

namespace Corvane {


/**
 * The curve of a trace: a path through every sample. While its pane is the
 * current trace pane it carries a highlighter that recolours the section
 * between the main cursors of sets A and B.
 *
 * By default only the samples the plot window can show are drawn (those
 * inside it, those within the pen's reach of its edges and one more on each
 * side), reduced to each pixel column's first, lowest, highest and last
 * sample: no sample's extreme is lost, and a trace of hundreds of thousands
 * of samples costs a polyline of a few per column. Each column then shows
 * what the path through every sample shows, to within a pixel.
 * drawsEverySample switches to drawing the whole path.
 */
class CORVANE_EXPORT HighlightedTraceCurve : public TraceCurve
{
    Q_OBJECT
    Q_PROPERTY(QPen pen READ pen WRITE setPen)
    Q_PROPERTY(QColor highlighterColor READ highlighterColor WRITE setHighlighterColor)
    Q_PROPERTY(bool drawsEverySample READ drawsEverySample WRITE setDrawsEverySample)

public:
    explicit HighlightedTraceCurve(TracePane* pane);

    QPen pen() const;
    void setPen(const QPen& pen);
    QColor highlighterColor() const { return m_highlighterColor; }
    /// Passed on to the highlighter, when there is one.
    void setHighlighterColor(const QColor& color);
    TraceHighlighter* highlighter() const { return m_highlighter; }
    bool drawsEverySample() const;
    void setDrawsEverySample(bool every);
    QGraphicsPathItem* pathItem() const { return m_path; }

    void setTracePane(TracePane* pane) override;
    void rebuild() override;
    QRectF boundingRect() const override;

public slots:
    void updateHighlighterBounds();
    void updateHighlighterWindowRect();
    void onLeftCursorMoved(qreal value);
    void onRightCursorMoved(qreal value);
    void onCurrentChanged();
    void onViewportChanged() {}
    void onGeometryChanged() {}

private:
    void connectToPane(TracePane* pane);
    void attachHighlighter();
    void detachHighlighter();
    void highlightBetween(qreal left, qreal right);

    QGraphicsPathItem* m_path;
    QPointer<TraceHighlighter> m_highlighter;
    QColor m_highlighterColor;
    QPointer<TracePlot> m_connectedPlot;
};

} // namespace Corvane
