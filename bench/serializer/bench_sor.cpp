// Read and write of trace files through the ".sor" plug-in, in memory (a
// QBuffer), so the figures are the plug-in's and the trace's, not the
// disk's. The reads run inside the event loop, as the program reads a file:
// each read replaces the events of the one before, which the loop then
// deletes (counted with the read).
//
// BM_SorReadSample reads the public sample files of other instruments
// (tests/serializer/data); BM_SorRead a file this system writes that looks
// like them: 16000 points of a fibre with a launch reflection, splices, a
// connector and the end of the fibre, its events in the file. Times are the
// thread's processor time (time slices the machine gives to other processes
// count for nothing), less the clock's own time; pin the program to one
// core (taskset -c N). Counters:
//   ns/point    time of a read per data point,
//   x_pyotdr    a Python reader's (pyOTDR's) time per point over ours. No
//               Python runs here: its time is taken as 390 ns per point, the
//               low end of what the figures this goal was set from imply (a
//               median of 60 times pyOTDR's speed at 6.5 to 19 ns per point:
//               at least 60 x 6.5 ns). Goal: at least 200, that is at most
//               1.95 ns per point.
//   x_samples   (BM_SorRead) its time per point over the median of the
//               sample files' in the same run. Goal: between 1/1.5 and 1.5.
//   x_copy_crc  time over a plain copy of the file's bytes and a byte-wise
//               table-driven CRC-16 over them, in the same iterations.
//   clock_ns    time of an empty interval, taken off every measured one.

#include "corvane/lib/core/Log.h"
#include "corvane/lib/core/serializer/AbstractReader.h"
#include "corvane/lib/core/serializer/AbstractWriter.h"
#include "corvane/lib/core/serializer/ISerializerFactory.h"
#include "corvane/lib/trace/EventTable.h"
#include "corvane/lib/trace/Trace.h"
#include "corvane/lib/trace/TraceEvent.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QPluginLoader>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr double PyOtdrNsPerPoint = 390.0;

double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// Reading the thread's clock is a system call, which on a virtual machine
// takes 1.3 to 1.6 us: more than a tenth of a sample file's read would be
// the clock's. Each benchmark measures an empty interval (the median of
// many) and takes it off every interval it measures.
double& clockSeconds()
{
    static double overhead = 0.0;
    return overhead;
}

void calibrateClock(benchmark::State& state)
{
    std::vector<double> empty(501);
    for (double& e : empty) {
        const double start = threadSeconds();
        e = threadSeconds() - start;
    }
    std::nth_element(empty.begin(), empty.begin() + empty.size() / 2, empty.end());
    clockSeconds() = empty[empty.size() / 2];
    state.counters["clock_ns"] = clockSeconds() * 1e9;
}

double secondsSince(double start)
{
    return threadSeconds() - start - clockSeconds();
}

Corvane::ISerializerFactory* factory()
{
    static QPluginLoader loader(QStringLiteral(SOR_PLUGIN));
    return qobject_cast<Corvane::ISerializerFactory*>(loader.instance());
}

Corvane::TraceEvent* event(float km, Corvane::TraceEvent::Type type, Corvane::TraceEvent::Placement placement,
                           float loss, float reflectance)
{
    auto* e = new Corvane::TraceEvent;
    e->setLocation(km);
    e->setType(type);
    e->setPlacement(placement);
    e->setCreationMethod(Corvane::TraceEvent::Automatic);
    e->setLoss(loss);
    e->setReflectance(reflectance);
    return e;
}

// A trace like the sample files': 16000 points at 2.5 m, a fibre of 24 km
// with a launch reflection, two splices, a connector and its end, then the
// noise floor.
void fillLikeRealFiles(Corvane::Trace* trace)
{
    constexpr int Points = 16000;
    constexpr float Step = 0.0025f; // km
    trace->setIor(1.4677f);
    trace->setResolution(Step);
    trace->setPulseWidth(100);
    trace->setWavelength(1550);
    trace->setBackscatter(-81.0f);
    std::mt19937 rng(7);
    std::normal_distribution<float> noise(0.0f, 1.0f);
    Corvane::Trace::Data data;
    data.resize(Points);
    const float end = 24.0f;
    for (int i = 0; i < Points; ++i) {
        const float km = float(i) * Step;
        float level;
        if (km < end) {
            level = -3.0f - 0.19f * km - (km > 6.0f ? 0.08f : 0.0f) - (km > 11.5f ? 0.12f : 0.0f)
                    - (km > 17.0f ? 0.35f : 0.0f);
            level += 0.002f * (1.0f + km) * noise(rng);
            if (km < 0.02f)
                level += 14.0f * (1.0f - km / 0.02f);
            if (std::fabs(km - 17.0f) < 0.01f || std::fabs(km - end) < 0.01f)
                level += 6.0f;
        } else {
            level = -30.0f + 0.6f * noise(rng);
        }
        data[i] = level;
    }
    trace->setData(data);
    using E = Corvane::TraceEvent;
    trace->eventTable()->insert(event(0.0f, E::Reflective, E::Initial, NAN, -45.0f));
    trace->eventTable()->insert(event(6.0f, E::Nonreflective, E::Internal, 0.08f, NAN));
    trace->eventTable()->insert(event(11.5f, E::Nonreflective, E::Internal, 0.12f, NAN));
    trace->eventTable()->insert(event(17.0f, E::Reflective, E::Internal, 0.35f, -48.0f));
    trace->eventTable()->insert(event(end, E::Reflective, E::EndOfFiber, NAN, -30.0f));
}

