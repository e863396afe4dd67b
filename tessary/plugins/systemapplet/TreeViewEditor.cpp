#include "tessary/plugins/systemapplet/TreeViewEditor.h"

#include "tessary/lib/ui/dialog/ItemViewDialog.h"

#include <QTreeView>

namespace Tessary {

TreeViewEditor::TreeViewEditor(QAbstractItemView* view, Corvane::EditorEventMapper* mapper)
    : AbstractItemViewEditor(view, new QTreeView, mapper)
{
}

TreeViewEditor::TreeViewEditor(QWidget* widget, QAbstractItemModel* model, Corvane::EditorEventMapper* mapper)
    : AbstractItemViewEditor(widget, model, new QTreeView, mapper)
{
}

TreeViewEditor::~TreeViewEditor() = default;

QTreeView* TreeViewEditor::view() const
{
    return static_cast<QTreeView*>(AbstractItemViewEditor::view());
}

void TreeViewEditor::setView(QTreeView* view)
{
    setEditorView(view);
}

ItemViewDialog* TreeViewEditor::createDialog()
{
    QTreeView* tree = view();
    return tree ? new TreeViewDialog(tree, Dialog::AcceptCancel) : nullptr;
}

} // namespace Tessary
