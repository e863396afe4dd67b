#pragma once
// Thread: GUI thread; every public operation holds the registry's mutex.

#include "corvane/CorvaneExport.h"

#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QStringList>

class QFileSystemWatcher;
class QPluginLoader;

namespace Corvane {

class ISerializerFactory;

/**
 * The registry of serializer plug-ins: watches plug-in directories, loads
 * every library named "*.so" found there, and files each plug-in's factory
 * under the format types (file suffixes) it serves, highest priority first.
 * Plug-ins whose files disappear are unloaded. Factories belong to their
 * plug-ins; the registry never deletes one, and destroying it unloads nothing.
 */
class CORVANE_EXPORT SerializerFactoryManager : public QObject
{
    Q_OBJECT

public:
    explicit SerializerFactoryManager(QObject* parent = nullptr);
    ~SerializerFactoryManager() override;

    void addPluginDirectory(const QString& path);
    void removePluginDirectory(const QString& path);
    QStringList pluginDirectories() const;

    /// Every format type ever filed, ascending (also those whose last factory went).
    QStringList formatTypes() const;
    /// The format types once per factory whose objectType() is @p objectType.
    QStringList formatTypes(const QString& objectType) const;
    /// The format type's factories, highest priority first (a copy).
    QList<ISerializerFactory*> factories(const QString& formatType) const;

    /// The registry of the running application, through the lookup the
    /// application object installs when it is built; null without one.
    static SerializerFactoryManager* applicationRegistry();
    using RegistryLookup = SerializerFactoryManager* (*)();
    static void setApplicationRegistryLookup(RegistryLookup lookup);

public slots:
    void refresh();
    void refresh(const QString& directoryPath);

private:
    void loadPlugin(const QString& path);
    void unloadPlugin(const QString& path);
    void insertPlugin(const QString& formatType, ISerializerFactory* factory);

    mutable QRecursiveMutex m_mutex;                    ///< guards both tables and the watcher
    QFileSystemWatcher* m_watcher;
    QMap<QString, QList<ISerializerFactory*>> m_factories; ///< format type -> factories
    QMap<QString, QPluginLoader*> m_loaders;               ///< library path -> its loader
};

} // namespace Corvane
