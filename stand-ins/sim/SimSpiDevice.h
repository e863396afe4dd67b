#pragma once
// Thread: any (locks its own state).

#include "stand-ins/sim/SimDevice.h"

#include <QtGlobal>

namespace Sim {

/**
 * A simulated spidev node. The eight mode requests behave as the kernel's:
 * unsupported mode bits or word widths are refused with EINVAL, a word
 * width of 0 reads back as 8, a speed of 0 or above the controller's
 * maximum reads back as that maximum, and the LSB-first request shares its
 * bit with the mode. SPI_IOC_MESSAGE(n) transfers go through exchange(),
 * which by default loops the transmitted bytes back (MOSI tied to MISO); a
 * transfer whose length is not a whole number of words fails with EINVAL.
 */
class SIM_EXPORT SimulatedSpiDevice : public SimulatedDevice
{
public:
    static constexpr quint32 MaxSpeedHz = 50000000;
    static constexpr quint8 SupportedModeBits = 0x0f; // CPHA, CPOL, CS_HIGH, LSB_FIRST

    int ioctl(Handle* handle, unsigned long request, void* argument) override;

    quint8 mode() const;
    quint8 bitsPerWord() const;
    quint32 maxSpeedHz() const;
    /// Number of transfer records performed so far.
    quint64 transferCount() const;

protected:
    /**
     * One transfer record of @p length bytes; @p tx is never null (zeros are
     * supplied), @p rx receives exactly @p length bytes. Runs under the
     * device's lock.
     */
    virtual void exchange(const quint8* tx, quint8* rx, size_t length);
    /**
     * One transfer record as the device sees it; false fails the whole
     * message with EIO, as a failed transfer does. The default runs
     * exchange(). Runs under the device's lock.
     */
    virtual bool exchangeRecord(const quint8* tx, quint8* rx, size_t length);
    /// The line settings, for use under the device's lock.
    quint8 modeLocked() const { return m_mode; }
    quint8 bitsPerWordLocked() const { return m_bitsPerWord; }

private:
    int message(unsigned long request, void* argument);

    quint8 m_mode = 0;
    quint8 m_bitsPerWord = 8;
    quint32 m_maxSpeedHz = MaxSpeedHz;
    quint64 m_transfers = 0;
};

} // namespace Sim
