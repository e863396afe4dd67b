#pragma once
// Thread: GUI thread only.

#include "corvane/CorvaneExport.h"
#include "corvane/lib/core/CorvaneEvent.h"
#include "corvane/lib/trace/TraceMeasurementMode.h"

#include <QGraphicsWidget>

namespace Corvane {

class TracePlot;

/// A change of the trace plot's measurement mode, sent to every item of
/// its scene. Made with the accept flag cleared.
class CORVANE_EXPORT MeasurementModeEvent : public CorvaneEvent
{
public:
    MeasurementModeEvent(TraceMeasurementMode mode, TraceMeasurementMode previousMode);

    TraceMeasurementMode measurementMode() const { return m_mode; }
    TraceMeasurementMode previousMeasurementMode() const { return m_previous; }

private:
    TraceMeasurementMode m_mode;
    TraceMeasurementMode m_previous;
};

/**
 * The base of every trace plot element that follows the measurement mode:
 * a MeasurementModeEvent becomes one call of measurementModeEvent() and is
 * reported handled; polishing asks the plot's style to polish the element.
 */
class CORVANE_EXPORT TracePlotWidget : public QGraphicsWidget
{
    Q_OBJECT

public:
    TracePlotWidget(TracePlot* plot, QGraphicsItem* parent);

    TracePlot* plot() const { return m_plot; }

    /// Once per change of the plot's mode, with the new and previous mode.
    virtual void measurementModeEvent(MeasurementModeEvent* event);

protected:
    bool event(QEvent* event) override;
    bool sceneEvent(QEvent* event) override;
    void polishEvent() override;

private:
    TracePlot* m_plot;
};

} // namespace Corvane
