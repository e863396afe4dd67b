/*
 * Routes device paths under the "sim:" prefix to objects in this process. registerDevice() puts a
 * device in a name table and makes sure the backend is installed; opening a path then looks the
 * name up and wraps the device in a node. Each node shares ownership of its device and holds one
 * handle from openHandle(), which it passes along with its calls. The table has a mutex of its
 * own, apart from the one in each device.
 */
#include "stand-ins/sim/SimDevice.h"

#include "corvane/lib/hal/DeviceNode.h"

#include <QHash>

#include <cerrno>
#include <mutex>

namespace Sim {

namespace {

QMutex s_registryMutex; // guards s_devices
QHash<QString, std::shared_ptr<SimulatedDevice>> s_devices;

class SimulatedNode : public Corvane::DeviceNode
{
public:
    explicit SimulatedNode(std::shared_ptr<SimulatedDevice> device)
        : m_device(std::move(device))
        , m_handle(m_device->openHandle())
    {
    }

    int ioctl(unsigned long request, void* argument) override
    {
        return m_device->ioctl(m_handle.get(), request, argument);
    }
    ssize_t read(void* buffer, size_t size) override { return m_device->read(m_handle.get(), buffer, size); }
    ssize_t write(const void* data, size_t size) override { return m_device->write(m_handle.get(), data, size); }

private:
    // Declared before m_handle: the handle is made from it on construction and destroyed before
    // this reference is let go.
    std::shared_ptr<SimulatedDevice> m_device;
    std::unique_ptr<SimulatedDevice::Handle> m_handle;
};

} // namespace

SimulatedDevice::~SimulatedDevice() = default;
SimulatedDevice::Handle::~Handle() = default;

std::unique_ptr<SimulatedDevice::Handle> SimulatedDevice::openHandle()
{
    return std::make_unique<Handle>();
}

ssize_t SimulatedDevice::read(Handle*, void*, size_t)
{
    errno = EINVAL;
    return -1;
}

ssize_t SimulatedDevice::write(Handle*, const void*, size_t)
{
    errno = EINVAL;
    return -1;
}

void SimulatedDevice::refuseRequest(unsigned long request)
{
    QMutexLocker locker(&m_mutex);
    m_refused = request;
}

unsigned long SimulatedDevice::refusedRequest() const
{
    QMutexLocker locker(&m_mutex);
    return m_refused;
}

// Takes no lock: SimulatedI2cBus::ioctl() calls it with m_mutex, which is not recursive, already
// held.
bool SimulatedDevice::refuses(unsigned long request) const
{
    if (m_refused == 0 || request != m_refused)
        return false;
    errno = EIO;
    return true;
}

void installBackend()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Corvane::DeviceNode::registerBackend(QStringLiteral("sim:"), [](const QString& path) {
            std::shared_ptr<SimulatedDevice> target = device(path);
            if (!target) {
                errno = ENOENT;
                return std::unique_ptr<Corvane::DeviceNode>();
            }
            return std::unique_ptr<Corvane::DeviceNode>(new SimulatedNode(std::move(target)));
        });
    });
}

void registerDevice(const QString& name, std::shared_ptr<SimulatedDevice> device)
{
    installBackend();
    QMutexLocker locker(&s_registryMutex);
    // insert() replaces an earlier device of that name; nodes already open keep the old one alive
    // through their own reference.
    if (device)
        s_devices.insert(name, std::move(device));
    else
        s_devices.remove(name);
}

std::shared_ptr<SimulatedDevice> device(const QString& name)
{
    QMutexLocker locker(&s_registryMutex);
    return s_devices.value(name);
}

} // namespace Sim
