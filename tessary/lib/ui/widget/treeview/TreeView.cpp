#include "tessary/lib/ui/widget/treeview/TreeView.h"

#include "tessary/lib/ui/widget/listview/RunningSelection.h"

#include "corvane/lib/core/Log.h"
#include "corvane/lib/ui/FocusFrame.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

namespace Tessary {

TreeView::TreeView(QWidget* parent)
    : QTreeView(parent)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollMode(ScrollPerPixel);
    setVerticalScrollMode(ScrollPerItem);
}

TreeView::~TreeView() = default;

void TreeView::setRunningSelectionMode(RunningSelectionMode mode)
{
    m_mode = mode;
    updateCurrentIndexRunningSelection(currentIndex(), QModelIndex());
}

void TreeView::setSelectionModel(QItemSelectionModel* selectionModel)
{
    if (QItemSelectionModel* old = this->selectionModel())
        disconnect(old, SIGNAL(currentChanged(QModelIndex,QModelIndex)), this,
                   SLOT(updateCurrentIndexRunningSelection(QModelIndex,QModelIndex)));
    QTreeView::setSelectionModel(selectionModel);
    if (selectionModel)
        connect(selectionModel, SIGNAL(currentChanged(QModelIndex,QModelIndex)), this,
                SLOT(updateCurrentIndexRunningSelection(QModelIndex,QModelIndex)));
}

void TreeView::updateCurrentIndexRunningSelection(const QModelIndex& current, const QModelIndex& previous)
{
    CLOG(TRACE, "ui") << "hasFocus =" << hasFocus() << " ignore =" << m_ignore;
    if (m_ignore)
        return;
    RunningSelection::apply(this, m_mode, current, previous);
}

void TreeView::moveCurrent(const QPersistentModelIndex& from, const QPersistentModelIndex& to, const QEvent* event)
{
    RunningSelection::moveCurrent(this, from, to, selectionCommand(to, event));
}

QItemSelectionModel::SelectionFlags TreeView::selectionCommand(const QModelIndex& index, const QEvent* event) const
{
    bool handled = false;
    QItemSelectionModel::SelectionFlags command = RunningSelection::command(this, m_mode, event, &handled);
    if (!handled)
        return QTreeView::selectionCommand(index, event);
    if (command != QItemSelectionModel::NoUpdate) {
        if (selectionBehavior() == SelectRows)
            command |= QItemSelectionModel::Rows;
        else if (selectionBehavior() == SelectColumns)
            command |= QItemSelectionModel::Columns;
    }
    return command;
}

bool TreeView::event(QEvent* event)
{
    if (event->type() == QEvent::Wheel) {
        wheelEvent(static_cast<QWheelEvent*>(event));
        event->accept();
        return true;
    }
    return QTreeView::event(event);
}

void TreeView::wheelEvent(QWheelEvent* event)
{
    const int delta = event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
    const QPersistentModelIndex from = currentIndex();
    moveCurrent(from, moveCursor(delta < 0 ? MoveUp : MoveDown, event->modifiers()), event);
    event->accept();
}

void TreeView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Return) {
        QTreeView::keyPressEvent(event);
        return;
    }
    if (QItemSelectionModel* selection = selectionModel()) {
        selection->select(currentIndex(), selectionCommand(currentIndex(), event));
        if (selectionMode() == SingleSelection)
            emit activated(currentIndex());
    }
    event->accept();
}

void TreeView::focusInEvent(QFocusEvent* event)
{
    m_ignore = true;
    QTreeView::focusInEvent(event);
    m_ignore = false;
    updateCurrentIndexRunningSelection(currentIndex(), QModelIndex());
}

// Sideways only as far as the entry's own name needs to be seen whole, and
// never past the entry's start: the names of the folders above it stay
// readable ("mmc", "data"), not cut to their last letters.
void TreeView::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    QTreeView::scrollTo(index, hint);
    resizeColumnToContents(0);
    QScrollBar* bar = horizontalScrollBar();
    const QRect cell = visualRect(index);
    if (!index.isValid() || !cell.isValid()) {
        bar->setValue(0);
        return;
    }
    const int start = cell.left() + bar->value() - indentation();
    const int end = cell.left() + bar->value() + sizeHintForIndex(index).width();
    bar->setValue(qBound(0, end - viewport()->width(), qMax(0, start)));
}

void TreeView::paintEvent(QPaintEvent* event)
{
    QTreeView::paintEvent(event);
    QPainter painter(viewport());
    Corvane::drawFocusFrame(&painter, this, viewport()->rect());
}

} // namespace Tessary
