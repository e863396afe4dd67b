#pragma once
// Thread: GUI thread only.

#include "tessary/TessaryExport.h"

#include "corvane/lib/ui/widget/traceview/OtdrView.h"

class QLabel;

namespace Tessary {

/**
 * The read-outs under the plot: the A and B cursor positions (with the
 * offset cursors a and b while the measurement mode uses them), the span,
 * the loss of the active method, the average loss and four scan parameters
 * of the current trace. Every value is the display text of a row of the
 * OTDR model; "*" stands for nothing to show. The pair of the current
 * cursor carries the dynamic property "current" for the style sheet.
 */
class TESSARY_EXPORT OtdrMeasurementView : public Corvane::OtdrView
{
    Q_OBJECT
public:
    explicit OtdrMeasurementView(QWidget* parent = nullptr);
    ~OtdrMeasurementView() override;

    void setModel(Corvane::OtdrModel* model) override;

    QLabel* wavelengthView() const { return m_wavelengthView; }
    QLabel* pulseWidthView() const { return m_pulseWidthView; }
    QLabel* rangeView() const { return m_rangeView; }
    QLabel* durationView() const { return m_durationView; }
    QLabel* aView() const { return m_aView; }
    QLabel* bView() const { return m_bView; }
    QLabel* aPrimeView() const { return m_aPrimeView; }
    QLabel* bPrimeView() const { return m_bPrimeView; }
    QLabel* spanView() const { return m_spanView; }
    QLabel* lossView() const { return m_lossView; }
    QLabel* lossPerDistanceView() const { return m_lossPerDistanceView; }
    QLabel* lossLabel() const { return m_lossLabel; }
    QLabel* aLabel() const { return m_aLabel; }
    QLabel* bLabel() const { return m_bLabel; }
    QLabel* aPrimeLabel() const { return m_aPrimeLabel; }
    QLabel* bPrimeLabel() const { return m_bPrimeLabel; }

public slots:
    void onMeasurementModeChanged();

protected slots:
    void traceDistanceUnitsChanged(const QString& current, const QString& previous) override;
    void traceCurrentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void cursorCurrentChanged(const QModelIndex& current, const QModelIndex& previous) override;

protected:
    void showEvent(QShowEvent* event) override;
    void traceRowsInserted(const QModelIndex& parent, int start, int end) override;
    void traceRowsRemoved(const QModelIndex& parent, int start, int end) override;
    void headerDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight) override;
    void measurementDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight) override;
    void measurementFlagsChanged(const QModelIndex& index, Qt::ItemFlags current, Qt::ItemFlags previous) override;
    void cursorDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight) override;

private:
    void updateUi();
    void blankAllViews();
    void clearParameters();
    void updateParameters(const QModelIndex& headerRoot);
    void updateLoss();
    void updateLossLabel();
    void updateSpan();
    void updateLocations();
    /// The loss row of the measurement mode; invalid for a mode without one.
    QModelIndex lossIndex(const QModelIndex& traceIndex) const;
    void setRowVisible(QLabel* caption, QLabel* value, bool visible);
    void setCurrentProperty(bool flag, QLabel* caption, QLabel* value);
    static void display(QLabel* label, const QModelIndex& index);

    QLabel* m_wavelengthView;
    QLabel* m_pulseWidthView;
    QLabel* m_rangeView;
    QLabel* m_durationView;
    QLabel* m_aView;
    QLabel* m_bView;
    QLabel* m_aPrimeView;
    QLabel* m_bPrimeView;
    QLabel* m_spanView;
    QLabel* m_lossView;
    QLabel* m_lossPerDistanceView;
    QLabel* m_wavelengthLabel;
    QLabel* m_pulseWidthLabel;
    QLabel* m_rangeLabel;
    QLabel* m_durationLabel;
    QLabel* m_spanLabel;
    QLabel* m_lossLabel;
    QLabel* m_lossPerDistanceLabel;
    QLabel* m_aLabel;
    QLabel* m_bLabel;
    QLabel* m_aPrimeLabel;
    QLabel* m_bPrimeLabel;
};

} // namespace Tessary
