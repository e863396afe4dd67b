// Settings files the handle must leave alone: a file it cannot read as a
// whole (refused for every later handle too, as QSettings would hand a later
// reader an empty file), a link that leads out of its folder or to a missing
// file, and the lock file and copies a killed save leaves behind; a refused
// file runs on shipped defaults; what is no regular file is refused without
// being opened; a value the file holds already is not written again, nor
// one worked out at every start on read-only storage; and a save that
// fails is told with its reason.

#include "corvane/lib/core/AtomicFile.h"
#include "corvane/lib/core/IniCodec.h"
#include "corvane/lib/core/SaveCopies.h"
#include "corvane/lib/core/Settings.h"
#include "corvane/lib/core/SettingsFiles.h"

#include "../platform/LogCapture.h"
#include "FullDisk.h"
#include "FileState.h"
#include "ReadOnlyFolder.h"
#include "TestMain.h"
#include "WideText.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using Corvane::Settings;

namespace {

QByteArray fileContent(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

int refusalsOf(const QString& fileName)
{
    int n = 0;
    for (const Corvane::SettingsRefusal& refusal : Corvane::refusedSettingsFiles())
        n += refusal.fileName == fileName ? 1 : 0;
    return n;
}

} // namespace

class TestSettingsRefusal : public QObject
{
    Q_OBJECT

private:
    QScopedPointer<QTemporaryDir> m_dir;
    QString m_file;

private slots:
    void init()
    {
        m_dir.reset(new QTemporaryDir);
        QVERIFY(m_dir->isValid());
        m_file = QFileInfo(m_dir->path()).canonicalFilePath() + QStringLiteral("/app.settings");
    }

