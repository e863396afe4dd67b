/*
 * Lets the user pick a fibre from a list model, either in a dialog or through a one-line field.
 * The field owns an editor, the editor creates the dialog around its list view, and the views read
 * the same kind of model, whose extra roles the two delegates turn into text. A new model on the
 * field has to be passed on to the editor, which setModel() does. Hidden columns stay in the
 * model, so the list view steers the current index away from them.
 */
#include "tessary/lib/ui/widget/fiberbox/FiberListView.h"

#include "corvane/lib/core/Log.h"
#include "corvane/lib/trace/FiberListModel.h"

#include <QAbstractProxyModel>
#include <QHeaderView>
#include <QPainter>
#include <QStyle>

namespace Tessary {

namespace {

// The values are column numbers of the fibre list model, so their order has to match the model's.
enum Column { ModeColumn = 0, TypeColumn, ManufacturerColumn, CoreColumn, CladdingColumn, ParametersColumn };

const int DefaultTypeWidth = 200;
const int DefaultManufacturerWidth = 120;
const int DefaultDimensionsWidth = 100;

// Follows the proxies' sources down to the first model that is no proxy.
bool isFiberList(QAbstractItemModel* model)
{
    while (model) {
        if (qobject_cast<Corvane::FiberListModel*>(model))
            return true;
        // A proxy without a source, or a model of another kind, gives null here and ends the loop
        // with false.
        auto* proxy = qobject_cast<QAbstractProxyModel*>(model);
        model = proxy ? proxy->sourceModel() : nullptr;
    }
    return false;
}

void warnUnlessFiberList(QAbstractItemModel* model)
{
    // A null model is a normal way to clear a view and passes without a warning.
    if (!model || isFiberList(model))
        return;
    const char* name = Corvane::FiberListModel::staticMetaObject.className();
    CLOG(WARNING, "default") << "model is not a" << name << "or a proxy of a" << name;
}

// Replaces the text that the base delegate took from the display role. HasDisplay tells the style
// that the item has text; the base sets it only if the display role holds a value, so it is added
// here for cells whose text comes from the given role alone.
void setFiberText(QStyleOptionViewItem* option, const QModelIndex& index, int role)
{
    option->text = index.data(role).toString();
    if (!option->text.isEmpty())
        option->features |= QStyleOptionViewItem::HasDisplay;
}

} // namespace

FiberDisplayRoleDelegate::FiberDisplayRoleDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

FiberDisplayRoleDelegate::~FiberDisplayRoleDelegate() = default;

void FiberDisplayRoleDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    // The base has to run first, since it fills in the text that the next call replaces.
    QStyledItemDelegate::initStyleOption(option, index);
    setFiberText(option, index, Corvane::FiberListModel::FiberDisplayRole);
}

FiberDimensionsRoleDelegate::FiberDimensionsRoleDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

FiberDimensionsRoleDelegate::~FiberDimensionsRoleDelegate() = default;

void FiberDimensionsRoleDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    setFiberText(option, index, Corvane::FiberListModel::FiberDimensionsRole);
}

// Pick list.

