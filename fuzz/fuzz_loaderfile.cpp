// libFuzzer target: the loader file reader on arbitrary bytes. The bytes are
// an in-memory file, read through its /proc path like any loader file.

#include "FuzzSupport.h"

#include "corvane/lib/core/plugin/LoaderFile.h"

#include <sys/mman.h>
#include <unistd.h>

namespace {
int s_file = -1;
QString s_path;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::quietLogging();
    s_file = ::memfd_create("loader", 0);
    if (s_file < 0)
        __builtin_trap();
    s_path = QStringLiteral("/proc/self/fd/%1").arg(s_file);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (::ftruncate(s_file, 0) != 0 || ::pwrite(s_file, data, size, 0) != ssize_t(size))
        __builtin_trap();
    const Corvane::Internal::LoaderFileContent content = Corvane::Internal::readLoaderFile(s_path);
    // A sound file keeps every name it defines; names never hold "=" or
    // surrounding blanks.
    for (auto it = content.variables.constBegin(); it != content.variables.constEnd(); ++it) {
        FUZZ_ASSERT(!it.key().contains(QLatin1Char('=')));
        FUZZ_ASSERT(it.key() == it.key().trimmed());
        FUZZ_ASSERT(it.value() == it.value().trimmed());
    }
    return 0;
}
