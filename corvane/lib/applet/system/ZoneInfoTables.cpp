#include "corvane/lib/applet/system/ZoneInfoTables.h"

#include "corvane/lib/core/ConfigurationFile.h"
#include "corvane/lib/core/Log.h"
#include "corvane/lib/core/SystemPath.h"

#include <QFile>
#include <QTextStream>

namespace Corvane {
namespace ZoneInfo {

bool readTable(const QString& path, QList<TableLine>* lines)
{
    QByteArray bytes;
    if (!readConfigurationFile(systemPath(path), &bytes)) {
        CLOG(WARNING, "applet-system") << QString(QStringLiteral("could not open ") + path);
        return false;
    }
    // The country table holds names such as "Åland Islands" in UTF-8.
    QTextStream stream(&bytes, QIODevice::ReadOnly);
    stream.setCodec("UTF-8");
    QString line;
    while (stream.readLineInto(&line)) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        lines->append({line, line.split(QLatin1Char('\t'), Qt::SkipEmptyParts)});
    }
    return true;
}

} // namespace ZoneInfo
} // namespace Corvane
