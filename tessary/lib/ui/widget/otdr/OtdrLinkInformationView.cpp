/*
 * Shows length, loss and ORL of the current trace as text labels in one row. The constructor
 * registers each label under the row number that the model gives for its name, and later updates
 * go by that row. A change of model or of current trace rewrites the labels through updateAll,
 * while linkDataChanged rewrites just the rows that changed. The public update methods instead
 * look one figure up by name.
 */
#include "tessary/lib/ui/widget/otdr/OtdrLinkInformationView.h"

#include "corvane/lib/applet/otdr/OtdrModel.h"

#include <QHBoxLayout>
#include <QLabel>

namespace Tessary {

OtdrLinkInformationView::OtdrLinkInformationView(QWidget* parent)
    : Corvane::OtdrView(parent)
    , m_distanceView(new QLabel(this))
    , m_lossView(new QLabel(this))
    , m_orlView(new QLabel(this))
{
    m_distanceView->setObjectName(QStringLiteral("distanceView"));
    m_lossView->setObjectName(QStringLiteral("lossView"));
    m_orlView->setObjectName(QStringLiteral("orlView"));

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    addCaption(layout, QStringLiteral("Length:"), QStringLiteral("distanceLabel"));
    layout->addWidget(m_distanceView);
    addDivider(layout, Qt::Vertical);
    addCaption(layout, QStringLiteral("Loss:"), QStringLiteral("lossLabel"));
    layout->addWidget(m_lossView);
    addDivider(layout, Qt::Vertical);
    addCaption(layout, QStringLiteral("ORL:"), QStringLiteral("orlLabel"));
    layout->addWidget(m_orlView);

    // The names must be ones the model knows: registerValue drops a name whose row is negative,
    // and updateAll would then never fill that label.
    registerValue("distance", m_distanceView);
    registerValue("loss", m_lossView);
    registerValue("orl", m_orlView);
}

OtdrLinkInformationView::~OtdrLinkInformationView() = default;

QLabel* OtdrLinkInformationView::addCaption(QHBoxLayout* layout, const QString& text, const QString& name)
{
    auto* caption = new QLabel(text, this);
    if (!name.isEmpty())
        caption->setObjectName(name);
    layout->addWidget(caption);
    return caption;
}

void OtdrLinkInformationView::addDivider(QHBoxLayout* layout, Qt::Orientation orientation)
{
    auto* divider = new QFrame(this);
    divider->setFrameStyle(orientation == Qt::Vertical ? QFrame::VLine : QFrame::HLine);
    layout->addWidget(divider);
}

void OtdrLinkInformationView::registerValue(const char* name, QLabel* label)
{
    const int row = Corvane::OtdrModel::linkInformationRow(name);
    if (row < 0)
        return;
    // Pads the list with null up to the row, so labels can be registered in any order. Row 2 on an
    // empty list appends three nulls, and the last one is then replaced.
    while (m_labels.size() <= row)
        m_labels.append(nullptr);
    m_labels[row] = label;
}

void OtdrLinkInformationView::setModel(Corvane::OtdrModel* model)
{
    // The base call comes first because updateAll reads the new model back through model().
    Corvane::OtdrView::setModel(model);
    updateAll();
}

void OtdrLinkInformationView::traceCurrentChanged(const QModelIndex&, const QModelIndex&)
{
    updateAll();
}

void OtdrLinkInformationView::linkDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight)
{
    // Every trace of the model has link figures; the line shows the current one's.
    const QModelIndex parent = topLeft.parent();
    // A change to another trace's figures must not overwrite the line.
    if (!parent.isValid() || parent != currentLinkRoot())
        return;
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
        // The changed range may span rows that have no label or lie past the end of the list.
        if (row < 0 || row >= m_labels.size() || !m_labels.at(row))
            continue;
        m_labels.at(row)->setText(topLeft.model()->index(row, 0, parent).data(Qt::DisplayRole).toString());
    }
}

void OtdrLinkInformationView::updateAll()
{
    const QModelIndex root = currentLinkRoot();
    for (int row = 0; row < m_labels.size(); ++row) {
        QLabel* label = m_labels.at(row);
        if (!label)
            continue;
        // Without a model or a current trace the labels are emptied, so figures of an earlier
        // trace don't linger.
        if (model() && root.isValid())
            label->setText(model()->index(row, 0, root).data(Qt::DisplayRole).toString());
        else
            label->clear();
    }
}

void OtdrLinkInformationView::updateValue(QLabel* label, const char* name)
{
    if (!model()) {
        label->clear();
        return;
    }
    label->setText(model()->linkInformationIndex(name, currentLinkRoot()).data(Qt::DisplayRole).toString());
}

void OtdrLinkInformationView::updateDistance()
{
    updateValue(m_distanceView, "distance");
}

void OtdrLinkInformationView::updateLoss()
{
    updateValue(m_lossView, "loss");
}

void OtdrLinkInformationView::updateOrl()
{
    updateValue(m_orlView, "orl");
}

} // namespace Tessary
