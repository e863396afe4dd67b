/*
 * Shows the events under one root of the OTDR model in a TableView whose headers have a model of
 * their own. A change of the current trace runs updateRoot(), which hands the new root to the
 * table and then to the header model, hides the surplus columns and fits the widths before the
 * height. Inserted and removed events reach the header model through its own slots, while the view
 * refits the columns and chooses the new current row. The table works on the event selection model
 * held by the base class. The header model counts 0 rows and columns until it has both a model and
 * a root.
 */
#include "tessary/lib/ui/widget/otdr/EventTableView.h"

#include "corvane/lib/applet/otdr/OtdrModel.h"
#include "tessary/lib/ui/widget/listview/TableView.h"

#include "corvane/lib/ui/FittingFont.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <numeric>

namespace Tessary {

namespace {
/// Columns 7 to 15 of an event row hold data the table does not show.
constexpr int ShownColumns = 7;
constexpr int LastEventColumn = 15;
constexpr int IconColumnWidth = 24;

/// Draws a cell's icon alone: the type column's text ("Reflective") would
/// show as an ellipsis in a column as wide as the icon.
class IconOnlyDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        // The base call fills in the text and features from the index, so the clearing has to
        // follow it. HasDisplay goes with the text, so that the style lays out the icon alone.
        QStyledItemDelegate::initStyleOption(option, index);
        option->text.clear();
        option->features &= ~QStyleOptionViewItem::HasDisplay;
        option->decorationPosition = QStyleOptionViewItem::Top;
        option->decorationAlignment = Qt::AlignCenter;
    }
};

} // namespace

// Header model

EventTableHeaderModel::EventTableHeaderModel(QObject* parent)
    : QAbstractItemModel(parent)
{
}

EventTableHeaderModel::~EventTableHeaderModel() = default;

Corvane::OtdrModel* EventTableHeaderModel::otdrModel() const
{
    return m_model;
}

void EventTableHeaderModel::setOtdrModel(Corvane::OtdrModel* model)
{
    if (model == m_model)
        return;
    // The old root belongs to the old model and is dropped inside the reset, so header views that
    // ask for the counts afterwards get 0 until setEventTableRoot() is called.
    beginResetModel();
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    if (m_model) {
        connect(m_model, SIGNAL(rowsAboutToBeInserted(QModelIndex,int,int)), this,
                SLOT(onRowsAboutToBeInserted(QModelIndex,int,int)));
        connect(m_model, SIGNAL(rowsInserted(QModelIndex,int,int)), this, SLOT(onRowsInserted(QModelIndex,int,int)));
        connect(m_model, SIGNAL(rowsAboutToBeRemoved(QModelIndex,int,int)), this,
                SLOT(onRowsAboutToBeRemoved(QModelIndex,int,int)));
        connect(m_model, SIGNAL(rowsRemoved(QModelIndex,int,int)), this, SLOT(onRowsRemoved(QModelIndex,int,int)));
        connect(m_model, SIGNAL(modelAboutToBeReset()), this, SLOT(onModelAboutToBeReset()));
        connect(m_model, SIGNAL(modelReset()), this, SLOT(onModelReset()));
    }
    m_root = QPersistentModelIndex();
    endResetModel();
}

void EventTableHeaderModel::setEventTableRoot(const QModelIndex& root)
{
    beginResetModel();
    m_root = root;
    endResetModel();
}

QModelIndex EventTableHeaderModel::index(int, int, const QModelIndex&) const
{
    return QModelIndex();
}

QModelIndex EventTableHeaderModel::parent(const QModelIndex&) const
{
    return QModelIndex();
}

int EventTableHeaderModel::rowCount(const QModelIndex& parent) const
{
    // Without a valid root the OTDR model would be asked for its top-level rows, which are not
    // events.
    if (parent.isValid() || !m_model || !m_root.isValid())
        return 0;
    return m_model->rowCount(m_root);
}

int EventTableHeaderModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !m_model || !m_root.isValid())
        return 0;
    return m_model->columnCount(m_root);
}

QVariant EventTableHeaderModel::data(const QModelIndex&, int) const
{
    return QVariant();
}

QVariant EventTableHeaderModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Vertical)
        return section + 1;
    switch (section) {
    case 0:
    case 1:
        return QString();
    case 2:
        return QStringLiteral("Location");
    case 3:
        return QStringLiteral("Loss");
    case 4:
        return QStringLiteral("Ref.");
    case 5:
        return QStringLiteral("Cum. Loss");
    case 6:
        return QStringLiteral("Span");
    default:
        return QVariant();
    }
}

