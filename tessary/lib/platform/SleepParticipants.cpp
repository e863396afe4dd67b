/*
 * Anchors the abstract interface's vtable through its out-of-line virtual destructor.
 */
#include "tessary/lib/platform/SleepParticipants.h"

namespace Tessary {

SleepParticipants::~SleepParticipants() = default;

} // namespace Tessary
