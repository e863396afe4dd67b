#include "corvane/lib/trace/Convolution.h"

#include <cstring>

namespace Signal {
namespace detail {

namespace {

// Four, eight or sixteen floats as one value. The compiler keeps such locals in
// vector registers (in halves or quarters where the registers are
// narrower); the sums of a block held in a plain array were stored and
// reloaded on every step of the kernel loop instead, so that each addition
// waited on a store and a reload.
typedef float Lanes4 __attribute__((vector_size(16)));
typedef float Lanes8 __attribute__((vector_size(32)));
typedef float Lanes16 __attribute__((vector_size(64)));

// Outputs computed together: V vectors of sums run side by side over the
// kernel, each output adding its terms in increasing t from 0, so the
// results are those of the plain loop, bit for bit.
template <typename Lanes, int V>
__attribute__((always_inline)) inline void block(const float* x, const float* kernel, int n, float* out)
{
    constexpr int W = int(sizeof(Lanes) / sizeof(float));
    Lanes acc[V];
    for (int v = 0; v < V; ++v)
        acc[v] = Lanes{};
    for (int t = 0; t < n; ++t) {
        const Lanes k = Lanes{} + kernel[n - 1 - t];
        const float* xt = x + t;
        for (int v = 0; v < V; ++v) {
            Lanes xv;
            std::memcpy(&xv, xt + W * v, sizeof xv); // unaligned
            acc[v] += k * xv;
        }
    }
    for (int v = 0; v < V; ++v)
        std::memcpy(out + W * v, &acc[v], sizeof acc[v]);
}

// Whole blocks, then one block that ends with the last output: it computes
// a few outputs again, to the same values, rather than leave the rest to
// one chain of additions each. Fewer outputs than a block go in blocks of
// one vector (Small) the same way, fewer than a vector one by one.
template <typename Lanes, int V, typename Small>
__attribute__((always_inline)) inline void interior(const float* x, int count, const float* kernel, int n, float* out)
{
    constexpr int Block = int(sizeof(Lanes) / sizeof(float)) * V;
    constexpr int SmallBlock = int(sizeof(Small) / sizeof(float));
    int j = 0;
    for (; j + Block <= count; j += Block)
        block<Lanes, V>(x + j, kernel, n, out + j);
    if (j < count && count >= Block) {
        block<Lanes, V>(x + count - Block, kernel, n, out + count - Block);
        return;
    }
    for (; j + SmallBlock <= count; j += SmallBlock)
        block<Small, 1>(x + j, kernel, n, out + j);
    if (j < count && count >= SmallBlock) {
        block<Small, 1>(x + count - SmallBlock, kernel, n, out + count - SmallBlock);
        return;
    }
    for (; j < count; ++j) {
        float sum = 0.0f;
        for (int t = 0; t < n; ++t)
            sum += kernel[n - 1 - t] * x[j + t];
        out[j] = sum;
    }
}

using Kernel = void (*)(const float*, int, const float*, int, float*);

// The portable build, in the four-float registers of SSE2 (x86-64) and NEON
// (ARM): wider vector values would be split into halves through memory.
void interiorPortable(const float* x, int count, const float* kernel, int n, float* out)
{
    interior<Lanes4, 8, Lanes4>(x, count, kernel, n, out);
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"))) void interiorAvx2(const float* x, int count, const float* kernel, int n, float* out)
{
    interior<Lanes8, 4, Lanes8>(x, count, kernel, n, out);
}

__attribute__((target("avx512f"))) void interiorAvx512(const float* x, int count, const float* kernel, int n,
                                                       float* out)
{
    interior<Lanes16, 4, Lanes8>(x, count, kernel, n, out);
}
#endif

// The widest build the processor runs, chosen once.
Kernel chooseKernel()
{
#if defined(__x86_64__) && defined(__GNUC__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f"))
        return interiorAvx512;
    if (__builtin_cpu_supports("avx2"))
        return interiorAvx2;
#endif
    return interiorPortable;
}

} // namespace

// The file is compiled without contraction of multiply and add (see its
// build options): a fused multiply-add rounds once where the plain loop
// rounds twice, so every build gives the sums of the plain loop.
void convolveInterior(const float* x, int count, const float* kernel, int n, float* out)
{
    static const Kernel kernelFor = chooseKernel();
    kernelFor(x, count, kernel, n, out);
}

} // namespace detail
} // namespace Signal
