#pragma once
// Thread: GUI thread only; the platform takes no lock.

#include "corvane/CorvaneExport.h"
#include "corvane/lib/core/Settings.h"
#include "corvane/lib/device/DeviceHost.h"

#include <QList>
#include <QObject>
#include <QStringList>

namespace Corvane {

class AbstractBus;
class AbstractDevice;
class AbstractDisplayManager;
class AbstractPowerManager;
class DeviceFactoryManager;

/**
 * Base of the platform: the host that installs devices and tells the rest
 * of the system about them. A device's install() and uninstall() call the
 * DeviceHost steps below, which keep the list of installed devices and emit
 * the device signals; the application object listens to deviceInstalled and
 * deviceUninstalled to run its applet passes.
 *
 * The platform owns a device plug-in registry (a child) whose loader files
 * must name this platform ("platforms") and carry the suffix "device"; the
 * application hands it the device directory and the device blacklist. A
 * product platform derives from this class and supplies setup().
 *
 * installDevices() rescans the device directory: every device plug-in the
 * scan announces is loaded and its device installed at once
 * (handleDeviceInserted), and plug-ins still not loaded after the scan are
 * loaded and installed in name order. uninstallDevices() uninstalls every
 * installed device and unloads the plug-in named by each device that went.
 *
 * The platform does not own its devices (they belong to their factories),
 * nor the bus, power and display managers its product platform sets.
 */
class CORVANE_EXPORT AbstractPlatform : public QObject, public DeviceHost
{
    Q_OBJECT

public:
    /// Builds the registry, protects the key "name" of @p settings and
    /// registers the platform's name as the registry's supported platform.
    explicit AbstractPlatform(const Settings& settings, QObject* parent = nullptr);
    ~AbstractPlatform() override;

    /// The settings value "name" (the application writes it as "platform/name").
    QString name() const;
    Settings settings() const;
    DeviceFactoryManager* deviceFactoryManager() const;

    /// Hands @p path to the registry (made absolute and cleaned there; "" when
    /// it is not a directory). Does not rescan.
    void setDeviceDirectory(const QString& path);

    /**
     * Builds the registry's filters from blacklist lines: a line is split at
     * every "="; one non-empty part filters the loader variable "product",
     * two non-empty parts filter (first, second); every other line is
     * ignored (and logged). Replaces the registry's filters.
     */
    void setDeviceBlacklist(const QStringList& lines);
    /// The filters as lines: "name" filters as their bare value, others as
    /// "variable = value".
    QStringList deviceBlacklist() const;

    /// Runs setup() once; logs the outcome on "platform".
    void install();
    /// Uninstalls the devices and, when they all went, runs teardown().
    void uninstall();
    bool isInstalled() const override;

    /**
     * Rescans the device directory and installs the device of every device
     * plug-in that loads. False when the platform is not installed or a
     * plug-in failed to load (the others are still tried); a plug-in without
     * a device factory or device, and a device whose install fails, are
     * reported and passed over without changing the result.
     */
    bool installDevices();
    /// Uninstalls every installed device in list order and unloads the
    /// plug-in of each that went; false when one stayed installed.
    bool uninstallDevices();

    QString modelName() const override = 0;
    QString serialNumber() const override = 0;
    QString manufacturer() const override = 0;

    AbstractBus* bus() const { return m_bus; }
    AbstractPowerManager* power() const { return m_power; }
    AbstractDisplayManager* display() const { return m_display; }
    void setSettings(const Settings& settings);

    /// The installed devices, in installation order.
    QList<AbstractDevice*> devices() const;
    /// The interface names of the installed devices, device after device,
    /// duplicates removed (the first stays).
    QStringList installedInterfaces() const;

    bool prepareToInstall(AbstractDevice* device) override;
    bool completeInstall(AbstractDevice* device) override;
    void abortInstall(AbstractDevice* device) override;
    bool prepareToUninstall(AbstractDevice* device) override;
    bool completeUninstall(AbstractDevice* device) override;
    void abortUninstall(AbstractDevice* device) override;

signals:
    void aboutToInstallDevice(Corvane::AbstractDevice* device);
    void deviceInstalled(Corvane::AbstractDevice* device);
    void deviceInstallFailed(Corvane::AbstractDevice* device);
    void aboutToUninstallDevice(Corvane::AbstractDevice* device);
    void deviceUninstalled(Corvane::AbstractDevice* device);
    void deviceUninstallFailed(Corvane::AbstractDevice* device);
    void messagePosted(const QString& message);
    void warningPosted(const QString& message);
    void errorPosted(const QString& message);

protected slots:
    /// Loads the named device plug-in and installs its device.
    void handleDeviceInserted(const QString& deviceName);
    /// A loader file that went uninstalls nothing.
    void handleDeviceRemoved(const QString& deviceName);

private slots:
    /// An installed device deleted elsewhere leaves the device list.
    void forgetDevice(QObject* device);

protected:
    /// The product platform's own set-up (buses, channels, managers).
    virtual bool setup() = 0;
    virtual bool teardown() = 0;
    /// The channel index of @p device on the bus; -1 for none.
    virtual int addressOf(const AbstractDevice* device) const = 0;
    /**
     * Gives the device the bus's channel at addressOf(device) (null when
     * there is none); without a bus the device keeps its channel. True when
     * the device has a channel with an index of at least 0 afterwards.
     */
    virtual bool attachDevice(AbstractDevice* device);
    /// Takes the device's channel away.
    virtual void detachDevice(AbstractDevice* device);

    /// For the product platform's setup(); not owned.
    void setBus(AbstractBus* bus) { m_bus = bus; }
    void setPower(AbstractPowerManager* power) { m_power = power; }
    void setDisplay(AbstractDisplayManager* display) { m_display = display; }

private:
    void relayMessages(AbstractDevice* device);
    void watchDevice(AbstractDevice* device);
    /// Whether an installed device comes from the plug-in @p pluginName.
    bool hasInstalledDevice(const QString& pluginName) const;
    /// Installs the device of the loaded plug-in @p pluginName, if it has one.
    void installDeviceOf(const QString& pluginName);

    DeviceFactoryManager* m_deviceFactories;
    Settings m_settings;
    QList<AbstractDevice*> m_devices;
    AbstractBus* m_bus = nullptr;
    AbstractPowerManager* m_power = nullptr;
    AbstractDisplayManager* m_display = nullptr;
    bool m_installed = false;
};

} // namespace Corvane
