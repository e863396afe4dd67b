/*
 * Builds pick dialogs around a Qt item view, with a base class for label, title and activation,
 * and two subclasses that measure a list or a tree. Constructors settle the view and perhaps a
 * title column; activate() then refreshes the title from the model's header, decides whether the
 * label shows and calls the virtual autoResize(). Both overrides add up their own content and pass
 * it through the shared fittedSize(). m_ownsLabel and m_labelOwner record whose label is in use,
 * so that setLabel(), deactivate() and the destructor can give a lent one back.
 */
#include "tessary/lib/ui/dialog/ItemViewDialog.h"

#include "tessary/lib/ui/widget/listview/ListView.h"
#include "tessary/lib/ui/widget/treeview/TreeView.h"

#include "corvane/lib/core/navigator/Navigator.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>

namespace Tessary {

// Takes ownership of the view by making it a child. The label made here counts as the dialog's
// own, because m_ownsLabel starts as true.
ItemViewDialog::ItemViewDialog(QAbstractItemView* view, int buttons)
    : Dialog(buttons), m_view(view), m_label(new QLabel)
{
    m_labelOwner = this;
    m_label->setParent(this);
    // Reparenting hides a widget: the view shows with the dialog.
    m_view->setParent(this);
    m_view->setVisible(true);
    m_view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    connect(m_view, SIGNAL(doubleClicked(QModelIndex)), this, SLOT(accept()));
    // setLabel() casts layout() back to QVBoxLayout and inserts at index 0, so this must stay the
    // dialog's layout, with the label above the view.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
    layout->addWidget(m_view);
}

ItemViewDialog::~ItemViewDialog()
{
    // A lent label outlives the dialog.
    returnLabelToOriginalOwner();
}

QAbstractItemView* ItemViewDialog::view() const
{
    return m_view;
}

// Empty in the base, so a plain ItemViewDialog keeps its size even with auto-resize on.
void ItemViewDialog::autoResize() {}

QLabel* ItemViewDialog::label() const
{
    return m_label;
}

// m_label keeps pointing at the returned label, so a second call, as from the destructor after
// deactivate(), repeats the hide and the reparenting.
void ItemViewDialog::returnLabelToOriginalOwner()
{
    if (!m_label || m_ownsLabel)
        return;
    m_label->hide();
    m_label->setParent(m_labelOwner);
}

void ItemViewDialog::setLabel(QLabel* label)
{
    if (label == m_label)
        return;
    if (m_label) {
        layout()->removeWidget(m_label);
        if (m_ownsLabel)
            delete m_label.data();
        else
            returnLabelToOriginalOwner();
    }
    m_label = label;
    // Owner and ownership must be read before insertWidget() below, which makes the dialog the
    // label's parent. A label without a parent counts as lent with a null owner: it goes back
    // parentless and is still the caller's to delete.
    m_ownsLabel = !label || label->parentWidget() == this;
    m_labelOwner = label ? label->parentWidget() : nullptr;
    if (!label)
        return;
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, label);
}

bool ItemViewDialog::titleColumnInModel() const
{
    // Counts the columns under the view's root index: with 3 columns, 0 to 2 pass, while the
    // initial -1 fails.
    QAbstractItemModel* model = m_view->model();
    return model && m_titleColumn >= 0 && m_titleColumn < model->columnCount(m_view->rootIndex());
}

void ItemViewDialog::setTitleColumn(int column)
{
    // Stored even if the model is not set yet or lacks the column; the title then stays as it is,
    // and activate() tries again.
    m_titleColumn = column;
    if (column < 0) {
        setTitle(QString(""));
        return;
    }
    if (titleColumnInModel())
        setTitle(m_view->model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString());
}

void ItemViewDialog::setAutoResizeEnable(bool enabled)
{
    // Resizes at once only when switched from off to on while active; in other cases the next
    // activate() applies the setting.
    const bool switchedOn = enabled && !m_autoResize;
    m_autoResize = enabled;
    if (switchedOn && isActive())
        autoResize();
}

void ItemViewDialog::activate()
{
    if (titleColumnInModel())
        setTitle(m_view->model()->headerData(m_titleColumn, Qt::Horizontal, Qt::DisplayRole).toString());
    if (m_label) {
        // pixmap() is null for a label without one. The dialog's own label starts with neither
        // text nor pixmap, so it stays hidden until it is given one.
        const QPixmap* pixmap = m_label->pixmap();
        m_label->setVisible(!m_label->text().isNull() || (pixmap && !pixmap->isNull()));
    }
    if (m_autoResize)
        autoResize();
    m_view->setFocus(Qt::OtherFocusReason);
}

void ItemViewDialog::deactivate()
{
    returnLabelToOriginalOwner();
}

// List pick dialog.

ListViewDialog::ListViewDialog(QListView* view, int buttons)
    : ItemViewDialog(view, buttons)
{
    connect(view, SIGNAL(activated(QModelIndex)), this, SLOT(accept()));
}

ListViewDialog::ListViewDialog(const QString& title, QListView* view, int buttons)
    : ListViewDialog(view, buttons)
{
    setTitle(title);
}

