#include "StatusBar.h"

#include "corvane/lib/ui/IndicatorBar.h"

#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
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
    refresh();
    connect(m_timer, SIGNAL(timeout()), this, SLOT(refresh()));
    m_timer->start(60000);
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
{
    setContentsMargins(0, 0, 0, 0);
    keepLineFont();
    m_tray->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    addPermanentWidget(m_tray, 0);
    m_tray->indicators()->insertStatusHandler(this, SLOT(showMessage(QString,int)));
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
