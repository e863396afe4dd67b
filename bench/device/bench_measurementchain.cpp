// One measurement of about 64k samples on the simulated OTDR module (time
// scale 0), from the scanner's end to the analysed trace saved as a ".sor"
// file: the device's processing on its scan thread, the hand-back to the GUI
// thread, the trend filter, the analysis plug-in and the file write.
// "chain" reports that time beyond the acquisition itself (the goal is at
// most 100 ms); "acquisition_ms" is the scan before it. The parts are
// measured apart beside it on the same samples.

#include "../../tests/device/FakeOtdrDevice.h"
#include "../../tests/tessary-device/OtdrChannelRig.h"

#include "corvane/lib/applet/otdr/TrendFilterTraceProcessor.h"
#include "corvane/lib/core/Log.h"
#include "corvane/lib/core/serializer/AbstractWriter.h"
#include "corvane/lib/core/serializer/ISerializerFactory.h"
#include "corvane/lib/device/otdr/processor/OtdrProcessorManager.h"
#include "corvane/lib/device/otdr/scanner/ManualOtdrScanner.h"
#include "corvane/lib/trace/IOtdrAnalysis.h"
#include "corvane/lib/trace/Trace.h"
#include "corvane/lib/trace/TraceAnalyzer.h"
#include "tessary/lib/device/otdr/OtdrController.h"
#include "tessary/lib/device/otdr/OtdrProcessor.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPluginLoader>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

// Longest wait, in milliseconds, for one scan and again for one analysis. It turns a lost signal
// into a failed run after a minute instead of a hang.
constexpr int WaitLimitMs = 60000;

// The static loader exists once per Interface, not once per path: the path of the first call is
// kept, and a later call with the same Interface and another path still gets the first plug-in.
// The result is null when the library does not load or lacks the interface, so callers have to
// check it.
template<class Interface>
Interface* pluginInterface(const char* path)
{
    static QPluginLoader loader(QString::fromUtf8(path));
    return qobject_cast<Interface*>(loader.instance());
}

// The module, its channel, the calibrated controller and a device with the
// instrument's processing, as the OTDR device plug-in assembles them.
struct Instrument
{
    // Owns the controller that the device receives as a raw pointer, so it has to be cleared after
    // the device is gone.
    OtdrChannelRig rig;
    std::unique_ptr<FakeOtdrDevice> device;
    // The processor manager holds its address. It is declared after the device and would be
    // destroyed before it by member order alone, which is why the destructor resets the device by
    // hand.
    Tessary::OtdrProcessor processor;
    std::unique_ptr<Corvane::ManualOtdrScanner> scanner;
    std::unique_ptr<Corvane::TraceAnalyzer> analyzer;
    // Borrowed from the plug-in's instance and not deleted here; null until wire() has loaded the
    // plug-in.
    Corvane::ISerializerFactory* serializer = nullptr;
    QTemporaryDir folder;
    // When the scanner delivered its last acquisition (scan thread).
    std::atomic<Clock::rep> scanEnd{0};
    // Written on the scan thread without a lock, so it may be read only after scan() has returned
    // true.
    Corvane::Trace::Data raw;

