#include "corvane/lib/hal/bus/i2c/I2cBus.h"

#include "corvane/lib/core/Log.h"
#include "corvane/lib/hal/DeviceNode.h"
#include "corvane/lib/hal/bus/i2c/I2cMessage.h"

#include <linux/i2c-dev.h>
#include <linux/i2c.h>

#include <cerrno>
#include <limits>
#include <vector>

namespace Corvane {

I2cBus::I2cBus() = default;

I2cBus::~I2cBus()
{
    close();
}

QString I2cBus::device() const
{
    QMutexLocker locker(&m_mutex);
    return m_device;
}

void I2cBus::setDevice(const QString& device)
{
    QMutexLocker locker(&m_mutex);
    m_device = device;
}

bool I2cBus::isOpen() const
{
    QMutexLocker locker(&m_mutex);
    return m_node != nullptr;
}

bool I2cBus::open()
{
    QMutexLocker locker(&m_mutex);
    CLOG(TRACE, "platform") << "I2cBus::open - device =" << m_device;
    close();
    if (!m_device.isEmpty())
        m_node = DeviceNode::open(m_device);
    if (!m_node)
        CLOG(ERROR, "platform") << "FAILED to open i2c bus - device =" << m_device;
    return m_node != nullptr;
}

void I2cBus::close()
{
    QMutexLocker locker(&m_mutex);
    CLOG(TRACE, "platform") << "I2cBus::close - device =" << m_device;
    m_node.reset();
}

int I2cBus::address() const
{
    QMutexLocker locker(&m_mutex);
    return m_address;
}

void I2cBus::setAddress(int address)
{
    QMutexLocker locker(&m_mutex);
    if (m_node && address >= 0
        && m_node->ioctl(I2C_SLAVE, reinterpret_cast<void*>(quintptr(address))) >= 0) {
        m_address = address;
        return;
    }
    CLOG(ERROR, "platform") << "FAILED to could not acquire i2c address" << address;
    m_address = -1;
}

qint64 I2cBus::receive(char* buffer, qint64 size)
{
    QMutexLocker locker(&m_mutex);
    if (!m_node || size < 0) {
        errno = EBADF;
        return -1;
    }
    return m_node->read(buffer, size_t(size));
}

qint64 I2cBus::send(char* data, qint64 size)
{
    QMutexLocker locker(&m_mutex);
    if (!m_node || size < 0) {
        errno = EBADF;
        return -1;
    }
    return m_node->write(data, size_t(size));
}

bool I2cBus::send(char byte)
{
    return send(&byte, 1) == 1;
}

qint64 I2cBus::transfer(const QList<I2cMessage*>& messages)
{
    QMutexLocker locker(&m_mutex);
    if (!m_node || m_address < 0)
        return -1;

    // Lengths go into 16-bit fields; a message that does not fit is refused
    // whole rather than truncated.
    std::vector<i2c_msg> records(size_t(messages.size()));
    std::vector<std::vector<char>> readBuffers(size_t(messages.size()));
    for (int i = 0; i < messages.size(); ++i) {
        const I2cMessage* message = messages.at(i);
        if (!message || message->length() < 0 || message->length() > std::numeric_limits<quint16>::max()
            || (message->direction() == I2cWrite && message->buffer().size() < message->length())) {
            CLOG(ERROR, "platform") << "FAILED i2c transfer - invalid message" << i;
            return -1;
        }
        i2c_msg& record = records[size_t(i)];
        record.addr = quint16(m_address);
        record.len = quint16(message->length());
        if (message->direction() == I2cRead) {
            record.flags = I2C_M_RD;
            readBuffers[size_t(i)].assign(size_t(message->length()), '\0');
            record.buf = reinterpret_cast<__u8*>(readBuffers[size_t(i)].data());
        } else {
            record.flags = 0;
            record.buf = reinterpret_cast<__u8*>(const_cast<char*>(message->data()));
        }
    }

    i2c_rdwr_ioctl_data request;
    request.msgs = records.data();
    request.nmsgs = quint32(records.size());
    const int result = m_node->ioctl(I2C_RDWR, &request);

    for (int i = 0; i < messages.size(); ++i) {
        if (messages.at(i)->direction() == I2cRead)
            messages.at(i)->setData(readBuffers[size_t(i)].data(), messages.at(i)->length());
    }
    return result;
}

} // namespace Corvane
