#pragma once
// Thread: any; every operation of a block runs under its file's mutex.

#include <QMap>
#include <QMutex>
#include <QSet>
#include <QVariant>
#include <QSettings>
#include <QSharedData>
#include <QSharedPointer>
#include <QString>

#include <memory>

namespace Corvane {

/// One open INI file, shared by every block derived from the handle that
/// opened it. Released with the last block; by then a block's changes have
/// been written (see SettingsData::changed).
struct SettingsFile
{
    std::unique_ptr<QSettings> settings; ///< null for an invalid or a refused handle
    QRecursiveMutex mutex;               ///< guards settings, memory and the blocks' state
    /// A file that could not be read is refused: the handle is valid, starts
    /// empty and keeps what is written to it in memory only, so the file is
    /// left as it was found.
    bool refused = false;
    QSettings::Status refusal = QSettings::NoError; ///< why, for a refused file
    QString fileName;                               ///< absolute; for a refused file
    QMap<QString, QVariant> memory;                 ///< the values of a refused file
    /// Values of setStartupValue() that the storage could not take: read
    /// from here, never written. A value set or removed otherwise goes.
    QMap<QString, QVariant> held;
    /// The first failed write's status: kept, as QSettings keeps it, after
    /// the QSettings object that failed is replaced by a fresh one.
    QSettings::Status writeError = QSettings::NoError;
    /// The QSettings object holds a failed write's status for good: the next
    /// write goes through a fresh one, which tells its own outcome.
    bool renew = false;
    /// Counts the changes made to the file through any of its blocks.
    quint64 changes = 0;
    /// The failure last logged and the changes it was logged for: the same
    /// changes failing again for the same reason are the same failed save,
    /// told once. Cleared by a write that succeeds.
    QString toldFailure;
    quint64 toldChanges = 0;
};

class SettingsData : public QSharedData
{
public:
    SettingsData() : file(QSharedPointer<SettingsFile>::create()) {}
    SettingsData(const SettingsData& other) = default;

    QSharedPointer<SettingsFile> file; ///< never null
    QString root;                      ///< cleaned; empty for the top of the file
    bool readOnly = false;             ///< never goes back to false
    QSet<QString> protectedKeys;       ///< full file keys acting as prefixes
    /// Written through this block since the file was last synced through it;
    /// a handle that lets go of the block then syncs the file. Guarded by
    /// the file's mutex; a clone starts without changes.
    bool changed = false;
};

} // namespace Corvane