    // Builds the parts in order of dependence: rig, calibrated controller, device, scanner,
    // plug-ins. It stops at the first failure and leaves the rest unset; instrument() then deletes
    // the half-built object, which works because the destructor's resets accept null pointers.
    bool wire()
    {
        Sim::OtdrScenario scenario = Sim::OtdrScenario::demo();
        scenario.timeScale = 0.0;
        QString failure;
        if (!rig.connect(scenario, &failure)) {
            std::fprintf(stderr, "%s\n", qPrintable(failure));
            return false;
        }
        // The levels of the plug-in's default calibration.
        Tessary::OtdrController* controller = rig.controller.get();
        controller->setMaximumPulsePowerMap({{1550, 0.8f}, {1310, 0.8f}});
        controller->setMaximumApdBiasMap({{1550, 0.5f}, {1310, 0.5f}});
        Tessary::OtdrConfiguration::InterpolatorMap detector;
        Tessary::OtdrConfiguration::InterpolatorMap power;
        for (int wavelength : {1310, 1550}) {
            detector[wavelength].insertPoint({10, 0.8f});
            power[wavelength].insertPoint({10, 0.9f});
        }
        controller->setDetectorSensitivityInterpolators(detector);
        controller->setOutputPowerInterpolators(power);

        device.reset(new FakeOtdrDevice(controller));
        auto* manager = new Corvane::OtdrProcessorManager;
        // One processor serves all three roles, so an update, an abort and a finish share the same
        // state and settings.
        manager->setUpdateProcessor(&processor);
        manager->setAbortProcessor(&processor);
        manager->setFinishProcessor(&processor);
        device->setProcessorManager(manager);
        device->wakeup();

        scanner.reset(new Corvane::ManualOtdrScanner);
        Corvane::Fiber fiber(Corvane::Singlemode);
        fiber.setIor(1310, 1.4682f);
        fiber.setBackscatter(1310, -79.4f);
        scanner->setFiber(fiber);
        scanner->setWavelength(1310);
        scanner->setPulseWidth(100);
        scanner->setRange(33.5f);
        scanner->setResolution(0.5f);
        scanner->setDuration(0.1f);
        scanner->setUpdatesEnabled(false);
        // The direct connection runs the handler in the emitting thread at the moment of emission.
        // A queued one would stamp the time only when the receiver's event loop got round to it,
        // and make the hand-back look shorter. Direct slots run in the order of connection, so
        // connecting before setScanner() puts this stamp ahead of any slot which that call adds to
        // the signal.
        QObject::connect(
            scanner.get(), &Corvane::AbstractOtdrScanner::scanningFinished, scanner.get(),
            [this](const Corvane::Trace::Data& data, Corvane::Trace*) {
                // The stamp comes before the assignment, so the cost of keeping the samples counts
                // as hand-back and not as acquisition.
                scanEnd.store(Clock::now().time_since_epoch().count());
                raw = data;
            },
            Qt::DirectConnection);
        if (!device->setScanner(scanner.get()))
            return false;

        auto* analysis = pluginInterface<Corvane::IOtdrAnalysis>(ANALYSIS_PLUGIN);
        serializer = pluginInterface<Corvane::ISerializerFactory>(SOR_PLUGIN);
        // Both pointers are checked before the first use, since the next step calls through the
        // analysis plug-in.
        if (!analysis || !serializer)
            return false;
        analyzer.reset(analysis->createAnalyzer());
        analyzer->setReflectanceThreshold(-65.0f);
        analyzer->setReflectiveLossThreshold(0.002f);
        analyzer->setNonreflectiveLossThreshold(0.008f);
        return folder.isValid();
    }

    // Runs one scan into @p trace; false when it did not finish in time.
    bool scan(Corvane::Trace* trace)
    {
        QEventLoop loop;
        QTimer limit;
        limit.setSingleShot(true);
        // Both ways out of the loop are connected before the scan starts. A quit() that arrives
        // before exec() has no effect, so this wait relies on the finish being delivered once the
        // loop runs.
        QObject::connect(device.get(), &Corvane::AbstractOtdrDevice::scanningFinished, &loop, &QEventLoop::quit);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        // Started before the device, so the limit also covers the time spent inside start().
        limit.start(WaitLimitMs);
        if (!device->start(trace))
            return false;
        loop.exec();
        // A single-shot timer is inactive once it has fired. If it is still active here, the
        // device ended the loop and not the time limit.
        return limit.isActive();
    }

    // Works whether the analyzer reports its end inside analyze() or later from the event loop.
    // The flag is needed for the first case: the loop is not running yet, its quit() would be
    // lost, and exec() would then wait for the full limit.
    bool analyse(Corvane::Trace* trace)
    {
        bool done = false;
        QEventLoop loop;
        const QMetaObject::Connection finished = QObject::connect(
            analyzer.get(), &Corvane::TraceAnalyzer::finished, &loop, [&] {
                done = true;
                loop.quit();
            });
        analyzer->analyze(trace);
        if (!done) {
            // The loop is the receiver, so a shot still pending when the analysis ends early is
            // dropped together with the loop.
            QTimer::singleShot(WaitLimitMs, &loop, &QEventLoop::quit);
            loop.exec();
        }
        // The lambda refers to locals of this call, so the connection must not outlive it; the
        // analyzer itself lives on and emits again in the next run.
        QObject::disconnect(finished);
        return done;
    }

