#pragma once
// Thread: any; implementations make synchronous calls.

#include "tessary/TessaryExport.h"

#include <QFlags>
#include <QMetaType>

namespace Tessary {

/**
 * The module control lines of the instrument's slots: control byte, select
 * and reset lines, power rails. Every operation takes the channel index
 * (the module's address) first. No QObject, no data.
 */
class TESSARY_EXPORT AbstractControlBus
{
public:
    /// One bit of the module manager's power-rail word.
    enum PowerRail {
        NoPowerRail = 0x00,
        PowerRail0 = 0x01,
        PowerRail1 = 0x02,
        PowerRail2 = 0x04,
        PowerRail3 = 0x08,
        PowerRail4 = 0x10,
        PowerRail5 = 0x20,
        PowerRail6 = 0x40,
        PowerRail7 = 0x80,
    };
    Q_DECLARE_FLAGS(PowerRails, PowerRail)

    virtual ~AbstractControlBus();

    virtual quint8 read(int address) = 0;
    virtual void write(int address, quint8 value) = 0;
    virtual void toggle(int address, quint8 value) = 0;
    virtual void writeSelect(int address, quint8 value) = 0;
    virtual void toggleSelect(int address, quint16 value) = 0;
    /// Sets (non-zero) or clears (zero) the reset line.
    virtual void writeReset(int address, quint8 value) = 0;
    virtual void toggleReset(int address, quint16 value) = 0;
    virtual void setPowerEnabled(int address, PowerRails rails, bool enabled) = 0;
    virtual PowerRails enabledPower(int address) const = 0;

    /// True when enabledPower(address) holds any bit of @p rail.
    bool isPowerEnabled(int address, PowerRail rail) const;
    void enablePower(int address, PowerRails rails);
    void disablePower(int address, PowerRails rails);
};

} // namespace Tessary

Q_DECLARE_OPERATORS_FOR_FLAGS(Tessary::AbstractControlBus::PowerRails)
Q_DECLARE_METATYPE(Tessary::AbstractControlBus::PowerRails)
