/*
 * Turns a simulated fibre scenario into a filled trace, taking samples and header values from the
 * same scenario so that both describe one fibre.
 */
#include "stand-ins/tracegen/ScenarioTrace.h"

#include "corvane/lib/trace/Trace.h"

#include <cmath>

namespace Tessary {
namespace Sim {

void fillTrace(const FiberScenario& scenario, Corvane::Trace* trace, bool noisy)
{
    // Per-wavelength values are not resolved here; they count only if the caller passes the result
    // of atWavelength().
    const std::vector<float> samples = noisy ? generateTrace(scenario) : generateCleanTrace(scenario);
    const float resolution = float(scenario.sampleSpacingM / 1000.0);
    trace->setPulseWidth(int(std::lround(scenario.pulseWidthNs)));
    trace->setWavelength(1310);
    trace->setIor(float(scenario.indexOfRefraction));
    trace->setBackscatter(float(scenario.backscatterDb));
    trace->setHelixFactor(0.0f);
    trace->setLaunchOffset(0.0f);
    trace->setAcquisitionOffset(0.0f);
    trace->setPanelOffset(0.0f);
    trace->setResolution(resolution);
    // One spacing beyond the last sample's location: 16 samples 1 m apart give 0.016 km.
    trace->setRange(resolution * float(samples.size()));
    Corvane::Trace::Data data;
    data.resize(int(samples.size()));
    std::copy(samples.begin(), samples.end(), data.begin());
    trace->setData(data);
}

} // namespace Sim
} // namespace Tessary
