#include "corvane/lib/trend/TrendFilter.h"

#include "corvane/lib/core/Log.h"

#include <QElapsedTimer>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>

namespace {

using Index = std::ptrdiff_t;

template <typename T>
struct Parameters
{
    T lambda;
    T alpha;
    T beta;
    T mu;
    int maxIterations;
    int maxLineSearchIterations;
    T tolerance;
};

template <typename T>
struct Outcome
{
    int passes = 0;
    T gap = 0;
    bool measured = false; // a pass computed a finite gap
};

// Every m-vector of the work storage has two zero entries before and after
// it, so that the difference operators run without edge cases: a padded zero
// contributes an exact zero.
constexpr Index Pad = 2;

// Inputs shorter than this keep 1/f1 and 1/f2 of the Newton system for the
// step bound's sweep; on longer ones that sweep divides again (see
// dualDirection()).
constexpr Index ShortInput = 16384;

// Sums run in blocks whose partial sums are then added up: the rounding error
// of a long single-precision sum grows with its length, and the duality gap
// is a small difference of such sums.
constexpr Index Block = 128;

/// The work storage of one call: the input, the m-vectors of the passes
/// (T, padded), Dᵀz (n entries) and the band matrices.
template <typename T>
struct Work
{
    const T* y = nullptr;
    Index n = 0;
    T* dy = nullptr;
    T* z = nullptr;
    T* mu1 = nullptr;
    T* mu2 = nullptr;
    T* zf = nullptr; // the point of the constraint values, when not z (see Passes::m_zf)
    T* rf1 = nullptr; // 1/f1 of short inputs (see ShortInput), else null
    T* rf2 = nullptr; // 1/f2
    T* dz = nullptr;  // the Newton right-hand side, solved in place
    T* dmu1 = nullptr;
    T* dmu2 = nullptr;
    T* ddtz = nullptr;
    T* z0 = nullptr; // single precision: a second point for the line search (see Passes::m_placed)
    T* mu10 = nullptr;
    T* mu20 = nullptr;
    T* dtz = nullptr;      // n entries
    T* dtzNext = nullptr;  // single precision: Dᵀz and DDᵀz of a trial point
    T* ddtzNext = nullptr;
    double* gapFactor = nullptr; // L·D·Lᵀ of DDᵀ in closed form, 2m (see gapTerms)
    double* newton = nullptr;    // the Newton matrix's diagonal and its factor, 2m (see NewtonBand)
};

/**
 * Work storage kept by each thread from call to call: a trace of the size
 * of the last one (the common case: every scan of a setting has the same
 * length) neither allocates nor touches fresh pages. It grows to the largest
 * trace filtered on the thread and is freed when the thread ends.
 */
template <typename T>
class WorkStorage
{
public:
    static WorkStorage& ofThisThread()
    {
        thread_local WorkStorage storage;
        return storage;
    }

    /// Work for @p n samples (n ≥ 4); false when memory is short.
    bool prepare(Index n, const T* y, Work<T>* work)
    {
        const Index m = n - 2;
        const Index stride = m + 2 * Pad;
        // Double precision moves its point in place and writes Dᵀz and DDᵀz
        // only of trial points inside the bounds, in place.
        enum { Dy, Z, Mu1, Mu2, Zf, Dz, Dmu1, Dmu2, DDTz, DDTzNext, Z0, Mu10, Mu20, AllVectors };
        constexpr bool Single = std::is_same<T, float>::value;
        constexpr int VectorCount = Single ? AllVectors : DDTzNext;
        constexpr int LongVectorCount = Single ? 2 : 1; // Dᵀz (n entries)
        const int quotientCount = m < ShortInput ? 2 : 0; // 1/f1, 1/f2 after the vectors
        if (!reserve(&m_vectors, &m_vectorCapacity,
                     size_t((VectorCount + quotientCount) * stride + LongVectorCount * (n + 2 * Pad)))
            || !reserve(&m_doubles, &m_doubleCapacity, size_t(4 * m)))
            return false;

        auto vec = [&](int k) { return m_vectors.get() + k * stride + Pad; };
        work->y = y;
        work->n = n;
        work->dy = vec(Dy);
        work->z = vec(Z);
        work->mu1 = vec(Mu1);
        work->mu2 = vec(Mu2);
        work->zf = vec(Zf);
        work->dz = vec(Dz);
        work->dmu1 = vec(Dmu1);
        work->dmu2 = vec(Dmu2);
        work->ddtz = vec(DDTz);
        work->rf1 = quotientCount ? vec(VectorCount) : nullptr;
        work->rf2 = quotientCount ? vec(VectorCount + 1) : nullptr;
        work->dtz = m_vectors.get() + (VectorCount + quotientCount) * stride + Pad;
        if (Single) {
            work->ddtzNext = vec(DDTzNext);
            work->z0 = vec(Z0);
            work->mu10 = vec(Mu10);
            work->mu20 = vec(Mu20);
            work->dtzNext = work->dtz + n + 2 * Pad;
        }
        work->gapFactor = m_doubles.get();
        work->newton = work->gapFactor + 2 * m;
        return true;
    }

private:
    template <typename U>
    static bool reserve(std::unique_ptr<U[]>* storage, size_t* capacity, size_t count)
    {
        if (*capacity >= count)
            return true;
        storage->reset();
        *capacity = 0;
        storage->reset(new (std::nothrow) U[count]);
        if (!*storage)
            return false;
        *capacity = count;
        return true;
    }

