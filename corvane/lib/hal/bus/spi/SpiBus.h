#pragma once
// Thread: any; every operation but configuration() holds the bus's recursive mutex.

#include "corvane/CorvaneExport.h"

#include <QByteArray>
#include <QRecursiveMutex>
#include <QString>

#include <memory>

namespace Corvane {

class DeviceNode;

/// SPI line settings as the spidev mode ioctls take them (all zero by default).
struct SpiConfiguration
{
    quint8 mode = 0;        ///< clock phase 1, clock polarity 2
    quint8 bitsPerWord = 0; ///< 0 is the driver's default (8)
    quint32 maxSpeedHz = 0;
    quint8 lsbFirst = 0;    ///< non-zero: least significant bit first
};

/**
 * One spidev node: opened read-write, configured with the eight spidev mode
 * requests (each read back into the stored configuration), then full-duplex
 * transfers with SPI_IOC_MESSAGE(1). A path beginning with a registered
 * prefix such as "sim:" is served by that backend (see DeviceNode).
 */
class CORVANE_EXPORT SpiBus
{
public:
    SpiBus();
    explicit SpiBus(const QString& device);
    ~SpiBus();

    SpiBus(const SpiBus&) = delete;
    SpiBus& operator=(const SpiBus&) = delete;

    QString device() const;
    /// Stores the node path; does not reopen.
    void setDevice(const QString& device);

    bool isOpen() const;
    /// Closes and reopens the node, then applies the stored configuration.
    bool open();
    void close();

    /// The stored configuration, as last read back from the driver (no lock).
    const SpiConfiguration& configuration() const { return m_configuration; }
    /// Stores @p configuration and applies it at once when the bus is open.
    void setConfiguration(const SpiConfiguration& configuration);
    /**
     * Runs all eight mode requests in order, reading each value back into
     * @p configuration; a failing request is logged and the rest still run.
     * True only when all eight succeed. Runs under the caller's lock.
     */
    bool applyConfiguration(SpiConfiguration& configuration);

    /// One full-duplex transfer; @p length on success, -1 on failure. Null buffers send zeros / discard.
    qint64 readAndWrite(const char* tx, char* rx, qint64 length);
    /// The same over @p count 32-bit words; @p count on success, 0 on failure.
    qint64 readAndWrite(const int* tx, int* rx, qint64 count);
    /// One-way transfers; @p length on success, -1 on failure (0 bytes is a failure).
    qint64 write(const char* data, qint64 length);
    qint64 read(char* data, qint64 length);

private:
    int transfer(const void* tx, void* rx, qint64 length);

    QString m_device;
    std::unique_ptr<DeviceNode> m_node;
    mutable QRecursiveMutex m_mutex; // guards m_device, m_node, m_configuration writes and m_scratch
    SpiConfiguration m_configuration;
    QByteArray m_scratch;
};

} // namespace Corvane
