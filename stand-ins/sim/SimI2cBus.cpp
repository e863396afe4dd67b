/*
 * Answers the i2c-dev calls of an open node from slaves held in memory. An ioctl stores the slave
 * address in the node's handle, and plain reads and writes go to that address, while an I2C_RDWR
 * request names the address in each message. The bus lock is held through the slave calls, so
 * transfers from several nodes do not mix. The EEPROM keeps one current address that carries over
 * from each phase to the next.
 */
#include "stand-ins/sim/SimI2cBus.h"

#include <linux/i2c-dev.h>
#include <linux/i2c.h>

#include <cerrno>

namespace Sim {

namespace {

struct I2cHandle : SimulatedDevice::Handle
{
    int address = 0;
};

} // namespace

SimulatedI2cSlave::~SimulatedI2cSlave() = default;

void SimulatedI2cBus::attach(int address, std::shared_ptr<SimulatedI2cSlave> slave)
{
    QMutexLocker locker(&m_mutex);
    if (slave)
        m_slaves.insert(address, std::move(slave));
    else
        m_slaves.remove(address);
}

int SimulatedI2cBus::transactionCount() const
{
    QMutexLocker locker(&m_mutex);
    return m_transactions;
}

// Call with m_mutex held; the map owns the slave, so the pointer is good only until the lock is
// released.
SimulatedI2cSlave* SimulatedI2cBus::slave(int address) const
{
    auto it = m_slaves.constFind(address);
    return it == m_slaves.constEnd() ? nullptr : it->get();
}

std::unique_ptr<SimulatedDevice::Handle> SimulatedI2cBus::openHandle()
{
    return std::make_unique<I2cHandle>();
}

int SimulatedI2cBus::ioctl(Handle* handle, unsigned long request, void* argument)
{
    QMutexLocker locker(&m_mutex);
    if (refuses(request))
        return -1;
    auto* state = static_cast<I2cHandle*>(handle);
    if (request == I2C_SLAVE || request == I2C_SLAVE_FORCE) {
        // For these two requests the argument is the address itself in the place of a pointer, so
        // it must not be dereferenced.
        const quintptr address = reinterpret_cast<quintptr>(argument);
        if (address > 0x7f) {
            errno = EINVAL;
            return -1;
        }
        state->address = int(address);
        return 0;
    }
    if (request != I2C_RDWR) {
        errno = ENOTTY;
        return -1;
    }
    const auto* data = static_cast<const i2c_rdwr_ioctl_data*>(argument);
    if (!data || !data->msgs || data->nmsgs > quint32(MaxMessages)) {
        errno = EINVAL;
        return -1;
    }
    // Counted before the messages run, so a transaction that ends in ENXIO counts too. Messages
    // before the failing one keep their effect.
    ++m_transactions;
    for (quint32 i = 0; i < data->nmsgs; ++i) {
        const i2c_msg& message = data->msgs[i];
        SimulatedI2cSlave* target = slave(message.addr);
        const bool ok = target
            && ((message.flags & I2C_M_RD) ? target->read(message.buf, message.len)
                                           : target->write(message.buf, message.len));
        if (!ok) {
            errno = ENXIO;
            return -1;
        }
    }
    return int(data->nmsgs);
}

ssize_t SimulatedI2cBus::read(Handle* handle, void* buffer, size_t size)
{
    QMutexLocker locker(&m_mutex);
    SimulatedI2cSlave* target = slave(static_cast<I2cHandle*>(handle)->address);
    if (!target || !target->read(static_cast<quint8*>(buffer), size)) {
        errno = ENXIO;
        return -1;
    }
    return ssize_t(size);
}

ssize_t SimulatedI2cBus::write(Handle* handle, const void* data, size_t size)
{
    QMutexLocker locker(&m_mutex);
    SimulatedI2cSlave* target = slave(static_cast<I2cHandle*>(handle)->address);
    if (!target || !target->write(static_cast<const quint8*>(data), size)) {
        errno = ENXIO;
        return -1;
    }
    return ssize_t(size);
}

SimulatedEeprom::SimulatedEeprom()
    : m_memory(Size, char(0xff))
{
}

// Cuts or pads to exactly Size bytes, because read() and write() index the memory on that
// assumption: 3 bytes given are followed by 253 of 0xff.
void SimulatedEeprom::setContents(const QByteArray& bytes)
{
    m_memory = bytes.left(Size);
    m_memory.append(QByteArray(Size - m_memory.size(), char(0xff)));
}

// The first byte only sets the address, so a one-byte write prepares a read from there. Data wraps
// within the page: address 0x0e followed by three bytes fills 14, 15 and then 0, and leaves the
// current address at 1.
bool SimulatedEeprom::write(const quint8* data, size_t size)
{
    if (size == 0)
        return true;
    m_address = data[0] % Size;
    const int pageStart = m_address - m_address % PageSize;
    int offset = m_address % PageSize;
    for (size_t i = 1; i < size; ++i) {
        m_memory[pageStart + offset] = char(data[i]);
        offset = (offset + 1) % PageSize;
    }
    m_address = pageStart + offset;
    return true;
}

bool SimulatedEeprom::read(quint8* buffer, size_t size)
{
    for (size_t i = 0; i < size; ++i) {
        buffer[i] = quint8(m_memory.at(m_address));
        m_address = (m_address + 1) % Size;
    }
    return true;
}

} // namespace Sim
