#pragma once
// Thread: GUI thread only.

#include "tessary/TessaryExport.h"
#include "tessary/lib/ui/Dialog.h"

#include "corvane/lib/trace/TraceEvent.h"

namespace Corvane {
class LineView;
}

namespace Tessary {

class CauseListModel;
class CheckBox;
class LineEdit;
class PlacementListModel;
class TraceEventTypeListModel;

namespace TraceEventEditDialogInternal {

/// The answers kept for one event type, with the placements and causes it offers.
struct TESSARY_EXPORT EventInfo
{
    EventInfo(Corvane::TraceEvent::Type type, const QList<Corvane::TraceEvent::Placement>& placements,
              const QList<Corvane::TraceEvent::Cause>& causes, Corvane::TraceEvent::Anomalies kept,
              QObject* parent);

    Corvane::TraceEvent::Type type;
    Corvane::TraceEvent::Placement placement = Corvane::TraceEvent::InvalidPlacement;
    Corvane::TraceEvent::Cause cause = Corvane::TraceEvent::UnknownCause;
    Corvane::TraceEvent::Anomalies anomalies;
    /// The anomaly flags that make sense for the type.
    Corvane::TraceEvent::Anomalies keptAnomalies;
    PlacementListModel* placementModel;
    CauseListModel* causeModel;
};

struct TESSARY_EXPORT RefelectiveEventInfo : EventInfo
{
    explicit RefelectiveEventInfo(QObject* parent);
};

struct TESSARY_EXPORT NonrefelectiveEventInfo : EventInfo
{
    explicit NonrefelectiveEventInfo(QObject* parent);
};

} // namespace TraceEventEditDialogInternal

/**
 * Asks for the classification of one trace event: type, placement, anomaly
 * flags and a comment. The placements and flags offered follow the type,
 * and the answers are kept per type, so switching the type back and forth
 * loses nothing. Setters only store until the dialog opens.
 */
class TESSARY_EXPORT TraceEventClassificationDialog : public Dialog
{
    Q_OBJECT
public:
    TraceEventClassificationDialog();
    ~TraceEventClassificationDialog() override;

    void setType(Corvane::TraceEvent::Type type);
    void setPlacement(Corvane::TraceEvent::Placement placement);
    void setAnomalies(Corvane::TraceEvent::Anomalies anomalies);
    void setComment(const QString& comment);
    Corvane::TraceEvent::Type type() const;
    Corvane::TraceEvent::Placement placement() const;
    Corvane::TraceEvent::Anomalies anomalies() const;
    QString comment() const;

    TraceEventTypeListModel* typeListModel() const { return m_typeListModel; }
    void setTypeListModel(TraceEventTypeListModel* model);
    PlacementListModel* placementListModel(Corvane::TraceEvent::Type type) const;
    void setPlacementListModel(Corvane::TraceEvent::Type type, PlacementListModel* model);

    Corvane::LineView* typeView() const { return m_typeView; }
    Corvane::LineView* placementView() const { return m_placementView; }
    CheckBox* groupedBox() const { return m_grouped; }
    CheckBox* ghostBox() const { return m_ghost; }
    CheckBox* clippedBox() const { return m_clipped; }
    CheckBox* gainerBox() const { return m_gainer; }
    LineEdit* commentEdit() const { return m_commentEdit; }

protected slots:
    void onTypeChanged();
    void onPlacementChanged();
    void onAnomaliesChanged();

protected:
    void setup() override;

private:
    TraceEventEditDialogInternal::EventInfo* record(Corvane::TraceEvent::Type type);
    void refreshType();
    void refreshPlacement();
    void refreshAnomalies();
    void refreshComment();

    Corvane::LineView* m_typeView;
    Corvane::LineView* m_placementView;
    CheckBox* m_grouped;
    CheckBox* m_ghost;
    CheckBox* m_clipped;
    CheckBox* m_gainer;
    LineEdit* m_commentEdit;
    TraceEventEditDialogInternal::RefelectiveEventInfo m_reflective;
    TraceEventEditDialogInternal::NonrefelectiveEventInfo m_nonreflective;
    TraceEventEditDialogInternal::EventInfo* m_current = nullptr;
    QString m_comment;
    TraceEventTypeListModel* m_typeListModel;
    bool m_typeEcho = false;
    bool m_placementEcho = false;
    bool m_anomaliesEcho = false;
    /// Set while the dialog moves its own views, whose reports are no picks.
    bool m_showing = false;
};

} // namespace Tessary
