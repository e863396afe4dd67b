#pragma once
// Small helpers for tests on real folders.

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace Corvane {
namespace Test {

/// Writes @p bytes to @p path, making its folders first.
inline bool writeFile(const QString& path, const QByteArray& bytes = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

/// The content of @p path; "(unreadable)" when it cannot be read, so that a
/// comparison with it fails and says why.
inline QByteArray fileContent(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

/// Every entry below @p root (hidden ones and links too), sorted; those at
/// or below @p skip are left out.
inline QStringList listing(const QString& root, const QString& skip = QString())
{
    QStringList entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (skip.isEmpty() || (path != skip && !path.startsWith(skip + QLatin1Char('/'))))
            entries.append(path);
    }
    entries.sort();
    return entries;
}

} // namespace Test
} // namespace Corvane
