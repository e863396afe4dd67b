// Start-up of the whole program until its home screen shows, against a bare
// Qt Widgets program showing one 640 x 480 window, in the same run.
//
// The program runs offscreen as the run command runs it: on a copy of the
// built tree with the system applet (setupdeck), the OTDR applet
// (tracebench) and the OTDR device (pulsedrive) plug-ins, the analysis and
// serializer plug-ins, the simulated hardware preloaded and the simulated
// platform daemons on a private bus. A run ends when the program reports its
// start screen ("start screen =", logged once the home screen is shown) or
// the bare program says "window shown"; the program is then ended with
// SIGTERM and reaped with wait4(). The child's peak resident memory is its
// own high-water mark (VmHWM of /proc/PID/status) when the marker came: the
// usage wait4() reports would also count the benchmark's own pages, which a
// child started by posix_spawn shares until it runs exec, and the pages of
// the loader commands the program ran.
//
// Goal: everything but the modules' fixed pauses at most 4 times the bare
// program's time, and at most 3.5 times its peak memory. The pauses are the
// ones the module's protocol asks for: the 500 ms the controller's
// temperature filter takes to settle, the 10 ms FPGA resets, the reset
// pulses. The program adds up the time it really spent in them and logs the
// sum ("fixed waits = N ms") before its start screen; each run's time less
// that sum is the program's own start-up. The ratios of the medians are
// printed after the runs: the program's own start-up, the whole start-up and
// the peak memory against the bare program's, and the time the OTDR
// device's set-up took on the way (from "creating device: otdr" to "opened
// otdr controller" in the program's log), the settle wait included. Each
// run of the program also follows a bare start of its own, and the ratio of
// the two is printed as the median of those pairs: the machine's speed
// drifts over the seconds the program's runs take, and the medians of the
// two blocks of runs then compare different speeds.
//
// A third benchmark starts the program on a tree whose internal storage
// holds 100,000 traces in nested folders, each run after a start on the
// same tree with empty storage, and prints the median of the pairs' ratios
// of their own start-ups: what the traces kept cost the start (goal: about
// 1, nothing).

#include "SimBus.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct RunResult
{
    QByteArray output;      // up to the marker
    bool seen = false;
    double seconds = 0.0;   // start to marker
    qint64 startedAt = 0;   // the spawn, in ms since the epoch
    long peakKiB = 0;       // the child's VmHWM at the marker
    QString error;
};

// The peak resident memory of a running process in KiB, 0 when unknown.
long highWaterKiB(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray& line : lines) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

// One child with its standard output (and error) on a pipe; argument list,
// no shell. The child is always reaped, with a bounded wait.
RunResult runUntil(const QString& program, const QStringList& arguments, const QProcessEnvironment& env,
                   const QString& workingDirectory, const QByteArray& marker)
{
    RunResult result;
    std::vector<std::string> argStrings{program.toStdString()};
    for (const QString& argument : arguments)
        argStrings.push_back(argument.toStdString());
    std::vector<char*> argv;
    for (std::string& s : argStrings)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStrings;
    for (const QString& entry : env.toStringList())
        envStrings.push_back(entry.toStdString());
    std::vector<char*> envp;
    for (std::string& s : envStrings)
        envp.push_back(s.data());
    envp.push_back(nullptr);

    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        result.error = QStringLiteral("pipe failed");
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    // The working directory is the child's own (glibc 2.29 and later).
    const std::string directory = workingDirectory.toStdString();
    if (!directory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());

    QElapsedTimer clock;
    clock.start();
    result.startedAt = QDateTime::currentMSecsSinceEpoch();
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        result.error = QStringLiteral("cannot start %1").arg(program);
        return result;
    }

    QByteArray out;
    QDeadlineTimer deadline(60000);
    char buffer[4096];
    while (!out.contains(marker) && !deadline.hasExpired()) {
        pollfd fd{pipeFds[0], POLLIN, 0};
        const int ready = ::poll(&fd, 1, int(qMax<qint64>(1, deadline.remainingTime())));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        out.append(buffer, int(n));
    }
    result.seen = out.contains(marker);
    result.output = out;
    result.seconds = clock.nsecsElapsed() / 1e9;
    result.peakKiB = highWaterKiB(pid);
    if (!result.seen)
        result.error = QStringLiteral("no \"%1\" from %2; its output:\n%3")
                           .arg(QString::fromUtf8(marker), program, QString::fromLocal8Bit(out.right(4000)));

    ::kill(pid, SIGTERM);
    // The pipe is drained while the child shuts down, so it never blocks
    // writing its last lines.
    ::fcntl(pipeFds[0], F_SETFL, ::fcntl(pipeFds[0], F_GETFL) | O_NONBLOCK);
    int status = 0;
    QDeadlineTimer stopDeadline(30000);
    bool reaped = false;
    while (!reaped) {
        const pid_t done = ::wait4(pid, &status, WNOHANG, nullptr);
        if (done == pid) {
            reaped = true;
            break;
        }
        if (stopDeadline.hasExpired()) {
            ::kill(pid, SIGKILL);
            reaped = ::wait4(pid, &status, 0, nullptr) == pid;
            break;
        }
        pollfd fd{pipeFds[0], POLLIN, 0};
        if (::poll(&fd, 1, 20) > 0)
            while (::read(pipeFds[0], buffer, sizeof buffer) > 0) {
            }
    }
    ::close(pipeFds[0]);
    if (result.peakKiB <= 0 && result.error.isEmpty())
        result.error = QStringLiteral("no peak memory of %1").arg(program);
    return result;
}

