#pragma once
// Thread: the free functions on any thread; MountWatcher on the GUI thread.

#include "corvane/CorvaneExport.h"

#include <QObject>
#include <QString>

class QSocketNotifier;

namespace Corvane {

class FileWatcher;

/// Whether @p folder is the top of a mounted file system: it lies on
/// another device than the folder that holds it.
CORVANE_EXPORT bool isMountPoint(const QString& folder);

/// Whether the system's table of file systems ("/etc/fstab") mounts a file
/// system on @p folder, so that the folder holds nothing of its own.
CORVANE_EXPORT bool isListedMountPoint(const QString& folder);

/**
 * Why nothing may be written into the storage place whose own folder is
 * @p folder, in the user's words; empty when it may. A place is there when
 * its folder is, and a place that the system mounts only while it is
 * mounted: the bare folder under it is no storage.
 */
CORVANE_EXPORT QString storagePlaceProblem(const QString& folder);

/**
 * Tells when a file system is mounted or unmounted anywhere: folders do not
 * report what is mounted on them. It watches the kernel's table of mounts
 * ("/proc/self/mounts"), or, for another table, the file itself.
 */
class CORVANE_EXPORT MountWatcher : public QObject
{
    Q_OBJECT

public:
    explicit MountWatcher(QObject* parent = nullptr);
    /// Watches the mount table at @p table.
    MountWatcher(const QString& table, QObject* parent);
    ~MountWatcher() override;

    QString table() const { return m_table; }

signals:
    /// The set of mounted file systems changed.
    void changed();

private slots:
    void tableChanged();

private:
    QString m_table;
    int m_descriptor = -1;
    QSocketNotifier* m_notifier = nullptr;
    FileWatcher* m_fileWatcher = nullptr;
};

} // namespace Corvane
