// Cost per sample of the trace signal processor (each decibel conversion,
// with the quality report) and of the processor manager's update path (copy,
// process, store in the trace), beside a plain copy-plus-log10f loop over the
// same samples. Debug lines of "device-otdr" and Qt's debug stream are off.

#include "corvane/lib/core/Log.h"
#include "corvane/lib/device/otdr/processor/OtdrProcessorManager.h"
#include "corvane/lib/trace/Trace.h"
#include "tessary/lib/device/otdr/OtdrProcessor.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QLoggingCategory>

#include <cmath>
#include <vector>

using Corvane::Trace;
using Tessary::OtdrProcessor;

namespace {

// A null capture around 1000, then a fibre falling by 25 dB over 80 % of
// the samples and ending in noise around the baseline, so that the quality
// report measures most of the trace.
Trace::Data rawSamples(int n)
{
    Trace::Data data;
    data.resize(n);
    unsigned state = 12345u;
    for (int i = 0; i < n; ++i) {
        state = state * 1664525u + 1013904223u;
        const float noise = float(int(state >> 16) % 200 - 100) / 20.0f;
        float signal = 0.0f;
        const int end = n * 8 / 10;
        if (i >= OtdrProcessor::NullCaptureLength && i < end)
            signal = 1.0e6f * std::pow(10.0f, -25.0f * float(i - OtdrProcessor::NullCaptureLength) / float(end) / 5.0f);
        data[i] = 1000.0f + noise + signal;
    }
    return data;
}

void perSample(benchmark::State& state, int n)
{
    state.counters["ns/sample"] = benchmark::Counter(double(n) * 1e-9,
                                                     benchmark::Counter::kIsIterationInvariantRate
                                                         | benchmark::Counter::kInvert);
}

void setUpTrace(Trace& trace)
{
    trace.setPulseWidth(100);
    trace.setWavelength(1310);
    trace.setRange(20.0f);
    trace.setIor(1.4677f);
    trace.setResolution(0.001f);
    trace.setAccumulationCount(1);
}

void copyAndLog(benchmark::State& state)
{
    const int n = int(state.range(0));
    const Trace::Data in = rawSamples(n);
    std::vector<float> copy(static_cast<size_t>(n));
    std::vector<float> out(static_cast<size_t>(n));
    for (auto _ : state) {
        std::copy(in.constBegin(), in.constEnd(), copy.begin());
        for (int i = 0; i < n; ++i)
            out[size_t(i)] = std::log10(copy[size_t(i)]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    perSample(state, n);
}

void process(benchmark::State& state)
{
    const int n = int(state.range(0));
    const auto method = OtdrProcessor::NegativeValueMethod(state.range(1));
    const Trace::Data raw = rawSamples(n);
    Trace::Data in = raw;
    Trace::Data out;
    Trace trace;
    setUpTrace(trace);
    OtdrProcessor processor;
    processor.setNegativeValueMethod(method);
    processor.setInputData(&in);
    processor.setOutputData(&out);
    // The output and the processor's own buffers are allocated by the first
    // run and reused by every later one, as in a scan; the copy loop's
    // buffers are allocated before its timing too.
    processor.process(&trace);
    for (auto _ : state) {
        processor.process(&trace);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    perSample(state, n);
}

void managerUpdate(benchmark::State& state)
{
    const int n = int(state.range(0));
    const Trace::Data raw = rawSamples(n);
    Trace trace;
    setUpTrace(trace);
    OtdrProcessor processor;
    Corvane::OtdrProcessorManager manager;
    manager.setUpdateProcessor(&processor);
    int current = 0;
    // The manager's buffers and the trace's samples are allocated by the
    // first update and reused by every later one, as in a scan.
    manager.processUpdate(raw, &trace, current++, -1);
    for (auto _ : state) {
        manager.processUpdate(raw, &trace, current++, -1);
        benchmark::ClobberMemory();
    }
    perSample(state, n);
}

const std::vector<int64_t> sizes = {1 << 10, 1 << 14, 1 << 16, 1 << 18, 750000};

void sizesOnly(benchmark::internal::Benchmark* b)
{
    for (int64_t n : sizes)
        b->Arg(n);
}

void sizesAndMethods(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"samples", "method"});
    for (int64_t n : sizes) {
        for (int method : {OtdrProcessor::AbsValueMethod, OtdrProcessor::ClippingMethod, OtdrProcessor::FullDisplayMethod})
            b->Args({n, method});
    }
}

void quietMessages(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtDebugMsg)
        fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

BENCHMARK(copyAndLog)->Apply(sizesOnly);
BENCHMARK(process)->Apply(sizesAndMethods);
BENCHMARK(managerUpdate)->Apply(sizesOnly);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Corvane::Log::registerLoggers();
    el::Configurations quiet;
    quiet.setToDefault();
    quiet.set(el::Level::Global, el::ConfigurationType::ToFile, "false");
    // Debug, trace and the full display method's info line are off.
    quiet.set(el::Level::Debug, el::ConfigurationType::Enabled, "false");
    quiet.set(el::Level::Trace, el::ConfigurationType::Enabled, "false");
    quiet.set(el::Level::Info, el::ConfigurationType::Enabled, "false");
    el::Loggers::reconfigureLogger("device-otdr", quiet);
    qInstallMessageHandler(quietMessages);
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
