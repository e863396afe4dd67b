/*
 * Runs the life cycle of a platform and its devices: set-up, loading plug-ins, installing the
 * devices their factories supply, and the way back. A plug-in name comes from the registry's scan
 * signal or from installDevices() and passes through load, factory and the device's install(),
 * which calls back into the prepare, complete and abort steps here. Those steps and forgetDevice()
 * maintain m_devices, the list that the duplicate check and the uninstall pass work from.
 * install() has to succeed before installDevices() does anything, and uninstall() clears the
 * devices before teardown().
 */
#include "corvane/lib/platform/AbstractPlatform.h"

#include "corvane/lib/core/Log.h"
#include "corvane/lib/core/plugin/DeviceFactoryManager.h"
#include "corvane/lib/core/plugin/IDeviceFactory.h"
#include "corvane/lib/device/AbstractDevice.h"
#include "corvane/lib/hal/AbstractBus.h"

#include <QPointer>

#include <exception>

namespace Corvane {

AbstractPlatform::AbstractPlatform(const Settings& settings, QObject* parent)
    : QObject(parent)
    , m_deviceFactories(new DeviceFactoryManager(this))
    , m_settings(settings)
{
    m_settings.protect(QStringLiteral("name"));
    m_deviceFactories->addSuffix(QStringLiteral("device"));
    // name() reads m_settings, so this works only after the member has been initialised.
    m_deviceFactories->addPlatform(name());
    m_deviceFactories->setSystemSettings(m_settings);
    connect(m_deviceFactories, &FactoryManager::messageReceived, this, &AbstractPlatform::messagePosted);
    // Connected before any scan can run, since installDevices() relies on this signal to install
    // what refresh() finds.
    connect(m_deviceFactories, &FactoryManager::inserted, this, &AbstractPlatform::handleDeviceInserted);
    connect(m_deviceFactories, &FactoryManager::removed, this, &AbstractPlatform::handleDeviceRemoved);
    // The signals spell the type with its namespace, and queued connections look it up by that
    // exact string.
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

void AbstractPlatform::setSettings(const Settings& settings)
{
    // Replaces the stored copy only: the registry gets no new addPlatform() or setSystemSettings()
    // call, so a changed name is not announced to it.
    m_settings = settings;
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
    QStringList ignored;
    const QList<FactoryManager::Filter> filters =
        FactoryManager::filtersFromLines(lines, QStringLiteral("product"), &ignored);
    for (const QString& line : qAsConst(ignored))
        CLOG(WARNING, "platform") << "device blacklist: ignored line"
                                  << qUtf8Printable(QLatin1Char('"') + line + QLatin1Char('"'))
                                  << ": expected \"product\" or \"variable = value\"";
    m_deviceFactories->setFilters(filters);
}

QStringList AbstractPlatform::deviceBlacklist() const
{
    QStringList lines;
    const QList<FactoryManager::Filter> filters = m_deviceFactories->filters();
    for (const FactoryManager::Filter& filter : filters) {
        // A bare blacklist line is stored under "product", not "name", so a line reading abc comes
        // back from here as "product = abc".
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
    // A failed setup() leaves the flag false, so a later install() runs it again.
    m_installed = setup();
    if (m_installed)
        CLOG(INFO, "platform") << "finished installing platform";
    else
        CLOG(ERROR, "platform") << "FAILED to install platform";
}

void AbstractPlatform::uninstall()
{
    if (!m_installed)
        return;
    CLOG(INFO, "platform") << "Uninstalling Platform...";
    // A device that stays installed keeps teardown() from running, and the platform then counts as
    // installed. The same holds when teardown() itself returns false, so uninstall() can be called
    // again in both cases.
    if (uninstallDevices())
        m_installed = !teardown();
    if (!m_installed)
        CLOG(INFO, "platform") << "finished uninstalling platform";
    else
        CLOG(ERROR, "platform") << "FAILED to uninstall platform";
}

bool AbstractPlatform::installDevices()
{
    CLOG(TRACE, "platform") << "installDevices";
    CLOG(INFO, "platform") << "Installing Devices...";
    if (!m_installed)
        return false;

    // The rescan announces every valid loader; handleDeviceInserted() loads
    // and installs each at once. What is still not loaded afterwards (a
    // plug-in whose loader was registered before, for one) is loaded here.
    m_deviceFactories->refresh();
    bool result = true;
    const QStringList names = m_deviceFactories->unloaded();
    for (const QString& name : names) {
        if (hasInstalledDevice(name))
            continue;
        // handleDeviceInserted() has no result to hand back, so a plug-in it could not load is
        // tried again here, and it is this failure that makes the result false.
        if (!m_deviceFactories->load(name)) {
            CLOG(WARNING, "platform") << "FAILED to load device plugin" << qUtf8Printable(name);
            result = false;
            continue;
        }
        installDeviceOf(name);
    }
    if (result)
        CLOG(INFO, "platform") << "finished installing all devices";
    else
        CLOG(INFO, "platform") << "FAILED to install all devices";
    return result;
}

bool AbstractPlatform::uninstallDevices()
{
    CLOG(TRACE, "platform") << "uninstallDevices";
    CLOG(INFO, "platform") << "Uninstalling Devices...";
    if (!m_installed)
        return false;

    bool result = true;
    // Receivers of the uninstall signals and the unload of one plug-in may
    // delete devices still to come: each is held through a guarded pointer.
    QList<QPointer<AbstractDevice>> devices;
    // The separate list is also needed because completeUninstall() removes entries from m_devices
    // while the loop below is running.
    for (AbstractDevice* device : qAsConst(m_devices))
        devices.append(device);
    for (const QPointer<AbstractDevice>& device : qAsConst(devices)) {
        if (!device)
            continue;
        // A device's name is its plug-in's name; read it before the device
        // can go with its plug-in.
        const QString name = device->name();
        device->uninstall();
        // A device that went during its own uninstall is no longer installed.
        if (device && device->isInstalled()) {
            CLOG(WARNING, "platform") << "FAILED to uninstall device" << qUtf8Printable(name);
            result = false;
            continue;
        }
        // Unloading comes last because the device's code lives in the plug-in; for a device that
        // stayed installed, the continue above keeps the plug-in loaded.
        m_deviceFactories->unload(name);
    }
    if (result)
        CLOG(INFO, "platform") << "finished uninstalling all devices";
    else
        CLOG(INFO, "platform") << "FAILED to uninstall all devices";
    return result;
}

void AbstractPlatform::handleDeviceInserted(const QString& deviceName)
{
    CLOG(TRACE, "platform") << "device =" << qUtf8Printable(deviceName);
    // A rescan announces installed plug-ins too, so this check has to come before load().
    if (hasInstalledDevice(deviceName))
        return;
    if (!m_deviceFactories->load(deviceName)) {
        CLOG(WARNING, "platform") << "FAILED to load device plugin" << qUtf8Printable(deviceName);
        return;
    }
    installDeviceOf(deviceName);
}

void AbstractPlatform::handleDeviceRemoved(const QString& deviceName)
{
    Q_UNUSED(deviceName)
}

// A rescan gives every plug-in a new loader that does not know its plug-in
// is loaded; loading it again would make its factory create a new device
// and delete the installed one under the platform's list.
bool AbstractPlatform::hasInstalledDevice(const QString& pluginName) const
{
    for (const AbstractDevice* device : m_devices) {
        // The match is by name alone, so it holds only while a device carries the same name as its
        // plug-in; uninstallDevices() relies on the same rule when it unloads.
        if (device->name() == pluginName)
            return true;
    }
    return false;
}

void AbstractPlatform::installDeviceOf(const QString& pluginName)
{
    // The cast gives null both for a missing plug-in object and for one without the factory
    // interface, so one check covers both.
    auto* factory = qobject_cast<IDeviceFactory*>(m_deviceFactories->plugin(pluginName));
    if (!factory) {
        CLOG(WARNING, "platform") << "FAILED to install the device of" << qUtf8Printable(pluginName)
                                  << ": the plugin is no device factory";
        return;
    }
    // The factory is plug-in code: what it throws must not end the program.
    AbstractDevice* device = nullptr;
    try {
        device = factory->device();
    } catch (const std::exception& e) {
        CLOG(WARNING, "platform") << "FAILED to install the device of" << qUtf8Printable(pluginName)
                                  << ": the factory threw:" << e.what();
        return;
    } catch (...) {
        CLOG(WARNING, "platform") << "FAILED to install the device of" << qUtf8Printable(pluginName)
                                  << ": the factory threw";
        return;
    }
    if (!device) {
        CLOG(WARNING, "platform") << "FAILED to install the device of" << qUtf8Printable(pluginName)
                                  << ": the factory made no device";
        return;
    }
    // A factory may hand out a device that is already installed; installing it again would append
    // it to the list twice.
    if (device->isInstalled())
        return;
    // The platform must be set first, because install() calls the host steps on it.
    device->setPlatform(this);
    device->install();
    if (device->isInstalled())
        CLOG(INFO, "platform") << "installed device" << qUtf8Printable(device->name()) << "on channel" << device->address();
    else if (m_installed)
        CLOG(WARNING, "platform") << "FAILED to install device" << qUtf8Printable(device->name());
}

bool AbstractPlatform::isInstalled() const
{
    return m_installed;
}

QList<AbstractDevice*> AbstractPlatform::devices() const
{
    // The caller gets a snapshot: later installs and uninstalls do not change it, and its plain
    // pointers do not notice when a device is deleted.
    return m_devices;
}

QStringList AbstractPlatform::installedInterfaces() const
{
    QStringList names;
    for (const AbstractDevice* device : m_devices) {
        const QStringList offered = device->interfaces();
        for (const QString& name : offered) {
            // Keeps first-seen order: devices offering (a, b) and (b, c) give a, b, c.
            if (!names.contains(name))
                names.append(name);
        }
    }
    return names;
}

bool AbstractPlatform::attachDevice(AbstractDevice* device)
{
    if (!device)
        return false;
    if (m_bus)
        device->setChannel(m_bus->channel(addressOf(device)));
    // The channel is tested first, so a device without one gives false whatever its address.
    return device->channel() && device->address() >= 0;
}

void AbstractPlatform::detachDevice(AbstractDevice* device)
{
    if (device)
        device->setChannel(nullptr);
}

void AbstractPlatform::relayMessages(AbstractDevice* device)
{
    // Unique connections matter because abortUninstall() calls this again for a device whose
    // connections may still stand; a second set would relay each message twice.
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
        // Emitted before the channel is assigned, so receivers see the device as it was before
        // this attach.
        emit aboutToInstallDevice(device);
        // The result is not used: a missing channel does not stop the install at this step.
        attachDevice(device);
        // Connected before the device's install goes on, so that messages posted during it already
        // reach the platform's listeners.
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
        // The device is listed and watched before the signal goes out, so receivers already find
        // it in devices() and installedInterfaces(). If one of them throws, the false result leads
        // to abortInstall(), which takes the entry out again.
        m_devices.append(device);
        watchDevice(device);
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
    // Has no effect when the install failed before completeInstall() had added the device.
    m_devices.removeAll(device);
    // Drops every connection from the device's signals, including those made by other objects and
    // the destroyed() watch, which is not needed once the device is off the list.
    disconnect(device, nullptr, nullptr, nullptr);
    detachDevice(device);
    emit deviceInstallFailed(device);
}

bool AbstractPlatform::prepareToUninstall(AbstractDevice* device)
{
    try {
        CLOG(TRACE, "platform") << "device =" << qUtf8Printable(device->name());
        // Nothing has been changed yet at this point, so an exception from a receiver leaves the
        // list, the channel and the connections as they were.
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
        // List, connections and channel are cleared before the signal, so receivers see the device
        // as gone. An exception from a receiver therefore comes after the clearing, and
        // abortUninstall() has to rebuild all three.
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
    // The device is still listed if the uninstall stopped in the prepare step, but gone if
    // completeUninstall() had removed it. In that case it returns at the end: with A, B, C and a
    // failure on B, the list becomes A, C, B.
    if (!m_devices.contains(device))
        m_devices.append(device);
    watchDevice(device);
    emit deviceUninstallFailed(device);
}

void AbstractPlatform::watchDevice(AbstractDevice* device)
{
    // Signal and slot are given as strings that are resolved at run time, so renaming
    // forgetDevice() would still compile but break the watch. The unique connection allows the
    // repeated call from abortUninstall().
    connect(device, SIGNAL(destroyed(QObject*)), this, SLOT(forgetDevice(QObject*)), Qt::UniqueConnection);
}

void AbstractPlatform::forgetDevice(QObject* device)
{
    // Compared as QObject addresses: the device is already being destroyed.
    for (int i = m_devices.size() - 1; i >= 0; --i) {
        // The loop runs from the end so that removeAt() shifts only entries already checked; going
        // forward, the entry after a removed one would be skipped.
        if (static_cast<QObject*>(m_devices.at(i)) == device)
            m_devices.removeAt(i);
    }
}

} // namespace Corvane
