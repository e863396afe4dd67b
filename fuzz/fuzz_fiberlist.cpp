// libFuzzer target: the fibre-list reader on arbitrary bytes. A list it reads
// writes to a document that reads back to the same document.

#include "FuzzSupport.h"

#include "stand-ins/serializers/fiberlist/FiberListFormat.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::quietLogging();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = Fuzz::bytesOf(data, size);
    FiberListFormat::formatVersionOf(bytes);
    QList<Corvane::Fiber> fibers;
    QString error;
    if (!FiberListFormat::read(bytes, &fibers, &error))
        return 0;
    const QByteArray written = FiberListFormat::write(fibers);
    QList<Corvane::Fiber> back;
    FUZZ_ASSERT(FiberListFormat::read(written, &back, &error));
    FUZZ_ASSERT(back.size() == fibers.size());
    FUZZ_ASSERT(FiberListFormat::write(back) == written);
    return 0;
}
