#include "stand-ins/tracegen/TraceGenerator.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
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

/// The wander of a receiver's recovery about its course: a sum of cosines
/// over the distance from the recovery's start, of wavelengths between
/// ShortestM and LongestM and phases that the scenario's seed and the
/// reflection's place draw. A function of the distance alone, so readings
/// taken from any point on hold the same course.
class RecoveryWander
{
public:
    RecoveryWander(const FiberScenario& s, double atKm)
    {
        if (!(s.overdriveWanderDb > 0.0))
            return;
        const auto place = std::uint64_t(std::llround(std::fabs(atKm) * 1e6));
        std::seed_seq seeds{std::uint32_t(s.seed), std::uint32_t(s.seed >> 32), std::uint32_t(place),
                            std::uint32_t(place >> 32)};
        std::mt19937_64 random(seeds);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        for (Wave& w : m_waves) {
            const double metres = ShortestM * std::pow(LongestM / ShortestM, unit(random));
            w.perKm = 2.0 * M_PI * 1000.0 / metres;
            w.phase = 2.0 * M_PI * unit(random);
        }
        // Cosines of independent phases: their sum has the rms asked for.
        m_amplitudeDb = s.overdriveWanderDb * std::sqrt(2.0 / double(Waves));
    }

    /// The factor on the recovery's power @p km after its start.
    double factor(double km) const
    {
        if (m_amplitudeDb == 0.0)
            return 1.0;
        double db = 0.0;
        for (const Wave& w : m_waves)
            db += std::cos(w.perKm * km + w.phase);
        return std::pow(10.0, m_amplitudeDb * db / 5.0);
    }

private:
    static constexpr int Waves = 6;
    static constexpr double ShortestM = 15.0;
    static constexpr double LongestM = 100.0;
    struct Wave
    {
        double perKm = 0.0;
        double phase = 0.0;
    };
    Wave m_waves[Waves];
    double m_amplitudeDb = 0.0;
};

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
        // The received sample is the backscatter of the pulse's length ending at
        // z, so a loss appears as a ramp one pulse long, and so does the end:
        // up to it the backscatter keeps its line; beyond it only the part of
        // the pulse still inside the fibre scatters, until none is left one
        // pulse length further on.
        const double beyondEnd = z - s.lengthKm;
        if (beyondEnd > 0.0 && !(beyondEnd < pulseKm))
            break;
        double loss = s.attenuationDbPerKm * std::min(z, s.lengthKm);
        for (const FiberEvent& e : events) {
            if (e.distanceKm >= z || e.distanceKm > s.lengthKm)
                break;
            const double fraction = pulseKm > 0 ? std::min(1.0, (z - e.distanceKm) / pulseKm) : 1.0;
            loss += e.lossDb * fraction;
        }
        const double level = s.launchLevelDb - loss;
        double linear = std::pow(10.0, level / 5.0);
        if (beyondEnd > 0.0)
            linear *= 1.0 - beyondEnd / pulseKm;
        power[size_t(i)] = linear;
    }

    // Reflections: a peak one pulse long on top of the backscatter at the
    // event, of the height its reflectance gives, in the readings it covers,
    // followed by the receiver's recovery tail; strong ones echo as ghosts
    // at twice their distance.
    const double saturation = std::isnan(s.saturationDb) ? HUGE_VAL : std::pow(10.0, s.saturationDb / 5.0);
    // The excess decays from its start where the peak ends, over tailKm.
    auto addTail = [&](double fromKm, int last, double start, double tailKm) {
        if (!(start > 0.0) || !(tailKm > 0.0))
            return;
        for (int i = std::max(0, last + 1); i < n; ++i) {
            const double z = startKm + double(i) * spacingKm;
            const double excess = start * std::exp(-(z - fromKm) / tailKm);
            if (excess < start * 1e-6)
                break;
            power[size_t(i)] += excess;
        }
    };
    // A pulse of light @p peak strong from @p atKm over the pulse's length:
    // reading i holds the fibre from its own point on to the next one's, and
    // receives the share of it that the pulse covers. Returns the last
    // reading the pulse reaches: -1 where it ends before the first, n - 1
    // where it reaches beyond the last.
    auto addPulse = [&](double atKm, double peak) {
        const double from = (atKm - startKm) / spacingKm;
        const double to = from + pulseKm / spacingKm;
        const int last = int(std::max(-1.0, std::min(double(n - 1), std::ceil(to) - 1.0)));
        const int first = int(std::min(double(n), std::max(0.0, std::floor(from))));
        for (int i = first; i <= last; ++i) {
            const double share = std::min(to, double(i + 1)) - std::max(from, double(i));
            if (share > 0.0)
                power[size_t(i)] += peak * share;
        }
        return last;
    };
    // The recovery of a receiver overdriven by @p decades by the reflection
    // at @p atKm: its fast and its slow part from where the peak ends, both
    // wandering about their course together.
    auto addRecovery = [&](double atKm, int last, double decades) {
        const double fromKm = atKm + pulseKm;
        const double fast = s.overdriveTailFraction * saturation * decades;
        const double fastKm = s.overdriveRecoveryM * decades / 1000.0;
        const double slow = s.overdriveSlowFraction * saturation * decades;
        const double slowKm = s.overdriveSlowRecoveryM * decades / 1000.0;
        const bool hasFast = fast > 0.0 && fastKm > 0.0;
        const bool hasSlow = slow > 0.0 && slowKm > 0.0;
        if (!hasFast && !hasSlow)
            return;
        const RecoveryWander wander(s, atKm);
        for (int i = std::max(0, last + 1); i < n; ++i) {
            const double d = startKm + double(i) * spacingKm - fromKm;
            const double fastLeft = hasFast ? std::exp(-d / fastKm) : 0.0;
            const double slowLeft = hasSlow ? std::exp(-d / slowKm) : 0.0;
            if (fastLeft < 1e-6 && slowLeft < 1e-6)
                break;
            power[size_t(i)] += (fast * fastLeft + slow * slowLeft) * wander.factor(d);
        }
    };
    // A peak before the first reading still leaves its tail in them.
    auto addPeak = [&](double atKm, double peak, double base) {
        const int last = addPulse(atKm, peak);
        addTail(atKm + pulseKm, last, peak * s.recoveryTailFraction, s.recoveryTailM / 1000.0);
        const double decades = std::log10((base + peak) / saturation);
        if (decades > 0.0)
            addRecovery(atKm, last, decades);
    };
    auto addReflection = [&](double atKm, double reflectanceDb, double lossBeforeDb) {
        if (std::isnan(reflectanceDb))
            return;
        const double base = std::pow(10.0, (s.launchLevelDb - lossBeforeDb) / 5.0);
        const double height = s.reflectionHeightDb(reflectanceDb);
        const double peak = base * (std::pow(10.0, height / 5.0) - 1.0);
        addPeak(atKm, peak, base);
        if (!std::isnan(s.ghostDb) && height >= s.ghostSourceHeightDb)
            addPeak(2.0 * atKm, peak * std::pow(10.0, -s.ghostDb / 5.0), 0.0);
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
        addPulse(2.0 * atKm, peak);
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
    const double spacingKm = s.sampleSpacingM / 1000.0;
    const double dark = std::pow(10.0, s.darkLevelDb / 5.0);
    // The receiver's low-pass narrows white noise by sqrt(a / (2 - a)): the
    // noise before it is raised by the inverse, so that the rms noise of the
    // readings is the scenario's.
    const double a = s.receiverResponseM > 0.0 ? 1.0 - std::exp(-s.sampleSpacingM / s.receiverResponseM) : 1.0;
    const double noise = std::pow(10.0, s.noiseRmsDb / 5.0) * std::sqrt((2.0 - a) / a);
    const double saturation = std::isnan(s.saturationDb) ? HUGE_VAL : std::pow(10.0, s.saturationDb / 5.0);
    const double quantum = std::isnan(s.quantumDb) ? 0.0 : std::pow(10.0, s.quantumDb / 5.0);
    std::vector<float> out(power.size());
    double filtered = 0.0;
    for (size_t i = 0; i < power.size(); ++i) {
        double p = power[i] + dark;
        if (noisy)
            p += noise * std::pow(10.0, s.noiseGrowthDbPerKm * double(i) * spacingKm / 5.0) * gauss(random);
        filtered = i == 0 || a >= 1.0 ? p : filtered + a * (p - filtered);
        p = std::min(filtered, saturation);
        if (quantum > 0.0)
            p = std::max(1.0, std::round(p / quantum)) * quantum;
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

std::vector<double> ghostDistances(const FiberScenario& s)
{
    std::vector<double> out;
    if (std::isnan(s.ghostDb))
        return out;
    auto source = [&](double atKm, double reflectanceDb) {
        if (!std::isnan(reflectanceDb) && s.reflectionHeightDb(reflectanceDb) >= s.ghostSourceHeightDb)
            out.push_back(2.0 * atKm);
    };
    source(0.0, s.frontReflectanceDb);
    for (const FiberEvent& e : s.events)
        if (e.distanceKm <= s.lengthKm)
            source(e.distanceKm, e.reflectanceDb);
    source(s.lengthKm, s.endReflectanceDb);
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace Sim
} // namespace Tessary
