/*
 * Sorts a combo box's keys into three outcomes: false leaves Left or Right to an editable box's
 * text cursor, true marks Return as used up by opening the popup, and the rest takes the base
 * node's result.
 */
#include "corvane/lib/core/navigator/widget/ComboBoxNavigator.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>

namespace Corvane {

ComboBoxNavigator::ComboBoxNavigator(QComboBox* comboBox)
    : NavigationNode(comboBox)
{
}

QComboBox* ComboBoxNavigator::comboBox() const
{
    return static_cast<QComboBox*>(widget());
}

bool ComboBoxNavigator::keyPressEvent(QKeyEvent* event)
{
    QComboBox* box = comboBox();
    if (box) {
        QLineEdit* edit = box->isEditable() ? box->lineEdit() : nullptr;
        switch (event->key()) {
        case Qt::Key_Left:
            if (edit && edit->cursorPosition() != 0)
                return false;
            break;
        case Qt::Key_Right:
            // With the text "abc", positions 0 to 2 keep Right and position 3 passes it on.
            if (edit && edit->cursorPosition() != edit->text().length())
                return false;
            break;
        case Qt::Key_Return:
            box->showPopup();
            return true;
        default:
            break;
        }
    }
    return NavigationNode::keyPressEvent(event);
}

} // namespace Corvane
