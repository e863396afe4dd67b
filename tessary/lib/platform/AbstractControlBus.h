#pragma once
// Thread: the caller's; implementations serialise nothing of their own.

#include "tessary/TessaryExport.h"

#include <QFlags>
#include <QMetaType>
#include <QtGlobal>

namespace Tessary {

/**
 * The select, reset and power lines of the instrument's module slots. Every
 * operation takes the module's address (the channel index) first. What a
 * write or toggle does on the hardware is the module manager's business.
 */
class TESSARY_EXPORT AbstractControlBus
{
public:
    /// The rail bits are those the module manager reports; they carry no names here.
    enum PowerRail : int {};
    Q_DECLARE_FLAGS(PowerRails, PowerRail)

    virtual ~AbstractControlBus() = default;

    virtual quint8 read(int address) = 0;
    virtual void write(int address, quint8 value) = 0;
    virtual void toggle(int address, quint8 value) = 0;
    virtual void writeSelect(int address, quint8 value) = 0;
    virtual void toggleSelect(int address, quint16 value) = 0;
    /// Sets the reset line for a non-zero @p value, clears it for zero.
    virtual void writeReset(int address, quint8 value) = 0;
    virtual void toggleReset(int address, quint16 value) = 0;
    virtual void setPowerEnabled(int address, PowerRails rails, bool enabled) = 0;
    virtual PowerRails enabledPower(int address) const = 0;

    /// True when enabledPower() holds any bit of @p rail.
    bool isPowerEnabled(int address, PowerRail rail) const
    {
        return (enabledPower(address) & PowerRails(QFlag(int(rail)))) != 0;
    }
    void enablePower(int address, PowerRails rails) { setPowerEnabled(address, rails, true); }
    void disablePower(int address, PowerRails rails) { setPowerEnabled(address, rails, false); }
};

} // namespace Tessary

Q_DECLARE_OPERATORS_FOR_FLAGS(Tessary::AbstractControlBus::PowerRails)
Q_DECLARE_METATYPE(Tessary::AbstractControlBus::PowerRails)
