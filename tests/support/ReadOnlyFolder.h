#pragma once
// Thread: the test's.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cerrno>
#include <memory>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Corvane {
namespace Test {

/**
 * Makes a folder refuse new entries, as a read-only medium does, for the
 * object's life: immutable for a privileged test (no permission stops one),
 * without write permission otherwise. isActive() says whether it took: a
 * file system without the immutable flag cannot stand in for read-only
 * storage, and the test then has nothing to show.
 */
class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder(const QString& path)
        : m_path(QFile::encodeName(path))
    {
        struct stat info;
        if (::stat(m_path.constData(), &info) != 0)
            return;
        m_mode = info.st_mode & 07777;
        const int fd = ::open(m_path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            int flags = 0;
            if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
                flags |= FS_IMMUTABLE_FL;
                m_immutable = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
            }
            ::close(fd);
        }
        if (!m_immutable)
            ::chmod(m_path.constData(), 0555);
        const QByteArray probe = m_path + "/.probe";
        const int made = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        m_active = made < 0;
        if (made >= 0) {
            ::close(made);
            ::unlink(probe.constData());
        }
    }

    ~ReadOnlyFolder()
    {
        if (m_immutable) {
            const int fd = ::open(m_path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            int flags = 0;
            if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
                flags &= ~FS_IMMUTABLE_FL;
                ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
            }
            if (fd >= 0)
                ::close(fd);
        } else {
            ::chmod(m_path.constData(), m_mode);
        }
    }

    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    bool isActive() const { return m_active; }

private:
    QByteArray m_path;
    mode_t m_mode = 0755;
    bool m_immutable = false;
    bool m_active = false;
};

/**
 * Puts an odd thing where the file @p path belongs: for @p entry "folder" a
 * folder, "fifo" a FIFO, "read-only" nothing, with the folder that holds
 * @p path made read-only through @p readOnly (check its isActive()). False
 * when the entry could not be made.
 */
inline bool placeOddEntry(const QString& path, const QString& entry, std::unique_ptr<ReadOnlyFolder>& readOnly)
{
    if (entry == QLatin1String("folder"))
        return QDir().mkpath(path);
    if (entry == QLatin1String("fifo"))
        return ::mkfifo(QFile::encodeName(path).constData(), 0644) == 0;
    readOnly = std::make_unique<ReadOnlyFolder>(QFileInfo(path).absolutePath());
    return true;
}

/**
 * Makes the file @p path refuse to be written, as a file on a read-only
 * medium does, for the object's life: immutable for a privileged test,
 * without write permission otherwise. isActive() says whether it took (an
 * open for writing fails); writeError() is the errno such an open gives.
 */
class ReadOnlyFile
{
public:
    explicit ReadOnlyFile(const QString& path)
        : m_path(QFile::encodeName(path))
    {
        struct stat info;
        if (::lstat(m_path.constData(), &info) != 0 || !S_ISREG(info.st_mode))
            return;
        m_mode = info.st_mode & 07777;
        m_immutable = setImmutable(true);
        if (!m_immutable)
            ::chmod(m_path.constData(), 0444);
        const int fd = ::open(m_path.constData(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
        m_writeError = fd < 0 ? errno : 0;
        m_active = fd < 0;
        if (fd >= 0)
            ::close(fd);
    }

    ~ReadOnlyFile()
    {
        if (m_immutable)
            setImmutable(false);
        else
            ::chmod(m_path.constData(), m_mode);
    }

    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    bool isActive() const { return m_active; }
    int writeError() const { return m_writeError; }

private:
    bool setImmutable(bool on) const
    {
        const int fd = ::open(m_path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
    }

    QByteArray m_path;
    mode_t m_mode = 0644;
    bool m_immutable = false;
    bool m_active = false;
    int m_writeError = 0;
};

} // namespace Test
} // namespace Corvane
