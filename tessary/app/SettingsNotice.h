#pragma once
// Thread: any (the functions only make text).

#include "corvane/lib/core/SettingsFiles.h"

#include <QList>
#include <QString>

namespace Tessary {

/**
 * The notice that tells the user, once at start-up, which settings files
 * this run did not read: a title line, one line per file with why, and what
 * the run does about it. A file in @p folder (the system settings' folder)
 * or below it is named from there ("applets/otdr.settings"), any other by
 * its whole path; each reason starts with a capital letter. Up to five
 * files are named; of more, the first four and how many others there are.
 * Empty when @p refusals is.
 */
QString settingsRefusalNotice(const QList<Corvane::SettingsRefusal>& refusals, const QString& folder);

} // namespace Tessary