QProcessEnvironment offscreen()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Medians of each side, for the ratios printed at the end.
std::vector<double> s_bareSeconds, s_bareKiB, s_appSeconds, s_appKiB, s_deviceSeconds, s_waitSeconds, s_ownSeconds;
// The program's own start-up over the bare program's, pair by pair: each
// run of the program follows a run of the bare program of its own, so the
// machine's speed, which drifts over seconds, is nearly the same for both.
std::vector<double> s_pairedRatios;
// Milestones of the program's log, ms from its start (the log's clock has
// whole milliseconds).
const char* const s_milestones[] = {"Starting Application", "Installing Devices...", "Installing Applets..."};
std::vector<double> s_milestoneMs[3];

// With BENCH_STARTUP_TRACE set in the environment, the program runs with
// every logger's debug lines and verbose level 2 on, and the last run's log
// is printed at the end, each line with its time from the program's start:
// where the start-up's milliseconds go. The figures of such a run include
// writing those lines.
bool traced()
{
    return qEnvironmentVariableIsSet("BENCH_STARTUP_TRACE");
}
RunResult s_lastRun;

// The time stamp of the first log line of @p output that contains @p text
// ("yyyy-MM-dd HH:mm:ss.zzz" at its start); invalid when there is none.
QDateTime loggedAt(const QByteArray& output, const QByteArray& text)
{
    for (const QByteArray& line : output.split('\n')) {
        if (line.contains(text))
            return QDateTime::fromString(QString::fromLatin1(line.left(23)), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    }
    return QDateTime();
}

// The modules' fixed pauses of a run in seconds, from the program's
// "fixed waits = N ms" line; negative when the run logged none.
double fixedWaitSeconds(const QByteArray& output)
{
    const QByteArray key = "fixed waits = ";
    for (const QByteArray& line : output.split('\n')) {
        const int at = line.indexOf(key);
        if (at < 0)
            continue;
        bool ok = false;
        const double ms = line.mid(at + key.size()).trimmed().split(' ').value(0).toDouble(&ok);
        return ok && ms >= 0.0 ? ms / 1000.0 : -1.0;
    }
    return -1.0;
}

void record(benchmark::State& state, const RunResult& run, std::vector<double>& seconds, std::vector<double>& kib)
{
    if (!run.seen) {
        state.SkipWithError(qPrintable(run.error));
        return;
    }
    state.SetIterationTime(run.seconds);
    seconds.push_back(run.seconds);
    kib.push_back(double(run.peakKiB));
    state.counters["peak_MiB"] = median(kib) / 1024.0;
}

void BM_BareWindow(benchmark::State& state)
{
    const QProcessEnvironment env = offscreen();
    for (auto _ : state) {
        const RunResult run = runUntil(QStringLiteral(BARE_WINDOW), {}, env, QString(), "window shown");
        record(state, run, s_bareSeconds, s_bareKiB);
    }
}

// Copies the file or folder @p from of the built tree to @p to.
bool copyTree(const QString& from, const QString& to)
{
    const QFileInfo info(from);
    if (info.isFile()) {
        QDir().mkpath(QFileInfo(to).absolutePath());
        return QFile::copy(from, to);
    }
    if (!QDir().mkpath(to))
        return false;
    QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = to + file.mid(from.size());
        if (file.endsWith(QLatin1String(".settings")))
            continue;
        if (!QDir().mkpath(QFileInfo(target).absolutePath()) || !QFile::copy(file, target))
            return false;
    }
    return true;
}

