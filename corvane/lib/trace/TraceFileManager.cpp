/*
 * Ties traces in memory to their files: reads and writes them, finds names for auto-save and
 * tracks unsaved changes. Two inverse maps, trace to path and path to trace, define what is open,
 * and a stamp for each path shows whether its file has changed since. The row signals of the trace
 * list drive the rest: they connect and disconnect the change tracking and, on removal, clear the
 * maps. The save methods meet in saveTraceWithin(), and a failed open or save leaves its reason in
 * m_error.
 */
#include "corvane/lib/trace/TraceFileManager.h"

#include "corvane/lib/core/AtomicFile.h"
#include "corvane/lib/core/MountTable.h"
#include "corvane/lib/core/SystemPath.h"
#include "corvane/lib/core/serializer/SerializerBuilder.h"
#include "corvane/lib/core/serializer/SerializerFactoryManager.h"
#include "corvane/lib/trace/EventTable.h"
#include "corvane/lib/trace/LinkInformation.h"
#include "corvane/lib/trace/Trace.h"
#include "corvane/lib/trace/TraceEvent.h"
#include "corvane/lib/trace/TraceFileNameGenerator.h"
#include "corvane/lib/trace/TraceListModel.h"

#include <QDataStream>
#include <sys/stat.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaProperty>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>

