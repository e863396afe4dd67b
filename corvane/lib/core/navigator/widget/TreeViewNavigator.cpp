/*
 * Decides for a tree view which arrow keys and wheel turns stay inside it and which go on to the
 * base node. For a key it only asks whether the current item is at an edge and leaves the moving
 * to the tree; for the wheel it moves the current item itself, one displayed item per event. The
 * edge tests rest on the view's indexAbove() and indexBelow(), so they go by what is expanded now,
 * not by the model's structure.
 */
#include "corvane/lib/core/navigator/widget/TreeViewNavigator.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QTreeView>
#include <QWheelEvent>

#include <cmath>

namespace Corvane {

TreeViewNavigator::TreeViewNavigator(QTreeView* tree)
    : NavigationNode(tree)
{
    tree->setFocusPolicy(Qt::StrongFocus);
}

QTreeView* TreeViewNavigator::tree() const
{
    return static_cast<QTreeView*>(widget());
}

bool TreeViewNavigator::isTopIndex(const QModelIndex& index) const
{
    // An invalid index has nothing above or below it, so without a current item both edge tests
    // hold and Up and Down go to the base node.
    return !tree() || !tree()->indexAbove(index).isValid();
}

bool TreeViewNavigator::isBottomIndex(const QModelIndex& index) const
{
    return !tree() || !tree()->indexBelow(index).isValid();
}

QModelIndex TreeViewNavigator::topVisibleIndex() const
{
    return tree() ? tree()->indexAt(QPoint(0, 0)) : QModelIndex();
}

// Probes the viewport from its bottom line upward and downward in halving
// steps until the step is spent, keeping the last item met.
QModelIndex TreeViewNavigator::bottomVisibleIndex() const
{
    QTreeView* view = tree();
    if (!view)
        return QModelIndex();
    const int height = view->viewport()->height();
    if (height <= 9)
        return QModelIndex();
    QModelIndex found;
    int y = height - 1;
    for (int i = 1; y > 10; ++i) {
        // With a 100 pixel viewport and four 20 pixel rows, y = 99 meets nothing and drops by 50
        // to 49, the third row; it then rises by 12 to 61, the fourth row, which is the tree's
        // last and ends the search.
        const int step = int(std::lround(y / std::pow(2.0, i)));
        if (step <= 0)
            break;
        const QModelIndex index = view->indexAt(QPoint(0, y));
        if (!index.isValid()) {
            y -= step;
            continue;
        }
        found = index;
        if (isBottomIndex(index))
            return index;
        if (view->visualRect(index).bottom() >= height)
            return view->indexAbove(index);
        y += step;
    }
    return found;
}

QModelIndex TreeViewNavigator::topIndex() const
{
    QTreeView* view = tree();
    QModelIndex index = topVisibleIndex();
    if (!view || !index.isValid())
        return index;
    // Climbing to the top-level ancestor first spares the walk below the items in between. It
    // stops under the root index, since anything higher is outside what the view shows.
    while (index.parent().isValid() && index.parent() != view->rootIndex())
        index = index.parent();
    for (QModelIndex above = view->indexAbove(index); above.isValid(); above = view->indexAbove(index))
        index = above;
    return index;
}

QModelIndex TreeViewNavigator::bottomIndex() const
{
    QTreeView* view = tree();
    QModelIndex index = bottomVisibleIndex();
    if (!view || !index.isValid())
        return index;
    for (QModelIndex below = view->indexBelow(index); below.isValid(); below = view->indexBelow(index))
        index = below;
    return index;
}

bool TreeViewNavigator::keyPressEvent(QKeyEvent* event)
{
    // Left and Right stay with the tree to collapse and expand; Up and
    // Down until its top and bottom item.
    QTreeView* view = tree();
    const int index = keyNibble(event->key());
    if (view && index >= 0 && (nibble(index) & 4)) {
        const QModelIndex current = view->currentIndex();
        if (index == Navigator::Left || index == Navigator::Right)
            return false;
        // Left and Right have returned by here, so whatever is not Up is tested against the
        // bottom.
        if (index == Navigator::Up ? !isTopIndex(current) : !isBottomIndex(current))
            return false;
    }
    return NavigationNode::keyPressEvent(event);
}

bool TreeViewNavigator::wheelEvent(QWheelEvent* event, Navigator::WheelDirection wheelDirection)
{
    QTreeView* view = tree();
    if (view) {
        const int delta = wheelDelta(event);
        const QModelIndex current = view->currentIndex();
        // A delta of 0 counts as downward.
        const QModelIndex target = delta < 0 ? view->indexAbove(current) : view->indexBelow(current);
        if (current.isValid() && target.isValid()) {
            view->setCurrentIndex(target);
            return true;
        }
    }
    return NavigationNode::wheelEvent(event, wheelDirection);
}

} // namespace Corvane
