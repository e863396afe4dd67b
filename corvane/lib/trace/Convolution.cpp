#include "corvane/lib/trace/Convolution.h"

namespace Signal {
namespace detail {

namespace {

// Outputs computed together: the sums of one block run side by side over
// the kernel, so each output still adds its terms in increasing t while the
// block fills the vector registers. The results are those of the plain loop.
constexpr int Block = 32;

template <int B>
inline void block(const float* x, const float* kernel, int n, float* out)
{
    float acc[B] = {};
    for (int t = 0; t < n; ++t) {
        const float k = kernel[n - 1 - t];
        const float* xt = x + t;
        for (int b = 0; b < B; ++b)
            acc[b] += k * xt[b];
    }
    for (int b = 0; b < B; ++b)
        out[b] = acc[b];
}

} // namespace

// Built for AVX2 and for the baseline; the loader picks one at start-up.
// Neither contracts multiply and add, so both give identical sums.
__attribute__((target_clones("avx2", "default")))
void convolveInterior(const float* x, int count, const float* kernel, int n, float* out)
{
    // Whole blocks, then one block that ends with the last output: it
    // computes a few outputs again, to the same values, rather than leave
    // the rest to one chain of additions each. Fewer than Block outputs go
    // in blocks of eight the same way.
    int j = 0;
    for (; j + Block <= count; j += Block)
        block<Block>(x + j, kernel, n, out + j);
    if (j < count && count >= Block) {
        block<Block>(x + count - Block, kernel, n, out + count - Block);
        return;
    }
    constexpr int Small = 8;
    for (; j + Small <= count; j += Small)
        block<Small>(x + j, kernel, n, out + j);
    if (j < count && count >= Small) {
        block<Small>(x + count - Small, kernel, n, out + count - Small);
        return;
    }
    for (; j < count; ++j) {
        float sum = 0.0f;
        for (int t = 0; t < n; ++t)
            sum += kernel[n - 1 - t] * x[j + t];
        out[j] = sum;
    }
}

} // namespace detail
} // namespace Signal
