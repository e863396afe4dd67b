#pragma once
// Thread: any (the record of refused files is guarded).

#include "corvane/CorvaneExport.h"
#include "corvane/lib/core/Settings.h"

#include <QList>
#include <QStringList>
#include <QSettings>
#include <QString>

namespace Corvane {

/**
 * A settings file that Settings refused as a whole: malformed, no 8-bit
 * text (UTF-16 or UTF-32), longer than a settings file may be, unreadable,
 * a link that leads out of its folder or a link to a missing file. A handle
 * on it is valid and starts empty (or with the shipped defaults, see
 * useShippedDefaults()); what is written to it stays in memory, and the
 * file is never written by this process. The
 * refusal is logged once when it is made and kept while the file stays as
 * it was, so a later handle on the file is refused too (QSettings would
 * give it the file as empty, since it remembers the failed read).
 */
struct SettingsRefusal
{
    QString fileName; ///< absolute
    QString reason;   ///< for people
};

/// Every file refused in this process, in the order of their refusals.
CORVANE_EXPORT QList<SettingsRefusal> refusedSettingsFiles();

/// Why the file of @p settings was refused; empty when it was not.
CORVANE_EXPORT QString settingsRefusalReason(const Settings& settings);

/**
 * Gives a handle on a refused file the values of the shipped defaults
 * @p defaultsFile (the file a first run starts from), for keys the handle
 * does not hold yet; in memory only, like every value of a refused file.
 * False, and nothing changed, when the file of @p settings was not refused
 * or the defaults cannot be read.
 */
CORVANE_EXPORT bool useShippedDefaults(Settings& settings, const QString& defaultsFile);

/**
 * Settings::sync() that tells its outcome: false when the changes could not
 * be written (a full disk, a read-only file system), with why in @p reason
 * ("No space left on device"). The failure is logged with the file's name
 * and the reason, and the changes stay in the handle for the next save. A
 * refused file is left alone: true.
 */
CORVANE_EXPORT bool syncSettings(Settings& settings, QString* reason = nullptr);

/// The text of a QSettings status, for people.
CORVANE_EXPORT QString settingsStatusText(QSettings::Status status);

/**
 * Whether a write to @p path would land outside the folder that names it:
 * @p path is a symbolic link (or a chain of them) that leaves the folder
 * (its folder's own links resolved) at any step, or the links loop. A path
 * that is no link never leaves its folder.
 */
CORVANE_EXPORT bool linksOutOfFolder(const QString& path);

} // namespace Corvane
