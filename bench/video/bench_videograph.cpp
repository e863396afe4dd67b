// The video graph at the probe's frame size (640 x 480, RGB32):
// - BM_DeepCopy: one deep copy of a frame's picture, the yardstick;
// - BM_ProbeGraph: one frame through the probe graph (live video selected);
//   the target is at most four times BM_DeepCopy;
// - BM_FilterNode and BM_PlainKernelLoop: the filter node against a plain
//   per-pixel loop over all 25 kernel entries; the target is at least twice
//   the plain loop's throughput.
// Run: build/bench/bench_videograph

#include "corvane/lib/video/VideoNodes.h"
#include "corvane/lib/video/VideoProbeGraph.h"

#include <QImage>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

QImage noisePicture()
{
    QImage image(640, 480, QImage::Format_RGB32);
    QRandomGenerator random(11);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = 0xff000000u | (random.generate() & 0x00ffffffu);
    }
    return image;
}

void BM_DeepCopy(benchmark::State& state)
{
    const QImage picture = noisePicture();
    for (auto _ : state) {
        QImage copy = picture.copy();
        benchmark::DoNotOptimize(copy.constBits());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * picture.sizeInBytes());
}
BENCHMARK(BM_DeepCopy);

void BM_ProbeGraph(benchmark::State& state)
{
    const QImage picture = noisePicture();
    Corvane::VideoProbeGraph graph;
    for (auto _ : state) {
        graph.input()->update(0, QVideoFrame(picture));
        benchmark::DoNotOptimize(graph.overlay()->frame());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * picture.sizeInBytes());
}
BENCHMARK(BM_ProbeGraph);

void BM_FilterNode(benchmark::State& state)
{
    const QImage picture = noisePicture();
    Corvane::VideoFilterNode filter;
    filter.setEnabled(true);
    const QVideoFrame frame(picture);
    for (auto _ : state) {
        filter.update(0, frame);
        benchmark::DoNotOptimize(filter.frame());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * picture.sizeInBytes());
}
BENCHMARK(BM_FilterNode);

// The kernel as a plain loop: every pixel, all 25 entries, three channels.
void BM_PlainKernelLoop(benchmark::State& state)
{
    const QImage picture = noisePicture();
    QImage target(picture.size(), picture.format());
    const auto& kernel = Corvane::VideoFilterNode::Kernel;
    const int divisor = Corvane::VideoFilterNode::Divisor;
    for (auto _ : state) {
        for (int y = 2; y < picture.height() - 2; ++y) {
            auto* out = reinterpret_cast<QRgb*>(target.scanLine(y));
            for (int x = 2; x < picture.width() - 2; ++x) {
                int red = 0;
                int green = 0;
                int blue = 0;
                for (int dx = -2; dx <= 2; ++dx) {
                    for (int dy = -2; dy <= 2; ++dy) {
                        const QRgb pixel = reinterpret_cast<const QRgb*>(picture.constScanLine(y + dy))[x + dx];
                        const int weight = kernel[dx + 2][dy + 2];
                        red += weight * qRed(pixel);
                        green += weight * qGreen(pixel);
                        blue += weight * qBlue(pixel);
                    }
                }
                out[x] = qRgba(std::clamp(red / divisor, 0, 255), std::clamp(green / divisor, 0, 255),
                               std::clamp(blue / divisor, 0, 255), 255);
            }
        }
        benchmark::DoNotOptimize(target.constBits());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * picture.sizeInBytes());
}
BENCHMARK(BM_PlainKernelLoop);

} // namespace

BENCHMARK_MAIN();
