#include "StatusBar.h"

#include "corvane/lib/ui/IndicatorBar.h"

#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QSizeGrip>
#include <QStyle>
#include <QStyleOption>
#include <QTimer>

namespace Tessary {

namespace {

const qreal StatusLinePoints = 10.0;

} // namespace

Clock::Clock(QWidget* parent)
    : QWidget(parent)
    , m_timer(new QTimer(this))
    , m_timeLabel(new QLabel(this))
    , m_dateLabel(new QLabel(this))
    , m_timeFormat(QStringLiteral("h:mm ap"))
    , m_dateFormat(QStringLiteral("MM/d/yy"))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_timeLabel);
    layout->addWidget(m_dateLabel);
    m_timeLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, SIGNAL(timeout()), this, SLOT(refresh()));
    refresh();
}

Clock::~Clock() = default;

QString Clock::timeFormat() const
{
    return m_timeFormat;
}

QString Clock::dateFormat() const
{
    return m_dateFormat;
}

void Clock::setTimeFormat(const QString& format)
{
    m_timeFormat = format;
    refresh();
}

void Clock::setDateFormat(const QString& format)
{
    m_dateFormat = format;
    refresh();
}

void Clock::setAlignment(Qt::Alignment alignment)
{
    m_timeLabel->setAlignment(alignment);
}

Qt::Alignment Clock::alignment() const
{
    return m_timeLabel->alignment();
}

QString Clock::timeText() const
{
    return m_timeLabel->text();
}

QString Clock::dateText() const
{
    return m_dateLabel->text();
}

void Clock::refresh()
{
    const QDateTime now = QDateTime::currentDateTime();
    m_timeLabel->setText(now.time().toString(m_timeFormat));
    m_dateLabel->setText(now.date().toString(m_dateFormat));
    // The next refresh comes as the wall clock's minute turns, not a
    // minute after whenever this one ran: the shown minute is never late.
    const int intoMinute = now.time().second() * 1000 + now.time().msec();
    m_timer->start(60000 - intoMinute + 50);
    emit refreshed();
}

