/*
 * Expresses the power-rail helpers through setPowerEnabled() and enabledPower(), so an
 * implementation has one place for switching and one for querying, and several rails go through in
 * one call.
 */
#include "tessary/lib/platform/AbstractControlBus.h"

namespace Tessary {

AbstractControlBus::~AbstractControlBus() = default;

bool AbstractControlBus::isPowerEnabled(int address, PowerRail rail) const
{
    return (enabledPower(address) & rail) != 0;
}

void AbstractControlBus::enablePower(int address, PowerRails rails)
{
    setPowerEnabled(address, rails, true);
}

void AbstractControlBus::disablePower(int address, PowerRails rails)
{
    setPowerEnabled(address, rails, false);
}

} // namespace Tessary
