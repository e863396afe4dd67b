#pragma once
// Thread: any; every simulated device locks its own state.

#include <QMutex>
#include <QString>

#include <memory>

#include <sys/types.h>

/// The simulation library's public symbols (the project builds with hidden visibility).
#define SIM_EXPORT __attribute__((visibility("default")))

namespace Sim {

/**
 * A device served in-process for bus paths that begin with "sim:". Each
 * open of the path gives a node of its own (openNode()); the device's state
 * outlives the nodes, as a kernel device outlives its file descriptors.
 */
class SIM_EXPORT SimulatedDevice
{
public:
    virtual ~SimulatedDevice();

    /// Per-open state (for example the selected I2C slave); the base has none.
    struct SIM_EXPORT Handle
    {
        virtual ~Handle();
    };
    virtual std::unique_ptr<Handle> openHandle();

    /// The kernel's calls on one open node; failures return -1 with errno set.
    virtual int ioctl(Handle* handle, unsigned long request, void* argument) = 0;
    virtual ssize_t read(Handle* handle, void* buffer, size_t size);
    virtual ssize_t write(Handle* handle, const void* data, size_t size);

    /// Makes @p request fail with EIO from now on (0: refuse none).
    void refuseRequest(unsigned long request);
    unsigned long refusedRequest() const;

protected:
    /// True (errno EIO) when @p request is the refused one.
    bool refuses(unsigned long request) const;

    mutable QMutex m_mutex; // guards the state of the device and its subclasses

private:
    unsigned long m_refused = 0;
};

/**
 * Registers @p device under @p name (a "sim:" path such as "sim:spi0") and
 * makes sure the "sim:" prefix of the bus nodes is served by this library.
 * A null device removes the name. Opening a "sim:" path that names no device
 * fails with ENOENT, as a missing node does.
 */
SIM_EXPORT void registerDevice(const QString& name, std::shared_ptr<SimulatedDevice> device);
SIM_EXPORT std::shared_ptr<SimulatedDevice> device(const QString& name);

/// Serves "sim:" paths from the registry; called by registerDevice(), idempotent.
SIM_EXPORT void installBackend();

} // namespace Sim
