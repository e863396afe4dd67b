#include "corvane/lib/core/Settings.h"
#include "corvane/lib/core/Settings_p.h"

#include "corvane/lib/core/Easylogging.h"
#include "corvane/lib/core/IniCodec.h"

#include <QFileInfo>
#include <QMutexLocker>

#include <exception>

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
    if (data.file->settings)
        guarded<bool>([&data] { Ini::sync(*data.file->settings); return true; }, false);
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
    // Only a regular file is read: a device would never end, a FIFO would
    // block the reader until someone writes to it.
    const QFileInfo info(fileName);
    if (info.exists() && !info.isFile() && !info.isDir())
        return;
    // The INI format through a reader that refuses what it cannot read and
    // a writer that leaves the old file whole on a full disk.
    auto settings = std::make_unique<QSettings>(fileName, Ini::settingsFormat());
    if (settings->status() == QSettings::NoError)
        d->file->settings = std::move(settings);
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
    return d->file->settings != nullptr;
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
    return isValid() ? d->file->settings->status() : QSettings::NoError;
}

QString Settings::fileName() const
{
    QMutexLocker lock(&d->file->mutex);
    return isValid() ? d->file->settings->fileName() : QString();
}

void Settings::sync()
{
    QMutexLocker lock(&d->file->mutex);
    if (isValid() && !d->readOnly) {
        guarded<bool>([this] { Ini::sync(*d->file->settings); return true; }, false);
        d->changed = false;
    }
}

bool Settings::contains(const QString& key) const
{
    QMutexLocker lock(&d->file->mutex);
    const QString k = cleanKey(key);
    if (k.isEmpty() || !isValid())
        return false;
    return guarded<bool>([&] { return d->file->settings->contains(makeRootedKey(k)); }, false);
}

QVariant Settings::value(const QString& key, const QVariant& defaultValue) const
{
    QMutexLocker lock(&d->file->mutex);
    const QString k = cleanKey(key);
    if (k.isEmpty() || !isValid())
        return defaultValue;
    const QString rooted = makeRootedKey(k);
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
    d->file->settings->setValue(rooted, value);
    d->changed = true;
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
    d->file->settings->setValue(rooted, value);
    d->changed = true;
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
    d->file->settings->remove(rooted);
    d->changed = true;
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
    QSettings* file = d->file->settings.get();
    if (d->root.isEmpty())
        return guarded<QStringList>([file] { return file->allKeys(); }, QStringList());
    file->beginGroup(d->root);
    const QStringList result = guarded<QStringList>([file] { return file->allKeys(); }, QStringList());
    file->endGroup();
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

} // namespace Corvane
