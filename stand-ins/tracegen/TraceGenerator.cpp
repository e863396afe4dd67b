#include "stand-ins/tracegen/TraceGenerator.h"

#include <algorithm>
#include <random>

namespace Tessary {
namespace Sim {

double FiberScenario::reflectionHeightDb(double reflectanceDb) const
{
    return 5.0 * std::log10(1.0 + std::pow(10.0, (reflectanceDb - pulseBackscatterDb()) / 10.0));
}

namespace {

int samplesOf(const FiberScenario& s)
{
    if (s.sampleCount > 0)
        return s.sampleCount;
    return std::max(16, int(std::ceil(s.lengthKm * 1000.0 * 1.25 / s.sampleSpacingM)));
}

} // namespace

FiberScenario FiberScenario::atWavelength(int nanometres) const
{
    FiberScenario resolved = *this;
    resolved.attenuationDbPerKm = attenuationByWavelength.value(nanometres, attenuationDbPerKm);
    resolved.backscatterDb = backscatterByWavelength.value(nanometres, backscatterDb);
    for (int i = 0; i < resolved.events.size(); ++i)
        resolved.events[i].lossDb = eventLossDbByWavelength.value(i).value(nanometres, resolved.events.at(i).lossDb);
    return resolved;
}

// Linear received power (10^(level/5)) along the fibre without noise, and
// without the receiver's dark level.
std::vector<double> linearPowerAt(const FiberScenario& s, double startKm, double spacingKm, int n)
{
    n = std::max(0, n);
    const double pulseKm = s.pulseLengthM() / 1000.0;
    QVector<FiberEvent> events = s.events;
    std::sort(events.begin(), events.end(),
              [](const FiberEvent& a, const FiberEvent& b) { return a.distanceKm < b.distanceKm; });

    std::vector<double> power(size_t(n), 0.0);
    for (int i = 0; i < n; ++i) {
        const double z = startKm + i * spacingKm;
        if (z < 0)
            continue;
        if (z > s.lengthKm)
            break;
        // The received sample is the backscatter of the pulse's length ending at
        // z, so a loss appears as a ramp one pulse long.
        double loss = s.attenuationDbPerKm * z;
        for (const FiberEvent& e : events) {
            if (e.distanceKm >= z)
                break;
            const double fraction = pulseKm > 0 ? std::min(1.0, (z - e.distanceKm) / pulseKm) : 1.0;
            loss += e.lossDb * fraction;
        }
        double level = s.launchLevelDb - loss;
        // Backscatter fades out over the last pulse length before the end.
        const double beforeEnd = s.lengthKm - z;
        double linear = std::pow(10.0, level / 5.0);
        if (pulseKm > 0 && beforeEnd < pulseKm)
            linear *= std::max(0.0, beforeEnd / pulseKm) * 0.5 + 0.5;
        power[size_t(i)] = linear;
    }

    // Reflections: a peak one pulse long on top of the backscatter at the
    // event, of the height its reflectance gives.
    auto addReflection = [&](double atKm, double reflectanceDb, double lossBeforeDb) {
        if (std::isnan(reflectanceDb))
            return;
        const double base = std::pow(10.0, (s.launchLevelDb - lossBeforeDb) / 5.0);
        const double height = s.reflectionHeightDb(reflectanceDb);
        const double peak = base * (std::pow(10.0, height / 5.0) - 1.0);
        const double first = std::ceil((atKm - startKm) / spacingKm);
        const double last = std::floor((atKm + pulseKm - startKm) / spacingKm);
        if (first > n - 1 || std::max(first, last) < 0)
            return;
        for (int i = std::max(0, int(first)); i <= std::min(n - 1, int(std::max(first, last))); ++i)
            power[size_t(i)] += peak;
    };
    // An echo: the reflected light that the front connector sends back down
    // the fibre returns once more from the event, at twice its distance.
    auto addEcho = [&](double atKm, double reflectanceDb, double lossBeforeDb) {
        if (!s.echoes || std::isnan(reflectanceDb) || std::isnan(s.frontReflectanceDb)
            || reflectanceDb < s.echoReflectanceDb)
            return;
        const double base = std::pow(10.0, (s.launchLevelDb - lossBeforeDb) / 5.0);
        // The reflected peak, sent back by the front connector and attenuated
        // once more on the way to the event and back.
        const double peak = base * (std::pow(10.0, s.reflectionHeightDb(reflectanceDb) / 5.0) - 1.0)
            * std::pow(10.0, s.frontReflectanceDb / 10.0) * std::pow(10.0, -lossBeforeDb / 5.0);
        const double echoKm = 2.0 * atKm;
        const double first = std::ceil((echoKm - startKm) / spacingKm);
        const double last = std::floor((echoKm + pulseKm - startKm) / spacingKm);
        if (first > n - 1 || std::max(first, last) < 0)
            return;
        for (int i = std::max(0, int(first)); i <= std::min(n - 1, int(std::max(first, last))); ++i)
            power[size_t(i)] += peak;
    };
    double lossSoFar = 0;
    addReflection(0.0, s.frontReflectanceDb, 0.0);
    for (const FiberEvent& e : events) {
        if (e.distanceKm > s.lengthKm)
            break;
        addReflection(e.distanceKm, e.reflectanceDb, lossSoFar + s.attenuationDbPerKm * e.distanceKm);
        addEcho(e.distanceKm, e.reflectanceDb, lossSoFar + s.attenuationDbPerKm * e.distanceKm);
        lossSoFar += e.lossDb;
    }
    addReflection(s.lengthKm, s.endReflectanceDb, lossSoFar + s.attenuationDbPerKm * s.lengthKm);
    addEcho(s.lengthKm, s.endReflectanceDb, lossSoFar + s.attenuationDbPerKm * s.lengthKm);
    return power;
}

namespace {

std::vector<double> linearPower(const FiberScenario& s)
{
    return linearPowerAt(s, 0.0, s.sampleSpacingM / 1000.0, samplesOf(s));
}

std::vector<float> toDecibels(const std::vector<double>& power, const FiberScenario& s, bool noisy)
{
    std::mt19937_64 random(s.seed);
    std::normal_distribution<double> gauss(0.0, 1.0);
    const double noise = std::pow(10.0, s.noiseRmsDb / 5.0);
    const double dark = std::pow(10.0, s.darkLevelDb / 5.0);
    std::vector<float> out(power.size());
    for (size_t i = 0; i < power.size(); ++i) {
        double p = power[i] + dark;
        if (noisy)
            p += noise * gauss(random);
        // The receiver never reports less than a small fraction of its dark level.
        p = std::max(p, dark * 1e-3);
        out[i] = float(5.0 * std::log10(p));
    }
    return out;
}

} // namespace

std::vector<float> generateTrace(const FiberScenario& scenario)
{
    return toDecibels(linearPower(scenario), scenario, true);
}

std::vector<float> generateCleanTrace(const FiberScenario& scenario)
{
    return toDecibels(linearPower(scenario), scenario, false);
}

} // namespace Sim
} // namespace Tessary
