#include "corvane/lib/core/AtomicFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace Corvane {

namespace {

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

bool syncToDisk(int descriptor)
{
    if (descriptor < 0) {
        errno = EBADF;
        return false;
    }
    if (::fsync(descriptor) == 0)
        return true;
    return errno == EINVAL || errno == EROFS;
}

bool syncFolderOf(const QString& path)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int descriptor = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    const bool synced = syncToDisk(descriptor);
    const int error = errno;
    ::close(descriptor);
    errno = error;
    return synced;
}

AtomicFile::AtomicFile(const QString& path)
    : m_file(path)
{
}

AtomicFile::~AtomicFile()
{
    if (m_file.isOpen())
        m_file.cancelWriting();
}

bool AtomicFile::fail(const QString& reason)
{
    if (!m_failed)
        m_error = reason;
    m_failed = true;
    if (m_file.isOpen())
        m_file.cancelWriting();
    return false;
}

bool AtomicFile::open()
{
    m_failed = false;
    m_error.clear();
    if (!m_file.open(QIODevice::WriteOnly))
        return fail(m_file.errorString());
    return true;
}

bool AtomicFile::write(const QByteArray& bytes)
{
    if (m_failed)
        return false;
    if (m_file.write(bytes) != bytes.size())
        return fail(m_file.errorString());
    return true;
}

bool AtomicFile::commit()
{
    if (m_failed)
        return false;
    if (!m_file.isOpen())
        return fail(QStringLiteral("the file is not open"));
    // What is still buffered reaches the disk here; a disk that refuses it
    // must fail the save before anything is renamed.
    if (!m_file.flush() || m_file.error() != QFileDevice::NoError)
        return fail(m_file.errorString());
    if (!syncToDisk(m_file.handle()))
        return fail(errnoText(errno));
    if (!m_file.commit())
        return fail(m_file.errorString());
    // The rename itself lasts only once the folder is on the disk; the new
    // file is in place by now, so a folder that cannot sync is no failure.
    syncFolderOf(m_file.fileName());
    return true;
}

void AtomicFile::cancel()
{
    if (m_file.isOpen())
        m_file.cancelWriting();
    m_failed = true;
}

bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error)
{
    AtomicFile file(path);
    const bool written = file.open() && file.write(bytes) && file.commit();
    if (!written && error)
        *error = file.errorString();
    return written;
}

} // namespace Corvane
