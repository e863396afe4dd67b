#include "tessary/plugins/systemapplet/TreeViewEditor.h"

#include "tessary/lib/ui/dialog/ItemViewDialog.h"

#include "corvane/lib/ui/FocusFrame.h"

#include <QPainter>
#include <QTreeView>

namespace Tessary {

namespace {

// The pick list marks its focus with the frame every control shows, whatever
// the style sheet in force draws.
class FocusFramedTreeView : public QTreeView
{
protected:
    void paintEvent(QPaintEvent* event) override
    {
        QTreeView::paintEvent(event);
        QPainter painter(viewport());
        Corvane::drawFocusFrame(&painter, this, viewport()->rect());
    }
};

} // namespace

TreeViewEditor::TreeViewEditor(QAbstractItemView* view, Corvane::EditorEventMapper* mapper)
    : AbstractItemViewEditor(view, new FocusFramedTreeView, mapper)
{
}

TreeViewEditor::TreeViewEditor(QWidget* widget, QAbstractItemModel* model, Corvane::EditorEventMapper* mapper)
    : AbstractItemViewEditor(widget, model, new FocusFramedTreeView, mapper)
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
