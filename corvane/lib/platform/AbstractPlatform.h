#pragma once
// Thread: GUI thread only; the platform takes no lock.

#include "corvane/CorvaneExport.h"
#include "corvane/lib/core/Settings.h"
#include "corvane/lib/device/DeviceHost.h"

#include <QList>
#include <QObject>
#include <QStringList>

namespace Corvane {

class AbstractDevice;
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
 * The platform does not own its devices; they belong to their factories.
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
    bool isInstalled() const override;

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

protected:
    /// The product platform's own set-up (buses, channels, managers).
    virtual bool setup() = 0;
    /// Gives the device its channel; true when it has one afterwards. The
    /// base has no bus: the device keeps the channel it has.
    virtual bool attachDevice(AbstractDevice* device);
    /// Takes the device's channel away.
    virtual void detachDevice(AbstractDevice* device);

private:
    void relayMessages(AbstractDevice* device);

    DeviceFactoryManager* m_deviceFactories;
    Settings m_settings;
    QList<AbstractDevice*> m_devices;
    bool m_installed = false;
};

} // namespace Corvane
