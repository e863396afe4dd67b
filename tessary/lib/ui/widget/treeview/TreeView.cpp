#include "tessary/lib/ui/widget/treeview/TreeView.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>

namespace Tessary {

TreeView::TreeView(QWidget* parent)
    : RunningSelectionView<QTreeView>(parent)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollMode(ScrollPerPixel);
    setVerticalScrollMode(ScrollPerItem);
}

TreeView::~TreeView() = default;

QItemSelectionModel::SelectionFlags TreeView::selectionCommand(const QModelIndex& index, const QEvent* event) const
{
    QItemSelectionModel::SelectionFlags command;
    if (!ownCommand(event, &command))
        return QTreeView::selectionCommand(index, event);
    if (command != QItemSelectionModel::NoUpdate) {
        if (selectionBehavior() == SelectRows)
            command |= QItemSelectionModel::Rows;
        else if (selectionBehavior() == SelectColumns)
            command |= QItemSelectionModel::Columns;
    }
    return command;
}

void TreeView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Return) {
        QTreeView::keyPressEvent(event);
        return;
    }
    if (selectCurrent(event) && selectionMode() == SingleSelection)
        emit activated(currentIndex());
    event->accept();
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

} // namespace Tessary
