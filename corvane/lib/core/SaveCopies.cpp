#include "corvane/lib/core/SaveCopies.h"
#include "corvane/lib/core/SaveCopies_p.h"

#include "corvane/lib/core/DurableReplace.h"
#include "corvane/lib/core/Easylogging.h"
#include "corvane/lib/core/SaveRecord.h"
#include "corvane/lib/core/SystemPath.h"

#include <QByteArrayList>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringList>

#include <atomic>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Corvane {

namespace {

QString mark()
{
    return QLatin1String(Durable::UnfinishedSaveMark);
}

bool isLetterOrDigit(QChar c)
{
    return c.unicode() <= 0x7f && c.isLetterOrNumber();
}

// ".NAME~tessary-save-" and an ending of letters and digits.
bool isOwnCopyName(const QString& name)
{
    const QString prefix = mark() + QLatin1Char('-');
    const int at = name.lastIndexOf(prefix);
    if (!name.startsWith(QLatin1Char('.')) || at < 2 || at + prefix.size() >= name.size())
        return false;
    for (int i = at + prefix.size(); i < name.size(); ++i) {
        if (!isLetterOrDigit(name.at(i)))
            return false;
    }
    return true;
}

// The name of the file an own copy was made for, as its name holds it (cut
// short where the name was too long).
QString ownCopyTargetName(const QString& name)
{
    return name.mid(1, name.lastIndexOf(mark() + QLatin1Char('-')) - 1);
}

// The name QSettings gives its copy of a file named @p targetName: that
// name, a dot and six letters or digits.
bool isQtCopyName(const QString& name, const QString& targetName)
{
    constexpr int Ending = 6;
    if (targetName.isEmpty() || name.size() != targetName.size() + 1 + Ending || !name.startsWith(targetName)
        || name.at(targetName.size()) != QLatin1Char('.'))
        return false;
    for (int i = targetName.size() + 1; i < name.size(); ++i) {
        if (!isLetterOrDigit(name.at(i)))
            return false;
    }
    return true;
}

// Whether @p name has the form of QSettings' copy of some file:
// "NAME.XXXXXX".
bool isQtCopyOfAnyName(const QString& name)
{
    constexpr int Ending = 6;
    const int dot = name.size() - Ending - 1;
    return dot > 0 && isQtCopyName(name, name.left(dot));
}

// ".COPY~tessary-save": the copy it marks, or an empty text. A marker is
// made only beside QSettings' copy: a name of any other form in it marks
// nothing, and what it names is someone's file.
QString markedCopyName(const QString& name)
{
    if (!name.startsWith(QLatin1Char('.')) || !name.endsWith(mark()) || name.size() <= mark().size() + 1)
        return QString();
    const QString copy = name.mid(1, name.size() - 1 - mark().size());
    return isQtCopyOfAnyName(copy) ? copy : QString();
}

QString markerOf(const QString& copy)
{
    const QFileInfo info(copy);
    return info.path() + QStringLiteral("/.") + info.fileName() + mark();
}

bool entryStatus(const QString& path, struct stat* info)
{
    return ::lstat(QFile::encodeName(path).constData(), info) == 0;
}

bool isRegularFile(const QString& path)
{
    struct stat info;
    return entryStatus(path, &info) && S_ISREG(info.st_mode);
}

bool removeCopy(const QString& path)
{
    if (QFile::remove(path)) {
        CLOG(INFO, "core") << "removed" << qUtf8Printable(path) << ": the copy of a save that was cut short";
        return true;
    }
    CLOG(WARNING, "core") << "FAILED to remove" << qUtf8Printable(path)
                          << ", the copy of a save that was cut short";
    return false;
}

// The names of the entries of @p folder, as the file system holds them.
QStringList entryNames(const QString& folder)
{
    QStringList names;
    DIR* listing = ::opendir(QFile::encodeName(folder).constData());
    if (!listing)
        return names;
    while (const dirent* entry = ::readdir(listing)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.append(QFile::decodeName(entry->d_name));
    }
    ::closedir(listing);
    return names;
}

// The other names of the copy @p copy (a regular file with the status
// @p info) in its folder that QSettings gave it: a copy given a marked name
// before QSettings named it, cut short between the two. A name only of
// that form and only for the same file: the target itself, renamed over by
// now, keeps its name.
int removeQtNamesOf(const QString& copy, const struct stat& info, const QString& targetName)
{
    if (info.st_nlink < 2 || targetName.isEmpty())
        return 0;
    const QString folder = QFileInfo(copy).path();
    int removed = 0;
    for (const QString& name : entryNames(folder)) {
        if (!isQtCopyName(name, targetName))
            continue;
        const QString path = folder + QLatin1Char('/') + name;
        struct stat other;
        if (entryStatus(path, &other) && S_ISREG(other.st_mode) && other.st_dev == info.st_dev
            && other.st_ino == info.st_ino)
            removed += removeCopy(path) ? 1 : 0;
    }
    return removed;
}

// Removes the own copy @p path (a marked name) of a file named
// @p targetName, with the names QSettings gave it.
int removeOwnCopy(const QString& path, const QString& targetName)
{
    struct stat info;
    if (!entryStatus(path, &info) || !S_ISREG(info.st_mode))
        return 0;
    const int others = removeQtNamesOf(path, info, targetName);
    return others + (removeCopy(path) ? 1 : 0);
}

// Removes QSettings' copy @p path that a record or marker names, and its
// marker.
int removeMarkedCopy(const QString& path)
{
    const int removed = isRegularFile(path) && removeCopy(path) ? 1 : 0;
    const QString marker = markerOf(path);
    if (isRegularFile(marker))
        QFile::remove(marker);
    return removed;
}

// @p target with its links resolved, as QSaveFile resolves them: the file
// a save replaces, beside which its copy lies.
QString resolvedTarget(const QString& target)
{
    QFileInfo info(target);
    constexpr int MaxLinkSteps = 32;
    for (int step = 0; step < MaxLinkSteps && info.isSymLink(); ++step)
        info.setFile(info.symLinkTarget());
    return info.absoluteFilePath();
}

// Whether files made in @p folder may be unnamed (O_TMPFILE), as QSettings'
// copies then are until they take the target's place. A folder where no
// file can be made at all counts as having them: no copy is named there.
bool hasUnnamedFiles(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    // An older kernel takes the flag for a folder opened for writing.
    return errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL;
}

QByteArray folderDeviceText(const QByteArray& path)
{
    char text[24] = "";
    return Durable::folderDevice(path.constData(), text) ? QByteArray(text) : QByteArray();
}

// The names present in @p folder that QSettings could give its copy of a
// file named @p targetName, each ended by '/'; a null array when there are
// too many to record.
QByteArray qtCopyNamesIn(const QString& folder, const QString& targetName)
{
    constexpr int MaxNames = 256;
    QByteArray names("");
    int count = 0;
    for (const QString& name : entryNames(folder)) {
        if (!isQtCopyName(name, targetName))
            continue;
        if (++count > MaxNames)
            return QByteArray();
        names += QFile::encodeName(name) + '/';
    }
    return names;
}

// This thread's save of a settings file through QSettings: its record, and
// the marks its copy carries.
struct WriterSave
{
    // A save that QSettings made by itself as its object went, with no end
    // of its own: over when the thread ends at the latest.
    ~WriterSave() { release(); }

