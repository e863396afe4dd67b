#pragma once
// Thread: GUI thread only.

#include "corvane/CorvaneExport.h"
#include "corvane/lib/ui/widget/traceview/TracePlotWidget.h"
#include "corvane/lib/ui/widget/traceview/cursor/CursorIndex.h"

#include <QElapsedTimer>
#include <QObject>

namespace Corvane {

class FileWatcher;

class PlotCursor;
class PlotCursorPane;

/// Turns a wheel speed (steps per millisecond) into a distance in pixels.
class CORVANE_EXPORT AbstractCursorAccelerationCurve
{
public:
    virtual ~AbstractCursorAccelerationCurve() = default;
    virtual qreal wheelSpeedToPixels(qreal speed) const = 0;
};

/// sign(v) * (1 + coeff * |v|^degree); speed 0 gives 0.
class CORVANE_EXPORT PolynomialCursorAccelerationCurve : public AbstractCursorAccelerationCurve
{
public:
    PolynomialCursorAccelerationCurve(qreal degree = 1, qreal coeff = 1);
    qreal wheelSpeedToPixels(qreal speed) const override;
    qreal degree() const { return m_degree; }
    qreal coeff() const { return m_coeff; }
    void setDegree(qreal degree) { m_degree = degree; }
    void setCoeff(qreal coeff) { m_coeff = coeff; }

private:
    qreal m_degree;
    qreal m_coeff;
};

/**
 * Retunes a polynomial curve from a small debug file of "key = value"
 * lines ("degree", "coeff"), read again whenever the file changes.
 */
class CORVANE_EXPORT PolynomialCursorAccelerationCurveConfigurator : public QObject
{
    Q_OBJECT

public:
    PolynomialCursorAccelerationCurveConfigurator(const QString& filePath, QObject* parent = nullptr);

    void setAccelerationCurve(PolynomialCursorAccelerationCurve* curve);
    PolynomialCursorAccelerationCurve* accelerationCurve() const { return m_curve; }

public slots:
    void refresh(const QString& filePath);

private:
    FileWatcher* m_watcher;
    PolynomialCursorAccelerationCurve* m_curve = nullptr;
};

/**
 * The two cursor sets of the trace plot (A left, B right): which single
 * cursor is current, the sets stacked with the current one on top, every
 * cursor kept at its value through zoom and pan, and the current cursor
 * moved by the jog wheel, faster the faster it turns.
 */
class CORVANE_EXPORT PlotCursors : public TracePlotWidget
{
    Q_OBJECT

public:
    PlotCursors(TracePlot* plot, QGraphicsItem* parent);
    ~PlotCursors() override;

    PlotCursorPane* leftPane() const { return m_left; }
    PlotCursorPane* rightPane() const { return m_right; }
    PlotCursorPane* paneAt(int pane) const;
    PlotCursor* cursorAt(int pane, int line) const;
    PlotCursor* cursorAt(const CursorIndex& index) const;
    PlotCursor* current() const { return m_current; }
    void setCurrent(PlotCursor* cursor);
    /// Replaces both sets together; the current cursor survives by index.
    void setCursorPanes(PlotCursorPane* left, PlotCursorPane* right);
    /// Moves the current cursor by wheel steps; false when none can move.
    bool scrollCursor(int steps);
    /// Takes over @p curve; the one before is deleted.
    void setCursorAccelerationCurve(AbstractCursorAccelerationCurve* curve);
    AbstractCursorAccelerationCurve* accelerationCurve() const { return m_curve; }
    PolynomialCursorAccelerationCurveConfigurator* configurator() const { return m_configurator; }
    void restackPane(PlotCursorPane* pane);
    void restackPanes();

signals:
    void currentChanged(Corvane::PlotCursor* current, Corvane::PlotCursor* previous);
    void panesChanged();

protected:
    void resizeEvent(QGraphicsSceneResizeEvent* event) override;
    void wheelEvent(QGraphicsSceneWheelEvent* event) override;

private slots:
    void synchronizeWithViewport(const QRectF& viewportRect);
    void followWindow();

private:
    void fitPanes();

    PlotCursorPane* m_left = nullptr;
    PlotCursorPane* m_right = nullptr;
    PlotCursor* m_current = nullptr;
    QElapsedTimer m_timer;
    AbstractCursorAccelerationCurve* m_curve = nullptr;
    PolynomialCursorAccelerationCurveConfigurator* m_configurator = nullptr;
    bool m_followPending = false;
};

} // namespace Corvane
