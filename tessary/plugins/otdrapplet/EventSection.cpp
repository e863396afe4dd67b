/*
 * Shows and edits the limits of an event qualifier through a small item model. A finished event
 * field goes through its commit slot to the model; the change comes back as dataChanged(), and
 * updateRow() then writes the field from the model, so the qualifier and not the widget holds the
 * value. The check box writes straight to the qualifier, but its state also returns through the
 * model. setup() makes the layout and these connections, so until it has run neither edits nor
 * model signals have an effect here.
 */
#include "tessary/plugins/otdrapplet/EventSection.h"

#include "tessary/plugins/otdrapplet/EventQualifierModel.h"

#include "tessary/lib/ui/dialog/KeyboardDialog.h"
#include "tessary/lib/ui/editor/KeyboardEditor.h"
#include "tessary/lib/ui/widget/CheckBox.h"
#include "tessary/lib/ui/widget/LineEdit.h"

#include "corvane/lib/trace/EventQualifier.h"
#include "corvane/lib/ui/keyboard/RealValidator.h"

#include <QDebug>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>

#include <cmath>
#include <limits>

namespace Tessary {

namespace {

// Rows of the qualifier model; the macrobend loss has none there.
enum Row { ReflectiveLossRow = 0, NonreflectiveLossRow = 1, ReflectanceRow = 2, MacrobendLossRow = 3 };

// In dB. Only setup() puts it into the macrobend field; it is not a value read from the qualifier.
const float DefaultMacrobendLoss = 0.2f;

MeasurementLineEdit* makeEdit(const char* name, QWidget* parent)
{
    auto* edit = new MeasurementLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    return edit;
}

// The number of a limit, or nothing at all: an empty entry is accepted and
// means no limit ("None").
class LimitValidator : public Corvane::RealValidator
{
public:
    // At most three decimals in plain notation, so an exponent such as 1e-3 is not accepted as
    // input.
    LimitValidator()
    {
        setNotation(QDoubleValidator::StandardNotation);
        setDecimals(3);
        setDecimalsFixup(Corvane::RealValidator::RemoveTrailingZeros);
        setSignFixup(Corvane::RealValidator::RemovePositiveSign);
    }

