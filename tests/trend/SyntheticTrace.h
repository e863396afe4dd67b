#pragma once
// A small seeded generator of OTDR traces in dB for the trend tests and
// benchmark: a sloping fibre with a few loss steps and noise, followed by a
// tail where the noise grows as the signal sinks towards the noise floor.

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace TrendTest {

struct Step
{
    int index;   // last sample before the step
    double loss; // dB
};

struct SyntheticTrace
{
    std::vector<double> clean;
    std::vector<double> samples;
    std::vector<Step> steps;
    double slopePerSample = 0; // dB per sample (negative)
    double noise = 0;          // dB, standard deviation along the fibre
    int tailStart = 0;         // first sample of the noisy tail
};

// Box-Muller on the raw engine, so the numbers do not depend on the
// standard library's distributions.
class Noise
{
public:
    explicit Noise(std::uint64_t seed) : m_engine(seed) {}
    double uniform() { return (double(m_engine() >> 11) + 0.5) * (1.0 / 9007199254740992.0); }
    double gauss()
    {
        const double u = uniform(), v = uniform();
        return std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * v);
    }

private:
    std::mt19937_64 m_engine;
};

/// @p n samples over a fibre whose length fills 85 % of them.
inline SyntheticTrace makeTrace(int n, std::uint64_t seed, int stepCount = 3)
{
    Noise rnd(seed);
    SyntheticTrace t;
    const double kmPerSample = 50.0 / n; // 50 km of fibre over the whole trace
    const double slopeKm = 0.2 + 0.15 * rnd.uniform();
    t.slopePerSample = -slopeKm * kmPerSample;
    t.noise = 0.01 + 0.04 * rnd.uniform();
    t.tailStart = int(0.85 * n);
    for (int k = 0; k < stepCount; ++k) {
        // Steps evenly spread between 15 % and 75 %, jittered a little.
        const double at = 0.15 + 0.6 * (k + 0.5) / stepCount + 0.02 * (rnd.uniform() - 0.5);
        t.steps.push_back({int(at * n), 0.1 + 0.4 * rnd.uniform()});
    }
    t.clean.resize(size_t(n));
    t.samples.resize(size_t(n));
    double level = -3.0;
    size_t next = 0;
    for (int i = 0; i < n; ++i) {
        t.clean[size_t(i)] = level;
        double sigma = t.noise;
        if (i >= t.tailStart)
            sigma *= std::exp(4.0 * double(i - t.tailStart) / double(n - t.tailStart)); // up to ×55
        t.samples[size_t(i)] = level + sigma * rnd.gauss();
        level += t.slopePerSample;
        if (next < t.steps.size() && i == t.steps[next].index)
            level -= t.steps[next++].loss;
    }
    return t;
}

} // namespace TrendTest
