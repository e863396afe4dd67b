#include "corvane/lib/trend/TrendFilter.h"

#include "corvane/lib/core/Log.h"

#include <QElapsedTimer>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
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
};

// The three routines below follow the band layout of the header: column j
// holds l(j,j), l(j+1,j), l(j+2,j) at 3j, 3j+1, 3j+2.
template <typename T>
void factorizeBand(T* a, Index m)
{
    T l = std::sqrt(a[0]);
    T q = T(1) / l;
    a[0] = l;
    a[1] *= q;
    a[2] *= q;

    l = std::sqrt(a[3] - a[1] * a[1]);
    q = T(1) / l;
    a[3] = l;
    a[4] = (a[4] - a[2] * a[1]) * q;
    a[5] *= q;

    for (Index j = 2; j < m; ++j) {
        T* c = a + 3 * j;
        const T lj2 = c[-4]; // l(j, j-2)
        const T lj1 = c[-2]; // l(j, j-1)
        l = std::sqrt(c[0] - lj2 * lj2 - lj1 * lj1);
        q = T(1) / l;
        c[0] = l;
        c[1] = (c[1] - c[-1] * lj1) * q; // c[-1] is l(j+1, j-1)
        c[2] *= q;
    }
}

template <typename T>
void forwardBand(const T* l, const T* b, T* v, Index m)
{
    v[0] = b[0] / l[0];
    v[1] = (b[1] - l[1] * v[0]) / l[3];
    for (Index i = 2; i < m; ++i)
        v[i] = (b[i] - l[3 * i - 4] * v[i - 2] - l[3 * i - 2] * v[i - 1]) / l[3 * i];
}

// x and v name the same vector: the solved later entries are read through v.
template <typename T>
void backBand(const T* l, T* x, const T* v, Index m)
{
    x[m - 1] = v[m - 1] / l[3 * (m - 1)];
    x[m - 2] = (v[m - 2] - l[3 * (m - 2) + 1] * v[m - 1]) / l[3 * (m - 2)];
    for (Index i = m - 3; i >= 0; --i)
        x[i] = (v[i] - l[3 * i + 1] * v[i + 1] - l[3 * i + 2] * v[i + 2]) / l[3 * i];
}

// Every m-vector of the work storage has two zero entries before and after
// it, and each band matrix two zero columns in front, so that the recurrences
// and difference operators of a pass run without edge cases: a padded zero
// contributes an exact zero, which leaves every sum bit-identical to the
// unpadded formula.
constexpr Index Pad = 2;

// Sums run in blocks whose partial sums are then added up: the rounding error
// of a long single-precision sum grows with its length, and the duality gap
// is a small difference of such sums.
constexpr Index Block = 128;

