#pragma once
// Thread: any (reads the environment only).

#include "corvane/CorvaneExport.h"

#include <QString>

namespace Corvane {

/**
 * Resolves one of the system's absolute paths ("/etc/tessary/...",
 * "/usr/lib/tessary/...", "/usr/share/tessary/...", "/media/...") against the
 * environment variable TESSARY_ROOT: when it is set and not empty, its value
 * is put in front of the path, which is cleaned first (see
 * cleanAbsolutePath()) so that the result never lies outside the root;
 * otherwise the path is returned as written. Relative paths are returned
 * unchanged.
 */
CORVANE_EXPORT QString systemPath(const QString& path);

/// @p path (absolute) without empty, "." and ".." levels; a ".." above the
/// top stays at the top, so "/a/../../b" is "/b".
CORVANE_EXPORT QString cleanAbsolutePath(const QString& path);

/// The value of TESSARY_ROOT without a trailing slash ("" when unset).
CORVANE_EXPORT QString systemRoot();

} // namespace Corvane
