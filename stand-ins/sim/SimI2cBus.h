#pragma once
// Thread: any (locks its own state).

#include "stand-ins/sim/SimDevice.h"

#include <QByteArray>
#include <QMap>

namespace Sim {

/// A slave on a simulated I2C bus; called under the bus's lock.
class SIM_EXPORT SimulatedI2cSlave
{
public:
    virtual ~SimulatedI2cSlave();
    /// One write phase of @p size bytes; false: the slave does not acknowledge.
    virtual bool write(const quint8* data, size_t size) = 0;
    /// One read phase of @p size bytes.
    virtual bool read(quint8* buffer, size_t size) = 0;
};

/**
 * A simulated i2c-dev adapter. Each open node remembers its own slave
 * address (I2C_SLAVE, 7-bit addresses only); read() and write() address that
 * slave; I2C_RDWR runs up to 42 messages as one transaction. A message to an
 * address without a slave fails with ENXIO.
 */
class SIM_EXPORT SimulatedI2cBus : public SimulatedDevice
{
public:
    static constexpr int MaxMessages = 42; // I2C_RDWR_IOCTL_MAX_MSGS

    void attach(int address, std::shared_ptr<SimulatedI2cSlave> slave);

    std::unique_ptr<Handle> openHandle() override;
    int ioctl(Handle* handle, unsigned long request, void* argument) override;
    ssize_t read(Handle* handle, void* buffer, size_t size) override;
    ssize_t write(Handle* handle, const void* data, size_t size) override;

    /// Number of I2C_RDWR requests that reached the adapter.
    int transactionCount() const;

private:
    SimulatedI2cSlave* slave(int address) const;

    QMap<int, std::shared_ptr<SimulatedI2cSlave>> m_slaves;
    int m_transactions = 0;
};

/**
 * A 24C02-style EEPROM: 256 bytes, erased to 0xff. A write phase starts
 * with the word address and stores the bytes after it, wrapping inside its
 * 16-byte page; a read phase reads on from the current address, wrapping at
 * the end of the memory.
 */
class SIM_EXPORT SimulatedEeprom : public SimulatedI2cSlave
{
public:
    static constexpr int Size = 256;
    static constexpr int PageSize = 16;

    SimulatedEeprom();

    bool write(const quint8* data, size_t size) override;
    bool read(quint8* buffer, size_t size) override;

    QByteArray contents() const { return m_memory; }
    void setContents(const QByteArray& bytes);

private:
    QByteArray m_memory;
    int m_address = 0;
};

} // namespace Sim