    void release()
    {
        if (!link.isEmpty())
            ::unlink(link.constData());
        if (!marker.isEmpty())
            ::unlink(marker.constData());
        record.end();
        target.clear();
        device.clear();
        names = QByteArray();
        copyKnown = false;
        link.clear();
        marker.clear();
    }

    Durable::SaveRecord record;
    QByteArray target;   ///< resolved and encoded; empty when no save is under way
    QByteArray device;   ///< of the target's folder
    QByteArray names;    ///< RecordedNames, or null when not recorded
    bool copyKnown = false;
    QByteArray link;   ///< the marked name given to an unnamed copy
    QByteArray marker; ///< the marker beside a named copy
};

thread_local WriterSave t_save;

// Records this thread's save with @p copy (empty while not known). A record
// that cannot be kept does not stop the save.
void recordWriterSave(const QByteArray& copy)
{
    QByteArray recordFolder = QFile::encodeName(saveRecordFolder());
    const char* fields[Durable::RecordedFieldCount] = {t_save.target.constData(), copy.constData(),
                                                       t_save.device.constData(), t_save.names.constData()};
    const int count = t_save.names.isNull() ? Durable::RecordedNames : Durable::RecordedFieldCount;
    const bool kept = t_save.record.isHeld() ? t_save.record.update(fields, count)
                                             : t_save.record.begin(recordFolder.constData(), fields, count);
    if (!kept && errno != ENOENT)
        reportUnrecordedSave(QFile::decodeName(copy.isEmpty() ? t_save.target : copy), errno);
}

void startWriterSave(const QString& target)
{
    releaseSaveCopyMarkers();
    t_save.target = QFile::encodeName(resolvedTarget(target));
    t_save.device = folderDeviceText(t_save.target);
}

// What a record holds, read back.
struct RecordedSave
{
    QString target;
    QString copy;
    QByteArray device;
    bool hasNames = false;
    QSet<QString> names;
};

bool parseRecord(const QByteArray& bytes, RecordedSave* save)
{
    const QByteArray header(Durable::SaveRecordHeader);
    const int lineEnd = bytes.indexOf('\n', header.size());
    if (!bytes.startsWith(header) || lineEnd < 0)
        return false;
    bool isNumber = false;
    const int length = bytes.mid(header.size(), lineEnd - header.size()).toInt(&isNumber);
    if (!isNumber || length <= 0 || length > bytes.size() - lineEnd - 1 || bytes.at(lineEnd + length) != '\0')
        return false;
    const QByteArrayList fields = bytes.mid(lineEnd + 1, length - 1).split('\0');
    if (fields.size() != Durable::RecordedNames && fields.size() != Durable::RecordedFieldCount)
        return false;
    save->target = QFile::decodeName(fields.at(Durable::RecordedTarget));
    save->copy = QFile::decodeName(fields.at(Durable::RecordedCopy));
    save->device = fields.at(Durable::RecordedDevice);
    save->hasNames = fields.size() > Durable::RecordedNames;
    if (save->hasNames) {
        for (const QByteArray& name : fields.at(Durable::RecordedNames).split('/')) {
            if (!name.isEmpty())
                save->names.insert(QFile::decodeName(name));
        }
    }
    const auto absolute = [](const QString& path) { return path.startsWith(QLatin1Char('/')) && path.size() > 1; };
    return absolute(save->target) && (save->copy.isEmpty() || absolute(save->copy)) && !save->device.isEmpty();
}

// Whether @p path is @p folder or lies below it, by whole components.
bool liesIn(const QString& path, const QString& folder)
{
    if (folder == QLatin1String("/"))
        return path.startsWith(folder);
    return path == folder || (path.startsWith(folder) && path.at(folder.size()) == QLatin1Char('/'));
}

// Whether @p path lies in a folder saves write into. The folders count as
// named and as they resolve (a settings folder that is a link).
bool liesInSaveFolders(const QString& path)
{
    for (const QString& folder : saveFolders()) {
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        if (liesIn(path, folder) || (!canonical.isEmpty() && liesIn(path, canonical)))
            return true;
    }
    return false;
}

// Removes what the record of a save cut short names. False when the
// record is to be kept: the copy's folder is not there, or holds other
// storage than when the save began (a stick not mounted, or another one).
// A record is trusted only inside the folders saves write into, with its
// path resolved as the removal would take it: a record naming another
// folder, or reaching one through ".." or a link, removes nothing.
bool removeRecordedCopy(const QString& recordPath, const RecordedSave& save, int* removed)
{
    const QFileInfo target(save.target);
    const QString named = target.path();
    // Resolved, the folder is where the copies are removed; one that is not
    // there can only be weighed by its name until it is.
    const QString resolved = QFileInfo(named).canonicalFilePath();
    const QString folder = resolved.isEmpty() ? named : resolved;
    if (!liesInSaveFolders(resolved.isEmpty() ? cleanAbsolutePath(named) : resolved)) {
        CLOG(WARNING, "core") << "the record" << qUtf8Printable(recordPath) << "names"
                              << qUtf8Printable(save.target)
                              << "outside the folders saves write into: removed, and nothing else";
        return true;
    }
    struct stat info;
    const bool there = ::stat(QFile::encodeName(folder).constData(), &info) == 0 && S_ISDIR(info.st_mode);
    if (!there || QByteArray::number(qulonglong(info.st_dev)) != save.device) {
        CLOG(INFO, "core") << "kept the record" << qUtf8Printable(recordPath) << "of a save cut short:"
                           << qUtf8Printable(folder)
                           << (there ? "holds other storage now" : "is not there (storage not mounted?)");
        return false;
    }
    const QString targetName = target.fileName();
    if (!save.copy.isEmpty()) {
        const QFileInfo copy(save.copy);
        const QString name = copy.fileName();
        // Removed by its name in the resolved folder, which it lies in.
        const QString path = folder + QLatin1Char('/') + name;
        struct stat copyFolder;
        if (::stat(QFile::encodeName(copy.path()).constData(), &copyFolder) != 0 || copyFolder.st_dev != info.st_dev
            || copyFolder.st_ino != info.st_ino) {
            CLOG(WARNING, "core") << "the record" << qUtf8Printable(recordPath) << "names"
                                  << qUtf8Printable(save.copy) << "outside the folder of"
                                  << qUtf8Printable(save.target) << ": left as it is";
        } else if (isOwnCopyName(name)) {
            *removed += removeOwnCopy(path, targetName);
        } else if (isQtCopyName(name, targetName)) {
            *removed += removeMarkedCopy(path);
        } else {
            CLOG(WARNING, "core") << "the record" << qUtf8Printable(recordPath) << "names"
                                  << qUtf8Printable(save.copy) << ", which is no copy of a save: left as it is";
        }
        return true;
    }
    // Cut short before QSettings' writer ran, where its copy has a name from
    // the start: a new empty file of the copy's form is that copy.
    if (!save.hasNames)
        return true;
    for (const QString& name : entryNames(folder)) {
        if (!isQtCopyName(name, targetName) || save.names.contains(name))
            continue;
        const QString path = folder + QLatin1Char('/') + name;
        struct stat entry;
        if (entryStatus(path, &entry) && S_ISREG(entry.st_mode) && entry.st_size == 0)
            *removed += removeCopy(path) ? 1 : 0;
    }
    return true;
}

// Takes up one record: removes the copy it names and the record, unless
// its writer still runs or its storage is not there.
void takeUpRecord(const QString& recordPath, int* removed)
{
    const QByteArray native = QFile::encodeName(recordPath);
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat info;
    if (fd < 0)
        return;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // A loader command the last run started may still be saving.
        CLOG(INFO, "core") << "left the record" << qUtf8Printable(recordPath) << ": its save is still running";
        ::close(fd);
        return;
    }
    QByteArray bytes(int(Durable::MaxSaveRecordBytes) + 1, Qt::Uninitialized);
    qint64 length = 0;
    while (length < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + length, size_t(bytes.size() - length));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        length += n;
    }
    bytes.truncate(int(length));
    RecordedSave save;
    bool done = true;
    if (!parseRecord(bytes, &save)) {
        // A record is written before its copy exists: one that names
        // nothing was cut short before any copy.
        if (!bytes.isEmpty())
            CLOG(WARNING, "core") << "the record" << qUtf8Printable(recordPath)
                                  << "of a save cannot be read: removed, and nothing else";
    } else {
        done = removeRecordedCopy(recordPath, save, removed);
    }
    if (done)
        ::unlink(native.constData());
    ::close(fd);
}

} // namespace

