#pragma once
// Thread: any; configuration runs on the GUI thread at start-up.

#include "corvane/CorvaneExport.h"

#include <QString>
#include <QStringList>

#include "corvane/lib/core/Easylogging.h"

namespace Corvane {
namespace Log {

/// Every logger the system writes to; each is defined at start-up so that no
/// message is lost even when the configuration file leaves one out.
CORVANE_EXPORT const QStringList& loggerIds();

/**
 * Registers every logger of loggerIds() with the built-in configuration
 * (standard output, no file) and switches on automatic spacing. Safe to call
 * more than once; loggers already configured keep their configuration.
 */
CORVANE_EXPORT void registerLoggers();

/**
 * Configures the loggers from an easylogging++ global configuration file
 * ("-- logger" sections). The file is checked as a whole before any logger
 * changes: a missing, unreadable or malformed file leaves every logger on the
 * built-in configuration, writes the reason to standard error and returns
 * false with the reason in @p error.
 */
CORVANE_EXPORT bool configure(const QString& fileName, QString* error = nullptr);

/**
 * Whether the loggers exist: false before the process's logging storage is
 * made and again once it is destroyed as the process ends. Code that can
 * run that late (a plug-in's factory destroyed with its library) logs only
 * while this is true.
 */
CORVANE_EXPORT bool isAvailable();

/// Whether debug lines of @p logger reach anyone: text made only for them
/// need not be made otherwise.
CORVANE_EXPORT bool debugLinesOn(const char* logger);

} // namespace Log
} // namespace Corvane

/**
 * Soft assertion: a condition that cannot fail in a sound program. When it
 * does, the file and line are logged as an error on @p logger and
 * @p recovery runs (for example `return false`); it never aborts.
 */
#define CORVANE_CHECK(cond, logger, recovery)                                       \
    do {                                                                           \
        if (Q_UNLIKELY(!(cond))) {                                                 \
            CLOG(ERROR, logger) << "FAILED soft assertion" << #cond << "at"       \
                                << __FILE__ << ":" << __LINE__;                    \
            recovery;                                                              \
        }                                                                          \
    } while (false)
