#pragma once
// Thread: GUI thread (the host calls create and destroy inside a loader command).

#include "corvane/lib/core/plugin/IDeviceFactory.h"
#include "corvane/lib/device/AbstractDevice.h"

#include <QObject>

#include <memory>

namespace Tessary {
namespace Sim {

/**
 * Base of the simulated modules: their power steps always succeed and they
 * are never busy.
 */
class SimModule : public Corvane::AbstractDevice
{
    Q_OBJECT

public:
    using AbstractDevice::AbstractDevice;
    bool isBusy(const QString&) const override { return false; }

protected:
    bool performReset() override { return true; }
    bool performSleep() override { return true; }
    bool performWakeup() override { return true; }
    bool performShutdown() override { return true; }
    bool performKill() override { return true; }
};

/**
 * Base of the simulated modules' plug-in factories: one device, built on
 * create from the plug-in settings and deleted on destroy.
 */
class SimDeviceFactory : public QObject, public Corvane::IDeviceFactory
{
    Q_OBJECT
    Q_INTERFACES(Corvane::IFactory Corvane::IDeviceFactory)

public:
    bool create(const Corvane::Settings& settings) override
    {
        m_settings = settings;
        if (!m_device)
            m_device.reset(build(settings));
        return m_device != nullptr;
    }
    void destroy() override { m_device.reset(); }
    Corvane::Settings settings() const override { return m_settings; }
    Corvane::AbstractDevice* device() const override { return m_device.get(); }

protected:
    virtual Corvane::AbstractDevice* build(const Corvane::Settings& settings) = 0;

private:
    Corvane::Settings m_settings;
    std::unique_ptr<Corvane::AbstractDevice> m_device;
};

} // namespace Sim
} // namespace Tessary
