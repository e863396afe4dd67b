#include "corvane/lib/core/SaveCopies.h"

#include "corvane/lib/core/DurableReplace.h"
#include "corvane/lib/core/Easylogging.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringList>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Corvane {

namespace {

QString mark()
{
    return QLatin1String(Durable::UnfinishedSaveMark);
}

// ".NAME~tessary-save-" and an ending of letters and digits.
bool isOwnCopyName(const QString& name)
{
    const QString prefix = mark() + QLatin1Char('-');
    const int at = name.lastIndexOf(prefix);
    if (!name.startsWith(QLatin1Char('.')) || at < 2 || at + prefix.size() >= name.size())
        return false;
    for (int i = at + prefix.size(); i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (c.unicode() > 0x7f || !c.isLetterOrNumber())
            return false;
    }
    return true;
}

// ".COPY~tessary-save": the copy it marks, or an empty text.
QString markedCopyName(const QString& name)
{
    if (!name.startsWith(QLatin1Char('.')) || !name.endsWith(mark()) || name.size() <= mark().size() + 1)
        return QString();
    return name.mid(1, name.size() - 1 - mark().size());
}

bool isRegularFile(const QString& path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

bool removeCopy(const QString& path)
{
    if (QFile::remove(path)) {
        CLOG(INFO, "core") << "removed" << qUtf8Printable(path) << ": the copy of a save that was cut short";
        return true;
    }
    CLOG(WARNING, "core") << "FAILED to remove" << qUtf8Printable(path)
                          << ", the copy of a save that was cut short";
    return false;
}

// The markers this thread made for copies still being written.
thread_local QStringList markers;

} // namespace

QString saveCopyName(const QString& target)
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString ending(6, QLatin1Char('0'));
    for (QChar& c : ending)
        c = QLatin1Char(letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))]);
    const QFileInfo info(target);
    return info.path() + QStringLiteral("/.") + info.fileName() + mark() + QLatin1Char('-') + ending;
}

bool isSaveCopyName(const QString& fileName)
{
    return isOwnCopyName(fileName) || !markedCopyName(fileName).isEmpty();
}

void markSaveCopy(int descriptor, const QString& target)
{
    // A writer that writes the target itself (no folder room for a copy)
    // has no copy to mark.
    struct stat copyInfo;
    struct stat targetInfo;
    if (::fstat(descriptor, &copyInfo) != 0
        || (::stat(QFile::encodeName(target).constData(), &targetInfo) == 0 && copyInfo.st_dev == targetInfo.st_dev
            && copyInfo.st_ino == targetInfo.st_ino))
        return;
    char path[4096];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(descriptor);
    const ssize_t n = ::readlink(link.constData(), path, sizeof path - 1);
    if (n <= 0)
        return;
    path[n] = '\0';
    // A copy without a name (O_TMPFILE, where the file system has it) is
    // linked into place whole or not at all: nothing to mark.
    struct stat named;
    if (::stat(path, &named) != 0 || named.st_dev != copyInfo.st_dev || named.st_ino != copyInfo.st_ino)
        return;
    const QFileInfo copy(QFile::decodeName(path));
    const QString marker = copy.path() + QStringLiteral("/.") + copy.fileName() + mark();
    const int fd = ::open(QFile::encodeName(marker).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                          0644);
    if (fd < 0)
        return;
    ::close(fd);
    markers.append(marker);
}

void releaseSaveCopyMarkers()
{
    for (const QString& marker : qAsConst(markers))
        QFile::remove(marker);
    markers.clear();
}

int removeUnfinishedSaves(const QString& folder)
{
    int removed = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = it.fileName();
        if (!isRegularFile(path))
            continue;
        if (isOwnCopyName(name)) {
            removed += removeCopy(path) ? 1 : 0;
            continue;
        }
        const QString copy = markedCopyName(name);
        if (copy.isEmpty())
            continue;
        const QString copyPath = it.fileInfo().path() + QLatin1Char('/') + copy;
        if (isRegularFile(copyPath))
            removed += removeCopy(copyPath) ? 1 : 0;
        QFile::remove(path);
    }
    return removed;
}

} // namespace Corvane
