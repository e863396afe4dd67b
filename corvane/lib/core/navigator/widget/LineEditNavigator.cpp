/*
 * Decides for each key press whether a line edit's cursor still has room to move, returning false
 * if so and the base node's answer otherwise.
 */
#include "corvane/lib/core/navigator/widget/LineEditNavigator.h"

#include "corvane/lib/core/Easylogging.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace Corvane {

LineEditNavigator::LineEditNavigator(QLineEdit* lineEdit)
    : NavigationNode(lineEdit)
{
}

QLineEdit* LineEditNavigator::lineEdit() const
{
    return static_cast<QLineEdit*>(widget());
}

bool LineEditNavigator::keyPressEvent(QKeyEvent* event)
{
    QLineEdit* edit = lineEdit();
    if (edit) {
        CLOG(TRACE, "core-navigator") << "key =" << event->key() << " lineEdit =" << static_cast<void*>(edit)
                                      << " isReadOnly =" << edit->isReadOnly() << " cursor =" << edit->cursorPosition();
        if (!edit->isReadOnly()) {
            // Nibble 0 governs Left and nibble 1 Right. With the text "abc", Left is kept at
            // positions 1 to 3 and passed on at 0.
            if (event->key() == Qt::Key_Left && (nibble(0) & 4) && edit->cursorPosition() > 0)
                return false;
            if (event->key() == Qt::Key_Right && (nibble(1) & 4) && edit->cursorPosition() < edit->text().length())
                return false;
        }
    }
    return NavigationNode::keyPressEvent(event);
}

} // namespace Corvane
