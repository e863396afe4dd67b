#pragma once
// Thread: any; a pure function of its argument.

#include "stand-ins/tracegen/TraceGenerator.h"

namespace RecordedReceiver {

/**
 * Gives @p s the receiver of another instrument's file of a 537 m fibre at
 * 10 ns whose -21 dB end drives the receiver past its limit: a response of
 * 0.4 m, a limit 8 dB above the launch level and a recovery of some 2 us, a
 * fast part of a few dB gone within the first microsecond and a slow one
 * that falls some 45 dB/km into the noise over the next. The tests of the
 * generator check that course against the file; the analysis tests find
 * events on traces made with it. The fibre, the wander and the noise stay
 * the caller's.
 */
inline void apply(Tessary::Sim::FiberScenario& s)
{
    s.receiverResponseM = 0.4;
    s.saturationDb = 8.0;
    s.overdriveTailFraction = 0.22;
    s.overdriveRecoveryM = 1.25;
    s.overdriveSlowFraction = 0.066;
    s.overdriveSlowRecoveryM = 15.0;
}

} // namespace RecordedReceiver
