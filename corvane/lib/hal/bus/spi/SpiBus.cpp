/*
 * Drives one SPI device node: settings go in by ioctl when the node opens or when they change, and
 * data moves in single full-duplex messages. The public transfer calls lead to transfer(), which
 * relies on its caller holding the mutex and fails without an open node. One-way reads and writes
 * share a scratch buffer for the direction in which the caller has no data.
 */
#include "corvane/lib/hal/bus/spi/SpiBus.h"

#include "corvane/lib/core/Log.h"
#include "corvane/lib/hal/DeviceNode.h"

#include <linux/spi/spidev.h>

#include <cstring>
#include <limits>

namespace Corvane {

SpiBus::SpiBus() = default;

SpiBus::SpiBus(const QString& device)
    : m_device(device)
{
}

SpiBus::~SpiBus()
{
    close();
}

QString SpiBus::device() const
{
    QMutexLocker locker(&m_mutex);
    return m_device;
}

void SpiBus::setDevice(const QString& device)
{
    QMutexLocker locker(&m_mutex);
    m_device = device;
}

bool SpiBus::isOpen() const
{
    QMutexLocker locker(&m_mutex);
    return m_node != nullptr;
}

bool SpiBus::open()
{
    QMutexLocker locker(&m_mutex);
    CLOG(TRACE, "platform") << "SpiBus::open - device =" << m_device;
    // The mutex is recursive, so close() can lock it again here. Closing first means that a failed
    // open leaves the bus closed, not on the old node.
    close();
    if (!m_device.isEmpty())
        m_node = DeviceNode::open(m_device);
    // A rejected setting is logged but does not fail open(): the result depends on the node alone.
    if (m_node)
        applyConfiguration(m_configuration);
    else
        CLOG(ERROR, "platform") << "FAILED to open spi bus - device =" << m_device;
    return m_node != nullptr;
}

void SpiBus::close()
{
    QMutexLocker locker(&m_mutex);
    if (!m_node)
        return;
    CLOG(TRACE, "platform") << "SpiBus::close - device =" << m_device;
    m_node.reset();
}

void SpiBus::setConfiguration(const SpiConfiguration& configuration)
{
    QMutexLocker locker(&m_mutex);
    m_configuration = configuration;
    if (m_node)
        applyConfiguration(m_configuration);
}

namespace {

// The 8-bit fields are logged as one raw character, the speed as a number.
void logFailure(const char* request, quint8 value)
{
    CLOG(ERROR, "platform") << (std::string("spi configuration failed: ") + request) << char(value);
}

void logFailure(const char* request, quint32 value)
{
    CLOG(ERROR, "platform") << (std::string("spi configuration failed: ") + request) << value;
}

} // namespace

bool SpiBus::applyConfiguration(SpiConfiguration& configuration)
{
    CORVANE_CHECK(m_node, "platform", return false);
    bool ok = true;
    // The generic lambda keeps each field's own type, so the ioctl gets a pointer of the right
    // width and logFailure() the matching overload.
    auto step = [&](unsigned long request, const char* name, auto& field) {
        if (m_node->ioctl(request, &field) < 0) {
            logFailure(name, field);
            ok = false;
        }
    };
    // Each write is followed by a read into the same field, so the driver's value replaces the
    // requested one. If 0 bits per word reads back as 8, the stored value becomes 8 and the next
    // open() sends 8.
    step(SPI_IOC_WR_MODE, "SPI_IOC_WR_MODE", configuration.mode);
    step(SPI_IOC_RD_MODE, "SPI_IOC_RD_MODE", configuration.mode);
    step(SPI_IOC_WR_BITS_PER_WORD, "SPI_IOC_WR_BITS_PER_WORD", configuration.bitsPerWord);
    step(SPI_IOC_RD_BITS_PER_WORD, "SPI_IOC_RD_BITS_PER_WORD", configuration.bitsPerWord);
    step(SPI_IOC_WR_MAX_SPEED_HZ, "SPI_IOC_WR_MAX_SPEED_HZ", configuration.maxSpeedHz);
    step(SPI_IOC_RD_MAX_SPEED_HZ, "SPI_IOC_RD_MAX_SPEED_HZ", configuration.maxSpeedHz);
    step(SPI_IOC_WR_LSB_FIRST, "SPI_IOC_WR_LSB_FIRST", configuration.lsbFirst);
    step(SPI_IOC_RD_LSB_FIRST, "SPI_IOC_RD_LSB_FIRST", configuration.lsbFirst);
    return ok;
}

int SpiBus::transfer(const void* tx, void* rx, qint64 length)
{
    // One transfer record: chip select stays asserted for all its bytes,
    // and the bus's configured speed and word width apply.
    if (!m_node || length < 0 || length > std::numeric_limits<quint32>::max()) {
        // Sets errno as a failed ioctl would. The upper bound is needed because the record's
        // length has 32 bits: 4294967296 would be cut to 0.
        errno = EINVAL;
        return -1;
    }
    spi_ioc_transfer record;
    std::memset(&record, 0, sizeof record);
    record.tx_buf = reinterpret_cast<quintptr>(tx);
    record.rx_buf = reinterpret_cast<quintptr>(rx);
    record.len = quint32(length);
    return m_node->ioctl(SPI_IOC_MESSAGE(1), &record);
}

qint64 SpiBus::readAndWrite(const char* tx, char* rx, qint64 length)
{
    QMutexLocker locker(&m_mutex);
    if (transfer(tx, rx, length) < 0) {
        CLOG(ERROR, "platform") << QStringLiteral("spi failed - could not read & write %1 bytes").arg(length);
        return -1;
    }
    return length;
}

qint64 SpiBus::readAndWrite(const int* tx, int* rx, qint64 count)
{
    if (count < 0 || count > std::numeric_limits<qint64>::max() / qint64(sizeof(int)))
        return 0;
    // Converts to bytes and back: 3 words go out as 12 bytes and 12 / 4 gives 3, while a failure's
    // -1 / 4 truncates to 0.
    return readAndWrite(reinterpret_cast<const char*>(tx), reinterpret_cast<char*>(rx),
                        count * qint64(sizeof(int)))
        / qint64(sizeof(int));
}

qint64 SpiBus::write(const char* data, qint64 length)
{
    QMutexLocker locker(&m_mutex);
    if (length > 0 && length <= std::numeric_limits<int>::max()) {
        m_scratch.fill('\0', int(length));
        if (transfer(data, m_scratch.data(), length) > 0)
            return length;
    }
    CLOG(ERROR, "platform") << QStringLiteral("spi failed - could not write %1 bytes").arg(length);
    return -1;
}

qint64 SpiBus::read(char* data, qint64 length)
{
    QMutexLocker locker(&m_mutex);
    if (length > 0 && length <= std::numeric_limits<int>::max()) {
        // Cleared each time because these bytes are sent: otherwise a read after a write would
        // send what that write had received.
        m_scratch.fill('\0', int(length));
        if (transfer(m_scratch.constData(), data, length) > 0)
            return length;
    }
    CLOG(ERROR, "platform") << QStringLiteral("spi failed - could not read %1 bytes").arg(length);
    return -1;
}

} // namespace Corvane
