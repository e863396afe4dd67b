#pragma once
// Thread: any (a thread's own save state is its own).

#include "corvane/CorvaneExport.h"

#include <QString>
#include <QStringList>

namespace Corvane {

/**
 * The temporary copies a save writes beside its target before renaming it
 * into place. A save cut short (the program killed, the power gone) leaves
 * its copy behind; only copies that carry this system's mark are its own,
 * and only those are ever removed as leftovers. A copy of any other name is
 * someone's file, whatever its name looks like.
 *
 * Own copies are named ".NAME~tessary-save-XXXXXX" (hidden, so no file
 * browser lists them) from the moment they exist. QSettings' writer names
 * its copy "NAME.XXXXXX" itself, and only when it renames it into place
 * where the file system has unnamed files (O_TMPFILE): before that the
 * unnamed copy gets a marked name of its own (a second link), so that both
 * names go if the save is cut short between them. Where the file system has
 * no unnamed files, QSettings names the copy when it opens it, and an empty
 * file ".COPY~tessary-save" beside it marks it while it exists.
 *
 * Where the tree keeps records (SaveRecord.h: a folder below the run
 * folder that the program makes at its start), every save also records its
 * copy there before the copy exists and removes the record when the save
 * is over, so the next start finds the copies of saves cut short through
 * the records, without looking through the folders saves write into.
 */

/// Whether @p fileName (a name without folder) is a temporary copy of a
/// save or the marker of one: names no file browser should show.
CORVANE_EXPORT bool isSaveCopyName(const QString& fileName);

/// The folder of the records of saves under way: Durable::SaveRecordFolder
/// below the system root.
CORVANE_EXPORT QString saveRecordFolder();

/**
 * Logs that the save writing @p copy could not be recorded (@p error, an
 * errno), once in the process: the save goes on, and a copy it leaves if
 * cut short is found only where the start looks through the folders.
 */
CORVANE_EXPORT void reportUnrecordedSave(const QString& copy, int error);

/**
 * Marks the temporary copy open as @p descriptor, whose name another writer
 * (QSettings') chose or will choose, as the copy of this thread's save of
 * @p target, and records it: an unnamed copy gets a marked name, a named
 * one a marker beside it (the target itself, written in place, is never
 * marked). The marks and the record go at the next
 * releaseSaveCopyMarkers() on this thread. For writers that hand the open
 * copy over and rename it themselves. False with errno set when an unnamed
 * copy cannot be given its marked name: the writer could not give it its
 * own either, and the save fails.
 */
CORVANE_EXPORT bool markSaveCopy(int descriptor, const QString& target);

/// Removes the marks and the record that markSaveCopy() made on this
/// thread: the save is over, renamed into place or discarded.
CORVANE_EXPORT void releaseSaveCopyMarkers();

/// The folders the program's saves write into, below the system root: the
/// settings ("/etc/tessary") and the storage places ("/media"). No copy
/// outside them is ever removed as the leftover of a save.
CORVANE_EXPORT QStringList saveFolders();

/**
 * Removes the temporary copies that saves cut short left in @p folder and
 * the folders below it: copies that carry the mark (with the names
 * QSettings gave the same file), and copies named by a marker (with the
 * marker). A marker is an empty file and names a copy of QSettings' form
 * ("NAME.XXXXXX"); a file of that name in any other form marks nothing.
 * Only regular files go; links are neither followed nor removed; any other
 * file stays, whatever its name. Each removal is logged. For the start of
 * the one program that saves into these folders, before it saves anything,
 * where the tree keeps no records. The number of copies removed.
 */
CORVANE_EXPORT int removeUnfinishedSaves(const QString& folder);

/**
 * For the start of the one program that saves on this tree, before it
 * saves anything: makes the record folder when it is missing and removes
 * the copies that the records of saves cut short name, as
 * removeUnfinishedSaves() would (each removal logged), and those records.
 * A record whose writer still runs is left alone, and so is one whose
 * folder is not there or holds other storage now (a stick not mounted):
 * a later start takes it up. A record naming a folder outside
 * saveFolders(), once its links and ".." are resolved, removes nothing. False, with the reason logged, when the record
 * folder cannot be made or written: saves cannot be recorded then, and the
 * caller looks through the folders saves write into. @p removed, when
 * given, gets the number of copies removed.
 */
CORVANE_EXPORT bool removeRecordedUnfinishedSaves(int* removed = nullptr);

} // namespace Corvane