bool EventTableHeaderModel::isRoot(const QModelIndex& parent) const
{
    // Two invalid indexes compare equal, so without the first test top-level changes in the OTDR
    // model would pass for changes of events while no root is set.
    return m_root.isValid() && parent == m_root;
}

void EventTableHeaderModel::onRowsAboutToBeInserted(const QModelIndex& parent, int first, int last)
{
    // The signals are passed on as a pair, with the same row numbers under this model's own
    // invalid parent. The begin must come before the OTDR model's count changes, because
    // rowCount() reads that count directly.
    if (isRoot(parent))
        beginInsertRows(QModelIndex(), first, last);
}

void EventTableHeaderModel::onRowsInserted(const QModelIndex& parent, int, int)
{
    if (isRoot(parent))
        endInsertRows();
}

void EventTableHeaderModel::onRowsAboutToBeRemoved(const QModelIndex& parent, int first, int last)
{
    if (isRoot(parent))
        beginRemoveRows(QModelIndex(), first, last);
}

void EventTableHeaderModel::onRowsRemoved(const QModelIndex& parent, int, int)
{
    // The root may be gone with the rows; the begin above decides.
    if (isRoot(parent))
        endRemoveRows();
}

void EventTableHeaderModel::onModelAboutToBeReset()
{
    beginResetModel();
}

void EventTableHeaderModel::onModelReset()
{
    // Indexes from before the reset no longer hold, so the headers stay empty until a root is set
    // again.
    m_root = QPersistentModelIndex();
    endResetModel();
}

// View