ListViewDialog::ListViewDialog(int titleColumn, QListView* view, int buttons)
    : ListViewDialog(view, buttons)
{
    setTitleColumn(titleColumn);
}

ListViewDialog::ListViewDialog(int titleColumn, QAbstractItemModel* model, int buttons)
    : ListViewDialog(new ListView, buttons)
{
    // The model goes in before the title column, so that the header text can be read at once
    // instead of at activation.
    view()->setModel(model);
    setTitleColumn(titleColumn);
}

ListViewDialog::ListViewDialog(int titleColumn, int buttons)
    : ListViewDialog(new ListView, buttons)
{
    setTitleColumn(titleColumn);
}

ListViewDialog::ListViewDialog(const QString& title, QAbstractItemModel* model, int buttons)
    : ListViewDialog(new ListView, buttons)
{
    view()->setModel(model);
    setTitle(title);
}

ListViewDialog::ListViewDialog(QAbstractItemModel* model, int buttons)
    : ListViewDialog(new ListView, buttons)
{
    view()->setModel(model);
}

ListViewDialog::ListViewDialog(const QString& title, int buttons)
    : ListViewDialog(new ListView, buttons)
{
    setTitle(title);
}

ListViewDialog::ListViewDialog(int buttons)
    : ListViewDialog(new ListView, buttons)
{
}

ListViewDialog::~ListViewDialog() = default;

QListView* ListViewDialog::view() const
{
    // The cast holds because every constructor takes or creates a QListView.
    return static_cast<QListView*>(ItemViewDialog::view());
}

namespace {

// The rows under the root, each its size hint plus 2 pixels.
int rowsHeight(QAbstractItemView* view)
{
    QAbstractItemModel* model = view->model();
    if (!model)
        return 0;
    int height = 0;
    // Only rows directly under the root count; children of an expanded tree row add nothing. Three
    // rows with a hint of 20 give 66.
    const int rows = model->rowCount(view->rootIndex());
    for (int row = 0; row < rows; ++row)
        height += view->sizeHintForRow(row) + 2;
    return height;
}

// Steps shared by both pick dialogs once width and height are known.
QSize fittedSize(QAbstractItemView* view, QLabel* label, QLayout* layout, int width, int height)
{
    // The minimums apply to the bare content, before scroll bars, margins and label are added. A
    // width of 100 with a minimum of 150, a visible 16 pixel scroll bar and margins of 9 on each
    // side gives 150 + 16 + 18 = 184.
    width = qMax(width, view->minimumWidth());
    height = qMax(height, view->minimumHeight());
    if (view->verticalScrollBar()->isVisible())
        width += view->verticalScrollBar()->width();
    if (view->horizontalScrollBar()->isVisible())
        height += view->horizontalScrollBar()->height();
    const QMargins margins = layout ? layout->contentsMargins() : QMargins();
    width += margins.left() + margins.right();
    height += margins.top() + margins.bottom();
    if (label)
        height += label->sizeHint().height();
    return QSize(width, height);
}

} // namespace

void ListViewDialog::autoResize()
{
    QListView* list = view();
    const QMargins margins = list->contentsMargins();
    const int height = margins.top() + margins.bottom() + rowsHeight(list);
    const int labelWidth = label() ? qMax(0, label()->sizeHint().width()) : 0;
    // Qt's column hint is -1 for a view without a model; labelWidth is at least 0, so the -1 never
    // gets through.
    const int contentWidth = qMax(labelWidth, list->sizeHintForColumn(list->modelColumn()));
    const int titleWidth = QFontMetrics(QApplication::font()).horizontalAdvance(title());
    // With margins of 1, a label of 80, a column of 120 and a title of 150, this gives 2 + 20 +
    // 150 = 172.
    const int width = margins.left() + margins.right() + 20 + qMax(contentWidth, titleWidth);
    resize(fittedSize(list, label(), layout(), width, height).boundedTo(maximumSize()));
}

// Tree pick dialog.

TreeViewDialog::TreeViewDialog(int buttons)
    : TreeViewDialog(new TreeView, buttons)
{
}

TreeViewDialog::TreeViewDialog(QTreeView* view, int buttons)
    : ItemViewDialog(view, buttons)
{
    setTitleColumn(0);
    if (Corvane::Navigator* focus = navigator())
        focus->setRootWidget(this);
}

TreeViewDialog::~TreeViewDialog() = default;

QTreeView* TreeViewDialog::view() const
{
    return static_cast<QTreeView*>(ItemViewDialog::view());
}

void TreeViewDialog::autoResize()
{
    QTreeView* tree = view();
    const QMargins margins = tree->contentsMargins();
    QHeaderView* header = tree->header();
    // The header's length is the total width of its sections. Unlike in the list dialog, the
    // title's width plays no part here.
    int width = margins.left() + margins.right() + header->length();
    if (label())
        width = qMax(width, label()->sizeHint().width());
    const QMargins headerMargins = header->contentsMargins();
    const int height = headerMargins.top() + headerMargins.bottom() + header->height() + margins.top()
        + margins.bottom() + rowsHeight(tree);
    resize(fittedSize(tree, label(), layout(), width, height).boundedTo(maximumSize()));
}

} // namespace Tessary
