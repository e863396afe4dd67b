#pragma once
// Thread: any; every operation of a block runs under its file's mutex.

#include <QMutex>
#include <QSet>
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
    std::unique_ptr<QSettings> settings; ///< null for an invalid handle
    QRecursiveMutex mutex;               ///< guards settings and the blocks' state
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
