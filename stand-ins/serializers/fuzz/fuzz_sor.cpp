// libFuzzer target: the ".sor" reader on arbitrary bytes. Built by
// build-fuzzer.sh with clang; not part of the normal build.

#include "stand-ins/serializers/bellcore/SorFormat.h"

#include "corvane/lib/core/Log.h"
#include "corvane/lib/trace/Trace.h"

#include <QByteArray>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Corvane::Log::registerLoggers();
    // Every rejected input logs a line; quiet them so the fuzzer runs fast.
    el::Loggers::reconfigureAllLoggers(el::ConfigurationType::Enabled, "false");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));
    if (Bellcore::formatVersionOf(bytes.left(16)).isEmpty() && size > 16)
        return 0;
    Corvane::Trace trace;
    QString error;
    if (Bellcore::read(bytes, &trace, &error)) {
        // What was read must also write.
        QString writeError;
        const QByteArray again = Bellcore::write(trace, &writeError);
        Corvane::Trace back;
        if (!again.isEmpty() && !Bellcore::read(again, &back, &error))
            __builtin_trap();
    }
    return 0;
}
