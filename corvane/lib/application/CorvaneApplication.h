#pragma once
// Thread: GUI thread. The accessors may be called from any thread; each holds
// its mutex only while it copies the value out.

#include "corvane/CorvaneExport.h"
#include "corvane/lib/core/Easylogging.h"
#include "corvane/lib/core/Settings.h"

#include <QApplication>
#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QMutex>
#include <QPointer>
#include <QStringList>

namespace Corvane {

class AbstractApplet;
class AbstractAppletSorter;
class AbstractDevice;
class AbstractPlatform;
class AppletFactoryManager;
class ApplicationResources;
class SerializerFactoryManager;

/**
 * The framework's application object: the process's one Qt application.
 *
 * The constructor fixes the default paths, reads the command line (see
 * below), makes the paths absolute and clean, configures logging, opens the
 * system settings and writes "devices/path", "applets/path" and
 * "platform/name" into them, configures the applet registry and reads the
 * applet blacklist. It owns the serializer registry, the applet registry and
 * the application resources (children).
 *
 * Options (each takes the next argument; a later one wins; anything else is
 * skipped): "--devices", "--applets", "--platform", "--settings",
 * "--translations", "--styles", "--applet-blacklist", "--device-blacklist",
 * "--log-conf". As the last argument the three file options switch their
 * file off; the others keep their value. Qt never sees "--platform" and its
 * value (it would take them for its own platform plug-in option); Qt's
 * "-platform" stays Qt's.
 *
 * The platform, the applet sorter (and the product's UI controller) are
 * given once by the main program, which keeps ownership. From then on every
 * device the platform installs runs an applet install pass, and a device
 * that goes uninstalls the applets whose required interfaces went with it.
 *
 * Lock order: the applet mutex before the platform mutex.
 */
class CORVANE_EXPORT CorvaneApplication : public QApplication
{
    Q_OBJECT

public:
    // location() is asked with any number (a number no location is named
    // for gives an empty path); the fixed underlying type makes every int a
    // valid CorvaneLocation.
    enum CorvaneLocation : int {
        AppletsLocation = 0,
        DevicesLocation = 1,
        TranslationsLocation = 2,
        StylesLocation = 3,
    };
    Q_ENUM(CorvaneLocation)

    CorvaneApplication(int& argc, char** argv);
    ~CorvaneApplication() override;

    /// A copy of the system settings handle (copies share one data block).
    Settings settings() const;
    /// The platform's installed devices; empty while no platform is set.
    QList<AbstractDevice*> devices() const;
    /// The installed applets in display order.
    QList<AbstractApplet*> applets() const;
    AbstractPlatform* platform() const;
    /// Takes the platform once (null and later calls are ignored): applies
    /// the device blacklist file and the devices directory to it and connects
    /// its device signals to the applet passes. Not owned.
    void setPlatform(AbstractPlatform* platform);
    /// Takes the sorter once (null and later calls are ignored). Not owned.
    void setAppletSorter(AbstractAppletSorter* sorter);

    ApplicationResources* resources() const;
    /// The application instance's serializer registry (made again when it
    /// was deleted); null when the Qt application is no CorvaneApplication.
    static SerializerFactoryManager* serializerFactories();
    AppletFactoryManager* appletFactoryManager() const;
    /// The directory for @p location; "" for any other value.
    QString location(CorvaneLocation location) const;

    /// A new owner of the process's logging storage, for plug-in loaders;
    /// empty before the application has stored it.
    static el::base::type::StoragePointer sharedLoggingRepository();

    /**
     * The lines of a blacklist file, each trimmed and cut at its first zero
     * byte; lines starting with "#" are dropped, empty lines kept. A file
     * that cannot be read gives an empty list (logged when it exists).
     */
    QStringList createBlacklistFromFile(const QString& fileName) const;
    /// Replaces the applet registry's filters: a one-part line filters
    /// "name", a "variable = value" line that variable; other lines are
    /// ignored (and logged).
    void setAppletBlacklist(const QStringList& lines);
    QStringList appletBlacklist() const;

    /// True when an installed applet is named "system".
    bool isSystemAppletInstalled() const;

    /// The install pass: "system" first, nothing else unless it is
    /// installed; then every plug-in whose required interfaces are offered.
    void installApplets();
    bool installApplet(Corvane::AbstractApplet* applet);
    /// Uninstalls one applet; its plug-in stays loaded.
    bool uninstallApplet(Corvane::AbstractApplet* applet);
    /// Uninstalls every applet in display order and unloads its plug-in.
    void uninstallApplets();

signals:
    void aboutToInstallApplet(Corvane::AbstractApplet* applet);
    void appletInstalled(Corvane::AbstractApplet* applet);
    void appletInstallFailed(Corvane::AbstractApplet* applet);
    void aboutToUninstallApplet(Corvane::AbstractApplet* applet);
    void appletUninstalled(Corvane::AbstractApplet* applet);

public slots:
    void handleDeviceInstalled(Corvane::AbstractDevice* device);
    void handleDeviceUninstalled(Corvane::AbstractDevice* device);

private:
    static int& withoutPlatformOption(int& argc, char** argv);
    void initialize();
    void parseArguments(QStringList arguments);
    void openSystemSettings(const QString& fileName);

    QStringList installedInterfaces() const;
    bool isRequirementMet(const QString& pluginName, const QStringList& interfaces) const;
    AbstractApplet* appletOf(const QString& pluginName) const;
    QString pluginOf(const AbstractApplet* applet) const;
    void connectApplet(AbstractApplet* applet);
    void disconnectApplet(AbstractApplet* applet);
    void insertApplet(AbstractApplet* applet);
    void removeApplet(AbstractApplet* applet);
    void renumberApplets();
    void forgetDestroyedApplet(QObject* object);

    mutable QRecursiveMutex m_serializerMutex; ///< guards the serializer registry pointer
    mutable QRecursiveMutex m_platformMutex;   ///< guards the platform and the applet sorter
    mutable QRecursiveMutex m_appletMutex;     ///< guards the installed-applet list and its connections
    mutable QRecursiveMutex m_settingsMutex;   ///< guards the system settings handle

    QPointer<SerializerFactoryManager> m_serializerFactories;
    AppletFactoryManager* m_appletFactories;
    ApplicationResources* m_resources;
    QString m_devicesDirectory;
    QPointer<AbstractPlatform> m_platform;
    QList<AbstractApplet*> m_applets;
    Settings m_settings;
    AbstractAppletSorter* m_appletSorter = nullptr;
    QString m_stylesDirectory;
    QString m_translationsDirectory;
    QString m_deviceBlacklistFile;
    el::base::type::StoragePointer m_loggingRepository;

    // Start-up values that only the initialization reads.
    QString m_appletsDirectory;
    QString m_platformName;
    QString m_settingsFile;
    QString m_appletBlacklistFile;
    QString m_loggingConfigurationFile;

    // The connections the application made to each installed applet; only
    // these are cut when the applet leaves, so the applet's own connections
    // (to its UI root, for one) survive an uninstall and a later install.
    QHash<AbstractApplet*, QList<QMetaObject::Connection>> m_appletConnections;
};

} // namespace Corvane
