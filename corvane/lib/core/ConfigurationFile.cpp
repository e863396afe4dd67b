#include "corvane/lib/core/ConfigurationFile.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Corvane {

namespace {

bool refuse(QString* error, const QString& reason)
{
    if (error)
        *error = reason;
    return false;
}

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString tooLong(qint64 limit)
{
    return QStringLiteral("longer than %1 bytes").arg(limit);
}

// Resources are compiled in; they are read through Qt, with the same limit.
bool readResource(const QString& path, QByteArray* bytes, QString* error, qint64 limit)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refuse(error, file.errorString());
    QByteArray content = readAtMost(file, limit);
    if (content.size() > limit)
        return refuse(error, tooLong(limit));
    *bytes = content;
    return true;
}

} // namespace

QByteArray readAtMost(QIODevice& device, qint64 limit)
{
    constexpr qint64 Chunk = 64 * 1024;
    QByteArray content;
    while (content.size() <= limit) {
        const QByteArray chunk = device.read(qMin(Chunk, limit + 1 - content.size()));
        if (chunk.isEmpty())
            break;
        content += chunk;
    }
    return content;
}

bool readConfigurationFile(const QString& path, QByteArray* bytes, QString* error, qint64 limit)
{
    if (!bytes)
        return refuse(error, QStringLiteral("nowhere to read to"));
    bytes->clear();
    if (path.isEmpty())
        return refuse(error, QStringLiteral("no file name"));
    limit = qBound<qint64>(0, limit, qint64(INT_MAX) - 1);
    if (path.startsWith(QLatin1Char(':')))
        return readResource(path, bytes, error, limit);

    // Not blocking: a FIFO opens at once (and is then refused) instead of
    // waiting for a writer.
    const QByteArray name = QFile::encodeName(path);
    const int descriptor = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0)
        return refuse(error, errnoText(errno));
    struct FdCloser
    {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{descriptor};

    struct stat status;
    if (::fstat(descriptor, &status) != 0)
        return refuse(error, errnoText(errno));
    if (S_ISDIR(status.st_mode))
        return refuse(error, QStringLiteral("a folder, no file"));
    if (!S_ISREG(status.st_mode))
        return refuse(error, QStringLiteral("no regular file"));
    if (status.st_size > limit)
        return refuse(error, tooLong(limit));

    // The size may change while we read: read to the end, never past the
    // limit.
    QByteArray content;
    content.resize(int(qMin<qint64>(limit + 1, qMax<qint64>(status.st_size, 0) + 1)));
    qint64 filled = 0;
    for (;;) {
        if (filled == content.size()) {
            if (filled > limit)
                return refuse(error, tooLong(limit));
            content.resize(int(qMin<qint64>(limit + 1, qint64(content.size()) * 2 + 4096)));
        }
        const ssize_t n = ::read(descriptor, content.data() + filled, size_t(content.size() - filled));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return refuse(error, errnoText(errno));
        }
        if (n == 0)
            break;
        filled += n;
    }
    if (filled > limit)
        return refuse(error, tooLong(limit));
    content.truncate(int(filled));
    *bytes = content;
    return true;
}

} // namespace Corvane
