#pragma once
// Thread: any (no shared state beyond each thread's own markers).

#include "corvane/CorvaneExport.h"

#include <QString>

namespace Corvane {

/**
 * The temporary copies a save writes beside its target before renaming it
 * into place. A save cut short (the program killed, the power gone) leaves
 * its copy behind; only copies that carry this system's mark are its own,
 * and only those are ever removed as leftovers. A copy of any other name is
 * someone's file, whatever its name looks like.
 *
 * Own copies are named ".NAME~tessary-save-XXXXXX" (hidden, so no file
 * browser lists them). A copy whose name another writer chose (QSettings
 * writes "NAME.XXXXXX") is marked by an empty file ".COPY~tessary-save"
 * made beside it while it exists.
 */

/// A new, unused name for a temporary copy of @p target, in its folder.
CORVANE_EXPORT QString saveCopyName(const QString& target);

/// Whether @p fileName (a name without folder) is a temporary copy of a
/// save or the marker of one: names no file browser should show.
CORVANE_EXPORT bool isSaveCopyName(const QString& fileName);

/**
 * Marks the temporary copy open as @p descriptor, whose name another writer
 * chose, as a copy of this program's save of @p target (the target itself,
 * written in place, is never marked). The marker goes again at the
 * next releaseSaveCopyMarkers() on this thread. For writers that hand the
 * open copy over and rename it themselves.
 */
CORVANE_EXPORT void markSaveCopy(int descriptor, const QString& target);

/// Removes the markers that markSaveCopy() made on this thread: their
/// saves are over, renamed into place or discarded.
CORVANE_EXPORT void releaseSaveCopyMarkers();

/**
 * Removes the temporary copies that saves cut short left in @p folder and
 * the folders below it: copies that carry the mark, and copies named by a
 * marker (with the marker). Only regular files go; links are neither
 * followed nor removed; any other file stays, whatever its name. Each
 * removal is logged. For the start of the one program that saves into
 * these folders, before it saves anything. The number of copies removed.
 */
CORVANE_EXPORT int removeUnfinishedSaves(const QString& folder);

} // namespace Corvane
