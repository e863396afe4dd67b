/*
 * Paints a battery-shaped progress meter and runs the band drawn over it while charging. Each
 * paint derives body and tip rectangles from the contents rectangle, strokes the outline if there
 * is a border, then clips to a smaller outline and lets the style fill it from a progress-bar
 * option that depends on state and blink phase. The animation paints nothing itself: it
 * interpolates a rectangle, each change requests a repaint, and the paint reads the current
 * rectangle back. Its end values depend on the widget's size, so a resize has to renew them.
 */
#include "BatteryMeter.h"

#include "corvane/lib/ui/FittingFont.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStyleOptionProgressBar>

namespace Tessary {

ChargingAnimation::ChargingAnimation(QObject* parent)
    : QVariantAnimation(parent)
{
}

ChargingAnimation::~ChargingAnimation() = default;

// Left empty because the value is pulled, not pushed: valueChanged() requests a repaint, and
// paintEvent() reads currentValue() itself.
void ChargingAnimation::updateCurrentValue(const QVariant&)
{
}

BatteryMeter::BatteryMeter(QWidget* parent)
    : Corvane::AbstractBatteryMeter(parent)
    , m_animation(new ChargingAnimation(this))
{
    connect(m_animation, SIGNAL(valueChanged(QVariant)), this, SLOT(update()));
    m_animation->setDuration(1420);
    setAnimationRange();
    // A loop count of -1 repeats the sweep until onChargingChanged() stops it.
    m_animation->setLoopCount(-1);
    setAttribute(Qt::WA_TranslucentBackground);
}

BatteryMeter::~BatteryMeter() = default;

QSize BatteryMeter::sizeHint() const
{
    return QSize(40, 10);
}

ChargingAnimation* BatteryMeter::chargingAnimation() const
{
    return m_animation;
}

// The band keeps its left edge at 0 and grows to the full width, so halfway through a sweep on a
// meter 40 pixels wide it covers about 20.
void BatteryMeter::setAnimationRange()
{
    m_animation->setStartValue(QRect(0, 0, 0, height()));
    m_animation->setEndValue(QRect(0, 0, width(), height()));
}

void BatteryMeter::resizeEvent(QResizeEvent* event)
{
    Corvane::AbstractBatteryMeter::resizeEvent(event);
    setAnimationRange();
}

bool BatteryMeter::isChargingDrawn() const
{
    return isCharging() && (state() == 1 || state() == 3 || state() == 4);
}

// While charging is drawn, the body stays visible in both blink phases; otherwise it follows
// blinkState().
bool BatteryMeter::isBodyDrawn() const
{
    return blinkState() || isChargingDrawn();
}

// Tests isChargingDrawn() rather than isCharging(), so charging in a state that shows no band also
// ends the animation and its repaints.
void BatteryMeter::onChargingChanged()
{
    if (isChargingDrawn()) {
        if (m_animation->state() != QAbstractAnimation::Running)
            m_animation->start();
    } else {
        m_animation->stop();
    }
}

// With contents of 40 by 10 at the origin and a border of 1, b is 0 and the body first spans 0 to
// 38 by 0 to 8, so h is 9. The tip height 4 becomes 5, its width is 3, the body's right edge moves
// back to 35, and the tip starts at x 36, y 2.
void BatteryMeter::calculateBorderRects(QRect& body, QRect& tip) const
{
    const int b = borderWidth() / 2;
    const QRect contents = contentsRect();
    body.setCoords(contents.left() + b, contents.top() + b, contents.right() - b - 1, contents.bottom() - b - 1);
    const int h = body.bottom() - body.top() + 1;
    int tipHeight = int(float(h) * 0.4472136f);
    // Both heights must be odd or both even, or the tip could not sit exactly in the middle of the
    // body.
    if ((tipHeight + h) % 2 != 0)
        ++tipHeight;
    const int tipWidth = int(float(tipHeight) / 1.618034f);
    body.setRight(body.right() - tipWidth);
    tip = QRect(body.right() + 1, body.top() + (h - tipHeight) / 2, tipWidth, tipHeight);
}

// QRect's right() and bottom() name the last pixel inside, hence the + 1 on those sides. No line
// is drawn between body and tip, so they form one shape.
QPainterPath BatteryMeter::outlinePath(const QRect& body, const QRect& tip)
{
    QPainterPath path;
    path.moveTo(body.left(), body.top());
    path.lineTo(body.right() + 1, body.top());
    path.lineTo(tip.left(), tip.top());
    path.lineTo(tip.right() + 1, tip.top());
    path.lineTo(tip.right() + 1, tip.bottom() + 1);
    path.lineTo(tip.left(), tip.bottom() + 1);
    path.lineTo(body.right() + 1, body.bottom() + 1);
    path.lineTo(body.left(), body.bottom() + 1);
    path.closeSubpath();
    return path;
}

QStyleOptionProgressBar BatteryMeter::paintOption(QFont* font) const
{
    QStyleOptionProgressBar option;
    initStyleOption(&option);
    QFont labelFont = font ? *font : this->font();
    if (!isBodyDrawn())
        option.progress = 0;
    switch (state()) {
    case 0:
        option.progress = 0;
        option.text = QStringLiteral("?");
        option.textVisible = true;
        labelFont = this->font();
        labelFont.setWeight(QFont::Bold);
        break;
    case 6:
        option.progress = 0;
        option.textVisible = false;
        break;
    default:
        if (textMode() == RemainingTime) {
            // A font sized in pixels reports a point size of -1, and a size of 1 or less would not
            // stay positive.
            if (labelFont.pointSizeF() > 1)
                labelFont.setPointSizeF(labelFont.pointSizeF() - 1);
            option.fontMetrics = QFontMetrics(labelFont);
            option.text = formatRemainingTime(remainingTime());
        }
        break;
    }
    if (font)
        *font = labelFont;
    return option;
}

QFont BatteryMeter::labelFontInside(const QFont& font, const QString& text, const QRect& body)
{
    // The label stands on the body, centred on the whole meter; a font too
    // large for the body is made smaller until the label fits it.
    return Corvane::largestFittingFont(font, [&text, &body](const QFont& shown) {
        const QRectF ink = QFontMetricsF(shown).tightBoundingRect(text);
        // An inner body of 35 by 8 accepts ink up to 33 by 6.
        return ink.width() + 2 <= body.width() && ink.height() + 2 <= body.height();
    });
}

void BatteryMeter::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QRect body;
    QRect tip;
    calculateBorderRects(body, tip);

