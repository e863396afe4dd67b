/*
 * Shows cursor positions, span, losses and scan parameters of the current trace in three panels
 * side by side, as texts read from the model. Two kinds of update feed the labels: full refreshes
 * after a new model, a mode change or a show event, and narrow ones that redraw only what a
 * changed cell range covers. The narrow handlers for measurements and cursors do nothing while the
 * view is hidden, so showEvent has to catch up through updateUi. The measurement mode selects both
 * the loss row and its caption, and the two switches that do so must stay in step. The rows for a
 * and b follow the enabled flag of their model cells.
 */
#include "tessary/lib/ui/widget/otdr/OtdrMeasurementView.h"

#include "corvane/lib/applet/otdr/OtdrModel.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QStyle>

namespace Tessary {

namespace {

// Placeholder for cursor, span and loss values. The scan parameters are left empty instead, see
// clearParameters.
const QString Blank = QStringLiteral("*");
constexpr int MinimumValueWidth = 60;
// A style sheet refers to this property by name, so renaming it here breaks the selectors that use
// it.
const char CurrentProperty[] = "current";

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text = QString())
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

// The empty fallback icon yields a null pixmap, so a theme without the icon leaves the caption
// blank rather than failing.
QLabel* makeIconLabel(QWidget* parent, const char* name, const char* iconName)
{
    QLabel* label = makeLabel(parent, name);
    const QIcon icon = QIcon::fromTheme(QLatin1String(iconName), QIcon());
    label->setPixmap(icon.pixmap(QSize(16, 16), QIcon::Normal, QIcon::Off));
    return label;
}

QWidget* makePanel(QWidget* parent)
{
    auto* panel = new QWidget(parent);
    panel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return panel;
}

QFrame* makeLine(QWidget* parent, QFrame::Shape shape)
{
    auto* line = new QFrame(parent);
    line->setFrameStyle(shape);
    return line;
}

} // namespace

