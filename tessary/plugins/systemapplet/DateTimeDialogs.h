#pragma once
// Thread: GUI thread only.

#include "tessary/SystemAppletExport.h"

#include "tessary/lib/ui/Dialog.h"

#include <QDate>
#include <QTime>

namespace Tessary {

class CalendarWidget;
class TimeEdit;

/// Picks a date in a month calendar; soft keys step the month and year,
/// activating a day accepts.
class SYSTEMAPPLET_EXPORT CalendarDialog : public Dialog
{
    Q_OBJECT
    Q_PROPERTY(QDate date READ date WRITE setDate USER true)

public:
    CalendarDialog();
    ~CalendarDialog() override;

    void setDate(const QDate& date);
    QDate date() const;
    CalendarWidget* calendar() const { return m_calendar; }

protected:
    void setup() override;
    void activate() override;

private:
    CalendarWidget* m_calendar;
};

/// Picks a time in a time edit, starting on the hours.
class SYSTEMAPPLET_EXPORT TimeDialog : public Dialog
{
    Q_OBJECT
    Q_PROPERTY(QTime time READ time WRITE setTime USER true)

public:
    TimeDialog();
    ~TimeDialog() override;

    void setTime(const QTime& time);
    QTime time() const;
    void setFormat(const QString& format);
    QString format() const;
    TimeEdit* timeEdit() const { return m_timeEdit; }

protected:
    void setup() override;
    void activate() override;

private:
    TimeEdit* m_timeEdit;
};

} // namespace Tessary
