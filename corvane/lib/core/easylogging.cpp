// The logging library's implementation and its one storage, compiled once
// for the whole process: every deliverable links corvane and logs into it.
#include "corvane/lib/core/Easylogging.h"

#pragma GCC visibility push(default)
#include <easylogging++.cc>
INITIALIZE_EASYLOGGINGPP
#pragma GCC visibility pop

#include "corvane/lib/core/Log.h"

#include <atomic>

namespace Corvane {
namespace Log {

namespace {

// Made after the storage above and destroyed before it, in this file's
// order: while it lives, so do the loggers.
std::atomic<bool> storageAlive{false};

struct StorageWatch
{
    StorageWatch() { storageAlive.store(true); }
    ~StorageWatch() { storageAlive.store(false); }
} storageWatch;

} // namespace

bool isAvailable()
{
    return storageAlive.load();
}

} // namespace Log
} // namespace Corvane