bool isSaveCopyName(const QString& fileName)
{
    return isOwnCopyName(fileName) || !markedCopyName(fileName).isEmpty();
}

QString saveRecordFolder()
{
    return systemPath(QLatin1String(Durable::SaveRecordFolder));
}

void reportUnrecordedSave(const QString& copy, int error)
{
    static std::atomic<bool> told{false};
    if (told.exchange(true))
        return;
    CLOG(WARNING, "core") << "FAILED to record the save of" << qUtf8Printable(copy) << "in"
                          << qUtf8Printable(saveRecordFolder()) << ":" << std::strerror(error)
                          << "- saves go on unrecorded; a copy such a save leaves if cut short may stay (said once)";
}

void beginSettingsSave(const QString& target)
{
    startWriterSave(target);
    const QFileInfo resolved(QFile::decodeName(t_save.target));
    if (hasUnnamedFiles(resolved.path()))
        return;
    t_save.names = qtCopyNamesIn(resolved.path(), resolved.fileName());
    recordWriterSave(QByteArray(""));
}

bool markSaveCopy(int descriptor, const QString& target)
{
    if (t_save.target != QFile::encodeName(resolvedTarget(target)) || t_save.copyKnown)
        startWriterSave(target);
    // A writer that writes the target itself (no folder room for a copy)
    // has no copy to mark.
    struct stat copyInfo;
    struct stat targetInfo;
    if (::fstat(descriptor, &copyInfo) != 0)
        return true;
    if (::stat(t_save.target.constData(), &targetInfo) == 0 && copyInfo.st_dev == targetInfo.st_dev
        && copyInfo.st_ino == targetInfo.st_ino)
        return true;
    t_save.copyKnown = true;
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(descriptor);
    char path[PATH_MAX];
    const ssize_t n = ::readlink(link.constData(), path, sizeof path - 1);
    // Without the process's own file table nothing tells a named copy from
    // an unnamed one, nor could its writer name an unnamed one.
    if (n <= 0)
        return true;
    path[n] = '\0';
    struct stat named;
    if (::stat(path, &named) == 0 && named.st_dev == copyInfo.st_dev && named.st_ino == copyInfo.st_ino) {
        // Named by its writer when it was made: recorded, and marked beside
        // it.
        recordWriterSave(QByteArray(path));
        const QByteArray marker = QFile::encodeName(markerOf(QFile::decodeName(path)));
        const int fd = ::open(marker.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd >= 0) {
            ::close(fd);
            t_save.marker = marker;
        }
        return true;
    }
    // Unnamed (O_TMPFILE): its writer names it only to rename it into
    // place. It gets a marked name first, recorded before it is given.
    constexpr int Tries = 16;
    for (int i = 0; i < Tries; ++i) {
        char marked[PATH_MAX];
        if (!Durable::makeSaveCopyName(t_save.target.constData(), marked))
            return false;
        recordWriterSave(QByteArray(marked));
        if (::linkat(AT_FDCWD, link.constData(), AT_FDCWD, marked, AT_SYMLINK_FOLLOW) == 0) {
            t_save.link = marked;
            return true;
        }
        if (errno != EEXIST)
            break;
    }
    const int error = errno;
    releaseSaveCopyMarkers();
    errno = error;
    return false;
}

