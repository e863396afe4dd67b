// libFuzzer target: the lines a loader command writes to the host. Each line
// of the input is served as the host serves a child's line: a "@" command is
// parsed and executed, with its reply going nowhere (no child runs). "load"
// and "use" only check their arguments here, so no library or file named by
// the input is opened; "get", "set" and "has" work on two settings files of
// the fuzzer's own, emptied after every input.

#include "FuzzSupport.h"

#include "corvane/lib/core/plugin/FactoryPluginLoader.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <memory>

namespace {

class Loader : public Corvane::FactoryPluginLoader
{
public:
    void executeLoad(const QStringList& args) override
    {
        if (verifyArgumentCount(args, 1))
            setResult(args.at(0));
    }
    void executeUse(const QStringList& args) override
    {
        if (verifyArgumentCount(args, 1))
            setResult(args.at(0));
    }
};

std::unique_ptr<QCoreApplication> s_application;
std::unique_ptr<QTemporaryDir> s_folder;
std::unique_ptr<Loader> s_loader;

void finish()
{
    s_loader.reset();
    s_folder.reset();
    s_application.reset();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    s_application = std::make_unique<QCoreApplication>(*argc, *argv);
    Fuzz::quietLogging();
    s_folder = std::make_unique<QTemporaryDir>();
    if (!s_folder->isValid())
        __builtin_trap();
    s_loader = std::make_unique<Loader>();
    s_loader->setSettings(Corvane::Settings(s_folder->filePath(QStringLiteral("plugin.conf"))));
    s_loader->setSystemSettings(Corvane::Settings(s_folder->filePath(QStringLiteral("system.conf"))));
    std::atexit(finish);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = Fuzz::bytesOf(data, size);
    for (const QByteArray& raw : bytes.split('\n')) {
        if (raw.size() > Corvane::FactoryPluginLoader::MaxProtocolLineBytes)
            continue;
        QByteArray cut = raw;
        const int nul = cut.indexOf('\0');
        if (nul >= 0)
            cut.truncate(nul);
        const QString line = QString::fromUtf8(cut).trimmed();
        if (!s_loader->isCommand(line))
            continue;
        s_loader->resetError();
        s_loader->resetResult();
        const QPair<QString, QStringList> command = s_loader->parseCommand(line);
        // Every argument comes from text between commas.
        FUZZ_ASSERT(command.second.size() <= line.count(QLatin1Char(',')) + 1);
        s_loader->execute(command.first, command.second);
        FUZZ_ASSERT(s_loader->errorCode() >= Corvane::FactoryPluginLoader::NoError
                    && s_loader->errorCode() <= Corvane::FactoryPluginLoader::SettingsFileDoesNotExist);
    }
    s_loader->settings(Corvane::FactoryPluginLoader::PluginSettings).clear();
    s_loader->systemSettings().clear();
    return 0;
}
