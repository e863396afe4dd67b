#pragma once
// Thread: any.

#include "corvane/CorvaneExport.h"

#include <QByteArray>
#include <QString>

class QIODevice;

namespace Corvane {

/// The most any configuration file may hold, unless its reader says less.
constexpr qint64 ConfigurationFileLimit = 1024 * 1024;
/// The most a style sheet may hold.
constexpr qint64 StyleSheetFileLimit = 4 * 1024 * 1024;

/**
 * Reads a configuration file (settings, style sheets, debug switches,
 * tables) whole, never more than @p limit bytes. Only a regular file (or a
 * link to one, or a resource ":/...") is read: a folder, a device such as
 * /dev/zero, a FIFO or a socket is refused without being opened for
 * reading, so nothing blocks and nothing endless is read. False with the
 * reason in @p error when the file is missing, unreadable, no regular file
 * or longer than @p limit.
 */
CORVANE_EXPORT bool readConfigurationFile(const QString& path, QByteArray* bytes, QString* error = nullptr,
                                          qint64 limit = ConfigurationFileLimit);

/**
 * What @p device holds from its position to its end, but never more than
 * @p limit + 1 bytes: a result longer than @p limit says the device holds
 * more. Only what the device gives is allocated (QIODevice::read() with a
 * size allocates that size first).
 */
CORVANE_EXPORT QByteArray readAtMost(QIODevice& device, qint64 limit);

} // namespace Corvane
