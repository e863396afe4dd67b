#include "corvane/lib/core/Settings.h"
#include "corvane/lib/core/Settings_p.h"

#include "corvane/lib/core/Easylogging.h"
#include "corvane/lib/core/IniCodec.h"
#include "corvane/lib/core/SettingsFiles.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMutexLocker>

#include <cerrno>
#include <cstring>
#include <exception>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace Corvane {

namespace {

// Runs a read of the file layer; whatever it throws (a stored value that
// cannot be held in memory) gives @p fallback instead of leaving the
// settings layer.
template<typename Result, typename Read>
Result guarded(Read read, const Result& fallback)
{
    try {
        return read();
    } catch (const std::exception&) {
        return fallback;
    } catch (...) {
        return fallback;
    }
}

// The files refused in this process. A refusal is kept while the file stays
// as it was: QSettings remembers a file it failed to read by its size and
// time and would give a later reader an empty, valid file, whose first save
// replaced the one the user has.
struct RefusedFile
{
    QString fileName;
    QString reason;
    QSettings::Status status = QSettings::NoError;
    qint64 size = -1;
    QDateTime modified;
};

struct RefusedFiles
{
    QMutex mutex; ///< guards files
    QList<RefusedFile> files;
};

RefusedFiles& refusedFiles()
{
    // Never destroyed: a handle may go during the process's own exit.
    static RefusedFiles* const files = new RefusedFiles;
    return *files;
}

/// The refusal of @p fileName while the file is as it was when refused.
bool findRefusal(const QString& fileName, RefusedFile* found)
{
    RefusedFiles& refused = refusedFiles();
    QMutexLocker lock(&refused.mutex);
    const QFileInfo info(fileName);
    for (const RefusedFile& file : qAsConst(refused.files)) {
        if (file.fileName != fileName)
            continue;
        if (file.size != info.size() || file.modified != info.lastModified())
            return false;
        *found = file;
        return true;
    }
    return false;
}

/// Keeps the refusal; true when it is new (or the file changed since).
bool keepRefusal(const RefusedFile& refusal)
{
    RefusedFiles& refused = refusedFiles();
    QMutexLocker lock(&refused.mutex);
    for (RefusedFile& file : refused.files) {
        if (file.fileName != refusal.fileName)
            continue;
        const bool changed = file.size != refusal.size || file.modified != refusal.modified
            || file.reason != refusal.reason;
        file = refusal;
        return changed;
    }
    refused.files.append(refusal);
    return true;
}

void forgetRefusal(const QString& fileName)
{
    RefusedFiles& refused = refusedFiles();
    QMutexLocker lock(&refused.mutex);
    for (int i = 0; i < refused.files.size(); ++i) {
        if (refused.files.at(i).fileName == fileName) {
            refused.files.removeAt(i);
            return;
        }
    }
}

QString refusalText(const QFileInfo& info, QSettings::Status status)
{
    if (status == QSettings::FormatError && info.size() > Ini::MaxFileBytes)
        return QStringLiteral("longer than %1 bytes").arg(Ini::MaxFileBytes);
    return settingsStatusText(status);
}

// Why an existing entry that is no regular file cannot be a settings file;
// empty for a regular file.
QString notAFileReason(const QFileInfo& info)
{
    if (info.isFile())
        return QString();
    if (info.isDir())
        return QStringLiteral("it is a folder");
    struct stat status;
    if (::stat(QFile::encodeName(info.absoluteFilePath()).constData(), &status) == 0 && S_ISFIFO(status.st_mode))
        return QStringLiteral("it is a FIFO");
    return QStringLiteral("it is not a regular file");
}

// The nearest folder on the way to @p path that exists: where a save
// would have to create what is missing.
QString nearestFolder(const QString& path)
{
    QString folder = QFileInfo(path).absolutePath();
    while (!QFileInfo(folder).exists() && folder != QFileInfo(folder).absolutePath())
        folder = QFileInfo(folder).absolutePath();
    return folder;
}

// Why a missing file cannot be created at @p path; empty when it can.
QString creationFailure(const QString& path)
{
    const QString folder = nearestFolder(path);
    const QFileInfo info(folder);
    if (!info.isDir())
        return QStringLiteral("%1 is no folder").arg(folder);
    if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0)
        return QStringLiteral("%1: %2").arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
    return QString();
}

