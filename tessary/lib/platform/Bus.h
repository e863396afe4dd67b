#pragma once
// Thread: GUI thread; each channel's interrupt monitor runs in a thread of
// its own and delivers interrupts by queued connections.

#include "tessary/TessaryExport.h"

#include "corvane/lib/hal/AbstractBus.h"

class QThread;

namespace Corvane {
class I2cBus;
class InterruptMonitor;
class SpiBus;
class SpiSocket;
} // namespace Corvane

namespace Tessary {

class AbstractControlBus;
class Channel;

/**
 * The instrument's bus: the SPI bus, the I2C bus and the control bus, none of
 * them owned. The SPI bus is reached through one socket, handed only to the
 * channel it is attached to.
 */
class TESSARY_EXPORT Bus : public Corvane::AbstractBus
{
    Q_OBJECT

public:
    explicit Bus(QObject* parent = nullptr);
    ~Bus() override;

    void setSpiBus(Corvane::SpiBus* bus) { m_spiBus = bus; }
    Corvane::SpiBus* spiBus() const { return m_spiBus; }
    void setI2cBus(Corvane::I2cBus* bus) { m_i2cBus = bus; }
    Corvane::I2cBus* i2cBus() const { return m_i2cBus; }
    void setControlBus(AbstractControlBus* bus) { m_controlBus = bus; }
    AbstractControlBus* controlBus() const { return m_controlBus; }

    /// The channel with @p index gets the SPI socket.
    void attachSpiBus(int index) { m_spiChannel = index; }
    /// No channel gets the SPI socket.
    void dettachSpiBus() { m_spiChannel = -1; }
    int spiChannel() const { return m_spiChannel; }

    /**
     * The one socket over the SPI bus (made on the first call whatever the
     * index, kept for the bus's life) for the attached channel; null for any
     * other index or without an SPI bus.
     */
    Corvane::SpiSocket* spiSocket(int index);
    /// The buses offer no I2C access through channels: always null.
    QObject* i2cSocket(int index, int address);

protected:
    /// Opens the SPI and the I2C bus when they are set and not open; failures are logged by the buses.
    void setup() override;
    /// Does nothing: the buses stay open.
    void teardown() override;

private:
    Corvane::SpiBus* m_spiBus = nullptr;
    Corvane::I2cBus* m_i2cBus = nullptr;
    AbstractControlBus* m_controlBus = nullptr;
    int m_spiChannel = -1;
    Corvane::SpiSocket* m_spiSocket = nullptr;
};

/**
 * A module slot: its SPI socket, its control lines through the bus's control
 * bus, and a GPIO interrupt monitor (rising edges) running in the channel's
 * own thread from construction on.
 */
class TESSARY_EXPORT Channel : public Corvane::AbstractChannel
{
    Q_OBJECT

public:
    Channel(int index, int gpio, Bus* bus);
    /// Stops the monitor, ends its thread (bounded wait) and deletes the monitor.
    ~Channel() override;

    Bus* bus() const;
    Corvane::SpiSocket* spi();
    QObject* i2c(int address);
    Corvane::InterruptMonitor* monitor() const { return m_monitor; }

    void setSelect(int value);
    void setReset(int value);
    void toggleSelect(int value);
    void toggleReset(int value);

    /// Connects interrupted(int) to @p slot (as "1slotName()") queued; nothing when any is null.
    void connectInterruptHandler(QObject* receiver, const char* slot);
    /// Disconnects @p slot of @p receiver (all its slots when @p slot is null).
    void disconnectInterruptHandler(QObject* receiver, const char* slot);
    void disconnectAllInterruptHandlers();

private:
    AbstractControlBus* control() const;

    Corvane::InterruptMonitor* m_monitor = nullptr;
    QThread* m_monitorThread = nullptr;
};

} // namespace Tessary
