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

QString systemPath(const QString& path)
{
    if (!path.startsWith(QLatin1Char('/')))
        return path;
    const QString root = systemRoot();
    if (root.isEmpty())
        return path;
    return QDir::cleanPath(root + path);
}

} // namespace Corvane
