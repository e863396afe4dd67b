/*
 * Runs a blocking pick on a view that outlives its dialogs. openEditor() lends the editor view to
 * a new dialog, brings it up to date, waits in popup(), commits an accepted result and takes the
 * view back before the dialog is deleted. updateEditor() and commitEditor() are the two directions
 * of one copy, between the editor view and either m_source or m_selectionModel. m_source wins over
 * the editor's own model, so the setters for model, current index and selection do nothing while
 * it exists.
 */
#include "tessary/lib/ui/editor/ItemViewEditor.h"

#include "tessary/lib/ui/dialog/ItemViewDialog.h"
#include "tessary/lib/ui/widget/listview/ListView.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QLabel>

namespace Tessary {

AbstractItemViewEditor::AbstractItemViewEditor(QAbstractItemView* source, QAbstractItemView* editorView,
                                               Corvane::EditorEventMapper* mapper)
    : AbstractEditor(source, mapper), m_source(source), m_editorView(editorView)
{
    // Indexes and selections are copied between the two views unchanged, and a QModelIndex is
    // valid only in its own model, so both views must share one.
    if (source && editorView)
        editorView->setModel(source->model());
}

AbstractItemViewEditor::AbstractItemViewEditor(QWidget* widget, QAbstractItemModel* model,
                                               QAbstractItemView* editorView, Corvane::EditorEventMapper* mapper)
    : AbstractEditor(widget, mapper), m_editorView(editorView)
{
    setModel(model);
}

AbstractItemViewEditor::~AbstractItemViewEditor()
{
    delete m_editorView.data();
    delete m_selectionModel;
    delete m_dialogViewLabel.data();
}

QAbstractItemView* AbstractItemViewEditor::view() const
{
    return m_editorView;
}

ItemViewDialog* AbstractItemViewEditor::dialog() const
{
    return m_dialog;
}

QLabel* AbstractItemViewEditor::dialogViewLabel() const
{
    return m_dialogViewLabel;
}

void AbstractItemViewEditor::setEditorView(QAbstractItemView* view)
{
    // Without this check the view that is to be kept would be deleted two lines below.
    if (view == m_editorView)
        return;
    delete m_editorView.data();
    m_editorView = view;
    if (view)
        view->setModel(model());
    update();
}

void AbstractItemViewEditor::refreshEditorViewModel()
{
    if (m_editorView)
        m_editorView->setModel(model());
}

QAbstractItemModel* AbstractItemViewEditor::model() const
{
    // Read from the source on each call, so a model the source was given later is found too;
    // openEditor() relies on this.
    if (m_source)
        return m_source->model();
    return m_model;
}

void AbstractItemViewEditor::setModel(QAbstractItemModel* model)
{
    // Setting the same model again keeps the selection made on it. A null model goes through: it
    // empties the editor view and leaves no selection model, after which setCurrentIndex() and
    // setSelection() do nothing.
    if (m_source || (model && model == m_model))
        return;
    delete m_selectionModel;
    m_selectionModel = nullptr;
    m_model = model;
    if (m_editorView)
        m_editorView->setModel(model);
    if (model)
        m_selectionModel = new QItemSelectionModel(model);
    emit modelChanged();
    update();
}

void AbstractItemViewEditor::setCurrentIndex(const QModelIndex& index)
{
    if (m_source || !m_selectionModel)
        return;
    // Current without Select moves the current index only; the selected items stay as
    // setSelection() left them.
    m_selectionModel->setCurrentIndex(index, QItemSelectionModel::Current);
    update();
}

void AbstractItemViewEditor::setSelection(const QItemSelection& selection)
{
    if (m_source || !m_selectionModel)
        return;
    m_selectionModel->select(selection, QItemSelectionModel::ClearAndSelect);
    update();
}

void AbstractItemViewEditor::setDialogTitle(const QString& title)
{
    m_dialogTitle = title;
    // A fixed title and a title column exclude each other, and the last one set wins. After column
    // 2, setDialogTitle() resets the column to -1; after a title, setting column 2 makes
    // openEditor() pass over the stored text.
    m_dialogTitleColumn = -1;
    if (m_dialog) {
        m_dialog->setTitleColumn(-1);
        m_dialog->setTitle(title);
    }
}

void AbstractItemViewEditor::setDialogTitleColumn(int column)
{
    m_dialogTitleColumn = column;
    if (m_dialog)
        m_dialog->setTitleColumn(column);
}

void AbstractItemViewEditor::setDialogViewLabel(QLabel* label)
{
    QLabel* old = m_dialogViewLabel;
    if (label) {
        // The editor owns the label from here on: without its old parent it is no longer deleted
        // along with that parent, but by the next label or the destructor.
        label->setParent(nullptr);
        label->hide();
    }
    m_dialogViewLabel = label;
    // The open dialog lets go of the old label before it is deleted.
    if (m_dialog)
        m_dialog->setLabel(label);
    if (old && old != label)
        delete old;
}

void AbstractItemViewEditor::setDialogSize(const QSize& size)
{
    m_dialogSize = size;
    // A negative width or height means automatic sizing, so QSize(400, -1) is stored for the next
    // run but not applied to the open dialog.
    if (m_dialog && size.width() >= 0 && size.height() >= 0)
        m_dialog->resize(size);
}

bool AbstractItemViewEditor::updateEditor()
{
    // A view without a model has no selection model, so there is nothing to copy into.
    if (!m_editorView || !m_editorView->selectionModel())
        return false;
    QItemSelectionModel* target = m_editorView->selectionModel();
    if (m_source) {
        if (QItemSelectionModel* source = m_source->selectionModel())
            target->select(source->selection(), QItemSelectionModel::ClearAndSelect);
        // NoUpdate keeps the selection copied just above while the current index moves.
        target->setCurrentIndex(m_source->currentIndex(), QItemSelectionModel::NoUpdate);
    } else if (m_selectionModel) {
        target->select(m_selectionModel->selection(), QItemSelectionModel::ClearAndSelect);
        m_editorView->setCurrentIndex(m_selectionModel->currentIndex());
    }
    return true;
}

bool AbstractItemViewEditor::commitEditor()
{
    if (!m_editorView)
        return false;
    QItemSelectionModel* picked = m_editorView->selectionModel();
    if (m_source) {
        if (picked && m_source->selectionModel())
            m_source->selectionModel()->select(picked->selection(), QItemSelectionModel::ClearAndSelect);
        m_source->setCurrentIndex(m_editorView->currentIndex());
    } else if (m_selectionModel) {
        if (picked)
            m_selectionModel->select(picked->selection(), QItemSelectionModel::ClearAndSelect);
        m_selectionModel->setCurrentIndex(m_editorView->currentIndex(), QItemSelectionModel::Current);
    }
    // The signals come last, so a slot that reads the source or the editor's model finds the new
    // state there.
    if (picked)
        emit selectionCommitted(picked->selection());
    emit currentCommitted(m_editorView->currentIndex());
    return true;
}

// Every path returns false, even after a commit, so the return value does not tell whether
// something was picked; the signals do.
bool AbstractItemViewEditor::openEditor()
{
    if (!m_editorView)
        return false;
    // The source may have changed its model since the last run.
    if (m_editorView->model() != model()) {
        m_editorView->setModel(model());
        emit modelChanged();
    }
    // The parent is remembered so that the view can go back to it. It may be destroyed during the
    // run, in which case the view ends up without a parent.
    const QPointer<QWidget> home = m_editorView->parentWidget();
    m_dialog = createDialog();
    if (m_dialog) {
        if (m_dialogTitleColumn < 0) {
            // A dialog that names itself (the fibre list's "Fiber") keeps
            // its title unless this editor was given one.
            if (!m_dialogTitle.isEmpty()) {
                m_dialog->setTitleColumn(-1);
                m_dialog->setTitle(m_dialogTitle);
            }
        } else {
            m_dialog->setTitleColumn(m_dialogTitleColumn);
        }
        m_dialog->setAutoResizeEnable(isDialogAutoResizeEnabled());
        m_dialog->setLabel(m_dialogViewLabel);
        update();
        if (!isDialogAutoResizeEnabled())
            m_dialog->resize(m_dialogSize);
        // Slots and events that run until popup() returns may delete this editor, so no member may
        // be touched after it before this guard is checked.
        const QPointer<AbstractItemViewEditor> self(this);
        setIsOpen(true);
        emit opened();
        const int result = m_dialog->popup();
        if (!self)
            return false;
        setIsOpen(false);
        emit closed();
        // The commit reads the editor view while the dialog still exists, and comes after
        // closed(), so a slot on closed() still sees the old value.
        if (result > 0)
            commit();
    }
    // The view belongs to the editor again, not to the dialog that goes.
    if (m_editorView) {
        // A widget deletes its children, so the view has to leave the dialog before the dialog is
        // deleted below.
        m_editorView->setParent(home);
        m_editorView->hide();
    }
    if (m_dialog) {
        m_dialog->setLabel(nullptr);
        delete m_dialog.data();
    }
    m_dialog = nullptr;
    return false;
}

bool AbstractItemViewEditor::closeEditor()
{
    if (m_dialog)
        m_dialog->cancel();
    return true;
}

ListViewEditor::ListViewEditor(QAbstractItemView* source, Corvane::EditorEventMapper* mapper)
    : AbstractItemViewEditor(source, new ListView, mapper)
{
}

ListViewEditor::ListViewEditor(QWidget* widget, QAbstractItemModel* model, Corvane::EditorEventMapper* mapper)
    : AbstractItemViewEditor(widget, model, new ListView, mapper)
{
}

ListViewEditor::~ListViewEditor() = default;

QListView* ListViewEditor::view() const
{
    // The cast needs a QListView. The constructors and setView() provide one; setEditorView()
    // takes other views too, so give it only list views here.
    return static_cast<QListView*>(AbstractItemViewEditor::view());
}

void ListViewEditor::setView(QListView* view)
{
    setEditorView(view);
}

ItemViewDialog* ListViewEditor::createDialog()
{
    QListView* list = view();
    // Without a view there is no dialog, and openEditor() then emits neither opened() nor
    // closed().
    return list ? new ListViewDialog(list, Dialog::AcceptCancel) : nullptr;
}

} // namespace Tessary
