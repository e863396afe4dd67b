#pragma once
// Thread: GUI thread only.

#include "tessary/SystemAppletExport.h"
#include "tessary/lib/ui/dialog/ItemViewDialog.h"
#include "tessary/plugins/systemapplet/TreeViewEditor.h"

#include <QSortFilterProxyModel>

class QLabel;

namespace Corvane {
class TimezoneListModel;
}

namespace Tessary {

/**
 * The time zones of the zone table, read once when constructed into a list
 * model of its own, filtered by country code: a filter pattern set on the
 * proxy matches the country column's codes. Column 1's decoration is the
 * zone's flag.
 */
class SYSTEMAPPLET_EXPORT TimezoneProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit TimezoneProxyModel(QObject* parent = nullptr);
    ~TimezoneProxyModel() override;

    Corvane::TimezoneListModel* timezones() const { return m_zones; }

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    Corvane::TimezoneListModel* m_zones;
};

/**
 * Picks a time zone by country and city in a tree of time zones (the view
 * is lent by the caller), with the current zone's comment under the list.
 * Titled by the model's column 0 header ("Timezone").
 */
class SYSTEMAPPLET_EXPORT TimezoneDialog : public TreeViewDialog
{
    Q_OBJECT

public:
    explicit TimezoneDialog(QTreeView* view);
    ~TimezoneDialog() override;

    QLabel* commentLabel() const { return m_comment; }

public slots:
    void updateComments();

protected:
    void activate() override;

private:
    QLabel* m_comment;
};

/// The item view editor that picks a time zone in a TimezoneDialog.
class SYSTEMAPPLET_EXPORT TimezoneEditor : public TreeViewEditor
{
    Q_OBJECT

public:
    explicit TimezoneEditor(QAbstractItemView* view, Corvane::EditorEventMapper* mapper = nullptr);
    TimezoneEditor(QWidget* widget, QAbstractItemModel* model, Corvane::EditorEventMapper* mapper = nullptr);
    ~TimezoneEditor() override;

protected:
    ItemViewDialog* createDialog() override;
};

} // namespace Tessary