SystemTray::SystemTray(QWidget* parent)
    : QFrame(parent)
    , m_clock(new Clock(this))
    , m_indicators(new Corvane::IndicatorBar(this))
{
    setContentsMargins(0, 0, 0, 0);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(100);
    layout->addWidget(m_indicators);
    layout->addWidget(m_clock);
    m_clock->setContentsMargins(0, 0, 0, 0);
    m_indicators->setContentsMargins(0, 0, 0, 0);
    m_clock->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

SystemTray::~SystemTray() = default;

Clock* SystemTray::clock() const
{
    return m_clock;
}

Corvane::IndicatorBar* SystemTray::indicators() const
{
    return m_indicators;
}

StatusBar::StatusBar(QWidget* parent)
    : QStatusBar(parent)
    , m_tray(new SystemTray(this))
    , m_timer(new QTimer(this))
{
    setContentsMargins(0, 0, 0, 0);
    keepLineFont();
    m_tray->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    addPermanentWidget(m_tray, 0);
    m_tray->indicators()->insertStatusHandler(this, SLOT(showMessage(QString,int)));
    m_timer->setSingleShot(true);
    // A timed message has run out: the lasting one underneath shows again.
    connect(m_timer, &QTimer::timeout, this, [this] {
        if (m_lasting.isEmpty())
            QStatusBar::clearMessage();
        else
            QStatusBar::showMessage(m_lasting);
    });
    // An empty line (clearMessage()) ends both.
    connect(this, &QStatusBar::messageChanged, this, [this](const QString& text) {
        if (text.isEmpty()) {
            dropLasting();
            m_timer->stop();
        }
    });
}

void StatusBar::showMessage(const QString& text, int msecs)
{
    if (msecs > 0) {
        QStatusBar::showMessage(text);
        m_timer->start(msecs);
        return;
    }
    m_timer->stop();
    setLasting(text, sender());
    QStatusBar::showMessage(text);
}

void StatusBar::setLasting(const QString& text, QObject* source)
{
    dropLasting();
    m_lasting = text;
    if (!source || text.isEmpty())
        return;
    // A state's text that outlived its indicator (a finished copy's
    // "Transfering: ...") would come back after every timed message.
    m_lastingSource = source;
    m_lastingWatch = connect(source, &QObject::destroyed, this, [this] {
        const bool shown = !m_timer->isActive() && currentMessage() == m_lasting;
        dropLasting();
        if (shown)
            QStatusBar::clearMessage();
    });
}

void StatusBar::dropLasting()
{
    if (m_lastingSource)
        disconnect(m_lastingWatch);
    m_lastingSource = nullptr;
    m_lasting.clear();
}

StatusBar::~StatusBar()
{
    // The indicators go before the status bar they report to.
    m_tray->indicators()->removeStatusHandler(this, nullptr);
}

SystemTray* StatusBar::systemTray() const
{
    return m_tray;
}

void StatusBar::changeEvent(QEvent* event)
{
    QStatusBar::changeEvent(event);
    // An application style sheet gives every widget its parent's font again
    // when it polishes it.
    if (event->type() == QEvent::FontChange)
        keepLineFont();
}

QRect StatusBar::messageRect() const
{
    // As the base lays it out: from 6 pixels in to 2 pixels before the
    // first shown permanent widget or the size grip. While a message shows,
    // the shown widgets of the bar are its permanent ones.
    int left = 6;
    int right = width() - 12;
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    for (const QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!child->isVisible())
            continue;
        if (qobject_cast<const QSizeGrip*>(child)) {
            if (rightToLeft)
                left = qMax(left, child->geometry().right() + 1);
            else
                right = qMin(right, child->x());
        } else if (rightToLeft) {
            left = qMax(left, child->geometry().right() + 3);
        } else {
            right = qMin(right, child->x() - 2);
        }
    }
    return QRect(left, 0, qMax(0, right - left), height());
}

void StatusBar::paintEvent(QPaintEvent* event)
{
    const QString message = currentMessage();
    const QRect room = messageRect();
    const QFontMetrics metrics = fontMetrics();
    if (message.isEmpty() || metrics.horizontalAdvance(message) <= room.width()) {
        QStatusBar::paintEvent(event);
        return;
    }
    // The base would draw the message whole, under the tray: the bar is
    // drawn as it draws it, with the message shortened to its room.
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_PanelStatusBar, &option, &painter, this);
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!child->isVisible() || qobject_cast<QSizeGrip*>(child))
            continue;
        QStyleOption frame;
        frame.rect = child->geometry().adjusted(-2, -1, 2, 1);
        frame.palette = palette();
        frame.state = QStyle::State_None;
        if (event->rect().intersects(frame.rect))
            style()->drawPrimitive(QStyle::PE_FrameStatusBarItem, &frame, &painter, child);
    }
    painter.setClipRect(room);
    painter.setPen(palette().windowText().color());
    painter.drawText(room, Qt::AlignLeading | Qt::AlignVCenter | Qt::TextSingleLine,
                     metrics.elidedText(message, elideMode(), room.width()));
}

// Messages, indicators and clock share one line of at most 20 pixels: a
// larger font would cut the descenders ("pm", "Scanning"). Under a style
// sheet a font set here does not reach the widgets polished before, so each
// of them is told too.
void StatusBar::keepLineFont()
{
    QList<QWidget*> line{this};
    line += findChildren<QWidget*>();
    for (QWidget* widget : qAsConst(line)) {
        QFont lineFont = widget->font();
        if (lineFont.pointSizeF() > StatusLinePoints) {
            lineFont.setPointSizeF(StatusLinePoints);
            widget->setFont(lineFont);
        }
    }
}

} // namespace Tessary