    // Every call replaces the same file in the temporary folder. QSaveFile writes to a temporary
    // file and renames it in commit(), so the measured cost includes that step.
    bool save(Corvane::Trace* trace)
    {
        std::unique_ptr<Corvane::AbstractWriter> writer(serializer->createWriter("sor", "2.00", "1.0"));
        QSaveFile file(folder.filePath(QStringLiteral("measurement.sor")));
        if (!writer || !file.open(QIODevice::WriteOnly))
            return false;
        // The writer takes its trace from this member, so it has to be set before write().
        writer->target = trace;
        // A failed write skips commit(); QSaveFile then discards its temporary file and an earlier
        // measurement stays in place.
        return writer->write(&file) && file.commit();
    }

    // The device goes first because it was given pointers to the scanner, the processor and the
    // rig's controller. The scanner follows, and the rig is cleared when neither can use it any
    // more.
    ~Instrument()
    {
        device.reset();
        scanner.reset();
        rig.clear();
    }
};

Instrument* instrument()
{
    // Built once, on first use. A failure is remembered as null, so later benchmarks are skipped
    // at once instead of wiring again. After main() has deleted the object this pointer must not
    // be used.
    static Instrument* shared = [] {
        auto* made = new Instrument;
        if (!made->wire()) {
            std::fprintf(stderr, "the simulated instrument could not be wired\n");
            delete made;
            // The cast gives both return statements the same type, which the lambda's deduced
            // return type requires.
            return static_cast<Instrument*>(nullptr);
        }
        return made;
    }();
    return shared;
}

// The trend filter as the OTDR applet tunes it.
void tune(Corvane::TrendFilterTraceProcessor& trend)
{
    trend.filter()->lambda = 0.01;
    trend.filter()->lambdaF = 0.01f;
    // Caps the work of one process() call. The chain and the trend filter benchmark share this
    // tuning, so their times can be compared.
    trend.filter()->maxIterations = 80;
}

// Each iteration has four time points: start, scan end, handed back, end. If they fall at 0, 30,
// 45 and 95 ms, the iteration time is 65 ms, the acquisition 30 ms and the hand-back 15 ms;
// filter, analysis and save take the remaining 50 ms.
void chain(benchmark::State& state)
{
    Instrument* bench = instrument();
    if (!bench) {
        state.SkipWithError("no simulated instrument");
        return;
    }
    Corvane::TrendFilterTraceProcessor trend;
    tune(trend);
    double acquisition = 0;
    double handBack = 0;
    int samples = 0;
    for (auto _ : state) {
        // A new trace per iteration, so that no run starts with the samples or the analysis result
        // of the one before.
        Corvane::Trace trace;
        const Clock::time_point start = Clock::now();
        if (!bench->scan(&trace)) {
            state.SkipWithError("the scan did not finish");
            return;
        }
        const Clock::time_point handedBack = Clock::now();
        trend.process(&trace);
        if (!bench->analyse(&trace) || !bench->save(&trace)) {
            state.SkipWithError("analysis or save failed");
            return;
        }
        const Clock::time_point end = Clock::now();
        // Rebuilds the time point from the bare tick count stored by the scan thread. Both threads
        // use the same steady clock, so the differences are meaningful.
        const Clock::time_point scanEnd{Clock::duration(bench->scanEnd.load())};
        // The registration asks for manual time, so each completed iteration has to report its
        // own, in seconds.
        state.SetIterationTime(std::chrono::duration<double>(end - scanEnd).count());
        acquisition += std::chrono::duration<double, std::milli>(scanEnd - start).count();
        handBack += std::chrono::duration<double, std::milli>(handedBack - scanEnd).count();
        samples = trace.data().size();
    }
    // The sums are divided by the number of iterations: 300 ms over 10 runs is shown as 30.
    state.counters["acquisition_ms"] = benchmark::Counter(acquisition, benchmark::Counter::kAvgIterations);
    state.counters["handback_ms"] = benchmark::Counter(handBack, benchmark::Counter::kAvgIterations);
    state.counters["samples"] = samples;
}

// The parts, each on the samples of one scan.
struct Scanned
{
    Corvane::Trace::Data raw;
    Corvane::Trace::Data processed;
    int pulseWidth = 0;
    int wavelength = 0;
    float resolution = 0;
    float ior = 0;
    float backscatter = 0;
    float noiseFloor = 0;

    // A trace with the scan's samples after processing and its header.
    void fill(Corvane::Trace* trace) const
    {
        trace->setPulseWidth(pulseWidth);
        trace->setWavelength(wavelength);
        trace->setResolution(resolution);
        trace->setIor(ior);
        trace->setBackscatter(backscatter);
        trace->setNoiseFloor(noiseFloor);
        trace->setData(processed);
    }
};