OtdrMeasurementView::OtdrMeasurementView(QWidget* parent)
    : Corvane::OtdrView(parent)
    , m_wavelengthView(makeLabel(this, "wavelengthView"))
    , m_pulseWidthView(makeLabel(this, "pulseWidthView"))
    , m_rangeView(makeLabel(this, "rangeView"))
    , m_durationView(makeLabel(this, "durationView"))
    , m_aView(makeLabel(this, "aView"))
    , m_bView(makeLabel(this, "bView"))
    , m_aPrimeView(makeLabel(this, "aPrimeView"))
    , m_bPrimeView(makeLabel(this, "bPrimeView"))
    , m_spanView(makeLabel(this, "spanView"))
    , m_lossView(makeLabel(this, "lossView"))
    , m_lossPerDistanceView(makeLabel(this, "lossPerDistanceView"))
    , m_wavelengthLabel(makeIconLabel(this, "wavelengthLabel", "otdr-wavelength"))
    , m_pulseWidthLabel(makeIconLabel(this, "pulseWidthLabel", "otdr-pulsewidth"))
    , m_rangeLabel(makeIconLabel(this, "rangeLabel", "otdr-range"))
    , m_durationLabel(makeIconLabel(this, "durationLabel", "otdr-duration"))
    , m_spanLabel(makeLabel(this, "spanLabel", QStringLiteral("A - B:")))
    , m_lossLabel(makeLabel(this, "lossLabel", QStringLiteral("2-Pt Loss:")))
    , m_lossPerDistanceLabel(makeLabel(this, "lossPerDistanceLabel", QStringLiteral("Avg. Loss:")))
    , m_aLabel(makeLabel(this, "aLabel", QStringLiteral("A:")))
    , m_bLabel(makeLabel(this, "bLabel", QStringLiteral("B:")))
    , m_aPrimeLabel(makeLabel(this, "aPrimeLabel", QStringLiteral("a:")))
    , m_bPrimeLabel(makeLabel(this, "bPrimeLabel", QStringLiteral("b:")))
{
    setFrameStyle(QFrame::StyledPanel);
    // Gives the property a real value from the start, so that a selector on the value false
    // matches. setCurrentProperty wouldn't do it, because an unset property already reads as false
    // there and is skipped.
    for (QLabel* label : {m_aLabel, m_aView, m_bLabel, m_bView, m_aPrimeLabel, m_aPrimeView, m_bPrimeLabel,
                          m_bPrimeView})
        label->setProperty(CurrentProperty, false);

    QWidget* cursorPanel = makePanel(this);
    auto* cursorForm = new QFormLayout(cursorPanel);
    cursorForm->setContentsMargins(0, 0, 0, 0);
    // The labels were created as children of this view; adding them to a layout installed on a
    // panel makes them children of that panel. The same holds for the other two panels.
    cursorForm->addRow(m_aPrimeLabel, m_aPrimeView);
    cursorForm->addRow(m_aLabel, m_aView);
    cursorForm->addRow(m_bLabel, m_bView);
    cursorForm->addRow(m_bPrimeLabel, m_bPrimeView);

    QWidget* lossPanel = makePanel(this);
    auto* lossGrid = new QGridLayout(lossPanel);
    lossGrid->setContentsMargins(0, 0, 0, 0);
    lossGrid->addWidget(m_spanLabel, 0, 0);
    lossGrid->addWidget(m_spanView, 0, 1, 1, 1, Qt::AlignLeft);
    lossGrid->addWidget(makeLine(lossPanel, QFrame::HLine), 1, 0, 1, 2);
    lossGrid->addWidget(m_lossLabel, 2, 0);
    lossGrid->addWidget(m_lossView, 2, 1, 1, 1, Qt::AlignLeft);
    lossGrid->addWidget(m_lossPerDistanceLabel, 3, 0);
    lossGrid->addWidget(m_lossPerDistanceView, 3, 1, 1, 1, Qt::AlignLeft);
    // The three text rows share spare height equally and the line between them takes none. Spare
    // width goes to the value column, so the captions stay tight.
    lossGrid->setRowStretch(0, 100);
    lossGrid->setRowStretch(1, 0);
    lossGrid->setRowStretch(2, 100);
    lossGrid->setRowStretch(3, 100);
    lossGrid->setColumnStretch(0, 0);
    lossGrid->setColumnStretch(1, 10);

    QWidget* parameterPanel = makePanel(this);
    auto* parameterForm = new QFormLayout(parameterPanel);
    parameterForm->setContentsMargins(0, 0, 0, 0);
    parameterForm->addRow(m_wavelengthLabel, m_wavelengthView);
    parameterForm->addRow(m_pulseWidthLabel, m_pulseWidthView);
    parameterForm->addRow(m_rangeLabel, m_rangeView);
    parameterForm->addRow(m_durationLabel, m_durationView);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The stretch factors divide the width 20 to 40 to 10: of 700 pixels the panels get about 200,
    // 400 and 100, as far as their size hints allow. The dividing lines keep their natural width.
    layout->addWidget(cursorPanel, 20);
    layout->addWidget(makeLine(this, QFrame::VLine), 0);
    layout->addWidget(lossPanel, 40);
    layout->addWidget(makeLine(this, QFrame::VLine), 0);
    layout->addWidget(parameterPanel, 10);

    for (QLabel* value : {m_aView, m_bView, m_wavelengthView, m_pulseWidthView, m_rangeView, m_durationView})
        value->setMinimumWidth(MinimumValueWidth);

    // Until a model arrives the cursor and loss values show the placeholder, and the rows for a
    // and b stay hidden.
    blankAllViews();
    setRowVisible(m_aPrimeLabel, m_aPrimeView, false);
    setRowVisible(m_bPrimeLabel, m_bPrimeView, false);
}

OtdrMeasurementView::~OtdrMeasurementView() = default;

void OtdrMeasurementView::display(QLabel* label, const QModelIndex& index)
{
    // An invalid index gives an empty string, not the placeholder, so callers that want "*" must
    // set it themselves.
    label->setText(index.data(Qt::DisplayRole).toString());
}

void OtdrMeasurementView::setRowVisible(QLabel* caption, QLabel* value, bool visible)
{
    // Caption and value have to be switched together, or one would remain alone in the form row.
    caption->setVisible(visible);
    value->setVisible(visible);
}

