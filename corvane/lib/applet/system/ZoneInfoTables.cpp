#include "corvane/lib/applet/system/ZoneInfoTables.h"

#include "corvane/lib/core/ConfigurationFile.h"
#include "corvane/lib/core/Log.h"
#include "corvane/lib/core/SystemPath.h"

#include <QTextCodec>

namespace Corvane {
namespace ZoneInfo {

bool readTable(const QString& path, QList<TableLine>* lines)
{
    QByteArray bytes;
    if (!readConfigurationFile(systemPath(path), &bytes)) {
        CLOG(WARNING, "applet-system") << QString(QStringLiteral("could not open ") + path);
        return false;
    }
    // The country table holds names such as "Åland Islands" in UTF-8; a
    // byte-order mark names the encoding and is no part of the text.
    QTextCodec* codec = QTextCodec::codecForUtfText(bytes, QTextCodec::codecForName("UTF-8"));
    QTextCodec::ConverterState state;
    const QString text = codec->toUnicode(bytes.constData(), bytes.size(), &state);
    // Decoded in one piece and cut into lines in place, without a text
    // stream's buffering: the tables are read while the program starts.
    int start = 0;
    while (start < text.size()) {
        int end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = text.size();
        const QStringRef line = text.midRef(start, end - start).trimmed();
        start = end + 1;
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QString whole = line.toString();
        lines->append({whole, whole.split(QLatin1Char('\t'), Qt::SkipEmptyParts)});
    }
    return true;
}

} // namespace ZoneInfo
} // namespace Corvane