FiberListView::FiberListView(QWidget* parent)
    : TreeView(parent)
{
    setRootIsDecorated(false);
    setSelectionBehavior(SelectRows);
    setAllColumnsShowFocus(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollMode(ScrollPerItem);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    header()->setSectionResizeMode(QHeaderView::Fixed);
    header()->setStretchLastSection(false);
    header()->hide();
    // The core column shows both diameters through this delegate, which is why the cladding column
    // can be hidden. The view does not take ownership of a delegate, so it is made a child.
    setItemDelegateForColumn(CoreColumn, new FiberDimensionsRoleDelegate(this));
}

FiberListView::~FiberListView() = default;

void FiberListView::setModel(QAbstractItemModel* model)
{
    // Setting the same model again leaves the current index, the selection and the widths as they
    // are.
    if (model == this->model())
        return;
    warnUnlessFiberList(model);
    int typeWidth = DefaultTypeWidth;
    int manufacturerWidth = DefaultManufacturerWidth;
    int dimensionsWidth = DefaultDimensionsWidth;
    // The widths are read before the switch, while the old columns still exist. With no model
    // there are none to read, so a null model in between brings the defaults back for the next
    // one.
    if (this->model()) {
        typeWidth = typeColumnWidth();
        manufacturerWidth = manufacturerColumnWidth();
        dimensionsWidth = dimensionsColumnWidth();
    }
    QTreeView::setModel(model);
    if (!model)
        return;
    // Hiding and sizing come after the model is set, because the header has no sections to act on
    // before that.
    hideColumn(ModeColumn);
    hideColumn(ParametersColumn);
    hideColumn(CladdingColumn);
    setTypeColumnWidth(typeWidth);
    setManufacturerColumnWidth(manufacturerWidth);
    setDimensionsColumnWidth(dimensionsWidth);
    // Setting a model gives the view a new selection model, so the connection has to be made again
    // each time.
    if (QItemSelectionModel* selection = selectionModel()) {
        connect(selection, SIGNAL(currentChanged(QModelIndex,QModelIndex)), this,
                SLOT(onCurrentChanged(QModelIndex,QModelIndex)), Qt::UniqueConnection);
    }
}

void FiberListView::setTypeColumnWidth(int width)
{
    setColumnWidth(TypeColumn, width);
}

int FiberListView::typeColumnWidth() const
{
    return columnWidth(TypeColumn);
}

void FiberListView::setManufacturerColumnWidth(int width)
{
    setColumnWidth(ManufacturerColumn, width);
}

int FiberListView::manufacturerColumnWidth() const
{
    return columnWidth(ManufacturerColumn);
}

void FiberListView::setDimensionsColumnWidth(int width)
{
    // The dimensions are drawn in the core column, so its width is the one that counts.
    setColumnWidth(CoreColumn, width);
}

int FiberListView::dimensionsColumnWidth() const
{
    return columnWidth(CoreColumn);
}

void FiberListView::onCurrentChanged(const QModelIndex& current, const QModelIndex&)
{
    // If the current index moves to row 4, column 0, it is sent on to row 4, column 1. That change
    // calls this slot again, but the type column is visible, so the second call does nothing.
    if (current.isValid() && isColumnHidden(current.column()))
        setCurrentIndex(current.sibling(current.row(), TypeColumn));
}

// Pick dialog.

FiberListDialog::FiberListDialog()
    : FiberListDialog(new FiberListView)
{
}

FiberListDialog::FiberListDialog(FiberListView* view)
    : TreeViewDialog(view, Dialog::AcceptCancel)
{
    setTitleColumn(-1);
    setTitle(QStringLiteral("Fiber"));
}

FiberListDialog::~FiberListDialog() = default;

void FiberListDialog::setModel(QAbstractItemModel* model)
{
    // The dialog keeps no model or index of its own; these four methods pass straight through to
    // the view. The view's own setModel() thereby still hides columns and carries widths over.
    view()->setModel(model);
}

QAbstractItemModel* FiberListDialog::model() const
{
    return view()->model();
}

void FiberListDialog::setCurrentIndex(const QModelIndex& index)
{
    view()->setCurrentIndex(index);
}

QModelIndex FiberListDialog::currentIndex() const
{
    return view()->currentIndex();
}

// Pick editor.

FiberListViewEditor::FiberListViewEditor(QAbstractItemView* view, Corvane::EditorEventMapper* mapper)
    : AbstractItemViewEditor(view, new FiberListView, mapper)
{
}

FiberListViewEditor::FiberListViewEditor(QWidget* widget, QAbstractItemModel* model,
                                         Corvane::EditorEventMapper* mapper)
    : AbstractItemViewEditor(widget, model, new FiberListView, mapper)
{
}

FiberListViewEditor::~FiberListViewEditor() = default;

FiberListView* FiberListViewEditor::view() const
{
    // The cast is unchecked. It holds because both constructors and setView() hand the base a
    // FiberListView; a view of another type must not get in by another way.
    return static_cast<FiberListView*>(AbstractItemViewEditor::view());
}

void FiberListViewEditor::setView(FiberListView* view)
{
    setEditorView(view);
}

ItemViewDialog* FiberListViewEditor::createDialog()
{
    FiberListView* list = view();
    // The dialog is built around the editor's existing view, so the model and column widths set on
    // that view show up in it. Without a view there is no dialog.
    return list ? new FiberListDialog(list) : nullptr;
}

// One-line field.

FiberLineView::FiberLineView(QWidget* parent)
    : LineView(parent), m_editor(new FiberListViewEditor(this, nullptr)), m_delegate(new FiberDisplayRoleDelegate(this))
{
    // The view does not own its delegate, so the delegate was created as a child of the field.
    setItemDelegate(m_delegate);
}

FiberLineView::~FiberLineView() = default;

void FiberLineView::setModel(QAbstractItemModel* model)
{
    if (model == this->model())
        return;
    warnUnlessFiberList(model);
    QAbstractItemView::setModel(model);
    // The editor is created in the constructor, before the field has a model, and must be told of
    // each change. This comes after the base call so that the field already has the new model.
    m_editor->refreshEditorViewModel();
}

void FiberLineView::setUnlistedText(const QString& text)
{
    if (text == m_unlistedText)
        return;
    m_unlistedText = text;
    // The text is not part of the model, so no model signal would trigger this repaint.
    viewport()->update();
}

void FiberLineView::paintEvent(QPaintEvent* event)
{
    LineView::paintEvent(event);
    if (currentIndex().isValid() || m_unlistedText.isEmpty())
        return;
    QPainter painter(viewport());
    // This is the margin Qt's common style puts beside item text, so both kinds of text line up. A
    // metric of 2 gives a margin of 3, which leaves 194 of 200 pixels for the text before it is
    // elided.
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    const QRect area = viewport()->rect().adjusted(margin, 0, -margin, 0);
    const QString text = fontMetrics().elidedText(m_unlistedText, Qt::ElideRight, area.width());
    style()->drawItemText(&painter, area, Qt::AlignLeft | Qt::AlignVCenter, palette(), isEnabled(), text,
                          QPalette::Text);
}

} // namespace Tessary
