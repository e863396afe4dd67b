#pragma once
// Thread: any (reads one file, keeps no state).

#include <QMap>
#include <QString>

namespace Corvane {
namespace Internal {

/// What one loader file gave: its variables and, when the file is not a
/// sound loader file, the reason (empty when it is).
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
 * of several lines with one name wins. Lines are Latin-1.
 *
 * Reading never reads more than MaxLoaderFileBytes. A file that cannot be
 * opened, holds control bytes (binary content), a line longer than
 * MaxLoaderLineBytes, a name defined twice, or is larger than
 * MaxLoaderFileBytes gives an error text; the variables read up to that point
 * are kept.
 */
LoaderFileContent readLoaderFile(const QString& path);

} // namespace Internal
} // namespace Corvane
