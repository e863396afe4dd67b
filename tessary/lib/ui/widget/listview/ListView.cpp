/*
 * Translates key presses into cursor moves and activation for a list. Movement keys share one path
 * through moveCurrentBy(), while Return leaves the switch early. QListView's own key handling is
 * not called, so a key missing from the switch has no effect in the list.
 */
#include "tessary/lib/ui/widget/listview/ListView.h"

#include <QKeyEvent>

namespace Tessary {

ListView::ListView(QWidget* parent)
    : RunningSelectionView<QListView>(parent)
{
}

ListView::~ListView() = default;

void ListView::keyPressEvent(QKeyEvent* event)
{
    CursorAction action;
    switch (event->key()) {
    case Qt::Key_Home:
        action = MoveHome;
        break;
    case Qt::Key_End:
        action = MoveEnd;
        break;
    case Qt::Key_Left:
        action = MoveLeft;
        break;
    case Qt::Key_Up:
        action = MoveUp;
        break;
    case Qt::Key_Right:
        action = MoveRight;
        break;
    case Qt::Key_Down:
        action = MoveDown;
        break;
    case Qt::Key_PageUp:
        action = MovePageUp;
        break;
    case Qt::Key_PageDown:
        action = MovePageDown;
        break;
    case Qt::Key_Return:
        // If selectCurrent() reports false, activated() is not emitted, yet the key still counts
        // as used.
        if (selectCurrent(event))
            emit activated(currentIndex());
        event->accept();
        return;
    default:
        // An ignored key event is passed on to the parent widget.
        event->ignore();
        return;
    }
    moveCurrentBy(action, event);
    event->accept();
}

} // namespace Tessary