EventTableView::EventTableView(QWidget* parent)
    : Corvane::OtdrView(parent)
    , m_table(new TableView(this))
    , m_headerModel(new EventTableHeaderModel(this))
{
    m_table->setObjectName(QStringLiteral("tableView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_table);
    // The view fixes the height itself, from the rows it may show.
    m_table->setAutoAdjustHeight(false);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    m_table->setHorizontalScrollMode(QAbstractItemView::ScrollPerItem);
    // With both bars off, rows beyond the fixed height are reached by moving the current row or
    // through the scroll methods.
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The user cannot drag the sections, so the widths stay as resizeColumns() sets them. The
    // minimum is lowered as well, because a header does not let a section go below it.
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->horizontalHeader()->setMinimumSectionSize(IconColumnWidth);
    m_table->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    auto* icons = new IconOnlyDelegate(m_table);
    m_table->setItemDelegateForColumn(0, icons);
    m_table->setItemDelegateForColumn(1, icons);
    setFocusProxy(m_table);
}

EventTableView::~EventTableView() = default;

void EventTableView::setModel(Corvane::OtdrModel* model)
{
    if (model == this->model())
        return;
    // The table comes first because QTableView::setModel() also gives the model to both headers,
    // which would replace the header model set below. It creates a new selection model too; its
    // deletion is deferred, as the table still uses it at this point.
    m_table->setModel(model);
    // The events selection model of the base replaces the table's own.
    if (QItemSelectionModel* own = m_table->selectionModel())
        own->deleteLater();
    Corvane::OtdrView::setModel(model);
    m_headerModel->setOtdrModel(model);
    m_table->horizontalHeader()->setModel(m_headerModel);
    m_table->verticalHeader()->setModel(m_headerModel);
}

void EventTableView::setEventSelectionModel(QItemSelectionModel* selectionModel)
{
    if (!selectionModel || selectionModel == eventSelectionModel())
        return;
    // The table follows only when the base class holds the new selection model after this call,
    // which keeps the two on the same one.
    Corvane::OtdrView::setEventSelectionModel(selectionModel);
    // Past the table's own override: its headers show the header model and
    // would refuse a selection model of the OTDR model.
    if (eventSelectionModel() == selectionModel)
        m_table->QAbstractItemView::setSelectionModel(selectionModel);
}

void EventTableView::setTracesSelectionModel(QItemSelectionModel* selectionModel)
{
    Corvane::OtdrView::setTracesSelectionModel(selectionModel);
    updateRoot();
}

void EventTableView::traceCurrentChanged(const QModelIndex&, const QModelIndex&)
{
    updateRoot();
}

void EventTableView::eventCurrentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    // Moves between cells of one row are not reported. When the current event goes away, its row
    // is -1 and an invalid index is emitted; otherwise the index is taken at column 0, whichever
    // cell is current.
    if (current.row() == previous.row())
        return;
    emit currentRowChanged(current.model() ? current.sibling(current.row(), 0) : QModelIndex());
}

void EventTableView::eventRowsInserted(const QModelIndex& parent, int first, int)
{
    if (!model() || parent != currentEventTableRoot())
        return;
    resizeColumns();
    m_table->setCurrentIndex(model()->index(first, 0, parent));
    m_table->selectRow(first);
    m_table->scrollTo(m_table->currentIndex());
}

void EventTableView::eventDataChanged(const QModelIndex& topLeft, const QModelIndex&)
{
    // An edited event, or all of them in other distance units, may need
    // a wider column.
    if (model() && topLeft.parent() == currentEventTableRoot() && currentEventTableRoot().isValid())
        resizeColumns();
}

void EventTableView::eventRowsRemoved(const QModelIndex& parent, int first, int)
{
    if (!model() || parent != currentEventTableRoot())
        return;
    resizeColumns();
    // Picks the event that moved up into the gap, or else the last one left. Removing row 4 of
    // rows 0 to 4 gives min(4, 3) = 3, and removing row 1 gives 1. With no events left the minimum
    // is -1, raised to 0.
    const int row = qMax(0, qMin(first, model()->rowCount(parent) - 1));
    m_table->selectRow(row);
    m_table->setCurrentIndex(model()->index(row, 0, parent));
    m_table->scrollTo(m_table->currentIndex());
}

void EventTableView::setCurrentIndex(const QModelIndex& index)
{
    QItemSelectionModel* selection = eventSelectionModel();
    if (!selection)
        return;
    selection->setCurrentIndex(index, QItemSelectionModel::Current);
    // Rows widens the selection from one cell to its whole row, as SelectRows does in the table.
    selection->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void EventTableView::selectRow(int row)
{
    m_table->selectRow(row);
}

void EventTableView::selectFirst()
{
    selectRow(0);
}

void EventTableView::selectLast()
{
    // An empty root leads to row -1, which QTableView::selectRow() ignores.
    const QModelIndex root = m_table->rootIndex();
    if (root.isValid() && m_table->model())
        selectRow(m_table->model()->rowCount(root) - 1);
}

void EventTableView::scrollTo(int row)
{
    const QModelIndex root = m_table->rootIndex();
    if (root.isValid() && m_table->model())
        m_table->scrollTo(m_table->model()->index(row, 0, root));
}

void EventTableView::scrollToTop()
{
    m_table->scrollToTop();
}

void EventTableView::scrollToBottom()
{
    m_table->scrollToBottom();
}

void EventTableView::updateRoot()
{
    const QModelIndex root = currentEventTableRoot();
    // Only the table is rooted in the OTDR model: its headers show the
    // header model, whose rows are already the root's children (and a
    // header view refuses a root of another model).
    m_table->QAbstractItemView::setRootIndex(root);
    // This must come before hideColumn(): the header has no sections to hide while its model
    // counts 0 columns.
    m_headerModel->setEventTableRoot(root);
    for (int column = ShownColumns; column <= LastEventColumn; ++column)
        m_table->hideColumn(column);
    // The widths come before the height, because fitting them may change the table's font and with
    // it the height of the header.
    resizeColumns();
    updateHeight();
}

int EventTableView::neededColumnWidth(int column, const QFont& font) const
{
    // The header's padding around its title stays, the title takes the font.
    QHeaderView* header = m_table->horizontalHeader();
    const QString title = m_headerModel->headerData(column, Qt::Horizontal).toString();
    // The section hint is measured in the header's present font. A hint of 70 for a title 50 wide
    // means 20 of padding; if the title takes 40 in the candidate font, the column needs 60.
    int needed = header->sectionSizeHint(column) - header->fontMetrics().horizontalAdvance(title)
        + QFontMetrics(font).horizontalAdvance(title);
    const QModelIndex root = m_table->rootIndex();
    QAbstractItemModel* source = m_table->model();
    if (!root.isValid() || !source)
        return needed;
    QStyleOptionViewItem option;
    option.initFrom(m_table->viewport());
    option.widget = m_table;
    // The candidate font goes into the style option and not into the table, so trying several
    // sizes changes nothing on screen.
    option.font = font;
    option.fontMetrics = QFontMetrics(font);
    option.decorationSize = m_table->iconSize().isValid() ? m_table->iconSize() : QSize(16, 16);
    // The grid line takes a pixel of the column that the delegate's hint does not include.
    const int grid = m_table->showGrid() ? 1 : 0;
    for (int row = 0; row < source->rowCount(root); ++row) {
        const QModelIndex index = source->index(row, column, root);
        if (QAbstractItemDelegate* delegate = m_table->itemDelegate(index))
            needed = qMax(needed, delegate->sizeHint(option, index).width() + grid);
    }
    return needed;
}

void EventTableView::resizeColumns()
{
    m_table->setColumnWidth(0, IconColumnWidth);
    m_table->setColumnWidth(1, IconColumnWidth);
    // The room for the five figure columns, 2 to 6.
    const int room = m_table->viewport()->width() - m_table->columnWidth(0) - m_table->columnWidth(1);
    const int figures = ShownColumns - 2;
    const auto neededAt = [this, figures](const QFont& font) {
        QVector<int> needed(figures);
        for (int i = 0; i < figures; ++i)
            needed[i] = neededColumnWidth(i + 2, font);
        return needed;
    };
    const auto sum = [](const QVector<int>& widths) { return std::accumulate(widths.cbegin(), widths.cend(), 0); };
    // The view's font while the figures fit the row; a smaller one when
    // they do not ("-46.178 dB" and "Cum. Loss" beside three more figures
    // on the width of an instrument's screen).
    const QFont shown = room <= 0 ? font() : Corvane::largestFittingFont(font(), [&](const QFont& candidate) {
        return sum(neededAt(candidate)) <= room;
    });
    // The search starts from the view's font and not from the table's, which may have been reduced
    // earlier, so the figures grow back once there is room.
    if (!(shown == m_table->font()))
        m_table->setFont(shown);
    // Columns of one width while each holds its widest text; otherwise each
    // as wide as its widest text and the room left shared out evenly, so
    // that no figure loses its end.
    QVector<int> widths(figures, room / figures);
    const QVector<int> needed = neededAt(shown);
    const int total = sum(needed);
    bool equalFits = true;
    for (int i = 0; i < figures; ++i)
        equalFits = equalFits && needed[i] <= widths[i];
    // Take a room of 303 and needs of 40, 50, 70, 50 and 40, in total 250. Equal columns of 60
    // would cut the 70, so each gets its need plus 53 / 5 = 10: 50, 60, 80, 60 and 50. The 3 lost
    // in the division go to the last column. If the total exceeds the room, the widths shrink in
    // proportion: a need of 100 out of 500 gets 60 of a room of 300.
    if (!equalFits && total > 0) {
        for (int i = 0; i < figures; ++i)
            widths[i] = total <= room ? needed[i] + (room - total) / figures : needed[i] * room / total;
        widths[figures - 1] += qMax(0, room - sum(widths));
    }
    for (int i = 0; i < figures; ++i)
        m_table->setColumnWidth(i + 2, widths[i]);
}

void EventTableView::updateHeight()
{
    QHeaderView* header = m_table->horizontalHeader();
    const QMargins headerMargins = header->contentsMargins();
    const QMargins tableMargins = m_table->contentsMargins();
    // Before the table lays out its header, the header has no height yet.
    int height = (header->isHidden() ? 0 : qMax(header->height(), header->sizeHint().height()))
        + headerMargins.top() + headerMargins.bottom() + tableMargins.top() + tableMargins.bottom();
    if (QAbstractItemModel* source = m_table->model()) {
        // With a maximum of 3, no margins, a header of 24 and rows of 20, ten events give 24 + 60
        // = 84 and two give 24 + 40 = 64.
        const int rows = qMin(m_maximumVisibleRowCount, source->rowCount(m_table->rootIndex()));
        for (int row = 0; row < rows; ++row)
            height += m_table->rowHeight(row);
    }
    // Equal minimum and maximum keep the layout from stretching or squeezing the table; the view
    // gets the same height plus its own margins.
    m_table->setMinimumHeight(height);
    m_table->setMaximumHeight(height);
    const QMargins margins = contentsMargins();
    setMinimumHeight(height + margins.top() + margins.bottom());
    setMaximumHeight(height + margins.top() + margins.bottom());
}

void EventTableView::resizeEvent(QResizeEvent* event)
{
    Corvane::OtdrView::resizeEvent(event);
    // A new width changes the room for the figures, while the fixed height stays as it is.
    if (currentTraceIndex().isValid())
        resizeColumns();
}

void EventTableView::showEvent(QShowEvent* event)
{
    Corvane::OtdrView::showEvent(event);
    if (currentTraceIndex().isValid()) {
        // Sizes worked out while the view was hidden may date from before its layout, so both are
        // taken again.
        resizeColumns();
        updateHeight();
    }
}

} // namespace Tessary
