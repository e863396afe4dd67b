#pragma once
// Thread: GUI thread only.

#include "corvane/lib/core/navigator/NavigationNode.h"

class QComboBox;

namespace Corvane {

/**
 * Return opens the combo box's popup; an editable combo box keeps Left and
 * Right while its text cursor can move that way. The policy word is not
 * consulted.
 */
class CORVANE_EXPORT ComboBoxNavigator : public NavigationNode
{
public:
    explicit ComboBoxNavigator(QComboBox* comboBox);

    bool keyPressEvent(QKeyEvent* event) override;

    QComboBox* comboBox() const;
};

} // namespace Corvane
