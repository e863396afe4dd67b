// The file watcher that all watchers of the process share: one inotify
// instance however many watchers there are, and in-place edits seen whether
// the system gives the process an instance or not.

#include "corvane/lib/core/FileWatcher.h"

#include "TestMain.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

using Corvane::FileWatcher;

namespace {

/**
 * While it lives, this process can open no file descriptor, so no inotify
 * instance either, as when every instance of the user is taken; other
 * processes are not touched.
 */
class NoFreeDescriptors
{
public:
    NoFreeDescriptors()
    {
        if (::getrlimit(RLIMIT_NOFILE, &m_saved) != 0)
            return;
        struct rlimit lowered = m_saved;
        lowered.rlim_cur = 1024 < m_saved.rlim_cur ? 1024 : m_saved.rlim_cur;
        if (::setrlimit(RLIMIT_NOFILE, &lowered) != 0)
            return;
        m_lowered = true;
        for (;;) {
            const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                break;
            m_held.push_back(fd);
        }
    }
    ~NoFreeDescriptors()
    {
        for (int fd : m_held)
            ::close(fd);
        if (m_lowered)
            ::setrlimit(RLIMIT_NOFILE, &m_saved);
    }
    NoFreeDescriptors(const NoFreeDescriptors&) = delete;
    NoFreeDescriptors& operator=(const NoFreeDescriptors&) = delete;

    bool isActive() const { return m_lowered && !m_held.empty(); }

private:
    struct rlimit m_saved = {};
    bool m_lowered = false;
    std::vector<int> m_held;
};

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace

class TestFileWatcher : public QObject
{
    Q_OBJECT

private:
    QScopedPointer<QTemporaryDir> m_dir;

    QString path(const QString& name) const { return m_dir->filePath(name); }

    // The first watcher of the process, made with or without a system watch.
    std::unique_ptr<FileWatcher> firstWatcher(bool native)
    {
        std::unique_ptr<FileWatcher> watcher;
        if (native) {
            watcher.reset(new FileWatcher);
        } else {
            NoFreeDescriptors none;
            if (!none.isActive())
                return nullptr;
            watcher.reset(new FileWatcher);
        }
        return watcher;
    }

private slots:
    void init()
    {
        m_dir.reset(new QTemporaryDir);
        QVERIFY(m_dir->isValid());
    }

    // Watchers made one after another, as a rebuilt plug-in makes them, hold
    // one instance between them (none when the system gives none).
    void watchersShareOneInstance()
    {
        const int before = FileWatcher::inotifyInstances();
        std::vector<std::unique_ptr<FileWatcher>> watchers;
        for (int i = 0; i < 20; ++i) {
            const QString file = path(QStringLiteral("f%1").arg(i));
            QVERIFY(writeFile(file, "x\n"));
            watchers.emplace_back(new FileWatcher);
            QVERIFY(watchers.back()->addPath(file));
            QVERIFY(watchers.back()->addPath(m_dir->path()));
        }
        QCOMPARE(FileWatcher::inotifyInstances(), before + (FileWatcher::isNative() ? 1 : 0));
        watchers.clear();
        QCOMPARE(FileWatcher::inotifyInstances(), before);
    }

    // An edit made in place at once after the watch began, and a second one
    // of the same size right after it (both within the file system's time
    // resolution): each is told, with and without a system watch.
    void inPlaceEditsAreSeen_data()
    {
        QTest::addColumn<bool>("native");
        QTest::newRow("system watch") << true;
        QTest::newRow("looking") << false;
    }
    void inPlaceEditsAreSeen()
    {
        QFETCH(bool, native);
        const QString file = path(QStringLiteral("switch"));
        QVERIFY(writeFile(file, "fixed\n"));
        std::unique_ptr<FileWatcher> watcher = firstWatcher(native);
        QVERIFY2(watcher, "the descriptors could not be used up");
        if (native && !FileWatcher::isNative())
            QSKIP("no inotify instance is free for this process: the looking case covers it");
        QCOMPARE(FileWatcher::isNative(), native);
        QSignalSpy changed(watcher.get(), SIGNAL(fileChanged(QString)));
        QVERIFY(watcher->addPath(file));
        QVERIFY(writeFile(file, "adjusted\n"));
        QTRY_VERIFY(changed.count() >= 1);
        QCOMPARE(changed.last().first().toString(), file);
        const int seen = changed.count();
        QVERIFY(writeFile(file, "adjuster\n"));
        QTRY_VERIFY(changed.count() > seen);
        QCOMPARE(watcher->files(), QStringList{file});

        // A file that goes leaves the watch, as with QFileSystemWatcher; made
        // anew it can be watched again.
        QVERIFY(QFile::remove(file));
        QTRY_VERIFY(watcher->files().isEmpty());
        QVERIFY(writeFile(file, "fixed\n"));
        QVERIFY(watcher->addPath(file));
        QCOMPARE(watcher->files(), QStringList{file});
    }

