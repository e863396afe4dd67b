#pragma once
// Thread: GUI thread only.

#include "tessary/TessaryExport.h"

#include <QPointer>
#include <QSortFilterProxyModel>

class QFileSystemModel;

namespace Tessary {

/**
 * Orders two file names as people read them: letters without regard to
 * case, and each run of digits by the number it writes ("100ns" before
 * "1000ns" before "10000ns", "fibre-2.sor" before "fibre-10.sor"), however
 * long the run. Names that read the same ("Trace" and "trace", "a07" and
 * "a7") are told apart by their characters' codes, so that only equal
 * names compare equal. Returns a negative number, zero or a positive
 * number as @p a goes before, with or after @p b.
 */
TESSARY_EXPORT int compareFileNames(const QString& a, const QString& b);

/**
 * What the file browser's tree shows of a file system model: in each
 * folder the folders first, then the files, each in the order of
 * compareFileNames() on their shown names; with a FileSystemModel, the
 * files its name filters leave out (FileSystemModel::acceptsEntry()) are
 * not shown. Entries that come later (a stick mounted, a file saved) take
 * their place at once, and a change of the name filters shows at once.
 *
 * QFileSystemModel's own order compares names by the collator of the
 * process's locale, which under the C locale the instrument runs in is the
 * plain order of character codes ("10000ns" before "1000ns").
 *
 * The source model is not owned.
 */
class TESSARY_EXPORT FileTreeModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit FileTreeModel(QFileSystemModel* fileSystem, QObject* parent = nullptr);
    ~FileTreeModel() override;

    QFileSystemModel* fileSystem() const { return m_fileSystem; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& sourceLeft, const QModelIndex& sourceRight) const override;

private:
    QPointer<QFileSystemModel> m_fileSystem;
};

} // namespace Tessary
