#include "tessary/lib/ui/dialog/filedialog/FileTreeModel.h"

#include "tessary/lib/ui/dialog/filedialog/FileSystemModel.h"

#include <QFileSystemModel>

namespace Tessary {

namespace {

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The end of the run of digits that starts at @p from.
int digitsEnd(const QString& text, int from)
{
    while (from < text.size() && isDigit(text.at(from)))
        ++from;
    return from;
}

// The names as read: runs of digits by their value, the rest by letter
// without regard to case. Only the ASCII digits count as digits, and a run
// is compared as text once its leading zeros are gone (the longer run is
// the larger number, runs of one length compare digit by digit), so a run
// of any length compares by its value without becoming a number.
int compareAsRead(const QString& a, const QString& b)
{
    int i = 0;
    int j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a.at(i)) && isDigit(b.at(j))) {
            const int endA = digitsEnd(a, i);
            const int endB = digitsEnd(b, j);
            while (i < endA - 1 && a.at(i) == QLatin1Char('0'))
                ++i;
            while (j < endB - 1 && b.at(j) == QLatin1Char('0'))
                ++j;
            if (endA - i != endB - j)
                return endA - i < endB - j ? -1 : 1;
            for (; i < endA; ++i, ++j) {
                if (a.at(i) != b.at(j))
                    return a.at(i) < b.at(j) ? -1 : 1;
            }
            continue;
        }
        // A digit met by anything else compares by its code: every run of
        // digits lies on the same side of a given letter.
        const QChar left = a.at(i).toCaseFolded();
        const QChar right = b.at(j).toCaseFolded();
        if (left != right)
            return left < right ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

} // namespace

int compareFileNames(const QString& a, const QString& b)
{
    const int read = compareAsRead(a, b);
    if (read != 0)
        return read;
    const int plain = a.compare(b);
    return plain < 0 ? -1 : plain > 0 ? 1 : 0;
}

FileTreeModel::FileTreeModel(QFileSystemModel* fileSystem, QObject* parent)
    : QSortFilterProxyModel(parent)
    , m_fileSystem(fileSystem)
{
    setDynamicSortFilter(true);
    setSourceModel(fileSystem);
    // Entries the new filters hide leave as removed rows, so that their
    // views move the current entry off them.
    if (auto* own = qobject_cast<FileSystemModel*>(fileSystem))
        connect(own, &FileSystemModel::entryNameFiltersChanged, this, [this] { invalidateFilter(); });
    sort(0, Qt::AscendingOrder);
}

FileTreeModel::~FileTreeModel() = default;

bool FileTreeModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    auto* own = qobject_cast<FileSystemModel*>(m_fileSystem.data());
    return !own || own->acceptsEntry(own->index(sourceRow, 0, sourceParent));
}

bool FileTreeModel::lessThan(const QModelIndex& sourceLeft, const QModelIndex& sourceRight) const
{
    if (!m_fileSystem)
        return false;
    const bool leftFolder = m_fileSystem->isDir(sourceLeft);
    if (leftFolder != m_fileSystem->isDir(sourceRight))
        return leftFolder;
    // The names as the tree shows them (a byte that is not UTF-8 as "\xNN").
    return compareFileNames(sourceLeft.siblingAtColumn(0).data(Qt::DisplayRole).toString(),
                            sourceRight.siblingAtColumn(0).data(Qt::DisplayRole).toString())
           < 0;
}

} // namespace Tessary