/**
 * The system tree of the program runs: the built tree's plug-in folders of
 * setupdeck, tracebench and pulsedrive, the analysis and serializer
 * plug-ins, the shared files and the storage places; the logging
 * configuration as shipped, with the program's debug lines (the start
 * screen report) on.
 */
class ProgramTree
{
public:
    bool make()
    {
        if (!m_dir.isValid())
            return fail(QStringLiteral("no temporary folder"));
        const QString tree = QStringLiteral(BUILT_TREE);
        const char* const parts[] = {
            "/usr/lib/tessary/applets/system", "/usr/lib/tessary/applets/otdr", "/usr/lib/tessary/devices/otdr0",
            "/usr/lib/tessary/analysis",       "/usr/lib/tessary/serializer",   "/usr/share",
        };
        for (const char* part : parts) {
            if (!copyTree(tree + QLatin1String(part), root() + QLatin1String(part)))
                return fail(QStringLiteral("cannot copy %1 of the built tree").arg(QLatin1String(part)));
        }
        for (const char* place : {"/media/mmc/data", "/media/usb", "/media/test", "/etc/tessary/debug"})
            QDir().mkpath(root() + QLatin1String(place));
        QFile shipped(QStringLiteral(SOURCE_DIR "/logging.conf"));
        if (!shipped.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("cannot read the shipped logging configuration"));
        QByteArray conf = shipped.readAll();
        const int section = conf.indexOf("-- tessaryapp");
        const QByteArray off = "* DEBUG:\n    ENABLED              = false";
        const QByteArray on = "* DEBUG:\n    ENABLED              = true";
        const int debug = section < 0 ? -1 : conf.indexOf(off, section);
        if (debug < 0)
            return fail(QStringLiteral("the shipped logging configuration has no tessaryapp debug switch"));
        conf.replace(debug, off.size(), on);
        if (traced())
            conf.replace(off, on);
        QFile file(root() + QStringLiteral("/etc/tessary/logging.conf"));
        if (!file.open(QIODevice::WriteOnly) || file.write(conf) != conf.size())
            return fail(QStringLiteral("cannot write the logging configuration"));
        return true;
    }

    QString root() const { return m_dir.path(); }
    QString error() const { return m_error; }

private:
    bool fail(const QString& error)
    {
        m_error = error;
        return false;
    }

    QTemporaryDir m_dir;
    QString m_error;
};

void BM_TessaryappStartup(benchmark::State& state)
{
    Tessary::Test::SimBus bus;
    if (!bus.start()) {
        state.SkipWithError(qPrintable(bus.error()));
        return;
    }
    ProgramTree tree;
    if (!tree.make()) {
        state.SkipWithError(qPrintable(tree.error()));
        return;
    }
    QProcessEnvironment env = offscreen();
    env.insert(QStringLiteral("TESSARY_ROOT"), tree.root());
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(SIM_HARDWARE));
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), bus.address());
    QStringList arguments = {QStringLiteral("--spi"), QStringLiteral("sim:otdr0"), QStringLiteral("--i2c"),
                             QStringLiteral("sim:i2c0")};
    if (traced())
        arguments << QStringLiteral("--v=2");
    // As the run command: in the tree's etc/tessary, where the first run
    // makes the settings from the shipped defaults; that first run is not
    // timed, so every timed run starts alike.
    const QString etc = tree.root() + QStringLiteral("/etc/tessary");
    const QByteArray marker = "start screen =";
    const RunResult first = runUntil(QStringLiteral(PROGRAM), arguments, env, etc, marker);
    if (!first.seen) {
        state.SkipWithError(qPrintable(first.error));
        return;
    }
    // Home counts only with the three plug-ins in: the device installed on
    // the simulated module and both applets created.
    for (const char* line : {"creating device: otdr", "opened otdr controller", "creating applet: system",
                             "creating applet: otdr", "fixed waits ="}) {
        if (!first.output.contains(line)) {
            state.SkipWithError(qPrintable(QStringLiteral("no \"%1\" before home; the output:\n%2")
                                               .arg(QLatin1String(line), QString::fromLocal8Bit(first.output))));
            return;
        }
    }
    const QProcessEnvironment bareEnv = offscreen();
    for (auto _ : state) {
        // Not timed: the bare start-up this run is paired with.
        state.PauseTiming();
        const RunResult bare = runUntil(QStringLiteral(BARE_WINDOW), {}, bareEnv, QString(), "window shown");
        state.ResumeTiming();
        const RunResult run = runUntil(QStringLiteral(PROGRAM), arguments, env, etc, marker);
        record(state, run, s_appSeconds, s_appKiB);
        const double waited = fixedWaitSeconds(run.output);
        if (run.seen && waited < 0.0) {
            state.SkipWithError("no \"fixed waits = N ms\" line before the start screen");
            return;
        }
        if (run.seen) {
            s_waitSeconds.push_back(waited);
            s_ownSeconds.push_back(run.seconds - waited);
            state.counters["own_ms"] = median(s_ownSeconds) * 1000.0;
            if (bare.seen && bare.seconds > 0.0)
                s_pairedRatios.push_back((run.seconds - waited) / bare.seconds);
        }
        for (int i = 0; i < 3; ++i) {
            const QDateTime at = loggedAt(run.output, s_milestones[i]);
            if (at.isValid())
                s_milestoneMs[i].push_back(double(at.toMSecsSinceEpoch() - run.startedAt));
        }
        const QDateTime created = loggedAt(run.output, "creating device: otdr");
        const QDateTime opened = loggedAt(run.output, "opened otdr controller");
        if (created.isValid() && opened.isValid())
            s_deviceSeconds.push_back(created.msecsTo(opened) / 1000.0);
        s_lastRun = run;
    }
}

