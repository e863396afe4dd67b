#pragma once
// Thread: the trace's thread (it is filled through its setters).

#include "stand-ins/tracegen/TraceGenerator.h"

namespace Corvane {
class Trace;
}

namespace Tessary {
namespace Sim {

/**
 * Fills @p trace with the scenario's samples (noisy, or clean when @p noisy
 * is false) and the header values an analysis reads: pulse width (ns),
 * resolution (km per sample, so that sample i lies at i times the sample
 * spacing, as in the generator), index of refraction, backscatter
 * coefficient (dB for 1 ns), range and wavelength 1310 nm. Offsets and helix
 * factor are 0, so location 0 is the start of the fibre.
 */
void fillTrace(const FiberScenario& scenario, Corvane::Trace* trace, bool noisy = true);

} // namespace Sim
} // namespace Tessary
