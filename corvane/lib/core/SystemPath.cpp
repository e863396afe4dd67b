#include "corvane/lib/core/SystemPath.h"
#include "corvane/lib/core/SettingsFiles.h"

#include <QDir>
#include <QFileInfo>

namespace Corvane {

QString systemRoot()
{
    QString root = qEnvironmentVariable("TESSARY_ROOT");
    while (root.size() > 1 && root.endsWith(QLatin1Char('/')))
        root.chop(1);
    return root == QLatin1String("/") ? QString() : root;
}

QString cleanAbsolutePath(const QString& path)
{
    QStringList kept;
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            // Above the top there is nothing to climb to.
            if (!kept.isEmpty())
                kept.removeLast();
            continue;
        }
        kept.append(part);
    }
    return QLatin1Char('/') + kept.join(QLatin1Char('/'));
}

QString systemPath(const QString& path)
{
    if (!path.startsWith(QLatin1Char('/')))
        return path;
    const QString root = systemRoot();
    if (root.isEmpty())
        return path;
    // Cleaned before the root goes in front: no ".." climbs out of the root.
    const QString clean = cleanAbsolutePath(path);
    return clean == QLatin1String("/") ? root : root + clean;
}

} // namespace Corvane

namespace Corvane {

bool linksOutOfFolder(const QString& path)
{
    const QFileInfo named(path);
    if (!named.isSymLink())
        return false;
    const QString folder = QFileInfo(named.absolutePath()).canonicalFilePath();
    if (folder.isEmpty())
        return true;
    const QString below = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    // Every step of a chain stays in the folder: a write through the chain
    // must not pass through a place the folder's owner does not control.
    constexpr int MaxLinkSteps = 32;
    QString current = named.absoluteFilePath();
    for (int step = 0; step < MaxLinkSteps; ++step) {
        const QFileInfo entry(current);
        const QString entryFolder = QFileInfo(entry.absolutePath()).canonicalFilePath();
        if (entryFolder.isEmpty() || (entryFolder != folder && !entryFolder.startsWith(below)))
            return true;
        if (!entry.isSymLink())
            return false;
        current = entry.symLinkTarget();
        if (current.isEmpty())
            return true;
    }
    return true;
}

} // namespace Corvane
