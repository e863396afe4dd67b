/*
 * A two-column table of distance units, with the name in column 0 and the symbol in column 1. The
 * two columns live in parallel string lists, so each insertion or removal must touch both at the
 * same row. Removal by name or symbol finds the row first and then goes through removeRows(),
 * which checks the range and notifies views.
 */
#include "corvane/lib/applet/system/DistanceUnitsListModel.h"

namespace Corvane {

DistanceUnitsListModel::DistanceUnitsListModel(QObject* parent)
    : QAbstractItemModel(parent)
{
}

bool DistanceUnitsListModel::insert(int row, const QString& name, const QString& symbol)
{
    // Names and symbols must each be unique, since the lookups by either one stop at the first
    // match; a clash in just one of them rejects the whole pair.
    if (m_names.contains(name) || m_symbols.contains(symbol))
        return false;
    row = qBound(0, row, int(m_names.size()));
    beginInsertRows(QModelIndex(), row, row);
    m_names.insert(row, name);
    m_symbols.insert(row, symbol);
    endInsertRows();
    return true;
}

bool DistanceUnitsListModel::removeName(const QString& name)
{
    const int row = m_names.indexOf(name);
    return row >= 0 && removeRows(row, 1);
}

bool DistanceUnitsListModel::removeSymbol(const QString& symbol)
{
    const int row = m_symbols.indexOf(symbol);
    return row >= 0 && removeRows(row, 1);
}

QModelIndex DistanceUnitsListModel::nameIndex(const QString& name) const
{
    const int row = m_names.indexOf(name);
    return row < 0 ? QModelIndex() : index(row, 0);
}

QModelIndex DistanceUnitsListModel::symbolIndex(const QString& symbol) const
{
    const int row = m_symbols.indexOf(symbol);
    // Points at the symbol's own column, whereas nameIndex() gives column 0 of the row.
    return row < 0 ? QModelIndex() : index(row, 1);
}

QModelIndex DistanceUnitsListModel::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || column < 0 || column > 1 || row < 0 || row >= m_names.size())
        return QModelIndex();
    // The internal id is always zero because row and column alone identify a cell in a table
    // without children.
    return createIndex(row, column, quintptr(0));
}

QModelIndex DistanceUnitsListModel::parent(const QModelIndex& index) const
{
    Q_UNUSED(index)
    return QModelIndex();
}

int DistanceUnitsListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_names.size();
}

int DistanceUnitsListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant DistanceUnitsListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole || index.row() >= m_names.size())
        return QVariant();
    return index.column() == 0 ? m_names.at(index.row()) : m_symbols.at(index.row());
}

QVariant DistanceUnitsListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return m_header;
    return QVariant();
}

bool DistanceUnitsListModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role)
{
    // One header text is stored, for column 0 only; the symbol column has none.
    if (section != 0 || orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return false;
    m_header = value.toString();
    emit headerDataChanged(Qt::Horizontal, 0, 0);
    return true;
}

Qt::ItemFlags DistanceUnitsListModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}

bool DistanceUnitsListModel::removeRows(int row, int count, const QModelIndex& parent)
{
    // The whole range must exist, or nothing is removed: row 1 with count 2 ends at row 2 and so
    // needs at least three units.
    if (parent.isValid() || row < 0 || count < 1 || row + count - 1 >= m_names.size())
        return false;
    beginRemoveRows(QModelIndex(), row, row + count - 1);
    // Runs from the last row back, so that a removal does not shift the rows still to be removed.
    for (int i = row + count - 1; i >= row; --i) {
        m_names.removeAt(i);
        m_symbols.removeAt(i);
    }
    endRemoveRows();
    return true;
}

} // namespace Corvane
