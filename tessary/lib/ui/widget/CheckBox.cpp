/*
 * Extends Qt's check box in two event handlers: Return becomes a click, and the focus frame is
 * painted after Qt's drawing so that it lies on top.
 */
#include "tessary/lib/ui/widget/CheckBox.h"

#include "corvane/lib/ui/FocusFrame.h"

#include <QKeyEvent>
#include <QPainter>

namespace Tessary {

CheckBox::CheckBox(QWidget* parent)
    : QCheckBox(parent)
{
}

CheckBox::CheckBox(const QString& text, QWidget* parent)
    : QCheckBox(text, parent)
{
}

CheckBox::~CheckBox() = default;

void CheckBox::keyPressEvent(QKeyEvent* event)
{
    // The keypad's Enter is another key, Key_Enter, and goes to the base.
    if (event->key() == Qt::Key_Return) {
        click();
        event->accept();
        return;
    }
    QCheckBox::keyPressEvent(event);
}

void CheckBox::paintEvent(QPaintEvent* event)
{
    QCheckBox::paintEvent(event);
    QPainter painter(this);
    Corvane::drawFocusFrame(&painter, this);
}

} // namespace Tessary
