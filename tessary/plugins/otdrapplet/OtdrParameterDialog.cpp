/*
 * Builds two modal parameter forms: one couples a pulse width list to a range list, the other
 * edits a time as minutes and seconds. In the first, a move in the pulse width list looks up the
 * nearest range and moves the range list, whose own change signal comes back to the dialog. A
 * remembered range and a suppress flag keep that echo apart from a user's choice. The list models
 * must be set before activation, because the signal connections are made there.
 */
#include "tessary/plugins/otdrapplet/OtdrParameterDialog.h"

#include "tessary/lib/ui/widget/TimeEdit.h"

#include "corvane/lib/applet/otdr/AcquisitionListModels.h"
#include "corvane/lib/applet/otdr/RangeListModel.h"
#include "corvane/lib/core/navigator/Navigator.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QScopedValueRollback>

namespace Tessary {

OtdrParameterDialog::OtdrParameterDialog()
    : Dialog(AcceptCancel)
    , m_pulseWidths(new QListView(this))
    , m_ranges(new QListView(this))
{
    m_pulseWidths->setObjectName(QStringLiteral("pulseWidths"));
    m_ranges->setObjectName(QStringLiteral("ranges"));
}

OtdrParameterDialog::~OtdrParameterDialog() = default;

void OtdrParameterDialog::setup()
{
    Dialog::setup();
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Range"), this), 0, 0, Qt::AlignHCenter);
    grid->addWidget(new QLabel(QStringLiteral("Pulse Width"), this), 0, 1, Qt::AlignHCenter);
    grid->addWidget(m_ranges, 1, 0);
    grid->addWidget(m_pulseWidths, 1, 1);
    if (Corvane::Navigator* focus = navigator())
        focus->setRootWidget(this);
}

// Connects here rather than in setup() because a view has no selection model until it is given a
// model.
void OtdrParameterDialog::activate()
{
    Dialog::activate();
    // A second run of the same dialog keeps one connection each.
    if (QItemSelectionModel* selection = m_pulseWidths->selectionModel())
        connect(selection, SIGNAL(currentChanged(QModelIndex,QModelIndex)), this,
                SLOT(onPulseWidthChanged(QModelIndex,QModelIndex)), Qt::UniqueConnection);
    if (QItemSelectionModel* selection = m_ranges->selectionModel())
        connect(selection, SIGNAL(currentChanged(QModelIndex,QModelIndex)), this,
                SLOT(onRangeChanged(QModelIndex,QModelIndex)), Qt::UniqueConnection);
    // Taken anew at each activation, so a choice left from an earlier run does not steer this one.
    m_lastRange = m_ranges->currentIndex();
}

void OtdrParameterDialog::onPulseWidthChanged(const QModelIndex& current, const QModelIndex& previous)
{
    Q_UNUSED(previous);
    auto* rangeModel = qobject_cast<Corvane::PulseWidthToRangeListModel*>(m_ranges->model());
    auto* pulseWidthModel = qobject_cast<Corvane::PulseWidthListModel*>(m_pulseWidths->model());
    if (!rangeModel || !pulseWidthModel || !current.isValid())
        return;
    const int pulseWidth = pulseWidthModel->at(current);
    // The persistent index turns invalid if its row is removed; the range now shown then stands in
    // for the lost choice.
    if (!m_lastRange.isValid())
        m_lastRange = m_ranges->currentIndex();
    const QModelIndex target = rangeModel->findNearestRange(pulseWidth, rangeModel->at(m_lastRange));
    if (!target.isValid())
        return;
    // The dialog's own move of the range list is not the user's choice.
    const QScopedValueRollback<bool> suppress(m_suppress, true);
    // The root goes first: a list view lays out and scrolls to only the children of its root, and
    // the target may sit under another pulse width.
    m_ranges->setRootIndex(target.parent());
    m_ranges->setCurrentIndex(target);
}

void OtdrParameterDialog::onRangeChanged(const QModelIndex& current, const QModelIndex& previous)
{
    Q_UNUSED(previous);
    // setCurrentIndex() in onPulseWidthChanged() arrives here before it returns, while the flag is
    // still set.
    if (!m_suppress)
        m_lastRange = current;
}

DurationDialog::DurationDialog()
    : Dialog(AcceptCancel)
    , m_timeEdit(new TimeEdit(this))
{
    m_timeEdit->setObjectName(QStringLiteral("duration"));
}

DurationDialog::~DurationDialog() = default;

void DurationDialog::setup()
{
    Dialog::setup();
    setTitle(QStringLiteral("Duration"));
    auto* box = new QHBoxLayout(this);
    box->addWidget(m_timeEdit);
    m_timeEdit->setTimeRange(QTime(0, 0, 1), QTime(0, 59, 59));
    m_timeEdit->setAlignment(Qt::AlignRight);
    m_timeEdit->setDisplayFormat(QStringLiteral("mm:ss"));
    m_timeEdit->setMinimumWidth(80);
}

void DurationDialog::activate()
{
    Dialog::activate();
    m_timeEdit->setFocus(Qt::OtherFocusReason);
}

void DurationDialog::setDuration(int seconds)
{
    // An hour or more, or a negative count, is no time of the edit: it
    // keeps what it showed.
    const QTime time(0, seconds / 60, seconds % 60);
    // 3599 gives 59:59 and is shown; 3600 gives minute 60, which QTime holds as invalid.
    if (time.isValid())
        m_timeEdit->setTime(time);
}

int DurationDialog::duration() const
{
    const QTime time = m_timeEdit->time();
    // The hour is left out, as the edit's range ends at 59:59; 02:05 gives 2 * 60 + 5 = 125.
    return time.minute() * 60 + time.second();
}

} // namespace Tessary
