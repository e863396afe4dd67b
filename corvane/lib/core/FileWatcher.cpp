#include "corvane/lib/core/FileWatcher.h"

#include "corvane/lib/core/Log.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

namespace Corvane {

namespace {

// How often the paths are looked at without a system watch, as Qt's own
// looking does.
constexpr int LookIntervalMs = 1000;
// Files up to this size are compared by content too; larger ones by their
// size, times and inode only.
constexpr qint64 ContentLimit = 1024 * 1024;


/// What a look at a path compares.
struct Look
{
    bool exists = false;
    qint64 size = 0;
    qint64 modified = 0; // ns
    qint64 changed = 0;  // ns
    quint64 inode = 0;
    QByteArray content; // a digest; folders: their entries

    bool operator==(const Look& other) const
    {
        return exists == other.exists && size == other.size && modified == other.modified && changed == other.changed
            && inode == other.inode && content == other.content;
    }
    bool operator!=(const Look& other) const { return !(*this == other); }
};

Look look(const QString& path, bool directory)
{
    Look seen;
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return seen;
    seen.exists = true;
    seen.size = qint64(info.st_size);
    seen.modified = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    seen.changed = qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    seen.inode = quint64(info.st_ino);
    if (directory) {
        seen.content = QDir(path)
                           .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                      QDir::Name)
                           .join(QLatin1Char('/'))
                           .toUtf8();
    } else if (S_ISREG(info.st_mode) && info.st_size <= ContentLimit) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            seen.content = QCryptographicHash::hash(file.read(ContentLimit), QCryptographicHash::Sha1);
    }
    return seen;
}

} // namespace

/**
 * The one watch that every FileWatcher of the process shares: a
 * QFileSystemWatcher while it has the system's watch, else a look at every
 * path once a second. Lives while a watcher does.
 */
class FileWatchHub : public QObject
{
public:
    static FileWatchHub* acquire()
    {
        if (!s_hub)
            s_hub = new FileWatchHub;
        ++s_hub->m_users;
        return s_hub;
    }
    static FileWatchHub* current() { return s_hub; }

    void release(FileWatcher* watcher)
    {
        for (const QString& path : qAsConst(watcher->m_files))
            unwatch(path, false);
        for (const QString& path : qAsConst(watcher->m_directories))
            unwatch(path, true);
        m_clients.remove(watcher);
        if (--m_users == 0) {
            s_hub = nullptr;
            delete this;
        }
    }

    void enroll(FileWatcher* watcher) { m_clients.insert(watcher); }

    bool isNative() const { return m_system != nullptr; }

    bool watch(const QString& path, bool directory)
    {
        QHash<QString, int>& users = directory ? m_directoryUsers : m_fileUsers;
        if (users.value(path) == 0) {
            if (m_system) {
                if (!m_system->addPath(path))
                    return false;
            } else {
                m_looks.insert(key(path, directory), look(path, directory));
                if (!m_looking.isActive())
                    m_looking.start();
            }
        }
        ++users[path];
        return true;
    }

    void unwatch(const QString& path, bool directory)
    {
        QHash<QString, int>& users = directory ? m_directoryUsers : m_fileUsers;
        auto it = users.find(path);
        if (it == users.end())
            return;
        if (--it.value() > 0)
            return;
        users.erase(it);
        if (m_system)
            m_system->removePath(path);
        m_looks.remove(key(path, directory));
        if (m_looks.isEmpty())
            m_looking.stop();
    }

    // The system's watch of @p path taken again, on what the path names
    // now; a path that is gone leaves its watchers, who are told. A look
    // goes by the path each time: nothing to take again.
    void renew(const QString& path, bool directory)
    {
        if (!m_system || (directory ? m_directoryUsers : m_fileUsers).value(path) == 0)
            return;
        m_system->removePath(path);
        if (!m_system->addPath(path))
            changed(path, directory, true);
    }

private:
    FileWatchHub()
    {
        // One more instance after a QFileSystemWatcher was made means it
        // has the system's watch.
        const int before = FileWatcher::inotifyInstances();
        auto* system = new QFileSystemWatcher(this);
        if (FileWatcher::inotifyInstances() > before) {
            m_system = system;
            connect(system, &QFileSystemWatcher::fileChanged, this,
                    [this](const QString& path) { changed(path, false, !m_system->files().contains(path)); });
            connect(system, &QFileSystemWatcher::directoryChanged, this,
                    [this](const QString& path) { changed(path, true, !m_system->directories().contains(path)); });
        } else {
            // Qt would look at the paths itself, but by their times only,
            // which miss an edit made within their resolution.
            delete system;
            // Told from the event loop: the process may be out of file
            // descriptors right now, and so may whatever writes the log.
            QTimer::singleShot(0, this, [] {
                CLOG(WARNING, "core") << "no inotify instance is free: watched files are looked at once a second";
            });
        }
        m_looking.setInterval(LookIntervalMs);
        connect(&m_looking, &QTimer::timeout, this, [this] { lookAgain(); });
    }

