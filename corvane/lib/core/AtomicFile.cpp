#include "corvane/lib/core/AtomicFile.h"
#include "corvane/lib/core/AtomicFile_p.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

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
    // Read first: the failed call's number, before anything else sets one.
    const int code = errno;
    if (!m_failed) {
        m_error = reason;
        m_errorCode = code;
    }
    m_failed = true;
    if (m_file.isOpen())
        m_file.cancelWriting();
    return false;
}

bool AtomicFile::open()
{
    m_failed = false;
    m_error.clear();
    m_errorCode = 0;
    errno = 0;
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
    QString error;
    if (!commitDurably(m_file, &error, Durable::PosixCalls()))
        return fail(error);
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
