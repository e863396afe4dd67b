#pragma once
// Thread: any.

#include "corvane/CorvaneExport.h"

#include <atomic>
#include <chrono>
#include <functional>

namespace Corvane {

/**
 * Blocks the calling thread for @p duration: a fixed pause that a module's
 * protocol asks for (a reset pulse, a settle time, a pause before a retry).
 * The time each pause really took is added to a process-wide total, so that
 * the program's own work can be told apart from its pauses.
 *
 * When the GUI thread waits at least kWaitWorkMinimum and wait work is set
 * (setWaitWork()), the work runs on a helper thread of idle priority for the
 * length of the wait; the wait neither ends sooner nor later for it.
 */
CORVANE_EXPORT void fixedWait(std::chrono::microseconds duration);

/// The time all threads spent in fixedWait() since the process started.
CORVANE_EXPORT std::chrono::microseconds fixedWaitTotal();

/// The shortest GUI-thread wait that runs the wait work.
constexpr std::chrono::microseconds kWaitWorkMinimum{50000};

/**
 * Work to do while the GUI thread sits in a long fixed wait, on a helper
 * thread: @p work is called at the start of each such wait and must return
 * soon once its argument turns true, which happens when the wait's time is
 * up (the GUI thread waits for it to return). It may run in several waits,
 * so it should carry on where it stopped. An empty function clears it.
 * Thread: GUI thread, like the waits that run it.
 */
CORVANE_EXPORT void setWaitWork(std::function<void(const std::atomic<bool>& stop)> work);

} // namespace Corvane
