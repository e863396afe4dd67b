/*
 * Steps a list view's current row by key or wheel and hands over to the base node at the ends. The
 * first, last, next and previous lookups find a row with visibleRow() and turn it into a model
 * index with index(). The key handler returns false to let the view move by itself, whereas the
 * wheel handler sets the current index and returns true. The position is read from the view each
 * time, so no copy of it has to be kept in step.
 */
#include "corvane/lib/core/navigator/widget/ListViewNavigator.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QListView>
#include <QWheelEvent>

namespace Corvane {

ListViewNavigator::ListViewNavigator(QListView* list)
    : NavigationNode(list)
{
    list->setFocusPolicy(Qt::StrongFocus);
}

QListView* ListViewNavigator::list() const
{
    return static_cast<QListView*>(widget());
}

int ListViewNavigator::rowCount() const
{
    QListView* view = list();
    QAbstractItemModel* model = view ? view->model() : nullptr;
    return model ? model->rowCount(view->rootIndex()) : 0;
}

QModelIndex ListViewNavigator::index(int row) const
{
    QListView* view = list();
    QAbstractItemModel* model = view ? view->model() : nullptr;
    if (!model)
        return QModelIndex();
    return model->index(row, view->modelColumn(), view->rootIndex());
}

// The first row from @p from on, walking by @p step, that the list shows;
// -1 or the row count when there is none.
int ListViewNavigator::visibleRow(int from, int step) const
{
    // With rows 0 and 1 of 5 hidden, a walk from 0 by 1 ends at 2; with all hidden it ends at 5,
    // or at -1 walking back. A start outside the rows comes back unchanged.
    QListView* view = list();
    const int count = rowCount();
    int row = from;
    while (view && row >= 0 && row < count && view->isRowHidden(row))
        row += step;
    return row;
}

QModelIndex ListViewNavigator::firstIndex() const
{
    return index(visibleRow(0, 1));
}

QModelIndex ListViewNavigator::lastIndex() const
{
    return index(visibleRow(lastRow(), -1));
}

bool ListViewNavigator::isFirstIndex(const QModelIndex& index) const
{
    // With every row hidden the first row is past the model, and only an
    // invalid index matches it.
    return index == firstIndex();
}

bool ListViewNavigator::isLastIndex(const QModelIndex& index) const
{
    return index == lastIndex();
}

QModelIndex ListViewNavigator::nextIndex(const QModelIndex& index) const
{
    // A row number has meaning only under its own parent, so an index from another branch than the
    // root is refused rather than stepped.
    if (!index.isValid() || !list() || index.parent() != list()->rootIndex())
        return QModelIndex();
    return this->index(visibleRow(index.row() + 1, 1));
}

QModelIndex ListViewNavigator::previousIndex(const QModelIndex& index) const
{
    if (!index.isValid() || !list() || index.parent() != list()->rootIndex())
        return QModelIndex();
    return this->index(visibleRow(index.row() - 1, -1));
}

bool ListViewNavigator::keyPressEvent(QKeyEvent* event)
{
    QListView* view = list();
    if (view) {
        const bool topToBottom = view->flow() == QListView::TopToBottom;
        const QModelIndex current = view->currentIndex();
        const int key = event->key();
        const int backKey = topToBottom ? Qt::Key_Up : Qt::Key_Left;
        const int forwardKey = topToBottom ? Qt::Key_Down : Qt::Key_Right;
        // The backward key's nibble comes first and the forward key's follows: 2 and 3 for Up and
        // Down, 0 and 1 for Left and Right.
        const int backNibble = topToBottom ? 2 : 0;
        // In an empty list the current and the first index are both invalid and so equal, which
        // passes the key on.
        if (key == backKey && (nibble(backNibble) & 4) && !isFirstIndex(current))
            return false;
        if (key == forwardKey && (nibble(backNibble + 1) & 4) && !isLastIndex(current))
            return false;
    }
    return NavigationNode::keyPressEvent(event);
}

bool ListViewNavigator::wheelEvent(QWheelEvent* event, Navigator::WheelDirection wheelDirection)
{
    QListView* view = list();
    const int delta = wheelDelta(event);
    const bool backward = delta < 0;
    // Nibbles 6 and 7 serve the vertical wheel, 4 and 5 the other one. Backward takes the lower of
    // the pair, and a delta of 0 counts as forward.
    const int first = wheelDirection == Navigator::Vertical ? 6 : 4;
    if (view && (nibble(backward ? first : first + 1) & 4)) {
        const QModelIndex current = view->currentIndex();
        const QModelIndex target = backward ? previousIndex(current) : nextIndex(current);
        if (target.isValid()) {
            view->setCurrentIndex(target);
            return true;
        }
    }
    return NavigationNode::wheelEvent(event, wheelDirection);
}

bool ListViewNavigator::focusInEvent(QFocusEvent* event, int focusCode)
{
    QListView* view = list();
    if (view) {
        const QModelIndex current = view->currentIndex();
        // A current row already under the root is kept, so entering the list again does not lose
        // the position.
        if (!current.isValid() || current.parent() != view->rootIndex()) {
            switch (focusCode & 0xF0) {
            case 0x10:
            case 0x30:
                view->setCurrentIndex(firstIndex());
                break;
            case 0x20:
            case 0x40:
                view->setCurrentIndex(lastIndex());
                break;
            default:
                break;
            }
        }
    }
    return NavigationNode::focusInEvent(event, focusCode);
}

} // namespace Corvane
