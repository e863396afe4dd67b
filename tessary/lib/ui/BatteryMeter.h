#pragma once
// Thread: GUI thread.

#include "tessary/TessaryExport.h"

#include "corvane/lib/ui/AbstractBatteryMeter.h"

#include <QPainterPath>
#include <QStyleOptionProgressBar>
#include <QVariantAnimation>

namespace Tessary {

/// The band that sweeps across a charging battery; the meter reads its value
/// while painting.
class TESSARY_EXPORT ChargingAnimation : public QVariantAnimation
{
    Q_OBJECT
public:
    explicit ChargingAnimation(QObject* parent = nullptr);
    ~ChargingAnimation() override;

protected:
    void updateCurrentValue(const QVariant& value) override;
};

/**
 * The instrument's battery meter: a battery outline (body and tip) filled to
 * the charge, "?" in bold while the state is unknown, a warning icon on
 * error, and a sweeping band while charging a dead, low or normal battery.
 */
class TESSARY_EXPORT BatteryMeter : public Corvane::AbstractBatteryMeter
{
    Q_OBJECT
public:
    explicit BatteryMeter(QWidget* parent = nullptr);
    ~BatteryMeter() override;

    QSize sizeHint() const override;

    bool isChargingDrawn() const;
    bool isBodyDrawn() const;
    ChargingAnimation* chargingAnimation() const;

    /// Body and tip of the outline in the contents rectangle.
    void calculateBorderRects(QRect& body, QRect& tip) const;
    static QPainterPath outlinePath(const QRect& body, const QRect& tip);
    /**
     * The progress-bar option the meter paints with in its current state and
     * blink phase: progress, label text and its visibility. @p font comes in
     * as the painter's font and goes out as the label's ("?" in bold, the
     * remaining time a point smaller).
     */
    QStyleOptionProgressBar paintOption(QFont* font) const;
    /// @p font, made smaller (to 6 points at least) until @p text fits
    /// inside @p body, the inner body of the outline.
    static QFont labelFontInside(const QFont& font, const QString& text, const QRect& body);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

protected slots:
    void onChargingChanged() override;

private:
    void setAnimationRange();

    ChargingAnimation* m_animation;
};

} // namespace Tessary
