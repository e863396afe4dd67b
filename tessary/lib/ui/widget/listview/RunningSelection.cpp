/*
 * Decides how key and wheel input changes the selection of an item view, using free functions that
 * keep no state between calls. command() turns an event into selection flags in the form
 * moveCurrent() expects, and moveCurrent() changes the current index with them. apply() then takes
 * both ends of a move and extends the selection or deselection over them. The mode is a plain
 * number: 0 leaves the selection alone, 1 selects and 2 deselects along the way.
 */
#include "tessary/lib/ui/widget/listview/RunningSelection.h"

#include "corvane/lib/core/Log.h"
#include "corvane/lib/ui/FocusFrame.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QStringList>
#include <QStyle>

namespace Tessary {
namespace RunningSelection {

namespace {

bool isMultiple(QAbstractItemView::SelectionMode mode)
{
    return mode == QAbstractItemView::MultiSelection || mode == QAbstractItemView::ExtendedSelection
        || mode == QAbstractItemView::ContiguousSelection;
}

} // namespace

// An invalid index gives row and column -1, a zero pointer and no text. The item's text is
// inserted last, so a "%1" inside it is not taken for a placeholder.
QString describe(const QModelIndex& index)
{
    return QStringLiteral("QModelIndex(%1, %2, 0x%3, %4)")
        .arg(index.row())
        .arg(index.column())
        .arg(quintptr(index.internalPointer()), 0, 16)
        .arg(index.data().toString());
}

// The result must be read together with handled: NoUpdate with handled true is a decision to leave
// the selection alone, while handled false means that no rule here covers the event.
QItemSelectionModel::SelectionFlags command(const QAbstractItemView* view, int mode, const QEvent* event,
                                            bool* handled)
{
    *handled = false;
    if (!event)
        return QItemSelectionModel::NoUpdate;
    bool isReturn = false;
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<const QKeyEvent*>(event)->key();
        isReturn = key == Qt::Key_Return;
        // Of the key presses, only Return and the four arrows are covered; Home, End and the page
        // keys stay unhandled.
        if (!isReturn && key != Qt::Key_Left && key != Qt::Key_Up && key != Qt::Key_Right && key != Qt::Key_Down)
            return QItemSelectionModel::NoUpdate;
    } else if (event->type() != QEvent::Wheel) {
        return QItemSelectionModel::NoUpdate;
    }
    const QAbstractItemView::SelectionMode selection = view->selectionMode();
    QItemSelectionModel::SelectionFlags result;
    switch (selection) {
    case QAbstractItemView::NoSelection:
        result = QItemSelectionModel::NoUpdate;
        break;
    case QAbstractItemView::SingleSelection:
        result = QItemSelectionModel::ClearAndSelect;
        break;
    case QAbstractItemView::MultiSelection:
    case QAbstractItemView::ExtendedSelection:
        // Return toggles the item here, so other selected items keep their state. The fall-through
        // is reached only by arrows and the wheel.
        if (isReturn) {
            result = QItemSelectionModel::Toggle;
            break;
        }
        Q_FALLTHROUGH();
    case QAbstractItemView::ContiguousSelection:
        // Only contiguous selection gets here with Return, and it replaces the selection with the
        // one item.
        if (isReturn) {
            result = QItemSelectionModel::ClearAndSelect;
            break;
        }
        switch (mode) {
        case 0:
            // Current stands for a move that leaves the selection alone. Plain NoUpdate would not
            // do, because moveCurrent() may refuse to move on it, depending on the style.
            result = QItemSelectionModel::Current;
            break;
        case 1:
            result = QItemSelectionModel::Select;
            break;
        case 2:
            result = QItemSelectionModel::Deselect;
            break;
        default:
            // An unknown mode returns before handled is set, so it counts as not covered.
            return QItemSelectionModel::NoUpdate;
        }
        break;
    }
    *handled = true;
    return result;
}

void moveCurrent(QAbstractItemView* view, const QModelIndex& from, const QModelIndex& to,
                 QItemSelectionModel::SelectionFlags command)
{
    // A disabled target is not skipped over; the current index simply stays where it is.
    if (!to.isValid() || to == from || !(to.flags() & Qt::ItemIsEnabled))
        return;
    // If the widget placed on the old cell has the focus, the view takes it back. The null check
    // is needed because indexWidget() is null for a cell without a widget, and two nulls would
    // compare equal.
    if (!view->hasFocus() && QApplication::focusWidget() && QApplication::focusWidget() == view->indexWidget(from))
        view->setFocus(Qt::OtherFocusReason);
    QItemSelectionModel* selection = view->selectionModel();
    if (!selection)
        return;
    // With NoUpdate the current index moves only if the style allows movement apart from the
    // selection.
    if (command == QItemSelectionModel::NoUpdate
        && !view->style()->styleHint(QStyle::SH_ItemView_MovementWithoutUpdatingSelection, nullptr, view))
        return;
    // Current is translated to NoUpdate only after the style check above, so this move happens
    // whatever the style says.
    if (command == QItemSelectionModel::Current)
        selection->setCurrentIndex(to, QItemSelectionModel::NoUpdate);
    else
        selection->setCurrentIndex(to, command);
}

void apply(QAbstractItemView* view, int mode, bool ignore, const QModelIndex& current, const QModelIndex& previous)
{
    CLOG(TRACE, "ui") << "hasFocus =" << view->hasFocus() << " ignore =" << ignore;
    if (ignore)
        return;
    // Without focus the selection stays as it is, so a current index changed from code while the
    // focus is elsewhere does not extend it.
    if (!view->hasFocus() || !isMultiple(view->selectionMode()) || !view->selectionModel())
        return;
    QItemSelectionModel* selection = view->selectionModel();
    QItemSelectionModel::SelectionFlags rows = QItemSelectionModel::NoUpdate;
    if (view->selectionBehavior() == QAbstractItemView::SelectRows)
        rows = QItemSelectionModel::Rows;
    // After a change of root, the previous index may lie in another branch, which must not be
    // touched.
    const bool previousUnderRoot = previous.isValid() && previous.parent() == view->rootIndex();
    // Moving from row 3 to row 4 in mode 1 leaves both selected. Including the previous item
    // brings in the one where the run began, and the isSelected() checks avoid needless selection
    // changes.
    if (mode == 1) {
        if (current.isValid() && !selection->isSelected(current))
            selection->select(current, QItemSelectionModel::Select | rows);
        if (previousUnderRoot && !selection->isSelected(previous))
            selection->select(previous, QItemSelectionModel::Select | rows);
    } else if (mode == 2) {
        if (current.isValid() && selection->isSelected(current))
            selection->select(current, QItemSelectionModel::Deselect | rows);
        if (previousUnderRoot && selection->isSelected(previous))
            selection->select(previous, QItemSelectionModel::Deselect | rows);
    }
}

void logFocus(const QAbstractItemView* view, const char* label)
{
    // Describing every selected index costs: only for a reader.
    if (!Corvane::Log::debugLinesOn("ui"))
        return;
    QStringList selected;
    // Without a selection model the list stays empty and is logged as "()".
    if (const QItemSelectionModel* selection = view->selectionModel()) {
        for (const QModelIndex& index : selection->selectedIndexes())
            selected.append(describe(index));
    }
    CLOG(DEBUG, "ui") << label << qUtf8Printable(describe(view->currentIndex())) << " selected ="
                      << qUtf8Printable(QLatin1Char('(') + selected.join(QStringLiteral(", ")) + QLatin1Char(')'));
}

void drawFocusFrame(QAbstractItemView* view)
{
    // Qt allows painting on a widget only during its paint event, so this must be called from the
    // view's paintEvent(). The frame follows the visible viewport, not the scrolled content.
    QPainter painter(view->viewport());
    Corvane::drawFocusFrame(&painter, view, view->viewport()->rect());
}

} // namespace RunningSelection
} // namespace Tessary
