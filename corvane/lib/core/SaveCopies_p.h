#pragma once
// Thread: any (a thread's own save state is its own).

#include <QString>

namespace Corvane {

/**
 * Starts this thread's save of the settings file @p target through
 * QSettings, before QSettings takes its lock and opens its copy. Where the
 * target's folder has no unnamed files, QSettings names the copy when it
 * opens it, before the writer (markSaveCopy()) runs: so the save is
 * recorded here already, with the names of that form present now, and the
 * start removes a new empty one that a save cut short before its writer ran
 * left. Elsewhere nothing is recorded before the writer runs: the copy has
 * no name until then. Ended by releaseSaveCopyMarkers().
 */
void beginSettingsSave(const QString& target);

} // namespace Corvane
