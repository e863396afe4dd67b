#pragma once
// Thread: any.

#include "corvane/CorvaneExport.h"

#include <chrono>

namespace Corvane {

/**
 * Blocks the calling thread for @p duration: a fixed pause that a module's
 * protocol asks for (a reset pulse, a settle time, a pause before a retry).
 * The time each pause really took is added to a process-wide total, so that
 * the program's own work can be told apart from its pauses.
 */
CORVANE_EXPORT void fixedWait(std::chrono::microseconds duration);

/// The time all threads spent in fixedWait() since the process started.
CORVANE_EXPORT std::chrono::microseconds fixedWaitTotal();

} // namespace Corvane
