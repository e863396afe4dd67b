#pragma once
// Thread: GUI thread only.

#include "corvane/lib/core/navigator/NavigationNode.h"

#include <QModelIndex>

class QListView;

namespace Corvane {

/**
 * Lets the arrow keys along the list's flow and the wheel step the list's
 * current row (bit 4 of the nibble), and hands the event to the base node
 * only at the first or last visible row. Rows are those of the list's model
 * column under its root index; hidden rows do not count as first or last
 * and are stepped over by the wheel.
 */
class CORVANE_EXPORT ListViewNavigator : public NavigationNode
{
public:
    /// Sets the list's focus policy to Qt::StrongFocus.
    explicit ListViewNavigator(QListView* list);

    bool keyPressEvent(QKeyEvent* event) override;
    bool wheelEvent(QWheelEvent* event, Navigator::WheelDirection wheelDirection) override;
    /// Entered by a move without a current row under the root: the first
    /// visible row when moving right or down, the last moving left or up.
    bool focusInEvent(QFocusEvent* event, int focusCode) override;

    QListView* list() const;
    int rowCount() const;
    int lastRow() const { return rowCount() - 1; }
    QModelIndex index(int row) const;
    /// The first (last) row the list does not hide; invalid when all are.
    QModelIndex firstIndex() const;
    QModelIndex lastIndex() const;
    bool isFirstIndex(const QModelIndex& index) const;
    bool isLastIndex(const QModelIndex& index) const;
    /// The next (previous) row the list does not hide; invalid past the end.
    QModelIndex nextIndex(const QModelIndex& index) const;
    QModelIndex previousIndex(const QModelIndex& index) const;

private:
    int visibleRow(int from, int step) const;
};

} // namespace Corvane
