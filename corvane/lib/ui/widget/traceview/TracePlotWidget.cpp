/*
 * Turns a measurement mode event into a single virtual call and stops it there, whether it comes
 * as a scene event or along the QObject event path, and lets the plot's style polish each element.
 */
#include "corvane/lib/ui/widget/traceview/TracePlotWidget.h"

#include "corvane/lib/ui/widget/traceview/TracePlot.h"
#include "corvane/lib/ui/widget/traceview/TraceViewStyle.h"

namespace Corvane {

MeasurementModeEvent::MeasurementModeEvent(TraceMeasurementMode mode, TraceMeasurementMode previousMode)
    : CorvaneEvent(MeasurementModeChange)
    , m_mode(mode)
    , m_previous(previousMode)
{
}

TracePlotWidget::TracePlotWidget(TracePlot* plot, QGraphicsItem* parent)
    : QGraphicsWidget(parent)
    , m_plot(plot)
{
}

void TracePlotWidget::measurementModeEvent(MeasurementModeEvent*)
{
}

bool TracePlotWidget::event(QEvent* event)
{
    // The type number alone decides the cast, so nothing but a MeasurementModeEvent may carry it.
    if (int(event->type()) == int(CorvaneEvent::MeasurementModeChange)) {
        measurementModeEvent(static_cast<MeasurementModeEvent*>(event));
        return true;
    }
    return QGraphicsWidget::event(event);
}

bool TracePlotWidget::sceneEvent(QEvent* event)
{
    if (int(event->type()) == int(CorvaneEvent::MeasurementModeChange)) {
        measurementModeEvent(static_cast<MeasurementModeEvent*>(event));
        return true;
    }
    return QGraphicsWidget::sceneEvent(event);
}

void TracePlotWidget::polishEvent()
{
    // An element without a plot, or whose plot has no style yet, stays unpolished.
    if (m_plot && m_plot->traceViewStyle())
        m_plot->traceViewStyle()->polish(this);
}

} // namespace Corvane