// Runs one scan on the first call and keeps its samples, so the part benchmarks all work on the
// same input. A failed scan is remembered as null and not repeated.
const Scanned* scanned()
{
    static const Scanned* shared = []() -> const Scanned* {
        Instrument* bench = instrument();
        Corvane::Trace trace;
        if (!bench || !bench->scan(&trace))
            return nullptr;
        auto* made = new Scanned;
        // Taken over right after the scan, because the next scan overwrites the instrument's copy.
        made->raw = bench->raw;
        made->processed = trace.data();
        made->pulseWidth = trace.pulseWidth();
        made->wavelength = trace.wavelength();
        made->resolution = trace.resolution();
        made->ior = trace.ior();
        made->backscatter = trace.backscatter();
        made->noiseFloor = trace.noiseFloor();
        return made;
    }();
    return shared;
}

void processing(benchmark::State& state)
{
    const Scanned* input = scanned();
    if (!input) {
        state.SkipWithError("no scan");
        return;
    }
    Tessary::OtdrProcessor processor;
    Corvane::OtdrProcessorManager manager;
    // Only the finish processor is set, since processFinish() is the one path timed here. It runs
    // on the calling thread, without device or scanner.
    manager.setFinishProcessor(&processor);
    Corvane::Trace trace;
    for (auto _ : state) {
        manager.processFinish(input->raw, &trace);
        benchmark::ClobberMemory();
    }
}

void trendFilter(benchmark::State& state)
{
    const Scanned* input = scanned();
    if (!input) {
        state.SkipWithError("no scan");
        return;
    }
    Corvane::TrendFilterTraceProcessor trend;
    tune(trend);
    Corvane::Trace trace;
    input->fill(&trace);
    for (auto _ : state) {
        state.PauseTiming();
        // The filter writes its result back into the trace. Without restoring the samples, every
        // run after the first would filter data that is already smooth. The restore is kept out of
        // the timing.
        trace.setData(input->processed);
        state.ResumeTiming();
        trend.process(&trace);
    }
}

// The instrument and one scan's trace in @p trace; false (the benchmark
// skipped) without them.
bool prepare(benchmark::State& state, Corvane::Trace* trace)
{
    const Scanned* input = scanned();
    if (!input || !instrument()) {
        state.SkipWithError("no scan");
        return false;
    }
    input->fill(trace);
    return true;
}

// Analyses the processed samples without the trend filter, whereas the chain analyses filtered
// ones, so this time need not equal the analysis share of the chain.
void analysis(benchmark::State& state)
{
    Corvane::Trace trace;
    if (!prepare(state, &trace))
        return;
    Instrument* bench = instrument();
    for (auto _ : state)
        benchmark::DoNotOptimize(bench->analyse(&trace));
}

void fileWrite(benchmark::State& state)
{
    Corvane::Trace trace;
    if (!prepare(state, &trace))
        return;
    Instrument* bench = instrument();
    // Analysed once before the timing, so that the file holds an analysis result as it does in the
    // chain.
    bench->analyse(&trace);
    for (auto _ : state)
        benchmark::DoNotOptimize(bench->save(&trace));
}

} // namespace

// The iteration count is fixed because each iteration also costs a whole scan, which the manual
// time leaves out.
BENCHMARK(chain)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(processing)->Unit(benchmark::kMillisecond);
BENCHMARK(trendFilter)->Unit(benchmark::kMillisecond);
BENCHMARK(analysis)->Unit(benchmark::kMillisecond);
BENCHMARK(fileWrite)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Has to exist before the first benchmark runs, as the event loops and timers of the
    // instrument depend on it.
    QCoreApplication application(argc, argv);
    Corvane::Log::registerLoggers();
    el::Configurations quiet;
    quiet.setToDefault();
    // Switches off every registered logger, so that log output does not add to the times. The
    // loggers must be registered before they can be listed and reconfigured.
    quiet.set(el::Level::Global, el::ConfigurationType::Enabled, "false");
    for (const QString& logger : Corvane::Log::loggerIds())
        el::Loggers::reconfigureLogger(logger.toStdString(), quiet);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Deleted while the application object still exists, since the instrument holds Qt objects,
    // and after the last benchmark that could ask for it.
    delete instrument();
    return 0;
}
