/*
 * Shows a list of recent texts and lets the user pick or remove one. The view's current index is
 * the one state everything follows: currentString() reads it, onRemove() drops its row, and each
 * change of it updates whether "Remove" is visible.
 */
#include "tessary/plugins/otdrapplet/RecentListDialog.h"

#include "corvane/lib/applet/system/RecentStringListModel.h"
#include "corvane/lib/ui/ActionTable.h"

#include <QAction>
#include <QListView>

namespace Tessary {

RecentListDialog::RecentListDialog(Corvane::RecentStringListModel* model)
    : ListViewDialog(model, AcceptCancel)
{
}

RecentListDialog::RecentListDialog(const QString& title, Corvane::RecentStringListModel* model)
    : ListViewDialog(title, model, AcceptCancel)
{
}

RecentListDialog::~RecentListDialog() = default;

QString RecentListDialog::currentString() const
{
    return view()->currentIndex().data(Qt::DisplayRole).toString();
}

void RecentListDialog::setup()
{
    ListViewDialog::setup();
    m_removeAction = actions(0)->add(QStringLiteral("Remove"), this, SLOT(onRemove()));
    if (QItemSelectionModel* selection = view()->selectionModel()) {
        // Moving through the list updates the key through this signal; activate() and onRemove()
        // also update it themselves.
        connect(selection, SIGNAL(currentChanged(QModelIndex,QModelIndex)), this, SLOT(updateRemoveAction()));
    }
}

void RecentListDialog::activate()
{
    // Row 0 is made current at each activation, so an earlier choice is not kept. An empty list is
    // left without a current entry.
    if (QAbstractItemModel* model = view()->model()) {
        if (model->rowCount() > 0)
            view()->setCurrentIndex(model->index(0, 0));
    }
    ListViewDialog::activate();
    updateRemoveAction();
}

void RecentListDialog::onRemove()
{
    const QModelIndex current = view()->currentIndex();
    if (!current.isValid() || !view()->model())
        return;
    // Removes the row from the model itself, so cancelling the dialog does not bring the entry
    // back.
    view()->model()->removeRows(current.row(), 1);
    // The view moves its current index itself; an emptied list has none.
    updateRemoveAction();
}

void RecentListDialog::updateRemoveAction()
{
    // The action is null until setup() has added it.
    if (m_removeAction)
        m_removeAction->setVisible(view()->currentIndex().isValid());
}

} // namespace Tessary
