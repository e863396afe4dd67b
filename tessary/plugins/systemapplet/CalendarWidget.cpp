/*
 * Moves a calendar's selected date by day with the wheel and by month or year through slots. The
 * constructor finds Qt's inner day view and puts an event filter on it; the filter and the slots
 * both work through selectedDate() and setSelectedDate(), so Qt's selection is their only shared
 * state.
 */
#include "tessary/plugins/systemapplet/CalendarWidget.h"

#include <QWheelEvent>

namespace Tessary {

namespace {

const char* const DayViewName = "qt_calendar_calendarview";
const int WheelNotch = 120;

} // namespace

namespace CalendarWidgetPrivate {

WheelEventFilter::WheelEventFilter(QCalendarWidget* calendar)
    : QObject(calendar), m_calendar(calendar)
{
}

bool WheelEventFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Wheel)
        return QObject::eventFilter(watched, event);
    // A delta of 240 gives 2 days and -120 gives -1; 119 gives 0, and that remainder is not
    // carried over to the next event.
    auto* wheel = static_cast<QWheelEvent*>(event);
    // Integer division truncates toward zero: less than a notch is nothing.
    const int days = wheel->angleDelta().y() / WheelNotch;
    if (days != 0)
        m_calendar->setSelectedDate(m_calendar->selectedDate().addDays(days));
    // Consumed even when no day was stepped, so the view's own wheel handling does not run as
    // well.
    event->accept();
    return true;
}

} // namespace CalendarWidgetPrivate

CalendarWidget::CalendarWidget(QWidget* parent)
    : QCalendarWidget(parent)
{
    // The day view is a grandchild on current toolkits, so the search is
    // recursive.
    if (QWidget* view = dayView()) {
        // The calendar is the filter's parent and deletes it.
        view->installEventFilter(new CalendarWidgetPrivate::WheelEventFilter(this));
        m_wheelFilterInstalled = true;
    }
}

QWidget* CalendarWidget::dayView() const
{
    return findChild<QWidget*>(QLatin1String(DayViewName));
}

void CalendarWidget::selectPreviousMonth()
{
    // A day the target month lacks is shortened: 31 March goes to 28 or 29 February, and stepping
    // forward again does not return to the 31st.
    setSelectedDate(selectedDate().addMonths(-1));
}

void CalendarWidget::selectNextMonth()
{
    setSelectedDate(selectedDate().addMonths(1));
}

void CalendarWidget::selectPreviousYear()
{
    // From 29 February this lands on 28 February when the year before has no leap day.
    setSelectedDate(selectedDate().addYears(-1));
}

void CalendarWidget::selectNextYear()
{
    setSelectedDate(selectedDate().addYears(1));
}

} // namespace Tessary
