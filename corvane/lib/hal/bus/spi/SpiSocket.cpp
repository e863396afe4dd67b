/*
 * Puts a QIODevice front on a shared SPI bus: open() brings the bus up if needed, and transfers
 * are then passed on to it, where they run under the bus's own lock.
 */
#include "corvane/lib/hal/bus/spi/SpiSocket.h"

#include "corvane/lib/core/Log.h"

namespace Corvane {

SpiSocket::SpiSocket(SpiBus* bus, QObject* parent)
    : QIODevice(parent)
    , m_bus(bus)
{
}

SpiSocket::~SpiSocket() = default;

bool SpiSocket::open(OpenMode mode)
{
    if (!m_bus)
        return false;
    if (!m_bus->isOpen())
        m_bus->open();
    if (!m_bus->isOpen())
        return false;
    // Unbuffered keeps QIODevice from reading ahead, which would clock bytes out of the device
    // that nobody asked for.
    return QIODevice::open(mode | Unbuffered);
}

bool SpiSocket::usable() const
{
    // The full-duplex calls bypass QIODevice::read() and write(), so the open mode those check
    // must be checked here; either direction is enough.
    return m_bus && isOpen() && (openMode() & ReadWrite);
}

qint64 SpiSocket::readAndWrite(const char* tx, char* rx, qint64 length)
{
    if (!usable())
        return -1;
    return m_bus->readAndWrite(tx, rx, length);
}

qint64 SpiSocket::readAndWrite(const int* tx, int* rx, qint64 count)
{
    if (!usable())
        return -1;
    return m_bus->readAndWrite(tx, rx, count);
}

SpiConfiguration SpiSocket::configuration() const
{
    return m_bus ? m_bus->configuration() : SpiConfiguration();
}

void SpiSocket::setConfiguration(const SpiConfiguration& configuration)
{
    if (!m_bus) {
        CLOG(ERROR, "platform") << "FAILED to set SPI configuration - bus is null";
        return;
    }
    m_bus->setConfiguration(configuration);
}

qint64 SpiSocket::readData(char* data, qint64 maxSize)
{
    return m_bus ? m_bus->read(data, maxSize) : -1;
}

qint64 SpiSocket::writeData(const char* data, qint64 size)
{
    return m_bus ? m_bus->write(data, size) : -1;
}

} // namespace Corvane
