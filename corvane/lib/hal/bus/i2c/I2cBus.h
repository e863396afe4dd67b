#pragma once
// Thread: any; every operation holds the bus's recursive mutex.

#include "corvane/CorvaneExport.h"

#include <QList>
#include <QRecursiveMutex>
#include <QString>

#include <memory>

namespace Corvane {

class DeviceNode;
class I2cMessage;

/**
 * One i2c-dev node: opened read-write, a slave selected with I2C_SLAVE, plain
 * reads and writes to that slave, or one combined transaction of several
 * messages with I2C_RDWR. A path beginning with a registered prefix such as
 * "sim:" is served by that backend (see DeviceNode).
 */
class CORVANE_EXPORT I2cBus
{
public:
    I2cBus();
    ~I2cBus();

    I2cBus(const I2cBus&) = delete;
    I2cBus& operator=(const I2cBus&) = delete;

    QString device() const;
    /// Stores the node path; does not reopen.
    void setDevice(const QString& device);

    bool isOpen() const;
    /// Closes and reopens the node. The kernel forgets the selected slave; address() does not.
    bool open();
    void close();

    int address() const;
    /// Selects the slave; on failure logs and leaves the bus without an address (-1).
    void setAddress(int address);

    /// One read from the selected slave: the byte count or -1.
    qint64 receive(char* buffer, qint64 size);
    /// One write to the selected slave: the byte count or -1.
    qint64 send(char* data, qint64 size);
    bool send(char byte);

    /**
     * One I2C_RDWR transaction of @p messages in order (repeated starts), all
     * to the stored address. Read messages receive their bytes whether or
     * not the request succeeded. Returns the number of messages performed,
     * or -1 (also when closed or without an address).
     */
    qint64 transfer(const QList<I2cMessage*>& messages);

private:
    QString m_device;
    std::unique_ptr<DeviceNode> m_node;
    mutable QRecursiveMutex m_mutex; // guards every member
    int m_address = -1;
};

} // namespace Corvane