void OtdrMeasurementView::setModel(Corvane::OtdrModel* model)
{
    // Setting the same model again would otherwise repeat the work below for nothing.
    if (model == this->model())
        return;
    // Must run before the base call: until then model() still returns the old model, whose signal
    // would otherwise keep reaching this view.
    if (this->model())
        disconnect(this->model(), SIGNAL(measurementModeChanged(Corvane::TraceMeasurementMode)), this,
                   SLOT(onMeasurementModeChanged()));
    Corvane::OtdrView::setModel(model);
    if (!model) {
        blankAllViews();
        clearParameters();
        return;
    }
    // The slot takes no argument and asks the model for its mode, so it can also be called
    // directly.
    connect(model, SIGNAL(measurementModeChanged(Corvane::TraceMeasurementMode)), this,
            SLOT(onMeasurementModeChanged()));
    updateLoss();
    updateLocations();
    updateLossLabel();
    updateSpan();
    // The scan parameters need a trace to find their header rows; a model without a current trace
    // leaves them empty.
    const QModelIndex trace = currentTraceIndex();
    if (trace.isValid())
        updateParameters(model->headerRoot(trace));
    else
        clearParameters();
}

void OtdrMeasurementView::showEvent(QShowEvent* event)
{
    // Data changes that arrive while the view is hidden are dropped by measurementDataChanged and
    // cursorDataChanged, so the values may be stale by now and are read afresh. The scan
    // parameters aren't part of updateUi, since their updates don't depend on visibility.
    Corvane::OtdrView::showEvent(event);
    if (isVisible())
        updateUi();
}

void OtdrMeasurementView::onMeasurementModeChanged()
{
    // Both depend on the mode and have to change together, or the caption would name another
    // method than the one whose figure is shown. The rows for a and b are handled separately, when
    // measurementFlagsChanged reports their new flags.
    updateLoss();
    updateLossLabel();
}

void OtdrMeasurementView::traceDistanceUnitsChanged(const QString&, const QString&)
{
    // The model announces the rows whose texts carry the units.
}

void OtdrMeasurementView::traceCurrentChanged(const QModelIndex& current, const QModelIndex&)
{
    // The current index may be invalid or may not denote a trace, and then it has no header rows
    // to read.
    if (model() && model()->isTraceIndex(current)) {
        updateParameters(model()->headerRoot(current));
        updateLoss();
    } else {
        clearParameters();
    }
}

void OtdrMeasurementView::cursorCurrentChanged(const QModelIndex& current, const QModelIndex&)
{
    const int row = current.row();
    const int column = current.column();
    const bool valid = current.isValid();
    // Cell (0, 0) stands for A, column 0 of any other row for B, (0, 1) for a and (1, 4) for b.
    // The conditions exclude each other, so at most one pair is marked. All four calls are needed
    // because they also clear the pair marked before; a cell such as (0, 2) leaves none marked.
    setCurrentProperty(valid && column == 0 && row == 0, m_aLabel, m_aView);
    setCurrentProperty(valid && column == 0 && row != 0, m_bLabel, m_bView);
    setCurrentProperty(valid && row == 0 && column == 1, m_aPrimeLabel, m_aPrimeView);
    setCurrentProperty(valid && row == 1 && column == 4, m_bPrimeLabel, m_bPrimeView);
}

void OtdrMeasurementView::setCurrentProperty(bool flag, QLabel* caption, QLabel* value)
{
    for (QLabel* label : {caption, value}) {
        // Polishing makes the style sheet be evaluated again, so labels whose flag is unchanged
        // are spared it.
        if (label->property(CurrentProperty).toBool() == flag)
            continue;
        label->setProperty(CurrentProperty, flag);
        // Qt doesn't re-evaluate property selectors when a dynamic property changes. Taking the
        // style off and putting it on again makes the new value visible.
        label->style()->unpolish(label);
        label->style()->polish(label);
        label->update();
    }
}

void OtdrMeasurementView::traceRowsInserted(const QModelIndex&, int, int)
{
    // Undoes the hiding in traceRowsRemoved once there are traces again.
    m_aView->show();
    m_bView->show();
}

void OtdrMeasurementView::traceRowsRemoved(const QModelIndex&, int, int)
{
    // Acts only when the last trace is gone; while others remain, the labels keep their texts
    // here.
    if (model() && model()->rowCount() == 0) {
        m_aView->hide();
        m_bView->hide();
        blankAllViews();
    }
}

