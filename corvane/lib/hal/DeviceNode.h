#pragma once
// Thread: any; a node is used under the lock of the bus that owns it.

#include "corvane/CorvaneExport.h"

#include <QString>

#include <functional>
#include <memory>

#include <sys/types.h>

namespace Corvane {

/**
 * One opened device node of a bus (spidev, i2c-dev). The buses talk to the
 * node only through these three calls, with the kernel's request codes and
 * argument layouts, so a node served in-process behaves exactly like the
 * kernel's. Failures return -1 and set errno.
 */
class CORVANE_EXPORT DeviceNode
{
public:
    virtual ~DeviceNode();

    virtual int ioctl(unsigned long request, void* argument) = 0;
    virtual ssize_t read(void* buffer, size_t size) = 0;
    virtual ssize_t write(const void* data, size_t size) = 0;

    /**
     * Opens @p path read-write. A path that begins with a registered prefix
     * goes to that prefix's backend; any other path is opened in the
     * kernel. Returns null (errno set) when the node cannot be opened.
     */
    static std::unique_ptr<DeviceNode> open(const QString& path);

    using Backend = std::function<std::unique_ptr<DeviceNode>(const QString& path)>;
    /**
     * Serves every path beginning with @p prefix by @p backend (for example
     * "sim:" for simulated devices). A null backend removes the prefix.
     * Thread-safe; meant to be called once at start-up.
     */
    static void registerBackend(const QString& prefix, Backend backend);
};

} // namespace Corvane