// A save killed between taking QSettings' lock file and letting it go leaves
// the lock behind; QSettings would take it over at the next save, but until
// then it lies beside the file. A lock whose owner is gone is removed here,
// a lock held by a live process is left to it.
void removeStaleLock(const QString& fileName)
{
    const QString lockName = fileName + QStringLiteral(".lock");
    if (!QFileInfo(lockName).isFile())
        return;
    QLockFile lock(lockName);
    if (lock.tryLock(0))
        lock.unlock();
}

// The outcome of the last write made on this thread, for syncSettings(),
// and why it failed, for people.
thread_local bool lastWriteFailed = false;
thread_local QString lastWriteFailure;

// Why QSettings could not write @p fileName: the writer's own reason when
// it got as far as writing, else what the storage says (QSettings itself
// tells only that the file "cannot be read or written").
QString writeFailureReason(const QString& fileName, QSettings::Status status)
{
    const QString written = Ini::takeWriteFailure();
    if (!written.isEmpty())
        return written;
    if (status == QSettings::FormatError)
        return settingsStatusText(status);
    const QFileInfo info(fileName);
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    if (::access(folder.constData(), W_OK | X_OK) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    if (info.exists() && ::access(QFile::encodeName(info.absoluteFilePath()).constData(), W_OK) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    struct statvfs space;
    if (::statvfs(folder.constData(), &space) == 0 && space.f_bavail == 0)
        return QString::fromLocal8Bit(std::strerror(ENOSPC));
    return settingsStatusText(status);
}

/// Writes the file; false when the changes did not reach it. A failure is
/// logged once for the changes it leaves unwritten: they stay pending, and
/// every later write of them (the next save, the release of each handle
/// that made them) fails alike until the storage takes them.
bool syncFile(SettingsFile& file)
{
    lastWriteFailed = false;
    lastWriteFailure.clear();
    if (!file.settings || file.refused)
        return true;
    if (file.renew) {
        // Made while the old one lives, it shares the changes the old one
        // could not write (QSettings keeps them per file).
        auto fresh = Ini::openSettings(file.settings->fileName());
        file.settings = std::move(fresh);
        file.renew = false;
    }
    QSettings* settings = file.settings.get();
    const bool ran = guarded<bool>([settings] { Ini::sync(*settings); return true; }, false);
    const QSettings::Status status = ran ? settings->status() : QSettings::AccessError;
    if (status == QSettings::NoError) {
        file.toldFailure.clear();
        return true;
    }
    lastWriteFailed = true;
    lastWriteFailure = writeFailureReason(settings->fileName(), status);
    if (file.toldFailure != lastWriteFailure || file.toldChanges != file.changes) {
        CLOG(ERROR, "core") << "FAILED to save the settings" << qUtf8Printable(settings->fileName()) << ":"
                            << qUtf8Printable(lastWriteFailure);
        file.toldFailure = lastWriteFailure;
        file.toldChanges = file.changes;
    }
    // The handle's status keeps the first error, as QSettings' does.
    if (file.writeError == QSettings::NoError)
        file.writeError = status;
    file.renew = true;
    return false;
}

// A copy of a handle may outlive the one its owner keeps: in a queued call,
// a worker's task or another thread. Were the changes left to the file's
// last release, that copy would write them whenever it happens to go, after
// the owner is done with the file (or its folder). So every handle that
// lets go of a block writes what was changed through the block: changes
// reach the file on sync() and, at the latest, when any handle on the block
// they were made through goes or is assigned another block.
void writeChanges(SettingsData& data)
{
    QMutexLocker lock(&data.file->mutex);
    if (!data.changed)
        return;
    data.changed = false;
    syncFile(*data.file);
}

// Whether the file holds @p value at @p key already, in the form a write
// would give it: such a write changes nothing, and is left out, so that a
// file nobody changed is never written again (nor fails to be, on a
// read-only or full disk).
bool holdsAlready(QSettings& file, const QString& key, const QVariant& value)
{
    return guarded<bool>(
        [&] {
            if (!file.contains(key))
                return false;
            const QVariant current = file.value(key);
            return Ini::write({{key, current}}) == Ini::write({{key, value}});
        },
        false);
}

// Whether the storage of @p fileName takes a save: its folder takes a new
// file (the save's copy) and an existing file may be replaced.
bool storageTakesWrites(const QString& fileName)
{
    const QFileInfo info(fileName);
    if (info.exists())
        return ::access(QFile::encodeName(info.absoluteFilePath()).constData(), W_OK) == 0
               && ::access(QFile::encodeName(info.absolutePath()).constData(), W_OK | X_OK) == 0;
    // A save makes the folders a new file lies in: the nearest one that is
    // there must take them.
    QString folder = info.absolutePath();
    while (!QFileInfo::exists(folder) && folder != QLatin1String("/"))
        folder = QFileInfo(folder).absolutePath();
    return ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0;
}

// Drops the held values at @p rooted and below it: what is set or removed
// otherwise replaces them.
void dropHeld(SettingsFile& file, const QString& rooted)
{
    for (auto it = file.held.begin(); it != file.held.end();)
        it = it.key() == rooted || it.key().startsWith(rooted + QLatin1Char('/')) ? file.held.erase(it) : std::next(it);
}

// --- A refused file's values, kept in memory ------------------------------------

bool liesBelow(const QString& key, const QString& group)
{
    return group.isEmpty() || key == group || key.startsWith(group + QLatin1Char('/'));
}

} // namespace

Settings::Settings()
    : d(new SettingsData)
{
}

Settings::Settings(const QString& fileName)
    : d(new SettingsData)
{
    if (fileName.isEmpty())
        return;
    const QFileInfo info(fileName);
    // A link to a missing file is refused below: QSettings would read it as
    // empty and its first save would make the file the link leads to.
    const bool dangling = info.isSymLink() && !info.exists();
    const QString absolute = QDir::cleanPath(info.absoluteFilePath());
    RefusedFile refusal;
    if (findRefusal(absolute, &refusal)) {
        d->file->refused = true;
        d->file->refusal = refusal.status;
        d->file->fileName = absolute;
        return;
    }
    removeStaleLock(absolute);
    refusal.fileName = absolute;
    const QString odd = info.exists() ? notAFileReason(info) : QString();
    if (!odd.isEmpty()) {
        // Only a regular file is read: a device would never end, a FIFO
        // would block the reader until someone writes to it, and a folder is
        // no settings file at all. Nothing is opened, nothing written.
        refusal.status = QSettings::AccessError;
        refusal.reason = odd;
    } else if (const QString cannot = info.exists() || dangling ? QString() : creationFailure(absolute);
               !cannot.isEmpty()) {
        // A first run on storage that cannot hold the file: its saves would
        // all fail, so the run keeps to the defaults in memory.
        refusal.status = QSettings::AccessError;
        refusal.reason = QStringLiteral("it does not exist and cannot be created (%1)").arg(cannot);
    } else if (dangling) {
        refusal.status = QSettings::AccessError;
        refusal.reason = QStringLiteral("it is a link to a missing file");
    } else if (linksOutOfFolder(absolute)) {
        // A save would replace whatever the link leads to.
        refusal.status = QSettings::AccessError;
        refusal.reason = QStringLiteral("it is a link that leads out of its folder");
    } else {
        // The INI format through a reader that refuses what it cannot read
        // and a writer that leaves the old file whole on a full disk.
        Ini::takeReadFailure(); // left by an earlier read on this thread
        auto settings = Ini::openSettings(fileName);
        // The reader's own reason where QSettings' status says too little
        // (a file in UTF-16 is "not a settings file" to it).
        const QString readFailure = Ini::takeReadFailure();
        if (settings->status() == QSettings::NoError) {
            forgetRefusal(absolute);
            d->file->settings = std::move(settings);
            return;
        }
        refusal.status = settings->status();
        refusal.reason = readFailure.isEmpty() ? refusalText(info, refusal.status) : readFailure;
    }
    refusal.size = info.size();
    refusal.modified = info.lastModified();
    d->file->refused = true;
    d->file->refusal = refusal.status;
    d->file->fileName = absolute;
    if (keepRefusal(refusal))
        CLOG(ERROR, "core") << "FAILED to read the settings" << qUtf8Printable(absolute) << ":"
                            << qUtf8Printable(refusal.reason)
                            << "- running on defaults; the file is left as it is";
}

Settings::Settings(const Settings& other) = default;

Settings& Settings::operator=(const Settings& other)
{
    if (other.d != d) {
        writeChanges(*d);
        d = other.d;
    }
    return *this;
}

Settings::~Settings()
{
    writeChanges(*d);
}

bool Settings::isValid() const
{
    return d->file->settings != nullptr || d->file->refused;
}

bool Settings::isReadOnly() const
{
    return d->readOnly;
}

QString Settings::root() const
{
    return d->root;
}

QSettings::Status Settings::status() const
{
    QMutexLocker lock(&d->file->mutex);
    if (d->file->refused)
        return d->file->refusal;
    if (d->file->writeError != QSettings::NoError)
        return d->file->writeError;
    return isValid() ? d->file->settings->status() : QSettings::NoError;
}

QString Settings::fileName() const
{
    QMutexLocker lock(&d->file->mutex);
    if (d->file->refused)
        return d->file->fileName;
    return isValid() ? d->file->settings->fileName() : QString();
}

void Settings::sync()
{
    QMutexLocker lock(&d->file->mutex);
    lastWriteFailed = false;
    lastWriteFailure.clear();
    if (!isValid() || d->readOnly)
        return;
    // Failed changes stay marked, so the handle's release tries once more.
    if (syncFile(*d->file))
        d->changed = false;
}

bool Settings::contains(const QString& key) const
{
    QMutexLocker lock(&d->file->mutex);
    const QString k = cleanKey(key);
    if (k.isEmpty() || !isValid())
        return false;
    if (d->file->refused)
        return d->file->memory.contains(makeRootedKey(k));
    if (d->file->held.contains(makeRootedKey(k)))
        return true;
    return guarded<bool>([&] { return d->file->settings->contains(makeRootedKey(k)); }, false);
}

QVariant Settings::value(const QString& key, const QVariant& defaultValue) const
{
    QMutexLocker lock(&d->file->mutex);
    const QString k = cleanKey(key);
    if (k.isEmpty() || !isValid())
        return defaultValue;
    const QString rooted = makeRootedKey(k);
    if (d->file->refused) {
        // Shipped defaults are held as stored (see useShippedDefaults()).
        QString error;
        const QVariant value = Ini::resolved(d->file->memory.value(rooted, defaultValue), &error);
        return error.isEmpty() ? value : defaultValue;
    }
    const auto held = d->file->held.constFind(rooted);
    if (held != d->file->held.cend())
        return *held;
    return guarded<QVariant>(
        [&] {
            // A value of a type not known when the file was read is read
            // now, once whoever stored it has registered the type.
            QString error;
            const QVariant value = Ini::resolved(d->file->settings->value(rooted, defaultValue), &error);
            if (error.isEmpty())
                return value;
            CLOG(WARNING, "core") << "settings" << qUtf8Printable(d->file->settings->fileName()) << ": the value of"
                                  << qUtf8Printable(rooted) << "cannot be read (" << qUtf8Printable(error) << ")";
            return defaultValue;
        },
        defaultValue);
}

void Settings::setValue(const QString& key, const QVariant& value)
{
    QMutexLocker lock(&d->file->mutex);
    if (!isValid() || d->readOnly)
        return;
    const QString k = cleanKey(key);
    if (k.isEmpty())
        return;
    const QString rooted = makeRootedKey(k);
    if (isProtected(rooted))
        return;
    dropHeld(*d->file, rooted);
    if (d->file->refused)
        d->file->memory.insert(rooted, value);
    else if (holdsAlready(*d->file->settings, rooted, value))
        return;
    else
        d->file->settings->setValue(rooted, value);
    d->changed = true;
    ++d->file->changes;
}

void Settings::setStartupValue(const QString& key, const QVariant& value)
{
    QMutexLocker lock(&d->file->mutex);
    if (!isValid() || d->readOnly || d->file->refused) {
        setValue(key, value);
        return;
    }
    const QString k = cleanKey(key);
    if (k.isEmpty())
        return;
    const QString rooted = makeRootedKey(k);
    if (isProtected(rooted))
        return;
    // A start on read-only storage works it out as every start does; a
    // save would only fail.
    if (!holdsAlready(*d->file->settings, rooted, value) && !storageTakesWrites(d->file->settings->fileName())) {
        d->file->held.insert(rooted, value);
        return;
    }
    setValue(key, value);
}

void Settings::setProtectedValue(const QString& key, const QVariant& value)
{
    QMutexLocker lock(&d->file->mutex);
    const QString k = cleanKey(key);
    if (k.isEmpty() || d->readOnly || !isValid())
        return;
    const QString rooted = makeRootedKey(k);
    if (!isProtected(rooted))
        return;
    dropHeld(*d->file, rooted);
    if (d->file->refused)
        d->file->memory.insert(rooted, value);
    else if (holdsAlready(*d->file->settings, rooted, value))
        return;
    else
        d->file->settings->setValue(rooted, value);
    d->changed = true;
    ++d->file->changes;
}

void Settings::remove(const QString& key)
{
    QMutexLocker lock(&d->file->mutex);
    const QString k = cleanKey(key);
    if (k.isEmpty() || d->readOnly || !isValid())
        return;
    const QString rooted = makeRootedKey(k);
    if (isProtected(rooted))
        return;
    if (d->file->refused) {
        for (auto it = d->file->memory.begin(); it != d->file->memory.end();)
            it = liesBelow(it.key(), rooted) ? d->file->memory.erase(it) : std::next(it);
    } else {
        dropHeld(*d->file, rooted);
        d->file->settings->remove(rooted);
    }
    d->changed = true;
    ++d->file->changes;
}

void Settings::clear()
{
    QMutexLocker lock(&d->file->mutex);
    if (!isValid() || d->readOnly)
        return;
    const QStringList all = keys();
    for (const QString& key : all)
        remove(key);
}

QStringList Settings::keys() const
{
    QMutexLocker lock(&d->file->mutex);
    if (!isValid())
        return QStringList();
    if (d->file->refused) {
        QStringList result;
        const int skip = d->root.isEmpty() ? 0 : d->root.size() + 1;
        for (auto it = d->file->memory.cbegin(); it != d->file->memory.cend(); ++it) {
            if (it.key() != d->root && liesBelow(it.key(), d->root))
                result.append(it.key().mid(skip));
        }
        return result;
    }
    QSettings* file = d->file->settings.get();
    QStringList result;
    if (d->root.isEmpty()) {
        result = guarded<QStringList>([file] { return file->allKeys(); }, QStringList());
    } else {
        file->beginGroup(d->root);
        result = guarded<QStringList>([file] { return file->allKeys(); }, QStringList());
        file->endGroup();
    }
    const int skip = d->root.isEmpty() ? 0 : d->root.size() + 1;
    for (auto it = d->file->held.cbegin(); it != d->file->held.cend(); ++it) {
        if (it.key() != d->root && liesBelow(it.key(), d->root) && !result.contains(it.key().mid(skip)))
            result.append(it.key().mid(skip));
    }
    return result;
}

QStringList Settings::allKeys() const
{
    return keys();
}

void Settings::protect(const QString& key)
{
    QMutexLocker lock(&d->file->mutex);
    const QString k = cleanKey(key);
    if (k.isEmpty() || d->readOnly)
        return;
    d->protectedKeys.insert(makeRootedKey(k));
}

bool Settings::isProtected(const QString& fileKey) const
{
    QMutexLocker lock(&d->file->mutex);
    for (const QString& prefix : qAsConst(d->protectedKeys)) {
        if (fileKey.startsWith(prefix))
            return true;
    }
    return false;
}

Settings Settings::rootedAt(const QString& path) const
{
    QMutexLocker lock(&d->file->mutex);
    Settings result = clone();
    result.setRoot(d->root + QLatin1Char('/') + cleanKey(path));
    return result;
}

Settings Settings::toReadOnly() const
{
    Settings result = clone();
    result.setReadOnly(true);
    return result;
}

QString Settings::cleanKey(const QString& key) const
{
    return Ini::normalizedKey(key);
}

QString Settings::makeRootedKey(const QString& key) const
{
    return d->root.isEmpty() ? key : d->root + QLatin1Char('/') + key;
}

void Settings::setRoot(const QString& root)
{
    QMutexLocker lock(&d->file->mutex);
    d->root = cleanKey(root);
}

void Settings::setReadOnly(bool readOnly)
{
    d->readOnly = readOnly;
}

Settings Settings::clone() const
{
    QMutexLocker lock(&d->file->mutex);
    Settings result;
    result.d = new SettingsData(*d);
    result.d->changed = false;
    return result;
}

QList<SettingsRefusal> refusedSettingsFiles()
{
    RefusedFiles& refused = refusedFiles();
    QMutexLocker lock(&refused.mutex);
    QList<SettingsRefusal> result;
    for (const RefusedFile& file : qAsConst(refused.files))
        result.append(SettingsRefusal{file.fileName, file.reason});
    return result;
}

QString settingsRefusalReason(const Settings& settings)
{
    // A refused handle names its file absolutely and reports the refusal
    // as its status; a readable one reports no error until it writes.
    if (!settings.isValid() || settings.status() == QSettings::NoError)
        return QString();
    const QString fileName = settings.fileName();
    RefusedFiles& refused = refusedFiles();
    QMutexLocker lock(&refused.mutex);
    for (const RefusedFile& file : qAsConst(refused.files)) {
        if (file.fileName == fileName)
            return file.reason;
    }
    return QString();
}

bool useShippedDefaults(Settings& settings, const QString& defaultsFile)
{
    if (settingsRefusalReason(settings).isEmpty())
        return false;
    // Read as stored: a value of a type its plug-in has not registered yet
    // is read as that type when it is asked for. Nothing writes the shipped
    // file, which is never changed here.
    const QFileInfo info(defaultsFile);
    QSettings shipped(defaultsFile, Ini::settingsFormat());
    const bool read = info.isFile() && shipped.status() == QSettings::NoError;
    const QStringList keys = read ? guarded<QStringList>([&shipped] { return shipped.allKeys(); }, QStringList())
                                  : QStringList();
    if (keys.isEmpty()) {
        CLOG(ERROR, "core") << "FAILED to read the shipped defaults" << qUtf8Printable(defaultsFile) << "for"
                            << qUtf8Printable(settings.fileName());
        return false;
    }
    // What the handle holds already (the loader's keys) stays.
    for (const QString& key : keys) {
        if (!settings.contains(key))
            settings.setValue(key, guarded<QVariant>([&] { return shipped.value(key); }, QVariant()));
    }
    CLOG(INFO, "core") << "settings" << qUtf8Printable(settings.fileName()) << ": running on the shipped defaults"
                       << qUtf8Printable(defaultsFile);
    return true;
}

bool syncSettings(Settings& settings, QString* reason)
{
    settings.sync();
    if (reason)
        *reason = lastWriteFailed ? lastWriteFailure : QString();
    return !lastWriteFailed;
}

QString settingsStatusText(QSettings::Status status)
{
    switch (status) {
    case QSettings::AccessError:
        return QStringLiteral("it cannot be read or written");
    case QSettings::FormatError:
        return QStringLiteral("it is not a settings file");
    case QSettings::NoError:
        break;
    }
    return QStringLiteral("no error");
}

} // namespace Corvane
