/*
 * Keeps a table of loaded libraries and a table of their factories in step with the directories
 * under watch. Adding a directory and a later change signal from the watcher lead to the same
 * scan, which loads libraries not yet recorded and then drops those whose files are gone. Loading
 * files the plug-in's factory under its format types, and unloading takes it out again before the
 * plug-in goes. These operations call one another with the mutex held, which works because it is
 * recursive.
 */
#include "corvane/lib/core/serializer/SerializerFactoryManager.h"

#include "corvane/lib/core/Log.h"
#include "corvane/lib/core/serializer/ISerializerFactory.h"

#include <QDir>
#include <atomic>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QMutexLocker>
#include <QPluginLoader>

namespace Corvane {

namespace {

// Set once by the application object; read from any thread.
std::atomic<SerializerFactoryManager::RegistryLookup> applicationLookup{nullptr};

// Gives a directory one spelling, since paths are compared as text below: with "/opt" as the
// working directory, "plugins/../plugins/" becomes "/opt/plugins". Symbolic links are not
// resolved.
QString absoluteClean(const QString& path)
{
    return QDir::cleanPath(QDir(path).absolutePath());
}

} // namespace

SerializerFactoryManager::SerializerFactoryManager(QObject* parent)
    : QObject(parent)
    , m_watcher(new QFileSystemWatcher(this))
{
    connect(m_watcher, SIGNAL(directoryChanged(QString)), this, SLOT(refresh(QString)));
}

SerializerFactoryManager::~SerializerFactoryManager() = default;

void SerializerFactoryManager::addPluginDirectory(const QString& path)
{
    QMutexLocker lock(&m_mutex);
    const QString clean = absoluteClean(path);
    const QFileInfo info(clean);
    if (!info.isDir() || !info.isReadable())
        return;
    // The watch starts before the scan, so a library that arrives while the scan runs still raises
    // a change signal instead of being missed.
    m_watcher->addPath(clean);
    refresh(clean);
}

void SerializerFactoryManager::removePluginDirectory(const QString& path)
{
    QMutexLocker lock(&m_mutex);
    const QString clean = absoluteClean(path);
    m_watcher->removePath(clean);
    // keys() gives a separate list, so unloadPlugin() can remove entries from m_loaders while the
    // loop runs.
    const QStringList recorded = m_loaders.keys();
    for (const QString& plugin : recorded) {
        if (QFileInfo(plugin).absolutePath() == clean)
            unloadPlugin(plugin);
    }
}

QStringList SerializerFactoryManager::pluginDirectories() const
{
    QMutexLocker lock(&m_mutex);
    return m_watcher->directories();
}

QStringList SerializerFactoryManager::formatTypes() const
{
    QMutexLocker lock(&m_mutex);
    return m_factories.keys();
}

QStringList SerializerFactoryManager::formatTypes(const QString& objectType) const
{
    QMutexLocker lock(&m_mutex);
    QStringList result;
    for (auto it = m_factories.constBegin(); it != m_factories.constEnd(); ++it) {
        for (ISerializerFactory* factory : it.value()) {
            if (factory->objectType() == objectType)
                result.append(it.key());
        }
    }
    return result;
}

QList<ISerializerFactory*> SerializerFactoryManager::factories(const QString& formatType) const
{
    QMutexLocker lock(&m_mutex);
    // value() gives an empty list for an unknown type without adding a key, which would otherwise
    // show up in formatTypes().
    return m_factories.value(formatType);
}

void SerializerFactoryManager::refresh()
{
    QMutexLocker lock(&m_mutex);
    const QStringList directories = m_watcher->directories();
    for (const QString& directory : directories)
        refresh(directory);
}

void SerializerFactoryManager::refresh(const QString& directoryPath)
{
    QMutexLocker lock(&m_mutex);
    const QDir directory(directoryPath);
    const QFileInfoList entries = directory.entryInfoList();
    for (const QFileInfo& entry : entries) {
        // completeSuffix() is everything after the first dot: "libfoo.so" passes, while
        // "libfoo.so.1" and "foo.1.so" do not.
        if (!entry.isFile() || !entry.isReadable() || entry.completeSuffix() != QLatin1String("so"))
            continue;
        // This string becomes the key in m_loaders, and its directory part is later compared with
        // directoryPath, so the argument has to be absolute and clean, as addPluginDirectory()
        // passes it.
        const QString path = directoryPath + QLatin1Char('/') + entry.fileName();
        if (!m_loaders.contains(path))
            loadPlugin(path);
    }
    // A directory that has vanished lists no entries above, and its recorded plug-ins are then
    // unloaded here.
    const QStringList recorded = m_loaders.keys();
    for (const QString& plugin : recorded) {
        const QFileInfo info(plugin);
        if (info.absolutePath() == directoryPath && !info.exists())
            unloadPlugin(plugin);
    }
}

void SerializerFactoryManager::loadPlugin(const QString& path)
{
    auto* loader = new QPluginLoader(path, this);
    loader->setLoadHints(QLibrary::PreventUnloadHint);
    CLOG(TRACE, "core-serializer") << " pluginPath =" << path;

    // A plug-in library that carries the logging library's start-up code may
    // replace the storage in force when it loads; put the process's one back.
    const el::base::type::StoragePointer storage = el::Helpers::storage();
    const bool loaded = loader->load();
    // Runs before the result is checked, so the storage is back in force after a failed load too.
    el::Helpers::setStorage(storage);
    if (!loaded) {
        CLOG(ERROR, "core-serializer") << "FAILED to load serializer factory plugin" << path << " - "
                                       << loader->errorString();
        delete loader;
        return;
    }

    ISerializerFactory* factory = qobject_cast<ISerializerFactory*>(loader->instance());
    CLOG(DEBUG, "core-serializer") << "plugin =" << static_cast<void*>(factory);
    if (!factory) {
        // Tried again on every refresh of its directory.
        CLOG(WARNING, "core-serializer") << "FAILED to load serializer factory plugin" << qUtf8Printable(path)
                                         << "- it offers no" << CORVANE_SERIALIZER_FACTORY_IID;
        // Destroying a QPluginLoader does not unload its library, so unload() has to come first.
        loader->unload();
        delete loader;
        return;
    }

    if (QPluginLoader* previous = m_loaders.value(path))
        previous->deleteLater();
    m_loaders.insert(path, loader);
    const QSet<QString> types = factory->formatTypes();
    for (const QString& formatType : types) {
        CLOG(DEBUG, "core-serializer") << "formatType =" << formatType;
        insertPlugin(formatType, factory);
    }
}

void SerializerFactoryManager::unloadPlugin(const QString& path)
{
    QPluginLoader* loader = m_loaders.value(path);
    if (!loader)
        return;
    if (auto* factory = qobject_cast<ISerializerFactory*>(loader->instance())) {
        // The factory leaves the lists before unload(), which can destroy the plug-in's root
        // object and leave the pointers dangling.
        for (auto it = m_factories.begin(); it != m_factories.end(); ++it)
            it.value().removeAll(factory);
    }
    m_loaders.remove(path);
    loader->unload();
}

void SerializerFactoryManager::insertPlugin(const QString& formatType, ISerializerFactory* factory)
{
    if (formatType.isEmpty())
        return;
    QList<ISerializerFactory*>& list = m_factories[formatType];
    const int priority = factory->priority();
    int at = 0;
    // Passing equal priorities keeps the earlier plug-in ahead: a new 5 goes into 10, 5, 5, 1 at
    // index 3. Filed factories are asked again on each insert, so a priority must not change.
    while (at < list.size() && list.at(at)->priority() >= priority)
        ++at;
    list.insert(at, factory);
}

SerializerFactoryManager* SerializerFactoryManager::applicationRegistry()
{
    // Loaded once, so the pointer tested is also the pointer called.
    const RegistryLookup lookup = applicationLookup.load();
    return lookup ? lookup() : nullptr;
}

void SerializerFactoryManager::setApplicationRegistryLookup(RegistryLookup lookup)
{
    applicationLookup.store(lookup);
}

} // namespace Corvane