    if (borderWidth() > 0) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, borderWidth() > 1);
        painter.setPen(QPen(borderBrush(), borderWidth(), Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(outlinePath(body, tip));
        painter.restore();
    }

    // Everything else stays inside the battery.
    const int h0 = borderWidth() / 2;
    const int h1 = h0 + 1;
    QRect innerBody;
    // The fill must start beyond the pen's inner half: for a border of 3, h0 is 1 and h1 is 2. The
    // tip's left edge shifts by the same h0 as the body's right edge, so the inner shapes still
    // meet.
    innerBody.setCoords(body.left() + h1, body.top() + h1, body.right() - h0, body.bottom() - h0);
    QRect innerTip;
    innerTip.setCoords(tip.left() - h0, tip.top() + h1, tip.right() - h0, tip.bottom() - h0);
    painter.setClipPath(outlinePath(innerBody, innerTip));

    QFont font = painter.font();
    const QStyleOptionProgressBar option = paintOption(&font);
    if (option.textVisible)
        font = labelFontInside(font, option.text, innerBody);
    painter.setFont(font);
    switch (state()) {
    case 0:
        style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
        break;
    case 6: {
        style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
        QRect iconRect;
        iconRect.setCoords(innerBody.left(), innerBody.top() + 1, innerBody.right(), innerBody.bottom() - 2);
        style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this)
            .paint(&painter, iconRect, Qt::AlignCenter, QIcon::Normal, QIcon::Off);
        break;
    }
    default: {
        QStyleOptionProgressBar chunk = option;
        const int range = maximum() - minimum();
        // A value of 50 in a range of 0 to 100 makes a 40 pixel wide rectangle 20 wide; an empty
        // range gives 0 instead of dividing by zero.
        chunk.rect.setWidth(range == 0 ? 0
                                       : int(float(option.rect.width()) * float(value() - minimum()) / float(range)));
        style()->drawControl(QStyle::CE_ProgressBarGroove, &option, &painter, this);
        // The chunk's width comes from value(), not option.progress, so the blink phase must be
        // tested here too.
        if (isBodyDrawn())
            style()->drawPrimitive(QStyle::PE_IndicatorProgressChunk, &chunk, &painter, this);
        break;
    }
    }

    // The band goes over the chunk and the label comes last, so the band never covers the text.
    if (isChargingDrawn()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(chargingBrush());
        painter.drawRect(m_animation->currentValue().toRect());
    }
    if (option.textVisible)
        style()->drawControl(QStyle::CE_ProgressBarLabel, &option, &painter, this);
}

} // namespace Tessary
