#include "corvane/lib/hal/GpioLine.h"

#include "corvane/lib/core/SystemPath.h"

#include <QFile>
#include <QMutex>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace Corvane {

namespace {

QMutex s_factoryMutex; // guards s_factory
GpioLine::Factory s_factory;

// Writes @p text to a sysfs attribute; a file that cannot be opened is skipped.
void writeAttribute(const QString& fileName, const QByteArray& text)
{
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0)
        return;
    const ssize_t written = ::write(fd, text.constData(), size_t(text.size()));
    Q_UNUSED(written); // the kernel refuses a repeated export; that is not an error here
    ::close(fd);
}

} // namespace

GpioLine::~GpioLine() = default;

void GpioLine::setFactory(Factory factory)
{
    QMutexLocker locker(&s_factoryMutex);
    s_factory = std::move(factory);
}

std::unique_ptr<GpioLine> GpioLine::create(int gpio)
{
    Factory factory;
    {
        QMutexLocker locker(&s_factoryMutex);
        factory = s_factory;
    }
    if (factory) {
        if (auto line = factory(gpio))
            return line;
    }
    return std::make_unique<SysfsGpioLine>(gpio);
}

SysfsGpioLine::SysfsGpioLine(int gpio)
    : m_gpio(gpio)
{
}

SysfsGpioLine::~SysfsGpioLine()
{
    if (m_valueFile >= 0)
        ::close(m_valueFile);
}

QString SysfsGpioLine::root()
{
    return systemPath(QStringLiteral("/sys/class/gpio"));
}

QByteArray SysfsGpioLine::path() const
{
    return QFile::encodeName(root()) + "/gpio" + QByteArray::number(m_gpio);
}

bool SysfsGpioLine::prepare(int edges)
{
    const QByteArray number = QByteArray::number(m_gpio);
    const QString directory = QFile::decodeName(path());
    writeAttribute(root() + QStringLiteral("/export"), number);
    writeAttribute(directory + QStringLiteral("/direction"), "in");
    const char* edge = edges == 1 ? "rising" : edges == 2 ? "falling" : edges == 3 ? "both" : nullptr;
    if (edge)
        writeAttribute(directory + QStringLiteral("/edge"), edge);
    if (m_valueFile >= 0)
        ::close(m_valueFile);
    m_valueFile = ::open(QFile::encodeName(directory + QStringLiteral("/value")).constData(),
                         O_RDONLY | O_CLOEXEC);
    return m_valueFile >= 0;
}

short SysfsGpioLine::events() const
{
    return POLLPRI;
}

int SysfsGpioLine::readValue(char* buffer, int size)
{
    if (m_valueFile < 0)
        return -1;
    return int(::pread(m_valueFile, buffer, size_t(size), 0));
}

void SysfsGpioLine::release()
{
    if (m_valueFile >= 0) {
        ::close(m_valueFile);
        m_valueFile = -1;
    }
    writeAttribute(root() + QStringLiteral("/unexport"), QByteArray::number(m_gpio));
}

} // namespace Corvane
