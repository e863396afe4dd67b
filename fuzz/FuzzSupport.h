#pragma once
// Shared start-up of the fuzzers: the loggers exist (code under test writes to
// them) but write nothing, so rejected inputs cost no output.

#include "corvane/lib/core/Log.h"

#include <QByteArray>
#include <QString>

namespace Fuzz {

inline void quietLogging()
{
    Corvane::Log::registerLoggers();
    el::Loggers::reconfigureAllLoggers(el::ConfigurationType::Enabled, "false");
}

inline QByteArray bytesOf(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), int(size));
}

} // namespace Fuzz

// A broken invariant is a finding: stop at once, with the input saved.
#define FUZZ_ASSERT(cond)      \
    do {                       \
        if (!(cond))           \
            __builtin_trap();  \
    } while (false)
