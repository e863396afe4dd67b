#include "tessary/lib/ui/widget/listview/ListView.h"

#include "tessary/lib/ui/widget/listview/RunningSelection.h"

#include "corvane/lib/core/Log.h"
#include "corvane/lib/ui/FocusFrame.h"

#include <QKeyEvent>
#include <QPainter>
#include <QWheelEvent>

namespace Tessary {

ListView::ListView(QWidget* parent)
    : QListView(parent)
{
}

ListView::~ListView() = default;

void ListView::setRunningSelectionMode(RunningSelectionMode mode)
{
    m_mode = mode;
    updateCurrentIndexRunningSelection(currentIndex(), QModelIndex());
}

void ListView::setSelectionModel(QItemSelectionModel* selectionModel)
{
    if (QItemSelectionModel* old = this->selectionModel())
        disconnect(old, SIGNAL(currentChanged(QModelIndex,QModelIndex)), this,
                   SLOT(updateCurrentIndexRunningSelection(QModelIndex,QModelIndex)));
    QListView::setSelectionModel(selectionModel);
    if (selectionModel)
        connect(selectionModel, SIGNAL(currentChanged(QModelIndex,QModelIndex)), this,
                SLOT(updateCurrentIndexRunningSelection(QModelIndex,QModelIndex)));
}

void ListView::updateCurrentIndexRunningSelection(const QModelIndex& current, const QModelIndex& previous)
{
    CLOG(TRACE, "ui") << "hasFocus =" << hasFocus() << " ignore =" << m_ignore;
    if (m_ignore)
        return;
    RunningSelection::apply(this, m_mode, current, previous);
}

void ListView::moveCurrent(const QPersistentModelIndex& from, const QPersistentModelIndex& to, const QEvent* event)
{
    RunningSelection::moveCurrent(this, from, to, selectionCommand(to, event));
}

QItemSelectionModel::SelectionFlags ListView::selectionCommand(const QModelIndex& index, const QEvent* event) const
{
    bool handled = false;
    const QItemSelectionModel::SelectionFlags command = RunningSelection::command(this, m_mode, event, &handled);
    return handled ? command : QListView::selectionCommand(index, event);
}

bool ListView::event(QEvent* event)
{
    if (event->type() == QEvent::Wheel) {
        // The wheel moves the current item; the scroll bars never scroll.
        wheelEvent(static_cast<QWheelEvent*>(event));
        event->accept();
        return true;
    }
    return QListView::event(event);
}

void ListView::wheelEvent(QWheelEvent* event)
{
    const int delta = event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
    const bool topToBottom = flow() == QListView::TopToBottom;
    CursorAction action;
    if (delta < 0)
        action = topToBottom ? MoveUp : MoveLeft;
    else
        action = topToBottom ? MoveDown : MoveRight;
    const QPersistentModelIndex from = currentIndex();
    moveCurrent(from, moveCursor(action, event->modifiers()), event);
    event->accept();
}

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
        if (QItemSelectionModel* selection = selectionModel()) {
            selection->select(currentIndex(), selectionCommand(currentIndex(), event));
            emit activated(currentIndex());
        }
        event->accept();
        return;
    default:
        event->ignore();
        return;
    }
    const QPersistentModelIndex from = currentIndex();
    moveCurrent(from, moveCursor(action, event->modifiers()), event);
    event->accept();
}

void ListView::focusInEvent(QFocusEvent* event)
{
    m_ignore = true;
    QListView::focusInEvent(event);
    m_ignore = false;
    updateCurrentIndexRunningSelection(currentIndex(), QModelIndex());
}

void ListView::paintEvent(QPaintEvent* event)
{
    QListView::paintEvent(event);
    QPainter painter(viewport());
    Corvane::drawFocusFrame(&painter, this, viewport()->rect());
}

} // namespace Tessary
