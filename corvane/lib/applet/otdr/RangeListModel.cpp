/*
 * Two Qt item models offer float ranges to views in ascending order: one is a two-level tree with
 * a list per pulse width, the other a flat list. Both format ranges through a RangeUnits member;
 * when one of its setters answers true, the model emits dataChanged for its range rows. The stored
 * numbers are never converted, only their text is. In the tree, m_pulseWidths and m_ranges run in
 * parallel by top row and m_rowOfPulseWidth maps a pulse width to that row, so the three must
 * change together. Top rows are only appended, which keeps the mapped rows valid.
 */
#include "corvane/lib/applet/otdr/RangeListModel.h"

#include "corvane/lib/core/Measurement.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Corvane {

namespace {

// Both models answer this role with the same unformatted value as Qt::EditRole.
constexpr int ValueRole = Qt::UserRole + 1;
// Internal id of the top rows. A range's index carries its parent's row as the id instead, so this
// must be a value that no row can take.
constexpr quintptr TopLevel = quintptr(-1);
// NaN is unequal to everything, itself included, so callers must test for it with std::isnan and
// not with ==.
const float noRange = std::numeric_limits<float>::quiet_NaN();

// The tolerance follows the smaller magnitude: 10 and 10.00005 differ by about 0.00005, within
// 0.0001, and match; 10 and 10.001 do not. Next to zero the tolerance is zero, so only zero
// matches it. NaN matches nothing.
bool sameRange(float a, float b)
{
    return std::abs(a - b) <= 1e-5f * std::min(std::abs(a), std::abs(b));
}

// The first match wins, which in an ascending list is the smallest of several that match. An empty
// list gives -1.
int indexOfRange(const QList<float>& ranges, float value)
{
    for (int i = 0; i < ranges.size(); ++i) {
        if (sameRange(value, ranges.at(i)))
            return i;
    }
    return -1;
}

// The horizontal title is the same for any section; vertical headers show the row counted from 0.
QVariant rangeHeader(int section, Qt::Orientation orientation, int role)
{
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return QVariant();
    return orientation == Qt::Horizontal ? QVariant(QStringLiteral("Range")) : QVariant(section);
}

} // namespace

RangeUnits::RangeUnits()
    : distanceUnits(QStringLiteral("km"))
    , displayDistanceUnits(QStringLiteral("km"))
    , precisions{{QStringLiteral("m"), 0},
                 {QStringLiteral("km"), 1},
                 {QStringLiteral("ft"), 0},
                 {QStringLiteral("kf"), 1},
                 {QStringLiteral("mi"), 1}}
{
}

QString RangeUnits::text(float range) const
{
    return Measurement::toString(range, distanceUnits, displayDistanceUnits, precisionOf(displayDistanceUnits), 'h');
}

bool RangeUnits::setDistanceUnits(const QString& units)
{
    if (units == distanceUnits)
        return false;
    distanceUnits = units;
    return true;
}

bool RangeUnits::setDisplayDistanceUnits(const QString& units)
{
    if (units == displayDistanceUnits)
        return false;
    displayDistanceUnits = units;
    return true;
}

// Stores the decimals for any unit but answers true only for the one on display: with km shown, a
// new value for ft is kept and takes effect once ft is displayed.
bool RangeUnits::assignPrecision(const QString& units, int decimals)
{
    // Looked up directly and not through precisionOf(), whose fallback of 3 would make an unlisted
    // unit look as if 3 were stored for it.
    const auto it = precisions.constFind(units);
    if (it != precisions.constEnd() && it.value() == decimals)
        return false;
    precisions.insert(units, decimals);
    return units == displayDistanceUnits;
}

// --- PulseWidthToRangeListModel ----------------------------------------------

PulseWidthToRangeListModel::PulseWidthToRangeListModel(QObject* parent)
    : QAbstractItemModel(parent)
{
}

PulseWidthToRangeListModel::~PulseWidthToRangeListModel() = default;

// The parent's row goes into the internal id: the second range of the first pulse width has row 1
// and id 0. rowCount() is 0 below a range, so no third level can arise.
QModelIndex PulseWidthToRangeListModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column != 0 || row < 0 || row >= rowCount(parent))
        return QModelIndex();
    return createIndex(row, 0, parent.isValid() ? quintptr(parent.row()) : TopLevel);
}

// Reverses index(): the id of a range is the row of its parent, and a top row has no parent.
QModelIndex PulseWidthToRangeListModel::parent(const QModelIndex& index) const
{
    if (!index.isValid() || index.internalId() == TopLevel)
        return QModelIndex();
    return createIndex(int(index.internalId()), 0, TopLevel);
}

// Checks both the list and the row against the current sizes, because an index kept from before a
// list shrank may point past its end.
bool PulseWidthToRangeListModel::isRangeIndex(const QModelIndex& index) const
{
    return index.isValid() && index.model() == this && index.internalId() != TopLevel
        && int(index.internalId()) < m_ranges.size() && index.row() < m_ranges.at(int(index.internalId())).size();
}

int PulseWidthToRangeListModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return m_pulseWidths.size();
    if (parent.internalId() == TopLevel)
        return parent.row() < m_ranges.size() ? m_ranges.at(parent.row()).size() : 0;
    return 0;
}

int PulseWidthToRangeListModel::columnCount(const QModelIndex& parent) const
{
    return (!parent.isValid() || parent.internalId() == TopLevel) ? 1 : 0;
}

QVariant PulseWidthToRangeListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    // The text of a pulse width is in ns whatever m_units holds, so a change of units need not
    // announce the top rows.
    if (index.internalId() == TopLevel) {
        if (index.row() >= m_pulseWidths.size())
            return QVariant();
        const int pulseWidth = m_pulseWidths.at(index.row());
        if (role == Qt::DisplayRole)
            return Measurement::toString(pulseWidth, QStringLiteral("ns"));
        if (role == Qt::EditRole || role == ValueRole)
            return pulseWidth;
        return QVariant();
    }
    if (!isRangeIndex(index))
        return QVariant();
    const float range = m_ranges.at(int(index.internalId())).at(index.row());
    if (role == Qt::DisplayRole)
        return m_units.text(range);
    if (role == Qt::EditRole || role == ValueRole)
        return range;
    return QVariant();
}

QVariant PulseWidthToRangeListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    return rangeHeader(section, orientation, role);
}

// Asks the index's own model, so true means only that the index is at the top level there, not
// that it belongs to this model.
bool PulseWidthToRangeListModel::isRangeListRoot(const QModelIndex& index) const
{
    return index.isValid() && !index.model()->parent(index).isValid();
}

QModelIndex PulseWidthToRangeListModel::rangeListRoot(int pulseWidth) const
{
    const auto it = m_rowOfPulseWidth.constFind(pulseWidth);
    return it == m_rowOfPulseWidth.constEnd() ? QModelIndex() : createIndex(it.value(), 0, TopLevel);
}

// The caller's order does not matter and duplicates are kept. Going from 3 to 5 ranges removes
// rows 0 to 2 and then inserts rows 0 to 4; going from empty to empty emits nothing.
void PulseWidthToRangeListModel::setRanges(int pulseWidth, const QList<float>& ranges)
{
    QList<float> sorted = ranges;
    std::sort(sorted.begin(), sorted.end());
    const auto it = m_rowOfPulseWidth.constFind(pulseWidth);
    if (it != m_rowOfPulseWidth.constEnd()) {
        // A list of the same length changes in place; another length is
        // announced as the old rows going and the new ones coming, so that
        // views keep the right count.
        const int row = it.value();
        const QModelIndex root = createIndex(row, 0, TopLevel);
        const int before = m_ranges.at(row).size();
        const int after = sorted.size();
        if (after == before) {
            // The rows stay, so selections and persistent indexes survive, though the value at
            // their row may now be another.
            m_ranges[row] = sorted;
            if (after > 0)
                emit dataChanged(index(0, 0, root), index(after - 1, 0, root));
            return;
        }
        if (before > 0) {
            beginRemoveRows(root, 0, before - 1);
            // Emptied before endRemoveRows(), so that rowCount(root) is already 0 when views react
            // and the insertion below can start at row 0.
            m_ranges[row].clear();
            endRemoveRows();
        }
        if (after > 0) {
            beginInsertRows(root, 0, after - 1);
            m_ranges[row] = sorted;
            endInsertRows();
        }
        return;
    }
    // All three containers are filled before endInsertRows(), since views may query the new row as
    // soon as it is announced.
    const int row = m_pulseWidths.size();
    beginInsertRows(QModelIndex(), row, row);
    m_pulseWidths.append(pulseWidth);
    m_ranges.append(sorted);
    m_rowOfPulseWidth.insert(pulseWidth, row);
    endInsertRows();
}

float PulseWidthToRangeListModel::at(const QModelIndex& index) const
{
    return isRangeIndex(index) ? m_ranges.at(int(index.internalId())).at(index.row()) : noRange;
}

QModelIndex PulseWidthToRangeListModel::indexOf(int pulseWidth, float value) const
{
    const QModelIndex root = rangeListRoot(pulseWidth);
    if (!root.isValid())
        return QModelIndex();
    const int row = indexOfRange(m_ranges.at(root.row()), value);
    return row < 0 ? QModelIndex() : index(row, 0, root);
}

