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

// Linear received power (10^(level/5)) along the fibre without noise, and
// without the receiver's dark level.
std::vector<double> linearPower(const FiberScenario& s)
{
    const int n = samplesOf(s);
    const double spacingKm = s.sampleSpacingM / 1000.0;
    const double pulseKm = s.pulseLengthM() / 1000.0;
    QVector<FiberEvent> events = s.events;
    std::sort(events.begin(), events.end(),
              [](const FiberEvent& a, const FiberEvent& b) { return a.distanceKm < b.distanceKm; });

    std::vector<double> power(size_t(n), 0.0);
    for (int i = 0; i < n; ++i) {
        const double z = i * spacingKm;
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
        const int first = int(std::ceil(atKm / spacingKm));
        const int last = int(std::floor((atKm + pulseKm) / spacingKm));
        for (int i = std::max(0, first); i <= std::min(n - 1, std::max(first, last)); ++i)
            power[size_t(i)] += peak;
    };
    double lossSoFar = 0;
    addReflection(0.0, s.frontReflectanceDb, 0.0);
    for (const FiberEvent& e : events) {
        if (e.distanceKm > s.lengthKm)
            break;
        addReflection(e.distanceKm, e.reflectanceDb, lossSoFar + s.attenuationDbPerKm * e.distanceKm);
        lossSoFar += e.lossDb;
    }
    addReflection(s.lengthKm, s.endReflectanceDb, lossSoFar + s.attenuationDbPerKm * s.lengthKm);
    return power;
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