    // The empty text has to be answered before the base class sees it: a QDoubleValidator calls it
    // Intermediate, and a line edit holds editingFinished() back until its input is Acceptable. A
    // cleared field would then never reach commitRow().
    State validate(QString& text, int& position) const override
    {
        if (text.isEmpty())
            return Acceptable;
        return Corvane::RealValidator::validate(text, position);
    }
};

// The validator is needed to construct the edit, so it starts without a parent and is handed to
// the edit afterwards, which then deletes it along with itself.
MeasurementLineEdit* makeLimitEdit(const char* name, QWidget* parent)
{
    auto* validator = new LimitValidator;
    auto* edit = new MeasurementLineEdit(validator, parent);
    validator->setParent(edit);
    edit->setObjectName(QLatin1String(name));
    return edit;
}

} // namespace

// The model and all fields exist from construction on, as children of the section, so a qualifier
// can be set before setup() has laid anything out.
EventSection::EventSection(OtdrGroupScreen* screen)
    : OtdrSettingsSection(QStringLiteral("Pass/Fail Thresholds"), screen)
    , m_model(new EventQualifierModel(this))
    , m_eventCheckBox(new CheckBox(this))
    , m_nonreflectiveLossEdit(makeLimitEdit("nonreflectiveLossEdit", this))
    , m_reflectiveLossEdit(makeLimitEdit("reflectiveLossEdit", this))
    , m_reflectanceEdit(makeLimitEdit("reflectanceEdit", this))
    , m_macrobendLossEdit(makeLimitEdit("macrobendLossEdit", this))
    , m_linkCheckBox(new CheckBox(this))
    , m_linkMinimumDistanceEdit(makeEdit("linkMinimumDistanceEdit", this))
    , m_linkMaximumDistanceEdit(makeEdit("linkMaximumDistanceEdit", this))
    , m_linkLossEdit(makeEdit("linkLossEdit", this))
    , m_linkOrlEdit(makeEdit("linkOrlEdit", this))
{
    setObjectName(QStringLiteral("eventSection"));
    m_eventCheckBox->setObjectName(QStringLiteral("enableEventQualificationCheckBox"));
    m_linkCheckBox->setObjectName(QStringLiteral("enableLinkQualificationCheckBox"));
}

EventSection::~EventSection() = default;

// Nothing is refreshed here. A new qualifier resets the model, and modelReset() leads to
// fullRefresh() once setup() has connected it; before that, the values wait for refresh().
void EventSection::setEventQualifier(Corvane::EventQualifier* qualifier)
{
    m_model->setEventQualifier(qualifier);
}

Corvane::EventQualifier* EventSection::eventQualifier() const
{
    return m_model->eventQualifer();
}

void EventSection::setup()
{
    // Built once: the settings screen sets its sections up again when it is
    // installed again after an uninstall, and teardown keeps them.
    if (layout())
        return;
    // clicked() comes from the user's click and not from setChecked(), so loading the state in
    // updateEventQualificationChecked() does not write it back to the qualifier.
    connect(m_eventCheckBox, SIGNAL(clicked()), this, SLOT(commitEventQualificationChecked()));
    connect(m_linkCheckBox, SIGNAL(clicked()), this, SLOT(updateLinkFieldsEnabled()));

    auto* grid = new QGridLayout(this);
    // Starts one before the first grid row: the lambdas below call startNewRow() before they place
    // anything.
    int row = -1;
    int column = 0;
    const auto heading = [&](const QString& text, const char* name) {
        startNewRow(row, column);
        auto* label = new QLabel(text, this);
        label->setObjectName(QLatin1String(name));
        grid->addWidget(label, row, 0, 1, 3);
        startNewRow(row, column);
        grid->addWidget(createDivider(), row, 0, 1, 3);
    };
    const auto checkRow = [&](const QString& text, CheckBox* box) {
        startNewRow(row, column);
        auto* line = new QHBoxLayout;
        line->addWidget(new QLabel(text, this));
        line->addWidget(box);
        line->addStretch(100);
        grid->addLayout(line, row, 0, 1, 3);
    };
    // Captions go into column 1 and fields into column 2; column 0 stays empty in these rows and
    // serves as their indent under the headings, which span all three columns.
    const auto editRow = [&](const QString& text, MeasurementLineEdit* edit) {
        startNewRow(row, column);
        grid->addWidget(new QLabel(text, this), row, 1);
        grid->addWidget(edit, row, 2);
    };
    heading(QStringLiteral("Event Thresholds"), "eventThresholdsHeading");
    checkRow(QStringLiteral("Enable event checking:"), m_eventCheckBox);
    editRow(QStringLiteral("Reflective Loss:"), m_reflectiveLossEdit);
    editRow(QStringLiteral("Nonreflective Loss:"), m_nonreflectiveLossEdit);
    editRow(QStringLiteral("Reflectance:"), m_reflectanceEdit);
    editRow(QStringLiteral("Macrobend Loss:"), m_macrobendLossEdit);
    heading(QStringLiteral("Link Thresholds"), "linkThresholdsHeading");
    checkRow(QStringLiteral("Enable link checking:"), m_linkCheckBox);
    editRow(QStringLiteral("Minimum Distance:"), m_linkMinimumDistanceEdit);
    editRow(QStringLiteral("Maximum Distance:"), m_linkMaximumDistanceEdit);
    editRow(QStringLiteral("Loss:"), m_linkLossEdit);
    editRow(QStringLiteral("ORL:"), m_linkOrlEdit);
    // A last, empty row takes the spare height, so the rows above stay together at the top. In the
    // same way column 2 takes the spare width.
    startNewRow(row, column);
    grid->setRowStretch(row, 100);
    grid->setColumnMinimumWidth(0, 40);
    grid->setColumnStretch(2, 100);

    // These connections are matched by their text at run time: a renamed slot or a changed
    // parameter list still compiles, but the connection then fails. As setup() passes this point
    // once, no slot is connected twice.
    connect(m_model, SIGNAL(dataChanged(QModelIndex,QModelIndex)), this,
            SLOT(handleDataChanged(QModelIndex,QModelIndex)));
    connect(m_model, SIGNAL(modelReset()), this, SLOT(handleModelReset()));
    connect(m_model, SIGNAL(eventQualificationEnabledChanged(bool)), this, SLOT(updateEventQualificationChecked()));

    connect(m_nonreflectiveLossEdit, SIGNAL(editingFinished()), this, SLOT(commitNonreflectiveLoss()));
    connect(m_reflectiveLossEdit, SIGNAL(editingFinished()), this, SLOT(commitReflectiveLoss()));
    connect(m_reflectanceEdit, SIGNAL(editingFinished()), this, SLOT(commitReflectance()));
    connect(m_macrobendLossEdit, SIGNAL(editingFinished()), this, SLOT(commitMacrobendLoss()));

    for (MeasurementLineEdit* edit : eventEdits()) {
        edit->setSuffix(QStringLiteral("dB"));
        edit->setPlaceholderText(QStringLiteral("None"));
    }
    // An empty field reads as 0, so this fills a macrobend field that holds nothing yet. Later
    // calls of updateRow() leave the number alone, because the model has no row for it.
    if (m_macrobendLossEdit->value() == 0.0f)
        m_macrobendLossEdit->setValue(DefaultMacrobendLoss);
}

void EventSection::refresh()
{
    fullRefresh();
}

void EventSection::handleModelReset()
{
    fullRefresh();
}

void EventSection::fullRefresh()
{
    // Rows exist only while there is a qualifier, so the row count tells whether there is anything
    // to load.
    if (m_model->rowCount() > 0) {
        // Must come before updateEventQualificationChecked(): that ends in
        // updateEventFieldsEnabled(), which keeps the fields disabled as long as the box itself is
        // disabled.
        m_eventCheckBox->setEnabled(true);
        updateEventQualificationChecked();
        updateNonreflectiveLoss();
        updateReflectiveLoss();
        updateReflectance();
        updateMacrobendLoss();
        m_linkCheckBox->setEnabled(true);
        updateLinkQualificationChecked();
        updateLinkMinimumDistance();
        updateLinkMaximumDistance();
        updateLinkLoss();
        updateLinkOrl();
        return;
    }
    m_eventCheckBox->setEnabled(false);
    m_eventCheckBox->setChecked(false);
    for (MeasurementLineEdit* edit : eventEdits())
        edit->clear();
    // Called after the box is disabled and unchecked, since the fields take their state from it.
    updateEventFieldsEnabled();
    m_linkCheckBox->setEnabled(false);
    m_linkCheckBox->setChecked(false);
    for (MeasurementLineEdit* edit : linkEdits())
        edit->clear();
    updateLinkFieldsEnabled();
}

// Any row but the first three gives the macrobend field, so callers should pass only values of
// Row.
MeasurementLineEdit* EventSection::eventEdit(int row) const
{
    switch (row) {
    case ReflectiveLossRow:
        return m_reflectiveLossEdit;
    case NonreflectiveLossRow:
        return m_nonreflectiveLossEdit;
    case ReflectanceRow:
        return m_reflectanceEdit;
    default:
        return m_macrobendLossEdit;
    }
}

QList<MeasurementLineEdit*> EventSection::eventEdits() const
{
    return {m_nonreflectiveLossEdit, m_reflectiveLossEdit, m_reflectanceEdit, m_macrobendLossEdit};
}

QList<MeasurementLineEdit*> EventSection::linkEdits() const
{
    return {m_linkMinimumDistanceEdit, m_linkMaximumDistanceEdit, m_linkLossEdit, m_linkOrlEdit};
}

// A limit not held shows as "None" (an empty field); nothing for a row the
// model lacks leaves the field as it is.
void EventSection::updateRow(int row)
{
    const QModelIndex index = m_model->index(row, 0);
    MeasurementLineEdit* edit = eventEdit(row);
    // A limit that is not set is held as NaN, which has to be caught before the display text is
    // used. The validity check comes first because the macrobend row has no index: that case falls
    // through to the null string below.
    if (index.isValid() && std::isnan(index.data(Qt::EditRole).toFloat())) {
        edit->clear();
        return;
    }
    edit->setMeasurementText(index.isValid() ? index.data(Qt::DisplayRole).toString() : QString());
}

// Text "0.5" is sent as 0.5 and an empty field as NaN, which updateRow() turns back into an empty
// field. The field is not touched here; it is rewritten when the model announces the row.
void EventSection::commitRow(int row)
{
    // An empty field is no limit: it must not read as its value of 0 dB.
    const MeasurementLineEdit* edit = eventEdit(row);
    const float limit = edit->text().isEmpty() ? std::numeric_limits<float>::quiet_NaN() : edit->value();
    m_model->setData(m_model->index(row, 0), limit, Qt::EditRole);
}

void EventSection::updateNonreflectiveLoss()
{
    updateRow(NonreflectiveLossRow);
}

// editingFinished() carries no argument, so each limit has its own slot to supply the row.
void EventSection::commitNonreflectiveLoss()
{
    commitRow(NonreflectiveLossRow);
}

void EventSection::updateReflectiveLoss()
{
    updateRow(ReflectiveLossRow);
}

void EventSection::commitReflectiveLoss()
{
    commitRow(ReflectiveLossRow);
}

void EventSection::updateReflectance()
{
    updateRow(ReflectanceRow);
}

void EventSection::commitReflectance()
{
    commitRow(ReflectanceRow);
}

void EventSection::updateMacrobendLoss()
{
    qDebug() << "macrobendLossA " << m_macrobendLossEdit->value();
    updateRow(MacrobendLossRow);
}

// Ends in setData() with an index for row 3, which the model does not have, so the number stays in
// the field alone.
void EventSection::commitMacrobendLoss()
{
    qDebug() << "macrobendLossA " << m_macrobendLossEdit->value();
    commitRow(MacrobendLossRow);
}

// The system keeps no link limits: the link fields show what they show.
void EventSection::updateLinkMinimumDistance()
{
    m_linkMinimumDistanceEdit->setMeasurementText(QString());
}

void EventSection::commitLinkMinimumDistance() {}

void EventSection::updateLinkMaximumDistance()
{
    m_linkMaximumDistanceEdit->setMeasurementText(QString());
}

void EventSection::commitLinkMaximumDistance() {}

void EventSection::updateLinkLoss()
{
    m_linkLossEdit->setMeasurementText(QString());
}

void EventSection::commitLinkLoss() {}

void EventSection::updateLinkOrl()
{
    m_linkOrlEdit->setMeasurementText(QString());
}

void EventSection::commitLinkOrl() {}

// Both conditions count: without a qualifier the box is disabled, and with checking off it is
// unchecked. In either case all four event fields, macrobend included, are disabled.
void EventSection::updateEventFieldsEnabled()
{
    const bool enabled = m_eventCheckBox->isEnabled() && m_eventCheckBox->isChecked();
    for (MeasurementLineEdit* edit : eventEdits())
        edit->setEnabled(enabled);
}

void EventSection::updateLinkFieldsEnabled() {}

void EventSection::updateEventQualificationChecked()
{
    m_eventCheckBox->setChecked(m_model->isEventQualificationEnabled());
    updateEventFieldsEnabled();
}

// The fields are not switched here; they follow when the model reports the new state through
// eventQualificationEnabledChanged(). Without a qualifier the click changes nothing but the box.
void EventSection::commitEventQualificationChecked()
{
    if (Corvane::EventQualifier* qualifier = eventQualifier())
        qualifier->setEnabled(m_eventCheckBox->isChecked());
}

void EventSection::updateLinkQualificationChecked()
{
    updateLinkFieldsEnabled();
}

void EventSection::commitLinkQualificationChecked() {}

void EventSection::handleDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight)
{
    // Only fields inside the announced range are rewritten, so a change of row 1 alone does not
    // overwrite what is being typed into another field.
    for (int row = ReflectiveLossRow; row <= MacrobendLossRow; ++row) {
        if (row >= topLeft.row() && row <= bottomRight.row())
            updateRow(row);
    }
}

} // namespace Tessary
