#include "corvane/lib/hal/DeviceNode.h"

#include <QFile>
#include <QList>
#include <QMutex>
#include <QPair>

#include <cerrno>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace Corvane {

namespace {

class KernelNode : public DeviceNode
{
public:
    explicit KernelNode(int fd)
        : m_fd(fd)
    {
    }
    ~KernelNode() override { ::close(m_fd); }

    int ioctl(unsigned long request, void* argument) override { return ::ioctl(m_fd, request, argument); }
    ssize_t read(void* buffer, size_t size) override { return ::read(m_fd, buffer, size); }
    ssize_t write(const void* data, size_t size) override { return ::write(m_fd, data, size); }

private:
    int m_fd;
};

struct Registry
{
    QMutex mutex; // guards backends
    QList<QPair<QString, DeviceNode::Backend>> backends;
};

Registry& registry()
{
    static Registry r;
    return r;
}

} // namespace

DeviceNode::~DeviceNode() = default;

std::unique_ptr<DeviceNode> DeviceNode::open(const QString& path)
{
    if (path.isEmpty()) {
        errno = ENOENT;
        return nullptr;
    }
    Backend backend;
    {
        QMutexLocker locker(&registry().mutex);
        for (const auto& entry : qAsConst(registry().backends)) {
            if (path.startsWith(entry.first)) {
                backend = entry.second;
                break;
            }
        }
    }
    if (backend)
        return backend(path);

    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    return std::make_unique<KernelNode>(fd);
}

void DeviceNode::registerBackend(const QString& prefix, Backend backend)
{
    QMutexLocker locker(&registry().mutex);
    auto& backends = registry().backends;
    for (int i = 0; i < backends.size(); ++i) {
        if (backends.at(i).first == prefix) {
            backends.removeAt(i);
            break;
        }
    }
    if (backend)
        backends.append(qMakePair(prefix, std::move(backend)));
}

} // namespace Corvane