    std::unique_ptr<T[]> m_vectors;
    size_t m_vectorCapacity = 0;
    std::unique_ptr<double[]> m_doubles;
    size_t m_doubleCapacity = 0;
};

// The band kernels and the passes, built for the baseline of the target and,
// on x86-64, once more for x86-64-v3 (AVX2 and fused multiply-add); the wider
// build runs where the processor has it. Only functions of this file are
// built twice, so no inline function of a header is ever shared between the
// two builds.
#define TREND_ALWAYS_INLINE __attribute__((always_inline))
#define TREND_TARGET
#define TREND_BUILD portable
#include "TrendFilterPasses.inc"
#undef TREND_BUILD
#undef TREND_TARGET

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TREND_WIDE_BUILD 1
#define TREND_TARGET __attribute__((target("arch=x86-64-v3")))
#define TREND_BUILD wide
#include "TrendFilterPasses.inc"
#undef TREND_BUILD
#undef TREND_TARGET
#endif
#undef TREND_ALWAYS_INLINE

bool wideBuildRuns()
{
#ifdef TREND_WIDE_BUILD
    static const bool supported = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    }();
    // CORVANE_TREND_BUILD=portable runs the portable build on any machine,
    // so that both builds can be compared on one.
    return supported && qgetenv("CORVANE_TREND_BUILD") != "portable";
#else
    return false;
#endif
}

template <template <typename> class Passes, typename T>
Outcome<T> runPasses(const Parameters<T>& p, const Work<T>& work, T* x, double* gap, bool* brokeDown)
{
    Passes<T> passes(p, work);
    const Outcome<T> outcome = passes.solve(brokeDown);
    // The single-precision gap of the passes is formed from float sums of
    // the float vectors, and the trend written is rounded to float once
    // more: it may lie further above the optimum than that gap says. The gap
    // reported is the larger of it and a bound of the written trend's excess
    // computed in double (before the trend is written: x may be y).
    *gap = double(outcome.gap);
    if (std::is_same<T, float>::value && outcome.measured) {
        const double bound = passes.excessBound();
        if (std::isfinite(bound))
            *gap = std::max(*gap, bound);
    }
    passes.writeTrend(x);
    return outcome;
}

template <typename T>
void run(const Parameters<T>& p, double logLambda, int logMaxIterations, int n, const T* y, T* x)
{
    CORVANE_CHECK(n <= 0 || (y && x), "core-trend", return);
    CLOG(DEBUG, "core-trend") << "lambda =" << logLambda << " max iters =" << logMaxIterations << " double ="
                              << 'd';
    QElapsedTimer clock;
    clock.start();

    // The band routines read the first two columns unconditionally, so an
    // input of fewer than four samples (fewer than two second differences)
    // has no trend to compute: it is its own trend.
    if (n < 4) {
        if (n > 0 && x != y)
            std::memmove(x, y, sizeof(T) * size_t(n));
        CLOG(DEBUG, "core-trend") << " runtime ms =" << clock.elapsed() << " iters =" << 0 << " gap =" << 0;
        return;
    }

    Work<T> work;
    if (!WorkStorage<T>::ofThisThread().prepare(n, y, &work)) {
        CLOG(ERROR, "core-trend") << "FAILED to filter" << n << "samples: out of memory; samples copied unchanged";
        if (x != y)
            std::memmove(x, y, sizeof(T) * size_t(n));
        return;
    }
    bool brokeDown = false;
    double gap = 0;
#ifdef TREND_WIDE_BUILD
    const Outcome<T> outcome = wideBuildRuns() ? runPasses<wide::Passes>(p, work, x, &gap, &brokeDown)
                                               : runPasses<portable::Passes>(p, work, x, &gap, &brokeDown);
#else
    const Outcome<T> outcome = runPasses<portable::Passes>(p, work, x, &gap, &brokeDown);
#endif
    if (brokeDown)
        CLOG(WARNING, "core-trend") << "FAILED to filter" << n << "samples: non-finite values at pass" << outcome.passes
                                    << "; the trend of the last finite point is kept";
    CLOG(DEBUG, "core-trend") << " runtime ms =" << clock.elapsed() << " iters =" << outcome.passes << " gap ="
                              << QString::number(gap, 'g', std::is_same<T, float>::value ? 9 : 17);
}

