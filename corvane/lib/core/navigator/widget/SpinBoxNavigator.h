#pragma once
// Thread: GUI thread only.

#include "corvane/lib/core/navigator/NavigationNode.h"

class QAbstractSpinBox;

namespace Corvane {

/**
 * An editable spin box keeps each arrow whose nibble has bit 4 set (Left
 * and Right move its text cursor, Up and Down step its value) and steps by
 * exactly one step per wheel turn, whatever modifiers the turn carries. A
 * read-only spin box leaves arrows and wheel to the base node.
 */
class CORVANE_EXPORT SpinBoxNavigator : public NavigationNode
{
public:
    explicit SpinBoxNavigator(QAbstractSpinBox* spinBox);

    bool keyPressEvent(QKeyEvent* event) override;
    /// Steps down for a delta of 0 or less.
    bool wheelEvent(QWheelEvent* event, Navigator::WheelDirection wheelDirection) override;

    QAbstractSpinBox* spinBox() const;
};

} // namespace Corvane
