// Run time of the trend post-processor on a Corvane::Trace holding a
// synthetic OTDR trace (the OTDR applet's tuning, λ = 0.01), against the
// bare single-precision filter on the same samples: the difference is the
// cost of reading the trace under its lock, the finiteness check and setData.

#include "corvane/lib/applet/otdr/TrendFilterTraceProcessor.h"
#include "corvane/lib/core/Log.h"
#include "corvane/lib/trace/Trace.h"
#include "stand-ins/tracegen/TraceGenerator.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

std::vector<float> otdrTrace(int n)
{
    Tessary::Sim::FiberScenario s;
    s.lengthKm = 40;
    s.sampleCount = n;
    // The samples span 1.25 times the fibre, 50 km for its 40 km, whatever n is, so the last fifth
    // lies past the fibre's end. The spacing is about 3.05 m at n = 16384 and 0.76 m at 65536.
    s.sampleSpacingM = 1.25 * 1000.0 * s.lengthKm / n;
    s.pulseWidthNs = 100;
    s.attenuationDbPerKm = 0.22;
    s.noiseRmsDb = -12;
    s.darkLevelDb = -30;
    s.events = {{8.0, 0.2}, {16.0, 0.35, -50.0}, {27.0, 0.15}};
    return Tessary::Sim::generateTrace(s);
}

void process(benchmark::State& state)
{
    const int n = int(state.range(0));
    const std::vector<float> y = otdrTrace(n);
    Corvane::Trace::Data samples(n);
    std::copy(y.begin(), y.end(), samples.begin());
    Corvane::Trace trace;
    Corvane::TrendFilterTraceProcessor processor;
    processor.filter()->lambda = 0.01;
    processor.filter()->lambdaF = 0.01f;
    processor.filter()->maxIterations = 80;
    for (auto _ : state) {
        state.PauseTiming();
        // The raw samples go back in off the clock, because process() stores its result in the
        // same trace; without this, later passes would filter data already filtered.
        trace.setData(samples);
        state.ResumeTiming();
        processor.process(&trace);
        benchmark::ClobberMemory();
    }
}

// The input stays untouched and the result goes to x, so no pass needs the reset that process()
// makes.
void filterOnly(benchmark::State& state)
{
    const int n = int(state.range(0));
    const std::vector<float> y = otdrTrace(n);
    std::vector<float> x(y.size());
    TrendFilter filter;
    filter.lambdaF = 0.01f;
    for (auto _ : state) {
        filter.filter(n, y.data(), x.data());
        benchmark::DoNotOptimize(x.data());
        benchmark::ClobberMemory();
    }
}

void sizes(benchmark::internal::Benchmark* b)
{
    for (int n : {16384, 65536})
        b->Arg(n);
    b->ArgName("n")->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(process)->Apply(sizes);
BENCHMARK(filterOnly)->Apply(sizes);

int main(int argc, char** argv)
{
    Corvane::Log::registerLoggers();
    el::Configurations quiet;
    quiet.setToDefault();
    // The global level covers all levels of the two loggers, which keeps the writing of log lines
    // out of the timings.
    quiet.set(el::Level::Global, el::ConfigurationType::Enabled, "false");
    for (const char* logger : {"core-trend", "applet-otdr"})
        el::Loggers::reconfigureLogger(logger, quiet);

    benchmark::Initialize(&argc, argv);
    // Initialize() has taken the flags it knows out of argv; anything left over ends the program
    // before a benchmark runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