QModelIndex PulseWidthToRangeListModel::findNearestRange(const QModelIndex& root, float value) const
{
    // The invalid root that rangeListRoot() gives for an unknown pulse width ends here too.
    if (!root.isValid() || root.model() != this || root.internalId() != TopLevel || root.row() >= m_ranges.size())
        return QModelIndex();
    const QList<float>& ranges = m_ranges.at(root.row());
    int best = -1;
    float bestDistance = std::numeric_limits<float>::infinity();
    for (int i = 0; i < ranges.size(); ++i) {
        const float distance = std::abs(ranges.at(i) - value);
        // The first range is taken whatever its distance, so a list with entries gives an index
        // even for a NaN value. Later ones must be strictly nearer: with 5 and 10, the value 7.5
        // is 2.5 from both and 5 stays.
        if (best < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best < 0 ? QModelIndex() : index(best, 0, root);
}

QModelIndex PulseWidthToRangeListModel::findNearestRange(int pulseWidth, float value) const
{
    return findNearestRange(rangeListRoot(pulseWidth), value);
}

QList<float> PulseWidthToRangeListModel::toList(const QModelIndex& root) const
{
    if (!root.isValid() || root.internalId() != TopLevel)
        return {};
    // value() gives an empty list for a row out of bounds.
    return m_ranges.value(root.row());
}

QList<float> PulseWidthToRangeListModel::toList(int pulseWidth) const
{
    return toList(rangeListRoot(pulseWidth));
}

// The held numbers stay as they are and are read in the new units from now on: 10 remains 10 in
// the edit role, and only the display text changes.
void PulseWidthToRangeListModel::setDistanceUnits(const QString& units)
{
    if (m_units.setDistanceUnits(units))
        emitDataChangedForAllRangeLists();
}

void PulseWidthToRangeListModel::setDisplayDistanceUnits(const QString& units)
{
    if (m_units.setDisplayDistanceUnits(units))
        emitDataChangedForAllRangeLists();
}

void PulseWidthToRangeListModel::assignPrecision(const QString& units, int decimals)
{
    if (m_units.assignPrecision(units, decimals))
        emitDataChangedForAllRangeLists();
}

// One dataChanged can span rows of a single parent only, so each list gets its own. Empty lists
// have no first or last row to name.
void PulseWidthToRangeListModel::emitDataChangedForAllRangeLists()
{
    for (int row = 0; row < m_ranges.size(); ++row) {
        const int n = m_ranges.at(row).size();
        if (n == 0)
            continue;
        const QModelIndex root = createIndex(row, 0, TopLevel);
        emit dataChanged(index(0, 0, root), index(n - 1, 0, root));
    }
}

// --- RangeListModel ----------------------------------------------------------

RangeListModel::RangeListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

RangeListModel::~RangeListModel() = default;

int RangeListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_ranges.size();
}

QVariant RangeListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_ranges.size())
        return QVariant();
    const float range = m_ranges.at(index.row());
    if (role == Qt::DisplayRole)
        return m_units.text(range);
    if (role == Qt::EditRole || role == ValueRole)
        return range;
    return QVariant();
}

QVariant RangeListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    return rangeHeader(section, orientation, role);
}

// A full reset, so views drop their selection and persistent indexes even when the new list equals
// the old one.
void RangeListModel::setRanges(const QList<float>& ranges)
{
    beginResetModel();
    m_ranges = ranges;
    std::sort(m_ranges.begin(), m_ranges.end());
    endResetModel();
}

void RangeListModel::setRanges(const QList<float>& ranges, const QString& units)
{
    beginResetModel();
    m_ranges = ranges;
    std::sort(m_ranges.begin(), m_ranges.end());
    // Assigned inside the reset, so no view pairs the new numbers with the old units and no
    // separate dataChanged is needed.
    m_units.distanceUnits = units;
    endResetModel();
}

void RangeListModel::clear()
{
    // An empty list would announce rows 0 to -1, which beginRemoveRows() does not accept.
    if (m_ranges.isEmpty())
        return;
    beginRemoveRows(QModelIndex(), 0, m_ranges.size() - 1);
    m_ranges.clear();
    endRemoveRows();
}

float RangeListModel::at(int row) const
{
    // value() accepts a negative row, so the overload that takes an index gives NaN for an invalid
    // one, whose row is -1.
    return m_ranges.value(row, noRange);
}

QModelIndex RangeListModel::indexOf(float value) const
{
    const int row = indexOfRange(m_ranges, value);
    return row < 0 ? QModelIndex() : index(row, 0);
}

void RangeListModel::setDistanceUnits(const QString& units)
{
    if (m_units.setDistanceUnits(units))
        emitDataChangedForAllRows();
}

void RangeListModel::setDisplayDistanceUnits(const QString& units)
{
    if (m_units.setDisplayDistanceUnits(units))
        emitDataChangedForAllRows();
}

void RangeListModel::assignPrecision(const QString& units, int decimals)
{
    if (m_units.assignPrecision(units, decimals))
        emitDataChangedForAllRows();
}

void RangeListModel::emitDataChangedForAllRows()
{
    if (!m_ranges.isEmpty())
        emit dataChanged(index(0, 0), index(m_ranges.size() - 1, 0));
}

} // namespace Corvane