void OtdrMeasurementView::headerDataChanged(const QModelIndex& topLeft, const QModelIndex&)
{
    updateParameters(topLeft.parent());
}

void OtdrMeasurementView::updateUi()
{
    // The row count at the root is the number of traces, so an empty model is treated like no
    // model at all.
    if (model() && model()->rowCount() > 0) {
        updateLoss();
        updateLossLabel();
        updateLocations();
        updateSpan();
    } else {
        blankAllViews();
    }
}

void OtdrMeasurementView::blankAllViews()
{
    for (QLabel* value : {m_spanView, m_lossView, m_lossPerDistanceView, m_aView, m_bView, m_aPrimeView,
                          m_bPrimeView})
        value->setText(Blank);
}

void OtdrMeasurementView::clearParameters()
{
    // The minimum widths stay as they were, so the panel doesn't collapse when the texts vanish.
    m_wavelengthView->clear();
    m_pulseWidthView->clear();
    m_rangeView->clear();
    m_durationView->clear();
}

void OtdrMeasurementView::updateParameters(const QModelIndex& headerRoot)
{
    if (!model())
        return;
    display(m_wavelengthView, model()->headerIndex("wavelength", headerRoot));
    display(m_pulseWidthView, model()->headerIndex("pulseWidth", headerRoot));
    display(m_rangeView, model()->headerIndex("range", headerRoot));
    display(m_durationView, model()->headerIndex("duration", headerRoot));
    // At least 60 pixels, and never narrower than the text: a fixed minimum
    // would let the narrow parameter panel cut "1310 nm" short.
    for (QLabel* value : {m_wavelengthView, m_pulseWidthView, m_rangeView, m_durationView})
        value->setMinimumWidth(qMax(MinimumValueWidth, value->sizeHint().width()));
}

// Needs a model, which both callers check first. Unknown mode counts as two-point here and in
// updateLossLabel alike. For a mode without a loss row the invalid index makes display show an
// empty text.
QModelIndex OtdrMeasurementView::lossIndex(const QModelIndex& traceIndex) const
{
    switch (model()->measurementMode()) {
    case Corvane::TwoPointLoss:
    case Corvane::UnknownMeasurement:
        return model()->twoPointLossIndex(traceIndex);
    case Corvane::FourPointLoss:
        return model()->fourPointLossIndex(traceIndex);
    case Corvane::LsaLoss:
        return model()->lsaLossIndex(traceIndex);
    default:
        return QModelIndex();
    }
}

void OtdrMeasurementView::updateLoss()
{
    const QModelIndex trace = currentTraceIndex();
    if (!model() || !trace.isValid()) {
        // Without a trace there is no row to read, so both losses fall back to the placeholder.
        m_lossView->setText(Blank);
        m_lossPerDistanceView->setText(Blank);
        return;
    }
    display(m_lossView, lossIndex(trace));
    display(m_lossPerDistanceView, model()->averageLossIndex(trace));
}

void OtdrMeasurementView::updateLossLabel()
{
    if (!model())
        return;
    switch (model()->measurementMode()) {
    case Corvane::TwoPointLoss:
    case Corvane::UnknownMeasurement:
        m_lossLabel->setText(QStringLiteral("2-Pt Loss:"));
        break;
    case Corvane::FourPointLoss:
        m_lossLabel->setText(QStringLiteral("4-Pt Loss:"));
        break;
    case Corvane::LsaLoss:
        m_lossLabel->setText(QStringLiteral("LSA Loss:"));
        break;
    // A mode without a caption of its own keeps the one shown last.
    default:
        break;
    }
}

void OtdrMeasurementView::updateSpan()
{
    // Without a model the old text stays; setModel covers that case by blanking the views.
    if (model())
        display(m_spanView, model()->distanceIndex(currentTraceIndex()));
}

