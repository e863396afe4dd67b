#pragma once
// Thread: GUI thread only.

#include "tessary/TessaryExport.h"
#include "tessary/lib/ui/Dialog.h"

#include <QListView>
#include <QPointer>
#include <QTreeView>

class QAbstractItemModel;
class QAbstractItemView;
class QLabel;

namespace Tessary {

/**
 * A pick dialog: an item view under an optional label, picked in with keys
 * and the wheel and confirmed with a soft key. It owns the view and its own
 * label; a label lent by a caller is hidden and handed back when the dialog
 * leaves the top. With auto-resize on it fits its contents on every
 * activation. The title may follow a model column's header.
 */
class TESSARY_EXPORT ItemViewDialog : public Dialog
{
    Q_OBJECT

public:
    ItemViewDialog(QAbstractItemView* view, int buttons);
    ~ItemViewDialog() override;

    virtual QAbstractItemView* view() const;
    virtual void autoResize();

    QLabel* label() const;
    /// Replaces the label: the old one goes back to its owner, or is
    /// deleted when it is the dialog's own; null leaves no label.
    void setLabel(QLabel* label);
    void setTitleColumn(int column);
    int titleColumn() const { return m_titleColumn; }
    void setAutoResizeEnable(bool enabled);
    bool isAutoResizeEnabled() const { return m_autoResize; }

protected:
    void activate() override;
    void deactivate() override;
    void returnLabelToOriginalOwner();
    bool titleColumnInModel() const;

private:
    QAbstractItemView* m_view;
    QPointer<QLabel> m_label;
    QPointer<QWidget> m_labelOwner;
    bool m_ownsLabel = true;
    int m_titleColumn = -1;
    bool m_autoResize = true;
};

/// A list pick dialog: activating an item accepts it.
class TESSARY_EXPORT ListViewDialog : public ItemViewDialog
{
    Q_OBJECT

public:
    ListViewDialog(QListView* view, int buttons);
    ListViewDialog(const QString& title, QListView* view, int buttons);
    ListViewDialog(int titleColumn, QListView* view, int buttons);
    ListViewDialog(int titleColumn, QAbstractItemModel* model, int buttons);
    ListViewDialog(int titleColumn, int buttons);
    ListViewDialog(const QString& title, QAbstractItemModel* model, int buttons);
    ListViewDialog(QAbstractItemModel* model, int buttons);
    ListViewDialog(const QString& title, int buttons);
    explicit ListViewDialog(int buttons);
    ~ListViewDialog() override;

    QListView* view() const override;
    void autoResize() override;
};

/// A tree pick dialog with its header; activating an item does not accept.
class TESSARY_EXPORT TreeViewDialog : public ItemViewDialog
{
    Q_OBJECT

public:
    explicit TreeViewDialog(int buttons);
    TreeViewDialog(QTreeView* view, int buttons);
    ~TreeViewDialog() override;

    QTreeView* view() const override;
    void autoResize() override;
};

} // namespace Tessary
