#pragma once
// What shows whether a file was written: its inode (a save that replaces it
// makes a new one), its modification time to the nanosecond and its bytes.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sys/stat.h>

namespace Corvane {
namespace Test {

struct FileState
{
    bool exists = false;
    quint64 inode = 0;
    qint64 seconds = 0;
    qint64 nanoseconds = 0;
    QByteArray bytes;

    static FileState of(const QString& path)
    {
        FileState state;
        struct stat info;
        if (::stat(QFile::encodeName(path).constData(), &info) != 0)
            return state;
        state.exists = true;
        state.inode = quint64(info.st_ino);
        state.seconds = qint64(info.st_mtim.tv_sec);
        state.nanoseconds = qint64(info.st_mtim.tv_nsec);
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            state.bytes = file.readAll();
        return state;
    }

    bool operator==(const FileState& other) const
    {
        return exists == other.exists && inode == other.inode && seconds == other.seconds
            && nanoseconds == other.nanoseconds && bytes == other.bytes;
    }

    QString describe() const
    {
        return exists ? QStringLiteral("inode %1, modified %2.%3, %4 bytes")
                            .arg(inode)
                            .arg(seconds)
                            .arg(nanoseconds, 9, 10, QLatin1Char('0'))
                            .arg(bytes.size())
                      : QStringLiteral("no file");
    }
};

} // namespace Test
} // namespace Corvane
