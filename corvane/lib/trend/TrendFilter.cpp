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
// it, so that the recurrences and difference operators of a pass run without
// edge cases: a padded zero contributes an exact zero.
constexpr Index Pad = 2;

// Sums run in blocks whose partial sums are then added up: the rounding error
// of a long single-precision sum grows with its length, and the duality gap
// is a small difference of such sums.
constexpr Index Block = 128;

// DDᵀ has a closed-form factor DDᵀ = L·D·Lᵀ (unit L): d(j) = (j+3)(j+4) /
// ((j+1)(j+2)), l(j+1, j) = −2(j+1)/(j+3), l(j+2, j) = 1/d(j). Its pivots
// tend to 1 through a neutral fixed point of the factorization recurrence, so
// the recurrence lets rounding errors wander (by 1e-4 at 256k samples in
// double); the closed form is exact to the last bit.
template <typename T>
Outcome<T> solve(const Parameters<T>& p, Index n, const T* y, T* x, bool* ok, bool* brokeDown)
{
    constexpr bool single = std::is_same<T, float>::value;
    const Index m = n - 2;

    // The last three hold the start of a pass, for the single-precision line search.
    enum { Dy, Z, Mu1, Mu2, F1, F2, Rf1, Rf2, Y0, Yh, Dz, Dmu1, Dmu2, DDTz, Ne, Ng, Z0, Mu10, Mu20, AllVectors };
    constexpr int VectorCount = single ? AllVectors : Z0;
    enum { GapE, GapG, DoubleCount };
    const Index stride = m + 2 * Pad;

    std::unique_ptr<T[]> vectors(new (std::nothrow) T[VectorCount * stride + n + 2 * Pad + 4 * (m / Block + 1)]());
    std::unique_ptr<double[]> doubles(new (std::nothrow) double[DoubleCount * stride]());
    if (!vectors || !doubles) {
        *ok = false;
        return {};
    }
    *ok = true;
    *brokeDown = false;

    auto vec = [&](int k) { return vectors.get() + k * stride + Pad; };
    T* __restrict const dy = vec(Dy);
    T* __restrict const z = vec(Z);
    T* __restrict const mu1 = vec(Mu1);
    T* __restrict const mu2 = vec(Mu2);
    T* __restrict const f1 = vec(F1);
    T* __restrict const f2 = vec(F2);
    T* __restrict const rf1 = vec(Rf1);
    T* __restrict const rf2 = vec(Rf2);
    T* __restrict const y0 = vec(Y0);
    T* __restrict const yh = vec(Yh);
    T* __restrict const dz = vec(Dz);
    T* __restrict const dmu1 = vec(Dmu1);
    T* __restrict const dmu2 = vec(Dmu2);
    T* __restrict const ddtz = vec(DDTz);
    T* __restrict const ne = vec(Ne);
    T* __restrict const ng = vec(Ng);
    T* __restrict const z0 = single ? vec(Z0) : nullptr;
    T* __restrict const mu10 = single ? vec(Mu10) : nullptr;
    T* __restrict const mu20 = single ? vec(Mu20) : nullptr;
    T* __restrict const dtz = vectors.get() + VectorCount * stride + Pad;
    // The sums of the blocks of a backward sweep, four per block.
    T* __restrict const partials = dtz + n + Pad;
    auto dvec = [&](int k) { return doubles.get() + k * stride + Pad; };
    double* __restrict const gapE = dvec(GapE);
    double* __restrict const gapG = dvec(GapG);

    // The factor of DDᵀ, once per call; it gives the duality gap of every pass.
    for (Index j = 0; j < m; ++j) {
        const double a = double(j);
        gapE[j] = -2.0 * (a + 1) / (a + 3);
        gapG[j] = ((a + 1) * (a + 2)) / ((a + 3) * (a + 4));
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
    T previousGap = std::numeric_limits<T>::infinity();
    int stalledPasses = 0; // passes in a row whose gap did not decrease

    for (long long k = 0; p.maxIterations >= 0; ++k) {
        // One sweep in blocks: the element-wise inputs of the pass, the sums
        // of the duality gap and the sequential part. The sequential part:
        // wᵀ(DDᵀ)⁻¹w = ‖D^-½·L⁻¹w‖² by forward substitution alone (in double:
        // the gap system's condition grows with m⁴, beyond single precision
        // from a few thousand samples), the Newton factorization, and the
        // forward substitution of the Newton right-hand side r = r0 + (1/t)·h
        // split in its two parts, since t depends on this pass's gap. The
        // four recurrences are independent, so the processor overlaps their
        // latencies, and the element-wise work of an index runs in the shadow
        // of the recurrences of the previous ones.
        T sumMu1 = 0, sumMu2 = 0, sumAbs = 0, sumDyz = 0;
        double wv = 0;
        bool pivotsPositive = true;
        {
            double v1 = 0, v2 = 0;
            double q2 = 0, q1 = 0, c1 = 0;
            T a1 = 0, a2 = 0, b1 = 0, b2 = 0, te1 = 0, tg1 = 0, tg2 = 0;
            for (Index b = 0; b < m; b += Block) {
                T bMu1 = 0, bMu2 = 0, bAbs = 0, bDyz = 0;
                const Index end = std::min(b + Block, m);
                for (Index j = b; j < end; ++j) {
                    const T m1 = mu1[j];
                    const T m2 = mu2[j];
                    const T dyj = dy[j];
                    const T wj = dyj - (m1 - m2);
                    const T ra = T(1) / f1[j];
                    const T rc = T(1) / f2[j];
                    rf1[j] = ra;
                    rf2[j] = rc;
                    double dg;
                    if constexpr (single)
                        dg = 6.0 - double(m1 * ra) - double(m2 * rc);
                    else
                        dg = 6.0 - m1 * ra - m2 * rc;
                    const T r0j = dyj - ddtz[j];
                    const T hj = ra - rc;
                    bMu1 += m1;
                    bMu2 += m2;
                    bAbs += std::abs(r0j);
                    bDyz += dyj * z[j];

                    const double v = double(wj) - gapE[j - 1] * v1 - gapG[j - 2] * v2;
                    wv += v * v * gapG[j];
                    v2 = v1;
                    v1 = v;

                    // l(j,j) = √(a(j,j) − l(j,j−2)² − l(j,j−1)²) with l(j,j−2) = 1/l(j−2,j−2)
                    const double l = std::sqrt(dg - q2 * q2 - c1 * c1);
                    pivotsPositive &= l > 0;
                    const double q = 1.0 / l;
                    const double c = (-4.0 - q1 * c1) * q;
                    q2 = q1;
                    q1 = q;
                    c1 = c;
                    const T te = T(c);
                    const T tg = T(q);
                    ne[j] = te;
                    ng[j] = tg;

                    const T a = (r0j - te1 * a1 - tg2 * a2) * tg;
                    const T bb = (hj - te1 * b1 - tg2 * b2) * tg;
                    y0[j] = a;
                    yh[j] = bb;
                    a2 = a1;
                    a1 = a;
                    b2 = b1;
                    b1 = bb;
                    tg2 = tg1;
                    tg1 = tg;
                    te1 = te;
                }
                sumMu1 += bMu1;
                sumMu2 += bMu2;
                sumAbs += bAbs;
                sumDyz += bDyz;
            }
        }
        T gap;
        // The resolution of the gap: a gap within it is zero as far as the
        // arithmetic of the path can tell (double precision: exact zero only).
        T resolution = 0;
        if constexpr (single) {
            const double lam = double(lambda);
            const double mu1Term = lam * (double(sumMu1) + double(sumMu2));
            const double normTerm = 0.5 * double(dtzNorm2);
            const double absTerm = lam * double(sumAbs);
            const T pobj1 = T(0.5 * wv + mu1Term);
            const T pobj2 = T(normTerm + absTerm);
            const T dobj = T(-normTerm + double(sumDyz));
            gap = std::min(pobj1, pobj2) - dobj;
            // The gap is a small difference of float sums of m terms, each
            // summed in blocks: the rounding errors of a sum wander like
            // √Block within a block and √(m/Block) across the blocks, each
            // step rounding by at most half a unit of the magnitude of the
            // terms (ε for both objectives). On long inputs this exceeds the
            // tolerance, which the float gap can then never resolve: it
            // stalls a few units of the last place of the objectives above
            // zero, and without this stop the passes would run to the limit
            // without improving the point.
            const double terms = (pobj1 <= pobj2 ? 0.5 * wv + mu1Term : normTerm + absTerm) + normTerm
                                 + std::abs(double(sumDyz));
            const double walk = std::sqrt(double(Block)) + std::sqrt(double(m) / double(Block));
            resolution = T(double(std::numeric_limits<float>::epsilon()) * walk * terms);
        } else {
            const T pobj1 = 0.5 * wv + lambda * (sumMu1 + sumMu2);
            const T pobj2 = 0.5 * dtzNorm2 + lambda * sumAbs;
            const T dobj = -0.5 * dtzNorm2 + sumDyz;
            gap = std::min(pobj1, pobj2) - dobj;
        }
        if (!std::isfinite(gap)) {
            *brokeDown = true;
            outcome.passes = int(k);
            break;
        }
        outcome.gap = gap;
        // A gap within the resolution that has not decreased for two passes
        // has reached what the arithmetic can tell (a gap of a few units of
        // the last place may repeat once while the point still improves): it
        // counts as zero and meets a tolerance of zero or more. (A negative
        // tolerance asks for the pass limit.)
        stalledPasses = gap >= previousGap ? stalledPasses + 1 : 0;
        previousGap = gap;
        const bool resolved = std::abs(gap) <= resolution && stalledPasses >= 2 && p.tolerance >= 0;
        if (gap <= p.tolerance || resolved) {
            outcome.passes = int(k);
            break;
        }
        if (!pivotsPositive) {
            *brokeDown = true;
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

        // The back substitution runs block by block from the end, and the
        // element-wise part of each block right after it, while its dz is in
        // the cache. The sums of a block, chains of additions, run in the
        // loop of the back substitution of the block before it, so that the
        // processor overlaps the two chains. The sums of the blocks are added
        // up from the front afterwards, in the order of a forward sweep.
        T ratio = T(2);
        const Index lastBlock = (m - 1) / Block;
        {
            T x1 = 0, x2 = 0;
            auto back = [&](Index i) {
                const T xi = ((y0[i] + invT * yh[i]) - ne[i] * x1 - ng[i] * x2) * ng[i];
                dz[i] = xi;
                x2 = x1;
                x1 = xi;
            };
            T bRz = 0, bC1 = 0, bC2 = 0, bDz = 0;
            auto sum = [&](Index j) {
                const T rzj = ddtz[j] - (dy[j] - (mu1[j] - mu2[j]));
                const T c1 = minusInvT - mu1[j] * f1[j];
                const T c2 = minusInvT - mu2[j] * f2[j];
                bRz += rzj * rzj;
                bC1 += c1 * c1;
                bC2 += c2 * c2;
                bDz += dz[j];
            };
            for (Index bi = lastBlock; bi >= -1; --bi) {
                // Back substitution of block bi, sums of block bi + 1.
                const Index b = bi * Block;
                const Index end = std::min(b + Block, m);
                if (bi == lastBlock) {
                    for (Index i = end - 1; i >= b; --i)
                        back(i);
                } else {
                    const Index next = b + Block;
                    const Index nextLength = std::min(Block, m - next);
                    const Index length = bi >= 0 ? end - b : 0;
                    const Index common = std::min(length, nextLength);
                    for (Index k = 0; k < common; ++k) {
                        back(end - 1 - k);
                        sum(next + k);
                    }
                    for (Index k = common; k < length; ++k)
                        back(end - 1 - k);
                    for (Index k = common; k < nextLength; ++k)
                        sum(next + k);
                    partials[4 * (bi + 1)] = bRz;
                    partials[4 * (bi + 1) + 1] = bC1;
                    partials[4 * (bi + 1) + 2] = bC2;
                    partials[4 * (bi + 1) + 3] = bDz;
                    bRz = bC1 = bC2 = bDz = 0;
                }
                if (bi < 0)
                    break;
                // The largest step keeping μ1, μ2 positive: the least −μ/dμ over
                // the decreasing entries (a minimum, so the order does not matter).
                // The quotients are formed for every entry, with a divisor of −1
                // where the entry does not decrease, so that the loop vectorizes.
                T candidates1[Block], candidates2[Block];
                for (Index j = b; j < end; ++j) {
                    const T d1 = -(mu1[j] + (invT + dz[j] * mu1[j]) * rf1[j]);
                    const T d2 = -(mu2[j] + (invT - dz[j] * mu2[j]) * rf2[j]);
                    dmu1[j] = d1;
                    dmu2[j] = d2;
                    const T q1 = -mu1[j] / (d1 < 0 ? d1 : T(-1));
                    const T q2 = -mu2[j] / (d2 < 0 ? d2 : T(-1));
                    candidates1[j - b] = d1 < 0 ? q1 : T(2);
                    candidates2[j - b] = d2 < 0 ? q2 : T(2);
                }
                // The minimum in lanes, which vectorizes (a < b ? a : b is
                // the processor's minimum); a short block is padded with 2.
                for (Index j = end - b; j < Block; ++j) {
                    candidates1[j] = T(2);
                    candidates2[j] = T(2);
                }
                constexpr int Lanes = 8;
                T lowest[Lanes];
                for (int l = 0; l < Lanes; ++l)
                    lowest[l] = T(2);
                for (Index j = 0; j < Block; j += Lanes) {
                    for (int l = 0; l < Lanes; ++l) {
                        const T c1 = candidates1[j + l];
                        const T c2 = candidates2[j + l];
                        const T low = c1 < lowest[l] ? c1 : lowest[l];
                        lowest[l] = c2 < low ? c2 : low;
                    }
                }
                for (int l = 0; l < Lanes; ++l)
                    if (lowest[l] < ratio)
                        ratio = lowest[l];
            }
        }
        T sumRz = 0, sumC1 = 0, sumC2 = 0, sumDz = 0;
        for (Index bi = 0; bi <= lastBlock; ++bi) {
            sumRz += partials[4 * bi];
            sumC1 += partials[4 * bi + 1];
            sumC2 += partials[4 * bi + 2];
            sumDz += partials[4 * bi + 3];
        }
        if (!std::isfinite(sumDz)) {
            *brokeDown = true;
            outcome.passes = int(k);
            break;
        }
        const T resNorm = std::sqrt(sumRz + sumC1 + sumC2);

        // Step length and backtracking line search.
        if (0.99 * double(ratio) < 1.0)
            s = T(0.99 * double(ratio));
        else
            s = T(1);

        // Moves the point by step·(dz, dμ1, dμ2) and, when asked, computes the
        // constraint values of the new point; returns whether they are all ≤ 0.
        // (Double precision: the line search backs off step by step.)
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

        // Single precision: every trial point is the pass's start plus
        // step·(dz, dμ1, dμ2), rounded once, with its constraint values;
        // returns whether the point is strictly inside. Near the end of the
        // passes the barrier keeps dual entries within a few units of the last
        // place of ±λ. Backing off step by step from a trial that rounded onto
        // the bound subtracts less than half a unit each time and never leaves
        // it again, so every later trial of the pass would fail; and a dual
        // entry on the bound (constraint value exactly 0) would give the next
        // Newton matrix an infinite entry.
        auto place = [&](T step) {
            bool outside = false;
            for (Index i = 0; i < m; ++i) {
                const T zi = z0[i] + step * dz[i];
                z[i] = zi;
                mu1[i] = mu10[i] + step * dmu1[i];
                mu2[i] = mu20[i] + step * dmu2[i];
                const T a = zi - lambda;
                const T b = -zi - lambda;
                f1[i] = a;
                f2[i] = b;
                outside |= (a >= 0) | (b >= 0);
            }
            return !outside;
        };

        const int trials = p.maxLineSearchIterations;
        bool inside;
        if constexpr (single) {
            std::copy(z, z + m, z0);
            std::copy(mu1, mu1 + m, mu10);
            std::copy(mu2, mu2 + m, mu20);
            inside = place(s);
        } else {
            inside = move(s, trials > 0);
        }
        bool accepted = false;
        for (int trial = 0; trial < trials; ++trial) {
            if (inside) {
                // Dᵀz and DDᵀz in one sweep: a block of DDᵀz follows as soon
                // as the entries of Dᵀz it reads are there.
                T norm2 = 0;
                T sumR = 0, sumA = 0, sumB = 0;
                Index done = 0; // DDᵀz is computed below this index
                for (Index b = 0; b < n; b += Block) {
                    T block = 0;
                    const Index end = std::min(b + Block, n);
                    for (Index i = b; i < end; ++i)
                        dtz[i] = z[i - 2] - T(2) * z[i - 1] + z[i];
                    for (Index i = b; i < end; ++i)
                        block += dtz[i] * dtz[i];
                    norm2 += block;
                    while (done < m && std::min(done + Block, m) + 1 < end) {
                        T bR = 0, bA = 0, bB = 0;
                        const Index last = std::min(done + Block, m);
                        for (Index i = done; i < last; ++i)
                            ddtz[i] = dtz[i] - T(2) * dtz[i + 1] + dtz[i + 2];
                        for (Index i = done; i < last; ++i) {
                            const T r = ddtz[i] - dy[i] + mu1[i] - mu2[i];
                            const T a = minusInvT - mu1[i] * f1[i];
                            const T c = minusInvT - mu2[i] * f2[i];
                            bR += r * r;
                            bA += a * a;
                            bB += c * c;
                        }
                        sumR += bR;
                        sumA += bA;
                        sumB += bB;
                        done = last;
                    }
                }
                dtzNorm2 = norm2;
                const T newNorm = std::sqrt(sumR + sumA + sumB);
                if constexpr (single)
                    accepted = double(newNorm) <= (1.0 - double(p.alpha * s)) * double(resNorm);
                else
                    accepted = newNorm <= (1.0 - p.alpha * s) * resNorm;
                if (accepted)
                    break;
            }
            if constexpr (single) {
                s = p.beta * s;
                inside = place(s);
            } else {
                const T backOff = T(double(s) * (1.0 - double(p.beta)));
                inside = move(-backOff, trial + 1 < trials);
                s = p.beta * s;
            }
        }
        if constexpr (single) {
            // No trial was accepted and the backed-off point is not strictly
            // inside: the pass ends where it started.
            if (!accepted && !inside) {
                std::copy(z0, z0 + m, z);
                std::copy(mu10, mu10 + m, mu1);
                std::copy(mu20, mu20 + m, mu2);
                for (Index i = 0; i < m; ++i) {
                    f1[i] = z[i] - lambda;
                    f2[i] = -z[i] - lambda;
                }
            }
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
    bool brokeDown = false;
    const Outcome<T> outcome = solve(p, n, y, x, &ok, &brokeDown);
    if (!ok) {
        CLOG(ERROR, "core-trend") << "FAILED to filter" << n << "samples: out of memory; samples copied unchanged";
        if (x != y)
            std::memmove(x, y, sizeof(T) * size_t(n));
        return;
    }
    if (brokeDown)
        CLOG(WARNING, "core-trend") << "FAILED to filter" << n << "samples: non-finite values at pass" << outcome.passes
                                    << "; the trend of the last finite point is kept";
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
