#include "corvane/lib/core/SystemPath.h"

#include <QDir>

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
