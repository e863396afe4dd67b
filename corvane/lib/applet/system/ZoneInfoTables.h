#pragma once
// Thread: GUI thread only. Internal to the country and time zone lists.

#include <QList>
#include <QString>
#include <QStringList>

namespace Corvane {
namespace ZoneInfo {

/// One line of a time-zone database table that is not a comment.
struct TableLine
{
    QString text;       // the line, trimmed
    QStringList fields; // split on tabs, empty fields dropped
};

/**
 * Reads the table at the system path @p path (resolved under TESSARY_ROOT)
 * as UTF-8, skipping empty lines and lines that begin with "#". False, with the warning
 * "could not open <path>" on "applet-system", when it cannot be opened.
 */
bool readTable(const QString& path, QList<TableLine>* lines);

/**
 * Sorts rows @p low to @p high in place by the quicksort the lists share:
 * the middle row's value is the pivot; rows are swapped through @p swap,
 * which announces each swap. @p compare answers like QString::compare.
 */
template <typename T, typename ValueAt, typename Compare, typename Swap>
void quickSortRows(int low, int high, const ValueAt& valueAt, const Compare& compare, const Swap& swap)
{
    const T pivot = valueAt((low + high) / 2);
    int i = low;
    int j = high;
    while (i <= j) {
        while (compare(valueAt(i), pivot) < 0 && i < high)
            ++i;
        while (compare(valueAt(j), pivot) > 0 && j > low)
            --j;
        if (i <= j) {
            swap(i, j);
            ++i;
            --j;
        }
    }
    if (low < j)
        quickSortRows<T>(low, j, valueAt, compare, swap);
    if (i < high)
        quickSortRows<T>(i, high, valueAt, compare, swap);
}

} // namespace ZoneInfo
} // namespace Corvane
