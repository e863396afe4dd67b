#pragma once
// Thread: any (a value).

#include "stand-ins/sim/SimDevice.h"
#include "stand-ins/tracegen/TraceGenerator.h"

#include <QHash>
#include <QString>

namespace Sim {

/**
 * What the simulated OTDR module measures: the fibre (length, group index,
 * attenuation and backscatter per wavelength, splices, connectors, bends
 * with a loss per wavelength, front and end reflectance, echoes), the laser
 * channels' wavelengths, and the receiver (temperature, ADC bits, dark level,
 * noise, APD gain, backscatter signal per shot, live light, its recovery
 * after an overdriving reflection, seed). Levels
 * are ADC counts per shot. A disconnected fibre shows the front reflection
 * and then only the dark level. The time scale stretches the passes (0: at
 * once); TESSARY_SIM_TIMESCALE overrides it.
 */
struct SIM_EXPORT OtdrScenario
{
    Tessary::Sim::FiberScenario fiber;
    QHash<int, int> laserWavelengths{{0, 1550}, {1, 1310}, {2, 850}, {3, 1300}};
    float temperature = 25.0f;
    int adcBits = 10;
    double dark = 40.0;
    double noise = 2.0;
    double apdGain = 1.0;
    /// Counts per shot of the backscatter at the start of the fibre for a
    /// 1000 ns pulse at full pulse level and APD bias 32768.
    double signal = 300.0;
    double liveLight = 0.0;
    /// The receiver's recovery from a reflection that drove it past the
    /// converter's limit by a factor o, in two parts, each an excess of its
    /// level x the converter's range x log10(o) where the reflection ends,
    /// decaying exponentially with a time constant of its time x log10(o)
    /// (one-way time along the fibre): a fast part (recoveryLevel,
    /// recoveryNs) and a slow one (recoverySlowLevel, recoverySlowNs); after
    /// a -21 dB end at 10 ns together some 2 us long (round trip). Its level
    /// wanders about that course by recoveryWanderDb (rms, on the trace's
    /// 5 log10 scale). 0 for a receiver that recovers at once.
    double recoveryLevel = 0.02;
    double recoveryNs = 10.0;
    double recoverySlowLevel = 0.0065;
    double recoverySlowNs = 115.0;
    double recoveryWanderDb = 0.5;
    bool connected = true;
    double timeScale = 0.0;
    quint64 seed = 1;

    /// Reads an INI scenario; false with the reason in @p error when the file
    /// cannot be read or a value is out of its range.
    static bool load(const QString& path, OtdrScenario& scenario, QString* error = nullptr);
    /// The file named by TESSARY_SIM_SCENARIO, else the built-in
    /// demonstration fibre; TESSARY_SIM_TIMESCALE overrides the time scale.
    static OtdrScenario fromEnvironment();
    static OtdrScenario demo();
};

} // namespace Sim
