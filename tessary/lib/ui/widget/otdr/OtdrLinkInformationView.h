#pragma once
// Thread: GUI thread only.

#include "tessary/TessaryExport.h"

#include "corvane/lib/ui/widget/traceview/OtdrView.h"

#include <QList>

class QLabel;
class QHBoxLayout;

namespace Tessary {

/**
 * One line of the current trace's link figures: length, total loss and
 * optical return loss, each the model's display text of its link row.
 */
class TESSARY_EXPORT OtdrLinkInformationView : public Corvane::OtdrView
{
    Q_OBJECT
public:
    explicit OtdrLinkInformationView(QWidget* parent = nullptr);
    ~OtdrLinkInformationView() override;

    void setModel(Corvane::OtdrModel* model) override;

    QLabel* distanceView() const { return m_distanceView; }
    QLabel* lossView() const { return m_lossView; }
    QLabel* orlView() const { return m_orlView; }

    void updateDistance();
    void updateLoss();
    void updateOrl();

protected slots:
    void traceCurrentChanged(const QModelIndex& current, const QModelIndex& previous) override;

protected:
    void linkDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight) override;

private:
    void updateAll();
    void updateValue(QLabel* label, const char* name);
    void registerValue(const char* name, QLabel* label);
    QLabel* addCaption(QHBoxLayout* layout, const QString& text, const QString& name);
    void addDivider(QHBoxLayout* layout, Qt::Orientation orientation);

    QLabel* m_distanceView;
    QLabel* m_lossView;
    QLabel* m_orlView;
    /// Value labels by link-information row; rows without a label hold null.
    QList<QLabel*> m_labels;
};

} // namespace Tessary