namespace Corvane {

namespace {

// Adds the separator before comparing, so /data/ab does not count as lying below /data/a although
// the text begins alike. This compares text only: both paths must already be clean and resolved.
bool liesAtOrBelow(const QString& path, const QString& top)
{
    if (path.isEmpty() || top.isEmpty())
        return false;
    if (path == top)
        return true;
    const QString prefix = top.endsWith(QLatin1Char('/')) ? top : top + QLatin1Char('/');
    return path.startsWith(prefix);
}

// Links followed at most this often before a path counts as a loop.
constexpr int MaxLinkSteps = 32;

/// The file a save to @p path writes: the path with its folder's links
/// resolved, and a link at the name followed, as long as every step stays
/// at or below @p top (its links resolved too). Empty when a step leaves
/// it, the links loop or a folder does not exist.
QString contained(const QString& path, const QString& top)
{
    const QString realTop = QFileInfo(top).canonicalFilePath();
    if (realTop.isEmpty())
        return QString();
    QString current = QFileInfo(path).absoluteFilePath();
    for (int step = 0; step < MaxLinkSteps; ++step) {
        const QFileInfo info(current);
        // Only the folder is resolved, since the file itself may not exist yet. A missing folder
        // gives an empty text, which liesAtOrBelow() refuses.
        const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
        if (!liesAtOrBelow(folder, realTop))
            return QString();
        const QString real = QDir(folder).filePath(info.fileName());
        const QFileInfo entry(real);
        if (!entry.isSymLink())
            return real;
        // The target goes through the same check in the next round. With top /data, a link
        // /data/a.sor to /data/sub/b.sor ends as /data/sub/b.sor, while a link to /tmp/b.sor ends
        // as an empty result.
        current = entry.symLinkTarget();
        if (current.isEmpty())
            return QString();
    }
    return QString();
}

/// An entry of any kind at @p path, a dangling link too.
bool entryExists(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

/// Why the folders of @p folder could not be made.
QString folderFailure(const QString& folder, int code)
{
    // A file standing where a folder of the path should be.
    for (QString at = folder; !at.isEmpty() && at != QFileInfo(at).path(); at = QFileInfo(at).path()) {
        const QFileInfo info(at);
        if (info.exists() || info.isSymLink()) {
            if (!info.isDir())
                return QStringLiteral("a file stands where its folder should be");
            break;
        }
    }
    return fileErrorText(code);
}

/// Why a save into @p folder may not go ahead for its storage place: a
/// place below @p placeDirectory that is not there or not mounted. Empty
/// when it may, or when @p folder lies in no place.
QString storagePlaceProblemOf(const QString& folder, const QString& placeDirectory)
{
    if (placeDirectory.isEmpty())
        return QString();
    const QString clean = QDir::cleanPath(folder);
    QStringList tops{QDir::cleanPath(QFileInfo(placeDirectory).absoluteFilePath())};
    const QString real = QFileInfo(placeDirectory).canonicalFilePath();
    if (!real.isEmpty() && real != tops.first())
        tops.append(real);
    for (const QString& top : qAsConst(tops)) {
        const QString prefix = top.endsWith(QLatin1Char('/')) ? top : top + QLatin1Char('/');
        if (!clean.startsWith(prefix) || clean.size() == prefix.size())
            continue;
        // The place is the first component below the directory: for /media and the folder
        // /media/usb/2024/may, the prefix is /media/ and the place is /media/usb.
        const QString place = prefix + clean.mid(prefix.size()).section(QLatin1Char('/'), 0, 0);
        return storagePlaceProblem(place);
    }
    return QString();
}

/// Makes @p folder with its missing parents, each one listed in @p made,
/// deepest first. False with errno set when one cannot be made.
bool makeFolders(const QString& folder, QStringList* made)
{
    QStringList missing;
    // Climbs until a folder exists and prepends each missing one, so the list runs from the
    // outermost inwards, the order mkdir() needs. With only /a present, /a/b/c gives /a/b and then
    // /a/b/c here, and the reverse in made.
    for (QString at = QDir::cleanPath(folder); !QFileInfo(at).isDir(); at = QFileInfo(at).path()) {
        if (at == QFileInfo(at).path())
            break;
        missing.prepend(at);
    }
    for (const QString& step : qAsConst(missing)) {
        // The umask narrows this mode. Only folders made by this call are listed, so a failed save
        // does not remove one that somebody else made.
        if (::mkdir(QFile::encodeName(step).constData(), 0777) == 0) {
            made->prepend(step);
            continue;
        }
        // Made meanwhile by someone else: theirs, and fine.
        if (errno != EEXIST || !QFileInfo(step).isDir())
            return false;
    }
    return true;
}

} // namespace

TraceFileManager::TraceFileManager(QObject* parent)
    : TraceFileManager(nullptr, parent)
{
}

TraceFileManager::TraceFileManager(TraceListModel* traces, QObject* parent)
    : QObject(parent)
    , m_traces(traces ? traces : new TraceListModel(this))
{
    setUp();
}

TraceFileManager::~TraceFileManager() = default;

void TraceFileManager::setUp()
{
    connect(m_traces, SIGNAL(rowsAboutToBeRemoved(QModelIndex,int,int)), this,
            SLOT(tracesAboutToBeRemoved(QModelIndex,int,int)));
    connect(m_traces, SIGNAL(rowsRemoved(QModelIndex,int,int)), this, SLOT(tracesRemoved(QModelIndex,int,int)));
    connect(m_traces, SIGNAL(rowsInserted(QModelIndex,int,int)), this, SLOT(tracesInserted(QModelIndex,int,int)));
    m_traces->setFileManager(this);
}

// Device and inode reveal a file replaced by another under the same name; size and modification
// time reveal one rewritten in place.
bool TraceFileManager::FileStamp::operator==(const FileStamp& other) const
{
    return device == other.device && inode == other.inode && size == other.size && seconds == other.seconds
           && nanoseconds == other.nanoseconds;
}

TraceFileManager::FileStamp TraceFileManager::stampOf(const QString& path)
{
    FileStamp stamp;
    struct stat status;
    // stat() follows links, so the stamp describes the file behind a link. On failure the stamp
    // keeps its default values.
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return stamp;
    stamp.device = quint64(status.st_dev);
    stamp.inode = quint64(status.st_ino);
    stamp.size = qint64(status.st_size);
    stamp.seconds = qint64(status.st_mtim.tv_sec);
    stamp.nanoseconds = qint64(status.st_mtim.tv_nsec);
    return stamp;
}

bool TraceFileManager::isFileChanged(const QString& path) const
{
    if (!m_traceByPath.contains(path))
        return false;
    // A missing stamp, or one with a negative size, counts as changed, so open() reads the file
    // again instead of relying on the trace in memory.
    const auto stamp = m_stamps.constFind(path);
    return stamp == m_stamps.cend() || stamp->size < 0 || !(*stamp == stampOf(path));
}

Trace* TraceFileManager::open(const QString& path)
{
    // The trace in memory stands for its file only while the file is the
    // one it came from or went to.
    Trace* held = m_traceByPath.value(path);
    if (held && !isFileChanged(path))
        return held;
    // A refusal leaves the maps as they are, so a held trace keeps its path when its changed file
    // cannot be read.
    auto fail = [this](const QString& reason) -> Trace* {
        m_error = reason;
        return nullptr;
    };
    if (path.isEmpty())
        return fail(QStringLiteral("there is no file name"));
    if (!m_serializers)
        return fail(QStringLiteral("no trace file readers are installed"));
    // A FIFO or a device among the files of a place is no trace: it is not
    // opened, so nothing blocks and nothing endless is read.
    const QFileInfo info(path);
    if (!info.exists())
        return fail(QStringLiteral("the file is not there"));
    if (!info.isFile())
        return fail(QStringLiteral("it is no file"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(file.errorString());
    if (file.size() == 0)
        return fail(QStringLiteral("the file is empty"));
    auto* trace = new Trace(this);
    QDataStream stream(&file);
    // Taken before the read: if the file changes meanwhile, its later stamp differs and the next
    // open() reads it afresh.
    const FileStamp stamp = stampOf(path);
    if (!SerializerBuilder::read(stream, trace, *m_serializers)) {
        delete trace;
        if (file.error() != QFileDevice::NoError)
            return fail(file.errorString());
        return fail(QStringLiteral("the file is damaged or holds no trace"));
    }
    m_error.clear();
    // Only the maps change here: the old trace stays in the list, now without a file, and so
    // counts as modified.
    if (held) {
        // The old trace keeps its samples and lets go of the path.
        m_pathByTrace.remove(held);
        m_traceByPath.remove(path);
    }
    m_stamps.insert(path, stamp);
    insertTrace(trace, path);
    emit opened(trace, path);
    return trace;
}

bool TraceFileManager::saveTrace(Trace* trace, const QString& path)
{
    return saveTraceWithin(trace, path, QFileInfo(path).absolutePath());
}

bool TraceFileManager::saveTraceWithin(Trace* trace, const QString& path, const QString& top)
{
    m_lastSavePath = path;
    auto fail = [this](const QString& reason) {
        m_error = reason;
        return false;
    };
    if (!m_serializers)
        return fail(QStringLiteral("no trace file writers are installed"));
    if (!trace || path.isEmpty())
        return fail(QStringLiteral("there is no trace or no file name"));
    // A file without samples is no trace: readers divide by its count.
    if (trace->isEmpty())
        return fail(QStringLiteral("the trace holds no samples"));
    // One path, one trace: the maps stay inverse.
    Trace* owner = m_traceByPath.value(path);
    if (owner && owner != trace)
        return fail(QStringLiteral("another open trace is kept in that file"));
    const QFileInfo info(path);
    const QString folder = info.dir().absolutePath();
    // Checked before any folder is made, because making folders in a place that is not mounted
    // would put them on the storage underneath.
    const QString placeProblem = storagePlaceProblemOf(folder, m_placeDirectory);
    if (!placeProblem.isEmpty())
        return fail(placeProblem);
    // The folders made for this save go again when it fails.
    QStringList made;
    // The deepest folder comes first in made, so each one is empty when its turn comes. rmdir()
    // leaves a folder that holds anything.
    const auto failMade = [&made, &fail](const QString& reason) {
        for (const QString& empty : qAsConst(made))
            QDir().rmdir(empty);
        return fail(reason);
    };
    errno = 0;
    if (!makeFolders(folder, &made))
        return failMade(folderFailure(folder, errno));
    // Has to follow makeFolders(), because contained() can resolve only folders that exist.
    const QString target = contained(path, top);
    if (target.isEmpty())
        return failMade(QStringLiteral("the file is a link that leads out of its folder"));
    // Written beside the target, which is replaced only when the trace is
    // whole and on the disk.
    AtomicFile file(target);
    if (!file.open())
        return failMade(fileErrorText(file.errorCode(), file.errorString()));
    QDataStream stream(file.device());
    errno = 0;
    // The writer is chosen by the suffix of the requested path, not by that of a link's target.
    // The stream status catches a write that fell short although the writer reported success.
    if (!SerializerBuilder::write(stream, trace, info.suffix(), *m_serializers)
        || stream.status() != QDataStream::Ok) {
        // The error details are copied before cancel(), so that nothing it does to the device can
        // change them.
        const int code = errno;
        const QFileDevice::FileError deviceError = file.device()->error();
        const QString deviceText = file.device()->errorString();
        file.cancel();
        if (deviceError != QFileDevice::NoError)
            return failMade(fileErrorText(code, deviceText));
        return failMade(QStringLiteral("no writer for \"%1\" files could write the trace").arg(info.suffix()));
    }
    if (!file.commit())
        return failMade(fileErrorText(file.errorCode(), file.errorString()));
    m_error.clear();
    // Taken after the commit, so the manager's own write does not count as a change from outside.
    m_stamps.insert(path, stampOf(path));

    // A trace that already has a path moves: its old entry leaves the path map first, so both maps
    // stay inverse. A trace without one enters the list through insertTrace(), which also starts
    // its change tracking.
    const auto current = m_pathByTrace.constFind(trace);
    if (current != m_pathByTrace.constEnd()) {
        m_traceByPath.remove(*current);
        m_pathByTrace.insert(trace, path);
        m_traceByPath.insert(path, trace);
    } else {
        insertTrace(trace, path);
    }
    m_modified.remove(trace);
    return true;
}

void TraceFileManager::insertTrace(Trace* trace, const QString& path)
{
    // Both maps are filled before the append, so a slot that hears of the new row already finds
    // the path. The append leads to tracesInserted(), which connects the change signals.
    m_pathByTrace.insert(trace, path);
    m_traceByPath.insert(path, trace);
    m_traces->append(trace);
}

bool TraceFileManager::save(Trace* trace)
{
    if (!isOpen(trace)) {
        m_lastSavePath.clear();
        m_error = QStringLiteral("the trace has no file yet");
        return false;
    }
    const QString path = m_pathByTrace.value(trace);
    if (!saveTrace(trace, path))
        return false;
    emit saved(trace, path);
    return true;
}

bool TraceFileManager::saveAs(Trace* trace, const QString& path)
{
    return saveAsWithin(trace, path, QFileInfo(path).absolutePath());
}

bool TraceFileManager::saveAsWithin(Trace* trace, const QString& path, const QString& top)
{
    // Read before the save, which rewrites the maps. A new path for an open trace is announced as
    // moved(); a first save, or one to the same path, as saved().
    const bool wasOpen = isOpen(trace);
    const QString oldPath = m_pathByTrace.value(trace);
    if (!saveTraceWithin(trace, path, top))
        return false;
    if (wasOpen && oldPath != path)
        emit moved(trace, oldPath, path);
    else
        emit saved(trace, path);
    return true;
}

bool TraceFileManager::autoSave(Trace* trace)
{
    QString directory;
    const QString path = autoSavePath(trace, &directory);
    if (path.isEmpty()) {
        m_lastSavePath.clear();
        m_error = QStringLiteral("no file name can be made for the trace");
        return false;
    }
    return saveAsWithin(trace, freePath(trace, path), directory);
}

QString TraceFileManager::freePath(Trace* trace, const QString& path) const
{
    // A link is taken too, a dangling one included: auto-save never writes
    // through one.
    auto taken = [this, trace](const QString& candidate) {
        // The trace's own path counts as free, so saving again overwrites its file instead of
        // adding a numbered copy.
        if (m_pathByTrace.value(trace) == candidate)
            return false;
        return entryExists(candidate) || m_traceByPath.contains(candidate);
    };
    if (!taken(path))
        return path;
    const QFileInfo info(path);
    const QString name = info.fileName();
    // A dot at position 0 starts a name, not a suffix. With trace.sor taken, the candidates are
    // trace_1.sor, then trace_2.sor, until one is neither on the disk nor open.
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? name.left(dot) : name;
    const QString suffix = dot > 0 ? name.mid(dot) : QString();
    for (int n = 1;; ++n) {
        const QString candidate = info.dir().filePath(QStringLiteral("%1_%2%3").arg(base).arg(n).arg(suffix));
        if (!taken(candidate))
            return candidate;
    }
}

// Gives the name before freePath() has numbered it, so a file may already exist there.
QString TraceFileManager::createAutoSaveFilePath(Trace* trace) const
{
    return autoSavePath(trace, nullptr);
}

QString TraceFileManager::autoSavePath(Trace* trace, QString* directoryUsed) const
{
    if (!m_generator || !trace)
        return QString();
    const QString directoryTemplate = m_autoSaveDirectory.isEmpty() ? QDir::currentPath() : m_autoSaveDirectory;
    const QString fileTemplate = m_autoSaveTemplate.isEmpty() ? QStringLiteral("trace.sor") : m_autoSaveTemplate;
    QString directory = m_generator->generateDirectory(trace, directoryTemplate);
    if (directory.isEmpty())
        directory = QStringLiteral("/");
    if (!m_autoSaveDirectory.isEmpty())
        directory = systemPath(directory);
    const QString name = m_generator->generateFileName(trace, fileTemplate);
    if (name.isEmpty())
        return QString();
    // A name that is only its suffix (".sor") names no trace: it would hide
    // the file and take every later trace's name.
    if (QFileInfo(QFileInfo(name).fileName()).completeBaseName().isEmpty())
        return QString();
    // cleanPath() folds any .. before the check below. In /data, the name 2024/a.sor gives
    // /data/2024/a.sor and passes, while ../a.sor gives /a.sor and is refused.
    const QString path = QDir::cleanPath(directory + QLatin1Char('/') + name);
    // The template may make folders below the directory, never leave it.
    const QString prefix = directory.endsWith(QLatin1Char('/')) ? directory : directory + QLatin1Char('/');
    if (!path.startsWith(prefix) || path.size() == prefix.size())
        return QString();
    if (directoryUsed)
        *directoryUsed = directory;
    return path;
}

QString TraceFileManager::autoSaveTemplateProblem(const QString& fileTemplate) const
{
    if (!m_generator)
        return QString();
    const QString nameTemplate = fileTemplate.isEmpty() ? QStringLiteral("trace.sor") : fileTemplate;
    // A trace with an empty header: every known symbol gives some text.
    Trace probe;
    const QString name = QFileInfo(m_generator->generateFileName(&probe, nameTemplate)).fileName();
    if (!name.isEmpty() && !QFileInfo(name).completeBaseName().isEmpty())
        return QString();
    QStringList unknown;
    static const QRegularExpression token(QStringLiteral("<([^<>]*)>"));
    // Only the part after the last slash decides the file name: a/b.sor leaves b.sor. Without a
    // slash lastIndexOf() gives -1, so the cut starts at 0 and keeps the whole template.
    const QString namePart = nameTemplate.mid(nameTemplate.lastIndexOf(QLatin1Char('/')) + 1);
    QRegularExpressionMatchIterator it = token.globalMatch(namePart);
    while (it.hasNext())
        unknown << it.next().captured(0);
    return QStringLiteral("the template \"%1\" leaves no file name (%2), so every trace would be saved as \"%3\"")
        .arg(nameTemplate,
             unknown.isEmpty() ? QStringLiteral("its name part is empty")
                               : QStringLiteral("no known symbol among %1").arg(unknown.join(QStringLiteral(", "))),
             name.isEmpty() ? QLatin1Char('.') + m_defaultSuffix : name);
}

void TraceFileManager::saveAll()
{
    // A copy of the keys, since saving rewrites the map. One failure does not stop the others, and
    // the next save that succeeds clears m_error again.
    const QList<Trace*> open = m_pathByTrace.keys();
    for (Trace* trace : open)
        save(trace);
}

bool TraceFileManager::close(Trace* trace, bool saveFirst)
{
    if (!isOpen(trace))
        return false;
    // A failed save keeps the trace open, so its changes are not lost.
    if (saveFirst && !save(trace))
        return false;
    // The maps are not touched here: the list's removal signals lead to tracesAboutToBeRemoved()
    // and tracesRemoved(), which clean up however a row is removed.
    m_traces->remove(trace);
    return true;
}

void TraceFileManager::closeAll(bool saveFirst)
{
    const QList<Trace*> open = m_pathByTrace.keys();
    for (Trace* trace : open)
        close(trace, saveFirst);
}

void TraceFileManager::closeAllExcept(Trace* kept, bool saveFirst)
{
    // The list is copied first because each removal shifts the rows. close() refuses a trace
    // without a file, so such a trace stays as well.
    QList<Trace*> listed;
    for (int row = 0; row < m_traces->size(); ++row)
        listed.append(m_traces->at(row));
    for (Trace* trace : qAsConst(listed)) {
        if (trace != kept)
            close(trace, saveFirst);
    }
}

bool TraceFileManager::isOpen(Trace* trace) const
{
    return trace && m_pathByTrace.contains(trace);
}

bool TraceFileManager::isOpen(const QString& path) const
{
    return m_traceByPath.contains(path);
}

bool TraceFileManager::isModified(Trace* trace) const
{
    // A trace without a file counts as modified, since nothing on the disk stands for it.
    return !isOpen(trace) || m_modified.contains(trace);
}

QString TraceFileManager::filePathOf(Trace* trace) const
{
    return m_pathByTrace.value(trace);
}

QString TraceFileManager::fileName(Trace* trace) const
{
    return QFileInfo(filePathOf(trace)).fileName();
}

QString TraceFileManager::directoryPath(Trace* trace) const
{
    return QFileInfo(filePathOf(trace)).dir().absolutePath();
}

TraceFileNameGenerator* TraceFileManager::autoSaveGenerator() const
{
    return m_generator;
}

SerializerFactoryManager* TraceFileManager::serializerFactories() const
{
    return m_serializers;
}

void TraceFileManager::setAutoSaveGenerator(TraceFileNameGenerator* generator)
{
    // The generator needs the suffix list of the serializers. This setter and
    // setSerializerFactories() each hand it over when the other side is present, so they can be
    // called in either order.
    m_generator = generator;
    if (!generator)
        return;
    generator->setDefaultSuffix(m_defaultSuffix);
    if (m_serializers)
        generator->setTraceSuffixes(m_serializers->formatTypes(QStringLiteral("Trace")));
}

void TraceFileManager::setSerializerFactories(SerializerFactoryManager* registry)
{
    m_serializers = registry;
    if (registry && m_generator)
        m_generator->setTraceSuffixes(registry->formatTypes(QStringLiteral("Trace")));
}

void TraceFileManager::setDefaultSuffix(const QString& suffix)
{
    m_defaultSuffix = suffix;
    if (m_generator)
        m_generator->setDefaultSuffix(suffix);
}

void TraceFileManager::markModified(QObject* traceObject)
{
    auto* trace = static_cast<Trace*>(traceObject);
    m_modified.insert(trace);
    emit modified(trace);
}

void TraceFileManager::watchedObjectChanged()
{
    // sender() is valid only while a signal is being delivered, so this slot must not be called
    // directly. The map leads from the object that changed, such as an event or the header, to its
    // trace.
    if (Trace* trace = m_watched.value(sender()))
        markModified(trace);
}

void TraceFileManager::watchedObjectDestroyed(QObject* object)
{
    // The object is being destroyed, so its address serves only as a key. Without the removal, a
    // later object at the same address could be taken for it.
    m_watched.remove(object);
}

void TraceFileManager::connectNotifySignals(QObject* object, Trace* trace)
{
    if (!object || !trace)
        return;
    // Finds the signals by reflection: each property with a NOTIFY signal, inherited ones
    // included, is watched without being named here.
    const QMetaObject* meta = object->metaObject();
    const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("watchedObjectChanged()"));
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        // Several properties may share one signal; the unique connection keeps a single change
        // from being reported twice.
        if (property.hasNotifySignal())
            connect(object, property.notifySignal(), this, slot, Qt::UniqueConnection);
    }
    if (!m_watched.contains(object))
        connect(object, SIGNAL(destroyed(QObject*)), this, SLOT(watchedObjectDestroyed(QObject*)), Qt::UniqueConnection);
    m_watched.insert(object, trace);
}

void TraceFileManager::disconnectNotifySignals(QObject* object)
{
    if (!object)
        return;
    disconnect(object, nullptr, this, SLOT(watchedObjectChanged()));
    disconnect(object, SIGNAL(destroyed(QObject*)), this, SLOT(watchedObjectDestroyed(QObject*)));
    m_watched.remove(object);
}

void TraceFileManager::connectTraceModifiedSignals(Trace* trace)
{
    if (!trace)
        return;
    connectNotifySignals(trace, trace);
    if (QObject* header = trace->header())
        connectNotifySignals(header, trace);
    EventTable* table = trace->eventTable();
    if (!table)
        return;
    connectNotifySignals(table, trace);
    connect(table, SIGNAL(eventInserted(int,Corvane::TraceEvent*)), this,
            SLOT(traceEventInserted(int,Corvane::TraceEvent*)), Qt::UniqueConnection);
    connect(table, SIGNAL(eventRemoved(int,Corvane::TraceEvent*)), this,
            SLOT(traceEventRemoved(int,Corvane::TraceEvent*)), Qt::UniqueConnection);
    connect(table, SIGNAL(aboutToClear()), this, SLOT(aboutToClearEventTable()), Qt::UniqueConnection);
    connect(table, SIGNAL(eventMoved(int,int,Corvane::TraceEvent*)), this, SLOT(traceEventChanged()),
            Qt::UniqueConnection);
    connect(table, SIGNAL(initialEventChanged(Corvane::TraceEvent*)), this, SLOT(traceEventChanged()),
            Qt::UniqueConnection);
    connect(table, SIGNAL(endOfFiberEventChanged(Corvane::TraceEvent*)), this, SLOT(traceEventChanged()),
            Qt::UniqueConnection);
    // On the link information only the initial power is watched, by a direct connection; the
    // object does not enter m_watched.
    if (LinkInformation* link = trace->linkInfo())
        connect(link, SIGNAL(initialPowerChanged(float)), this, SLOT(traceEventChanged()), Qt::UniqueConnection);
    for (int i = 0; i < table->size(); ++i)
        connectNotifySignals(table->at(i), trace);
}

void TraceFileManager::disconnectTraceModifiedSignals(Trace* trace)
{
    if (!trace)
        return;
    disconnectNotifySignals(trace);
    disconnectNotifySignals(trace->header());
    EventTable* table = trace->eventTable();
    if (table) {
        disconnectNotifySignals(table);
        disconnect(table, nullptr, this, nullptr);
        for (int i = 0; i < table->size(); ++i)
            disconnectNotifySignals(table->at(i));
    }
    if (LinkInformation* link = trace->linkInfo())
        disconnect(link, nullptr, this, nullptr);
}

Trace* TraceFileManager::traceOfSender() const
{
    // The signals handled this way do not carry their trace, so it is reached through the sender.
    // Any other sender gives null, and the callers then mark nothing.
    if (auto* table = qobject_cast<EventTable*>(sender()))
        return table->trace();
    if (auto* link = qobject_cast<LinkInformation*>(sender()))
        return link->trace();
    return nullptr;
}

void TraceFileManager::traceEventInserted(int i, TraceEvent* event)
{
    Q_UNUSED(i)
    if (Trace* trace = traceOfSender()) {
        connectNotifySignals(event, trace);
        markModified(trace);
    }
}

void TraceFileManager::traceEventRemoved(int i, TraceEvent* event)
{
    Q_UNUSED(i)
    disconnectNotifySignals(event);
    if (Trace* trace = traceOfSender())
        markModified(trace);
}

void TraceFileManager::aboutToClearEventTable()
{
    auto* table = qobject_cast<EventTable*>(sender());
    if (!table)
        return;
    // Runs ahead of the clearing, while the events can still be reached through the table.
    for (int i = 0; i < table->size(); ++i)
        disconnectNotifySignals(table->at(i));
    if (table->trace())
        markModified(table->trace());
}

void TraceFileManager::traceEventChanged()
{
    if (Trace* trace = traceOfSender())
        markModified(trace);
}

void TraceFileManager::tracesInserted(const QModelIndex& parent, int start, int end)
{
    if (parent.isValid())
        return;
    for (int row = start; row <= end; ++row)
        connectTraceModifiedSignals(m_traces->at(row));
}

void TraceFileManager::tracesAboutToBeRemoved(const QModelIndex& parent, int start, int end)
{
    if (parent.isValid())
        return;
    for (int row = start; row <= end; ++row) {
        Trace* trace = m_traces->at(row);
        if (!trace)
            continue;
        // After the removal the rows no longer lead to these traces, so tracesRemoved() works from
        // this list.
        m_pendingRemovals.append(trace);
        // aboutToClose() goes out while the path is still in the maps, so slots can look it up. A
        // trace without a file is removed without this signal.
        const auto path = m_pathByTrace.constFind(trace);
        if (path != m_pathByTrace.constEnd())
            emit aboutToClose(trace, *path);
        disconnectTraceModifiedSignals(trace);
    }
}

void TraceFileManager::tracesRemoved(const QModelIndex& parent, int start, int end)
{
    Q_UNUSED(start)
    Q_UNUSED(end)
    if (parent.isValid())
        return;
    // Copied and cleared before a signal goes out, so a slot of closed() that removes another
    // trace starts with an empty list.
    const QList<Trace*> pending = m_pendingRemovals;
    m_pendingRemovals.clear();
    for (Trace* trace : pending) {
        const QString path = m_pathByTrace.take(trace);
        m_modified.remove(trace);
        if (path.isEmpty())
            continue;
        // The maps are cleared before closed() is emitted: a slot that asks isOpen() gets false,
        // and the path can be opened afresh.
        m_traceByPath.remove(path);
        m_stamps.remove(path);
        emit closed(trace, path);
    }
}

} // namespace Corvane
