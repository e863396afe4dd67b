#include "corvane/lib/core/navigator/widget/SpinBoxNavigator.h"

#include <QAbstractSpinBox>
#include <QKeyEvent>
#include <QWheelEvent>

namespace Corvane {

SpinBoxNavigator::SpinBoxNavigator(QAbstractSpinBox* spinBox)
    : NavigationNode(spinBox)
{
}

QAbstractSpinBox* SpinBoxNavigator::spinBox() const
{
    return static_cast<QAbstractSpinBox*>(widget());
}

bool SpinBoxNavigator::keyPressEvent(QKeyEvent* event)
{
    QAbstractSpinBox* box = spinBox();
    const int index = keyNibble(event->key());
    if (box && !box->isReadOnly() && index >= 0 && (nibble(index) & 4))
        return false;
    return NavigationNode::keyPressEvent(event);
}

bool SpinBoxNavigator::wheelEvent(QWheelEvent* event, Navigator::WheelDirection wheelDirection)
{
    QAbstractSpinBox* box = spinBox();
    if (!box || box->isReadOnly())
        return NavigationNode::wheelEvent(event, wheelDirection);
    // The spin box's own wheel handling would take ten steps for the
    // Control modifier that every jog-wheel turn carries.
    box->stepBy(wheelDelta(event) > 0 ? 1 : -1);
    return true;
}

} // namespace Corvane
