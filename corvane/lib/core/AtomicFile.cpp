#include "corvane/lib/core/AtomicFile.h"
#include "corvane/lib/core/AtomicFile_p.h"
#include "corvane/lib/core/SaveCopies.h"
#include "corvane/lib/core/SaveRecord.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Corvane {

bool syncToDisk(int descriptor)
{
    return Durable::syncFile(descriptor);
}

bool syncFolderOf(const QString& path)
{
    return Durable::syncFolderOf(QFile::encodeName(QFileInfo(path).absoluteFilePath()).constData());
}

bool flushToDisk(QFileDevice& file, QString* error)
{
    return flushToDisk(file, error, Durable::PosixCalls());
}

AtomicFile::AtomicFile(const QString& path)
    : m_target(path)
    , m_record(std::make_unique<Durable::SaveRecord>())
{
}

AtomicFile::~AtomicFile()
{
    discard();
}

void AtomicFile::discard()
{
    if (m_descriptor < 0)
        return;
    m_file.close();
    ::close(m_descriptor);
    m_descriptor = -1;
    ::unlink(QFile::encodeName(m_temporary).constData());
    m_record->end();
}

bool AtomicFile::fail(const QString& reason)
{
    // Read first: the failed call's number, before anything else sets one.
    const int code = errno;
    if (!m_failed) {
        m_error = reason;
        m_errorCode = code;
    }
    m_failed = true;
    discard();
    return false;
}

bool AtomicFile::open()
{
    discard();
    m_failed = false;
    m_error.clear();
    m_errorCode = 0;
    errno = 0;
    const QFileInfo existing(m_target);
    m_final = existing.isSymLink() ? existing.symLinkTarget() : existing.absoluteFilePath();
    const QByteArray target = QFile::encodeName(m_final);
    struct stat info;
    const bool exists = ::stat(target.constData(), &info) == 0;
    if (exists && S_ISDIR(info.st_mode)) {
        errno = EISDIR;
        return fail(QStringLiteral("it is a folder"));
    }
    if (exists && ::access(target.constData(), W_OK) != 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    char copy[PATH_MAX];
    int recordError = 0;
    m_descriptor = Durable::createSaveCopy(*m_record, QFile::encodeName(saveRecordFolder()).constData(),
                                           target.constData(), exists ? 0600 : 0666, copy, &recordError);
    if (m_descriptor < 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    m_temporary = QFile::decodeName(copy);
    if (recordError)
        reportUnrecordedSave(m_temporary, recordError);
    // The new file keeps the old one's permissions; a file system without
    // them (FAT) has its own.
    if (exists)
        ::fchmod(m_descriptor, info.st_mode & 07777);
    m_file.setFileName(m_temporary);
    if (!m_file.open(m_descriptor, QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
        return fail(m_file.errorString());
    return true;
}

bool AtomicFile::write(const QByteArray& bytes)
{
    if (m_failed)
        return false;
    if (m_descriptor < 0)
        return fail(QStringLiteral("the file is not open"));
    if (m_file.write(bytes) != bytes.size())
        return fail(m_file.errorString());
    return true;
}

bool AtomicFile::commit()
{
    if (m_failed)
        return false;
    if (m_descriptor < 0)
        return fail(QStringLiteral("the file is not open"));
    // What is still buffered reaches the disk here; a disk that refuses it
    // fails the save before anything is renamed.
    errno = 0;
    if (!m_file.flush() || m_file.error() != QFileDevice::NoError)
        return fail(m_file.errorString());
    m_file.close();
    const int descriptor = m_descriptor;
    m_descriptor = -1;
    const bool replaced = Durable::replace(descriptor, QFile::encodeName(m_temporary).constData(),
                                           QFile::encodeName(m_final).constData());
    const int error = errno;
    m_record->end();
    errno = error;
    if (!replaced)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    return true;
}

void AtomicFile::cancel()
{
    discard();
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

QString fileErrorText(int code, const QString& systemText)
{
    struct Reason
    {
        int code;
        const char* text;
    };
    static const Reason reasons[] = {
        {ENOSPC, "the storage is full"},           {EDQUOT, "the storage is full"},
        {EFBIG, "the storage is full"},            {EROFS, "the storage is read-only"},
        {EACCES, "writing there is not allowed"}, {EPERM, "writing there is not allowed"},
        {ENODEV, "the storage is gone"},           {ENXIO, "the storage is gone"},
        {ENOMEDIUM, "the storage is gone"},
    };
    for (const Reason& reason : reasons) {
        if (code == reason.code)
            return QLatin1String(reason.text);
    }
    if (code == 0) {
        for (const Reason& reason : reasons) {
            if (systemText == QString::fromLocal8Bit(std::strerror(reason.code)))
                return QLatin1String(reason.text);
        }
    }
    if (!systemText.isEmpty())
        return systemText;
    return code ? QString::fromLocal8Bit(std::strerror(code)) : QStringLiteral("the file could not be written");
}

} // namespace Corvane
