/*
 * Wraps a month calendar and a time edit in dialogs that can be accepted or cancelled. The value
 * accessors keep no copy but read and write the input widget directly, so that widget holds the
 * dialog's whole state. setup() lays the widget out and prepares it for input, and activate()
 * gives it the focus.
 */
#include "tessary/plugins/systemapplet/DateTimeDialogs.h"

#include "tessary/plugins/systemapplet/CalendarWidget.h"

#include "tessary/lib/ui/widget/TimeEdit.h"

#include "corvane/lib/ui/ActionTable.h"

#include <QHBoxLayout>
#include <QStyle>

#include <algorithm>

namespace Tessary {

namespace {

const int CalendarMargin = 12;
const int TimeEditMinimumWidth = 80;

} // namespace

// The calendar is made here and not in setup() because setDate() and date() use it without a null
// check.
CalendarDialog::CalendarDialog()
    : Dialog(AcceptCancel), m_calendar(new CalendarWidget(this))
{
    setTitle(QStringLiteral("Set Date"));
    // It takes the whole screen: its title says what is set.
    setTitleVisible(true);
}

CalendarDialog::~CalendarDialog() = default;

void CalendarDialog::setDate(const QDate& date)
{
    m_calendar->setSelectedDate(date);
}

// Returns the current selection even after a cancel, so a caller has to look at isAccepted()
// first, as runDialog() does before it commits.
QDate CalendarDialog::date() const
{
    return m_calendar->selectedDate();
}

void CalendarDialog::setup()
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(CalendarMargin, CalendarMargin, CalendarMargin, CalendarMargin);
    layout->addWidget(m_calendar);
    Corvane::ActionTable* table = actions(0);
    const QIcon back = style()->standardIcon(QStyle::SP_ArrowBack);
    const QIcon forward = style()->standardIcon(QStyle::SP_ArrowForward);
    // SLOT() passes the slot's name as text: renaming a slot in CalendarWidget still compiles
    // here, and the mismatch only shows at run time.
    table->add(QStringLiteral("Previous Month"), back, m_calendar, SLOT(selectPreviousMonth()));
    table->add(QStringLiteral("Next Month"), forward, m_calendar, SLOT(selectNextMonth()));
    table->add(QStringLiteral("Previous Year"), back, m_calendar, SLOT(selectPreviousYear()));
    table->add(QStringLiteral("Next Year"), forward, m_calendar, SLOT(selectNextYear()));
    // Qt emits activated() on Return or a double click on a day, not on a mere change of
    // selection, so stepping through months leaves the dialog open.
    connect(m_calendar, SIGNAL(activated(QDate)), this, SLOT(accept()));
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_calendar->setNavigationBarVisible(true);
}

void CalendarDialog::activate()
{
    m_calendar->setFocus(Qt::OtherFocusReason);
}

TimeDialog::TimeDialog()
    : Dialog(AcceptCancel), m_timeEdit(new TimeEdit(this))
{
    setTitle(QStringLiteral("Set Time"));
    // It takes the whole screen: its title says what is set.
    setTitleVisible(true);
}

TimeDialog::~TimeDialog() = default;

void TimeDialog::setTime(const QTime& time)
{
    m_timeEdit->setTime(time);
}

QTime TimeDialog::time() const
{
    return m_timeEdit->time();
}

void TimeDialog::setFormat(const QString& format)
{
    // The format also decides which sections the edit has, and so whether there are hours for
    // setup() to select.
    m_timeEdit->setDisplayFormat(format);
}

QString TimeDialog::format() const
{
    return m_timeEdit->displayFormat();
}

// The minimum width is worked out once, from the size hint at this moment: a hint of 60 gives 80,
// a hint of 130 gives 130. A later setFormat() does not recompute it.
void TimeDialog::setup()
{
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_timeEdit);
    m_timeEdit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The current section is the one that steps change; selecting it as well lets typed digits
    // replace the hours at once.
    m_timeEdit->setCurrentSection(QDateTimeEdit::HourSection);
    m_timeEdit->setSelectedSection(QDateTimeEdit::HourSection);
    // Never narrower than the time it shows in the dialog's font.
    m_timeEdit->setMinimumWidth(std::max(TimeEditMinimumWidth, m_timeEdit->sizeHint().width()));
}

void TimeDialog::activate()
{
    m_timeEdit->setFocus(Qt::OtherFocusReason);
}

} // namespace Tessary
