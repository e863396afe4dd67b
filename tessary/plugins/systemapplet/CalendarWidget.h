#pragma once
// Thread: GUI thread only.

#include "tessary/SystemAppletExport.h"

#include <QCalendarWidget>

namespace Tessary {

namespace CalendarWidgetPrivate {

/// Turns wheel notches on the calendar's day view into days: one notch of
/// 120 is one day, forward is later. Every other event passes.
class WheelEventFilter : public QObject
{
    Q_OBJECT

public:
    explicit WheelEventFilter(QCalendarWidget* calendar);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCalendarWidget* m_calendar;
};

} // namespace CalendarWidgetPrivate

/// A month calendar with month and year steps and a wheel that moves the
/// selected day.
class SYSTEMAPPLET_EXPORT CalendarWidget : public QCalendarWidget
{
    Q_OBJECT

public:
    explicit CalendarWidget(QWidget* parent = nullptr);

    /// The inner day view the wheel filter sits on; null when the calendar
    /// has none.
    QWidget* dayView() const;
    /// Whether the wheel filter is installed on the day view.
    bool hasWheelFilter() const { return m_wheelFilterInstalled; }

public slots:
    void selectPreviousMonth();
    void selectNextMonth();
    void selectPreviousYear();
    void selectNextYear();

private:
    bool m_wheelFilterInstalled = false;
};

} // namespace Tessary
