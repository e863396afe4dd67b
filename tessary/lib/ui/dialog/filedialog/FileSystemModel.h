#pragma once
// Thread: GUI thread only.

#include "tessary/TessaryExport.h"

#include <QFileSystemModel>
#include <QList>
#include <QRegularExpression>
#include <QStringList>

namespace Corvane {
class FileWatcher;
class MountWatcher;
}

namespace Tessary {

/**
 * The file system model of the file browsers: the entry of its root path
 * (the place directory) cannot be selected, and names show each byte that
 * is not UTF-8 as "\xNN" (the edit role and fileName() keep the name).
 *
 * Its file name filters ("*.sor") are its own: QFileSystemModel's leave out
 * every name that is not UTF-8, whatever it ends with. The model lists all
 * entries and says which pass (acceptsEntry()); the browser's tree model
 * (FileTreeModel) leaves out the rest.
 *
 * A file system mounted on a folder, or unmounted from it, changes what the
 * folder holds without telling the folder's watch: when the system's mounts
 * change, the folders directly in the root path (the storage places) are
 * read again. The only way to have QFileSystemModel read a folder again
 * costs the folder, and the root path, the model's own watch; so the model
 * keeps a watch of its own on the root path and on each place, and reads a
 * place again, or the root path, when it reports a change (unless
 * DontWatchForChanges is set): places come and go, and what a place holds
 * shows, after any number of mount changes.
 */
class TESSARY_EXPORT FileSystemModel : public QFileSystemModel
{
    Q_OBJECT

public:
    explicit FileSystemModel(QObject* parent = nullptr);
    ~FileSystemModel() override;

    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    /// Wildcard patterns a file's name must match one of (case ignored);
    /// none: every file. Folders always pass.
    void setEntryNameFilters(const QStringList& filters);
    QStringList entryNameFilters() const { return m_entryNameFilters; }
    /// Whether the entry passes the name filters.
    bool acceptsEntry(const QModelIndex& index) const;

signals:
    void entryNameFiltersChanged();

private slots:
    /// Reads the root path and every folder directly in it again.
    void rereadPlaces();
    /// Reads the root path, or the place @p folder, again.
    void rereadFolder(const QString& folder);
    /// Watches the root path and the places in it, and nothing else.
    void watchPlaces();

private:
    /// Reads the root path again, and with it each of @p places.
    void reread(const QStringList& places);

    QStringList m_entryNameFilters;
    QList<QRegularExpression> m_patterns;
    Corvane::MountWatcher* m_mounts;
    Corvane::FileWatcher* m_watch;
    bool m_rereading = false; // the root path moves for a moment while a folder is read again
};

} // namespace Tessary
