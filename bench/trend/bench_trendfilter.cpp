// Run time of both precisions of the trend filter on synthetic OTDR traces
// of 4k to 256k samples, with the pass count and final gap taken from the
// filter's exit log line.

#include "corvane/lib/trend/TrendFilter.h"
#include "corvane/lib/core/Log.h"
#include "tests/trend/SyntheticTrace.h"

#include <benchmark/benchmark.h>

#include <QRegularExpression>
#include <QString>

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

void report(benchmark::State& state)
{
    static const QRegularExpression re(QStringLiteral("iters =\\s*(-?\\d+)\\s+gap =\\s*(\\S+)"));
    const QRegularExpressionMatch match = re.match(ExitLine::last());
    if (!match.hasMatch())
        return;
    state.counters["passes"] = match.captured(1).toDouble();
    state.counters["gap"] = match.captured(2).toDouble();
    // Nanoseconds per sample and pass (passes run = reported count + 1).
    state.counters["ns/sample/pass"] = benchmark::Counter(
        double(state.range(0)) * (match.captured(1).toDouble() + 1) * 1e-9,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

template <typename T>
void filterTrace(benchmark::State& state)
{
    const int n = int(state.range(0));
    const double lambda = double(state.range(1)) / 100.0;
    const TrendTest::SyntheticTrace trace = TrendTest::makeTrace(n, 20240611u);
    const std::vector<T> y(trace.samples.begin(), trace.samples.end());
    std::vector<T> x(static_cast<size_t>(n));
    TrendFilter filter;
    filter.lambda = lambda;
    filter.lambdaF = float(lambda);
    for (auto _ : state) {
        filter.filter(n, y.data(), x.data());
        benchmark::DoNotOptimize(x.data());
        benchmark::ClobberMemory();
    }
    report(state);
}

void sizes(benchmark::internal::Benchmark* b)
{
    for (int lambda100 : {1, 1000})
        for (int n : {4096, 16384, 65536, 262144})
            b->Args({n, lambda100});
    b->ArgNames({"n", "lambda*100"})->Unit(benchmark::kMillisecond);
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
