// The two durable-write routines, the one of the Qt writers (AtomicFile,
// commitDurably) and the header-only one of the POSIX writers
// (Durable::replace): each syncs the new file before it takes the target's
// name and the folder after, and a full disk leaves the old file whole.

#include "corvane/lib/core/AtomicFile.h"
#include "corvane/lib/core/AtomicFile_p.h"
#include "corvane/lib/core/DurableReplace.h"

#include "FullDisk.h"
#include "TestFiles.h"
#include "TestMain.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using Corvane::Test::fileContent;

namespace {

/// Makes the real calls and notes each, with what the target held when the
/// folder was opened for its sync.
struct RecordingCalls
{
    QStringList* steps;
    QString target;
    int* folderFd;

    QString targetNow() const { return QString::fromLatin1(fileContent(target)); }
    int fsync(int fd) const
    {
        steps->append(fd == *folderFd ? QStringLiteral("sync folder") : QStringLiteral("sync file"));
        return ::fsync(fd);
    }
    int close(int fd) const
    {
        if (fd != *folderFd)
            steps->append(QStringLiteral("close file"));
        return ::close(fd);
    }
    int unlink(const char* path) const
    {
        steps->append(QStringLiteral("remove ") + QFileInfo(QFile::decodeName(path)).fileName());
        return ::unlink(path);
    }
    int openFolder(const char* path) const
    {
        *folderFd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        steps->append(QStringLiteral("open folder %1, target %2").arg(QFile::decodeName(path), targetNow()));
        return *folderFd;
    }
    int rename(const char* from, const char* to) const
    {
        steps->append(QStringLiteral("rename"));
        return ::rename(from, to);
    }
};

/// A new file at @p path holding @p bytes, still open; -1 when it cannot be
/// written whole.
int writtenFile(const QString& path, const QByteArray& bytes)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return -1;
    if (::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

class TestDurableWrites : public QObject
{
    Q_OBJECT

private:
    QString m_folder;

private slots:
    void init()
    {
        m_folder = QDir::current().absoluteFilePath(QString::fromLatin1(QTest::currentTestFunction()));
        QDir(m_folder).removeRecursively();
        QVERIFY(QDir().mkpath(m_folder));
    }

    // Qt writers: the file is synced before it is renamed, the folder after,
    // when the target already holds the new content.
    void qtRoutineSyncsFileThenFolder()
    {
        const QString target = m_folder + QStringLiteral("/target");
        QVERIFY(Corvane::Test::writeFile(target, "old"));
        QStringList steps;
        int folderFd = -1;
        const RecordingCalls calls{&steps, target, &folderFd};
        QSaveFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("new");
        QString error;
        QVERIFY2(Corvane::commitDurably(file, &error, calls), qPrintable(error));
        QCOMPARE(steps, (QStringList{QStringLiteral("sync file"),
                                     QStringLiteral("open folder %1, target new").arg(m_folder),
                                     QStringLiteral("sync folder")}));
        QCOMPARE(fileContent(target), QByteArray("new"));
    }

    // POSIX writers: sync, close, rename, then the folder of the target.
    void posixRoutineSyncsFileThenFolder()
    {
        const QString target = m_folder + QStringLiteral("/target");
        const QString temporary = m_folder + QStringLiteral("/.target.new");
        QVERIFY(Corvane::Test::writeFile(target, "old"));
        const int fd = writtenFile(temporary, "new");
        QVERIFY(fd >= 0);
        QStringList steps;
        int folderFd = -1;
        const RecordingCalls calls{&steps, target, &folderFd};
        QVERIFY(Corvane::Durable::replace(fd, QFile::encodeName(temporary).constData(),
                                          QFile::encodeName(target).constData(), calls));
        QCOMPARE(steps, (QStringList{QStringLiteral("sync file"), QStringLiteral("close file"),
                                     QStringLiteral("rename"),
                                     QStringLiteral("open folder %1, target new").arg(m_folder),
                                     QStringLiteral("sync folder")}));
        QCOMPARE(fileContent(target), QByteArray("new"));
        QVERIFY(!QFileInfo::exists(temporary));
    }

    // A refused rename (the caller's: "no replacing") leaves the target and
    // removes the temporary file; nothing is synced after.
    void posixRoutineRefusedRenameKeepsTheTarget()
    {
        const QString target = m_folder + QStringLiteral("/target");
        const QString temporary = m_folder + QStringLiteral("/.target.new");
        QVERIFY(Corvane::Test::writeFile(target, "old"));
        const int fd = writtenFile(temporary, "new");
        QVERIFY(fd >= 0);
        QStringList steps;
        int folderFd = -1;
        const RecordingCalls calls{&steps, target, &folderFd};
        QVERIFY(!Corvane::Durable::replaceUsing(
            fd, QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData(),
            [](const char*, const char*) {
                errno = EEXIST;
                return false;
            },
            calls));
        QCOMPARE(errno, EEXIST);
        QCOMPARE(steps, (QStringList{QStringLiteral("sync file"), QStringLiteral("close file"),
                                     QStringLiteral("remove .target.new")}));
        QCOMPARE(fileContent(target), QByteArray("old"));
    }

    // A full disk: the Qt routine fails and keeps the old file, also when
    // only its last buffered bytes do not fit; once there is room it writes.
    void qtRoutineOnAFullDiskKeepsTheOldFile_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("cut in the buffer") << 100;
        QTest::newRow("cut in a large write") << 100000;
    }

    void qtRoutineOnAFullDiskKeepsTheOldFile()
    {
        QFETCH(int, size);
        const QString target = m_folder + QStringLiteral("/target");
        QVERIFY(Corvane::Test::writeFile(target, "old"));
        QString error;
        bool written = true;
        {
            Corvane::Test::FullDisk full(64);
            QVERIFY(full.isActive());
            written = Corvane::writeFileAtomically(target, QByteArray(size, 'n'), &error);
        }
        QVERIFY(!written);
        QVERIFY(!error.isEmpty());
        QCOMPARE(fileContent(target), QByteArray("old"));
        QCOMPARE(QDir(m_folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("target")});
        QVERIFY(Corvane::writeFileAtomically(target, QByteArray(size, 'n')));
        QCOMPARE(fileContent(target), QByteArray(size, 'n'));
    }

    // A full disk: a POSIX writer's copy cut short never reaches the routine,
    // and the routine itself refuses a file that cannot be synced; the old
    // file stays either way.
    void posixRoutineOnAFullDiskKeepsTheOldFile()
    {
        const QString target = m_folder + QStringLiteral("/target");
        const QString temporary = m_folder + QStringLiteral("/.target.new");
        QVERIFY(Corvane::Test::writeFile(target, "old"));
        int fd = -1;
        {
            Corvane::Test::FullDisk full(64);
            QVERIFY(full.isActive());
            fd = writtenFile(temporary, QByteArray(1000, 'n'));
        }
        QCOMPARE(fd, -1);
        QCOMPARE(fileContent(target), QByteArray("old"));

        // A descriptor that is no file fails the sync: nothing is renamed.
        QVERIFY(Corvane::Test::writeFile(temporary, "new"));
        QVERIFY(!Corvane::Durable::replace(-1, QFile::encodeName(temporary).constData(),
                                           QFile::encodeName(target).constData()));
        QCOMPARE(fileContent(target), QByteArray("old"));
        QVERIFY(!QFileInfo::exists(temporary));
    }
};

CORVANE_TEST_MAIN(TestDurableWrites)
#include "tst_durablewrites.moc"
