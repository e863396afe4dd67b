// Costs of the fibre record and the fibre list model: a copy is one pointer
// and a reference count, wavelength lookups are map lookups, and a list of
// fibres is searched by identity.

#include "corvane/lib/trace/FiberListModel.h"
#include "corvane/lib/trace/Fiber.h"

#include <QDataStream>

#include <benchmark/benchmark.h>

using Corvane::Fiber;

namespace {

// The number goes only into the name, as in "G.652.D-7"; all other values are equal. Five
// wavelengths with three entries each give the lookups and the stream something to work on.
Fiber makeFiber(int i)
{
    Fiber fiber(Corvane::Singlemode, QStringLiteral("G.652.D-%1").arg(i), QStringLiteral("Acme"), 9.0f, 125.0f);
    Fiber::Protocol protocol;
    protocol.name = QStringLiteral("10GBASE-LR");
    protocol.number = 10.0f;
    for (int w : {1310, 1383, 1490, 1550, 1625}) {
        fiber.setIor(w, 1.468f);
        fiber.setBackscatter(w, -80.0f);
        fiber.setMaximumDistance(w, protocol, 10000.0f);
    }
    return fiber;
}

void fiberCopy(benchmark::State& state)
{
    const Fiber fiber = makeFiber(0);
    for (auto _ : state) {
        Fiber copy(fiber);
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(fiberCopy);

void fiberIorLookup(benchmark::State& state)
{
    const Fiber fiber = makeFiber(0);
    for (auto _ : state)
        benchmark::DoNotOptimize(fiber.ior(1550));
}
BENCHMARK(fiberIorLookup);

void fiberStreamRoundTrip(benchmark::State& state)
{
    const Fiber fiber = makeFiber(0);
    for (auto _ : state) {
        QByteArray bytes;
        {
            // The inner scope ends the writing stream before the same bytes are read back.
            QDataStream out(&bytes, QIODevice::WriteOnly);
            out.setVersion(QDataStream::Qt_4_0);
            out << fiber;
        }
        Fiber read;
        QDataStream in(bytes);
        // Must match the version used for writing, because the encoding of Qt types depends on it.
        in.setVersion(QDataStream::Qt_4_0);
        in >> read;
        benchmark::DoNotOptimize(read);
    }
}
BENCHMARK(fiberStreamRoundTrip);

void listIndexOf(benchmark::State& state)
{
    QList<Fiber> fibers;
    for (int i = 0; i < state.range(0); ++i)
        fibers.append(makeFiber(i));
    Corvane::FiberListModel model;
    model.setFibers(fibers);
    // The last entry is the longest search from the front. It is a copy that shares its data with
    // the list's fibre; one newly made with the same values would be a different identity. The
    // list must not be empty, so arguments start above zero.
    const Fiber last = fibers.last();
    for (auto _ : state)
        benchmark::DoNotOptimize(model.indexOf(last));
}
BENCHMARK(listIndexOf)->Arg(10)->Arg(100)->Arg(1000);

void listDisplayData(benchmark::State& state)
{
    Corvane::FiberListModel model;
    model.insert(makeFiber(0));
    // Taken once outside the timing; it stays valid because the model is not changed in the loop.
    const QModelIndex row = model.index(0, 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(model.data(row, Corvane::FiberListModel::FiberDisplayRole));
}
BENCHMARK(listDisplayData);

} // namespace

BENCHMARK_MAIN();
