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

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

namespace {

void say(const char* line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

// From here on every socketpair() of this process fails as it does for a
// process out of descriptors (EMFILE); every other call works as before.
// Using the descriptors up instead would also break the sanitizer build's
// runtime, which needs descriptors of its own to check types. False when the
// kernel takes no filter.
bool refuseSocketPairs()
{
    struct sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_socketpair, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EMFILE & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    struct sock_fprog program = {static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0
        && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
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
        if (!refuseSocketPairs()) {
            say("cannot refuse socket pairs");
            return 2;
        }
        Tessary::ApplicationExecutor executor;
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
