#pragma once
// Thread: GUI thread only.

#include "tessary/TessaryExport.h"

#include <QAbstractItemView>
#include <QFocusEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QListView>
#include <QPersistentModelIndex>
#include <QWheelEvent>

#include <type_traits>

namespace Tessary {
namespace RunningSelection {

// What the list and tree views share: the selection command of a key or
// wheel event, the move of the current item, and the running selection.

/// The command for Return, an arrow key or a wheel event under the view's
/// selection mode and @p mode; @p handled is false for any other event,
/// which gets the standard answer.
TESSARY_EXPORT QItemSelectionModel::SelectionFlags command(const QAbstractItemView* view, int mode,
                                                           const QEvent* event, bool* handled);

/// Makes @p to current with @p command: nothing for an invalid, unchanged
/// or disabled target; a NoUpdate command moves only where the style lets
/// the current item move without the selection.
TESSARY_EXPORT void moveCurrent(QAbstractItemView* view, const QModelIndex& from, const QModelIndex& to,
                                QItemSelectionModel::SelectionFlags command);

/// Selects or deselects @p current and @p previous (when it lies under the
/// root) by @p mode, in a focused view with a multiple selection mode;
/// nothing while @p ignore is set.
TESSARY_EXPORT void apply(QAbstractItemView* view, int mode, bool ignore, const QModelIndex& current,
                          const QModelIndex& previous);

/// Frames the viewport of @p view while it has the focus.
TESSARY_EXPORT void drawFocusFrame(QAbstractItemView* view);

/// @p index as the log shows it: row, column, internal pointer, text.
TESSARY_EXPORT QString describe(const QModelIndex& index);

/// Logs @p label ("in  current =", "out current =") with the current index
/// of @p view and " selected =" with its selected indexes (logger "ui",
/// debug level).
TESSARY_EXPORT void logFocus(const QAbstractItemView* view, const char* label);

} // namespace RunningSelection

/**
 * A view for keys and the jog wheel on the Qt item view @p View (a list or
 * a tree): the wheel moves the current item and never scrolls, the running
 * selection mode selects or deselects every item the current item passes
 * over in a multi-selection view, items without ItemIsEnabled never become
 * current, and the focused view is framed on its viewport.
 *
 * The class built on it names the mode's values and has the slot
 * updateCurrentIndexRunningSelection(QModelIndex,QModelIndex), which calls
 * applyRunningSelection(); the selection model's currentChanged() is
 * connected to that slot.
 */
template <class View>
class RunningSelectionView : public View
{
public:
    using View::View;

    /// Makes @p to current with the selection command of @p event.
    void moveCurrent(const QPersistentModelIndex& from, const QPersistentModelIndex& to, const QEvent* event)
    {
        RunningSelection::moveCurrent(this, from, to, this->selectionCommand(to, event));
    }

    void setSelectionModel(QItemSelectionModel* selectionModel) override
    {
        if (QItemSelectionModel* old = this->selectionModel())
            QObject::disconnect(old, SIGNAL(currentChanged(QModelIndex,QModelIndex)), this,
                                SLOT(updateCurrentIndexRunningSelection(QModelIndex,QModelIndex)));
        View::setSelectionModel(selectionModel);
        if (selectionModel)
            QObject::connect(selectionModel, SIGNAL(currentChanged(QModelIndex,QModelIndex)), this,
                             SLOT(updateCurrentIndexRunningSelection(QModelIndex,QModelIndex)));
    }

protected:
    using CursorAction = typename View::CursorAction;

    int runningMode() const { return m_mode; }
    /// Sets the running selection mode and applies it to the current item.
    void setRunningMode(int mode)
    {
        m_mode = mode;
        applyRunningSelection(this->currentIndex(), QModelIndex());
    }

    void applyRunningSelection(const QModelIndex& current, const QModelIndex& previous)
    {
        RunningSelection::apply(this, m_mode, m_ignore, current, previous);
    }

    /// The command of Return, an arrow key or a wheel event (see
    /// RunningSelection::command); false for any other event.
    bool ownCommand(const QEvent* event, QItemSelectionModel::SelectionFlags* command) const
    {
        bool handled = false;
        *command = RunningSelection::command(this, m_mode, event, &handled);
        return handled;
    }

    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event = nullptr) const override
    {
        QItemSelectionModel::SelectionFlags command;
        return ownCommand(event, &command) ? command : View::selectionCommand(index, event);
    }

    /// Moves the current item as @p action says, with the selection
    /// command of @p event.
    void moveCurrentBy(CursorAction action, const QInputEvent* event)
    {
        const QPersistentModelIndex from = this->currentIndex();
        moveCurrent(from, this->moveCursor(action, event->modifiers()), event);
    }

    /// Selects the current item with the command of @p event (Return);
    /// false when there is no selection model.
    bool selectCurrent(const QKeyEvent* event)
    {
        QItemSelectionModel* selection = this->selectionModel();
        if (!selection)
            return false;
        selection->select(this->currentIndex(), this->selectionCommand(this->currentIndex(), event));
        return true;
    }

    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::Wheel) {
            // The wheel moves the current item; the scroll bars never scroll.
            wheelEvent(static_cast<QWheelEvent*>(event));
            event->accept();
            return true;
        }
        return View::event(event);
    }

    /// A step back moves to the previous item, any other step to the next
    /// one: up and down, or left and right in a list that flows sideways.
    void wheelEvent(QWheelEvent* event) override
    {
        const QPoint angle = event->angleDelta();
        const bool back = (angle.y() != 0 ? angle.y() : angle.x()) < 0;
        bool sideways = false;
        if constexpr (std::is_base_of<QListView, View>::value)
            sideways = this->flow() != QListView::TopToBottom;
        if (sideways)
            moveCurrentBy(back ? View::MoveLeft : View::MoveRight, event);
        else
            moveCurrentBy(back ? View::MoveUp : View::MoveDown, event);
        event->accept();
    }

    /// The standard focus handling may move the current item: that move
    /// selects nothing; the mode then applies to the current item alone.
    void focusInEvent(QFocusEvent* event) override
    {
        RunningSelection::logFocus(this, "in  current =");
        m_ignore = true;
        View::focusInEvent(event);
        m_ignore = false;
        applyRunningSelection(this->currentIndex(), QModelIndex());
        RunningSelection::logFocus(this, "out current =");
    }

    /// The view as drawn, framed on its viewport while it has the focus.
    void paintEvent(QPaintEvent* event) override
    {
        View::paintEvent(event);
        RunningSelection::drawFocusFrame(this);
    }

private:
    int m_mode = 0;
    bool m_ignore = false;
};

} // namespace Tessary