// Fills the internal storage of the tree at @p root with @p count small
// trace files in nested folders, as years of tests leave them: 20 sites of
// 50 routes of 100 traces each for 100,000.
bool keepTraces(const QString& root, int count)
{
    const QString data = root + QStringLiteral("/media/mmc/data");
    constexpr int PerRoute = 100, RoutesPerSite = 50;
    static const char content[] = "a kept trace\n";
    for (int i = 0; i < count; ++i) {
        const int route = i / PerRoute;
        const QString folder = data
                               + QStringLiteral("/site-%1/route-%2")
                                     .arg(route / RoutesPerSite, 2, 10, QLatin1Char('0'))
                                     .arg(route % RoutesPerSite, 2, 10, QLatin1Char('0'));
        if (i % PerRoute == 0 && !QDir().mkpath(folder))
            return false;
        const QByteArray path =
            QFile::encodeName(folder + QStringLiteral("/trace-%1.sor").arg(i, 6, 10, QLatin1Char('0')));
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        const bool written = ::write(fd, content, sizeof content - 1) == ssize_t(sizeof content - 1);
        if (::close(fd) != 0 || !written)
            return false;
    }
    return true;
}

// The program's own start-up with kept traces over the same without them,
// pair by pair, and the two sides' own start-ups.
std::vector<double> s_keptRatios, s_keptOwnSeconds, s_emptyOwnSeconds;
constexpr int KeptTraces = 100000;

/**
 * The start on a tree whose internal storage holds 100,000 traces in nested
 * folders, against the same tree with empty storage, in turn: each timed
 * start with the traces follows an untimed start without them, and the
 * ratio of their own start-ups (less the fixed waits) is printed as the
 * median of those pairs. The start's cost must not grow with the traces
 * kept: the ratio stays near 1.
 */
void BM_TessaryappStartupKeptTraces(benchmark::State& state)
{
    Tessary::Test::SimBus bus;
    if (!bus.start()) {
        state.SkipWithError(qPrintable(bus.error()));
        return;
    }
    ProgramTree empty;
    ProgramTree kept;
    if (!empty.make() || !kept.make()) {
        state.SkipWithError(qPrintable(empty.error() + kept.error()));
        return;
    }
    if (!keepTraces(kept.root(), KeptTraces)) {
        state.SkipWithError("cannot write the kept traces");
        return;
    }
    QProcessEnvironment env = offscreen();
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(SIM_HARDWARE));
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), bus.address());
    const QStringList arguments = {QStringLiteral("--spi"), QStringLiteral("sim:otdr0"), QStringLiteral("--i2c"),
                                   QStringLiteral("sim:i2c0")};
    const QByteArray marker = "start screen =";
    const auto start = [&](const ProgramTree& tree) {
        QProcessEnvironment treeEnv = env;
        treeEnv.insert(QStringLiteral("TESSARY_ROOT"), tree.root());
        return runUntil(QStringLiteral(PROGRAM), arguments, treeEnv, tree.root() + QStringLiteral("/etc/tessary"),
                        marker);
    };
    // The first run on each tree makes its settings; neither is timed.
    for (const ProgramTree* tree : {&empty, &kept}) {
        const RunResult first = start(*tree);
        if (!first.seen) {
            state.SkipWithError(qPrintable(first.error));
            return;
        }
    }
    for (auto _ : state) {
        state.PauseTiming();
        const RunResult without = start(empty);
        state.ResumeTiming();
        const RunResult with = start(kept);
        if (!without.seen || !with.seen) {
            state.SkipWithError(qPrintable(without.seen ? with.error : without.error));
            return;
        }
        state.SetIterationTime(with.seconds);
        const double withOwn = with.seconds - qMax(0.0, fixedWaitSeconds(with.output));
        const double withoutOwn = without.seconds - qMax(0.0, fixedWaitSeconds(without.output));
        s_keptOwnSeconds.push_back(withOwn);
        s_emptyOwnSeconds.push_back(withoutOwn);
        if (withoutOwn > 0.0)
            s_keptRatios.push_back(withOwn / withoutOwn);
        state.counters["kept_over_empty"] = median(s_keptRatios);
    }
}

