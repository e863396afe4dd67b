#pragma once
// Thread: GUI thread only; every watcher of the process lives on it.

#include "corvane/CorvaneExport.h"

#include <QObject>
#include <QStringList>

namespace Corvane {

class FileWatchHub;

/**
 * Tells when watched files and folders change, as QFileSystemWatcher does
 * (same calls, same signals, a deleted or replaced file leaves the watch),
 * with two differences:
 *
 * - All watchers of the process share one system watch: one inotify
 *   instance however many watchers there are, so that watchers made again
 *   and again (a plug-in rebuilt, a screen made anew) hold no more of the
 *   few instances a user may have.
 * - Where the system gives no instance (all taken by other programs), the
 *   watched paths are looked at once a second, a file by its size, times,
 *   inode and content, a folder by its entries: an edit made in place
 *   within the file system's time resolution is seen as well.
 *
 * The signals carry the path as it was added.
 */
class CORVANE_EXPORT FileWatcher : public QObject
{
    Q_OBJECT

public:
    explicit FileWatcher(QObject* parent = nullptr);
    ~FileWatcher() override;

    /// False for a path that does not exist or is watched already.
    bool addPath(const QString& path);
    /// The paths that could not be added.
    QStringList addPaths(const QStringList& paths);
    /// False for a path that is not watched.
    bool removePath(const QString& path);
    QStringList removePaths(const QStringList& paths);
    /**
     * Watches each path of this watcher afresh, as the path resolves now: a
     * file system mounted on a watched folder, or unmounted from it, tells
     * the watch nothing, which stays on what the path named before. Every
     * watcher of the same path is concerned. A path that is gone leaves the
     * watch, and its watchers are told.
     */
    void renew();
    QStringList files() const { return m_files; }
    QStringList directories() const { return m_directories; }

    /// Whether the process's watchers share a system watch (inotify), as
    /// opposed to looking at the paths; false while no watcher exists.
    static bool isNative();
    /// The inotify instances this process holds.
    static int inotifyInstances();

signals:
    void fileChanged(const QString& path);
    void directoryChanged(const QString& path);

private:
    friend class FileWatchHub;

    FileWatchHub* m_hub;
    QStringList m_files;
    QStringList m_directories;
};

} // namespace Corvane
