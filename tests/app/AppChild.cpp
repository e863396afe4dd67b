// Runs one piece of the main program in a process of its own, for the tests
// of behaviours that end the process. The mode is the first argument:
//   fatal         a fatal Qt message through the program's message handler
//   early-signal  SIGTERM after the executor is made, before any event processing
//   early-quit    quit(Kill, 3) before any event processing
//   no-socket     no socket pair can be made; SIGTERM once the executor runs
// Every shut-down call of the executor is printed as one line.

#include "corvane/lib/core/Log.h"
#include "tessary/app/ApplicationExecutor.h"
#include "tessary/app/MessageHandler.h"

#include <QApplication>

#include <csignal>
#include <cstdio>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace {

void say(const char* line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

class PrintingTarget : public Tessary::ShutdownTarget, public Tessary::ShutdownPlatform
{
public:
    void stopApplets(Stop stop) override { say(stop == Stop::Kill ? "stopApplets kill" : "stopApplets shutdown"); }
    void stopDevices(Stop stop) override { say(stop == Stop::Kill ? "stopDevices kill" : "stopDevices shutdown"); }
    void uninstallApplets() override { say("uninstallApplets"); }
    void uninstallDevices() override { say("uninstallDevices"); }
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    Corvane::Log::registerLoggers();
    const QString mode = app.arguments().value(1);
    PrintingTarget target;

    if (mode == QLatin1String("fatal")) {
        Tessary::MessageHandler::install();
        qFatal("fatal message from the child");
        say("still alive after the fatal message");
        return 1;
    }

    if (mode == QLatin1String("no-socket")) {
        // Use up every descriptor, so that no socket pair can be made.
        struct rlimit limit = {64, 64};
        ::setrlimit(RLIMIT_NOFILE, &limit);
        std::vector<int> taken;
        for (int fd; (fd = ::dup(STDERR_FILENO)) >= 0;)
            taken.push_back(fd);
        Tessary::ApplicationExecutor executor;
        for (int fd : taken)
            ::close(fd);
        executor.setApplication(&target);
        executor.setPlatform(&target);
        QCoreApplication::processEvents();
        say(executor.isRunning() ? "running" : "not running");
        say(Tessary::ApplicationExecutor::handlesSignal(SIGTERM) ? "handles SIGTERM" : "SIGTERM left alone");
        ::raise(SIGTERM);
        say("still alive after SIGTERM");
        return 1;
    }

    Tessary::ApplicationExecutor executor;
    executor.setApplication(&target);
    executor.setPlatform(&target);
    if (mode == QLatin1String("early-signal")) {
        say("raising SIGTERM");
        ::raise(SIGTERM);
        say("still alive after SIGTERM");
        return 1;
    }
    if (mode == QLatin1String("early-quit")) {
        executor.quit(Tessary::ApplicationExecutor::Kill, 3);
        say("still alive after quit");
        return 1;
    }
    say("unknown mode");
    return 2;
}
