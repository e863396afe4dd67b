// Whole-or-nothing writes and bounded reads of configuration files.

#include "corvane/lib/core/AtomicFile.h"
#include "corvane/lib/core/ConfigurationFile.h"

#include "FullDisk.h"
#include "TestMain.h"

#include <QBuffer>
#include <QDataStream>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace {

// A file that cannot be opened gives "(unreadable)" instead of an empty array, so a missing file
// cannot pass for an empty one.
QByteArray fileContent(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// Puts content in place without the code under test. An existing file is cut to nothing on
// opening, and the bytes have left the buffer once the QFile closes at the return.
bool writePlain(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class TestFileWrites : public QObject
{
    Q_OBJECT

private:
    // Replaced before every case and data row, which removes the folder before it with all its
    // files; files() therefore lists only what the running case left.
    QScopedPointer<QTemporaryDir> m_dir;
    QString m_file;

    /// Every file of the case's folder, hidden ones too.
    QStringList files() const { return QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden | QDir::System); }

private slots:
    void init()
    {
        m_dir.reset(new QTemporaryDir);
        QVERIFY(m_dir->isValid());
        m_file = m_dir->filePath(QStringLiteral("file.txt"));
    }

    void replacesTheFile()
    {
        QVERIFY(writePlain(m_file, "old"));
        QString error;
        QVERIFY(Corvane::writeFileAtomically(m_file, "new content", &error));
        QCOMPARE(fileContent(m_file), QByteArray("new content"));
        // Nothing is left beside it.
        QCOMPARE(files(), QStringList{QStringLiteral("file.txt")});
    }

    // On a full disk the old file stays whole and the write says why. The
    // sizes cover a content that stays in the buffer until the end and one
    // that is written out on the way.
    void fullDiskKeepsTheOldFile_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("room");
        QTest::newRow("buffered, no room") << 100 << 0;
        QTest::newRow("buffered, half the room") << 100 << 50;
        QTest::newRow("large, half the room") << 100000 << 50000;
    }

    void fullDiskKeepsTheOldFile()
    {
        QFETCH(int, size);
        QFETCH(int, room);
        // The old content differs from the new in length and letter, so a cut or partly
        // overwritten file cannot pass for it. It is written before the FullDisk exists, as its
        // 300 bytes are more than the room of the two small rows.
        const QByteArray old(300, 'o');
        QVERIFY(writePlain(m_file, old));
        QString error;
        bool written = true;
        {
            // Braces are needed: with parentheses the line would declare a function taking an
            // rlim_t named room. The object lives only for this block, so the file and folder are
            // read after it has gone.
            Corvane::Test::FullDisk full{rlim_t(room)};
            QVERIFY(full.isActive());
            written = Corvane::writeFileAtomically(m_file, QByteArray(size, 'n'), &error);
        }
        QVERIFY(!written);
        QVERIFY(!error.isEmpty());
        QCOMPARE(fileContent(m_file), old);
        QCOMPARE(files(), QStringList{QStringLiteral("file.txt")});
    }

    // Written through a stream on the device, as the serializers write.
    void streamOnTheDevice()
    {
        QVERIFY(writePlain(m_file, "old"));
        {
            Corvane::AtomicFile file(m_file);
            QVERIFY(file.open());
            QDataStream stream(file.device());
            stream << quint32(7);
            {
                // Made only after the stream has taken its four bytes, so the failure has to come
                // out of commit() itself.
                Corvane::Test::FullDisk full(0);
                QVERIFY(!file.commit());
            }
            QVERIFY(!file.errorString().isEmpty());
        }
        QCOMPARE(fileContent(m_file), QByteArray("old"));
        Corvane::AtomicFile file(m_file);
        QVERIFY(file.open());
        QDataStream(file.device()) << quint32(7);
        QVERIFY(file.commit());
        // QDataStream writes big-endian by default, so 7 becomes 00 00 00 07. The length must be
        // given: without it the array would stop at the first null byte and be empty.
        QCOMPARE(fileContent(m_file), QByteArray("\0\0\0\7", 4));
    }

    void cancelledWriteLeavesTheFile()
    {
        QVERIFY(writePlain(m_file, "old"));
        {
            Corvane::AtomicFile file(m_file);
            QVERIFY(file.open());
            QVERIFY(file.write("half"));
            // The write before has succeeded, so there is content to throw away; a commit after
            // the cancel must fail rather than put "half" in place.
            file.cancel();
            QVERIFY(!file.commit());
        }
        QCOMPARE(fileContent(m_file), QByteArray("old"));
    }

    // Configuration files are read whole but never beyond their limit, and
    // only when they are regular files.
    void boundedReads_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("read");
        QTest::addColumn<QString>("reason");
        QTest::newRow("small file") << QStringLiteral("small") << true << QString();
        QTest::newRow("empty file") << QStringLiteral("empty") << true << QString();
        QTest::newRow("at the limit") << QStringLiteral("limit") << true << QString();
        QTest::newRow("beyond the limit") << QStringLiteral("beyond") << false << QStringLiteral("longer than");
        // Nothing opens the other end of the fifo, so a reader that opened it in the blocking way
        // would wait without end.
        QTest::newRow("fifo") << QStringLiteral("fifo") << false << QStringLiteral("no regular file");
        // Read like a file, /dev/zero would run past the limit as well; the expected reason shows
        // that the kind is checked, not just the length.
        QTest::newRow("link to /dev/zero") << QStringLiteral("zero") << false << QStringLiteral("no regular file");
        QTest::newRow("folder") << QStringLiteral("folder") << false << QStringLiteral("folder");
        QTest::newRow("missing") << QStringLiteral("missing") << false << QString();
    }

    void boundedReads()
    {
        QFETCH(QString, kind);
        QFETCH(bool, read);
        QFETCH(QString, reason);
        const qint64 limit = 1000;
        QByteArray expected;
        if (kind == QLatin1String("small"))
            expected = "a=1\n";
        else if (kind == QLatin1String("limit"))
            expected = QByteArray(int(limit), 'x');
        // Each kind puts something else at m_file; "missing" matches no branch, so nothing is made
        // there. QVERIFY and QCOMPARE expand to a do-while statement, which lets them stand
        // without braces before an else.
        if (kind == QLatin1String("small") || kind == QLatin1String("empty") || kind == QLatin1String("limit"))
            QVERIFY(writePlain(m_file, expected));
        else if (kind == QLatin1String("beyond"))
            QVERIFY(writePlain(m_file, QByteArray(int(limit) + 1, 'x')));
        else if (kind == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(QFile::encodeName(m_file).constData(), 0600), 0);
        else if (kind == QLatin1String("zero"))
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), m_file));
        else if (kind == QLatin1String("folder"))
            QVERIFY(QDir().mkdir(m_file));

        // Filled beforehand, so that a successful read must replace the content and a refused one
        // must empty it.
        QByteArray bytes = "unchanged";
        QString error;
        QCOMPARE(Corvane::readConfigurationFile(m_file, &bytes, &error, limit), read);
        if (read) {
            QCOMPARE(bytes, expected);
            QVERIFY(error.isEmpty());
        } else {
            QVERIFY(bytes.isEmpty());
            QVERIFY(!error.isEmpty());
            QVERIFY2(error.contains(reason), qPrintable(error));
        }
    }

    // A device is read to its end or one byte beyond the limit, and only
    // what it holds is allocated (a settings file of a few bytes used to
    // cost a buffer of the whole limit).
    void readAtMost_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("limit");
        // Where the size exceeds the limit, one byte more than the limit is expected: 300000 bytes
        // with a limit of 100000 give 100001, by which a caller can tell too long from exactly
        // full.
        QTest::addColumn<int>("expected");
        QTest::newRow("empty") << 0 << 100 << 0;
        QTest::newRow("small, large limit") << 4 << 64 * 1024 * 1024 << 4;
        QTest::newRow("at the limit") << 100 << 100 << 100;
        QTest::newRow("beyond the limit") << 300000 << 100000 << 100001;
        QTest::newRow("several chunks") << 300000 << 1000000 << 300000;
    }

    void readAtMost()
    {
        QFETCH(int, size);
        QFETCH(int, limit);
        QFETCH(int, expected);
        QByteArray content(size, Qt::Uninitialized);
        // The letters repeat after 26 bytes, so a chunk lost or read twice shows in the comparison
        // unless its length is a multiple of 26.
        for (int i = 0; i < size; ++i)
            content[i] = char('a' + i % 26);
        QBuffer buffer(&content);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        const QByteArray read = Corvane::readAtMost(buffer, limit);
        QCOMPARE(read.size(), expected);
        QVERIFY(read == content.left(expected));
        // For 4 bytes the bound is 8 + 65536 = 65544, far below the limit of 64 MiB, so a buffer
        // as large as the limit would fail here. The doubled size leaves room for a buffer that
        // grows ahead of its content.
        QVERIFY2(read.capacity() <= 2 * expected + 64 * 1024, qPrintable(QString::number(read.capacity())));
    }

    // Why a file operation failed, in the user's words, by the error
    // number or, without one, by the system's text of it.
    void errorTexts_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("systemText");
        QTest::addColumn<QString>("said");
        QTest::newRow("full") << int(ENOSPC) << QString() << "the storage is full";
        QTest::newRow("too large") << int(EFBIG) << QString() << "the storage is full";
        QTest::newRow("read-only") << int(EROFS) << QString() << "the storage is read-only";
        QTest::newRow("not allowed") << int(EACCES) << QString() << "writing there is not allowed";
        QTest::newRow("medium gone") << int(ENODEV) << QString() << "the storage is gone";
        // The text comes from strerror(), so the row holds in whatever language the system's
        // messages are.
        QTest::newRow("full, by its text") << 0 << QString::fromLocal8Bit(std::strerror(ENOSPC)) << "the storage is full";
        // A text passed in goes before the system's own text for the number; the next row leaves
        // it out and gets the system's.
        QTest::newRow("other, its text") << int(EISDIR) << QStringLiteral("a text") << "a text";
        QTest::newRow("other, the system's text") << int(EISDIR) << QString()
                                                  << QString::fromLocal8Bit(std::strerror(EISDIR));
        QTest::newRow("nothing known") << 0 << QString() << "the file could not be written";
    }

    void errorTexts()
    {
        QFETCH(int, code);
        QFETCH(QString, systemText);
        QFETCH(QString, said);
        QCOMPARE(Corvane::fileErrorText(code, systemText), said);
    }
};

CORVANE_TEST_MAIN(TestFileWrites)
#include "tst_filewrites.moc"
