/*
 * Presents a list of time zones as a table with one column per field. fieldOf() maps a column to
 * the stored text and serves both data() and sort(), so sorting follows the raw fields, while the
 * display role replaces some of them with friendlier text. setTimezones() swaps the whole list in
 * a reset; sort() reorders it in place, one pair of rows at a time.
 */
#include "corvane/lib/applet/system/TimezoneListModel.h"

#include "corvane/lib/applet/system/CountryListModel.h"
#include "corvane/lib/applet/system/ZoneInfoTables.h"

#include <QIcon>

namespace Corvane {

namespace {

QIcon flagOf(const QString& country)
{
    // The empty fallback means a country without a themed flag gets a null icon, not a substitute.
    return QIcon::fromTheme(QStringLiteral("flags-") + country, QIcon());
}

QString fieldOf(const Timezone& zone, int column)
{
    switch (column) {
    case TimezoneListModel::IdentifierColumn:
        return zone.id();
    case TimezoneListModel::RegionColumn:
        return zone.region();
    case TimezoneListModel::CountryColumn:
        return zone.country();
    case TimezoneListModel::CityColumn:
        return zone.city();
    case TimezoneListModel::CommentColumn:
        return zone.comment();
    default:
        return QString();
    }
}

} // namespace

TimezoneListModel::TimezoneListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

void TimezoneListModel::setTimezones(const QList<Timezone>& zones)
{
    beginResetModel();
    m_zones = zones;
    endResetModel();
}

int TimezoneListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_zones.size();
}

// The list model base has one column; without this override its index() would refuse columns 1 to
// 4.
int TimezoneListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TimezoneListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_zones.size() || index.column() >= ColumnCount)
        return QVariant();
    const Timezone& zone = m_zones.at(index.row());
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        // Only the shown text changes here. indexOf() and IdentifierRole work with the identifier
        // exactly as stored, so a lookup with the displayed text can fail if the stored one
        // contains "_".
        if (column == IdentifierColumn)
            return QString(zone.id()).replace(QLatin1Char('_'), QLatin1Char(' '));
        if (column == CountryColumn)
            return CountryListModel::countryName(zone.country());
        return fieldOf(zone, column);
    // Differs from the display role in the country column, where it gives the code instead of the
    // name.
    case TimeZoneRole:
        return fieldOf(zone, column);
    case IdentifierRole:
        return zone.id();
    case Qt::DecorationRole:
        if (column == IdentifierColumn || column == CountryColumn)
            return flagOf(zone.country());
        return QVariant();
    default:
        return QVariant();
    }
}

QVariant TimezoneListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // For the vertical header the section is a row number. Roles other than decoration return
    // nothing, so the rows show flags without numbers.
    if (orientation == Qt::Vertical) {
        if (role != Qt::DecorationRole)
            return QVariant();
        // Outside the list: no flag rather than one for an empty code.
        if (section < 0 || section >= m_zones.size())
            return QIcon();
        return flagOf(m_zones.at(section).country());
    }
    if (role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case IdentifierColumn:
        return QStringLiteral("Timezone");
    case RegionColumn:
        return QStringLiteral("Region");
    case CountryColumn:
        return QStringLiteral("Country");
    case CityColumn:
        return QStringLiteral("City");
    case CommentColumn:
        return QStringLiteral("Comment");
    default:
        return QVariant();
    }
}

Qt::ItemFlags TimezoneListModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}

QModelIndex TimezoneListModel::indexOf(const QString& id) const
{
    for (int row = 0; row < m_zones.size(); ++row) {
        if (m_zones.at(row).id() == id)
            return index(row, 0);
    }
    return QModelIndex();
}

void TimezoneListModel::sort(int column, Qt::SortOrder order)
{
    // The empty list must leave here, as its last row would be -1.
    if (column < 0 || column >= ColumnCount || m_zones.isEmpty())
        return;
    // The bounds are inclusive. The first function returns a copy of a zone, so a value already
    // fetched is not altered by a later swap.
    ZoneInfo::quickSortRows<Timezone>(
        0, m_zones.size() - 1, [this](int row) { return m_zones.at(row); },
        [column, order](const Timezone& a, const Timezone& b) {
            // A three-way result: negative, zero or positive. Descending order only flips the
            // sign, so equal fields still compare as equal. In the country column the codes are
            // compared, not the names shown.
            const int result = QString::compare(fieldOf(a, column), fieldOf(b, column));
            return order == Qt::DescendingOrder ? -result : result;
        },
        [this](int i, int j) {
            // Swap first, then signal, so that a view rereading the rows at once already gets the
            // new zones.
            m_zones.swapItemsAt(i, j);
            emit dataChanged(index(i, 0), index(i, 0));
            emit dataChanged(index(j, 0), index(j, 0));
        });
}

} // namespace Corvane
