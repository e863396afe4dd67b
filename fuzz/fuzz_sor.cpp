// libFuzzer target: the ".sor" trace file reader on arbitrary bytes; what it
// reads must write and read back.

#include "FuzzSupport.h"

#include "stand-ins/serializers/bellcore/SorFormat.h"

#include "corvane/lib/trace/Trace.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::quietLogging();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = Fuzz::bytesOf(data, size);
    Bellcore::formatVersionOf(bytes.left(16));
    Corvane::Trace trace;
    QString error;
    if (!Bellcore::read(bytes, &trace, &error))
        return 0;
    QString writeError;
    const QByteArray again = Bellcore::write(trace, &writeError);
    Corvane::Trace back;
    FUZZ_ASSERT(again.isEmpty() || Bellcore::read(again, &back, &error));
    return 0;
}
