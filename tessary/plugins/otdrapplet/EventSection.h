#pragma once
// Thread: GUI thread only.

#include "tessary/plugins/otdrapplet/OtdrSettingsSection.h"

#include <QModelIndex>

namespace Corvane {
class EventQualifier;
}

namespace Tessary {

class CheckBox;
class EventQualifierModel;
class MeasurementLineEdit;

/**
 * The "Pass/Fail Thresholds" page: event checking on or off and the
 * highest reflective loss, non-reflective loss and reflectance, each
 * committed to the applet's event qualifier as its field finishes. The
 * macrobend loss field and the link group are laid out but keep no values:
 * the macrobend field starts at 0.2 dB and stores nothing, the link fields
 * neither load nor store.
 */
class EventSection : public OtdrSettingsSection
{
    Q_OBJECT

public:
    explicit EventSection(OtdrGroupScreen* screen);
    ~EventSection() override;

    void setEventQualifier(Corvane::EventQualifier* qualifier);
    Corvane::EventQualifier* eventQualifier() const;

    void setup() override;
    void refresh() override;

public slots:
    void updateNonreflectiveLoss();
    void commitNonreflectiveLoss();
    void updateReflectiveLoss();
    void commitReflectiveLoss();
    void updateReflectance();
    void commitReflectance();
    void updateMacrobendLoss();
    void commitMacrobendLoss();
    void updateLinkMinimumDistance();
    void commitLinkMinimumDistance();
    void updateLinkMaximumDistance();
    void commitLinkMaximumDistance();
    void updateLinkLoss();
    void commitLinkLoss();
    void updateLinkOrl();
    void commitLinkOrl();
    void updateEventFieldsEnabled();
    void updateLinkFieldsEnabled();
    void updateEventQualificationChecked();
    void commitEventQualificationChecked();
    void updateLinkQualificationChecked();
    void commitLinkQualificationChecked();
    void handleDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);
    void handleModelReset();

private:
    void updateRow(int row);
    void commitRow(int row);
    MeasurementLineEdit* eventEdit(int row) const;
    QList<MeasurementLineEdit*> eventEdits() const;
    QList<MeasurementLineEdit*> linkEdits() const;
    void fullRefresh();

    EventQualifierModel* m_model;
    CheckBox* m_eventCheckBox;
    MeasurementLineEdit* m_nonreflectiveLossEdit;
    MeasurementLineEdit* m_reflectiveLossEdit;
    MeasurementLineEdit* m_reflectanceEdit;
    MeasurementLineEdit* m_macrobendLossEdit;
    CheckBox* m_linkCheckBox;
    MeasurementLineEdit* m_linkMinimumDistanceEdit;
    MeasurementLineEdit* m_linkMaximumDistanceEdit;
    MeasurementLineEdit* m_linkLossEdit;
    MeasurementLineEdit* m_linkOrlEdit;
};

} // namespace Tessary
