#pragma once
// Thread: GUI thread only.

#include "tessary/TessaryExport.h"
#include "tessary/lib/ui/dialog/ItemViewDialog.h"
#include "tessary/lib/ui/editor/ItemViewEditor.h"
#include "tessary/lib/ui/widget/treeview/TreeView.h"

#include "corvane/lib/ui/LineView.h"

#include <QStyledItemDelegate>
#include <QTreeView>

namespace Tessary {

/// Shows, for any column of a fibre row, the fibre list's display text
/// (type, manufacturer and diameters by the list's template).
class TESSARY_EXPORT FiberDisplayRoleDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit FiberDisplayRoleDelegate(QObject* parent = nullptr);
    ~FiberDisplayRoleDelegate() override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

/// Shows, for any column of a fibre row, the diameters ("9/125µm").
class TESSARY_EXPORT FiberDimensionsRoleDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit FiberDimensionsRoleDelegate(QObject* parent = nullptr);
    ~FiberDimensionsRoleDelegate() override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

/**
 * The pick list of a fibre list: type, manufacturer and the diameters in
 * three fixed-width columns without a header; mode, cladding and the
 * parameters root are hidden, and a current index moved into a hidden
 * column lands on the type column of its row. Column widths start at 200,
 * 120 and 100 and carry over to the next model. A tree for keys and the
 * jog wheel, so that the wheel moves the pick.
 */
class TESSARY_EXPORT FiberListView : public TreeView
{
    Q_OBJECT
    Q_PROPERTY(int typeColumnWidth READ typeColumnWidth WRITE setTypeColumnWidth)
    Q_PROPERTY(int manufacturerColumnWidth READ manufacturerColumnWidth WRITE setManufacturerColumnWidth)
    Q_PROPERTY(int dimensionsColumnWidth READ dimensionsColumnWidth WRITE setDimensionsColumnWidth)

public:
    explicit FiberListView(QWidget* parent = nullptr);
    ~FiberListView() override;

    /// A model that is neither a fibre list nor a proxy chain over one is
    /// shown all the same, with a warning.
    void setModel(QAbstractItemModel* model) override;

    void setTypeColumnWidth(int width);
    int typeColumnWidth() const;
    void setManufacturerColumnWidth(int width);
    int manufacturerColumnWidth() const;
    void setDimensionsColumnWidth(int width);
    int dimensionsColumnWidth() const;

public slots:
    void onCurrentChanged(const QModelIndex& current, const QModelIndex& previous);
};

/// The fibre pick dialog ("Fiber") with Accept and Cancel.
class TESSARY_EXPORT FiberListDialog : public TreeViewDialog
{
    Q_OBJECT

public:
    FiberListDialog();
    explicit FiberListDialog(FiberListView* view);
    ~FiberListDialog() override;

    void setModel(QAbstractItemModel* model);
    QAbstractItemModel* model() const;
    void setCurrentIndex(const QModelIndex& index);
    QModelIndex currentIndex() const;
};

/// Picks a fibre in a FiberListDialog over a FiberListView of its own.
class TESSARY_EXPORT FiberListViewEditor : public AbstractItemViewEditor
{
    Q_OBJECT

public:
    FiberListViewEditor(QAbstractItemView* view, Corvane::EditorEventMapper* mapper = nullptr);
    FiberListViewEditor(QWidget* widget, QAbstractItemModel* model, Corvane::EditorEventMapper* mapper = nullptr);
    ~FiberListViewEditor() override;

    FiberListView* view() const override;
    void setView(FiberListView* view);

protected:
    ItemViewDialog* createDialog() override;
};

/**
 * A one-line fibre field: the current fibre as its display text; Return
 * (or a mouse press) opens the pick dialog over the same model, and an
 * accepted pick becomes the current index (activated() follows).
 */
class TESSARY_EXPORT FiberLineView : public Corvane::LineView
{
    Q_OBJECT

public:
    explicit FiberLineView(QWidget* parent = nullptr);
    ~FiberLineView() override;

    void setModel(QAbstractItemModel* model) override;
    FiberListViewEditor* editor() const { return m_editor; }

    /// What the field shows while it has no current fibre: the name of a
    /// fibre in use that the list does not hold. Empty shows nothing.
    void setUnlistedText(const QString& text);
    QString unlistedText() const { return m_unlistedText; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    FiberListViewEditor* m_editor;
    FiberDisplayRoleDelegate* m_delegate;
    QString m_unlistedText;
};

} // namespace Tessary
