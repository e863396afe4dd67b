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

#include <cmath>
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

void BM_SorWrite(benchmark::State& state)
{
    Corvane::Trace trace;
    fill(&trace, int(state.range(0)));
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray file = written(&trace);
        bytes += file.size();
        benchmark::DoNotOptimize(file.constData());
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_SorWrite)->Arg(65536)->Unit(benchmark::kMicrosecond);

void BM_SorRead(benchmark::State& state)
{
    Corvane::Trace source;
    fill(&source, int(state.range(0)));
    QByteArray file = written(&source);
    qint64 bytes = 0;
    for (auto _ : state) {
        QBuffer buffer(&file);
        buffer.open(QIODevice::ReadOnly);
        Corvane::Trace trace;
        std::unique_ptr<Corvane::AbstractReader> reader(factory()->createReader("sor", "2.00", "1.0"));
        reader->target = &trace;
        if (!reader->read(&buffer))
            state.SkipWithError("read failed");
        bytes += file.size();
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_SorRead)->Arg(65536)->Unit(benchmark::kMicrosecond);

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
