#pragma once
// Thread: any (reads one file, keeps no state).

#include <QMap>
#include <QString>

namespace Corvane {
namespace Internal {

/// What one loader file gave: its variables and, when it could not be read
/// whole, the reason (empty when it was).
struct LoaderFileContent
{
    QMap<QString, QString> variables;
    QString error;
};

/// Longest line of a loader file, line feed included.
constexpr int MaxLoaderLineBytes = 8192;
/// Largest loader file that is read.
constexpr qint64 MaxLoaderFileBytes = 256 * 1024;

/**
 * Reads a loader file: lines "name = value", the name before the first "=",
 * both trimmed; lines without "=" or beginning with it are ignored; the last
 * of several lines with one name wins. Lines are Latin-1, each ending at its
 * first NUL byte.
 *
 * Reading is bounded: a file that is no regular file (a FIFO would block the
 * start-up), cannot be opened, has a line longer than MaxLoaderLineBytes or
 * is larger than MaxLoaderFileBytes gives an error text; the variables read
 * up to that point are kept.
 */
LoaderFileContent readLoaderFile(const QString& path);

} // namespace Internal
} // namespace Corvane