void OtdrMeasurementView::updateLocations()
{
    const QModelIndex cursors = currentCursorsRoot();
    // Without cursors a and b have no meaning either, so their rows are hidden together with
    // blanking A and B.
    if (!model() || !cursors.isValid()) {
        m_aView->setText(Blank);
        m_bView->setText(Blank);
        setRowVisible(m_aPrimeLabel, m_aPrimeView, false);
        setRowVisible(m_bPrimeLabel, m_bPrimeView, false);
        return;
    }
    display(m_aView, model()->positionA(cursors));
    display(m_bView, model()->positionB(cursors));
    const QModelIndex a = model()->leadingBeginA(cursors);
    // The model enables these cells while the offset cursors are in use, so the enabled flag
    // decides whether the row is shown. The text is written before the row appears, and a disabled
    // cell leaves its old text behind the hidden labels.
    const bool aEnabled = model()->flags(a) & Qt::ItemIsEnabled;
    if (aEnabled)
        display(m_aPrimeView, a);
    setRowVisible(m_aPrimeLabel, m_aPrimeView, aEnabled);
    const QModelIndex b = model()->laggingEndB(cursors);
    const bool bEnabled = model()->flags(b) & Qt::ItemIsEnabled;
    if (bEnabled)
        display(m_bPrimeView, b);
    setRowVisible(m_bPrimeLabel, m_bPrimeView, bEnabled);
}

void OtdrMeasurementView::measurementDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight)
{
    // Skipping the work while hidden is sound only because showEvent reads everything again.
    if (!isVisible() || !model())
        return;
    const QModelIndex trace = currentTraceIndex();
    if (!trace.isValid()) {
        m_lossView->setText(Blank);
        m_lossPerDistanceView->setText(Blank);
        return;
    }
    const QModelIndex parent = topLeft.parent();
    // Figures of traces other than the current one are ignored.
    if (parent != model()->measurementRoot(trace))
        return;
    // Tests whether a cell lies in the changed rectangle, bounds included. An invalid index, as
    // lossIndex gives for some modes, is never covered.
    const auto covers = [&](const QModelIndex& index) {
        return index.isValid() && index.parent() == parent && index.row() >= topLeft.row()
            && index.row() <= bottomRight.row() && index.column() >= topLeft.column()
            && index.column() <= bottomRight.column();
    };
    const QModelIndex loss = lossIndex(trace);
    // The span sits in cell (0, 0) and the average loss, tested further down, in row 4 of column
    // 0. A change of rows 0 to 3 in column 0 therefore refreshes the span but not the average, and
    // one of rows 3 to 4 does the reverse.
    if (topLeft.row() < 1 && topLeft.column() < 1 && bottomRight.row() >= 0 && bottomRight.column() >= 0)
        display(m_spanView, model()->distanceIndex(trace));
    if (covers(loss))
        display(m_lossView, loss);
    if (topLeft.row() <= 4 && topLeft.column() < 1 && bottomRight.row() > 3 && bottomRight.column() >= 0)
        display(m_lossPerDistanceView, model()->averageLossIndex(trace));
}

void OtdrMeasurementView::measurementFlagsChanged(const QModelIndex&, Qt::ItemFlags, Qt::ItemFlags)
{
    // Enabling or disabling a cell shows or hides a whole row, which cursorDataChanged doesn't do.
    // This runs even while the view is hidden.
    updateLocations();
}

void OtdrMeasurementView::cursorDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight)
{
    if (!isVisible() || !model())
        return;
    const QModelIndex parent = topLeft.parent();
    if (parent != currentCursorsRoot())
        return;
    const auto covers = [&](const QModelIndex& index) {
        return index.isValid() && index.parent() == parent && index.row() >= topLeft.row()
            && index.row() <= bottomRight.row() && index.column() >= topLeft.column()
            && index.column() <= bottomRight.column();
    };
    const QModelIndex a = model()->positionA(parent);
    const QModelIndex b = model()->positionB(parent);
    const QModelIndex aPrime = model()->leadingBeginA(parent);
    const QModelIndex bPrime = model()->laggingEndB(parent);
    if (covers(a))
        display(m_aView, a);
    if (covers(b))
        display(m_bView, b);
    // A disabled cell belongs to a hidden row, so its text isn't worth reading. When it becomes
    // enabled, updateLocations fetches the text before showing the row.
    if (covers(aPrime) && (model()->flags(aPrime) & Qt::ItemIsEnabled))
        display(m_aPrimeView, aPrime);
    if (covers(bPrime) && (model()->flags(bPrime) & Qt::ItemIsEnabled))
        display(m_bPrimeView, bPrime);
}

} // namespace Tessary
