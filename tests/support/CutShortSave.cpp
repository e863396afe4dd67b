// A save cut short as a kill cuts it, with no hook in the system's code:
// the process runs one save of the system's own writers and a seccomp filter
// of its own ends it (as SIGSYS ends a process) at the first call that puts
// the save's copy in place, so what is left is what a kill -9 leaves while
// that call is delayed.
//
//   tst_cutshortsave MODE TARGET ARGUMENT...
//
//   settings KEY VALUE         a settings save (Corvane::Settings) of KEY in
//                              the file TARGET, ended at the rename
//   settings-named KEY VALUE   the same where the file system makes no
//                              unnamed files (O_TMPFILE refused, as FAT
//                              refuses it), so QSettings names its copy when
//                              it makes it
//   settings-opened KEY VALUE  the same, ended as QSettings gives its new
//                              copy the old file's permissions: before a byte
//                              of it is written
//   file TEXT                  a whole-or-nothing write (AtomicFile) of TEXT
//                              to TARGET, ended at the rename
//   transfer SOURCE            a copy of the file SOURCE into the folder
//                              TARGET by the file manager's transfer, ended
//                              at the rename
//   exec ARGUMENT...           runs the program TARGET with the arguments
//                              (a loader command), ended at its rename
//
// Status 2 for a wrong call, 3 when the save ran to its end (it was not cut
// short), 4 when the filter cannot be set here; otherwise the process ends
// by SIGSYS.

#include "tessary/plugins/systemapplet/BackgroundFileOperation.h"

#include "corvane/lib/core/AtomicFile.h"
#include "corvane/lib/core/FileNameCodec.h"
#include "corvane/lib/core/Log.h"
#include "corvane/lib/core/Settings.h"

#include <QApplication>
#include <QString>
#include <QTimer>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

#if defined(__x86_64__)
constexpr unsigned int NativeArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned int NativeArch = AUDIT_ARCH_AARCH64;
#else
constexpr unsigned int NativeArch = 0;
#endif

enum class Unnamed { Allowed, Refused };

/// From now on, in every thread: the first of @p calls ends the process;
/// with @p unnamed refused, making an unnamed file fails as on a file system
/// without them. False when the filter cannot be set.
bool cutShortAt(const std::vector<int>& calls, Unnamed unnamed)
{
    if (NativeArch == 0)
        return false;
    std::vector<sock_filter> program;
    program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)));
    program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, NativeArch, 1, 0));
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
    for (int call : calls) {
        program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, unsigned(call), 0, 1));
        program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS));
    }
    if (unnamed == Unnamed::Refused) {
        // openat(folder, path, flags, mode): the flags' low word.
        program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 3));
        program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])));
        program.push_back(BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, unsigned(O_TMPFILE & ~O_DIRECTORY), 0, 1));
        program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP));
    }
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
    // The end leaves no core dump behind.
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0
           && ::syscall(__NR_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, &filter) == 0;
}

std::vector<int> renames()
{
    return {
#ifdef __NR_rename
        __NR_rename,
#endif
        __NR_renameat, __NR_renameat2};
}

std::vector<int> permissionChanges()
{
    return {
#ifdef __NR_chmod
        __NR_chmod,
#endif
        __NR_fchmod, __NR_fchmodat};
}

// A transfer that shows nothing: there is no status bar here.
class BareTransfer : public Tessary::BackgroundFileOperation
{
protected:
    void createIndicator() override {}
};

int usage()
{
    std::fprintf(stderr, "usage: tst_cutshortsave settings|settings-named|settings-opened TARGET KEY VALUE\n"
                         "       tst_cutshortsave file TARGET TEXT\n"
                         "       tst_cutshortsave transfer FOLDER SOURCE\n"
                         "       tst_cutshortsave exec PROGRAM ARGUMENT...\n");
    return 2;
}

int saveSettings(const QString& target, const QString& key, const QString& value, const std::vector<int>& calls,
                 Unnamed unnamed)
{
    Corvane::Settings settings(target);
    if (!settings.isValid())
        return 2;
    if (!cutShortAt(calls, unnamed))
        return 4;
    settings.setValue(key, value);
    settings.sync();
    return 3;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 4)
        return usage();
    const QByteArray mode(argv[1]);
    Corvane::installFileNameCodec();
    if (mode == "transfer") {
        QApplication app(argc, argv);
        Corvane::Log::registerLoggers();
        auto* transfer = new BareTransfer;
        QObject::connect(transfer, &QObject::destroyed, &app, &QCoreApplication::quit);
        transfer->setSourcePaths({QFile::decodeName(argv[3])});
        transfer->setDestinationDirectory(QFile::decodeName(argv[2]));
        if (!cutShortAt(renames(), Unnamed::Allowed))
            return 4;
        QTimer::singleShot(0, transfer, &BareTransfer::startCopy);
        app.exec();
        return 3;
    }
    if (mode == "exec") {
        if (!cutShortAt(renames(), Unnamed::Allowed))
            return 4;
        ::execv(argv[2], argv + 2);
        std::perror(argv[2]);
        return 2;
    }
    Corvane::Log::registerLoggers();
    const QString target = QFile::decodeName(argv[2]);
    if (mode == "file") {
        Corvane::AtomicFile file(target);
        if (!cutShortAt(renames(), Unnamed::Allowed))
            return 4;
        return file.open() && file.write(argv[3]) && file.commit() ? 3 : 2;
    }
    if (argc < 5)
        return usage();
    const QString key = QString::fromUtf8(argv[3]);
    const QString value = QString::fromUtf8(argv[4]);
    if (mode == "settings")
        return saveSettings(target, key, value, renames(), Unnamed::Allowed);
    if (mode == "settings-named")
        return saveSettings(target, key, value, renames(), Unnamed::Refused);
    if (mode == "settings-opened")
        return saveSettings(target, key, value, permissionChanges(), Unnamed::Refused);
    return usage();
}
