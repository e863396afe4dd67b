#pragma once
// Thread: any (plain value owned by its caller).

#include "corvane/CorvaneExport.h"

#include <QByteArray>

namespace Corvane {

enum I2cDirection { I2cRead = 0, I2cWrite = 1 };

/// One message of a combined I2C transaction (see I2cBus::transfer).
class CORVANE_EXPORT I2cMessage
{
public:
    I2cMessage(const QByteArray& data, I2cDirection direction, int length);

    const char* data() const { return m_data.constData(); }
    QByteArray buffer() const { return m_data; }
    int length() const { return m_length; }
    I2cDirection direction() const { return m_direction; }

    /// Replaces the data with @p count bytes; the length stays.
    void setData(const char* bytes, int count);
    /// Replaces the data with @p text up to its terminating zero (null: empty); the length stays.
    void setData(const char* text);

private:
    QByteArray m_data;
    int m_length;
    I2cDirection m_direction;
};

/// A message that writes @p bytes.
class CORVANE_EXPORT I2cWriteMessage : public I2cMessage
{
public:
    explicit I2cWriteMessage(const QByteArray& bytes);
};

/// A message that reads @p length bytes.
class CORVANE_EXPORT I2cReadMessage : public I2cMessage
{
public:
    explicit I2cReadMessage(int length);
};

} // namespace Corvane