void releaseSaveCopyMarkers()
{
    t_save.release();
}

QStringList saveFolders()
{
    return {systemPath(QStringLiteral("/etc/tessary")), systemPath(QStringLiteral("/media"))};
}

int removeUnfinishedSaves(const QString& folder)
{
    int removed = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = it.fileName();
        struct stat info;
        if (!entryStatus(path, &info) || !S_ISREG(info.st_mode))
            continue;
        if (isOwnCopyName(name)) {
            removed += removeOwnCopy(path, ownCopyTargetName(name));
            continue;
        }
        // A marker is made empty and stays so.
        const QString copy = markedCopyName(name);
        if (copy.isEmpty() || info.st_size != 0)
            continue;
        const QString copyPath = it.fileInfo().path() + QLatin1Char('/') + copy;
        if (isRegularFile(copyPath))
            removed += removeCopy(copyPath) ? 1 : 0;
        QFile::remove(path);
    }
    return removed;
}

bool removeRecordedUnfinishedSaves(int* removed)
{
    int count = 0;
    if (removed)
        *removed = 0;
    const QString folder = saveRecordFolder();
    const QByteArray native = QFile::encodeName(folder);
    // Made by the one program on the tree, which keeps the run folder.
    QDir().mkpath(QFileInfo(folder).path());
    ::mkdir(native.constData(), 0755);
    struct stat info;
    const char* reason = nullptr;
    if (::lstat(native.constData(), &info) != 0)
        reason = std::strerror(errno);
    else if (!S_ISDIR(info.st_mode))
        reason = "it is not a folder";
    else if (::access(native.constData(), W_OK | X_OK) != 0)
        reason = std::strerror(errno);
    if (reason) {
        CLOG(WARNING, "core") << "FAILED to keep the records of saves in" << qUtf8Printable(folder) << ":" << reason
                              << "- looking for the copies of saves cut short in every folder saves write into";
        return false;
    }
    for (const QString& name : entryNames(folder)) {
        if (name.startsWith(QLatin1String("save-")))
            takeUpRecord(folder + QLatin1Char('/') + name, &count);
    }
    if (removed)
        *removed = count;
    return true;
}

} // namespace Corvane
