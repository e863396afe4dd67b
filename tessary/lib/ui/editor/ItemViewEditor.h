#pragma once
// Thread: GUI thread only.

#include "tessary/TessaryExport.h"

#include "corvane/lib/ui/AbstractEditor.h"

#include <QItemSelection>
#include <QListView>
#include <QPointer>
#include <QSize>

class QAbstractItemModel;
class QAbstractItemView;
class QItemSelectionModel;
class QLabel;

namespace Tessary {

class ItemViewDialog;

/**
 * Edits a value that is an item of a model by picking it in a pick dialog
 * whose view (the editor view, owned by the editor) shows the same model.
 * Attached to a source view, the result goes to that view's selection and
 * current index; stand-alone, to the editor's own selection model. Only an
 * accepted dialog commits (currentCommitted, selectionCommitted).
 */
class TESSARY_EXPORT AbstractItemViewEditor : public Corvane::AbstractEditor
{
    Q_OBJECT

public:
    AbstractItemViewEditor(QAbstractItemView* source, QAbstractItemView* editorView,
                           Corvane::EditorEventMapper* mapper = nullptr);
    AbstractItemViewEditor(QWidget* widget, QAbstractItemModel* model, QAbstractItemView* editorView,
                           Corvane::EditorEventMapper* mapper = nullptr);
    ~AbstractItemViewEditor() override;

    virtual QAbstractItemView* view() const;
    void setEditorView(QAbstractItemView* view);
    void refreshEditorViewModel();
    QAbstractItemModel* model() const;
    ItemViewDialog* dialog() const;

    void setDialogTitle(const QString& title);
    QString dialogTitle() const { return m_dialogTitle; }
    void setDialogTitleColumn(int column);
    int dialogTitleColumn() const { return m_dialogTitleColumn; }
    void setDialogViewLabel(QLabel* label);
    QLabel* dialogViewLabel() const;
    void setDialogSize(const QSize& size);
    QSize dialogSize() const { return m_dialogSize; }
    bool isDialogAutoResizeEnabled() const { return m_dialogSize.width() < 0 || m_dialogSize.height() < 0; }

public slots:
    void setModel(QAbstractItemModel* model);
    void setCurrentIndex(const QModelIndex& index);
    void setSelection(const QItemSelection& selection);

signals:
    void selectionCommitted(const QItemSelection& selection);
    void currentCommitted(const QModelIndex& index);
    void modelChanged();

protected:
    virtual ItemViewDialog* createDialog() = 0;

protected slots:
    bool updateEditor() override;
    bool commitEditor() override;
    bool openEditor() override;
    bool closeEditor() override;

private:
    QPointer<QAbstractItemView> m_source;
    QPointer<QAbstractItemModel> m_model;
    QItemSelectionModel* m_selectionModel = nullptr;
    QPointer<QAbstractItemView> m_editorView;
    QPointer<ItemViewDialog> m_dialog;
    QString m_dialogTitle;
    int m_dialogTitleColumn = -1;
    QPointer<QLabel> m_dialogViewLabel;
    QSize m_dialogSize = QSize(-1, -1);
};

/// An item view editor that picks in a list pick dialog.
class TESSARY_EXPORT ListViewEditor : public AbstractItemViewEditor
{
    Q_OBJECT

public:
    explicit ListViewEditor(QAbstractItemView* source, Corvane::EditorEventMapper* mapper = nullptr);
    ListViewEditor(QWidget* widget, QAbstractItemModel* model, Corvane::EditorEventMapper* mapper = nullptr);
    ~ListViewEditor() override;

    QListView* view() const override;
    void setView(QListView* view);

protected:
    ItemViewDialog* createDialog() override;
};

} // namespace Tessary
