/*
 * Shows the parameters of one fibre in a table and lets the user change them on a numeric
 * keyboard. The root index selects the fibre, and columns are refitted whenever the model or root
 * changes. An edit goes from editCell() by column to a dialog, and from there as text into the
 * model, which has the last word on the value.
 */
#include "tessary/lib/ui/widget/fiberbox/FiberParametersTable.h"

#include "tessary/lib/ui/widget/fiberbox/FiberKeyboardDialogs.h"

#include "corvane/lib/core/Log.h"
#include "corvane/lib/trace/FiberListModel.h"

#include <QHeaderView>
#include <QPersistentModelIndex>
#include <QPointer>

namespace Tessary {

namespace {

// Runs the dialog and writes its text to the cell when accepted; the
// cell, or the whole model, may go while the dialog waits.
void editWith(RealNumericKeyboardDialog& dialog, QAbstractItemModel* model, const QModelIndex& index)
{
    // A plain index would go stale if rows moved during the dialog; the persistent one follows its
    // cell and turns invalid when the cell is removed.
    const QPersistentModelIndex cell(index);
    const QPointer<QAbstractItemModel> guard(model);
    dialog.popup();
    if (dialog.isAccepted() && guard && cell.isValid())
        guard->setData(cell, dialog.text(), Qt::EditRole);
}

} // namespace

FiberParametersTable::FiberParametersTable(QWidget* parent)
    : TableView(parent)
{
}

FiberParametersTable::~FiberParametersTable() = default;

void FiberParametersTable::setModel(QAbstractItemModel* model)
{
    if (model && !qobject_cast<Corvane::FiberParametersTableModel*>(model)) {
        CLOG(WARNING, "ui") << QStringLiteral("model is not a FiberParametersTableModel: 0x%1 %2")
                                   .arg(quintptr(model), 0, 16)
                                   .arg(QLatin1String(model->metaObject()->className()));
        // Going on with null empties the table, rather than leaving the previous model in place
        // after a refusal.
        model = nullptr;
    }
    TableView::setModel(model);
    if (model)
        resizeColumnsToContents();
}

void FiberParametersTable::setRootIndex(const QModelIndex& index)
{
    TableView::setRootIndex(index);
    // Each column as wide as its title and its widest figure.
    if (model())
        resizeColumnsToContents();
    // The size hint depends on the column widths, so the layout has to ask for it again.
    updateGeometry();
}

QSize FiberParametersTable::sizeHint() const
{
    const QSize base = TableView::sizeHint();
    if (!model())
        return base;
    const QHeaderView* rows = verticalHeader();
    // With a frame of 1, row titles of 60 and columns of 80 and 90, this gives 2 + 60 + 170 = 232.
    // A base hint of 200 is then raised to 232, while a wider one is kept.
    const int width = 2 * frameWidth() + (rows->isHidden() ? 0 : rows->width()) + horizontalHeader()->length();
    return QSize(qMax(base.width(), width), base.height());
}

void FiberParametersTable::editCell(const QModelIndex& index)
{
    // An invalid index has column -1 and falls through to the default, so no dialog opens.
    switch (index.column()) {
    case 0:
        editIor(index);
        break;
    case 1:
        editBackscatter(index);
        break;
    default:
        break;
    }
}

void FiberParametersTable::editIor(const QModelIndex& index)
{
    // The dialog is created without a value, so the user types a new figure instead of changing
    // the current one. Cancelling leaves the cell untouched.
    IorDialog dialog;
    editWith(dialog, model(), index);
}

void FiberParametersTable::editBackscatter(const QModelIndex& index)
{
    BackscatterDialog dialog;
    editWith(dialog, model(), index);
}

} // namespace Tessary
