/*
 * Holds distinct texts, newest first, and exposes a leading part of them as rows. Methods first
 * compare a text's position with shownCount() and then choose the signal: a change among the shown
 * rows is announced as a move, an insertion or a removal, while texts crossing the border to the
 * hidden part appear as changed data in a constant number of rows. m_strings must stay free of
 * duplicates, since lookups stop at the first match.
 */
#include "corvane/lib/applet/system/RecentStringListModel.h"

#include <algorithm>

namespace Corvane {

RecentStringListModel::RecentStringListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

RecentStringListModel::RecentStringListModel(const QStringList& strings, QObject* parent)
    : QAbstractListModel(parent)
    , m_strings(unique(strings))
{
}

// Keeps the first occurrence, which is the newest: "b", "a", "b" becomes "b", "a".
QStringList RecentStringListModel::unique(const QStringList& strings)
{
    QStringList result;
    for (const QString& text : strings) {
        if (!result.contains(text))
            result.append(text);
    }
    return result;
}

int RecentStringListModel::shownCount() const
{
    // With 12 texts and a count of 10 this gives 10; a limit of 7, set while removeRows()
    // announces a removal, lowers it to 7.
    const int shown = std::max(0, std::min(int(m_strings.size()), m_mostRecentCount));
    return m_shownLimit >= 0 ? std::min(shown, m_shownLimit) : shown;
}

void RecentStringListModel::setStringList(const QStringList& strings)
{
    beginResetModel();
    m_strings = unique(strings);
    endResetModel();
}

bool RecentStringListModel::insert(const QString& text)
{
    const int i = m_strings.indexOf(text);
    const int shown = shownCount();
    if (i == 0)
        return false;
    // The text is already a row, so views can follow it to the front and keep a selection on it.
    if (i > 0 && i < shown) {
        beginMoveRows(QModelIndex(), i, i, QModelIndex(), 0);
        m_strings.move(i, 0);
        endMoveRows();
        return false;
    }
    // A hidden text comes to the front and the last shown one becomes hidden. The number of rows
    // stays the same, but each shows another text.
    if (i > 0) {
        m_strings.move(i, 0);
        if (shown > 0)
            emit dataChanged(index(0), index(shown - 1));
        return false;
    }
    if (m_strings.size() < m_mostRecentCount) {
        beginInsertRows(QModelIndex(), 0, 0);
        m_strings.prepend(text);
        endInsertRows();
        return true;
    }
    // The rows are full: the new text pushes the last shown one into the hidden part, where it is
    // kept.
    m_strings.prepend(text);
    if (shown > 0)
        emit dataChanged(index(0), index(shown - 1));
    return true;
}

bool RecentStringListModel::remove(const QString& text)
{
    const int i = m_strings.indexOf(text);
    if (i < 0)
        return false;
    if (i < shownCount())
        return removeRows(i, 1);
    // A hidden text has no row, so there is nothing to announce.
    m_strings.removeAt(i);
    return true;
}

QModelIndex RecentStringListModel::indexOf(const QString& text) const
{
    const int i = m_strings.indexOf(text);
    return i >= 0 && i < shownCount() ? index(i) : QModelIndex();
}

void RecentStringListModel::setMostRecentCount(int count)
{
    const int rows = shownCount();
    const int target = std::max(0, std::min(int(m_strings.size()), count));
    // The new count is stored between the begin and end calls because rowCount() depends on it.
    // Going from 10 shown rows to 4 removes rows 4 to 9.
    if (count < rows) {
        beginRemoveRows(QModelIndex(), std::max(count, 0), rows - 1);
        m_mostRecentCount = count;
        endRemoveRows();
    } else if (rows >= target) {
        m_mostRecentCount = count;
    } else {
        // Hidden texts become rows. With 8 texts and a count raised from 5 to 10, target is 8 and
        // rows 5 to 7 are inserted.
        beginInsertRows(QModelIndex(), rows, target - 1);
        m_mostRecentCount = count;
        endInsertRows();
    }
}

int RecentStringListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : shownCount();
}

QVariant RecentStringListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= shownCount() || index.column() != 0)
        return QVariant();
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return m_strings.at(index.row());
    return QVariant();
}

Qt::ItemFlags RecentStringListModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}

bool RecentStringListModel::removeRows(int row, int count, const QModelIndex& parent)
{
    const int rows = shownCount();
    if (parent.isValid() || row < 0 || count < 1 || row + count - 1 >= rows)
        return false;
    if (m_strings.size() <= m_mostRecentCount) {
        beginRemoveRows(QModelIndex(), row, row + count - 1);
        m_strings.erase(m_strings.begin() + row, m_strings.begin() + row + count);
        endRemoveRows();
        return true;
    }
    // Hidden texts move up into the freed rows.
    const int remaining = std::min(int(m_strings.size()) - count, m_mostRecentCount);
    if (remaining < rows) {
        // The last rows go first, with the texts above them unchanged; then
        // the texts move up into the rows that stay.
        beginRemoveRows(QModelIndex(), remaining, rows - 1);
        // Makes rowCount() give the smaller number when endRemoveRows() runs, although the texts
        // are erased only afterwards.
        m_shownLimit = remaining;
        endRemoveRows();
        m_strings.erase(m_strings.begin() + row, m_strings.begin() + row + count);
        m_shownLimit = -1;
        if (row < remaining)
            emit dataChanged(index(row), index(remaining - 1));
    } else {
        m_strings.erase(m_strings.begin() + row, m_strings.begin() + row + count);
        emit dataChanged(index(row), index(rows - 1));
    }
    return true;
}

} // namespace Corvane
