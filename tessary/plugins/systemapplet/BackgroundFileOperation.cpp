#include "tessary/plugins/systemapplet/BackgroundFileOperation.h"

#include "tessary/lib/TessaryApplication.h"
#include "tessary/lib/ui/StatusBar.h"
#include "tessary/lib/ui/UiController.h"
#include "tessary/lib/ui/dialog/filedialog/FileNameConflictDialog.h"
#include "tessary/plugins/systemapplet/FileCopyIndicator.h"

#include "corvane/lib/applet/system/CorvaneSystemApplet.h"
#include "corvane/lib/applet/system/FileSystemPlaceListModel.h"
#include "corvane/lib/core/AtomicFile.h"
#include "corvane/lib/core/ConfigurationFile.h"
#include "corvane/lib/core/DurableReplace.h"
#include "corvane/lib/core/FileNameCodec.h"
#include "corvane/lib/core/Log.h"
#include "corvane/lib/core/MountTable.h"
#include "corvane/lib/core/SaveCopies.h"
#include "corvane/lib/core/SaveRecord.h"
#include "corvane/lib/core/SystemPath.h"
#include "corvane/lib/ui/IndicatorBar.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Tessary {

std::atomic<int> BackgroundFileOperation::s_copyDurationUs{0};

namespace {

// --- File system helpers (any thread) ---------------------------------------
//
// Below the sources the operation works on the names as the file system
// holds them, bytes that need not be UTF-8: a name that does not decode
// would otherwise come back as another name, which does not exist.

using Native = QByteArray;

Native native(const QString& path)
{
    return QFile::encodeName(path);
}

/// A name as Qt holds it: decodes back to the same bytes.
QString decoded(const Native& path)
{
    return QFile::decodeName(path);
}

/// A name as the user sees it (in messages and the log).
QString shown(const Native& path)
{
    return Corvane::displayedFileName(decoded(path));
}

bool entryStatus(const Native& path, struct stat* status)
{
    return ::lstat(path.constData(), status) == 0;
}

bool entryExists(const Native& path)
{
    struct stat status;
    return entryStatus(path, &status);
}

/// The same file or folder, whatever the spelling of the two paths (links
/// followed, hard links alike).
bool sameFile(const Native& a, const Native& b)
{
    struct stat first;
    struct stat second;
    return ::stat(a.constData(), &first) == 0 && ::stat(b.constData(), &second) == 0
           && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

/// The same directory entry (links not followed).
bool sameEntry(const Native& a, const Native& b)
{
    struct stat first;
    struct stat second;
    return entryStatus(a, &first) && entryStatus(b, &second) && first.st_dev == second.st_dev
           && first.st_ino == second.st_ino;
}

/// Renames @p from to @p to only when nothing exists at @p to; errno tells
/// why not (EEXIST, EXDEV, ...).
bool renameNoReplace(const Native& from, const Native& to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the flag: look first.
    if (entryExists(to)) {
        errno = EEXIST;
        return false;
    }
    return ::rename(from.constData(), to.constData()) == 0;
}

bool replaceEntry(const Native& from, const Native& to)
{
    return ::rename(from.constData(), to.constData()) == 0;
}

Native linkText(const Native& path)
{
    QByteArray buffer(PATH_MAX, Qt::Uninitialized);
    const ssize_t length = ::readlink(path.constData(), buffer.data(), size_t(buffer.size()));
    if (length < 0 || length >= buffer.size())
        return Native();
    buffer.truncate(int(length));
    return buffer;
}

bool makeLink(const Native& text, const Native& path)
{
    return !text.isEmpty() && ::symlink(text.constData(), path.constData()) == 0;
}

/// Every entry of @p folder (hidden ones too) by its name's bytes, in byte
/// order.
QList<Native> entriesOf(const Native& folder)
{
    QList<Native> names;
    DIR* directory = ::opendir(folder.constData());
    if (!directory)
        return names;
    while (const struct dirent* entry = ::readdir(directory)) {
        const Native name(entry->d_name);
        if (name != "." && name != "..")
            names.append(name);
    }
    ::closedir(directory);
    std::sort(names.begin(), names.end());
    return names;
}

Native childPath(const Native& folder, const Native& name)
{
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

Native fileNameOf(const Native& path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

Native folderOf(const Native& path)
{
    const int slash = path.lastIndexOf('/');
    return slash <= 0 ? Native("/") : path.left(slash);
}

QString cleanAbsolute(const QString& path)
{
    return path.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

Corvane::FileSystemPlaceListModel* systemPlaces()
{
    auto* app = qobject_cast<TessaryApplication*>(QCoreApplication::instance());
    Corvane::CorvaneSystemApplet* system = app ? app->systemApplet() : nullptr;
    return system ? system->fileSystemPlaces() : nullptr;
}

/// The own folder of the storage place that holds @p path (clean and
/// absolute); empty outside every place.
QString placeRootOf(const QString& path)
{
    Corvane::FileSystemPlaceListModel* places = systemPlaces();
    if (!places || path.isEmpty())
        return QString();
    for (const Corvane::FileSystemPlace& place : places->placeList()) {
        const QString root = cleanAbsolute(place.url().toLocalFile());
        if (!root.isEmpty() && (path == root || path.startsWith(root + QLatin1Char('/'))))
            return root;
    }
    return QString();
}

// A name typed for a renamed target: one level inside the destination.
bool usableName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

/// Closes a descriptor when it goes.
struct Descriptor
{
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

/// Writes all of @p data to @p fd; false with errno set.
bool writeAll(int fd, const char* data, qint64 length)
{
    while (length > 0) {
        const ssize_t n = ::write(fd, data, size_t(length));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        length -= n;
    }
    return true;
}

// --- Running operations, for the shut-down ------------------------------------

struct RunningOperations
{
    QMutex mutex; // guards threads
    QHash<BackgroundFileOperation*, QThread*> threads;
};

RunningOperations& running()
{
    static RunningOperations operations;
    return operations;
}

constexpr int shutdownWaitMsecs = 3000;

void watchApplicationQuit()
{
    static bool watching = false;
    QCoreApplication* app = QCoreApplication::instance();
    if (watching || !app)
        return;
    watching = true;
    QObject::connect(app, &QCoreApplication::aboutToQuit, app,
                     [] { BackgroundFileOperation::cancelAll(shutdownWaitMsecs); });
}

void readCopyDuration(std::atomic<int>& durationUs)
{
    QByteArray bytes;
    if (!Corvane::readConfigurationFile(Corvane::systemPath(QStringLiteral("/etc/tessary/debug/copy_duration_ms")),
                                        &bytes))
        return;
    QTextStream stream(&bytes, QIODevice::ReadOnly);
    QString line;
    while (stream.readLineInto(&line)) {
        const QString text = line.trimmed();
        if (text.startsWith(QLatin1Char('#')))
            continue;
        bool ok = false;
        const int msecs = text.toInt(&ok, 10);
        if (ok && msecs >= 0 && msecs <= INT_MAX / 1000)
            durationUs.store(msecs * 1000);
    }
}

} // namespace

// --- Construction and starters ------------------------------------------------

BackgroundFileOperation::BackgroundFileOperation(QObject* parent)
    : QObject(parent), m_failureMessage(QStringLiteral("Failed %1"))
{
    readCopyDuration(s_copyDurationUs);
}

BackgroundFileOperation::~BackgroundFileOperation()
{
    RunningOperations& operations = running();
    QMutexLocker lock(&operations.mutex);
    operations.threads.remove(this);
}

namespace {

QString destinationOf(const QModelIndex& destination)
{
    return destination.data(Qt::UserRole + 1).toString();
}

QList<QModelIndex> indexesOf(const QItemSelection& selection)
{
    const QModelIndexList indexes = selection.indexes();
    return QList<QModelIndex>(indexes.cbegin(), indexes.cend());
}

BackgroundFileOperation* startOperation(const QList<QModelIndex>& sources, const QString& destination, bool moving)
{
    auto* operation = new BackgroundFileOperation;
    operation->setSourceIndexes(sources);
    operation->setDestinationDirectory(destination);
    if (moving)
        operation->startMove();
    else
        operation->startCopy();
    return operation;
}

BackgroundFileOperation* startOperation(const QStringList& sources, const QString& destination, bool moving)
{
    auto* operation = new BackgroundFileOperation;
    operation->setSourcePaths(sources);
    operation->setDestinationDirectory(destination);
    if (moving)
        operation->startMove();
    else
        operation->startCopy();
    return operation;
}

} // namespace

BackgroundFileOperation* BackgroundFileOperation::move(const QModelIndex& source, const QModelIndex& destination)
{
    return startOperation(QList<QModelIndex>{source}, destinationOf(destination), true);
}

BackgroundFileOperation* BackgroundFileOperation::move(const QList<QModelIndex>& sources,
                                                       const QModelIndex& destination)
{
    return startOperation(sources, destinationOf(destination), true);
}

BackgroundFileOperation* BackgroundFileOperation::move(const QItemSelection& sources, const QModelIndex& destination)
{
    return startOperation(indexesOf(sources), destinationOf(destination), true);
}

BackgroundFileOperation* BackgroundFileOperation::move(const QStringList& paths, const QString& destination)
{
    return startOperation(paths, destination, true);
}

BackgroundFileOperation* BackgroundFileOperation::copy(const QModelIndex& source, const QModelIndex& destination)
{
    return startOperation(QList<QModelIndex>{source}, destinationOf(destination), false);
}

BackgroundFileOperation* BackgroundFileOperation::copy(const QList<QModelIndex>& sources,
                                                       const QModelIndex& destination)
{
    return startOperation(sources, destinationOf(destination), false);
}

BackgroundFileOperation* BackgroundFileOperation::copy(const QItemSelection& sources, const QModelIndex& destination)
{
    return startOperation(indexesOf(sources), destinationOf(destination), false);
}

BackgroundFileOperation* BackgroundFileOperation::copy(const QStringList& paths, const QString& destination)
{
    return startOperation(paths, destination, false);
}

void BackgroundFileOperation::setSourcePaths(const QStringList& paths)
{
    m_sourcePaths = paths;
}

void BackgroundFileOperation::setSourceIndexes(const QList<QModelIndex>& indexes)
{
    m_sourceIndexes = indexes;
}

void BackgroundFileOperation::setDestinationDirectory(const QString& path)
{
    m_destinationDirectory = path;
}

void BackgroundFileOperation::setOperation(Operation operation, const QString& failureMessage)
{
    m_operation = operation;
    m_failureMessage = failureMessage;
}

void BackgroundFileOperation::startMove()
{
    setOperation(static_cast<Operation>(&BackgroundFileOperation::move), QStringLiteral("Failed To Move %1"));
    start();
}

void BackgroundFileOperation::startCopy()
{
    setOperation(static_cast<Operation>(&BackgroundFileOperation::copy), QStringLiteral("Failed To Copy %1"));
    start();
}

int BackgroundFileOperation::copyDurationUs()
{
    return s_copyDurationUs.load();
}

bool BackgroundFileOperation::cancelAll(int msecs)
{
    QList<QThread*> threads;
    {
        RunningOperations& operations = running();
        QMutexLocker lock(&operations.mutex);
        for (auto it = operations.threads.cbegin(); it != operations.threads.cend(); ++it) {
            it.key()->cancel();
            threads.append(it.value());
        }
    }
    // The threads delete themselves from this (the GUI) thread's event loop,
    // which does not run while we wait here.
    QDeadlineTimer deadline(qMax(0, msecs));
    bool stopped = true;
    for (QThread* thread : threads) {
        if (!thread->wait(deadline)) {
            CLOG(ERROR, "systemapplet") << "a file transfer did not stop within" << msecs << "ms";
            stopped = false;
        }
    }
    return stopped;
}

int BackgroundFileOperation::cancelRunning()
{
    int asked = 0;
    RunningOperations& operations = running();
    // The operations leave the table under this lock as they are destroyed.
    QMutexLocker lock(&operations.mutex);
    for (auto it = operations.threads.cbegin(); it != operations.threads.cend(); ++it) {
        BackgroundFileOperation* operation = it.key();
        if (operation->m_ended.load() || operation->isCancelRequested())
            continue;
        operation->cancel();
        ++asked;
    }
    return asked;
}

// --- Preparing (GUI thread) -----------------------------------------------------

void BackgroundFileOperation::start()
{
    if (m_started)
        return;
    m_started = true;
    createIndicator();
    emit preparing();

    if (!m_sourceIndexes.isEmpty())
        m_sourcePaths = buildSourceList(m_sourceIndexes);
    QStringList sources;
    for (const QString& path : qAsConst(m_sourcePaths)) {
        const QString clean = cleanAbsolute(path);
        if (!clean.isEmpty() && !sources.contains(clean))
            sources.append(clean);
    }
    m_destinationDirectory = cleanAbsolute(m_destinationDirectory);
    m_placeRoot = placeRootOf(m_destinationDirectory);
    struct stat place;
    if (!m_placeRoot.isEmpty() && ::stat(native(m_placeRoot).constData(), &place) == 0)
        m_placeDevice = quint64(place.st_dev);
    m_effectiveSources = pruneSources(sources);
    refuseSources();

    m_fileCount = countFilesToCopy(m_effectiveSources);
    CLOG(DEBUG, "systemapplet") << "entries to transfer before questions:" << m_fileCount;
    const bool resolved = m_operation && !m_effectiveSources.isEmpty()
                          && resolveConflicts(m_effectiveSources, m_destinationDirectory);
    CLOG(DEBUG, "systemapplet") << "entries to transfer after questions:" << m_fileCount;

    if (!resolved || m_fileCount <= 0 || isCancelRequested() || parent()) {
        if (parent())
            CLOG(ERROR, "systemapplet") << "a file transfer with a parent cannot move to its thread";
        reportFailures();
        emit preparingFailed();
        deleteLater();
        return;
    }
    emit preparingCompleted(m_fileCount);
    auto* worker = new QThread;
    worker->setObjectName(QStringLiteral("file transfer"));
    connect(worker, SIGNAL(started()), this, SLOT(run()));
    connect(worker, SIGNAL(finished()), worker, SLOT(deleteLater()));
    moveToThread(worker);
    {
        RunningOperations& operations = running();
        QMutexLocker lock(&operations.mutex);
        operations.threads.insert(this, worker);
    }
    watchApplicationQuit();
    worker->start(QThread::InheritPriority);
}

QStringList BackgroundFileOperation::buildSourceList(const QList<QModelIndex>& indexes)
{
    // An entry selected in several columns counts once.
    QStringList paths;
    for (const QModelIndex& index : indexes) {
        const QString path = index.data(Qt::UserRole + 1).toString();
        if (!path.isEmpty() && !paths.contains(path))
            paths.append(path);
    }
    return paths;
}

bool BackgroundFileOperation::isAncestorOf(const QString& ancestor, const QString& path)
{
    return ancestor.size() < path.size() && path.startsWith(ancestor)
           && (path.at(ancestor.size()) == QLatin1Char('/') || ancestor.endsWith(QLatin1Char('/')));
}

QStringList BackgroundFileOperation::pruneSources(const QStringList& paths)
{
    // A folder and entries inside it go as the folder alone.
    QStringList kept;
    for (const QString& path : paths) {
        bool inside = false;
        for (const QString& other : paths) {
            if (isAncestorOf(other, path)) {
                inside = true;
                break;
            }
        }
        if (!inside)
            kept.append(path);
    }
    return kept;
}

int BackgroundFileOperation::countFilesToCopy(const QString& path)
{
    return countEntries(native(path));
}

int BackgroundFileOperation::countEntries(const QByteArray& path)
{
    // A link counts nothing; a folder counts what lies below it, itself
    // not: the count is the number of files and folders transferred one by
    // one, which the progress steps through.
    struct stat status;
    if (!entryStatus(path, &status) || S_ISLNK(status.st_mode))
        return 0;
    if (!S_ISDIR(status.st_mode))
        return 1;
    int count = 0;
    const QList<Native> names = entriesOf(path);
    for (const Native& name : names) {
        const Native child = childPath(path, name);
        struct stat childStatus;
        if (!entryStatus(child, &childStatus) || S_ISLNK(childStatus.st_mode))
            continue;
        count += 1 + (S_ISDIR(childStatus.st_mode) ? countEntries(child) : 0);
    }
    return count;
}

int BackgroundFileOperation::countFilesToCopy(const QStringList& paths)
{
    int count = 0;
    for (const QString& path : paths)
        count += countFilesToCopy(path);
    return count;
}

void BackgroundFileOperation::refuseSources()
{
    const QFileInfo destination(m_destinationDirectory);
    const bool usable = destination.isDir();
    const QString target = destination.canonicalFilePath();
    const bool moving = isMoving();

    // A move never takes a storage place's own folder, nor a folder that
    // holds places.
    QStringList places;
    if (moving) {
        if (Corvane::FileSystemPlaceListModel* model = systemPlaces()) {
            const QString placeDirectory = QFileInfo(model->placeDirectory()).canonicalFilePath();
            if (!placeDirectory.isEmpty())
                places.append(placeDirectory);
            for (const Corvane::FileSystemPlace& place : model->placeList()) {
                const QString root = QFileInfo(place.url().toLocalFile()).canonicalFilePath();
                if (!root.isEmpty())
                    places.append(root);
            }
        }
    }

    // A storage place that is not there, or not mounted, takes nothing:
    // the bare folder under a mount is no storage.
    const QString placeProblem = m_placeRoot.isEmpty() ? QString() : Corvane::storagePlaceProblem(m_placeRoot);
    QStringList kept;
    for (const QString& source : qAsConst(m_effectiveSources)) {
        const QFileInfo info(source);
        if (!placeProblem.isEmpty()) {
            failAt(placeProblem, childPath(native(m_destinationDirectory), fileNameOf(native(source))));
            report(native(source));
            ++m_refused;
            continue;
        }
        const char* refusal = usable ? nullptr : "the destination is no folder";
        if (info.isDir() && !info.isSymLink()) {
            const QString folder = info.canonicalFilePath();
            if (folder == target || isAncestorOf(folder, target))
                refusal = "a folder cannot go into itself";
            for (const QString& place : qAsConst(places)) {
                if (folder == place || isAncestorOf(folder, place))
                    refusal = "a storage place is not moved";
            }
        }
        if (refusal) {
            fail(refusal);
            report(native(source));
            ++m_refused;
        } else {
            kept.append(source);
        }
    }
    m_effectiveSources = kept;
}

bool BackgroundFileOperation::resolveConflicts(const QStringList& sources, const QString& destination)
{
    bool overwriteAll = false;
    bool skipAll = false;
    for (const QString& source : sources) {
        const QFileInfo info(source);
        const QString root = info.isDir() && !info.isSymLink() ? info.absolutePath() : QString();
        if (!resolveConflicts(native(root), native(source), native(destination), overwriteAll, skipAll))
            return false;
    }
    return true;
}

bool BackgroundFileOperation::resolveConflicts(const QByteArray& root, const QByteArray& source,
                                               const QByteArray& destination, bool& overwriteAll, bool& skipAll)
{
    struct stat status;
    // A link gets no question: it never replaces anything.
    if (entryStatus(source, &status) && S_ISLNK(status.st_mode))
        return true;
    const Native relative = root.isEmpty() ? fileNameOf(source) : source.mid(childPath(root, Native()).size());
    const Native target = childPath(destination, relative);
    if (!entryExists(target))
        return true;
    // An entry inside a source folder counts itself; a source counts only
    // what lies below it.
    const bool nested = !root.isEmpty() && folderOf(source) != root;
    if (skipAll) {
        skipEntry(source, nested);
        return true;
    }
    if (overwriteAll)
        return overwriteEntry(root, source, destination, target, overwriteAll, skipAll);

    const Native folder = folderOf(target);
    QString name = decoded(fileNameOf(source));
    FileNameConflictDialog::Resolution answer = FileNameConflictDialog::Cancel;
    for (;;) {
        FileNameConflictDialog dialog(name);
        dialog.setResolutionEnabled(FileNameConflictDialog::OverwriteAll, m_fileCount > 1);
        dialog.popup();
        answer = dialog.isAccepted() ? dialog.resolution() : FileNameConflictDialog::Cancel;
        if (answer != FileNameConflictDialog::Rename)
            break;
        // A name that would leave the destination folder is asked again.
        const QString typed = dialog.fileName().trimmed();
        if (!usableName(typed))
            continue;
        name = typed;
        const Native renamed = childPath(folder, native(name));
        if (!entryExists(renamed)) {
            m_conflicts.insert(source, renamed);
            return true;
        }
    }
    switch (answer) {
    case FileNameConflictDialog::Cancel:
        return false;
    case FileNameConflictDialog::Overwrite:
        return overwriteEntry(root, source, destination, target, overwriteAll, skipAll);
    case FileNameConflictDialog::OverwriteAll:
        overwriteAll = true;
        return overwriteEntry(root, source, destination, target, overwriteAll, skipAll);
    case FileNameConflictDialog::Skip:
        skipEntry(source, nested);
        return true;
    case FileNameConflictDialog::SkipAll:
        skipAll = true;
        skipEntry(source, nested);
        return true;
    default:
        return true;
    }
}

void BackgroundFileOperation::skipEntry(const QByteArray& source, bool nested)
{
    m_conflicts.insert(source, Native());
    struct stat status;
    const bool folder = entryStatus(source, &status) && S_ISDIR(status.st_mode);
    m_fileCount -= countEntries(source) + (folder && nested ? 1 : 0);
}

bool BackgroundFileOperation::overwriteEntry(const QByteArray& root, const QByteArray& source,
                                             const QByteArray& destination, const QByteArray& target,
                                             bool& overwriteAll, bool& skipAll)
{
    if (sameFile(source, target)) {
        // Onto itself nothing would be copied or moved: the entry stays as
        // it is and is reported as not transferred, never as done.
        fail("it cannot replace itself");
        report(source);
        ++m_refused;
        skipEntry(source, !root.isEmpty() && folderOf(source) != root);
        return true;
    }
    m_conflicts.insert(source, target);
    m_replaceable.insert(source);
    struct stat status;
    if (!entryStatus(source, &status) || !S_ISDIR(status.st_mode))
        return true;
    struct stat existing;
    if (!entryStatus(target, &existing) || !S_ISDIR(existing.st_mode))
        return true;
    // A folder is never moved into one that exists (the move fails), so
    // nothing inside it is asked about.
    if (isMoving())
        return true;
    // A folder over a folder merges: each entry inside is decided alone.
    const Native childRoot = root.isEmpty() ? folderOf(source) : root;
    const QList<Native> names = entriesOf(source);
    for (const Native& name : names) {
        if (!resolveConflicts(childRoot, childPath(source, name), destination, overwriteAll, skipAll))
            return false;
    }
    return true;
}

void BackgroundFileOperation::createIndicator()
{
    auto* indicator = new FileCopyIndicator;
    connect(this, SIGNAL(preparing()), indicator, SLOT(onPreparingStarted()));
    connect(this, SIGNAL(preparingFailed()), indicator, SLOT(onPreparingFailed()));
    connect(this, SIGNAL(preparingCompleted(int)), indicator, SLOT(onPreparingCompleted(int)));
    // From the worker these arrive queued, in the order they were sent, and
    // before the indicator's deletion that the operation's end requests.
    connect(this, SIGNAL(startedFile(QString)), indicator, SLOT(onFileStarted(QString)));
    connect(this, SIGNAL(finished()), indicator, SLOT(onFinished()));
    connect(this, SIGNAL(failed()), indicator, SLOT(onFailed()));
    connect(this, SIGNAL(cancelled()), indicator, SLOT(onCancelled()));
    connect(this, SIGNAL(destroyed()), indicator, SLOT(deleteLater()));

    auto* app = qobject_cast<TessaryApplication*>(QCoreApplication::instance());
    UiController* controller = app ? app->controller() : nullptr;
    StatusBar* bar = controller ? controller->statusBar() : nullptr;
    if (controller)
        connect(this, SIGNAL(errorOccured(QString)), controller, SLOT(postError(QString)));
    if (bar)
        bar->systemTray()->indicators()->prepend(indicator);
    indicator->start();
    // Without a status bar it stays an invisible object, never a window.
    if (bar)
        indicator->show();
}

// --- Transfer (worker thread) -----------------------------------------------------

void BackgroundFileOperation::cancel()
{
    m_cancelRequested.store(true);
    QMutexLocker lock(&m_pauseMutex);
    m_pauseWake.wakeAll();
}

void BackgroundFileOperation::run()
{
    m_success = true;
    for (const QString& source : qAsConst(m_effectiveSources)) {
        if (isCancelRequested())
            break;
        const Native from = native(source);
        // Gone since the questions: nothing to do, nothing to say.
        if (!entryExists(from))
            continue;
        Native target = childPath(native(m_destinationDirectory), fileNameOf(from));
        const auto decided = m_conflicts.constFind(from);
        if (decided != m_conflicts.cend())
            target = decided.value();
        if (target.isEmpty())
            continue;
        if (!(this->*m_operation)(source, decoded(target))) {
            const int code = errno;
            report(from, code, target);
        }
    }
    if (isCancelRequested())
        m_success = false;
    finishOperation();
}

void BackgroundFileOperation::finishOperation()
{
    m_ended.store(true);
    reportFailures();
    if (!m_success)
        emit cancelled();
    else if (m_failures.load() > 0)
        emit failed();
    else
        emit finished();
    deleteLater();
    QThread* worker = thread();
    if (worker != QCoreApplication::instance()->thread() && worker->isRunning())
        worker->quit();
}

bool BackgroundFileOperation::fail(const char* reason)
{
    m_reason = QLatin1String(reason);
    m_reasonAt.clear();
    return false;
}

bool BackgroundFileOperation::failAt(const QString& reason, const QByteArray& where)
{
    m_reason = reason;
    m_reasonAt = where;
    return false;
}

QString BackgroundFileOperation::destinationProblem() const
{
    // The place was there and mounted when the transfer was prepared (else
    // nothing went): as long as its folder is on the same file system, it
    // still is. One look per entry, the table of mounts only when it moved.
    struct stat place;
    if (!m_placeRoot.isEmpty()
        && (::stat(native(m_placeRoot).constData(), &place) != 0 || quint64(place.st_dev) != m_placeDevice)) {
        const QString problem = Corvane::storagePlaceProblem(m_placeRoot);
        // Another file system under the place's folder (the bare folder of
        // a mount the system does not list): the one the transfer went to
        // is no longer there.
        return !problem.isEmpty() ? problem
                                  : QStringLiteral("the storage %1 was unmounted")
                                        .arg(Corvane::displayedFileName(QFileInfo(m_placeRoot).fileName()));
    }
    if (!QFileInfo(m_destinationDirectory).isDir())
        return QStringLiteral("the folder %1 is not there")
            .arg(Corvane::displayedFileName(QFileInfo(m_destinationDirectory).fileName()));
    return QString();
}

void BackgroundFileOperation::report(const QByteArray& path, int code, const QByteArray& target)
{
    QString reason;
    QByteArray where;
    std::swap(reason, m_reason);
    std::swap(where, m_reasonAt);
    // Entries that a cancel cut short are no failures.
    if (isCancelRequested())
        return;
    if (reason.isEmpty()) {
        // A medium pulled out takes the destination's folders with it: the
        // failure is the destination's, whatever the error number says.
        const bool lost = code == ENOENT || code == EIO || code == ENODEV || code == ENXIO;
        const QString problem = lost ? destinationProblem() : QString();
        if (!problem.isEmpty()) {
            reason = problem;
            where = target.isEmpty() ? native(m_destinationDirectory) : target;
        } else {
            reason = Corvane::fileErrorText(code, code ? QString() : QStringLiteral("the entry could not be transferred"));
        }
    }
    const QString name = shown(fileNameOf(path));
    if (m_failures.fetch_add(1) == 0) {
        m_firstFailed = name;
        m_firstReason = reason;
    }
    CLOG(WARNING, "systemapplet") << qUtf8Printable(m_failureMessage.arg(name)) << ":" << qUtf8Printable(reason)
                                  << "(" << qUtf8Printable(shown(where.isEmpty() ? path : where)) << ")";
}

void BackgroundFileOperation::reportFailures()
{
    const int failures = m_failures.load();
    if (failures == 0)
        return;
    const int total = std::max(failures, m_fileCount + m_refused);
    const QString what = failures == 1 ? m_firstFailed : QStringLiteral("%1 of %2 Files").arg(failures).arg(total);
    const QString message = m_failureMessage.arg(what) + QStringLiteral(": ") + m_firstReason;
    CLOG(ERROR, "systemapplet") << qUtf8Printable(message);
    emit errorOccured(message);
}

void BackgroundFileOperation::pause()
{
    const int micros = s_copyDurationUs.load();
    if (micros <= 0)
        return;
    QDeadlineTimer deadline(std::chrono::microseconds(micros), Qt::PreciseTimer);
    QMutexLocker lock(&m_pauseMutex);
    while (!isCancelRequested() && !deadline.hasExpired())
        m_pauseWake.wait(&m_pauseMutex, deadline);
}

bool BackgroundFileOperation::move(const QString& source, const QString& target)
{
    return transfer(native(source), native(target), true);
}

bool BackgroundFileOperation::copy(const QString& source, const QString& target)
{
    CLOG(DEBUG, "systemapplet") << "sourcePath =" << qUtf8Printable(source);
    const bool copied = transfer(native(source), native(target), false);
    // The error number tells the reason of a failure past the pause.
    const int code = errno;
    pause();
    errno = code;
    return copied;
}

bool BackgroundFileOperation::transfer(const QByteArray& source, const QByteArray& target, bool moving, bool nested)
{
    struct stat status;
    // Gone meanwhile: nothing to transfer.
    if (!entryStatus(source, &status))
        return errno == ENOENT;
    // Nothing goes where the destination's storage was: into the bare
    // folder under a mount, or after a stick pulled out.
    const QString problem = destinationProblem();
    if (!problem.isEmpty())
        return failAt(problem, target);

    // Each step of the progress is an entry that the count holds: a file or
    // a folder inside a source. A source folder is a step only when it goes
    // at once (renamed whole, or onto itself); a link counts nothing.
    const auto announce = [this, &source] { emit startedFile(decoded(source)); };
    const bool folder = S_ISDIR(status.st_mode);
    if (folder && nested)
        announce();

    if (S_ISLNK(status.st_mode)) {
        // A link goes as a link, and never in place of anything.
        if (entryExists(target))
            return sameEntry(source, target) || fail("an entry of that name is at the destination");
        if (moving) {
            if (renameNoReplace(source, target))
                return true;
            if (errno != EXDEV)
                return false;
            return makeLink(linkText(source), target) && ::unlink(source.constData()) == 0;
        }
        return makeLink(linkText(source), target);
    }

    struct stat existing;
    const bool exists = entryStatus(target, &existing);
    if (exists) {
        // Under another spelling the target may be the source itself.
        if (sameFile(source, target)) {
            if (!folder || !nested)
                announce();
            return true;
        }
        // Only what the user agreed to replace; anything else appeared
        // after the questions.
        if (!m_replaceable.contains(source))
            return fail("an entry of that name appeared at the destination");
    }

    if (folder) {
        // A folder replaces no file, and a moved one never merges into a
        // folder that exists: that move fails and leaves both as they are.
        if (exists && !S_ISDIR(existing.st_mode))
            return fail("a file of that name is at the destination");
        if (exists && moving)
            return fail("a folder of that name is at the destination");
        return transferFolder(source, target, moving, exists, nested);
    }

    announce();
    if (exists && S_ISDIR(existing.st_mode))
        return fail("a folder of that name is at the destination");
    if (!S_ISREG(status.st_mode)) {
        // A FIFO, a socket or a device is never read (a FIFO would block
        // the transfer for good): it moves only by renaming it, on one
        // file system and onto nothing; otherwise it is reported.
        constexpr const char* special = "a pipe, socket or device is no file to copy";
        if (!moving || exists)
            return fail(special);
        return renameNoReplace(source, target) || (errno == EXDEV && fail(special));
    }
    if (moving) {
        if (exists ? replaceEntry(source, target) : renameNoReplace(source, target))
            return true;
        if (errno != EXDEV)
            return false;
        // Another file system: the source goes only once its copy is whole.
        return copyFile(source, target, exists) && ::unlink(source.constData()) == 0;
    }
    return copyFile(source, target, exists);
}

bool BackgroundFileOperation::transferFolder(const QByteArray& source, const QByteArray& target, bool moving,
                                             bool merging, bool nested)
{
    if (!merging) {
        if (moving) {
            if (renameNoReplace(source, target)) {
                if (!nested)
                    emit startedFile(decoded(source));
                return true;
            }
            if (errno != EXDEV)
                return false;
        }
        struct stat status;
        if (!entryStatus(source, &status) || ::mkdir(target.constData(), status.st_mode & 07777) != 0)
            return false;
    }
    const QList<Native> names = entriesOf(source);
    for (const Native& name : names) {
        if (isCancelRequested())
            return true;
        const Native child = childPath(source, name);
        const auto decided = m_conflicts.constFind(child);
        const Native childTarget = decided != m_conflicts.cend() ? decided.value() : childPath(target, name);
        if (childTarget.isEmpty())
            continue;
        if (!transfer(child, childTarget, moving, true)) {
            const int code = errno;
            report(child, code, childTarget);
        }
        if (!moving)
            pause();
    }
    // Entries left behind (skipped, failed) keep their folder.
    if (moving)
        ::rmdir(source.constData());
    return true;
}

bool BackgroundFileOperation::copyFile(const QByteArray& source, const QByteArray& target, bool replacing)
{
    // Opened without following a link and without waiting: what is there
    // now must still be a regular file.
    Descriptor input{::open(source.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY)};
    struct stat status;
    if (input.fd < 0 || ::fstat(input.fd, &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    // The copy carries the mark of the system's saves and is recorded
    // before it exists: one a kill leaves is removed at the next start.
    Corvane::Durable::SaveRecord record;
    char copy[PATH_MAX];
    int recordError = 0;
    Descriptor output{Corvane::Durable::createSaveCopy(record, QFile::encodeName(Corvane::saveRecordFolder()).constData(),
                                                       target.constData(), 0600, copy, &recordError)};
    if (output.fd < 0)
        return false;
    const Native temporary(copy);
    if (recordError)
        Corvane::reportUnrecordedSave(decoded(temporary), recordError);
    const auto discard = [&temporary, &record] {
        const int code = errno;
        ::unlink(temporary.constData());
        record.end();
        errno = code;
        return false;
    };
    QByteArray buffer(256 * 1024, Qt::Uninitialized);
    for (;;) {
        if (isCancelRequested())
            return discard();
        const ssize_t length = ::read(input.fd, buffer.data(), size_t(buffer.size()));
        if (length < 0 && errno == EINTR)
            continue;
        if (length < 0)
            return discard();
        if (length == 0)
            break;
        if (!writeAll(output.fd, buffer.constData(), length))
            return discard();
    }
    // Some file systems keep no permissions: that is no failure.
    ::fchmod(output.fd, status.st_mode & 07777);
    const int fd = output.fd;
    output.fd = -1;
    const bool replaced = Corvane::Durable::replaceUsing(fd, temporary.constData(), target.constData(),
                                                         [replacing](const char* from, const char* to) {
                                                             return replacing ? replaceEntry(Native(from), Native(to))
                                                                              : renameNoReplace(Native(from), Native(to));
                                                         });
    const int code = errno;
    record.end();
    errno = code;
    return replaced;
}

} // namespace Tessary
