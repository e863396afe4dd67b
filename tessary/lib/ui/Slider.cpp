/*
 * Adds an editable mode to the slider, held in one flag. Keys, mouse and focus loss change it
 * through setEditable(), which tells listeners, then restyles and repaints; paintEvent() reads the
 * flag for the background. The arrow keys step the value in either mode.
 */
#include "Slider.h"

#include "corvane/lib/ui/FocusFrame.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyle>

namespace Tessary {

Slider::Slider(QWidget* parent)
    : QSlider(parent)
{
}

Slider::Slider(Qt::Orientation orientation, QWidget* parent)
    : QSlider(orientation, parent)
{
}

Slider::~Slider() = default;

bool Slider::isEditable() const
{
    return m_editable;
}

void Slider::setEditable(bool editable)
{
    m_editable = editable;
    // Listeners run before the restyling. Each loss of focus emits this as well, even if the
    // slider was not editable.
    emit editableChanged(editable);
    // Rules on the property are matched at polish time.
    style()->unpolish(this);
    style()->polish(this);
    update();
}

void Slider::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        if (!m_editable) {
            // Not ours: Escape is the back key of the screen.
            event->ignore();
            return;
        }
        setEditable(false);
        break;
    case Qt::Key_Return:
        setEditable(!m_editable);
        break;
    case Qt::Key_Left:
    case Qt::Key_Down:
        // The step is held within the range: at the minimum the value stays, and the key is still
        // accepted.
        triggerAction(SliderSingleStepSub);
        break;
    case Qt::Key_Up:
    case Qt::Key_Right:
        triggerAction(SliderSingleStepAdd);
        break;
    default:
        QSlider::keyPressEvent(event);
        // Returns past accept() below, so the base's own decision to take or pass on the key
        // stands.
        return;
    }
    event->accept();
}

void Slider::focusOutEvent(QFocusEvent* event)
{
    setEditable(false);
    QSlider::focusOutEvent(event);
}

void Slider::paintEvent(QPaintEvent* event)
{
    if (m_editable) {
        // The inner block ends this painter before the base paints, as a widget takes one active
        // painter at a time.
        QPainter background(this);
        background.fillRect(rect(), palette().color(QPalette::Active, QPalette::Highlight));
    }
    QSlider::paintEvent(event);
    QPainter painter(this);
    Corvane::drawFocusFrame(&painter, this);
}

void Slider::mousePressEvent(QMouseEvent* event)
{
    if (!m_editable)
        setEditable(true);
    QSlider::mousePressEvent(event);
}

} // namespace Tessary
