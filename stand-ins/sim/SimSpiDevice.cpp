/*
 * Answers spidev ioctl requests from memory, failing as a system call does, with -1 and errno.
 * ioctl() takes the device's lock, then handles the line settings itself and passes any other
 * request to message(). That checks the lengths of all records before it hands them in order to
 * exchangeRecord(), whose default calls exchange(), the loopback. Both hooks run with the lock
 * held, so overrides read the settings through modeLocked() and bitsPerWordLocked() rather than
 * the locking getters.
 */
#include "stand-ins/sim/SimSpiDevice.h"

#include <linux/spi/spidev.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace Sim {

quint8 SimulatedSpiDevice::mode() const
{
    QMutexLocker locker(&m_mutex);
    return m_mode;
}

quint8 SimulatedSpiDevice::bitsPerWord() const
{
    QMutexLocker locker(&m_mutex);
    return m_bitsPerWord;
}

quint32 SimulatedSpiDevice::maxSpeedHz() const
{
    QMutexLocker locker(&m_mutex);
    return m_maxSpeedHz;
}

quint64 SimulatedSpiDevice::transferCount() const
{
    QMutexLocker locker(&m_mutex);
    return m_transfers;
}

int SimulatedSpiDevice::ioctl(Handle*, unsigned long request, void* argument)
{
    QMutexLocker locker(&m_mutex);
    if (refuses(request))
        return -1;
    if (!argument) {
        errno = EFAULT;
        return -1;
    }
    auto* byte = static_cast<quint8*>(argument);
    switch (request) {
    case SPI_IOC_RD_MODE:
        *byte = m_mode;
        return 0;
    case SPI_IOC_WR_MODE:
        // A single bit outside 0x0f refuses the whole byte, and the old mode stays in force.
        if (*byte & ~SupportedModeBits) {
            errno = EINVAL;
            return -1;
        }
        m_mode = *byte;
        return 0;
    case SPI_IOC_RD_LSB_FIRST:
        *byte = (m_mode & SPI_LSB_FIRST) ? 1 : 0;
        return 0;
    case SPI_IOC_WR_LSB_FIRST:
        m_mode = *byte ? (m_mode | SPI_LSB_FIRST) : (m_mode & ~SPI_LSB_FIRST);
        return 0;
    case SPI_IOC_RD_BITS_PER_WORD:
        *byte = m_bitsPerWord;
        return 0;
    case SPI_IOC_WR_BITS_PER_WORD:
        if (*byte != 0 && (*byte < 8 || *byte > 32)) {
            errno = EINVAL;
            return -1;
        }
        m_bitsPerWord = *byte ? *byte : 8;
        return 0;
    case SPI_IOC_RD_MAX_SPEED_HZ:
        *static_cast<quint32*>(argument) = m_maxSpeedHz;
        return 0;
    case SPI_IOC_WR_MAX_SPEED_HZ: {
        const quint32 speed = *static_cast<quint32*>(argument);
        m_maxSpeedHz = (speed == 0 || speed > MaxSpeedHz) ? MaxSpeedHz : speed;
        return 0;
    }
    default:
        return message(request, argument);
    }
}

int SimulatedSpiDevice::message(unsigned long request, void* argument)
{
    // SPI_IOC_MESSAGE(n): the request's size field carries n records.
    if (_IOC_TYPE(request) != SPI_IOC_MAGIC || _IOC_NR(request) != _IOC_NR(SPI_IOC_MESSAGE(0))
        || _IOC_DIR(request) != _IOC_WRITE || _IOC_SIZE(request) % sizeof(spi_ioc_transfer) != 0) {
        errno = ENOTTY;
        return -1;
    }
    const size_t count = _IOC_SIZE(request) / sizeof(spi_ioc_transfer);
    const auto* records = static_cast<const spi_ioc_transfer*>(argument);
    size_t total = 0;
    // Checking every record before the first exchange means a bad length in a later one leaves
    // nothing half sent. A record's own width wins over the device's: at 12 bits a word takes 2
    // bytes, so 6 bytes pass, while at 24 bits it takes 4 and 6 bytes fail.
    for (size_t i = 0; i < count; ++i) {
        const quint8 bits = records[i].bits_per_word ? records[i].bits_per_word : m_bitsPerWord;
        const size_t wordBytes = bits <= 8 ? 1 : bits <= 16 ? 2 : 4;
        if (records[i].len % wordBytes != 0) {
            errno = EINVAL;
            return -1;
        }
        total += records[i].len;
    }
    std::vector<quint8> zeros;
    std::vector<quint8> sink;
    for (size_t i = 0; i < count; ++i) {
        const spi_ioc_transfer& record = records[i];
        const auto* tx = reinterpret_cast<const quint8*>(quintptr(record.tx_buf));
        auto* rx = reinterpret_cast<quint8*>(quintptr(record.rx_buf));
        if (!tx) {
            zeros.assign(record.len, 0);
            tx = zeros.data();
        }
        if (!rx) {
            sink.resize(record.len);
            rx = sink.data();
        }
        // Counted before the exchange, so a record that fails with EIO is included. The records
        // before it stay done, and those after it are not run.
        ++m_transfers;
        if (!exchangeRecord(tx, rx, record.len)) {
            errno = EIO;
            return -1;
        }
    }
    return int(total);
}

bool SimulatedSpiDevice::exchangeRecord(const quint8* tx, quint8* rx, size_t length)
{
    exchange(tx, rx, length);
    return true;
}

void SimulatedSpiDevice::exchange(const quint8* tx, quint8* rx, size_t length)
{
    // memmove, because the caller's two buffers may overlap; when they are the same buffer the
    // echo is already in place.
    if (tx != rx)
        std::memmove(rx, tx, length);
}

} // namespace Sim
