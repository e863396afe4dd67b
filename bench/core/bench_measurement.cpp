// Calls per second of the unit table's formatting and parsing, which the
// trace list model and the views run for every visible cell.

#include "corvane/lib/core/Measurement.h"

#include <benchmark/benchmark.h>

#include <QStringList>

using Corvane::Measurement;

namespace {

void toStringFixed(benchmark::State& state)
{
    const QString units = QStringLiteral("km");
    float value = 12.3456f;
    for (auto _ : state) {
        QString text = Measurement::toString(value, units, 3, 'f');
        benchmark::DoNotOptimize(text);
        // One step in the third decimal, the last one printed: 12.3456 is followed by 12.3466, so
        // successive calls format different numbers.
        value += 0.001f;
    }
    // One item is one call, so the reported items per second are calls per second.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(toStringFixed);

void toStringTrimmed(benchmark::State& state)
{
    const QString units = QStringLiteral("km");
    float value = 1.5f;
    for (auto _ : state) {
        QString text = Measurement::toString(value, units, 3, 'h');
        benchmark::DoNotOptimize(text);
        // Quarters are exact in a float and vary the decimals needed: 1.5, 1.75, 2, 2.25.
        value += 0.25f;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(toStringTrimmed);

void toStringConverting(benchmark::State& state)
{
    const QString from = QStringLiteral("m");
    const QString to = QStringLiteral("ft");
    float value = 1234.5f;
    for (auto _ : state) {
        // This overload takes a source and a target unit, so the time covers the conversion from
        // metres to feet as well as the formatting.
        QString text = Measurement::toString(value, from, to, 3, 'f');
        benchmark::DoNotOptimize(text);
        value += 1.0f;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(toStringConverting);

// The texts take turns, so the figure is an average over the mix. The result of a call isn't
// checked: a text that fails to parse would count like the others.
void parse(benchmark::State& state)
{
    const QStringList texts = {
        QStringLiteral("12.5 km"), QStringLiteral("Range 12.5 km"), QStringLiteral("-3 dB"),
        QStringLiteral("250ns"), QStringLiteral("1.25 mile total"), QStringLiteral("12.5 Km"),
    };
    int i = 0;
    float value = 0;
    QString units;
    for (auto _ : state) {
        const bool ok = Measurement::parse(texts.at(i), value, units);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(value);
        // Runs from 0 to 5 and back to 0, which keeps at() in range.
        i = (i + 1) % texts.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(parse);

void fromString(benchmark::State& state)
{
    const QString text = QStringLiteral("1.5 km");
    for (auto _ : state) {
        const float value = Measurement::fromString(text);
        benchmark::DoNotOptimize(value);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(fromString);

} // namespace

BENCHMARK_MAIN();
