#include "corvane/lib/core/plugin/LoaderFile.h"

#include <QFile>
#include <QFileInfo>

namespace Corvane {
namespace Internal {

LoaderFileContent readLoaderFile(const QString& path)
{
    LoaderFileContent content;
    QFile file(path);
    // Only a regular file is read: a FIFO would block the start-up.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        content.error = QStringLiteral("cannot open the file: no regular file");
        return content;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        content.error = QStringLiteral("cannot open the file: %1").arg(file.errorString());
        return content;
    }

    qint64 total = 0;
    int lineNumber = 0;
    while (!file.atEnd()) {
        QByteArray line = file.readLine(MaxLoaderLineBytes + 1);
        ++lineNumber;
        if (line.isEmpty() && file.error() != QFileDevice::NoError) {
            content.error = QStringLiteral("read error on line %1: %2").arg(lineNumber).arg(file.errorString());
            break;
        }
        total += line.size();
        if (line.size() > MaxLoaderLineBytes || (!line.endsWith('\n') && !file.atEnd())) {
            content.error = QStringLiteral("line %1 is longer than %2 bytes").arg(lineNumber).arg(MaxLoaderLineBytes);
            break;
        }
        if (total > MaxLoaderFileBytes) {
            content.error = QStringLiteral("the file is larger than %1 bytes").arg(MaxLoaderFileBytes);
            break;
        }
        // A NUL ends the line's text; every other byte is a Latin-1 character.
        const int nul = line.indexOf('\0');
        if (nul >= 0)
            line.truncate(nul);

        const QString text = QString::fromLatin1(line);
        const int equals = text.indexOf(QLatin1Char('='));
        if (equals <= 0)
            continue;
        // A name given again takes the later line's value.
        content.variables.insert(text.left(equals).trimmed(), text.mid(equals + 1).trimmed());
    }
    return content;
}

} // namespace Internal
} // namespace Corvane
