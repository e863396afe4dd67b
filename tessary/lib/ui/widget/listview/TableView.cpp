/*
 * Turns wheel steps and arrow keys into moves of the current cell and keeps a size hint that
 * follows the rows. Both inputs go through moveCursor() to setCurrentIndex(), so the stop at the
 * last visible row holds for both. Return runs from keyPressEvent() through edit() to editCell(),
 * which waits for a dialog before it writes to the model. Changes of model, root or rows end in
 * enforceAutoAdjustHeight(), which measures again while the automatic height is on and leaves the
 * result in m_sizeHint.
 */
#include "tessary/lib/ui/widget/listview/TableView.h"

#include "tessary/lib/ui/dialog/KeyboardDialog.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QWheelEvent>

namespace Tessary {

TableView::TableView(QWidget* parent)
    : QTableView(parent)
{
}

TableView::~TableView() = default;

void TableView::adjustHeight()
{
    const QMargins margins = contentsMargins();
    // A hidden row measures 0 in the vertical header. With no margins, a header of 24 and three
    // rows of 30, the height is 24 + 90 = 114.
    int height = margins.top() + margins.bottom() + horizontalHeader()->height();
    if (QAbstractItemModel* source = model()) {
        const int rows = source->rowCount(rootIndex());
        for (int row = 0; row < rows; ++row)
            height += verticalHeader()->sectionSize(row);
    }
    m_sizeHint = QSize(QAbstractScrollArea::sizeHint().width(), height);
    updateGeometry();
    viewport()->resize(viewport()->width(), height);
}

void TableView::setAutoAdjustHeight(bool on)
{
    m_autoAdjustHeight = on;
    // The invalid size sends sizeHint() back to the answer of QTableView; when switching on,
    // adjustHeight() replaces the plain hint at once.
    m_sizeHint = on ? QAbstractScrollArea::sizeHint() : QSize(-1, -1);
    enforceAutoAdjustHeight();
}

void TableView::enforceAutoAdjustHeight()
{
    if (m_autoAdjustHeight)
        adjustHeight();
}

QSize TableView::sizeHint() const
{
    if (m_sizeHint.width() >= 0 && m_sizeHint.height() >= 0)
        return m_sizeHint;
    return QTableView::sizeHint();
}

QSize TableView::minimumSizeHint() const
{
    QSize hint = QTableView::minimumSizeHint();
    // A short table is not forced taller than its rows: a base minimum of 76 drops to 54 when 54
    // is enough.
    if (m_sizeHint != QSize(-1, -1)) {
        hint.setWidth(qMax(0, m_sizeHint.width()));
        hint.setHeight(qMin(hint.height(), m_sizeHint.height()));
    }
    return hint;
}

void TableView::setModel(QAbstractItemModel* model)
{
    // The same model must stop here, as the disconnect below also cuts the connections QTableView
    // itself made to this object.
    if (model == this->model())
        return;
    if (QAbstractItemModel* old = this->model())
        disconnect(old, nullptr, this, nullptr);
    QTableView::setModel(model);
    if (model) {
        connect(model, SIGNAL(headerDataChanged(Qt::Orientation,int,int)), this,
                SLOT(headerDataChanged(Qt::Orientation,int,int)));
        // Insertions need no connection here, since QAbstractItemView already calls the
        // rowsInserted() override.
        connect(model, SIGNAL(rowsRemoved(QModelIndex,int,int)), this, SLOT(enforceAutoAdjustHeight()));
        connect(model, SIGNAL(modelReset()), this, SLOT(enforceAutoAdjustHeight()));
    }
    enforceAutoAdjustHeight();
}

void TableView::setRootIndex(const QModelIndex& index)
{
    QTableView::setRootIndex(index);
    enforceAutoAdjustHeight();
}

void TableView::rowsInserted(const QModelIndex& parent, int start, int end)
{
    QTableView::rowsInserted(parent, start, end);
    enforceAutoAdjustHeight();
}

void TableView::headerDataChanged(Qt::Orientation orientation, int, int)
{
    if (orientation == Qt::Vertical)
        enforceAutoAdjustHeight();
}

bool TableView::event(QEvent* event)
{
    if (event->type() == QEvent::Wheel) {
        wheelEvent(static_cast<QWheelEvent*>(event));
        event->accept();
        return true;
    }
    return QTableView::event(event);
}

bool TableView::viewportEvent(QEvent* event)
{
    // Wheel events over the cells arrive through the viewport, so they are caught here as well as
    // in event().
    if (event->type() == QEvent::Wheel) {
        wheelEvent(static_cast<QWheelEvent*>(event));
        event->accept();
        return true;
    }
    return QTableView::viewportEvent(event);
}

void TableView::wheelEvent(QWheelEvent* event)
{
    event->accept();
    // The horizontal angle counts when the vertical one is 0. The size is ignored: -120 and -240
    // both move a single step back.
    const int delta = event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
    if (delta == 0)
        return;
    const bool rows = selectionBehavior() == SelectRows;
    const CursorAction action = delta < 0 ? (rows ? MoveUp : MoveLeft) : (rows ? MoveDown : MoveRight);
    setCurrentIndex(moveCursor(action, event->modifiers()));
}

void TableView::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
        // NoEditTriggers together with the key event is how edit() recognises this call.
        if (state() != EditingState && currentIndex().isValid()) {
            edit(currentIndex(), NoEditTriggers, event);
            event->accept();
            return;
        }
        break;
    case Qt::Key_Left:
        setCurrentIndex(moveCursor(MoveLeft, event->modifiers()));
        event->accept();
        return;
    case Qt::Key_Up:
        setCurrentIndex(moveCursor(MoveUp, event->modifiers()));
        event->accept();
        return;
    case Qt::Key_Right:
        setCurrentIndex(moveCursor(MoveRight, event->modifiers()));
        event->accept();
        return;
    case Qt::Key_Down:
        setCurrentIndex(moveCursor(MoveDown, event->modifiers()));
        event->accept();
        return;
    default:
        break;
    }
    QTableView::keyPressEvent(event);
}

QModelIndex TableView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    if (action == MoveDown && model()) {
        const QModelIndex current = currentIndex();
        // Of 5 rows with the last one hidden, this ends at 3, and Down on row 3 returns the same
        // cell. With no visible row it ends at -1, which no valid index matches.
        int last = model()->rowCount(rootIndex()) - 1;
        while (last >= 0 && isRowHidden(last))
            --last;
        if (current.isValid() && current.row() == last)
            return current;
    }
    return QTableView::moveCursor(action, modifiers);
}

bool TableView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    if (trigger == NoEditTriggers && event && event->type() == QEvent::KeyPress
        && (index.flags() & Qt::ItemIsEditable)) {
        editCell(index);
        // No editor has opened in the cell, as the dialog has already finished the edit.
        return false;
    }
    return QTableView::edit(index, trigger, event);
}

void TableView::editCell(const QModelIndex& index)
{
    KeyboardDialog dialog;
    // The text is read in its display form but written back under EditRole, so setData() of the
    // model has to understand that form.
    dialog.setText(index.data(Qt::DisplayRole).toString());
    // The model may go while the dialog waits.
    const QPersistentModelIndex cell(index);
    if (dialog.popup() == 1 && cell.isValid() && model())
        model()->setData(cell, dialog.text(), Qt::EditRole);
}

} // namespace Tessary
