#pragma once
// Thread: GUI thread only.

#include "corvane/CorvaneExport.h"
#include "corvane/lib/applet/system/Timezone.h"

#include <QAbstractListModel>

namespace Corvane {

/**
 * Time zones in five columns: identifier, region, country (its name from
 * the process's country code mapper), city and comment. Role 33 gives the
 * raw field (the code in the country column), role 34 the identifier in
 * every column; the identifier and country columns and the vertical header
 * carry the country's flag icon ("flags-" and the code).
 */
class CORVANE_EXPORT TimezoneListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum DataRole { TimeZoneRole = Qt::UserRole + 1, IdentifierRole = Qt::UserRole + 2 };
    enum Column { IdentifierColumn, RegionColumn, CountryColumn, CityColumn, CommentColumn, ColumnCount };

    explicit TimezoneListModel(QObject* parent = nullptr);

    void setTimezones(const QList<Timezone>& zones);
    QList<Timezone> toList() const { return m_zones; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    /// Row of the first zone whose identifier is exactly @p id (column 0),
    /// or an invalid index.
    QModelIndex indexOf(const QString& id) const;
    bool contains(const QString& id) const { return indexOf(id).isValid(); }

    /// The zone of a row; an empty record outside the list.
    Timezone at(int row) const { return m_zones.value(row); }
    QString identifierAt(int row) const { return at(row).id(); }
    QString identifierAt(const QModelIndex& index) const { return identifierAt(rowOf(index)); }
    QString regionAt(int row) const { return at(row).region(); }
    QString regionAt(const QModelIndex& index) const { return regionAt(rowOf(index)); }
    QString countryAt(int row) const { return at(row).country(); }
    QString countryAt(const QModelIndex& index) const { return countryAt(rowOf(index)); }
    QString cityAt(int row) const { return at(row).city(); }
    QString cityAt(const QModelIndex& index) const { return cityAt(rowOf(index)); }

    /// Sorts in place by a column's field, announcing each swapped pair of
    /// rows as changed in column 0.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    int rowOf(const QModelIndex& index) const { return index.isValid() && index.model() == this ? index.row() : -1; }

    QList<Timezone> m_zones;
};

} // namespace Corvane
