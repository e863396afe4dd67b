/*
 * Tells whether a folder is a mounted file system, whether the system's table expects one there,
 * and from both whether a storage place can be used. The watcher runs apart from these checks: it
 * only signals that the table changed, so a receiver has to ask again about its folder.
 */
#include "corvane/lib/core/MountTable.h"

#include "corvane/lib/core/FileWatcher.h"
#include "corvane/lib/core/SystemPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Corvane {

namespace {

// Both the default table and the value the constructor compares with to choose how to watch.
const char* const kernelMounts = "/proc/self/mounts";

// The fields of a table line: spaces, tabs and newlines in them are
// written as octal escapes ("\040").
QString unescaped(const QByteArray& field)
{
    QByteArray bytes;
    for (int i = 0; i < field.size(); ++i) {
        if (field.at(i) == '\\' && i + 3 < field.size()) {
            bool ok = false;
            // "\040" is octal 40, a blank. A backslash without a valid code after it is kept as it
            // stands.
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                bytes.append(char(code));
                i += 3;
                continue;
            }
        }
        bytes.append(field.at(i));
    }
    // Decoded only once complete, since one character may be made of several bytes.
    return QFile::decodeName(bytes);
}

} // namespace

bool isMountPoint(const QString& folder)
{
    struct stat own;
    struct stat above;
    const QByteArray path = QFile::encodeName(QDir::cleanPath(folder));
    // Cleaned first: with a trailing slash, path() would return the folder itself instead of its
    // parent.
    const QByteArray parent = QFile::encodeName(QFileInfo(QDir::cleanPath(folder)).path());
    if (::stat(path.constData(), &own) != 0 || ::stat(parent.constData(), &above) != 0)
        return false;
    // The second test is for the root folder, which is its own parent and so has the same device
    // and inode.
    return own.st_dev != above.st_dev || own.st_ino == above.st_ino;
}

bool isListedMountPoint(const QString& folder)
{
    QFile table(systemPath(QStringLiteral("/etc/fstab")));
    if (!QFileInfo(table.fileName()).isFile() || !table.open(QIODevice::ReadOnly))
        return false;
    const QString wanted = QDir::cleanPath(folder);
    while (!table.atEnd()) {
        const QByteArray line = table.readLine(64 * 1024).trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        // Tabs and runs of blanks become single blanks, so field 1 is the mount point. Blanks
        // inside a path are still escaped here, hence the decoding after the split.
        const QList<QByteArray> fields = line.simplified().split(' ');
        // Entries without a mount folder, such as swap, are passed over.
        if (fields.size() < 2 || !fields.at(1).startsWith('/'))
            continue;
        if (QDir::cleanPath(systemPath(unescaped(fields.at(1)))) == wanted)
            return true;
    }
    return false;
}

QString storagePlaceProblem(const QString& folder)
{
    const QString name = QFileInfo(QDir::cleanPath(folder)).fileName();
    if (!QFileInfo(folder).isDir())
        return QStringLiteral("the storage %1 is not there").arg(name);
    // A folder the table does not list counts as ordinary storage and needs no mount.
    if (isListedMountPoint(folder) && !isMountPoint(folder))
        return QStringLiteral("the storage %1 is not mounted").arg(name);
    return QString();
}

MountWatcher::MountWatcher(QObject* parent)
    : MountWatcher(QString::fromLatin1(kernelMounts), parent)
{
}

MountWatcher::MountWatcher(const QString& table, QObject* parent)
    : QObject(parent)
    , m_table(table)
{
    if (table == QLatin1String(kernelMounts)) {
        // The kernel's table reports a change as an exceptional condition
        // (POLLPRI) on an open descriptor; it has no inotify events.
        m_descriptor = ::open(kernelMounts, O_RDONLY | O_CLOEXEC);
        if (m_descriptor >= 0) {
            m_notifier = new QSocketNotifier(m_descriptor, QSocketNotifier::Exception, this);
            connect(m_notifier, SIGNAL(activated(int)), this, SLOT(tableChanged()));
        }
        return;
    }
    m_fileWatcher = new FileWatcher(this);
    m_fileWatcher->addPath(table);
    connect(m_fileWatcher, SIGNAL(fileChanged(QString)), this, SLOT(tableChanged()));
}

MountWatcher::~MountWatcher()
{
    // Goes before the descriptor it watches is closed; left to the parent's clean-up, it would
    // outlive it.
    delete m_notifier;
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

void MountWatcher::tableChanged()
{
    // Null when the kernel's table is watched, where nothing has to be added again.
    if (m_fileWatcher && !m_fileWatcher->files().contains(m_table))
        m_fileWatcher->addPath(m_table); // replaced rather than written in place
    emit changed();
}

} // namespace Corvane
