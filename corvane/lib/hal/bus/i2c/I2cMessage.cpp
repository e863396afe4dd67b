#include "corvane/lib/hal/bus/i2c/I2cMessage.h"

namespace Corvane {

I2cMessage::I2cMessage(const QByteArray& data, I2cDirection direction, int length)
    : m_data(data)
    , m_length(length)
    , m_direction(direction)
{
}

void I2cMessage::setData(const char* bytes, int count)
{
    if (!bytes || count <= 0)
        m_data.clear();
    else
        m_data = QByteArray(bytes, count);
}

void I2cMessage::setData(const char* text)
{
    m_data = text ? QByteArray(text) : QByteArray();
}

I2cWriteMessage::I2cWriteMessage(const QByteArray& bytes)
    : I2cMessage(bytes, I2cWrite, bytes.size())
{
}

I2cReadMessage::I2cReadMessage(int length)
    : I2cMessage(QByteArray(), I2cRead, length)
{
}

} // namespace Corvane
