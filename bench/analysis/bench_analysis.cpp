// Event analysis of a 64k-sample trace: the detector alone (worker side) and
// the whole analysis through the analyzer (worker, event building, finish).

#include "corvane/lib/core/Log.h"
#include "corvane/lib/trace/EventTable.h"
#include "corvane/lib/trace/Trace.h"
#include "stand-ins/analysis/OtdrEventAnalyzer.h"
#include "stand-ins/tracegen/ScenarioTrace.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <benchmark/benchmark.h>

namespace {

// 50 km at a noise level that puts the last 10 to 15 km into the noise: the
// analysis stops its loss search there and takes only the reflections that
// stand out of it. The 0.05 dB splice at 31 km lies below the noise of a
// step there, so 6 events are right (launch, 4 events, end).
Tessary::Sim::FiberScenario scenario()
{
    Tessary::Sim::FiberScenario s;
    s.lengthKm = 50.0;
    s.sampleSpacingM = 1.0;
    s.sampleCount = 65536;
    s.pulseWidthNs = 100.0;
    s.noiseRmsDb = -16.0;
    s.darkLevelDb = -40.0;
    s.endReflectanceDb = -14.0;
    s.events = {{5.0, 0.1}, {12.0, 0.5, -45.0}, {20.0, 0.2}, {31.0, 0.05}, {40.0, 0.3, -50.0}};
    return s;
}

void detector(benchmark::State& state)
{
    const std::vector<float> y = Tessary::Sim::generateTrace(scenario());
    Tessary::Analysis::DetectorSettings settings;
    settings.pulseSamples = scenario().pulseLengthM() / scenario().sampleSpacingM;
    settings.nonreflectiveLossThreshold = 0.008f;
    settings.reflectionHeightThreshold = 0.49f;
    for (auto _ : state) {
        auto result = Tessary::Analysis::detectEvents(y.data(), int(y.size()), settings);
        benchmark::DoNotOptimize(result.events.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(y.size()));
}
BENCHMARK(detector)->Unit(benchmark::kMillisecond);

void analyzer(benchmark::State& state)
{
    Corvane::Trace trace;
    Tessary::Sim::fillTrace(scenario(), &trace);
    Tessary::Analysis::OtdrEventAnalyzer analyzer;
    analyzer.setReflectanceThreshold(-65.0f);
    analyzer.setNonreflectiveLossThreshold(0.008f);
    int events = 0;
    for (auto _ : state) {
        QEventLoop loop;
        QObject::connect(&analyzer, &Corvane::TraceAnalyzer::finished, &loop, &QEventLoop::quit);
        analyzer.analyze(&trace);
        if (analyzer.isAnalyzing())
            loop.exec();
        events = trace.eventTable()->size();
    }
    state.counters["events"] = events;
    state.SetItemsProcessed(state.iterations() * int64_t(trace.size()));
}
BENCHMARK(analyzer)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The measurements' diagnostic lines would swamp the figures.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    el::Loggers::reconfigureAllLoggers(el::ConfigurationType::Enabled, "false");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
