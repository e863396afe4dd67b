#include "corvane/lib/platform/AbstractPlatform.h"

#include "corvane/lib/core/Log.h"
#include "corvane/lib/core/plugin/DeviceFactoryManager.h"
#include "corvane/lib/device/AbstractDevice.h"

#include <exception>

namespace Corvane {

AbstractPlatform::AbstractPlatform(const Settings& settings, QObject* parent)
    : QObject(parent)
    , m_deviceFactories(new DeviceFactoryManager(this))
    , m_settings(settings)
{
    m_settings.protect(QStringLiteral("name"));
    m_deviceFactories->addSuffix(QStringLiteral("device"));
    m_deviceFactories->addPlatform(name());
    m_deviceFactories->setSystemSettings(m_settings);
    connect(m_deviceFactories, &FactoryManager::messageReceived, this, &AbstractPlatform::messagePosted);
    qRegisterMetaType<AbstractDevice*>("Corvane::AbstractDevice*");
}

AbstractPlatform::~AbstractPlatform() = default;

QString AbstractPlatform::name() const
{
    return m_settings.value(QStringLiteral("name")).toString();
}

Settings AbstractPlatform::settings() const
{
    return m_settings;
}

DeviceFactoryManager* AbstractPlatform::deviceFactoryManager() const
{
    return m_deviceFactories;
}

void AbstractPlatform::setDeviceDirectory(const QString& path)
{
    m_deviceFactories->setDirectory(path);
}

void AbstractPlatform::setDeviceBlacklist(const QStringList& lines)
{
    QList<FactoryManager::Filter> filters;
    for (const QString& line : lines) {
        const QStringList parts = line.split(QLatin1Char('='));
        if (parts.size() == 1) {
            const QString value = parts.first().trimmed();
            if (!value.isEmpty())
                filters.append(qMakePair(QStringLiteral("product"), value));
            continue;
        }
        if (parts.size() == 2) {
            const QString variable = parts.at(0).trimmed();
            const QString value = parts.at(1).trimmed();
            if (!variable.isEmpty() && !value.isEmpty()) {
                filters.append(qMakePair(variable, value));
                continue;
            }
        }
        CLOG(WARNING, "platform") << "device blacklist: ignored line" << qUtf8Printable(QLatin1Char('"') + line + QLatin1Char('"'))
                                  << ": expected \"product\" or \"variable = value\"";
    }
    m_deviceFactories->setFilters(filters);
}

QStringList AbstractPlatform::deviceBlacklist() const
{
    QStringList lines;
    const QList<FactoryManager::Filter> filters = m_deviceFactories->filters();
    for (const FactoryManager::Filter& filter : filters) {
        if (filter.first == QLatin1String("name"))
            lines.append(filter.second);
        else
            lines.append(filter.first + QStringLiteral(" = ") + filter.second);
    }
    return lines;
}

void AbstractPlatform::install()
{
    if (m_installed)
        return;
    CLOG(INFO, "platform") << "Installing Platform...";
    m_installed = setup();
    if (m_installed)
        CLOG(INFO, "platform") << "finished installing platform";
    else
        CLOG(ERROR, "platform") << "FAILED to install platform";
}

bool AbstractPlatform::isInstalled() const
{
    return m_installed;
}

QList<AbstractDevice*> AbstractPlatform::devices() const
{
    return m_devices;
}

QStringList AbstractPlatform::installedInterfaces() const
{
    QStringList names;
    for (const AbstractDevice* device : m_devices) {
        const QStringList offered = device->interfaces();
        for (const QString& name : offered) {
            if (!names.contains(name))
                names.append(name);
        }
    }
    return names;
}

bool AbstractPlatform::attachDevice(AbstractDevice* device)
{
    return device && device->channel();
}

void AbstractPlatform::detachDevice(AbstractDevice* device)
{
    if (device)
        device->setChannel(nullptr);
}

void AbstractPlatform::relayMessages(AbstractDevice* device)
{
    connect(device, &AbstractDevice::messagePosted, this, &AbstractPlatform::messagePosted, Qt::UniqueConnection);
    connect(device, &AbstractDevice::warningPosted, this, &AbstractPlatform::warningPosted, Qt::UniqueConnection);
    connect(device, &AbstractDevice::errorPosted, this, &AbstractPlatform::errorPosted, Qt::UniqueConnection);
}

// The steps below run receivers of their signals synchronously; a standard
// exception out of any of them sends the device down the abort path.

bool AbstractPlatform::prepareToInstall(AbstractDevice* device)
{
    try {
        CLOG(TRACE, "platform") << "device =" << qUtf8Printable(device->name());
        emit aboutToInstallDevice(device);
        attachDevice(device);
        relayMessages(device);
        return true;
    } catch (const std::exception& e) {
        CLOG(WARNING, "platform") << "FAILED to prepare the install of" << qUtf8Printable(device->name()) << ":" << e.what();
        return false;
    }
}

bool AbstractPlatform::completeInstall(AbstractDevice* device)
{
    try {
        CLOG(TRACE, "platform") << "device =" << qUtf8Printable(device->name());
        m_devices.append(device);
        emit deviceInstalled(device);
        return true;
    } catch (const std::exception& e) {
        CLOG(WARNING, "platform") << "FAILED to complete the install of" << qUtf8Printable(device->name()) << ":" << e.what();
        return false;
    }
}

void AbstractPlatform::abortInstall(AbstractDevice* device)
{
    CLOG(TRACE, "platform") << "device =" << qUtf8Printable(device->name());
    m_devices.removeAll(device);
    disconnect(device, nullptr, nullptr, nullptr);
    detachDevice(device);
    emit deviceInstallFailed(device);
}

bool AbstractPlatform::prepareToUninstall(AbstractDevice* device)
{
    try {
        CLOG(TRACE, "platform") << "device =" << qUtf8Printable(device->name());
        emit aboutToUninstallDevice(device);
        return true;
    } catch (const std::exception& e) {
        CLOG(WARNING, "platform") << "FAILED to prepare the uninstall of" << qUtf8Printable(device->name()) << ":" << e.what();
        return false;
    }
}

bool AbstractPlatform::completeUninstall(AbstractDevice* device)
{
    try {
        CLOG(TRACE, "platform") << "device =" << qUtf8Printable(device->name());
        m_devices.removeAll(device);
        disconnect(device, nullptr, nullptr, nullptr);
        detachDevice(device);
        emit deviceUninstalled(device);
        return true;
    } catch (const std::exception& e) {
        CLOG(WARNING, "platform") << "FAILED to complete the uninstall of" << qUtf8Printable(device->name()) << ":" << e.what();
        return false;
    }
}

void AbstractPlatform::abortUninstall(AbstractDevice* device)
{
    CLOG(TRACE, "platform") << "device =" << qUtf8Printable(device->name());
    attachDevice(device);
    relayMessages(device);
    if (!m_devices.contains(device))
        m_devices.append(device);
    emit deviceUninstallFailed(device);
}

} // namespace Corvane
