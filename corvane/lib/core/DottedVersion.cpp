#include "corvane/lib/core/DottedVersion.h"

#include <QStringList>

namespace Corvane {

int compareDottedVersions(const QString& a, const QString& b)
{
    const QStringList left = a.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    const QStringList right = b.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    const int parts = qMax(left.size(), right.size());
    for (int i = 0; i < parts; ++i) {
        // A missing part or one that is not a number counts as 0.
        const qlonglong l = i < left.size() ? left.at(i).toLongLong() : 0;
        const qlonglong r = i < right.size() ? right.at(i).toLongLong() : 0;
        if (l != r)
            return l < r ? -1 : 1;
    }
    return 0;
}

} // namespace Corvane
