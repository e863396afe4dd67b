#pragma once
// Thread: GUI thread. A device that works in other threads emits its signals
// back to the GUI thread.

#include "corvane/CorvaneExport.h"
#include "corvane/lib/core/Settings.h"
#include "corvane/lib/device/DeviceHost.h"
#include "corvane/lib/device/DeviceInterface.h"
#include "corvane/lib/device/IDevice.h"

#include <QMap>
#include <QObject>
#include <QStringList>

namespace Corvane {

class AbstractChannel;

/**
 * Base of every device. Built by a device plug-in's factory from the
 * plug-in's settings, given its host (the platform) and channel, installed,
 * and offered to applets through named, versioned interfaces (see
 * Interface<I>::bind and Device<I>). The device owns its interfaces; they go
 * with it.
 *
 * Power state machine (public slots, each returning bool):
 *  - reset():    in any state but Killed runs performReset(); on success
 *                emits reseted() and goes Idle.
 *  - sleep():    from Awake or Idle when canSleep(); runs performSleep().
 *  - wakeup():   from Asleep or Idle; runs performWakeup().
 *  - shutdown(): in any state but Killed; runs performShutdown().
 *  - kill():     in any state but Killed; runs performKill(). Final.
 * sleep, wakeup, shutdown and kill return whether the target state holds
 * afterwards; stateChanged(int) is emitted only for real changes.
 */
class CORVANE_EXPORT AbstractDevice : public QObject, public Implements<IDevice>
{
    Q_OBJECT

public:
    explicit AbstractDevice(const Settings& settings, QObject* parent = nullptr);
    ~AbstractDevice() override;

    Settings settings() const { return m_settings; }

    QString name() const override;
    QString modelName() const override;
    QString serialNumber() const override;
    QString description() const override;
    bool isBusy(const QString& what) const override = 0;
    State state() const override;
    bool canSleep() const override;
    int errorCode() const override;
    QString errorString() const override;

    void install();
    void uninstall();
    bool isInstalled() const { return m_installed; }

    DeviceHost* platform() const { return m_platform; }
    /// Set by the platform directly before it calls install().
    void setPlatform(DeviceHost* platform) { m_platform = platform; }

    virtual AbstractChannel* channel() const;
    void setChannel(AbstractChannel* channel) { m_channel = channel; }
    /// The index of the device's channel; -1 without a channel.
    int address() const;

    /// The interface registered under exactly this identifier, or null.
    DeviceInterface* interface(const QString& identifier) const;
    /// The names of all interfaces, in ascending order of their identifiers.
    QStringList interfaces() const;
    /// With one ":" an identifier, otherwise a name; false when empty.
    bool implements(const QString& nameOrIdentifier) const;
    bool implements(const QString& nameOrIdentifier, const QString& version) const;
    /// The version of the first interface (by identifier) with the name
    /// before the first colon; empty when there is none.
    QString interfaceVersion(const QString& nameOrIdentifier) const;
    /// Registers the interface unless it is null or the identifier is taken
    /// (then the caller keeps it).
    void bindInterface(const QString& identifier, DeviceInterface* deviceInterface);
    /// Part of the interface; has no effect.
    void makeMutuallyExclusive(const QString& first, const QString& second);

public slots:
    bool reset() override;
    bool sleep() override;
    bool wakeup() override;
    bool shutdown() override;
    bool kill() override;

signals:
    void reseted();
    void stateChanged(int state);
    void messagePosted(const QString& message);
    void warningPosted(const QString& message);
    void errorPosted(const QString& message);

protected:
    virtual bool performReset() = 0;
    virtual bool performSleep() = 0;
    virtual bool performWakeup() = 0;
    virtual bool performShutdown() = 0;
    virtual bool performKill() = 0;
    /// reset(), and wakeup() when that succeeded; the last result.
    virtual bool setup();
    /// shutdown(); true without a step for a killed device (it stays
    /// Killed), so that a killed device can still be uninstalled.
    virtual bool teardown();

    void setState(IDevice::State state);

private:
    Settings m_settings;
    AbstractChannel* m_channel = nullptr;
    DeviceHost* m_platform = nullptr;
    bool m_installed = false;
    QMap<QString, DeviceInterface*> m_interfaces;
    IDevice::State m_state = IDevice::Idle;
};

/// Turns a device into interface I by casting it to D through the
/// meta-object system (null when it is not a D).
template<class D, class I>
class InterfaceCast : public AbstractInterfaceCast<I>
{
public:
    I* toInterface(AbstractDevice* device) const override
    {
        D* typed = qobject_cast<D*>(device);
        return typed ? static_cast<I*>(typed) : nullptr;
    }
};

/// Registers interface I on devices of class D.
template<class I>
struct Interface
{
    /// Stops when the device is null or already offers I; otherwise
    /// registers a new DeviceInterface with I's identity and a cast for D.
    template<class D>
    static void bind(D* device)
    {
        using Meta = MetaInterface<I>;
        if (!device || device->implements(Meta::identifier()))
            return;
        InterfaceInfo info;
        info.identifier = Meta::identifier();
        info.name = Meta::name();
        info.version = Meta::version();
        info.description = Meta::description();
        auto* deviceInterface = new DeviceInterface;
        deviceInterface->setInfo(info);
        deviceInterface->setCast(new InterfaceCast<D, I>);
        deviceInterface->bindToDevice(device);
    }
};

} // namespace Corvane