    // A folder tells of an entry that comes or goes.
    void folderEntries_data() { inPlaceEditsAreSeen_data(); }
    void folderEntries()
    {
        QFETCH(bool, native);
        std::unique_ptr<FileWatcher> watcher = firstWatcher(native);
        QVERIFY2(watcher, "the descriptors could not be used up");
        if (native && !FileWatcher::isNative())
            QSKIP("no inotify instance is free for this process: the looking case covers it");
        QSignalSpy changed(watcher.get(), SIGNAL(directoryChanged(QString)));
        QVERIFY(watcher->addPath(m_dir->path()));
        QCOMPARE(watcher->directories(), QStringList{m_dir->path()});
        QVERIFY(!watcher->addPath(m_dir->path()));
        QVERIFY(writeFile(path(QStringLiteral("new")), "x"));
        QTRY_VERIFY(changed.count() >= 1);
        QCOMPARE(changed.last().first().toString(), m_dir->path());
        QVERIFY(watcher->removePath(m_dir->path()));
        QVERIFY(watcher->directories().isEmpty());
        QVERIFY(!watcher->removePath(m_dir->path()));
    }

    // A path that names another folder now tells the watch nothing (a file
    // system mounted on the folder; here a link turned to another folder):
    // once watched afresh, what happens in the new folder is told to every
    // watcher of the path. A path that has gone leaves the watch.
    void renewFollowsWhatThePathNames_data() { inPlaceEditsAreSeen_data(); }
    void renewFollowsWhatThePathNames()
    {
        QFETCH(bool, native);
        const QString place = path(QStringLiteral("place"));
        QVERIFY(QDir().mkpath(path(QStringLiteral("before"))));
        QVERIFY(QDir().mkpath(path(QStringLiteral("after"))));
        QVERIFY(QFile::link(path(QStringLiteral("before")), place));
        std::unique_ptr<FileWatcher> watcher = firstWatcher(native);
        QVERIFY2(watcher, "the descriptors could not be used up");
        if (native && !FileWatcher::isNative())
            QSKIP("no inotify instance is free for this process: the looking case covers it");
        FileWatcher other;
        QVERIFY(watcher->addPath(place));
        QVERIFY(other.addPath(place));
        QSignalSpy told(watcher.get(), SIGNAL(directoryChanged(QString)));
        QSignalSpy otherTold(&other, SIGNAL(directoryChanged(QString)));
        QVERIFY(QFile::link(path(QStringLiteral("after")), path(QStringLiteral("turned"))));
        QCOMPARE(::rename(QFile::encodeName(path(QStringLiteral("turned"))).constData(), QFile::encodeName(place).constData()),
                 0);
        watcher->renew();
        QVERIFY(writeFile(path(QStringLiteral("after/new.sor")), "x"));
        QTRY_VERIFY(told.count() >= 1);
        QTRY_VERIFY(otherTold.count() >= 1);
        QCOMPARE(told.last().first().toString(), place);
        QCOMPARE(watcher->directories(), QStringList{place});

        QVERIFY(QFile::remove(place));
        watcher->renew();
        QTRY_VERIFY(watcher->directories().isEmpty());
        QVERIFY(other.directories().isEmpty());
    }

    // Two watchers of one path: each is told, and one that stops watching
    // leaves the other's watch in place.
    void twoWatchersOfOnePath()
    {
        const QString file = path(QStringLiteral("shared"));
        QVERIFY(writeFile(file, "1\n"));
        FileWatcher first;
        FileWatcher second;
        QSignalSpy firstTold(&first, SIGNAL(fileChanged(QString)));
        QSignalSpy secondTold(&second, SIGNAL(fileChanged(QString)));
        QVERIFY(first.addPath(file));
        QVERIFY(second.addPath(file));
        QVERIFY(first.removePath(file));
        QVERIFY(writeFile(file, "22\n"));
        QTRY_VERIFY(secondTold.count() >= 1);
        QCOMPARE(firstTold.count(), 0);
        QVERIFY(!first.addPath(path(QStringLiteral("missing"))));
    }
};

CORVANE_TEST_MAIN(TestFileWatcher)
#include "tst_filewatcher.moc"
