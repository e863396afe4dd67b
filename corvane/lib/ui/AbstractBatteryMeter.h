#pragma once
// Thread: GUI thread.

#include "corvane/CorvaneExport.h"

#include <QBrush>
#include <QProgressBar>
#include <QTimer>

namespace Corvane {

/**
 * A battery meter: the battery's charge as a progress bar with a state
 * (0 unknown, 1 dead, 2 empty, 3 low, 4 normal, 5 full, 6 error), a charging
 * flag, blinking on demand and a label that shows the charge or the remaining
 * time. Colours, border and blinking are properties a style sheet can set;
 * the meter re-polishes after every change of its state or charging flag so
 * that rules on these properties apply anew. Subclasses draw it.
 */
class CORVANE_EXPORT AbstractBatteryMeter : public QProgressBar
{
    Q_OBJECT
    Q_PROPERTY(QBrush chargingBrush READ chargingBrush WRITE setChargingBrush)
    Q_PROPERTY(QBrush borderBrush READ borderBrush WRITE setBorderBrush)
    Q_PROPERTY(int borderWidth READ borderWidth WRITE setBorderWidth)
    Q_PROPERTY(int state READ state WRITE setState)
    Q_PROPERTY(bool charging READ isCharging WRITE setCharging)
    Q_PROPERTY(bool blinking READ isBlinking WRITE setBlinking)
    Q_PROPERTY(qreal blinkRate READ blinkRate WRITE setBlinkRate)
    Q_PROPERTY(TextMode textMode READ textMode WRITE setTextMode)
public:
    enum TextMode { RemainingCharge = 0, RemainingTime = 1 };
    Q_ENUM(TextMode)

    explicit AbstractBatteryMeter(QWidget* parent = nullptr);
    ~AbstractBatteryMeter() override;

    int state() const;
    void setState(int state);
    bool isCharging() const;
    void setCharging(bool charging);
    bool isBlinking() const;
    void setBlinking(bool blinking);
    /// Blink-state flips per second; a rate of 0 or less is ignored.
    qreal blinkRate() const;
    void setBlinkRate(qreal rate);
    QBrush chargingBrush() const;
    void setChargingBrush(const QBrush& brush);
    QBrush borderBrush() const;
    void setBorderBrush(const QBrush& brush);
    int borderWidth() const;
    void setBorderWidth(int width);
    TextMode textMode() const;
    void setTextMode(TextMode mode);
    /// Seconds; stored only.
    int remainingTime() const;
    void setRemainingTime(int seconds);
    /// True while the body is drawn in the current blink phase.
    bool blinkState() const;

    /// The remaining time as "h:mm", hours of the whole time (90000 s is "25:00").
    static QString formatRemainingTime(int seconds);

    void updatePolish();

protected slots:
    virtual void onStateChanged();
    virtual void onChargingChanged();
    virtual void onBlinkingChanged();

private slots:
    void checkForFinished(int value);
    void blink();

private:
    int m_state = 0;
    QBrush m_chargingBrush;
    QBrush m_borderBrush;
    int m_borderWidth = 1;
    bool m_charging = false;
    TextMode m_textMode = RemainingCharge;
    int m_remainingTime = 0;
    QTimer m_blinkTimer;
    bool m_blinkState = true;
};

} // namespace Corvane
