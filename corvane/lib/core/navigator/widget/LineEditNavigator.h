#pragma once
// Thread: GUI thread only.

#include "corvane/lib/core/navigator/NavigationNode.h"

class QLineEdit;

namespace Corvane {

/**
 * A line edit keeps Left while its cursor can move left and Right while it
 * can move right, when bit 4 of that nibble is set and it is not read-only;
 * everything else goes to the base node.
 */
class CORVANE_EXPORT LineEditNavigator : public NavigationNode
{
public:
    explicit LineEditNavigator(QLineEdit* lineEdit);

    bool keyPressEvent(QKeyEvent* event) override;

    QLineEdit* lineEdit() const;
};

} // namespace Corvane
