#pragma once
// Thread: GUI thread only.

#include "tessary/TessaryExport.h"
#include "tessary/lib/ui/Dialog.h"

#include "corvane/lib/trace/Span.h"
#include "corvane/lib/trace/TraceEvent.h"
#include "corvane/lib/trace/TraceMeasurementMode.h"

#include <QPersistentModelIndex>
#include <QPointer>

class QLabel;

namespace Corvane {
class OtdrModel;
class TraceListModel;
class TraceView;
class TraceViewStyle;
} // namespace Corvane

namespace Tessary {

/**
 * Places one trace event by the cursors of a trace view of its own (over its
 * own OTDR model, so the main screen's cursors stay put) and shows the loss
 * or reflectance measured there. Opens on an event of a table
 * (setEventIndex) or on a new event not yet in a table (setTraceEvent). It
 * never writes to the event: the caller reads the accessors after exec().
 */
class TESSARY_EXPORT TraceEventEditDialog : public Dialog
{
    Q_OBJECT
public:
    TraceEventEditDialog();
    ~TraceEventEditDialog() override;

    void setModel(Corvane::TraceListModel* model);
    Corvane::TraceListModel* model() const;
    Corvane::OtdrModel* otdrModel() const;
    void setTraceViewStyle(Corvane::TraceViewStyle* style);
    Corvane::TraceViewStyle* traceViewStyle() const;
    Corvane::TraceView* traceView() const { return m_traceView; }

    /// Edits the event at @p index of the trace list model.
    void setEventIndex(const QModelIndex& index);
    QModelIndex eventIndex() const { return m_eventIndex; }
    /// Inserts @p event (not owned) on the trace at @p traceIndex of the trace list model.
    void setTraceEvent(const QModelIndex& traceIndex, Corvane::TraceEvent* event);
    Corvane::TraceEvent* traceEvent() const { return m_event; }

    void setType(Corvane::TraceEvent::Type type);
    void setPlacement(Corvane::TraceEvent::Placement placement);
    void setAnomalies(Corvane::TraceEvent::Anomalies anomalies);
    void setClassification(Corvane::TraceEvent::Type type, Corvane::TraceEvent::Placement placement,
                           Corvane::TraceEvent::Anomalies anomalies);
    Corvane::TraceEvent::Type type() const { return m_type; }
    Corvane::TraceEvent::Placement placement() const { return m_placement; }
    Corvane::TraceEvent::Anomalies anomalies() const { return m_anomalies; }
    void setComment(const QString& comment);
    QString comment() const { return m_comment; }
    void setMeasurementMode(Corvane::TraceMeasurementMode mode);
    Corvane::TraceMeasurementMode measurementMode() const;

    float location() const { return m_location; }
    float loss() const { return m_loss; }
    float reflectance() const { return m_reflectance; }
    Corvane::Span leadingSpan() const { return Corvane::Span(m_leadingStart, m_leadingEnd); }
    /// Starts at cursor B in two-point, else at the lagging start.
    Corvane::Span laggingSpan() const;
    float peak() const { return m_peak; }
    /// None for a reflective or macrobend event, else the last of two-point,
    /// four-point and LSA the dialog was in.
    Corvane::TraceMeasurementMode lossMeasurementMode() const;
    /// True once the user moved a cursor or chose another measurement; until
    /// then loss and reflectance are the event's own, not the cursors'.
    bool isMeasurementChanged() const { return m_measurementChanged; }

    QAction* measurementAction() const { return m_measurementAction; }
    QAction* centerAction() const { return m_centerAction; }
    QLabel* classificationView() const { return m_classificationView; }
    QLabel* commentView() const { return m_commentView; }
    QLabel* locationLabel() const { return m_locationLabel; }
    QLabel* locationView() const { return m_locationView; }
    QLabel* lossView() const { return m_lossView; }
    QLabel* reflectanceView() const { return m_reflectanceView; }

public slots:
    void accept() override;

protected slots:
    void updateMeasurementMode();
    void updateLocation();
    void updateLoss();
    void updateReflectance();
    void updateClassification();
    void updateComment();
    void onMeasurementMethod();
    void onEditClassification();
    void onCenterEvent();
    void resetMeasurements();
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);
    void cursorDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);
    void measurementDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);

protected:
    void setup() override;
    void activate() override;

private:
    Corvane::TraceEvent* event() const;
    QModelIndex currentTraceIndex() const;
    bool isStartReflection(const Corvane::TraceEvent* event) const;
    float reflectionBase(const Corvane::TraceEvent* event) const;
    void initialize();
    void resetClassification();
    void placeRange(const QModelIndex& begin, const QModelIndex& end, float beginKm, float endKm);
    void enforceMeasurementModeConstraints();
    void enforceMarkerConstraints();
    void updateCenterAction();
    void fitToEvent();
    QString measurementText(float value) const;

    QLabel* m_classificationView;
    QLabel* m_commentView;
    QLabel* m_locationLabel;
    QLabel* m_locationView;
    QLabel* m_lossLabel;
    QLabel* m_lossView;
    QLabel* m_reflectanceLabel;
    QLabel* m_reflectanceView;
    Corvane::TraceView* m_traceView;
    QPointer<Corvane::OtdrModel> m_otdrModel;
    QAction* m_measurementAction = nullptr;
    QAction* m_centerAction = nullptr;

    QPersistentModelIndex m_eventIndex;
    QPersistentModelIndex m_traceIndex;
    QPointer<Corvane::TraceEvent> m_event;
    Corvane::TraceEvent::Type m_type = Corvane::TraceEvent::InvalidType;
    Corvane::TraceEvent::Placement m_placement = Corvane::TraceEvent::InvalidPlacement;
    Corvane::TraceEvent::Anomalies m_anomalies;
    QString m_comment;
    float m_loss = 0.0f;
    float m_reflectance = 0.0f;
    float m_location = 0.0f;
    float m_secondPoint = 0.0f;
    float m_leadingStart = 0.0f;
    float m_leadingEnd = 0.0f;
    float m_laggingStart = 0.0f;
    float m_laggingEnd = 0.0f;
    float m_peak = 0.0f;
    Corvane::TraceMeasurementMode m_lossMethod = Corvane::TwoPointLoss;
    bool m_setUp = false;
    /// The dialog itself is placing the cursors: their moves are not the user's.
    bool m_placing = false;
    bool m_measurementChanged = false;
};

} // namespace Tessary
