// Run time of both precisions of the trend filter on synthetic OTDR traces
// of 4k to 256k samples, against a baseline in the same run: the same
// method as written plainly (tests/support/TrendReference.h) with LAPACK's
// banded Cholesky routines (LapackTrendFilter.h), in double precision, on
// the same trace. Each benchmark reports
//   x_lapack        its time over the baseline's (goal: at most 0.2),
//   lapack_ms       the baseline's time (best run),
//   passes          the pass count of the filter's exit line,
//   lapack_passes   the baseline's (the double path takes the same steps),
//   steps           the Newton steps the filter computed,
//   ns/sample/step  the filter's time per sample and Newton step (best run).
// Every iteration runs the baseline and then the filter on the same trace,
// and the ratio compares the best run of each side over the same iterations:
// a change of the machine's load, or of what other processes leave in the
// caches, falls on both sides alike, and each side starts from caches the
// other one has just used. Times are the thread's processor time, so that
// time slices the machine gives to other processes count for neither side.
// The iteration time reported is the filter's. Pin the program to one core
// (taskset -c N) so that both sides see the same caches.

#include "bench/trend/LapackTrendFilter.h"
#include "corvane/lib/core/Log.h"
#include "corvane/lib/trend/TrendFilter.h"
#include "tests/trend/SyntheticTrace.h"

#include <benchmark/benchmark.h>

#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <ctime>
#include <mutex>
#include <vector>

namespace {

// Keeps the last exit line of "core-trend".
class ExitLine : public el::LogDispatchCallback
{
public:
    static QString last()
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        return s_last;
    }

protected:
    void handle(const el::LogDispatchData* data) override
    {
        if (data->logMessage()->logger()->id() != "core-trend")
            return;
        const std::string& text = data->logMessage()->message();
        if (text.find("runtime ms") == std::string::npos)
            return;
        std::lock_guard<std::mutex> lock(s_mutex);
        s_last = QString::fromStdString(text);
    }

private:
    static std::mutex s_mutex; // guards s_last
    static QString s_last;
};
std::mutex ExitLine::s_mutex;
QString ExitLine::s_last;

/// The pass count of the last exit line, -1 without one.
int lastPasses()
{
    static const QRegularExpression re(QStringLiteral("iters =\\s*(-?\\d+)"));
    const QRegularExpressionMatch match = re.match(ExitLine::last());
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

template <typename T>
void filterTrace(benchmark::State& state)
{
    const int n = int(state.range(0));
    const double lambda = double(state.range(1)) / 100.0;
    const TrendTest::SyntheticTrace trace = TrendTest::makeTrace(n, 20240611u);
    const std::vector<double> samples = trace.samples;
    const std::vector<T> y(samples.begin(), samples.end());
    std::vector<T> x(static_cast<size_t>(n));
    TrendFilter filter;
    filter.lambda = lambda;
    filter.lambdaF = float(lambda);

    // Newton steps: a run that stopped on its gap at pass k computed k of
    // them, one that ran to the limit one more (its last pass has no gap
    // test after it). A run with the limit one higher tells the two apart.
    filter.filter(n, y.data(), x.data());
    const int passes = lastPasses();
    TrendFilter longer = filter;
    longer.maxIterations += 1;
    longer.maxIterationsF += 1;
    longer.filter(n, y.data(), x.data());
    const int steps = lastPasses() > passes ? passes + 1 : passes;

    std::vector<double> baselineTrend(static_cast<size_t>(n));
    const TrendReference::Parameters reference = TrendReference::Parameters::of(TrendFilter());
    TrendReference::Outcome baseline;
    double best = 1e300, baselineBest = 1e300;
    for (auto _ : state) {
        const double baselineStart = threadSeconds();
        TrendReference::Parameters p = reference;
        p.lambda = lambda;
        baseline = TrendReference::run(n, samples.data(), baselineTrend.data(), p, TrendBench::LapackBanded());
        baselineBest = std::min(baselineBest, threadSeconds() - baselineStart);
        benchmark::DoNotOptimize(baselineTrend.data());
        benchmark::ClobberMemory();

        const double start = threadSeconds();
        filter.filter(n, y.data(), x.data());
        const double elapsed = threadSeconds() - start;
        benchmark::DoNotOptimize(x.data());
        benchmark::ClobberMemory();
        state.SetIterationTime(elapsed);
        best = std::min(best, elapsed);
    }
    const double perRun = best;
    state.counters["x_lapack"] = perRun / baselineBest;
    state.counters["lapack_ms"] = baselineBest * 1e3;
    state.counters["passes"] = passes;
    state.counters["lapack_passes"] = baseline.passes;
    state.counters["steps"] = steps;
    state.counters["ns/sample/step"] = perRun * 1e9 / (double(n) * std::max(steps, 1));
}

void sizes(benchmark::internal::Benchmark* b)
{
    for (int lambda100 : {1, 1000})
        for (int n : {4096, 16384, 65536, 262144})
            b->Args({n, lambda100});
    b->ArgNames({"n", "lambda*100"})->Unit(benchmark::kMillisecond)->UseManualTime();
}

} // namespace

BENCHMARK_TEMPLATE(filterTrace, float)->Apply(sizes);
BENCHMARK_TEMPLATE(filterTrace, double)->Apply(sizes);

int main(int argc, char** argv)
{
    Corvane::Log::registerLoggers();
    el::Configurations quiet;
    quiet.setToDefault();
    quiet.set(el::Level::Global, el::ConfigurationType::ToStandardOutput, "false");
    quiet.set(el::Level::Global, el::ConfigurationType::ToFile, "false");
    el::Loggers::reconfigureLogger("core-trend", quiet);
    el::Helpers::installLogDispatchCallback<ExitLine>("bench-trend-exit");

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
