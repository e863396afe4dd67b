// The simulated instrument hardware for a whole program: loaded into the
// program with LD_PRELOAD (scripts/run.sh and the program tests do this), it
// registers, before main() runs,
//   "sim:otdr0"  the simulated OTDR module behind its SPI node,
//   "sim:i2c0"   the I2C adapter with the 24C02 EEPROM at address 0x50,
// and simulated GPIO lines for the two module channels (170 and 143), so the
// program reaches them through its own doors: "--spi sim:otdr0", "--i2c
// sim:i2c0" or the platform settings, and the interrupt monitors' lines.

#include "stand-ins/sim/SimGpio.h"
#include "stand-ins/sim/SimI2cBus.h"
#include "stand-ins/sim/SimOtdrModule.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Child processes of the program (loader commands) are no instrument: the
// library leaves LD_PRELOAD without itself.
void dropFromPreload()
{
    const char* preload = std::getenv("LD_PRELOAD");
    if (!preload)
        return;
    std::string kept;
    std::string entry;
    const std::string list = preload;
    for (size_t at = 0; at <= list.size(); ++at) {
        if (at == list.size() || list[at] == ':' || list[at] == ' ') {
            if (!entry.empty() && entry.find("libtessary_simhw") == std::string::npos)
                kept += (kept.empty() ? "" : ":") + entry;
            entry.clear();
        } else {
            entry += list[at];
        }
    }
    if (kept.empty())
        ::unsetenv("LD_PRELOAD");
    else
        ::setenv("LD_PRELOAD", kept.c_str(), 1);
}

struct SimulatedHardware
{
    SimulatedHardware()
    {
        dropFromPreload();
        Sim::registerDevice(QStringLiteral("sim:otdr0"), std::make_shared<Sim::SimulatedOtdrModule>());
        auto i2c = std::make_shared<Sim::SimulatedI2cBus>();
        i2c->attach(0x50, std::make_shared<Sim::SimulatedEeprom>());
        Sim::registerDevice(QStringLiteral("sim:i2c0"), i2c);
        Sim::SimulatedGpioLine::line(170);
        Sim::SimulatedGpioLine::line(143);
    }
};

const SimulatedHardware hardware;

} // namespace