// 64k points with 16 events but no end of the fibre: what the write benchmark
// has always measured.
void fillForWriting(Corvane::Trace* trace, int samples)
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
    for (int i = 0; i < 16; ++i)
        trace->eventTable()->insert(event(float(i) * 4.0f, Corvane::TraceEvent::Reflective,
                                          Corvane::TraceEvent::Internal, 0.2f, -50.0f));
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
// byte-wise table-driven CRC-16/CCITT over them.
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
    const double start = threadSeconds();
    std::memcpy(copy->data(), file.constData(), size_t(file.size()));
    benchmark::DoNotOptimize(copy->data());
    const quint16 crc = tableCrc(copy->constData(), copy->size());
    benchmark::DoNotOptimize(crc);
    return secondsSince(start);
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
    fillForWriting(&trace, int(state.range(0)));
    calibrateClock(state);
    const QByteArray reference = written(&trace);
    QByteArray copy(reference.size(), Qt::Uninitialized);
    qint64 bytes = 0;
    double own = 0.0, baseline = 0.0;
    for (auto _ : state) {
        const double start = threadSeconds();
        const QByteArray file = written(&trace);
        benchmark::DoNotOptimize(file.constData());
        const double seconds = secondsSince(start);
        own += seconds;
        bytes += file.size();
        baseline += copyAndCrcSeconds(reference, &copy);
        state.SetIterationTime(seconds);
    }
    reportRatio(state, own, baseline, bytes);
}

// The per-point times of the sample files in this run.
std::vector<double>& sampleNsPerPoint()
{
    static std::vector<double> times;
    return times;
}

/**
 * Reads @p file into one trace again and again, each read followed by what
 * the event loop does after a read in the program: the events the read
 * posted, then the deletion of the trace events it replaced. Returns the
 * median time per point of the reads.
 */
double readRepeatedly(benchmark::State& state, const QByteArray& file)
{
    QByteArray copy(file.size(), Qt::Uninitialized);
    Corvane::Trace trace;
    std::unique_ptr<Corvane::AbstractReader> reader(factory()->createReader("sor", "2.00", "1.0"));
    reader->target = &trace;
    calibrateClock(state);
    qint64 bytes = 0;
    double own = 0.0, baseline = 0.0;
    std::vector<double> times;
    for (auto _ : state) {
        QBuffer buffer(const_cast<QByteArray*>(&file));
        buffer.open(QIODevice::ReadOnly);
        const double start = threadSeconds();
        if (!reader->read(&buffer))
            state.SkipWithError("read failed");
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const double seconds = secondsSince(start);
        own += seconds;
        times.push_back(seconds);
        bytes += file.size();
        baseline += copyAndCrcSeconds(file, &copy);
        state.SetIterationTime(seconds);
    }
    reportRatio(state, own, baseline, bytes);
    const int points = trace.size();
    std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
    const double nsPerPoint = times.empty() || points == 0 ? 0.0 : times[times.size() / 2] * 1e9 / points;
    state.counters["points"] = points;
    state.counters["events"] = trace.eventTable()->size();
    state.counters["ns/point"] = nsPerPoint;
    state.counters["x_pyotdr"] = nsPerPoint > 0 ? PyOtdrNsPerPoint / nsPerPoint : 0.0;
    return nsPerPoint;
}

const char* const SampleFiles[] = {"sample-01.sor", "sample-02.sor", "sample-03.sor"};

void BM_SorReadSample(benchmark::State& state)
{
    QFile in(QStringLiteral(SAMPLE_DIR "/") + QLatin1String(SampleFiles[state.range(0)]));
    if (!in.open(QIODevice::ReadOnly)) {
        state.SkipWithError("cannot open the sample file");
        return;
    }
    const QByteArray file = in.readAll();
    state.SetLabel(SampleFiles[state.range(0)]);
    sampleNsPerPoint().push_back(readRepeatedly(state, file));
}

void BM_SorRead(benchmark::State& state)
{
    Corvane::Trace source;
    fillLikeRealFiles(&source);
    const QByteArray file = written(&source);
    const double nsPerPoint = readRepeatedly(state, file);
    std::vector<double> samples = sampleNsPerPoint();
    if (!samples.empty() && nsPerPoint > 0) {
        std::sort(samples.begin(), samples.end());
        state.counters["x_samples"] = nsPerPoint / samples[samples.size() / 2];
    }
}

BENCHMARK(BM_SorWrite)->Arg(65536)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SorReadSample)->DenseRange(0, 2)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SorRead)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Corvane::Log::registerLoggers();
    // A sample file's checksum does not match (its writer's fault): the
    // warning is formatted on every read, but not printed.
    el::Configurations quiet;
    quiet.setToDefault();
    quiet.set(el::Level::Global, el::ConfigurationType::ToStandardOutput, "false");
    quiet.set(el::Level::Global, el::ConfigurationType::ToFile, "false");
    el::Loggers::reconfigureLogger("core-serializer", quiet);
    if (!factory()) {
        fprintf(stderr, "cannot load %s\n", SOR_PLUGIN);
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    // The benchmarks run inside the event loop.
    QTimer::singleShot(0, &app, [] {
        benchmark::RunSpecifiedBenchmarks();
        QCoreApplication::quit();
    });
    const int status = app.exec();
    benchmark::Shutdown();
    return status;
}
