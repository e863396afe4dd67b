/*
 * Feeds views a sorted list of integers sharing one unit; the three subclasses differ in unit
 * text, header text and whether ValueRole answers. Two lists are kept in step: the sorted one
 * serves the reads, and the one as given is there to recognise a repeated fill. Both change inside
 * a begin/end pair, so attached views learn of each change.
 */
#include "corvane/lib/applet/otdr/AcquisitionListModels.h"

#include "corvane/lib/core/Measurement.h"

#include <algorithm>

namespace Corvane {

namespace {
constexpr int ValueRole = Qt::UserRole + 1;
} // namespace

IntegerListModel::IntegerListModel(const QString& unit, const QString& header, bool userRoleGivesValue,
                                   QObject* parent)
    : QAbstractListModel(parent)
    , m_unit(unit)
    , m_header(header)
    , m_userRoleGivesValue(userRoleGivesValue)
{
}

IntegerListModel::~IntegerListModel() = default;

int IntegerListModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a row, and the rows of a flat list have no children.
    return parent.isValid() ? 0 : m_values.size();
}

QVariant IntegerListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_values.size())
        return QVariant();
    const int value = m_values.at(index.row());
    if (role == Qt::DisplayRole)
        return Measurement::toString(value, m_unit);
    if (role == Qt::EditRole || (role == ValueRole && m_userRoleGivesValue))
        return value;
    return QVariant();
}

QVariant IntegerListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return QVariant();
    return orientation == Qt::Horizontal ? QVariant(m_header) : QVariant(section);
}

QModelIndex IntegerListModel::indexOf(int value) const
{
    const int row = m_values.indexOf(value);
    return row < 0 ? QModelIndex() : index(row, 0);
}

void IntegerListModel::setValues(const QList<int>& values)
{
    // Compared as last given, so that refilling from the same source in the
    // same order leaves views alone.
    if (values == m_given)
        return;
    // Given {20, 5, 20}, the rows become 5, 20, 20; passing {5, 20, 20} afterwards resets again,
    // because it differs from the order last given.
    beginResetModel();
    m_given = values;
    m_values = values;
    std::sort(m_values.begin(), m_values.end());
    endResetModel();
}

void IntegerListModel::clearValues()
{
    // Without rows the last row below would be -1, a range beginRemoveRows does not accept.
    if (m_values.isEmpty())
        return;
    beginRemoveRows(QModelIndex(), 0, m_values.size() - 1);
    m_values.clear();
    // Left filled, this would make setValues take the same list for a repeat and leave the model
    // empty.
    m_given.clear();
    endRemoveRows();
}

PulseWidthListModel::PulseWidthListModel(QObject* parent)
    : IntegerListModel(QStringLiteral("ns"), QStringLiteral("Pulse Width"), true, parent)
{
}
PulseWidthListModel::~PulseWidthListModel() = default;

WavelengthListModel::WavelengthListModel(QObject* parent)
    : IntegerListModel(QStringLiteral("nm"), QStringLiteral("Wavelength"), true, parent)
{
}
WavelengthListModel::~WavelengthListModel() = default;

DurationListModel::DurationListModel(QObject* parent)
    : IntegerListModel(QStringLiteral("s"), QStringLiteral("Duration"), false, parent)
{
}
DurationListModel::~DurationListModel() = default;

} // namespace Corvane
