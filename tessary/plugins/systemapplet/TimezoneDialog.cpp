#include "tessary/plugins/systemapplet/TimezoneDialog.h"

#include "corvane/lib/applet/system/TimezoneListModel.h"

#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QTreeView>

using Corvane::TimezoneListModel;

namespace Tessary {

TimezoneProxyModel::TimezoneProxyModel(QObject* parent)
    : QSortFilterProxyModel(parent), m_zones(new TimezoneListModel(this))
{
    m_zones->setTimezones(Corvane::TimezoneListBuilder().zones());
    setSourceModel(m_zones);
    setFilterKeyColumn(TimezoneListModel::CountryColumn);
    setFilterRole(TimezoneListModel::TimeZoneRole);
}

TimezoneProxyModel::~TimezoneProxyModel() = default;

QVariant TimezoneProxyModel::data(const QModelIndex& index, int role) const
{
    if (role == Qt::DecorationRole && index.isValid() && index.column() == TimezoneListModel::RegionColumn) {
        const QModelIndex source = mapToSource(index);
        return sourceModel()->headerData(source.row(), Qt::Vertical, Qt::DecorationRole);
    }
    return QSortFilterProxyModel::data(index, role);
}

TimezoneDialog::TimezoneDialog(QTreeView* view)
    : TreeViewDialog(view, Dialog::AcceptCancel), m_comment(new QLabel(this))
{
    // The view's header names no column the title could come from.
    setTitleColumn(-1);
    setTitle(QStringLiteral("Time Zone"));
    m_comment->setWordWrap(true);
    m_comment->setContentsMargins(8, 2, 2, 6);
    layout()->addWidget(m_comment);

    view->setColumnHidden(TimezoneListModel::IdentifierColumn, true);
    view->setColumnHidden(TimezoneListModel::RegionColumn, true);
    view->setColumnHidden(TimezoneListModel::CommentColumn, true);
    view->header()->setSectionsMovable(false);
    view->setItemsExpandable(false);
    view->setRootIsDecorated(false);
    // A smaller face for the names: the longest country and city side by
    // side still fit the screen.
    QFont names = view->font();
    names.setPointSizeF(names.pointSizeF() * 0.8);
    view->setFont(names);
    if (view->selectionModel())
        connect(view->selectionModel(), SIGNAL(currentChanged(QModelIndex,QModelIndex)), this,
                SLOT(updateComments()));
    updateComments();
}

TimezoneDialog::~TimezoneDialog() = default;

void TimezoneDialog::updateComments()
{
    QTreeView* tree = view();
    const QModelIndex current = tree->currentIndex();
    if (!current.isValid() || !tree->model()) {
        m_comment->clear();
        return;
    }
    const QModelIndex comment = tree->model()->index(current.row(), TimezoneListModel::CommentColumn, current.parent());
    m_comment->setText(comment.data(Qt::DisplayRole).toString());
}

void TimezoneDialog::activate()
{
    // The editor may have set the current zone before the dialog showed,
    // with no change left to announce.
    updateComments();
    // Each shown column as wide as its longest name, so the dialog sized
    // after the header shows every country and city whole.
    QTreeView* tree = view();
    for (int column : {TimezoneListModel::CountryColumn, TimezoneListModel::CityColumn})
        tree->resizeColumnToContents(column);
    TreeViewDialog::activate();
}

TimezoneEditor::TimezoneEditor(QAbstractItemView* view, Corvane::EditorEventMapper* mapper)
    : TreeViewEditor(view, mapper)
{
    setDialogTitleColumn(TimezoneListModel::IdentifierColumn);
}

TimezoneEditor::TimezoneEditor(QWidget* widget, QAbstractItemModel* model, Corvane::EditorEventMapper* mapper)
    : TreeViewEditor(widget, model, mapper)
{
    setDialogTitleColumn(TimezoneListModel::IdentifierColumn);
}

TimezoneEditor::~TimezoneEditor() = default;

ItemViewDialog* TimezoneEditor::createDialog()
{
    QTreeView* tree = view();
    return tree ? new TimezoneDialog(tree) : nullptr;
}

} // namespace Tessary
