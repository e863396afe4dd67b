#pragma once
// Thread: GUI thread.

#include "tessary/TessaryExport.h"

#include <QFrame>
#include <QStatusBar>
#include <QWidget>

class QLabel;
class QTimer;

namespace Corvane {
class IndicatorBar;
}

namespace Tessary {

/// The current time and date, refreshed every minute and whenever a format
/// is set. Formats as QTime::toString and QDate::toString take them.
class TESSARY_EXPORT Clock : public QWidget
{
    Q_OBJECT
public:
    explicit Clock(QWidget* parent = nullptr);
    ~Clock() override;

    QString timeFormat() const;
    QString dateFormat() const;
    void setAlignment(Qt::Alignment alignment);
    Qt::Alignment alignment() const;
    QString timeText() const;
    QString dateText() const;

public slots:
    void setDateFormat(const QString& format);
    void setTimeFormat(const QString& format);

signals:
    /// After each refresh: at every minute of the wall clock and on a new format.
    void refreshed();

protected slots:
    void refresh();

private:
    QTimer* m_timer;
    QLabel* m_timeLabel;
    QLabel* m_dateLabel;
    QString m_timeFormat;
    QString m_dateFormat;
};

/// The permanent right part of the status bar: the indicators and the clock.
class TESSARY_EXPORT SystemTray : public QFrame
{
    Q_OBJECT
public:
    explicit SystemTray(QWidget* parent = nullptr);
    ~SystemTray() override;

    Clock* clock() const;
    Corvane::IndicatorBar* indicators() const;

private:
    Clock* m_clock;
    Corvane::IndicatorBar* m_indicators;
};

/// The strip at the foot of the main window: indicator status texts on the
/// left, the tray on the right. A message longer than its room is shortened
/// in its middle with "…", so that its beginning (what happens) and its end
/// (a file's name) both show; currentMessage() stays whole.
class TESSARY_EXPORT StatusBar : public QStatusBar
{
    Q_OBJECT
    Q_PROPERTY(Qt::TextElideMode elideMode READ elideMode CONSTANT)
public:
    explicit StatusBar(QWidget* parent = nullptr);
    ~StatusBar() override;

    SystemTray* systemTray() const;
    Qt::TextElideMode elideMode() const { return Qt::ElideMiddle; }
    /// Where the message is drawn: left of the tray.
    QRect messageRect() const;

public slots:
    /**
     * As QStatusBar's, except that a message with a duration lays itself
     * over the last one without (a state such as "Scanning"), which comes
     * back when its time is up instead of leaving the line empty. A message
     * without duration that a signal brought (an indicator's state) lasts
     * only as long as the object that sent it: once that is gone, so is its
     * text, and the line is left empty.
     */
    void showMessage(const QString& text, int msecs = 0);

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void keepLineFont();
    void setLasting(const QString& text, QObject* source);
    void dropLasting();


    SystemTray* m_tray;
    /// The last message shown without a duration; clearMessage() drops it.
    QString m_lasting;
    /// Who sent the lasting message (for identity only), and the watch on
    /// its end.
    const QObject* m_lastingSource = nullptr;
    QMetaObject::Connection m_lastingWatch;
    /// Ends a message with a duration.
    QTimer* m_timer;
};

} // namespace Tessary