template <typename T>
Outcome<T> solve(const Parameters<T>& p, Index n, const T* y, T* x, bool* ok)
{
    constexpr bool single = std::is_same<T, float>::value;
    const Index m = n - 2;

    enum { Dy, Z, Mu1, Mu2, F1, F2, W, V, Rz, Dz, Dmu1, Dmu2, DDTz, VectorCount };
    const Index stride = m + 2 * Pad;
    const Index bandStride = 3 * (m + Pad);

    std::unique_ptr<T[]> vectors(new (std::nothrow) T[VectorCount * stride + n + 2 * Pad]());
    std::unique_ptr<double[]> bands(new (std::nothrow) double[2 * bandStride]());
    std::unique_ptr<T[]> singleBands(single ? new (std::nothrow) T[2 * bandStride]() : nullptr);
    if (!vectors || !bands || (single && !singleBands)) {
        *ok = false;
        return {};
    }
    *ok = true;

    auto vec = [&](int k) { return vectors.get() + k * stride + Pad; };
    T* const dy = vec(Dy);
    T* const z = vec(Z);
    T* const mu1 = vec(Mu1);
    T* const mu2 = vec(Mu2);
    T* const f1 = vec(F1);
    T* const f2 = vec(F2);
    T* const w = vec(W);
    T* const v = vec(V);
    T* const rz = vec(Rz);
    T* const dz = vec(Dz);
    T* const dmu1 = vec(Dmu1);
    T* const dmu2 = vec(Dmu2);
    T* const ddtz = vec(DDTz);
    T* const dtz = vectors.get() + VectorCount * stride + Pad;

    double* const ddt = bands.get() + 3 * Pad;
    double* const newton = bands.get() + bandStride + 3 * Pad;
    const T* ddtL;
    T* newtonL;
    if constexpr (single) {
        ddtL = singleBands.get() + 3 * Pad;
        newtonL = singleBands.get() + bandStride + 3 * Pad;
    } else {
        ddtL = ddt;
        newtonL = newton;
    }

    // DDᵀ and its factor, used for the duality gap of every pass.
    for (Index j = 0; j < m; ++j) {
        ddt[3 * j] = 6.0;
        ddt[3 * j + 1] = -4.0;
        ddt[3 * j + 2] = 1.0;
    }
    factorizeBand(ddt, m);
    if constexpr (single) {
        T* out = singleBands.get() + 3 * Pad;
        for (Index k = 0; k < 3 * m; ++k)
            out[k] = T(ddt[k]);
    }

    const T lambda = p.lambda;
    for (Index i = 0; i < m; ++i) {
        dy[i] = y[i] - T(2) * y[i + 1] + y[i + 2];
        mu1[i] = T(1);
        mu2[i] = T(1);
        f1[i] = -lambda;
        f2[i] = -lambda;
    }

    Outcome<T> outcome;
    T t = T(-1);
    T s = T(1);
    T dtzNorm2 = T(0); // ‖Dᵀz‖² of the Dᵀz last computed

    for (long long k = 0; p.maxIterations >= 0; ++k) {
        // Duality gap. The gap system's forward substitution and the
        // factorization of this pass's Newton matrix are independent
        // recurrences; running them in one loop lets the processor overlap
        // their latencies.
        T sumMu1 = 0, sumMu2 = 0, sumAbs = 0, sumDyz = 0;
        for (Index b = 0; b < m; b += Block) {
          T bMu1 = 0, bMu2 = 0, bAbs = 0, bDyz = 0;
          for (Index j = b, end = std::min(b + Block, m); j < end; ++j) {
            const T wj = dy[j] - (mu1[j] - mu2[j]);
            w[j] = wj;
            v[j] = (wj - ddtL[3 * j - 4] * v[j - 2] - ddtL[3 * j - 2] * v[j - 1]) / ddtL[3 * j];

            double d;
            if constexpr (single)
                d = 6.0 - double(mu1[j] / f1[j]) - double(mu2[j] / f2[j]);
            else
                d = 6.0 - mu1[j] / f1[j] - mu2[j] / f2[j];
            double* c = newton + 3 * j;
            const double lj2 = c[-4];
            const double lj1 = c[-2];
            const double l = std::sqrt(d - lj2 * lj2 - lj1 * lj1);
            const double q = 1.0 / l;
            c[0] = l;
            c[1] = (-4.0 - c[-1] * lj1) * q;
            c[2] = q;
            if constexpr (single) {
                T* cs = newtonL + 3 * j;
                cs[0] = T(l);
                cs[1] = T(c[1]);
                cs[2] = T(q);
            }

            bMu1 += mu1[j];
            bMu2 += mu2[j];
            bAbs += std::abs(dy[j] - ddtz[j]);
            bDyz += dy[j] * z[j];
          }
          sumMu1 += bMu1;
          sumMu2 += bMu2;
          sumAbs += bAbs;
          sumDyz += bDyz;
        }
        T wv = 0;
        {
            v[m - 1] = v[m - 1] / ddtL[3 * (m - 1)];
            v[m - 2] = (v[m - 2] - ddtL[3 * (m - 2) + 1] * v[m - 1]) / ddtL[3 * (m - 2)];
            wv += w[m - 1] * v[m - 1];
            wv += w[m - 2] * v[m - 2];
            for (Index e = m - 3; e >= 0; e -= Block) {
                T block = 0;
                for (Index i = e, end = std::max(e - Block, Index(-1)); i > end; --i) {
                    v[i] = (v[i] - ddtL[3 * i + 1] * v[i + 1] - ddtL[3 * i + 2] * v[i + 2]) / ddtL[3 * i];
                    block += w[i] * v[i];
                }
                wv += block;
            }
        }
        T gap;
        if constexpr (single) {
            const double lam = double(lambda);
            const T pobj1 = T(0.5 * double(wv) + lam * (double(sumMu1) + double(sumMu2)));
            const T pobj2 = T(0.5 * double(dtzNorm2) + lam * double(sumAbs));
            const T dobj = T(-0.5 * double(dtzNorm2) + double(sumDyz));
            gap = std::min(pobj1, pobj2) - dobj;
        } else {
            const T pobj1 = 0.5 * wv + lambda * (sumMu1 + sumMu2);
            const T pobj2 = 0.5 * dtzNorm2 + lambda * sumAbs;
            const T dobj = -0.5 * dtzNorm2 + sumDyz;
            gap = std::min(pobj1, pobj2) - dobj;
        }
        outcome.gap = gap;
        if (gap <= p.tolerance) {
            outcome.passes = int(k);
            break;
        }

        // Newton step.
        if (double(s) >= 0.2) {
            if constexpr (single)
                t = std::max(T(2 * m) * p.mu / gap, T(1.2) * t);
            else
                t = std::max(2.0 * double(m) * p.mu / gap, 1.2 * t);
        }
        const T invT = T(1) / t;
        const T minusInvT = -invT;
        T sumRz = 0, sumC1 = 0, sumC2 = 0;
        for (Index b = 0; b < m; b += Block) {
          T bRz = 0, bC1 = 0, bC2 = 0;
          for (Index j = b, end = std::min(b + Block, m); j < end; ++j) {
            const T rzj = ddtz[j] - w[j];
            rz[j] = rzj;
            const T r = (dy[j] - ddtz[j]) + invT / f1[j] - invT / f2[j];
            dz[j] = (r - newtonL[3 * j - 4] * dz[j - 2] - newtonL[3 * j - 2] * dz[j - 1]) / newtonL[3 * j];
            const T c1 = minusInvT - mu1[j] * f1[j];
            const T c2 = minusInvT - mu2[j] * f2[j];
            bRz += rzj * rzj;
            bC1 += c1 * c1;
            bC2 += c2 * c2;
          }
          sumRz += bRz;
          sumC1 += bC1;
          sumC2 += bC2;
        }
        const T resNorm = std::sqrt(sumRz + sumC1 + sumC2);

        T ratio = T(2);
        auto directions = [&](Index i) {
            const T d1 = -(mu1[i] + (invT + dz[i] * mu1[i]) / f1[i]);
            const T d2 = -(mu2[i] + (invT - dz[i] * mu2[i]) / f2[i]);
            dmu1[i] = d1;
            dmu2[i] = d2;
            if (d1 < 0 && -mu1[i] / d1 < ratio)
                ratio = -mu1[i] / d1;
            if (d2 < 0 && -mu2[i] / d2 < ratio)
                ratio = -mu2[i] / d2;
        };
        dz[m - 1] = dz[m - 1] / newtonL[3 * (m - 1)];
        directions(m - 1);
        dz[m - 2] = (dz[m - 2] - newtonL[3 * (m - 2) + 1] * dz[m - 1]) / newtonL[3 * (m - 2)];
        directions(m - 2);
        for (Index i = m - 3; i >= 0; --i) {
            dz[i] = (dz[i] - newtonL[3 * i + 1] * dz[i + 1] - newtonL[3 * i + 2] * dz[i + 2]) / newtonL[3 * i];
            directions(i);
        }

        // Step length and backtracking line search.
        if (0.99 * double(ratio) < 1.0)
            s = T(0.99 * double(ratio));
        else
            s = T(1);

        // Moves the point by step·(dz, dμ1, dμ2) and, when asked, computes the
        // constraint values of the new point; returns whether they are all ≤ 0.
        auto move = [&](T step, bool constrain) {
            if (!constrain) {
                for (Index i = 0; i < m; ++i) {
                    z[i] += step * dz[i];
                    mu1[i] += step * dmu1[i];
                    mu2[i] += step * dmu2[i];
                }
                return false;
            }
            bool outside = false;
            for (Index i = 0; i < m; ++i) {
                const T zi = z[i] + step * dz[i];
                z[i] = zi;
                mu1[i] += step * dmu1[i];
                mu2[i] += step * dmu2[i];
                const T a = zi - lambda;
                const T b = -zi - lambda;
                f1[i] = a;
                f2[i] = b;
                outside |= (a > 0) | (b > 0);
            }
            return !outside;
        };

        const int trials = p.maxLineSearchIterations;
        bool inside = move(s, trials > 0);
        for (int trial = 0; trial < trials; ++trial) {
            if (inside) {
                T norm2 = 0;
                for (Index b = 0; b < n; b += Block) {
                    T block = 0;
                    for (Index i = b, end = std::min(b + Block, n); i < end; ++i) {
                        const T d = z[i - 2] - T(2) * z[i - 1] + z[i];
                        dtz[i] = d;
                        block += d * d;
                    }
                    norm2 += block;
                }
                dtzNorm2 = norm2;
                T sumR = 0, sumA = 0, sumB = 0;
                for (Index b = 0; b < m; b += Block) {
                  T bR = 0, bA = 0, bB = 0;
                  for (Index i = b, end = std::min(b + Block, m); i < end; ++i) {
                    const T dd = dtz[i] - T(2) * dtz[i + 1] + dtz[i + 2];
                    ddtz[i] = dd;
                    const T r = dd - dy[i] + mu1[i] - mu2[i];
                    rz[i] = r;
                    const T a = minusInvT - mu1[i] * f1[i];
                    const T c = minusInvT - mu2[i] * f2[i];
                    bR += r * r;
                    bA += a * a;
                    bB += c * c;
                  }
                  sumR += bR;
                  sumA += bA;
                  sumB += bB;
                }
                const T newNorm = std::sqrt(sumR + sumA + sumB);
                bool accepted;
                if constexpr (single)
                    accepted = double(newNorm) <= (1.0 - double(p.alpha * s)) * double(resNorm);
                else
                    accepted = newNorm <= (1.0 - p.alpha * s) * resNorm;
                if (accepted)
                    break;
            }
            const T backOff = T(double(s) * (1.0 - double(p.beta)));
            inside = move(-backOff, trial + 1 < trials);
            s = p.beta * s;
        }

        if (k + 1 > p.maxIterations) {
            outcome.passes = p.maxIterations;
            break;
        }
    }

    for (Index i = 0; i < n; ++i)
        x[i] = y[i] - dtz[i];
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

    bool ok = false;
    const Outcome<T> outcome = solve(p, n, y, x, &ok);
    if (!ok) {
        CLOG(ERROR, "core-trend") << "FAILED to filter" << n << "samples: out of memory; samples copied unchanged";
        if (x != y)
            std::memmove(x, y, sizeof(T) * size_t(n));
        return;
    }
    CLOG(DEBUG, "core-trend") << " runtime ms =" << clock.elapsed() << " iters =" << outcome.passes << " gap ="
                              << QString::number(double(outcome.gap), 'g', std::is_same<T, float>::value ? 9 : 17);
}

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
    factorizeBand(matrix, m);
}

void TrendFilter::choleskyFactorization(float* matrix, int m, int bandwidth) const
{
    CORVANE_CHECK(matrix && m >= 2 && bandwidth == 2, "core-trend", return);
    factorizeBand(matrix, m);
}

void TrendFilter::forwardSubstitute(const double* l, const double* b, double* v, int m) const
{
    CORVANE_CHECK(l && b && v && m >= 2, "core-trend", return);
    forwardBand(l, b, v, m);
}

void TrendFilter::forwardSubstitute(const float* l, const float* b, float* v, int m) const
{
    CORVANE_CHECK(l && b && v && m >= 2, "core-trend", return);
    forwardBand(l, b, v, m);
}

void TrendFilter::backSubstitute(const double* l, double* x, const double* v, int m) const
{
    CORVANE_CHECK(l && x && v && m >= 2, "core-trend", return);
    backBand(l, x, v, m);
}

void TrendFilter::backSubstitute(const float* l, float* x, const float* v, int m) const
{
    CORVANE_CHECK(l && x && v && m >= 2, "core-trend", return);
    backBand(l, x, v, m);
}
