// A device plug-in for the platform tests: its factory builds one device from
// the plug-in settings, whose loader variable "fail" picks a failure:
// "create" (the factory makes nothing), "device" (the factory throws when
// asked for its device), "install" (the device's set-up fails) or
// "teardown" (the device's tear-down fails). The device offers the
// interface "com.vexo.testdevice" and logs each step on "device" as
// "testdevice <name>: <step>", so a program's log shows the order.

#include "corvane/lib/core/Log.h"
#include "corvane/lib/core/plugin/IDeviceFactory.h"
#include "corvane/lib/device/AbstractDevice.h"

#include <QObject>

#include <stdexcept>

#include <memory>

class ITestDevice : public Corvane::Extends<Corvane::IDevice>
{
protected:
    ~ITestDevice() = default;
};
CORVANE_META_INTERFACE(ITestDevice, "com.vexo.testdevice", "0.1", "interface of the test device plug-ins")

namespace {

class TestDevice : public Corvane::AbstractDevice, public Corvane::Implements<ITestDevice>
{
    Q_OBJECT

public:
    explicit TestDevice(const Corvane::Settings& settings)
        : AbstractDevice(settings)
        , m_failure(settings.value(QStringLiteral("fail")).toString())
    {
        Corvane::Interface<ITestDevice>::bind(this);
    }
    bool isBusy(const QString&) const override { return false; }

protected:
    bool performReset() override { return true; }
    bool performSleep() override { return true; }
    bool performWakeup() override { return true; }
    bool performShutdown() override
    {
        step("shutdown");
        return true;
    }
    bool performKill() override
    {
        step("kill");
        return true;
    }
    bool setup() override
    {
        const bool ok = m_failure != QLatin1String("install") && AbstractDevice::setup();
        step(ok ? "setup" : "setup failed");
        return ok;
    }
    bool teardown() override
    {
        const bool ok = m_failure != QLatin1String("teardown");
        step(ok ? "teardown" : "teardown failed");
        return ok;
    }

private:
    void step(const char* what) const
    {
        CLOG(INFO, "device") << "testdevice" << qUtf8Printable(name() + QLatin1Char(':')) << what;
    }

    QString m_failure;
};

} // namespace

class TestDeviceFactory : public QObject, public Corvane::IDeviceFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID CORVANE_IDEVICEFACTORY_IID)
    Q_INTERFACES(Corvane::IFactory Corvane::IDeviceFactory)

public:
    bool create(const Corvane::Settings& settings) override
    {
        m_settings = settings;
        if (settings.value(QStringLiteral("fail")).toString() == QLatin1String("create"))
            return false;
        m_device.reset(new TestDevice(settings));
        return true;
    }
    // The library stays loaded after an unload, and this factory with it:
    // the settings go with the device, or their file would be written when
    // the next create() replaces them, after its folder may be gone.
    void destroy() override
    {
        m_device.reset();
        m_settings = Corvane::Settings();
    }
    Corvane::Settings settings() const override { return m_settings; }
    Corvane::AbstractDevice* device() const override
    {
        if (m_settings.value(QStringLiteral("fail")).toString() == QLatin1String("device"))
            throw std::runtime_error("no device today");
        return m_device.get();
    }

private:
    Corvane::Settings m_settings;
    std::unique_ptr<TestDevice> m_device;
};

#include "TestDevice.moc"
