// data() of the trace list model on a 256k-sample trace: the curve role
// (built once, then cached) and every header row.

#include "corvane/lib/trace/Trace.h"
#include "corvane/lib/trace/TraceHeader.h"
#include "corvane/lib/trace/TraceListModel.h"

#include <QApplication>
#include <QPainterPath>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Times TraceListModel::data() for one trace of 262144 samples. Each benchmark builds its own
// model with makeModel before its timed loop, so no cached curve passes from one to another. The
// two curve benchmarks differ in whether the samples are replaced between calls; the other two
// read cells below the model's header and data roots.
constexpr int kSamples = 256 * 1024;

std::unique_ptr<Corvane::TraceListModel> makeModel()
{
    auto model = std::make_unique<Corvane::TraceListModel>();
    auto* trace = new Corvane::Trace;
    trace->setResolution(0.0005f);
    trace->header()->setIor(1.4682f);
    trace->header()->setRange(128.0f);
    Corvane::Trace::Data data;
    data.resize(kSamples);
    // A straight falling line whose step matches the resolution set above: sample 200000 lies at
    // 100 and has the value 30 - 33 = -3.
    for (int i = 0; i < kSamples; ++i)
        data[i] = 30.0f - 0.33f * 0.0005f * float(i);
    trace->setData(data);
    model->append(trace);
    return model;
}

void curveCached(benchmark::State& state)
{
    const auto model = makeModel();
    const QModelIndex trace = model->index(0, 0);
    // Builds the curve once outside the loop, so that the iterations measure the cached path.
    model->data(trace, Corvane::TraceListModel::CurveRole);
    for (auto _ : state) {
        const QVariant curve = model->data(trace, Corvane::TraceListModel::CurveRole);
        benchmark::DoNotOptimize(curve.constData());
    }
}
BENCHMARK(curveCached);

// Each iteration replaces the samples (same values), so the curve is rebuilt.
void curveRebuilt(benchmark::State& state)
{
    const auto model = makeModel();
    Corvane::Trace* t = model->at(0);
    const Corvane::Trace::Data data = t->data();
    const QModelIndex trace = model->index(0, 0);
    for (auto _ : state) {
        // Replacing the samples is kept out of the time; what remains is the rebuild and taking
        // the path out of the variant.
        state.PauseTiming();
        t->setData(data);
        state.ResumeTiming();
        const QPainterPath curve = model->data(trace, Corvane::TraceListModel::CurveRole).value<QPainterPath>();
        benchmark::DoNotOptimize(curve.elementCount());
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(curveRebuilt)->Unit(benchmark::kMillisecond);

void headerRows(benchmark::State& state)
{
    const auto model = makeModel();
    const QModelIndex root = model->headerRoot(0);
    const int rows = model->rowCount(root);
    const int role = int(state.range(0));
    for (auto _ : state) {
        for (int row = 0; row < rows; ++row) {
            const QVariant v = model->data(model->index(row, 0, root), role);
            benchmark::DoNotOptimize(v.constData());
        }
    }
    // Counts rows, so the rate is per cell, including the index() call each one needs.
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(headerRows)->Arg(Qt::DisplayRole)->Arg(Qt::EditRole);

void sampleCells(benchmark::State& state)
{
    const auto model = makeModel();
    const QModelIndex root = model->dataRoot(0);
    int row = 0;
    for (auto _ : state) {
        const QVariant v = model->data(model->index(row, 1, root), Qt::DisplayRole);
        benchmark::DoNotOptimize(v.constData());
        // 4099 is odd and kSamples a power of two, so the walk visits every row once before it
        // repeats. It jumps far each time: 0, 4099, 8198, and after 64 steps it wraps to row 192.
        row = (row + 4099) % kSamples;
    }
}
BENCHMARK(sampleCells);

} // namespace

int main(int argc, char** argv)
{
    // Has to come before QApplication, which picks its platform plug-in when constructed;
    // offscreen lets the program run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
