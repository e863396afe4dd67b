#include "corvane/lib/application/CorvaneApplication.h"

#include "corvane/lib/applet/AbstractApplet.h"
#include "corvane/lib/application/AbstractAppletSorter.h"
#include "corvane/lib/core/ApplicationResources.h"
#include "corvane/lib/core/ConfigurationFile.h"
#include "corvane/lib/core/CorvaneEvent.h"
#include "corvane/lib/core/IniCodec.h"
#include "corvane/lib/core/SettingsFiles.h"
#include "corvane/lib/core/Log.h"
#include "corvane/lib/core/SystemPath.h"
#include "corvane/lib/core/plugin/AppletFactoryManager.h"
#include "corvane/lib/core/plugin/IAppletFactory.h"
#include "corvane/lib/core/serializer/SerializerFactoryManager.h"
#include "corvane/lib/device/AbstractDevice.h"
#include "corvane/lib/device/InstalledDevices.h"
#include "corvane/lib/platform/AbstractPlatform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QPair>
#include <QPointer>

#include <exception>

namespace Corvane {

namespace {

// Larger blacklist files are refused rather than read into memory.
constexpr qint64 MaxBlacklistBytes = 1024 * 1024;

QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Absolute against the working directory and without "." or ".." segments,
// doubled or trailing separators. An empty path names nothing and stays empty.
QString absoluteCleanPath(const QString& path)
{
    if (path.isEmpty())
        return path;
    return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

// The canonical path of an existing file; "" for a missing one.
QString canonicalFilePath(const QString& path)
{
    if (path.isEmpty())
        return path;
    return QFileInfo(path).canonicalFilePath();
}

// The command line as the program was given it: Qt removes the options it
// takes for itself from argv before the application can read them.
QStringList& givenArguments()
{
    static QStringList arguments;
    return arguments;
}

const QStringList& valueOptions()
{
    static const QStringList options = {
        QStringLiteral("--devices"),          QStringLiteral("--applets"),
        QStringLiteral("--platform"),         QStringLiteral("--settings"),
        QStringLiteral("--translations"),     QStringLiteral("--styles"),
        QStringLiteral("--applet-blacklist"), QStringLiteral("--device-blacklist"),
        QStringLiteral("--log-conf"),
    };
    return options;
}

} // namespace

// Qt reads "--platform <name>" as the name of its platform plug-in and ends
// the process when there is no plug-in of that name; the application's
// option of that name (the product platform) is kept from Qt. The walk
// follows the application's own grammar, so an option's value is never
// taken for an option. Qt's "-platform" stays Qt's.
int& CorvaneApplication::withoutPlatformOption(int& argc, char** argv)
{
    QStringList& given = givenArguments();
    given.clear();
    for (int i = 0; i < argc; ++i)
        given.append(QString::fromLocal8Bit(argv[i]));

    int kept = 0;
    int i = 0;
    while (i < argc) {
        const QString text = given.at(i);
        if (text == QLatin1String("--platform")) {
            i += 2;
            continue;
        }
        const int length = valueOptions().contains(text) && i + 1 < argc ? 2 : 1;
        for (int k = 0; k < length; ++k)
            argv[kept++] = argv[i++];
    }
    for (int k = kept; k < argc; ++k)
        argv[k] = nullptr;
    argc = kept;
    return argc;
}

CorvaneApplication::CorvaneApplication(int& argc, char** argv)
    : QApplication(withoutPlatformOption(argc, argv), argv)
    , m_serializerFactories(new SerializerFactoryManager(this))
    , m_appletFactories(new AppletFactoryManager(this))
    , m_resources(new ApplicationResources(this))
{
    initialize();
}

CorvaneApplication::~CorvaneApplication() = default;

void CorvaneApplication::initialize()
{
    CorvaneEvent::registerTypes();
    SerializerFactoryManager::setApplicationRegistryLookup(&CorvaneApplication::serializerFactories);
    ApplicationResources::setApplicationLookup([]() -> ApplicationResources* {
        auto* application = qobject_cast<CorvaneApplication*>(QCoreApplication::instance());
        return application ? application->resources() : nullptr;
    });
    InstalledDevices::setLookup([]() -> QList<AbstractDevice*> {
        auto* application = qobject_cast<CorvaneApplication*>(QCoreApplication::instance());
        return application ? application->devices() : QList<AbstractDevice*>();
    });
    // The applet signals carry the pointer; queued receivers need its type.
    qRegisterMetaType<AbstractApplet*>("Corvane::AbstractApplet*");
    qRegisterMetaType<AbstractDevice*>("Corvane::AbstractDevice*");

    m_devicesDirectory = systemPath(QStringLiteral("/usr/lib/tessary/devices"));
    m_appletsDirectory = systemPath(QStringLiteral("/usr/lib/tessary/applets"));
    m_platformName = QStringLiteral("corvane");
    m_settingsFile = systemPath(QStringLiteral("/etc/tessary/tessaryapp.settings"));
    m_translationsDirectory = QStringLiteral("translations");
    m_stylesDirectory = systemPath(QStringLiteral("/usr/share/tessary/styles"));
    m_appletBlacklistFile = systemPath(QStringLiteral("/etc/tessary/applet.blacklist"));
    m_deviceBlacklistFile = systemPath(QStringLiteral("/etc/tessary/device.blacklist"));
    m_loggingConfigurationFile = systemPath(QStringLiteral("/etc/tessary/logging.conf"));

    parseArguments(givenArguments());

    m_devicesDirectory = absoluteCleanPath(m_devicesDirectory);
    m_appletsDirectory = absoluteCleanPath(m_appletsDirectory);
    m_settingsFile = absoluteCleanPath(m_settingsFile);
    m_translationsDirectory = absoluteCleanPath(m_translationsDirectory);
    m_stylesDirectory = absoluteCleanPath(m_stylesDirectory);
    m_appletBlacklistFile = canonicalFilePath(m_appletBlacklistFile);
    m_deviceBlacklistFile = canonicalFilePath(m_deviceBlacklistFile);
    const QString namedLoggingConfiguration = absoluteCleanPath(m_loggingConfigurationFile);
    m_loggingConfigurationFile = canonicalFilePath(m_loggingConfigurationFile);

    // Loggers are not made on first use: every one is defined (with
    // automatic spacing) before anything logs, by the configuration file,
    // which makes each with its own configuration, or with the built-in one.
    // A named file that does not exist is tried as well, so that running on
    // the built-in configuration by mistake is reported like a broken file;
    // only "--log-conf" as the last argument switches logging set-up off.
    const QString loggingFile =
        m_loggingConfigurationFile.isEmpty() ? namedLoggingConfiguration : m_loggingConfigurationFile;
    if (loggingFile.isEmpty()) {
        Log::registerLoggers();
    } else {
        QString error;
        if (!Log::configure(loggingFile, &error))
            CLOG(WARNING, "core") << "FAILED to configure logging from" << qUtf8Printable(loggingFile)
                                  << ":" << qUtf8Printable(error);
    }

    openSystemSettings(m_settingsFile);
    {
        QMutexLocker lock(&m_settingsMutex);
        // Written only when they differ from what the file holds: a start
        // with the same options leaves the file as it is, unwritten.
        const QPair<QString, QString> keys[] = {
            {QStringLiteral("devices/path"), m_devicesDirectory},
            {QStringLiteral("applets/path"), m_appletsDirectory},
            {QStringLiteral("platform/name"), m_platformName.toLower()},
        };
        bool changed = false;
        for (const auto& key : keys) {
            const QVariant stored = m_settings.value(key.first);
            if (stored.isValid() && stored.toString() == key.second)
                continue;
            // Written at every start where the storage takes it; held for
            // the run on read-only storage.
            m_settings.setStartupValue(key.first, key.second);
            changed = true;
        }
        if (changed)
            m_settings.sync();
    }

    m_appletFactories->addSuffix(QStringLiteral("applet"));
    m_appletFactories->setDirectory(m_appletsDirectory);
    m_appletFactories->addSupportedTarget(QStringLiteral("corvane"));
    m_appletFactories->setSystemSettings(settings());

    if (!m_appletBlacklistFile.isEmpty())
        setAppletBlacklist(createBlacklistFromFile(m_appletBlacklistFile));

    m_loggingRepository = el::Helpers::storage();
}

void CorvaneApplication::parseArguments(QStringList arguments)
{
    while (!arguments.isEmpty()) {
        const QString option = arguments.takeFirst();
        const bool hasValue = !arguments.isEmpty();
        const QString value = hasValue ? arguments.takeFirst() : QString();
        QString* target = nullptr;
        bool switchesOff = false;
        if (option == QLatin1String("--devices"))
            target = &m_devicesDirectory;
        else if (option == QLatin1String("--applets"))
            target = &m_appletsDirectory;
        else if (option == QLatin1String("--platform"))
            target = &m_platformName;
        else if (option == QLatin1String("--settings"))
            target = &m_settingsFile;
        else if (option == QLatin1String("--translations"))
            target = &m_translationsDirectory;
        else if (option == QLatin1String("--styles"))
            target = &m_stylesDirectory;
        else if (option == QLatin1String("--applet-blacklist"))
            target = &m_appletBlacklistFile, switchesOff = true;
        else if (option == QLatin1String("--device-blacklist"))
            target = &m_deviceBlacklistFile, switchesOff = true;
        else if (option == QLatin1String("--log-conf"))
            target = &m_loggingConfigurationFile, switchesOff = true;

        if (!target) {
            // Not one of ours: only the text itself is dropped, the one
            // after it is examined next.
            if (hasValue)
                arguments.prepend(value);
            continue;
        }
        if (hasValue)
            *target = value;
        else if (switchesOff)
            target->clear();
    }
}

void CorvaneApplication::openSystemSettings(const QString& fileName)
{
    const bool existed = QFileInfo::exists(fileName);
    Settings settings(fileName);
    if (!settings.isValid()) {
        // The handle refuses a file that is no regular file (a FIFO would
        // block any reader), so nothing is written over it; the application
        // runs on built-in values.
        CLOG(ERROR, "core") << "FAILED to open the system settings" << qUtf8Printable(quoted(fileName)) << ":"
                            << "no regular file - running without system settings";
    } else if (!settingsRefusalReason(settings).isEmpty()) {
        // The handle's own refusal: a second reader would find the file
        // empty, as QSettings remembers the failed read.
        CLOG(ERROR, "core") << "FAILED to open the system settings" << qUtf8Printable(quoted(fileName)) << ":"
                            << qUtf8Printable(settingsRefusalReason(settings))
                            << "- running on defaults; the file is left as it is";
    } else if (!existed) {
        CLOG(INFO, "core") << "system settings" << qUtf8Printable(quoted(fileName)) << "do not exist yet; they are created";
    }
    QMutexLocker lock(&m_settingsMutex);
    m_settings = settings;
}

Settings CorvaneApplication::settings() const
{
    QMutexLocker lock(&m_settingsMutex);
    return m_settings;
}

QList<AbstractDevice*> CorvaneApplication::devices() const
{
    QMutexLocker lock(&m_platformMutex);
    return m_platform ? m_platform->devices() : QList<AbstractDevice*>();
}

QList<AbstractApplet*> CorvaneApplication::applets() const
{
    QMutexLocker lock(&m_appletMutex);
    return m_applets;
}

AbstractPlatform* CorvaneApplication::platform() const
{
    QMutexLocker lock(&m_platformMutex);
    return m_platform;
}

void CorvaneApplication::setPlatform(AbstractPlatform* platform)
{
    QMutexLocker lock(&m_platformMutex);
    if (m_platform || !platform)
        return;
    m_platform = platform;
    if (!m_deviceBlacklistFile.isEmpty() && QFileInfo::exists(m_deviceBlacklistFile))
        platform->setDeviceBlacklist(createBlacklistFromFile(m_deviceBlacklistFile));
    platform->setDeviceDirectory(m_devicesDirectory);
    connect(platform, &AbstractPlatform::deviceInstalled, this, &CorvaneApplication::handleDeviceInstalled);
    connect(platform, &AbstractPlatform::deviceUninstalled, this, &CorvaneApplication::handleDeviceUninstalled);
}

void CorvaneApplication::setAppletSorter(AbstractAppletSorter* sorter)
{
    QMutexLocker lock(&m_platformMutex);
    if (!m_appletSorter)
        m_appletSorter = sorter;
}

ApplicationResources* CorvaneApplication::resources() const
{
    return m_resources;
}

SerializerFactoryManager* CorvaneApplication::serializerFactories()
{
    auto* application = qobject_cast<CorvaneApplication*>(QCoreApplication::instance());
    if (!application)
        return nullptr;
    QMutexLocker lock(&application->m_serializerMutex);
    if (!application->m_serializerFactories)
        application->m_serializerFactories = new SerializerFactoryManager(application);
    return application->m_serializerFactories;
}

AppletFactoryManager* CorvaneApplication::appletFactoryManager() const
{
    return m_appletFactories;
}

QString CorvaneApplication::location(CorvaneLocation location) const
{
    switch (location) {
    case AppletsLocation:
        return m_appletFactories->directory();
    case DevicesLocation:
        return m_devicesDirectory;
    case TranslationsLocation:
        return m_translationsDirectory;
    case StylesLocation:
        return m_stylesDirectory;
    }
    return QString();
}

el::base::type::StoragePointer CorvaneApplication::sharedLoggingRepository()
{
    auto* application = qobject_cast<CorvaneApplication*>(QCoreApplication::instance());
    return application ? application->m_loggingRepository : el::base::type::StoragePointer();
}

QStringList CorvaneApplication::createBlacklistFromFile(const QString& fileName) const
{
    QStringList lines;
    QByteArray content;
    QString error;
    if (!readConfigurationFile(fileName, &content, &error, MaxBlacklistBytes)) {
        const QFileInfo info(fileName);
        if (info.exists() || info.isSymLink())
            CLOG(WARNING, "core") << "FAILED to read the blacklist" << qUtf8Printable(quoted(fileName)) << ":"
                                  << qUtf8Printable(error) << "- no entries taken from it";
        return lines;
    }
    QList<QByteArray> rawLines = content.split('\n');
    // What follows the last line break is a line only when it holds something.
    if (rawLines.last().isEmpty())
        rawLines.removeLast();
    for (const QByteArray& raw : qAsConst(rawLines)) {
        QByteArray line = raw.trimmed();
        const int zero = line.indexOf('\0');
        if (zero >= 0)
            line.truncate(zero);
        if (line.startsWith('#'))
            continue;
        lines.append(QString::fromUtf8(line));
    }
    return lines;
}

void CorvaneApplication::setAppletBlacklist(const QStringList& lines)
{
    QStringList ignored;
    const QList<FactoryManager::Filter> filters =
        FactoryManager::filtersFromLines(lines, QStringLiteral("name"), &ignored);
    for (const QString& line : qAsConst(ignored))
        CLOG(WARNING, "core") << "applet blacklist: ignored line" << qUtf8Printable(quoted(line))
                              << ": expected \"name\" or \"variable = value\"";
    m_appletFactories->setFilters(filters);
}

QStringList CorvaneApplication::appletBlacklist() const
{
    QStringList lines;
    const QList<QPair<QString, QString>> filters = m_appletFactories->filters();
    for (const auto& filter : filters) {
        if (filter.first == QLatin1String("name"))
            lines.append(filter.second);
        else
            lines.append(filter.first + QStringLiteral(" = ") + filter.second);
    }
    return lines;
}

bool CorvaneApplication::isSystemAppletInstalled() const
{
    const QList<AbstractApplet*> installed = applets();
    for (const AbstractApplet* applet : installed) {
        if (applet->name() == QLatin1String("system"))
            return true;
    }
    return false;
}

// --- Applet installation -----------------------------------------------------

QStringList CorvaneApplication::installedInterfaces() const
{
    QMutexLocker lock(&m_platformMutex);
    return m_platform ? m_platform->installedInterfaces() : QStringList();
}

bool CorvaneApplication::isRequirementMet(const QString& pluginName, const QStringList& interfaces) const
{
    const QStringList required = m_appletFactories->requiredInterfaces(pluginName);
    for (const QString& name : required) {
        // An empty part (two blanks in a row) is a requirement no device meets.
        if (name.isEmpty() || !interfaces.contains(name))
            return false;
    }
    return true;
}

AbstractApplet* CorvaneApplication::appletOf(const QString& pluginName) const
{
    QObject* instance = m_appletFactories->plugin(pluginName);
    auto* factory = qobject_cast<IAppletFactory*>(instance);
    if (!factory) {
        CLOG(WARNING, "core") << "FAILED to take the applet of" << qUtf8Printable(quoted(pluginName))
                              << ": its plug-in offers no" << CORVANE_IAPPLETFACTORY_IID;
        return nullptr;
    }
    return factory->applet();
}

QString CorvaneApplication::pluginOf(const AbstractApplet* applet) const
{
    const QStringList loaded = m_appletFactories->loaded();
    for (const QString& name : loaded) {
        const auto* factory = qobject_cast<IAppletFactory*>(m_appletFactories->plugin(name));
        if (factory && factory->applet() == applet)
            return name;
    }
    return QString();
}

void CorvaneApplication::installApplets()
{
    CLOG(INFO, "core") << "Installing Applets...";
    QMutexLocker appletLock(&m_appletMutex);
    QMutexLocker platformLock(&m_platformMutex);

    m_appletFactories->refresh();
    const QStringList interfaces = installedInterfaces();
    const QString systemName = QStringLiteral("system");

    if (!isSystemAppletInstalled()) {
        const QStringList unloaded = m_appletFactories->unloaded();
        for (const QString& name : unloaded) {
            if (name != systemName || !isRequirementMet(name, interfaces))
                continue;
            if (!m_appletFactories->isLoaded(name) && !m_appletFactories->load(name))
                continue;
            installApplet(appletOf(name));
            break;
        }
        if (!isSystemAppletInstalled()) {
            CLOG(INFO, "core") << "no applet named" << qUtf8Printable(quoted(systemName))
                               << "is installed: no other applet is installed";
            return;
        }
    }

    const QStringList loaded = m_appletFactories->loaded();
    for (const QString& name : loaded) {
        AbstractApplet* applet = appletOf(name);
        if (applet && !applet->isInstalled() && isRequirementMet(name, interfaces))
            installApplet(applet);
    }

    const QStringList unloaded = m_appletFactories->unloaded();
    for (const QString& name : unloaded) {
        if (isRequirementMet(name, interfaces) && m_appletFactories->load(name))
            installApplet(appletOf(name));
    }
}

bool CorvaneApplication::installApplet(AbstractApplet* applet)
{
    QMutexLocker lock(&m_appletMutex);
    if (!applet || applet->isInstalled())
        return false;
    const QString name = applet->name();
    CVLOG(2, "core") << "installing applet: " << qUtf8Printable(name);

    QString failure;
    try {
        emit aboutToInstallApplet(applet);
        connectApplet(applet);
        insertApplet(applet);
        applet->install();
        emit appletInstalled(applet);
        return true;
    } catch (const std::exception& e) {
        failure = QString::fromLocal8Bit(e.what());
    } catch (...) {
        failure = QStringLiteral("an exception that is no standard exception");
    }
    removeApplet(applet);
    disconnectApplet(applet);
    emit appletInstallFailed(applet);
    CLOG(WARNING, "core") << "FAILED to install applet: " << qUtf8Printable(name) << "-" << qUtf8Printable(failure);
    return false;
}

bool CorvaneApplication::uninstallApplet(AbstractApplet* applet)
{
    QMutexLocker lock(&m_appletMutex);
    if (!applet || !applet->isInstalled())
        return false;
    const QString name = applet->name();
    CLOG(DEBUG, "core") << "uninstalling applet: " << qUtf8Printable(name);
    emit aboutToUninstallApplet(applet);
    try {
        applet->uninstall();
    } catch (const std::exception& e) {
        CLOG(WARNING, "core") << "FAILED to uninstall applet: " << qUtf8Printable(name) << "-" << e.what();
        return false;
    } catch (...) {
        CLOG(WARNING, "core") << "FAILED to uninstall applet: " << qUtf8Printable(name)
                              << "- an exception that is no standard exception";
        return false;
    }
    removeApplet(applet);
    disconnectApplet(applet);
    emit appletUninstalled(applet);
    return true;
}

void CorvaneApplication::uninstallApplets()
{
    QMutexLocker lock(&m_appletMutex);
    CLOG(INFO, "core") << "Uninstalling Applets...";
    // Pending events processed between the steps may delete applets that
    // are still to come, so each one is held through a guarded pointer,
    // with the name of the plug-in that built it, taken now: the applet's
    // own name is what its settings say (nothing, when they were not read),
    // and an applet installed without a plug-in has none to unload.
    QList<QPair<QPointer<AbstractApplet>, QString>> installed;
    for (AbstractApplet* applet : qAsConst(m_applets))
        installed.append(qMakePair(QPointer<AbstractApplet>(applet), pluginOf(applet)));
    for (const auto& entry : qAsConst(installed)) {
        if (!entry.first || !uninstallApplet(entry.first))
            continue;
        processEvents();
        if (!entry.second.isEmpty())
            m_appletFactories->unload(entry.second);
    }
    // A plug-in whose applet never got installed (its installation failed)
    // goes too: left loaded, its factory would be destroyed only as the
    // process ends, after the loggers it reports to.
    const QStringList stillLoaded = m_appletFactories->loaded();
    for (const QString& name : stillLoaded)
        m_appletFactories->unload(name);
}

void CorvaneApplication::handleDeviceInstalled(AbstractDevice*)
{
    installApplets();
}

void CorvaneApplication::handleDeviceUninstalled(AbstractDevice*)
{
    const QStringList interfaces = installedInterfaces();
    const QList<AbstractApplet*> installed = applets();
    for (AbstractApplet* applet : installed) {
        if (!isRequirementMet(applet->name(), interfaces))
            uninstallApplet(applet);
    }
}

void CorvaneApplication::connectApplet(AbstractApplet* applet)
{
    QList<QMetaObject::Connection>& connections = m_appletConnections[applet];
    if (AbstractPlatform* platform = this->platform()) {
        connections << connect(platform, &AbstractPlatform::deviceInstalled, applet, &AbstractApplet::handleDeviceInstalled)
                    << connect(platform, &AbstractPlatform::aboutToUninstallDevice, applet,
                               &AbstractApplet::handleDeviceUninstalled);
    }
    connections << connect(m_resources, &ApplicationResourcesObject::inserted, applet,
                           &AbstractApplet::handleApplicationDataInserted)
                << connect(m_resources, &ApplicationResourcesObject::removed, applet,
                           &AbstractApplet::handleApplicationDataRemoved)
                << connect(m_resources, &ApplicationResourcesObject::changed, applet,
                           &AbstractApplet::handleApplicationDataChanged)
                << connect(applet, &QObject::destroyed, this, &CorvaneApplication::forgetDestroyedApplet);
}

void CorvaneApplication::disconnectApplet(AbstractApplet* applet)
{
    const QList<QMetaObject::Connection> connections = m_appletConnections.take(applet);
    for (const QMetaObject::Connection& connection : connections)
        disconnect(connection);
}

void CorvaneApplication::insertApplet(AbstractApplet* applet)
{
    QMutexLocker lock(&m_appletMutex);
    m_applets.append(applet);
    {
        QMutexLocker platformLock(&m_platformMutex);
        if (m_appletSorter)
            m_applets = m_appletSorter->sort(m_applets);
    }
    renumberApplets();
}

void CorvaneApplication::removeApplet(AbstractApplet* applet)
{
    QMutexLocker lock(&m_appletMutex);
    m_applets.removeAll(applet);
    applet->setIndex(-1);
    renumberApplets();
}

void CorvaneApplication::renumberApplets()
{
    for (int i = 0; i < m_applets.size(); ++i)
        m_applets.at(i)->setIndex(i);
}

// An applet deleted while installed (its factory went) leaves the list
// without being touched again.
void CorvaneApplication::forgetDestroyedApplet(QObject* object)
{
    QMutexLocker lock(&m_appletMutex);
    // Only the QObject part is left: compare addresses, call nothing on it.
    AbstractApplet* gone = nullptr;
    for (AbstractApplet* applet : qAsConst(m_applets)) {
        if (static_cast<QObject*>(applet) == object)
            gone = applet;
    }
    if (!gone)
        return;
    CLOG(WARNING, "core") << "an installed applet was deleted without being uninstalled; it leaves the applet list";
    m_applets.removeAll(gone);
    m_appletConnections.remove(gone);
    renumberApplets();
}

} // namespace Corvane
