#include "corvane/lib/core/plugin/LoaderFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace Corvane {
namespace Internal {

namespace {

// Control bytes other than the white space of a text line mark a file that
// is not a loader file at all (an image, a library, junk).
int firstControlByte(const QByteArray& line)
{
    for (int i = 0; i < line.size(); ++i) {
        const uchar c = uchar(line.at(i));
        if (c < 0x09 || (c > 0x0D && c < 0x20) || c == 0x7F)
            return i;
    }
    return -1;
}

} // namespace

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

    QSet<QString> seen;
    qint64 total = 0;
    int lineNumber = 0;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine(MaxLoaderLineBytes + 1);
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
        const int control = firstControlByte(line);
        if (control >= 0) {
            content.error = QStringLiteral("binary content (byte 0x%1 on line %2)")
                                .arg(uchar(line.at(control)), 2, 16, QLatin1Char('0'))
                                .arg(lineNumber);
            break;
        }

        const QString text = QString::fromLatin1(line);
        const int equals = text.indexOf(QLatin1Char('='));
        if (equals <= 0)
            continue;
        const QString name = text.left(equals).trimmed();
        const QString value = text.mid(equals + 1).trimmed();
        if (seen.contains(name) && content.error.isEmpty())
            content.error = QStringLiteral("variable \"%1\" is defined again on line %2").arg(name).arg(lineNumber);
        seen.insert(name);
        content.variables.insert(name, value);
    }
    return content;
}

} // namespace Internal
} // namespace Corvane
