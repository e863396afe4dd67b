#pragma once
// Thread: any (reads the environment only).

#include "corvane/CorvaneExport.h"

#include <QString>

namespace Corvane {

/**
 * Resolves one of the system's absolute paths ("/etc/tessary/...",
 * "/usr/lib/tessary/...", "/usr/share/tessary/...", "/media/...") against the
 * environment variable TESSARY_ROOT: when it is set and not empty, its value
 * is put in front of the path; otherwise the path is returned as written.
 * Relative paths are returned unchanged.
 */
CORVANE_EXPORT QString systemPath(const QString& path);

/// The value of TESSARY_ROOT without a trailing slash ("" when unset).
CORVANE_EXPORT QString systemRoot();

} // namespace Corvane
