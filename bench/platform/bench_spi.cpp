// SPI transfer throughput through the "sim:" path: what the simulated
// module costs per word, for the word form the OTDR controller uses (one
// register word, or a burst block of words, per transfer).

#include "corvane/lib/core/Log.h"
#include "corvane/lib/hal/bus/spi/SpiBus.h"
#include "stand-ins/sim/SimSpiDevice.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// One bus for all benchmarks, opened on first use and kept until the process ends. The simulated
// device has to be registered under its name before the bus opens that name, and the configuration
// is set before opening.
Corvane::SpiBus& openBus()
{
    static Corvane::SpiBus* bus = [] {
        Corvane::Log::registerLoggers();
        Sim::registerDevice(QStringLiteral("sim:bench0"), std::make_shared<Sim::SimulatedSpiDevice>());
        auto* b = new Corvane::SpiBus(QStringLiteral("sim:bench0"));
        Corvane::SpiConfiguration c;
        // Matches the int buffers below, so that one element is one word on the bus.
        c.bitsPerWord = 32;
        c.maxSpeedHz = 5000000;
        b->setConfiguration(c);
        b->open();
        return b;
    }();
    return *bus;
}

void BM_SpiWordTransfer(benchmark::State& state)
{
    Corvane::SpiBus& bus = openBus();
    const auto words = state.range(0);
    std::vector<int> tx(static_cast<size_t>(words), 0x5a5a5a5a);
    std::vector<int> rx(static_cast<size_t>(words));
    for (auto _ : state) {
        // The call counts in words, not bytes; anything but the full count ends the run with an
        // error.
        if (bus.readAndWrite(tx.data(), rx.data(), words) != words) {
            state.SkipWithError("transfer failed");
            break;
        }
        benchmark::DoNotOptimize(rx.data());
    }
    // Counts words, not transfers: 1000 iterations of 64 words are 64000 items, so rates of
    // different block sizes compare directly.
    state.SetItemsProcessed(state.iterations() * words);
    state.counters["words/s"] = benchmark::Counter(double(state.iterations() * words), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SpiWordTransfer)->Arg(1)->Arg(2)->Arg(64)->Arg(1024)->Arg(16384);

void BM_SpiWriteOnly(benchmark::State& state)
{
    Corvane::SpiBus& bus = openBus();
    const int word = 0x01020304;
    // A null receive buffer leaves out storing the reply, as for a plain register write.
    for (auto _ : state)
        benchmark::DoNotOptimize(bus.readAndWrite(&word, nullptr, 1));
    state.SetItemsProcessed(state.iterations());
    state.counters["words/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SpiWriteOnly);

} // namespace

BENCHMARK_MAIN();
