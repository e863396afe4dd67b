// libFuzzer target: the logging configuration file. The text is checked as
// configure() checks a file; what passes is applied to one logger of the
// fuzzer's own, with every output switched off, and one message is logged
// through it, so the format strings are taken apart and used (dates
// included) but nothing is written anywhere and no file is made.

#include "FuzzSupport.h"

#include "corvane/lib/core/Log_p.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::quietLogging();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
    std::vector<std::pair<std::string, el::Configurations>> parsed;
    QString error;
    const bool ok = Corvane::Log::parseConfiguration(text, QStringLiteral("fuzz.conf"), &parsed, &error);
    FUZZ_ASSERT(ok == error.isEmpty());
    for (auto& entry : parsed) {
        FUZZ_ASSERT(el::Logger::isValidId(entry.first));
        el::Configurations& conf = entry.second;
        conf.set(el::Level::Global, el::ConfigurationType::ToFile, "false");
        conf.set(el::Level::Global, el::ConfigurationType::ToStandardOutput, "false");
        // The library opens the named file (and makes its folders) even for
        // a level that does not write to it.
        conf.set(el::Level::Global, el::ConfigurationType::Filename, "/dev/null");
        conf.set(el::Level::Global, el::ConfigurationType::MaxLogFileSize, "0");
        // Switched on, so that one message is put together: its date, level
        // and format specifiers run as they would on the instrument.
        conf.set(el::Level::Global, el::ConfigurationType::Enabled, "true");
        el::Loggers::reconfigureLogger("fuzz", conf);
        CLOG(INFO, "fuzz") << "fuzz message";
    }
    return 0;
}
