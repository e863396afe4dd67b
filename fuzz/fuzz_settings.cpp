// libFuzzer target: the settings file reader. The bytes are read as the text
// of a settings file (every stored form, @Variant blobs included) and, as
// they are, as the data-stream form a @Variant or @DateTime holds. Whatever
// the reader keeps (values of types it does not know in their stored form),
// the writer writes to a text that reads back without a refusal and writes
// again to the same text. A text the reader finds is no 8-bit text (UTF-16,
// a zero byte outside a value) is refused, and the writer never writes one.

#include "FuzzSupport.h"

#include "corvane/lib/core/FileSystemPlace.h"
#include "corvane/lib/core/IniCodec.h"
#include "corvane/lib/trace/Fiber.h"

#include <QCoreApplication>

namespace Ini = Corvane::Ini;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::quietLogging();
    // The system's own types that settings hold as @Variant.
    Corvane::FileSystemPlace::registerMetaType();
    Corvane::Fiber::registerMetaTypes();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = Fuzz::bytesOf(data, size);

    for (const QDataStream::Version version : {QDataStream::Qt_4_0, QDataStream::Qt_5_6}) {
        QString error;
        const QVariant value = Ini::decodeStreamedValue(bytes, version, &error);
        FUZZ_ASSERT(error.isEmpty() || !value.isValid());
    }

    QMap<QString, QVariant> values;
    QList<Ini::Refusal> refused;
    QString notText;
    const bool accepted = Ini::read(bytes, &values, &refused, &notText);
    FUZZ_ASSERT(notText.isEmpty() || !accepted);
    for (const Ini::Refusal& refusal : qAsConst(refused)) {
        FUZZ_ASSERT(!refusal.reason.isEmpty());
        FUZZ_ASSERT(!values.contains(refusal.key));
    }
    // A value kept for a type not known yet still cannot be read as one.
    for (const QVariant& value : qAsConst(values)) {
        QString error;
        const QVariant read = Ini::resolved(value, &error);
        FUZZ_ASSERT((value.userType() == Ini::storedValueType()) == !error.isEmpty());
        FUZZ_ASSERT(error.isEmpty() || !read.isValid());
    }

    const QByteArray written = Ini::write(values);
    QMap<QString, QVariant> back;
    QList<Ini::Refusal> refusedBack;
    FUZZ_ASSERT(Ini::read(written, &back, &refusedBack, &notText));
    FUZZ_ASSERT(refusedBack.isEmpty());
    FUZZ_ASSERT(notText.isEmpty());
    FUZZ_ASSERT(Ini::write(back) == written);
    return 0;
}
