/*
 * Keeps the charge, state, charging flag and blink phase of a meter and leaves the drawing to
 * subclasses. A changed progress value reaches checkForFinished(), which moves the state at the
 * ends of the range. Setting the state or the charging flag stores it first and then has the style
 * applied again. Blinking runs on its own timer, which flips a phase and asks for a repaint.
 */
#include "AbstractBatteryMeter.h"

#include <QStyle>

namespace Corvane {

AbstractBatteryMeter::AbstractBatteryMeter(QWidget* parent)
    : QProgressBar(parent)
    , m_chargingBrush(QColor(0, 0, 0, 30))
    , m_borderBrush(QColor(0, 0, 0, 255))
{
    m_blinkTimer.setInterval(800);
    connect(&m_blinkTimer, SIGNAL(timeout()), this, SLOT(blink()));
    setTextVisible(true);
    setRange(0, 100);
    setValue(20);
    connect(this, SIGNAL(valueChanged(int)), this, SLOT(checkForFinished(int)));
}

AbstractBatteryMeter::~AbstractBatteryMeter() = default;

int AbstractBatteryMeter::state() const
{
    return m_state;
}

void AbstractBatteryMeter::setState(int state)
{
    // Stored before updatePolish(), because style sheet rules that select on the property read it
    // during the polish.
    m_state = state;
    onChargingChanged();
    updatePolish();
}

bool AbstractBatteryMeter::isCharging() const
{
    return m_charging;
}

void AbstractBatteryMeter::setCharging(bool charging)
{
    m_charging = charging;
    onChargingChanged();
    updatePolish();
}

bool AbstractBatteryMeter::isBlinking() const
{
    return m_blinkTimer.isActive();
}

void AbstractBatteryMeter::setBlinking(bool blinking)
{
    if (blinking)
        m_blinkTimer.start();
    else
        m_blinkTimer.stop();
    // Starting and stopping both return to the shown phase; a stop during the off phase would
    // otherwise stay there with no timer to flip it.
    m_blinkState = true;
    onBlinkingChanged();
    update();
}

qreal AbstractBatteryMeter::blinkRate() const
{
    return 1000.0 / m_blinkTimer.interval();
}

void AbstractBatteryMeter::setBlinkRate(qreal rate)
{
    // A rate of 0 or less has no interval.
    if (!(rate > 0))
        return;
    // A rate of 3 gives 333 ms. Rates above 1000 truncate to 0 and are raised to 1 ms, so
    // blinkRate() never divides by zero.
    m_blinkTimer.setInterval(qMax(1, int(1000.0 / rate)));
}

QBrush AbstractBatteryMeter::chargingBrush() const
{
    return m_chargingBrush;
}

void AbstractBatteryMeter::setChargingBrush(const QBrush& brush)
{
    m_chargingBrush = brush;
    update();
}

QBrush AbstractBatteryMeter::borderBrush() const
{
    return m_borderBrush;
}

void AbstractBatteryMeter::setBorderBrush(const QBrush& brush)
{
    m_borderBrush = brush;
    update();
}

int AbstractBatteryMeter::borderWidth() const
{
    return m_borderWidth;
}

void AbstractBatteryMeter::setBorderWidth(int width)
{
    m_borderWidth = width;
    update();
}

AbstractBatteryMeter::TextMode AbstractBatteryMeter::textMode() const
{
    return m_textMode;
}

void AbstractBatteryMeter::setTextMode(TextMode mode)
{
    m_textMode = mode;
    update();
}

int AbstractBatteryMeter::remainingTime() const
{
    return m_remainingTime;
}

void AbstractBatteryMeter::setRemainingTime(int seconds)
{
    m_remainingTime = seconds;
}

bool AbstractBatteryMeter::blinkState() const
{
    return m_blinkState;
}

QString AbstractBatteryMeter::formatRemainingTime(int seconds)
{
    // Hours of the whole time: a time of day would wrap a day and more of
    // charge round to a few hours.
    const int minutes = qMax(0, seconds) / 60;
    // 3900 s is 65 minutes and gives "1:05"; leftover seconds are dropped, and a negative time
    // gives "0:00".
    return QStringLiteral("%1:%2").arg(minutes / 60).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

void AbstractBatteryMeter::updatePolish()
{
    style()->unpolish(this);
    style()->polish(this);
    update();
}

void AbstractBatteryMeter::onStateChanged()
{
}

void AbstractBatteryMeter::onChargingChanged()
{
}

void AbstractBatteryMeter::onBlinkingChanged()
{
}

void AbstractBatteryMeter::checkForFinished(int value)
{
    // State 0 is left only through setState(), whatever the value does. In other states, values
    // strictly inside the range keep the current state.
    if (m_state == 0)
        return;
    if (value < minimum() || value > maximum())
        setState(0);
    else if (value == maximum())
        setState(5);
    else if (value == minimum())
        setState(1);
}

void AbstractBatteryMeter::blink()
{
    m_blinkState = !m_blinkState;
    update();
}

} // namespace Corvane
