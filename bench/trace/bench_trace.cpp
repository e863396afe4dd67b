// Throughput of the trace data core: Savitzky-Golay filtering, replacing a
// trace's samples, and the loss utilities.
//
// BM_SavitzkyGolay81 (window 81, order 2, the analysis' curvature filter)
// reports in the same run:
//   Ms/s           the filter's samples per second (goal: at least 350 M),
//   previous_Ms/s  the convolution kernel as it was before its sums moved
//                  into vector registers (kept below), on the same data,
//   x_previous     the filter's time over that kernel's,
//   peak_Ms/s      the machine's 8-wide multiply-add limit for 81 taps: one
//                  vector multiply and one vector add per tap and 8 outputs.

#include "corvane/lib/trace/AnalysisUtilities.h"
#include "corvane/lib/trace/SavitzkyGolayFilter.h"
#include "corvane/lib/trace/Trace.h"

#include <QCoreApplication>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

namespace {

namespace previous {

// The block kernel before: the 32 running sums of a block in an array, which
// the compiler kept in memory (a store and a reload per sum every two taps).
constexpr int Block = 32;

template <int B>
inline void block(const float* x, const float* kernel, int n, float* out)
{
    float acc[B] = {};
    for (int t = 0; t < n; ++t) {
        const float k = kernel[n - 1 - t];
        const float* xt = x + t;
        for (int b = 0; b < B; ++b)
            acc[b] += k * xt[b];
    }
    for (int b = 0; b < B; ++b)
        out[b] = acc[b];
}

__attribute__((target_clones("avx2", "default"))) void convolveInterior(const float* x, int count,
                                                                        const float* kernel, int n, float* out)
{
    int j = 0;
    for (; j + Block <= count; j += Block)
        block<Block>(x + j, kernel, n, out + j);
    if (j < count && count >= Block) {
        block<Block>(x + count - Block, kernel, n, out + count - Block);
        return;
    }
    for (; j < count; ++j) {
        float sum = 0.0f;
        for (int t = 0; t < n; ++t)
            sum += kernel[n - 1 - t] * x[j + t];
        out[j] = sum;
    }
}

} // namespace previous

#if defined(__x86_64__)
typedef float Lanes8 __attribute__((vector_size(32)));

// Eight independent chains of an 8-wide multiply and add: the machine's
// limit for the convolution's arithmetic.
__attribute__((target("avx2"), noinline)) double multiplyAddPairsPerSecond()
{
    Lanes8 a0 = {}, a1 = {}, a2 = {}, a3 = {}, a4 = {}, a5 = {}, a6 = {}, a7 = {};
    Lanes8 k = Lanes8{} + 0.5f;
    const Lanes8 x0 = {1, 2, 3, 4, 5, 6, 7, 8};
    const Lanes8 x1 = x0 + 1.0f, x2 = x0 + 2.0f, x3 = x0 + 3.0f, x4 = x0 + 4.0f, x5 = x0 + 5.0f,
                 x6 = x0 + 6.0f, x7 = x0 + 7.0f;
    constexpr long Rounds = 20000000;
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < Rounds; ++i) {
        asm volatile("" : "+x"(k));
        a0 += k * x0;
        a1 += k * x1;
        a2 += k * x2;
        a3 += k * x3;
        a4 += k * x4;
        a5 += k * x5;
        a6 += k * x6;
        a7 += k * x7;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const Lanes8 sum = a0 + a1 + a2 + a3 + a4 + a5 + a6 + a7;
    benchmark::DoNotOptimize(sum);
    return 8.0 * double(Rounds) / seconds;
}
#endif

double peakSamplesPerSecond(int taps)
{
#if defined(__x86_64__)
    static const double pairs = __builtin_cpu_supports("avx2") ? multiplyAddPairsPerSecond() : 0.0;
    return pairs * 8.0 / double(taps);
#else
    (void)taps;
    return 0.0;
#endif
}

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

void BM_SavitzkyGolay81(benchmark::State& state)
{
    const int n = int(state.range(0));
    const std::vector<float> x = fibreSamples(n);
    std::vector<float> out(n), old(n);
    const SavitzkyGolayFilter sg(81, 2, 2, Signal::OddPadding);
    double own = 0.0, before = 0.0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        sg(x.data(), x.data() + n, x.data(), x.data() + n, out.data(), out.data() + n);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        own += seconds;
        state.SetIterationTime(seconds);
        // The previous kernel over the same positions (the interior: the
        // edges are a few dozen outputs).
        start = std::chrono::steady_clock::now();
        previous::convolveInterior(x.data(), n - 80, sg.coefficients(), 81, old.data() + 40);
        benchmark::DoNotOptimize(old.data());
        benchmark::ClobberMemory();
        before += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double runs = double(state.iterations());
    state.SetItemsProcessed(state.iterations() * n);
    state.counters["Ms/s"] = double(n) * runs / own * 1e-6;
    state.counters["previous_Ms/s"] = double(n - 80) * runs / before * 1e-6;
    state.counters["x_previous"] = own / before;
    state.counters["peak_Ms/s"] = peakSamplesPerSecond(81) * 1e-6;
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

BENCHMARK(BM_SavitzkyGolay81)->Arg(16384)->Arg(65536)->Arg(262144)->UseManualTime();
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
