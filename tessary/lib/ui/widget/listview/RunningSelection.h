#pragma once
// Thread: GUI thread only.

#include <QItemSelectionModel>

class QAbstractItemView;
class QEvent;
class QModelIndex;

namespace Tessary {
namespace RunningSelection {

// What the list and tree views share: the selection command of a key or
// wheel event, the move of the current item, and the running selection.

/// The command for Return, an arrow key or a wheel event under the view's
/// selection mode and @p mode; @p handled is false for any other event,
/// which gets the standard answer.
QItemSelectionModel::SelectionFlags command(const QAbstractItemView* view, int mode, const QEvent* event,
                                            bool* handled);

/// Makes @p to current with @p command: nothing for an invalid, unchanged
/// or disabled target; a NoUpdate command moves only where the style lets
/// the current item move without the selection.
void moveCurrent(QAbstractItemView* view, const QModelIndex& from, const QModelIndex& to,
                 QItemSelectionModel::SelectionFlags command);

/// Selects or deselects @p current and @p previous (when it lies under the
/// root) by @p mode, in a focused view with a multiple selection mode.
void apply(QAbstractItemView* view, int mode, const QModelIndex& current, const QModelIndex& previous);

} // namespace RunningSelection
} // namespace Tessary
