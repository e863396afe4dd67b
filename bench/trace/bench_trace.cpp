// Throughput of the trace data core: Savitzky-Golay filtering, replacing a
// trace's samples, and the loss utilities.

#include "corvane/lib/trace/AnalysisUtilities.h"
#include "corvane/lib/trace/SavitzkyGolayFilter.h"
#include "corvane/lib/trace/Trace.h"

#include <QCoreApplication>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

std::vector<float> fibreSamples(int n)
{
    QRandomGenerator rng(42);
    std::vector<float> x(n);
    for (int i = 0; i < n; ++i)
        x[i] = 30.0f - 0.33f * 0.001f * float(i) + float(rng.generateDouble() * 0.02 - 0.01);
    return x;
}

void filter(benchmark::State& state, int derivative)
{
    const int n = int(state.range(0));
    const std::vector<float> x = fibreSamples(n);
    std::vector<float> out(n);
    const SavitzkyGolayFilter sg(81, 2, derivative, Signal::OddPadding);
    for (auto _ : state) {
        sg(x.data(), x.data() + n, x.data(), x.data() + n, out.data(), out.data() + n);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_SavitzkyGolaySmooth(benchmark::State& state)
{
    filter(state, 0);
}

void BM_SavitzkyGolayFirstDerivative(benchmark::State& state)
{
    filter(state, 1);
}

Corvane::Trace::Data traceData(int n)
{
    const std::vector<float> x = fibreSamples(n);
    Corvane::Trace::Data d;
    d.resize(n);
    for (int i = 0; i < n; ++i)
        d[i] = x[i];
    // A head reflection, so that the launch power takes its full path.
    for (int i = 0; i < 40 && i < n; ++i)
        d[i] += 12.0f * std::exp(-float((i - 5) * (i - 5)) / 64.0f);
    return d;
}

void setUpTrace(Corvane::Trace& trace)
{
    trace.setResolution(0.001f);
    trace.setIor(1.4682f);
    trace.setPulseWidth(100);
    trace.setBackscatter(-79.4f);
}

void BM_TraceSetData(benchmark::State& state)
{
    const int n = int(state.range(0));
    Corvane::Trace trace;
    setUpTrace(trace);
    const Corvane::Trace::Data a = traceData(n);
    Corvane::Trace::Data b = a;
    b[n / 2] += 1.0f;
    bool flip = false;
    for (auto _ : state) {
        trace.setData(flip ? a : b);
        flip = !flip;
        benchmark::DoNotOptimize(trace.initialPower());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

struct LossFixture
{
    Corvane::Trace trace;
    LossFixture()
    {
        setUpTrace(trace);
        trace.setData(traceData(262144));
    }
};

void BM_FitLine(benchmark::State& state)
{
    static LossFixture f;
    const float span = float(state.range(0)) * 0.001f;
    for (auto _ : state)
        benchmark::DoNotOptimize(Corvane::AnalysisUtilities::fitLine(&f.trace, 100.0f, 100.0f + span));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_FourPointLoss(benchmark::State& state)
{
    static LossFixture f;
    for (auto _ : state)
        benchmark::DoNotOptimize(Corvane::AnalysisUtilities::fourPointLoss(&f.trace, 100.0f, 101.0f, 101.2f, 102.2f));
}

void BM_LsaLoss(benchmark::State& state)
{
    static LossFixture f;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            Corvane::AnalysisUtilities::lsaLoss(&f.trace, 101.1f, 100.0f, 101.0f, 101.2f, 102.2f));
}

void BM_TwoPointLoss(benchmark::State& state)
{
    static LossFixture f;
    for (auto _ : state)
        benchmark::DoNotOptimize(Corvane::AnalysisUtilities::twoPointLoss(&f.trace, 100.0f, 101.2f));
}

void BM_Orl(benchmark::State& state)
{
    static LossFixture f;
    for (auto _ : state)
        benchmark::DoNotOptimize(Corvane::AnalysisUtilities::orl(&f.trace, 0.0f, 250.0f));
    state.SetItemsProcessed(state.iterations() * 250000);
}

} // namespace

BENCHMARK(BM_SavitzkyGolaySmooth)->Arg(16384)->Arg(65536)->Arg(262144);
BENCHMARK(BM_SavitzkyGolayFirstDerivative)->Arg(16384)->Arg(65536)->Arg(262144);
BENCHMARK(BM_TraceSetData)->Arg(262144);
BENCHMARK(BM_FitLine)->Arg(1000)->Arg(100000);
BENCHMARK(BM_TwoPointLoss);
BENCHMARK(BM_FourPointLoss);
BENCHMARK(BM_LsaLoss);
BENCHMARK(BM_Orl);

int main(int argc, char** argv)
{
    // The LSA and reflectance diagnostics would flood the output.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
