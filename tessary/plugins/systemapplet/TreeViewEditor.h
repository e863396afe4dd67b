#pragma once
// Thread: GUI thread only.

#include "tessary/SystemAppletExport.h"

#include "tessary/lib/ui/editor/ItemViewEditor.h"

#include <QTreeView>

namespace Tessary {

/// An item view editor that picks in a tree pick dialog on its own tree view.
class SYSTEMAPPLET_EXPORT TreeViewEditor : public AbstractItemViewEditor
{
    Q_OBJECT

public:
    explicit TreeViewEditor(QAbstractItemView* view, Corvane::EditorEventMapper* mapper = nullptr);
    TreeViewEditor(QWidget* widget, QAbstractItemModel* model, Corvane::EditorEventMapper* mapper = nullptr);
    ~TreeViewEditor() override;

    QTreeView* view() const override;
    void setView(QTreeView* view);

protected:
    ItemViewDialog* createDialog() override;
};

} // namespace Tessary
