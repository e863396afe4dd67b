#pragma once
// Thread: GUI thread only.

#include "corvane/lib/core/navigator/NavigationNode.h"

#include <QModelIndex>

class QTreeView;

namespace Corvane {

/**
 * Lets the tree keep Left and Right (collapse, expand) whenever bit 4 of
 * their nibbles is set, and Up and Down until its top or bottom item. The
 * wheel walks the items the tree displays, expanded children included, and
 * reaches the base node only past the first or last one. Focus arriving by
 * a move leaves the current item as it is.
 */
class CORVANE_EXPORT TreeViewNavigator : public NavigationNode
{
public:
    /// Sets the tree's focus policy to Qt::StrongFocus.
    explicit TreeViewNavigator(QTreeView* tree);

    bool keyPressEvent(QKeyEvent* event) override;
    bool wheelEvent(QWheelEvent* event, Navigator::WheelDirection wheelDirection) override;

    QTreeView* tree() const;
    /// No displayed item above (below) @p index.
    bool isTopIndex(const QModelIndex& index) const;
    bool isBottomIndex(const QModelIndex& index) const;
    /// The item at the viewport's top left corner.
    QModelIndex topVisibleIndex() const;
    /// The lowest item wholly inside the viewport; invalid for a viewport
    /// 9 pixels high or less.
    QModelIndex bottomVisibleIndex() const;
    /// The very first and very last displayed items.
    QModelIndex topIndex() const;
    QModelIndex bottomIndex() const;
};

} // namespace Corvane
