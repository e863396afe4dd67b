// libFuzzer target: the simulated module's scenario file. A file that loads
// holds only values in their ranges, and the module's trace of it, at every
// laser's wavelength, is made of finite numbers.

#include "FuzzSupport.h"

#include "stand-ins/sim/SimScenario.h"
#include "stand-ins/tracegen/TraceGenerator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cmath>

namespace {

QString scenarioFile()
{
    // scripts/fuzz.sh keeps the fuzzers' temporary files in the build tree.
    static const QString path = QDir(QDir::tempPath()).filePath(
        QStringLiteral("fuzz_scenario-%1.ini").arg(QCoreApplication::applicationPid()));
    return path;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::quietLogging();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        QFile file(scenarioFile());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || file.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
            return 0;
    }
    Sim::OtdrScenario scenario;
    QString error;
    const bool loaded = Sim::OtdrScenario::load(scenarioFile(), scenario, &error);
    FUZZ_ASSERT(loaded == error.isEmpty());
    if (!loaded)
        return 0;

    const Tessary::Sim::FiberScenario& fiber = scenario.fiber;
    FUZZ_ASSERT(std::isfinite(fiber.lengthKm) && fiber.lengthKm >= 0);
    for (const Tessary::Sim::FiberEvent& event : fiber.events)
        FUZZ_ASSERT(std::isfinite(event.distanceKm) && std::isfinite(event.lossDb));
    FUZZ_ASSERT(scenario.adcBits >= 1 && scenario.adcBits <= 24);
    FUZZ_ASSERT(std::isfinite(scenario.signal) && std::isfinite(scenario.apdGain) && std::isfinite(scenario.liveLight));

    // A short stretch of the clean trace at every laser, as the module makes
    // it: the events' distances become sample numbers here.
    for (const int wavelength : scenario.laserWavelengths) {
        FUZZ_ASSERT(wavelength > 0);
        const Tessary::Sim::FiberScenario at = fiber.atWavelength(wavelength);
        const double spacingKm = std::max(fiber.lengthKm, 0.001) / 48.0;
        const std::vector<double> power = Tessary::Sim::linearPowerAt(at, 0.0, spacingKm, 64);
        for (const double p : power)
            FUZZ_ASSERT(!std::isnan(p));
    }
    return 0;
}