    // Every handle on a file that cannot be read starts empty, keeps its
    // values in memory and never writes the file; the refusal is recorded
    // once, with its reason.
    void unreadableFileIsNeverWritten_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("reason");
        QTest::newRow("unclosed section") << QByteArray("[a]\nkey=1\n[broken\nother=2\n")
                                          << QStringLiteral("not a settings file");
        QTest::newRow("too long") << QByteArray("[a]\nkey=1\n;" + QByteArray(Corvane::Ini::MaxFileBytes, 'x') + "\n")
                                  << QStringLiteral("longer than 4194304 bytes");
        // Saved in another encoding: read byte by byte, its keys would hold
        // zero characters, and a save would write them over the file.
        const QString text = QStringLiteral("[a]\r\nkey=1\r\n");
        using Corvane::Test::wideText;
        QTest::newRow("UTF-16, little-endian, with mark")
            << wideText(text, 2, false, true) << QStringLiteral("it is UTF-16 text (byte order mark FF FE)");
        QTest::newRow("UTF-16, big-endian, with mark")
            << wideText(text, 2, true, true) << QStringLiteral("it is UTF-16 text (byte order mark FE FF)");
        QTest::newRow("UTF-32, little-endian, with mark")
            << wideText(text, 4, false, true) << QStringLiteral("it is UTF-32 text (byte order mark FF FE 00 00)");
        QTest::newRow("UTF-32, big-endian, with mark")
            << wideText(text, 4, true, true) << QStringLiteral("it is UTF-32 text (byte order mark 00 00 FE FF)");
        const QString zero = QStringLiteral("line 1 holds a zero byte outside a value");
        QTest::newRow("UTF-16, little-endian, no mark") << wideText(text, 2, false, false) << zero;
        QTest::newRow("UTF-16, big-endian, no mark") << wideText(text, 2, true, false) << zero;
        QTest::newRow("UTF-32, little-endian, no mark") << wideText(text, 4, false, false) << zero;
        QTest::newRow("UTF-32, big-endian, no mark") << wideText(text, 4, true, false) << zero;
        QTest::newRow("a zero byte in a key") << QByteArray("[a]\nkey=1\nk\0ey=2\n", 17)
                                              << QStringLiteral("line 3 holds a zero byte outside a value");
    }
    void unreadableFileIsNeverWritten()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        QVERIFY(writeFile(m_file, content));
        const Corvane::Test::FileState before = Corvane::Test::FileState::of(m_file);
        for (int handle = 0; handle < 3; ++handle) {
            Settings settings(m_file);
            QVERIFY(settings.isValid());
            QVERIFY(settings.status() != QSettings::NoError);
            QVERIFY2(Corvane::settingsRefusalReason(settings).contains(reason),
                     qPrintable(Corvane::settingsRefusalReason(settings)));
            QCOMPARE(settings.value(QStringLiteral("a/key"), 7).toInt(), 7);
            settings.setValue(QStringLiteral("a/key"), 5);
            settings.setValue(QStringLiteral("b/c/d"), 6);
            QCOMPARE(settings.value(QStringLiteral("a/key")).toInt(), 5);
            QCOMPARE(settings.rootedAt(QStringLiteral("b")).keys(), QStringList{QStringLiteral("c/d")});
            settings.remove(QStringLiteral("b"));
            QVERIFY(!settings.contains(QStringLiteral("b/c/d")));
            QVERIFY(Corvane::syncSettings(settings));
        }
        const Corvane::Test::FileState after = Corvane::Test::FileState::of(m_file);
        QVERIFY2(after == before, qPrintable(after.describe() + QStringLiteral(", was ") + before.describe()));
        QCOMPARE(fileContent(m_file), content);
        QCOMPARE(refusalsOf(m_file), 1);
    }

    // A file replaced on disk while a handle is open, by one that cannot be
    // read: QSettings reads it again before a save, fails, and wrote what it
    // held before over it. The save fails with the reason and the file
    // stays as it is now, save after save; once it reads again, the change
    // goes into what it holds then.
    void fileReplacedByAnUnreadableOneIsNotWrittenOver_data()
    {
        QTest::addColumn<QByteArray>("replaced");
        QTest::addColumn<QString>("reason");
        QTest::newRow("UTF-16") << Corvane::Test::wideText(QStringLiteral("[a]\r\nkey=7\r\nother=8\r\n"), 2, false, true)
                                << QStringLiteral("(it is UTF-16 text (byte order mark FF FE)");
        QTest::newRow("zero byte in a key") << QByteArray("[a]\nkey=7\nk\0=8\n", 16)
                                            << QStringLiteral("(line 3 holds a zero byte outside a value");
        QTest::newRow("unclosed section") << QByteArray("[a]\nkey=7\nother=8\n[broken\n")
                                          << QStringLiteral("(it is not a settings file)");
    }

    void fileReplacedByAnUnreadableOneIsNotWrittenOver()
    {
        QFETCH(QByteArray, replaced);
        QFETCH(QString, reason);
        QVERIFY(writeFile(m_file, "[a]\nkey=1\n"));
        Settings settings(m_file);
        QCOMPARE(settings.value(QStringLiteral("a/key")).toInt(), 1);
        QVERIFY(QFile::remove(m_file));
        QVERIFY(writeFile(m_file, replaced));
        const Corvane::Test::FileState before = Corvane::Test::FileState::of(m_file);
        settings.setValue(QStringLiteral("a/key"), 2);
        for (int save = 0; save < 2; ++save) {
            QString why;
            QVERIFY(!Corvane::syncSettings(settings, &why));
            const Corvane::Test::FileState after = Corvane::Test::FileState::of(m_file);
            QVERIFY2(after == before, qPrintable(after.describe() + QStringLiteral(", was ") + before.describe()));
            QVERIFY2(why.startsWith(QStringLiteral("it changed on disk and cannot be read now ") + reason),
                     qPrintable(why));
        }
        QVERIFY(writeFile(m_file, "[a]\nkey=7\nother=8\n; mended\n"));
        QVERIFY(Corvane::syncSettings(settings));
        QCOMPARE(fileContent(m_file), QByteArray("[a]\nkey=2\nother=8\n"));
    }

    // A file mended by hand is read again by the next handle.
    void mendedFileIsReadAgain()
    {
        QVERIFY(writeFile(m_file, "[a]\nkey=1\n[broken\n"));
        QVERIFY(Corvane::settingsRefusalReason(Settings(m_file)).size() > 0);
        QVERIFY(writeFile(m_file, "[a]\nkey=2\n[fixed]\nother=3\n"));
        Settings settings(m_file);
        QCOMPARE(settings.status(), QSettings::NoError);
        QVERIFY(Corvane::settingsRefusalReason(settings).isEmpty());
        QCOMPARE(settings.value(QStringLiteral("a/key")).toInt(), 2);
        QCOMPARE(refusalsOf(m_file), 0);
    }

    // A link that leads out of the file's folder is not written through; a
    // link within the folder is an ordinary settings file.
    void linksOutOfTheFolderAreRefused()
    {
        const QString outside = QFileInfo(m_dir->path()).canonicalFilePath() + QStringLiteral("/outside");
        const QString inside = QFileInfo(m_dir->path()).canonicalFilePath() + QStringLiteral("/etc");
        QVERIFY(QDir().mkpath(outside) && QDir().mkpath(inside));
        const QByteArray passwd = "root:x:0:0:root:/root:/bin/sh\n";
        QVERIFY(writeFile(outside + QStringLiteral("/passwd"), passwd));
        const QString link = inside + QStringLiteral("/linked.settings");
        QVERIFY(QFile::link(outside + QStringLiteral("/passwd"), link));
        {
            Settings settings(link);
            QVERIFY(settings.isValid());
            QVERIFY2(Corvane::settingsRefusalReason(settings).contains(QStringLiteral("link")),
                     qPrintable(Corvane::settingsRefusalReason(settings)));
            settings.setValue(QStringLiteral("key"), 1);
            settings.sync();
        }
        QCOMPARE(fileContent(outside + QStringLiteral("/passwd")), passwd);
        QVERIFY(QFileInfo(link).isSymLink());

        const QString target = inside + QStringLiteral("/real.settings");
        QVERIFY(writeFile(target, "[a]\nkey=1\n"));
        const QString near = inside + QStringLiteral("/near.settings");
        QVERIFY(QFile::link(target, near));
        {
            Settings settings(near);
            QCOMPARE(settings.status(), QSettings::NoError);
            QCOMPARE(settings.value(QStringLiteral("a/key")).toInt(), 1);
            settings.setValue(QStringLiteral("a/key"), 2);
            QVERIFY(Corvane::syncSettings(settings));
        }
        QVERIFY(fileContent(target).contains("key=2"));
    }

    void linkChecks_data()
    {
        QTest::addColumn<QString>("linkTarget"); // relative to the temporary folder; "" for no link
        QTest::addColumn<bool>("leaves");
        QTest::newRow("no link") << QString() << false;
        QTest::newRow("same folder") << QStringLiteral("etc/other") << false;
        QTest::newRow("subfolder") << QStringLiteral("etc/sub/other") << false;
        QTest::newRow("other folder") << QStringLiteral("outside/other") << true;
        QTest::newRow("parent folder") << QStringLiteral("other") << true;
        QTest::newRow("dangling, outside") << QStringLiteral("outside/missing") << true;
        QTest::newRow("chain leaving and coming back") << QStringLiteral("outside/hop") << true;
    }
    void linkChecks()
    {
        QFETCH(QString, linkTarget);
        QFETCH(bool, leaves);
        const QString top = QFileInfo(m_dir->path()).canonicalFilePath();
        for (const char* folder : {"etc/sub", "outside"})
            QVERIFY(QDir(top).mkpath(QLatin1String(folder)));
        for (const char* file : {"etc/other", "etc/sub/other", "outside/other", "other"})
            QVERIFY(writeFile(top + QLatin1Char('/') + QLatin1String(file), "x"));
        QVERIFY(QFile::link(top + QStringLiteral("/etc/other"), top + QStringLiteral("/outside/hop")));
        const QString path = top + QStringLiteral("/etc/file");
        if (linkTarget.isEmpty())
            QVERIFY(writeFile(path, "x"));
        else
            QVERIFY(QFile::link(top + QLatin1Char('/') + linkTarget, path));
        QCOMPARE(Corvane::linksOutOfFolder(path), leaves);
    }

    // A save killed while it held QSettings' lock leaves the lock file: the
    // next handle removes it. A lock held by a live process stays.
    void staleLockIsRemoved()
    {
        QVERIFY(writeFile(m_file, "[a]\nkey=1\n"));
        const QString lockName = m_file + QStringLiteral(".lock");
        // A process that has ended, for a lock nobody holds any more.
        QProcess gone;
        gone.start(QStringLiteral("true"), QStringList());
        QVERIFY(gone.waitForStarted(10000));
        const qint64 deadPid = gone.processId();
        QVERIFY(gone.waitForFinished(10000));
        {
            QLockFile held(lockName);
            QVERIFY(held.tryLock(0));
            // This process holds it: a new handle leaves it alone.
            Settings settings(m_file);
            QVERIFY(QFileInfo::exists(lockName));
            QCOMPARE(settings.value(QStringLiteral("a/key")).toInt(), 1);
            held.unlock();
        }
        QVERIFY(!QFileInfo::exists(lockName));
        // A lock file naming a process that no longer runs.
        QVERIFY(writeFile(lockName, QByteArray::number(deadPid) + "\ntst_settingsrefusal\n"
                                        + QSysInfo::machineHostName().toUtf8() + "\n"));
        Settings settings(m_file);
        QVERIFY2(!QFileInfo::exists(lockName), "the stale lock file is still there");
        QCOMPARE(settings.value(QStringLiteral("a/key")).toInt(), 1);
    }

    // A link to a missing file is refused like an unreadable file: QSettings
    // would read it as empty, and its first save would make the file the
    // link names (wherever that is) holding only what this run wrote.
    void linkToAMissingFileIsRefused_data()
    {
        QTest::addColumn<QString>("target"); // relative to the temporary folder
        QTest::newRow("beside it") << QStringLiteral("real.settings");
        QTest::newRow("in a missing folder beside it") << QStringLiteral("gone/real.settings");
    }
    void linkToAMissingFileIsRefused()
    {
        QFETCH(QString, target);
        const QString targetPath = QFileInfo(m_dir->path()).canonicalFilePath() + QLatin1Char('/') + target;
        QVERIFY(QFile::link(targetPath, m_file));
        {
            Settings settings(m_file);
            QVERIFY(settings.isValid());
            QCOMPARE(Corvane::settingsRefusalReason(settings), QStringLiteral("it is a link to a missing file"));
            settings.setValue(QStringLiteral("a/key"), 1);
            QVERIFY(Corvane::syncSettings(settings));
            QCOMPARE(settings.value(QStringLiteral("a/key")).toInt(), 1);
        }
        QVERIFY(!QFileInfo::exists(targetPath));
        QCOMPARE(QFileInfo(m_file).symLinkTarget(), targetPath);
        QCOMPARE(refusalsOf(m_file), 1);
    }

    // A refused file runs on the shipped defaults: the handle holds their
    // values in memory as the file gives them, what
    // it held before stays, and neither file is written. A readable file
    // takes none of them.
    void refusedFileRunsOnShippedDefaults()
    {
        const QString shipped = QFileInfo(m_dir->path()).canonicalFilePath() + QStringLiteral("/app.defaults");
        const QByteArray defaults = "[a]\nkey=1\nlist=x, y\n[b]\nname=shipped\nsize=@Size(3 4)\n";
        QVERIFY(writeFile(shipped, defaults));
        const QByteArray broken = "[a]\nkey=9\n[broken\n";
        QVERIFY(writeFile(m_file, broken));
        {
            Settings settings(m_file);
            settings.setValue(QStringLiteral("b/name"), QStringLiteral("loader"));
            QVERIFY(Corvane::useShippedDefaults(settings, shipped));
            QCOMPARE(settings.value(QStringLiteral("a/key")).toInt(), 1);
            QCOMPARE(settings.value(QStringLiteral("a/list")).toStringList(), (QStringList{"x", "y"}));
            QCOMPARE(settings.value(QStringLiteral("b/name")).toString(), QStringLiteral("loader"));
            QCOMPARE(settings.value(QStringLiteral("b/size")).toSize(), QSize(3, 4));
            settings.setValue(QStringLiteral("a/key"), 2);
            QVERIFY(Corvane::syncSettings(settings));
        }
        QCOMPARE(fileContent(m_file), broken);
        QCOMPARE(fileContent(shipped), defaults);

        // Missing defaults: nothing to run on, said by the false result.
        Settings refused(m_file);
        QVERIFY(!Corvane::useShippedDefaults(refused, shipped + QStringLiteral(".missing")));
        QVERIFY(refused.keys().isEmpty());

        const QString readable = QFileInfo(m_dir->path()).canonicalFilePath() + QStringLiteral("/ok.settings");
        QVERIFY(writeFile(readable, "[a]\nother=3\n"));
        Settings plain(readable);
        QVERIFY(!Corvane::useShippedDefaults(plain, shipped));
        QVERIFY(!plain.contains(QStringLiteral("a/key")));
    }

    // Only the program's own copies of saves cut short go: copies a real
    // save leaves when its process is killed before the rename. Every other
    // file stays as it is, whatever its name looks like: dated copies, a
    // copy in the form saves used to leave, names with the mark in another
    // form.
    void onlyTheProgramsOwnSaveCopiesAreRemoved()
    {
        const QString top = QFileInfo(m_dir->path()).canonicalFilePath();
        for (const char* folder : {"applets", "devices", "data"})
            QVERIFY(QDir(top).mkpath(QLatin1String(folder)));
        const QStringList kept = {
            QStringLiteral("devices/otdr.settings.151226"), QStringLiteral("ui.settings.240115"),
            QStringLiteral("ui.settings.ABCDEF"),           QStringLiteral("applets/system.settings.v2old1"),
            QStringLiteral("applets/system.settings.Jan026"), QStringLiteral("ui.settings.backup"),
            QStringLiteral("ui.settings.Ab3xYz"),           QStringLiteral("applets/otdr.settings.q1W2e3"),
            QStringLiteral("applets/.system.settings.12345"), QStringLiteral(".ui.settings.7"),
            QStringLiteral("data/t1.sor.AbC123"),           QStringLiteral("data/t1.sor.XXXXXX"),
            QStringLiteral("ui.settings~tessary-save-Ab12Cd"), QStringLiteral(".ui.settings~tessary-save-"),
            QStringLiteral(".ui.settings~tessary-save-a.b"), QStringLiteral("ui.settings.lock"),
            QStringLiteral("ui.settings"),                  QStringLiteral("applets/system.settings"),
            QStringLiteral("data/t1.sor")};
        for (const QString& name : kept)
            QVERIFY(writeFile(top + QLatin1Char('/') + name, name.toUtf8()));
        // A link in the form of an own copy is no copy: it stays, and so
        // does what it leads to.
        const QString link = top + QStringLiteral("/.ui.settings~tessary-save-Zz9Zz9");
        QVERIFY(QFile::link(top + QStringLiteral("/ui.settings"), link));

        // Saves cut short: the process is gone before any of them is renamed
        // into place. Two are the program's own; the third is a writer that
        // names its copy itself (as QSettings' does where the file system
        // has no unnamed files, FAT among them) and has it marked.
        const pid_t child = ::fork();
        if (child == 0) {
            Corvane::AtomicFile trace(top + QStringLiteral("/data/t1.sor"));
            Corvane::AtomicFile list(top + QStringLiteral("/applets/system.settings"));
            const bool written = trace.open() && trace.write(QByteArray(8192, 't')) && list.open()
                                 && list.write("half");
            const int copy = ::open(QFile::encodeName(top + QStringLiteral("/ui.settings.Q1w2E3")).constData(),
                                    O_WRONLY | O_CREAT | O_EXCL, 0644);
            if (copy >= 0)
                Corvane::markSaveCopy(copy, top + QStringLiteral("/ui.settings"));
            ::_exit(written && copy >= 0 && ::write(copy, "half", 4) == 4 ? 0 : 1);
        }
        QVERIFY(child > 0);
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        const auto names = [&top] {
            QStringList found;
            QDirIterator it(top, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
            while (it.hasNext())
                found << it.next().mid(top.size() + 1);
            found.sort();
            return found;
        };
        // Three copies and the marker of the one whose name QSettings' writer
        // chose; the program's own are hidden, none is a name kept above.
        QStringList left = names();
        for (const QString& name : kept)
            left.removeOne(name);
        left.removeOne(link.mid(top.size() + 1));
        QCOMPARE(left.size(), 4);
        for (const QString& name : qAsConst(left)) {
            const QFileInfo info(name);
            const QString marker = info.path() + QStringLiteral("/.") + info.fileName() + QStringLiteral("~tessary-save");
            QVERIFY2(Corvane::isSaveCopyName(info.fileName()) || left.contains(QDir::cleanPath(marker)),
                     qPrintable(name));
        }

        QCOMPARE(Corvane::removeUnfinishedSaves(top), 3);
        QStringList expected = kept;
        expected << link.mid(top.size() + 1);
        expected.sort();
        QCOMPARE(names(), expected);
        for (const QString& name : kept)
            QCOMPARE(fileContent(top + QLatin1Char('/') + name), name.toUtf8());
        QVERIFY(QFileInfo(link).isSymLink());
    }

    // What is no regular file at a settings file's path is refused without
    // being opened (a FIFO would block the reader): the handle runs on the
    // shipped defaults in memory and the entry stays as it is. So is a file
    // that does not exist on storage that cannot hold it.
    void oddEntriesRunOnShippedDefaults_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("reason");
        QTest::newRow("folder") << QStringLiteral("folder") << QStringLiteral("it is a folder");
        QTest::newRow("FIFO") << QStringLiteral("fifo") << QStringLiteral("it is a FIFO");
        QTest::newRow("missing on read-only storage")
            << QStringLiteral("read-only") << QStringLiteral("it does not exist and cannot be created (");
    }

    void oddEntriesRunOnShippedDefaults()
    {
        QFETCH(QString, entry);
        QFETCH(QString, reason);
        const QString top = QFileInfo(m_dir->path()).canonicalFilePath();
        const QString shipped = top + QStringLiteral("/app.defaults");
        QVERIFY(writeFile(shipped, "[a]\nkey=shipped\n"));
        const QString folder = top + QStringLiteral("/store");
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + QStringLiteral("/app.settings");
        std::unique_ptr<Corvane::Test::ReadOnlyFolder> readOnly;
        QVERIFY(Corvane::Test::placeOddEntry(path, entry, readOnly));
        if (readOnly && !readOnly->isActive())
            QSKIP("this file system cannot make a folder read-only");
        Settings settings(path);
        QVERIFY(settings.isValid());
        QVERIFY2(Corvane::settingsRefusalReason(settings).startsWith(reason),
                 qPrintable(Corvane::settingsRefusalReason(settings)));
        QVERIFY(Corvane::useShippedDefaults(settings, shipped));
        QCOMPARE(settings.value(QStringLiteral("a/key")).toString(), QStringLiteral("shipped"));
        settings.setValue(QStringLiteral("a/key"), QStringLiteral("changed"));
        QVERIFY(Corvane::syncSettings(settings));
        QCOMPARE(settings.value(QStringLiteral("a/key")).toString(), QStringLiteral("changed"));
        // Nothing was made or written in the folder.
        const QStringList inFolder = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        QCOMPARE(inFolder, entry == QLatin1String("read-only") ? QStringList() : QStringList{QStringLiteral("app.settings")});
        const QFileInfo info(path);
        QCOMPARE(info.isDir(), entry == QLatin1String("folder"));
        QCOMPARE(info.exists(), entry != QLatin1String("read-only"));
    }

    // Writing what the file holds already changes nothing, so the file is
    // not written again: the same file (inode), time and bytes, and no
    // failure on storage that takes no new file. A changed value is
    // written.
    void unchangedValuesAreNotWrittenAgain()
    {
        const QString folder = QFileInfo(m_dir->path()).canonicalFilePath() + QStringLiteral("/store");
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + QStringLiteral("/app.settings");
        {
            Settings first(path);
            first.setValue(QStringLiteral("a/text"), QStringLiteral("km"));
            first.setValue(QStringLiteral("a/number"), 3);
            first.setValue(QStringLiteral("a/list"), QStringList{QStringLiteral("x"), QStringLiteral("y")});
            first.setValue(QStringLiteral("a/empty"), QString());
            QVERIFY(Corvane::syncSettings(first));
        }
        const Corvane::Test::FileState before = Corvane::Test::FileState::of(path);
        QVERIFY(before.exists);
        auto writeSame = [&path] {
            Settings settings(path);
            settings.setValue(QStringLiteral("a/text"), QStringLiteral("km"));
            settings.setValue(QStringLiteral("a/number"), 3);
            settings.setValue(QStringLiteral("a/list"), QStringList{QStringLiteral("x"), QStringLiteral("y")});
            settings.setValue(QStringLiteral("a/empty"), QString());
            return Corvane::syncSettings(settings);
        };
        {
            Corvane::Test::ReadOnlyFolder readOnly(folder);
            if (!readOnly.isActive())
                QSKIP("this file system cannot make a folder read-only");
            QVERIFY(writeSame());
        }
        QVERIFY(writeSame());
        const Corvane::Test::FileState after = Corvane::Test::FileState::of(path);
        QVERIFY2(after == before, qPrintable(after.describe() + QStringLiteral(", was ") + before.describe()));

        Settings changed(path);
        changed.setValue(QStringLiteral("a/text"), QStringLiteral("ft"));
        QVERIFY(Corvane::syncSettings(changed));
        QVERIFY(fileContent(path).contains("text=ft"));
    }

    // A value worked out at every start (where the program lies) is written
    // where the storage takes it; on read-only storage the handle holds it
    // for the run, every reader sees it, and it alone tries no save. A
    // value changed otherwise is still saved, and its failure told.
    void startupValuesOnReadOnlyStorage_data()
    {
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("writable") << false;
        QTest::newRow("read-only") << true;
    }

    void startupValuesOnReadOnlyStorage()
    {
        QFETCH(bool, readOnly);
        const QString folder = QFileInfo(m_dir->path()).canonicalFilePath() + QStringLiteral("/store");
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + QStringLiteral("/app.settings");
        QVERIFY(writeFile(path, "[General]\nkept=1\npath=/old/place\n"));
        const Corvane::Test::FileState before = Corvane::Test::FileState::of(path);
        std::unique_ptr<Corvane::Test::ReadOnlyFolder> closed;
        if (readOnly) {
            closed = std::make_unique<Corvane::Test::ReadOnlyFolder>(folder);
            if (!closed->isActive())
                QSKIP("this file system cannot make a folder read-only");
        }
        {
            Settings settings(path);
            settings.setStartupValue(QStringLiteral("path"), QStringLiteral("/new/place"));
            settings.setStartupValue(QStringLiteral("group/name"), QStringLiteral("otdr"));
            const Settings group = settings.rootedAt(QStringLiteral("group"));
            QCOMPARE(group.value(QStringLiteral("name")).toString(), QStringLiteral("otdr"));
            QCOMPARE(group.keys(), QStringList{QStringLiteral("name")});
            QVERIFY(settings.contains(QStringLiteral("path")));
            QCOMPARE(settings.value(QStringLiteral("path")).toString(), QStringLiteral("/new/place"));
            // The same value again, or what the file holds, is no change.
            settings.setStartupValue(QStringLiteral("kept"), 1);
            QString reason;
            QVERIFY2(Corvane::syncSettings(settings, &reason), qPrintable(reason));
            QCOMPARE(settings.status(), QSettings::NoError);
            if (readOnly) {
                // A value the user changed is tried, and its failure told.
                settings.setValue(QStringLiteral("kept"), 2);
                QVERIFY(!Corvane::syncSettings(settings, &reason));
                QVERIFY(!reason.isEmpty());
                QCOMPARE(settings.value(QStringLiteral("path")).toString(), QStringLiteral("/new/place"));
            }
        }
        closed.reset();
        const Corvane::Test::FileState after = Corvane::Test::FileState::of(path);
        if (readOnly) {
            QVERIFY2(after == before, qPrintable(after.describe() + QStringLiteral(", was ") + before.describe()));
        } else {
            const QByteArray saved = fileContent(path);
            QVERIFY2(saved.contains("path=/new/place") && saved.contains("name=otdr") && saved.contains("kept=1"),
                     saved.constData());
        }
    }

    // A save that the storage refuses says why, not only that the file
    // "cannot be read or written".
    void failedSaveSaysWhy()
    {
        const QString folder = QFileInfo(m_dir->path()).canonicalFilePath() + QStringLiteral("/store");
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + QStringLiteral("/app.settings");
        QVERIFY(writeFile(path, "[a]\nkey=1\n"));
        Settings settings(path);
        settings.setValue(QStringLiteral("a/key"), 2);
        QString reason;
        {
            Corvane::Test::ReadOnlyFolder readOnly(folder);
            if (!readOnly.isActive())
                QSKIP("this file system cannot make a folder read-only");
            QVERIFY(!Corvane::syncSettings(settings, &reason));
        }
        QVERIFY2(reason == QString::fromLocal8Bit(std::strerror(EPERM))
                     || reason == QString::fromLocal8Bit(std::strerror(EACCES))
                     || reason == QString::fromLocal8Bit(std::strerror(EROFS)),
                 qPrintable(reason));
        // Room for QSettings' lock file, not for the settings.
        settings.setValue(QStringLiteral("a/long"), QString(1000, QLatin1Char('x')));
        {
            Corvane::Test::FullDisk full(200);
            QVERIFY(full.isActive());
            QVERIFY(!Corvane::syncSettings(settings, &reason));
        }
        QCOMPARE(reason, QString::fromLocal8Bit(std::strerror(EFBIG)));
        QVERIFY(Corvane::syncSettings(settings, &reason));
        QVERIFY(reason.isEmpty());
    }

    // A save that cannot be written is told; the change stays in the handle
    // and reaches the file once there is room again.
    void failedSaveIsTold()
    {
        QVERIFY(writeFile(m_file, "[a]\nkey=1\n"));
        Settings settings(m_file);
        settings.setValue(QStringLiteral("a/added"), QString(200, QLatin1Char('x')));
        {
            Corvane::Test::FullDisk full(16);
            QVERIFY(full.isActive());
            QVERIFY(!Corvane::syncSettings(settings));
        }
        QCOMPARE(fileContent(m_file), QByteArray("[a]\nkey=1\n"));
        QCOMPARE(settings.status(), QSettings::AccessError);
        QVERIFY(Corvane::syncSettings(settings));
        QVERIFY(fileContent(m_file).contains("added="));
    }

    // The changes a failed save leaves pending fail again at every later
    // write of them (the next save, the release of each handle that made
    // them): that is the one failure, told once. A new change that fails is
    // a new failed save, and so is one after the storage took a save.
    void failedSaveIsToldOnce()
    {
        QVERIFY(writeFile(m_file, "[a]\nkey=1\n"));
        const QString told = QStringLiteral("FAILED to save the settings ") + m_file;
        LogCapture log;
        Settings settings(m_file);
        {
            Corvane::Test::FullDisk full(16);
            QVERIFY(full.isActive());
            {
                Settings copy = settings;
                copy.setValue(QStringLiteral("a/added"), QString(200, QLatin1Char('x')));
                Settings group = settings.rootedAt(QStringLiteral("a"));
                group.setValue(QStringLiteral("more"), QString(200, QLatin1Char('y')));
                QVERIFY(!Corvane::syncSettings(settings));
                QVERIFY(!Corvane::syncSettings(copy));
            }
            QVERIFY(!Corvane::syncSettings(settings));
            QCOMPARE(log.startingWith(told).size(), 1);
            settings.setValue(QStringLiteral("a/key"), 2);
            QVERIFY(!Corvane::syncSettings(settings));
            QCOMPARE(log.startingWith(told).size(), 2);
        }
        QVERIFY(Corvane::syncSettings(settings));
        {
            Corvane::Test::FullDisk full(16);
            settings.setValue(QStringLiteral("a/key"), QString(300, QLatin1Char('z')));
            QVERIFY(!Corvane::syncSettings(settings));
        }
        QCOMPARE(log.startingWith(told).size(), 3);
        QVERIFY(Corvane::syncSettings(settings));
    }
};

CORVANE_TEST_MAIN(TestSettingsRefusal)
#include "tst_settingsrefusal.moc"
