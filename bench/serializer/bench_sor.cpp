// Read and write of a 64k-sample trace through the ".sor" plug-in, in memory
// (a QBuffer), so the figures are the plug-in's and not the disk's.

#include "corvane/lib/core/Log.h"
#include "corvane/lib/core/serializer/AbstractReader.h"
#include "corvane/lib/core/serializer/AbstractWriter.h"
#include "corvane/lib/core/serializer/ISerializerFactory.h"
#include "corvane/lib/trace/EventTable.h"
#include "corvane/lib/trace/Trace.h"
#include "corvane/lib/trace/TraceEvent.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QPluginLoader>

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

Corvane::ISerializerFactory* factory()
{
    static QPluginLoader loader(QStringLiteral(SOR_PLUGIN));
    return qobject_cast<Corvane::ISerializerFactory*>(loader.instance());
}

void fill(Corvane::Trace* trace, int samples)
{
    trace->setIor(1.4682f);
    trace->setResolution(0.001f);
    trace->setPulseWidth(100);
    trace->setWavelength(1550);
    Corvane::Trace::Data data;
    data.resize(samples);
    for (int i = 0; i < samples; ++i)
        data[i] = -0.0002f * float(i) + 0.02f * std::sin(float(i) * 0.37f);
    trace->setData(data);
    for (int i = 0; i < 16; ++i) {
        auto* e = new Corvane::TraceEvent;
        e->setLocation(float(i) * 4.0f);
        e->setType(Corvane::TraceEvent::Reflective);
        e->setPlacement(Corvane::TraceEvent::Internal);
        e->setLoss(0.2f);
        e->setReflectance(-50.0f);
        trace->eventTable()->insert(e);
    }
}

QByteArray written(Corvane::Trace* trace)
{
    std::unique_ptr<Corvane::AbstractWriter> writer(factory()->createWriter("sor", "2.00", "1.0"));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    writer->target = trace;
    writer->write(&buffer);
    return buffer.data();
}

// What a file costs at memory speed: a plain copy of its bytes and a
// byte-wise table-driven CRC-16/CCITT over them. Each benchmark times this
// beside its own work in the same iterations and reports the ratio as
// "x_copy_crc" (the goal is at most 3).
quint16 tableCrc(const char* data, qint64 size)
{
    static const auto table = [] {
        std::array<quint16, 256> t{};
        for (int b = 0; b < 256; ++b) {
            quint16 crc = quint16(b << 8);
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc & 0x8000) ? quint16((crc << 1) ^ 0x1021) : quint16(crc << 1);
            t[size_t(b)] = crc;
        }
        return t;
    }();
    quint16 crc = 0xFFFF;
    for (qint64 i = 0; i < size; ++i)
        crc = quint16((crc << 8) ^ table[size_t((crc >> 8) ^ quint8(data[i]))]);
    return crc;
}

double copyAndCrcSeconds(const QByteArray& file, QByteArray* copy)
{
    const auto start = std::chrono::steady_clock::now();
    std::memcpy(copy->data(), file.constData(), size_t(file.size()));
    benchmark::DoNotOptimize(copy->data());
    const quint16 crc = tableCrc(copy->constData(), copy->size());
    benchmark::DoNotOptimize(crc);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void reportRatio(benchmark::State& state, double own, double baseline, qint64 bytes)
{
    state.SetBytesProcessed(bytes);
    state.counters["x_copy_crc"] = own / baseline;
    state.counters["copy_crc_us"] = baseline * 1e6 / double(state.iterations());
}

void BM_SorWrite(benchmark::State& state)
{
    Corvane::Trace trace;
    fill(&trace, int(state.range(0)));
    const QByteArray reference = written(&trace);
    QByteArray copy(reference.size(), Qt::Uninitialized);
    qint64 bytes = 0;
    double own = 0.0, baseline = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const QByteArray file = written(&trace);
        benchmark::DoNotOptimize(file.constData());
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        own += seconds;
        bytes += file.size();
        const double copySeconds = copyAndCrcSeconds(reference, &copy);
        baseline += copySeconds;
        state.SetIterationTime(seconds);
    }
    reportRatio(state, own, baseline, bytes);
}
BENCHMARK(BM_SorWrite)->Arg(65536)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The whole read: the file parsed and checked, then the trace filled.
void BM_SorRead(benchmark::State& state)
{
    Corvane::Trace source;
    fill(&source, int(state.range(0)));
    QByteArray file = written(&source);
    QByteArray copy(file.size(), Qt::Uninitialized);
    Corvane::Trace trace;
    std::unique_ptr<Corvane::AbstractReader> reader(factory()->createReader("sor", "2.00", "1.0"));
    reader->target = &trace;
    qint64 bytes = 0;
    double own = 0.0, baseline = 0.0;
    for (auto _ : state) {
        QBuffer buffer(&file);
        buffer.open(QIODevice::ReadOnly);
        const auto start = std::chrono::steady_clock::now();
        if (!reader->read(&buffer))
            state.SkipWithError("read failed");
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        own += seconds;
        bytes += file.size();
        baseline += copyAndCrcSeconds(file, &copy);
        state.SetIterationTime(seconds);
    }
    reportRatio(state, own, baseline, bytes);
}
BENCHMARK(BM_SorRead)->Arg(65536)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Corvane::Log::registerLoggers();
    if (!factory()) {
        fprintf(stderr, "cannot load %s\n", SOR_PLUGIN);
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
