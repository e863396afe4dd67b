// Start-up of the whole program, offscreen on the simulated hardware with a
// test applet, until it reports its start screen (a "--start-at" path that
// names none, so the warning marks the end of start-up); against a bare Qt
// Widgets program showing one 640 x 480 window, measured the same way.
// Goal: at most three times the baseline.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>

namespace {

// Starts @p program, reads its output until @p marker, then ends it with
// SIGTERM; false when the marker did not come within 60 s.
bool runUntil(const QString& program, const QStringList& arguments, const QProcessEnvironment& env,
              const QByteArray& marker)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    QByteArray out;
    bool seen = false;
    if (process.waitForStarted(60000)) {
        while (!(seen = out.contains(marker)) && process.state() == QProcess::Running
               && process.waitForReadyRead(60000))
            out += process.readAll();
        seen = seen || out.contains(marker);
    }
    if (process.state() == QProcess::Running) {
        ::kill(pid_t(process.processId()), SIGTERM);
        if (!process.waitForFinished(30000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    return seen;
}

QProcessEnvironment offscreen()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

void BM_BareWindow(benchmark::State& state)
{
    const QProcessEnvironment env = offscreen();
    for (auto _ : state) {
        if (!runUntil(QStringLiteral(BARE_WINDOW), {}, env, "window shown"))
            state.SkipWithError("the bare window program did not show its window");
    }
}
BENCHMARK(BM_BareWindow)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_TessaryappStartup(benchmark::State& state)
{
    QTemporaryDir root;
    const QString applets = root.path() + QStringLiteral("/usr/lib/tessary/applets");
    QDir().mkpath(applets);
    const QString scripts = QStringLiteral(SOURCE_DIR "/stand-ins/devices/");
    QFile::copy(scripts + QStringLiteral("load.sh"), applets + QStringLiteral("/load.sh"));
    QFile::copy(scripts + QStringLiteral("unload.sh"), applets + QStringLiteral("/unload.sh"));
    QFile loader(applets + QStringLiteral("/system.applet"));
    if (!loader.open(QIODevice::WriteOnly)
        || loader.write("name = system\ntargets = corvane\nload = sh load.sh " TESTAPPLET_SYSTEM
                        " system.settings\nunload = sh unload.sh\n") <= 0) {
        state.SkipWithError("cannot write the applet loader file");
        return;
    }
    loader.close();

    QProcessEnvironment env = offscreen();
    env.insert(QStringLiteral("TESSARY_ROOT"), root.path());
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(SIM_HARDWARE));
    const QStringList arguments = {QStringLiteral("--applets"), applets,
                                   QStringLiteral("--spi"), QStringLiteral("sim:otdr0"),
                                   QStringLiteral("--i2c"), QStringLiteral("sim:i2c0"),
                                   QStringLiteral("--start-at"), QStringLiteral("/no/such")};
    for (auto _ : state) {
        if (!runUntil(QStringLiteral(PROGRAM), arguments, env, "startup screen does not exist"))
            state.SkipWithError("the program did not report its start screen");
    }
}
BENCHMARK(BM_TessaryappStartup)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
