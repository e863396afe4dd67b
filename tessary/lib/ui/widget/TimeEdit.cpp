/*
 * Turns keys and wheel turns into steps of one second, minute or hour on the edit's time. The
 * handlers share no state of their own: the base class's current section decides the step, and
 * selectSection() keeps that section current and highlighted after a change. With no section
 * current, rolling does nothing.
 */
#include "tessary/lib/ui/widget/TimeEdit.h"

#include <QKeyEvent>
#include <QWheelEvent>

namespace Tessary {

TimeEdit::TimeEdit(QWidget* parent)
    : QTimeEdit(parent)
{
}

TimeEdit::TimeEdit(const QTime& time, QWidget* parent)
    : QTimeEdit(time, parent)
{
}

TimeEdit::~TimeEdit() = default;

void TimeEdit::selectSection(Section section)
{
    setCurrentSection(section);
    // The index is negative when the edit has no such section, and then nothing is highlighted.
    const int index = sectionCount() > 0 ? currentSectionIndex() : -1;
    if (index >= 0)
        setSelectedSection(section);
}

void TimeEdit::focusInEvent(QFocusEvent*)
{
    // The spin box's own focus handling would select all of the text.
    if (currentSection() == NoSection)
        selectSection(SecondSection);
}

void TimeEdit::wheelEvent(QWheelEvent* event)
{
    // Only the sign counts, so one event is one step however large its delta. The horizontal angle
    // serves when the vertical one is zero.
    const int delta = event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
    if (delta > 0)
        rollUp();
    else if (delta < 0)
        rollDown();
    event->accept();
}

void TimeEdit::keyPressEvent(QKeyEvent* event)
{
    const Sections shown = displayedSections();
    switch (event->key()) {
    case Qt::Key_Left:
        if (currentSection() == SecondSection && (shown & MinuteSection))
            selectSection(MinuteSection);
        else if (currentSection() == MinuteSection && (shown & HourSection))
            selectSection(HourSection);
        break;
    case Qt::Key_Right:
        if (currentSection() == HourSection && (shown & MinuteSection))
            selectSection(MinuteSection);
        else if (currentSection() == MinuteSection && (shown & SecondSection))
            selectSection(SecondSection);
        break;
    case Qt::Key_Up:
        rollUp();
        break;
    case Qt::Key_Down:
        rollDown();
        break;
    default:
        // The base class decides here whether the event is accepted, hence the return before
        // accept().
        QTimeEdit::keyPressEvent(event);
        return;
    }
    event->accept();
}

void TimeEdit::rollUp()
{
    int step = 0;
    switch (currentSection()) {
    case SecondSection:
        step = 1;
        break;
    case MinuteSection:
        step = 60;
        break;
    case HourSection:
        step = 3600;
        break;
    default:
        return;
    }
    // Saved before setTime(), so that the same section is selected again whatever the change does
    // to the selection.
    const Section section = currentSection();
    setTime(time().addSecs(step));
    selectSection(section);
}

void TimeEdit::rollDown()
{
    const QTime current = time();
    const QTime minimum = minimumTime();
    const Section section = currentSection();
    switch (section) {
    case SecondSection:
        setTime(current.addSecs(-1));
        selectSection(section);
        break;
    case MinuteSection:
        // Minutes do not borrow from the hour. With a minimum of 00:00:00, 00:01:30 rolls to
        // 00:00:30 and the selection moves to the seconds; a further roll on the minutes would
        // return here.
        if (current.minute() <= minimum.minute())
            return;
        setTime(current.addSecs(-60));
        if (time().minute() == minimum.minute())
            selectSection(SecondSection);
        else
            selectSection(section);
        break;
    case HourSection:
        if (current.hour() <= minimum.hour())
            return;
        setTime(current.addSecs(-3600));
        if (time().hour() == minimum.hour())
            selectSection(SecondSection);
        else
            selectSection(section);
        break;
    default:
        break;
    }
}

} // namespace Tessary
