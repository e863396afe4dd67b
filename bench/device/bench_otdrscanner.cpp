// One acquisition of the largest buffer (750075 values) read from the
// controller and summed into the scanner's 64-bit accumulator with its
// normalised float copy, beside a bare loop doing the same work on buffers
// of its own. "allocations" counts heap allocations per acquisition.

#include "../../tests/device/FakeOtdrDevice.h"

#include "corvane/lib/core/Log.h"
#include "corvane/lib/device/otdr/scanner/ManualOtdrScanner.h"
#include "corvane/lib/trace/Trace.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Raised by the operator new below for the whole program and from any thread, hence atomic. The
// benchmarks use only differences. Memory taken directly with malloc() is not counted.
std::atomic<long> allocations{0};

constexpr int NullCapture = 75;
constexpr int Samples = 750000;
constexpr int BufferSize = NullCapture + Samples;

/// Hands out a prepared acquisition as fast as memory allows.
class MemoryController : public FakeOtdrController
{
public:
    // Fills the buffer from a fixed seed, so every run sees the same values. The top 12 bits of
    // the state are added to 40000, giving 40000 to 44095; the first state is 1025555898, its top
    // bits are 978 and the first value is 40978.
    MemoryController()
    {
        acquisition.resize(BufferSize);
        unsigned state = 7u;
        for (quint32& value : acquisition) {
            state = state * 1664525u + 1013904223u;
            value = 40000u + (state >> 20);
        }
        prepare = [](FakeOtdrConfiguration* c) {
            c->setNullCaptureLength(NullCapture);
            c->setNumSamplesPerScan(Samples);
            c->setScanCount(16);
        };
    }
    // Starts at the beginning on every call and never runs dry, so the loop can fetch as often as
    // it likes. A request larger than the buffer gets 750075 values.
    qint32 readData(quint32* buffer, qint32 count) override
    {
        const qint32 n = std::min(count, qint32(acquisition.size()));
        std::memcpy(buffer, acquisition.data(), size_t(n) * sizeof(quint32));
        return n;
    }

    std::vector<quint32> acquisition;
};

// Makes the fetch step callable from outside, so it can be timed alone.
class BenchScanner : public Corvane::ManualOtdrScanner
{
public:
    bool fetch() { return fetchToAccumulator(); }
};

Corvane::Fiber fiber()
{
    Corvane::Fiber f(Corvane::FiberMode(0));
    f.setIor(1310, 1.4682f);
    return f;
}

void scannerFetch(benchmark::State& state)
{
    MemoryController controller;
    FakeOtdrDevice device(&controller);
    BenchScanner scanner;
    device.setScanner(&scanner);
    scanner.setFiber(fiber());
    scanner.setWavelength(1310);
    scanner.setPulseWidth(100);
    scanner.setRange(100);
    scanner.setResolution(1);
    scanner.setDuration(10);
    scanner.setUpdatesEnabled(false);
    Corvane::Trace trace;
    scanner.setTrace(&trace);
    // Both benchmarks must handle 750075 values for their times to be comparable, so another
    // buffer size skips the run.
    if (!scanner.start() || scanner.configuration()->bufferSize() != BufferSize) {
        state.SkipWithError("the scan did not start");
        return;
    }
    trace.setAccumulationCount(16);
    // Read after the setup, so that only allocations made from here on are counted.
    const long before = allocations.load();
    for (auto _ : state) {
        scanner.fetch();
        benchmark::ClobberMemory();
    }
    state.counters["allocations"] = benchmark::Counter(double(allocations.load() - before),
                                                       benchmark::Counter::kAvgIterations);
}

void bareLoop(benchmark::State& state)
{
    MemoryController controller;
    std::vector<quint32> values(BufferSize);
    std::vector<quint64> sums(BufferSize, 0);
    std::vector<float> data(BufferSize);
    // Not a constant: the scanner divides by a count it learns at run time.
    int count = 16;
    benchmark::DoNotOptimize(count);
    const long before = allocations.load();
    for (auto _ : state) {
        const int read = controller.readData(values.data(), BufferSize);
        // Clears the tail after a short read, so old values are not summed twice. Here the read is
        // full and the range is empty.
        std::fill(values.begin() + read, values.end(), 0u);
        for (int i = 0; i < BufferSize; ++i) {
            // The sums grow over all iterations by at most 44095 each, far from the 64-bit limit.
            // After the first one, the first sample is 40978 / 16 = 2561.125.
            sums[size_t(i)] += values[size_t(i)];
            data[size_t(i)] = float(double(sums[size_t(i)]) / double(count));
        }
        benchmark::DoNotOptimize(data.data());
        benchmark::ClobberMemory();
    }
    state.counters["allocations"] = benchmark::Counter(double(allocations.load() - before),
                                                       benchmark::Counter::kAvgIterations);
}

} // namespace

void* operator new(std::size_t size)
{
    // Relaxed order is enough for a plain count that guards no other data.
    allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, but operator new must return a usable pointer, so zero is raised
    // to one byte.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

// The sized form is replaced too, so that every block from the malloc() above goes back through
// free().
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

BENCHMARK(bareLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(scannerFetch)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Corvane::Log::registerLoggers();
    el::Configurations quiet;
    quiet.setToDefault();
    // Keeps the scanner's log lines on this logger out of the times and the allocation count.
    quiet.set(el::Level::Global, el::ConfigurationType::Enabled, "false");
    el::Loggers::reconfigureLogger("device-otdr", quiet);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