BENCHMARK(BM_BareWindow)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);
BENCHMARK(BM_TessaryappStartup)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);
BENCHMARK(BM_TessaryappStartupKeptTraces)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);

void printTrace()
{
    if (!traced() || !s_lastRun.seen)
        return;
    std::printf("\nThe last run's log, ms from the program's start:\n");
    for (const QByteArray& line : s_lastRun.output.split('\n')) {
        const QDateTime at =
            QDateTime::fromString(QString::fromLatin1(line.left(23)), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        if (at.isValid())
            std::printf("%6lld  %s\n", at.toMSecsSinceEpoch() - s_lastRun.startedAt, line.mid(24).constData());
        else
            std::printf("        %s\n", line.constData());
    }
}

void printKeptTraces()
{
    if (s_keptRatios.empty())
        return;
    std::vector<double> sorted = s_keptRatios;
    std::sort(sorted.begin(), sorted.end());
    std::printf("\nWith %d traces kept in nested folders: own start-up %.0f ms against %.0f ms with empty storage, "
                "%.2f times (median of %zu pairs, %.2f to %.2f; goal about 1)\n",
                KeptTraces, median(s_keptOwnSeconds) * 1000.0, median(s_emptyOwnSeconds) * 1000.0,
                median(s_keptRatios), s_keptRatios.size(), sorted.front(), sorted.back());
}

void printRatios()
{
    printKeptTraces();
    if (s_bareSeconds.empty() || s_appSeconds.empty())
        return;
    const double bareMs = median(s_bareSeconds) * 1000.0, appMs = median(s_appSeconds) * 1000.0;
    const double bareMiB = median(s_bareKiB) / 1024.0, appMiB = median(s_appKiB) / 1024.0;
    std::printf("\nMedians: bare window %.0f ms, %.1f MiB peak; tessaryapp %.0f ms, %.1f MiB peak\n", bareMs,
                bareMiB, appMs, appMiB);
    if (!s_ownSeconds.empty()) {
        const double ownMs = median(s_ownSeconds) * 1000.0, waitMs = median(s_waitSeconds) * 1000.0;
        std::printf("Everything but the fixed waits (median %.1f ms of waits a run): %.0f ms, %.2f times the bare "
                    "window (goal at most 4)\n",
                    waitMs, ownMs, ownMs / bareMs);
    }
    if (!s_pairedRatios.empty()) {
        std::vector<double> sorted = s_pairedRatios;
        std::sort(sorted.begin(), sorted.end());
        std::printf("Paired with a bare start just before each run: own start-up %.2f times the bare window "
                    "(median of %zu pairs, %.2f to %.2f; goal at most 4)\n",
                    median(s_pairedRatios), s_pairedRatios.size(), sorted.front(), sorted.back());
    }
    std::printf("Milestones (median ms from the start):");
    for (int i = 0; i < 3; ++i) {
        if (!s_milestoneMs[i].empty())
            std::printf("%s \"%s\" %.0f", i ? "," : "", s_milestones[i], median(s_milestoneMs[i]));
    }
    std::printf("\n");
    std::printf("Whole start-up time ratio %.2f, peak memory ratio %.2f (goal at most 3.5)\n", appMs / bareMs,
                appMiB / bareMiB);
    if (!s_deviceSeconds.empty()) {
        const double deviceMs = median(s_deviceSeconds) * 1000.0;
        std::printf("OTDR device set-up %.0f ms of it (the controller's 500 ms settle wait included); "
                    "the rest is %.2f times the bare window\n",
                    deviceMs, (appMs - deviceMs) / bareMs);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printTrace();
    printRatios();
    return 0;
}