// The band routines of the public interface, in the build that runs.
#ifdef TREND_WIDE_BUILD
#define TREND_DISPATCH(call) (wideBuildRuns() ? wide::call : portable::call)
#else
#define TREND_DISPATCH(call) (portable::call)
#endif

} // namespace

TrendFilter::TrendFilter()
    : lambda(10.0)
    , alpha(0.01)
    , beta(0.5)
    , mu(2.0)
    , maxIterations(40)
    , maxLineSearchIterations(20)
    , tolerance(1e-4)
    , lambdaF(10.0f)
    , alphaF(0.01f)
    , betaF(0.5f)
    , muF(2.0f)
    , maxIterationsF(40)
    , maxLineSearchIterationsF(20)
    , toleranceF(1e-4f)
{
}

void TrendFilter::filter(int n, const float* y, float* x) const
{
    const Parameters<float> p{lambdaF, alphaF, betaF, muF, maxIterationsF, maxLineSearchIterationsF, toleranceF};
    run(p, lambda, maxIterations, n, y, x);
}

void TrendFilter::filter(int n, const double* y, double* x) const
{
    const Parameters<double> p{lambda, alpha, beta, mu, maxIterations, maxLineSearchIterations, tolerance};
    run(p, lambda, maxIterations, n, y, x);
}

void TrendFilter::choleskyFactorization(double* matrix, int m, int bandwidth) const
{
    CORVANE_CHECK(matrix && m >= 2 && bandwidth == 2, "core-trend", return);
    TREND_DISPATCH(factorizeCholesky(matrix, m));
}

void TrendFilter::choleskyFactorization(float* matrix, int m, int bandwidth) const
{
    CORVANE_CHECK(matrix && m >= 2 && bandwidth == 2, "core-trend", return);
    TREND_DISPATCH(factorizeCholesky(matrix, m));
}

void TrendFilter::forwardSubstitute(const double* l, const double* b, double* v, int m) const
{
    CORVANE_CHECK(l && b && v && m >= 2, "core-trend", return);
    TREND_DISPATCH(forwardCholesky(l, b, v, m));
}

void TrendFilter::forwardSubstitute(const float* l, const float* b, float* v, int m) const
{
    CORVANE_CHECK(l && b && v && m >= 2, "core-trend", return);
    TREND_DISPATCH(forwardCholesky(l, b, v, m));
}

void TrendFilter::backSubstitute(const double* l, double* x, const double* v, int m) const
{
    CORVANE_CHECK(l && x && v && m >= 2, "core-trend", return);
    TREND_DISPATCH(backCholesky(l, x, v, m));
}

void TrendFilter::backSubstitute(const float* l, float* x, const float* v, int m) const
{
    CORVANE_CHECK(l && x && v && m >= 2, "core-trend", return);
    TREND_DISPATCH(backCholesky(l, x, v, m));
}

bool TrendFilter::ldltSolve(double* matrix, double* b, int m) const
{
    CORVANE_CHECK(matrix && b && m >= 2, "core-trend", return false);
    return TREND_DISPATCH(solvePacked(matrix, b, Index(m)));
}

bool TrendFilter::ldltSolve(double* matrix, float* b, int m) const
{
    CORVANE_CHECK(matrix && b && m >= 2, "core-trend", return false);
    return TREND_DISPATCH(solvePacked(matrix, b, Index(m)));
}