    static QString key(const QString& path, bool directory)
    {
        return (directory ? QLatin1Char('d') : QLatin1Char('f')) + path;
    }

    void lookAgain()
    {
        // A copy: a receiver may add or remove paths.
        const QHash<QString, Look> looks = m_looks;
        for (auto it = looks.cbegin(); it != looks.cend(); ++it) {
            const bool directory = it.key().startsWith(QLatin1Char('d'));
            const QString path = it.key().mid(1);
            const Look now = look(path, directory);
            if (now == it.value() || !m_looks.contains(it.key()))
                continue;
            m_looks.insert(it.key(), now);
            changed(path, directory, !now.exists);
        }
    }

    // A path that has gone leaves every watcher, as it leaves a
    // QFileSystemWatcher; the watchers are told in either case.
    void changed(const QString& path, bool directory, bool gone)
    {
        QList<QPointer<FileWatcher>> told;
        for (FileWatcher* watcher : qAsConst(m_clients)) {
            QStringList& paths = directory ? watcher->m_directories : watcher->m_files;
            if (!paths.contains(path))
                continue;
            told.append(watcher);
            if (gone) {
                paths.removeAll(path);
                unwatch(path, directory);
            }
        }
        for (const QPointer<FileWatcher>& watcher : qAsConst(told)) {
            if (!watcher)
                continue;
            if (directory)
                emit watcher->directoryChanged(path);
            else
                emit watcher->fileChanged(path);
        }
    }

    static FileWatchHub* s_hub;

    int m_users = 0;
    QSet<FileWatcher*> m_clients;
    QFileSystemWatcher* m_system = nullptr;
    QHash<QString, int> m_fileUsers;
    QHash<QString, int> m_directoryUsers;
    QHash<QString, Look> m_looks; // by key(): the last look at each path
    QTimer m_looking;
};

FileWatchHub* FileWatchHub::s_hub = nullptr;

FileWatcher::FileWatcher(QObject* parent)
    : QObject(parent)
    , m_hub(FileWatchHub::acquire())
{
    m_hub->enroll(this);
}

FileWatcher::~FileWatcher()
{
    m_hub->release(this);
}

bool FileWatcher::isNative()
{
    FileWatchHub* hub = FileWatchHub::current();
    return hub && hub->isNative();
}

int FileWatcher::inotifyInstances()
{
    int count = 0;
    const QStringList entries = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System
                                                                                | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        char target[64];
        const QByteArray link = QFile::encodeName(QStringLiteral("/proc/self/fd/") + entry);
        const ssize_t size = ::readlink(link.constData(), target, sizeof(target) - 1);
        if (size > 0 && QByteArray(target, int(size)) == "anon_inode:inotify")
            ++count;
    }
    return count;
}

bool FileWatcher::addPath(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    if (!info.exists())
        return false;
    const bool directory = info.isDir();
    QStringList& paths = directory ? m_directories : m_files;
    if (paths.contains(path) || !m_hub->watch(path, directory))
        return false;
    paths.append(path);
    return true;
}

QStringList FileWatcher::addPaths(const QStringList& paths)
{
    QStringList left;
    for (const QString& path : paths) {
        if (!addPath(path))
            left.append(path);
    }
    return left;
}

bool FileWatcher::removePath(const QString& path)
{
    for (bool directory : {false, true}) {
        QStringList& paths = directory ? m_directories : m_files;
        if (paths.removeAll(path) > 0) {
            m_hub->unwatch(path, directory);
            return true;
        }
    }
    return false;
}

void FileWatcher::renew()
{
    // Copies: a path that is gone leaves the lists.
    const QStringList files = m_files;
    const QStringList directories = m_directories;
    for (const QString& path : files)
        m_hub->renew(path, false);
    for (const QString& path : directories)
        m_hub->renew(path, true);
}

QStringList FileWatcher::removePaths(const QStringList& paths)
{
    QStringList left;
    for (const QString& path : paths) {
        if (!removePath(path))
            left.append(path);
    }
    return left;
}

} // namespace Corvane
