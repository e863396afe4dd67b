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

// ------------------------------------------------------------------ steps
//
// A pass sweeps its vectors three times: forwards (the duality gap, the
// Newton factorization and the forward substitution), backwards (the back
// substitution, the Newton direction and its step bound) and in the line
// search. Each sweep runs several of the steps below side by side, index by
// index: their recurrences are independent, so the processor overlaps their
// latencies, and the element-wise work of an index runs in the shadow of the
// recurrences of the previous ones. Each step keeps the state of its own
// recurrence; the factor columns travel between them as l(j+1, j) and
// 1/l(j, j) (the Newton matrix has the constant −4 and 1 off its diagonal, so
// l(j+2, j) = 1/l(j, j)).

// DDᵀ has a closed-form factor DDᵀ = L·D·Lᵀ (unit L): d(j) = (j+3)(j+4) /
// ((j+1)(j+2)), l(j+1, j) = −2(j+1)/(j+3), l(j+2, j) = 1/d(j). Its pivots
// tend to 1 through a neutral fixed point of the factorization recurrence, so
// the recurrence lets rounding errors wander (by 1e-4 at 256k samples in
// double); the closed form is exact to the last bit. Writes l(j+1, j) to
// @p e and 1/d(j) to @p g.
void factorDifferenceMatrix(double* e, double* g, Index m)
{
    for (Index j = 0; j < m; ++j) {
        const double a = double(j);
        e[j] = -2.0 * (a + 1) / (a + 3);
        g[j] = ((a + 1) * (a + 2)) / ((a + 3) * (a + 4));
    }
}

// wᵀ(DDᵀ)⁻¹w = ‖D^-½·L⁻¹w‖² with the factor above, by forward substitution
// alone, one entry of w per step. Always in double: the condition of DDᵀ
// grows with m⁴, beyond single precision from a few thousand samples.
struct GapSubstitution
{
    const double* e;
    const double* g;
    double v1 = 0, v2 = 0;
    double sum = 0;

    void step(Index j, double w)
    {
        const double v = w - e[j - 1] * v1 - g[j - 2] * v2;
        sum += v * v * g[j];
        v2 = v1;
        v1 = v;
    }
};

// Banded Cholesky factorization of the Newton matrix, one column per step:
// l(j,j) = √(a(j,j) − l(j,j−2)² − l(j,j−1)²) with l(j,j−2) = 1/l(j−2,j−2).
// In double on both paths.
struct NewtonFactorization
{
    double q2 = 0, q1 = 0, c1 = 0; // 1/l(j−2,j−2), 1/l(j−1,j−1), l(j,j−1)
    bool pivotsPositive = true;

    // Returns l(j+1, j) in @p below and 1/l(j, j) in @p inverse.
    void step(double diagonal, double& below, double& inverse)
    {
        const double l = std::sqrt(diagonal - q2 * q2 - c1 * c1);
        pivotsPositive &= l > 0;
        const double q = 1.0 / l;
        const double c = (-4.0 - q1 * c1) * q;
        q2 = q1;
        q1 = q;
        c1 = c;
        below = c;
        inverse = q;
    }
};

// Forward substitution L·v = r of the Newton right-hand side, one entry per
// step. r = r0 + (1/t)·h is solved in its two parts, since t depends on the
// gap of the pass, which is known only at the end of the sweep.
template <typename T>
struct ForwardSubstitution
{
    T te1 = 0, tg1 = 0, tg2 = 0; // l(j,j−1), 1/l(j−1,j−1), 1/l(j−2,j−2)
    T a1 = 0, a2 = 0, b1 = 0, b2 = 0;

    void step(T r0, T h, T below, T inverse, T& a, T& b)
    {
        a = (r0 - te1 * a1 - tg2 * a2) * inverse;
        b = (h - te1 * b1 - tg2 * b2) * inverse;
        a2 = a1;
        a1 = a;
        b2 = b1;
        b1 = b;
        tg2 = tg1;
        tg1 = inverse;
        te1 = below;
    }
};

// Back substitution Lᵀ·x = v, one entry per step from the end.
template <typename T>
struct BackSubstitution
{
    T x1 = 0, x2 = 0; // x(i+1), x(i+2)

    T step(T v, T below, T inverse)
    {
        const T x = (v - below * x1 - inverse * x2) * inverse;
        x2 = x1;
        x1 = x;
        return x;
    }
};

// ----------------------------------------------------------------- solver

template <typename T>
class Solver
{
public:
    static constexpr bool Single = std::is_same<T, float>::value;

    Solver(const Parameters<T>& p, Index n, const T* y) : m_p(p), m_n(n), m_m(n - 2), m_y(y) {}

    // Allocates the work storage of the call; false when memory is short.
    bool allocate();
    // Runs the passes; sets *brokeDown when a non-finite value ended them.
    Outcome<T> solve(bool* brokeDown);
    // A bound of the excess of the trend over the optimum, in double: the
    // objective of the trend as written minus the dual objective of z.
    double excessBound() const;
    // x = y − Dᵀz with the Dᵀz last computed.
    void writeTrend(T* x) const;

private:
    struct GapSums
    {
        T mu1 = 0, mu2 = 0, abs = 0, dyz = 0;
        double wv = 0;
        bool pivotsPositive = true;
    };
    struct DualityGap
    {
        T gap = 0;
        // A gap within it is zero as far as the arithmetic of the path can
        // tell (double precision: exact zero only).
        T resolution = 0;
    };
    struct Direction
    {
        T ratio = 2;   // the largest step keeping μ1, μ2 positive, or 2
        T resNorm = 0; // ‖res‖ at the start of the pass
        bool finite = true;
    };

    GapSums gapAndNewtonSystem();
    DualityGap dualityGap(const GapSums& sums) const;
    Direction newtonDirection(T invT);
    void lineSearch(const Direction& direction, T invT);
    template <bool Constrain>
    bool move(T step);
    bool place(T step);
    bool trialAccepted(const Direction& direction, T invT);

    const Parameters<T> m_p;
    const Index m_n;
    const Index m_m;
    const T* m_y;

    std::unique_ptr<T[]> m_vectors;
    std::unique_ptr<double[]> m_doubles;
    T* dy = nullptr;
    T* z = nullptr;
    T* mu1 = nullptr;
    T* mu2 = nullptr;
    T* f1 = nullptr;
    T* f2 = nullptr;
    T* rf1 = nullptr; // 1/f1
    T* rf2 = nullptr; // 1/f2
    T* y0 = nullptr;  // L⁻¹r0
    T* yh = nullptr;  // L⁻¹h
    T* dz = nullptr;
    T* dmu1 = nullptr;
    T* dmu2 = nullptr;
    T* ddtz = nullptr;
    T* ne = nullptr; // l(j+1, j) of the Newton factor
    T* ng = nullptr; // 1/l(j, j) of the Newton factor
    T* z0 = nullptr; // the start of a pass, for the single-precision line search
    T* mu10 = nullptr;
    T* mu20 = nullptr;
    T* dtz = nullptr;      // n entries
    T* partials = nullptr; // the sums of the blocks of a backward sweep, four per block
    double* gapE = nullptr;
    double* gapG = nullptr;

    T m_s = T(1);        // step length
    T m_dtzNorm2 = T(0); // ‖Dᵀz‖² of the Dᵀz last computed
};

template <typename T>
bool Solver<T>::allocate()
{
    const Index m = m_m;
    enum { Dy, Z, Mu1, Mu2, F1, F2, Rf1, Rf2, Y0, Yh, Dz, Dmu1, Dmu2, DDTz, Ne, Ng, Z0, Mu10, Mu20, AllVectors };
    constexpr int VectorCount = Single ? AllVectors : Z0;
    enum { GapE, GapG, DoubleCount };
    const Index stride = m + 2 * Pad;

    m_vectors.reset(new (std::nothrow) T[VectorCount * stride + m_n + 2 * Pad + 4 * (m / Block + 1)]());
    m_doubles.reset(new (std::nothrow) double[DoubleCount * stride]());
    if (!m_vectors || !m_doubles)
        return false;

    auto vec = [&](int k) { return m_vectors.get() + k * stride + Pad; };
    dy = vec(Dy);
    z = vec(Z);
    mu1 = vec(Mu1);
    mu2 = vec(Mu2);
    f1 = vec(F1);
    f2 = vec(F2);
    rf1 = vec(Rf1);
    rf2 = vec(Rf2);
    y0 = vec(Y0);
    yh = vec(Yh);
    dz = vec(Dz);
    dmu1 = vec(Dmu1);
    dmu2 = vec(Dmu2);
    ddtz = vec(DDTz);
    ne = vec(Ne);
    ng = vec(Ng);
    if (Single) {
        z0 = vec(Z0);
        mu10 = vec(Mu10);
        mu20 = vec(Mu20);
    }
    dtz = m_vectors.get() + VectorCount * stride + Pad;
    partials = dtz + m_n + Pad;
    gapE = m_doubles.get() + GapE * stride + Pad;
    gapG = m_doubles.get() + GapG * stride + Pad;
    return true;
}

// The forward sweep of a pass: the sums of the duality gap with its
// substitution, the Newton matrix and its factorization, and the forward
// substitution of the Newton right-hand side.
template <typename T>
typename Solver<T>::GapSums Solver<T>::gapAndNewtonSystem()
{
    const Index m = m_m;
    const T* __restrict const dy = this->dy;
    const T* __restrict const z = this->z;
    const T* __restrict const mu1 = this->mu1;
    const T* __restrict const mu2 = this->mu2;
    const T* __restrict const f1 = this->f1;
    const T* __restrict const f2 = this->f2;
    const T* __restrict const ddtz = this->ddtz;
    T* __restrict const rf1 = this->rf1;
    T* __restrict const rf2 = this->rf2;
    T* __restrict const ne = this->ne;
    T* __restrict const ng = this->ng;
    T* __restrict const y0 = this->y0;
    T* __restrict const yh = this->yh;

    GapSums sums;
    GapSubstitution gapSystem{gapE, gapG};
    NewtonFactorization factorization;
    ForwardSubstitution<T> forward;
    for (Index b = 0; b < m; b += Block) {
        T bMu1 = 0, bMu2 = 0, bAbs = 0, bDyz = 0;
        const Index end = std::min(b + Block, m);
        for (Index j = b; j < end; ++j) {
            const T m1 = mu1[j];
            const T m2 = mu2[j];
            const T dyj = dy[j];
            const T ra = T(1) / f1[j];
            const T rc = T(1) / f2[j];
            rf1[j] = ra;
            rf2[j] = rc;
            const T r0j = dyj - ddtz[j]; // Dy − DDᵀz

            // The gap: its sums and w = Dy − (μ1 − μ2) into its system.
            bMu1 += m1;
            bMu2 += m2;
            bAbs += std::abs(r0j);
            bDyz += dyj * z[j];
            gapSystem.step(j, double(dyj - (m1 - m2)));

            // Column j of the Newton matrix, DDᵀ − diag(μ1/f1 + μ2/f2), factorized.
            double below, inverse;
            factorization.step(6.0 - double(m1 * ra) - double(m2 * rc), below, inverse);
            const T te = T(below);
            const T tg = T(inverse);
            ne[j] = te;
            ng[j] = tg;

            // The right-hand side r0 + (1/t)·h with h = 1/f1 − 1/f2.
            forward.step(r0j, ra - rc, te, tg, y0[j], yh[j]);
        }
        sums.mu1 += bMu1;
        sums.mu2 += bMu2;
        sums.abs += bAbs;
        sums.dyz += bDyz;
    }
    sums.wv = gapSystem.sum;
    sums.pivotsPositive = factorization.pivotsPositive;
    return sums;
}

// pobj1 = ½·wᵀv + λ·(Σμ1 + Σμ2), pobj2 = ½·‖Dᵀz‖² + λ·Σ|Dy − DDᵀz|,
// dobj = −½·‖Dᵀz‖² + (Dy)ᵀz; the gap is the smaller pobj minus dobj.
template <typename T>
typename Solver<T>::DualityGap Solver<T>::dualityGap(const GapSums& sums) const
{
    DualityGap result;
    const T lambda = m_p.lambda;
    if constexpr (Single) {
        const double lam = double(lambda);
        const double mu1Term = lam * (double(sums.mu1) + double(sums.mu2));
        const double normTerm = 0.5 * double(m_dtzNorm2);
        const double absTerm = lam * double(sums.abs);
        const T pobj1 = T(0.5 * sums.wv + mu1Term);
        const T pobj2 = T(normTerm + absTerm);
        const T dobj = T(-normTerm + double(sums.dyz));
        result.gap = std::min(pobj1, pobj2) - dobj;
        // The gap is a small difference of float sums of m terms, each
        // summed in blocks: the rounding errors of a sum wander like
        // √Block within a block and √(m/Block) across the blocks, each
        // step rounding by at most half a unit of the magnitude of the
        // terms (ε for both objectives). On long inputs this exceeds the
        // tolerance, which the float gap can then never resolve: it
        // stalls a few units of the last place of the objectives above
        // zero, and without this stop the passes would run to the limit
        // without improving the point.
        const double terms = (pobj1 <= pobj2 ? 0.5 * sums.wv + mu1Term : normTerm + absTerm) + normTerm
                             + std::abs(double(sums.dyz));
        const double walk = std::sqrt(double(Block)) + std::sqrt(double(m_m) / double(Block));
        result.resolution = T(double(std::numeric_limits<float>::epsilon()) * walk * terms);
    } else {
        const T pobj1 = 0.5 * sums.wv + lambda * (sums.mu1 + sums.mu2);
        const T pobj2 = 0.5 * m_dtzNorm2 + lambda * sums.abs;
        const T dobj = -0.5 * m_dtzNorm2 + sums.dyz;
        result.gap = std::min(pobj1, pobj2) - dobj;
    }
    return result;
}

// The backward sweep of a pass: dz by back substitution, dμ1 and dμ2, the
// residual norm at the start of the pass and the step bound.
//
// The back substitution runs block by block from the end, and the
// element-wise part of each block right after it, while its dz is in the
// cache. The sums of a block, chains of additions, run in the loop of the
// back substitution of the block before it, so that the processor overlaps
// the two chains. The sums of the blocks are added up from the front
// afterwards, in the order of a forward sweep.
template <typename T>
typename Solver<T>::Direction Solver<T>::newtonDirection(T invT)
{
    const Index m = m_m;
    const T* __restrict const dy = this->dy;
    const T* __restrict const mu1 = this->mu1;
    const T* __restrict const mu2 = this->mu2;
    const T* __restrict const f1 = this->f1;
    const T* __restrict const f2 = this->f2;
    const T* __restrict const rf1 = this->rf1;
    const T* __restrict const rf2 = this->rf2;
    const T* __restrict const ddtz = this->ddtz;
    const T* __restrict const ne = this->ne;
    const T* __restrict const ng = this->ng;
    const T* __restrict const y0 = this->y0;
    const T* __restrict const yh = this->yh;
    T* __restrict const dz = this->dz;
    T* __restrict const dmu1 = this->dmu1;
    T* __restrict const dmu2 = this->dmu2;
    T* __restrict const partials = this->partials;
    const T minusInvT = -invT;

    Direction direction;
    const Index lastBlock = (m - 1) / Block;
    BackSubstitution<T> back;
    auto backStep = [&](Index i) { dz[i] = back.step(y0[i] + invT * yh[i], ne[i], ng[i]); };
    // Residual: rz = DDᵀz − w and the two centrality terms −1/t − μ·f.
    T bRz = 0, bC1 = 0, bC2 = 0, bDz = 0;
    auto sumStep = [&](Index j) {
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
                backStep(i);
        } else {
            const Index next = b + Block;
            const Index nextLength = std::min(Block, m - next);
            const Index length = bi >= 0 ? end - b : 0;
            const Index common = std::min(length, nextLength);
            for (Index k = 0; k < common; ++k) {
                backStep(end - 1 - k);
                sumStep(next + k);
            }
            for (Index k = common; k < length; ++k)
                backStep(end - 1 - k);
            for (Index k = common; k < nextLength; ++k)
                sumStep(next + k);
            partials[4 * (bi + 1)] = bRz;
            partials[4 * (bi + 1) + 1] = bC1;
            partials[4 * (bi + 1) + 2] = bC2;
            partials[4 * (bi + 1) + 3] = bDz;
            bRz = bC1 = bC2 = bDz = 0;
        }
        if (bi < 0)
            break;
        // dμ and the step bound of the block: the least −μ/dμ over the
        // decreasing entries (a minimum, so the order does not matter). The
        // quotients are formed for every entry, with a divisor of −1 where
        // the entry does not decrease, so that the loop vectorizes.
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
        // The minimum in lanes, which vectorizes (a < b ? a : b is the
        // processor's minimum); a short block is padded with 2.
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
            if (lowest[l] < direction.ratio)
                direction.ratio = lowest[l];
    }
    T sumRz = 0, sumC1 = 0, sumC2 = 0, sumDz = 0;
    for (Index bi = 0; bi <= lastBlock; ++bi) {
        sumRz += partials[4 * bi];
        sumC1 += partials[4 * bi + 1];
        sumC2 += partials[4 * bi + 2];
        sumDz += partials[4 * bi + 3];
    }
    direction.finite = std::isfinite(sumDz);
    direction.resNorm = std::sqrt(sumRz + sumC1 + sumC2);
    return direction;
}

// Moves the point by step·(dz, dμ1, dμ2) (double precision: the line search
// backs off step by step) and, when asked, computes the constraint values of
// the new point; returns whether they are all ≤ 0 (false when not asked).
template <typename T>
template <bool Constrain>
bool Solver<T>::move(T step)
{
    const T lambda = m_p.lambda;
    T* __restrict const z = this->z;
    T* __restrict const mu1 = this->mu1;
    T* __restrict const mu2 = this->mu2;
    T* __restrict const f1 = this->f1;
    T* __restrict const f2 = this->f2;
    const T* __restrict const dz = this->dz;
    const T* __restrict const dmu1 = this->dmu1;
    const T* __restrict const dmu2 = this->dmu2;
    bool outside = false;
    for (Index i = 0; i < m_m; ++i) {
        const T zi = z[i] + step * dz[i];
        z[i] = zi;
        mu1[i] += step * dmu1[i];
        mu2[i] += step * dmu2[i];
        if constexpr (Constrain) {
            const T a = zi - lambda;
            const T b = -zi - lambda;
            f1[i] = a;
            f2[i] = b;
            outside |= (a > 0) | (b > 0);
        }
    }
    return Constrain && !outside;
}

// Single precision: every trial point is the pass's start plus step·(dz,
// dμ1, dμ2), rounded once, with its constraint values; returns whether the
// point is strictly inside. Near the end of the passes the barrier keeps dual
// entries within a few units of the last place of ±λ. Backing off step by
// step from a trial that rounded onto the bound subtracts less than half a
// unit each time and never leaves it again, so every later trial of the pass
// would fail; and a dual entry on the bound (constraint value exactly 0)
// would give the next Newton matrix an infinite entry.
template <typename T>
bool Solver<T>::place(T step)
{
    const T lambda = m_p.lambda;
    T* __restrict const z = this->z;
    T* __restrict const mu1 = this->mu1;
    T* __restrict const mu2 = this->mu2;
    T* __restrict const f1 = this->f1;
    T* __restrict const f2 = this->f2;
    const T* __restrict const z0 = this->z0;
    const T* __restrict const mu10 = this->mu10;
    const T* __restrict const mu20 = this->mu20;
    const T* __restrict const dz = this->dz;
    const T* __restrict const dmu1 = this->dmu1;
    const T* __restrict const dmu2 = this->dmu2;
    bool outside = false;
    for (Index i = 0; i < m_m; ++i) {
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
}

// One trial of the line search at a point inside the bounds: Dᵀz and DDᵀz of
// the point, its residual norm, and the sufficient-decrease test. Dᵀz and
// DDᵀz run in one sweep: a block of DDᵀz follows as soon as the entries of
// Dᵀz it reads are there.
template <typename T>
bool Solver<T>::trialAccepted(const Direction& direction, T invT)
{
    const Index n = m_n;
    const Index m = m_m;
    const T* __restrict const z = this->z;
    const T* __restrict const dy = this->dy;
    const T* __restrict const mu1 = this->mu1;
    const T* __restrict const mu2 = this->mu2;
    const T* __restrict const f1 = this->f1;
    const T* __restrict const f2 = this->f2;
    T* __restrict const dtz = this->dtz;
    T* __restrict const ddtz = this->ddtz;
    const T minusInvT = -invT;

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
    m_dtzNorm2 = norm2;
    const T newNorm = std::sqrt(sumR + sumA + sumB);
    if constexpr (Single)
        return double(newNorm) <= (1.0 - double(m_p.alpha * m_s)) * double(direction.resNorm);
    else
        return newNorm <= (1.0 - m_p.alpha * m_s) * direction.resNorm;
}

// The step length and the backtracking line search.
template <typename T>
void Solver<T>::lineSearch(const Direction& direction, T invT)
{
    const Index m = m_m;
    if (0.99 * double(direction.ratio) < 1.0)
        m_s = T(0.99 * double(direction.ratio));
    else
        m_s = T(1);

    const int trials = m_p.maxLineSearchIterations;
    bool inside;
    if constexpr (Single) {
        std::copy(z, z + m, z0);
        std::copy(mu1, mu1 + m, mu10);
        std::copy(mu2, mu2 + m, mu20);
        inside = place(m_s);
    } else {
        inside = trials > 0 ? move<true>(m_s) : move<false>(m_s);
    }
    bool accepted = false;
    for (int trial = 0; trial < trials; ++trial) {
        if (inside) {
            accepted = trialAccepted(direction, invT);
            if (accepted)
                break;
        }
        if constexpr (Single) {
            m_s = m_p.beta * m_s;
            inside = place(m_s);
        } else {
            const T backOff = T(double(m_s) * (1.0 - double(m_p.beta)));
            inside = trial + 1 < trials ? move<true>(-backOff) : move<false>(-backOff);
            m_s = m_p.beta * m_s;
        }
    }
    if constexpr (Single) {
        // No trial was accepted and the backed-off point is not strictly
        // inside: the pass ends where it started.
        if (!accepted && !inside) {
            const T lambda = m_p.lambda;
            std::copy(z0, z0 + m, z);
            std::copy(mu10, mu10 + m, mu1);
            std::copy(mu20, mu20 + m, mu2);
            for (Index i = 0; i < m; ++i) {
                f1[i] = z[i] - lambda;
                f2[i] = -z[i] - lambda;
            }
        }
    }
}

template <typename T>
Outcome<T> Solver<T>::solve(bool* brokeDown)
{
    const Index m = m_m;
    const T* y = m_y;
    const T lambda = m_p.lambda;
    *brokeDown = false;

    // The factor of DDᵀ, once per call; it gives the duality gap of every pass.
    factorDifferenceMatrix(gapE, gapG, m);

    for (Index i = 0; i < m; ++i) {
        dy[i] = y[i] - T(2) * y[i + 1] + y[i + 2];
        mu1[i] = T(1);
        mu2[i] = T(1);
        f1[i] = -lambda;
        f2[i] = -lambda;
    }

    Outcome<T> outcome;
    T t = T(-1);
    m_s = T(1);
    T previousGap = std::numeric_limits<T>::infinity();
    int stalledPasses = 0; // passes in a row whose gap did not decrease

    for (long long k = 0; m_p.maxIterations >= 0; ++k) {
        const GapSums sums = gapAndNewtonSystem();
        const DualityGap gap = dualityGap(sums);
        if (!std::isfinite(gap.gap)) {
            *brokeDown = true;
            outcome.passes = int(k);
            break;
        }
        outcome.gap = gap.gap;
        outcome.measured = true;
        // A gap within the resolution that has not decreased for two passes
        // has reached what the arithmetic can tell (a gap of a few units of
        // the last place may repeat once while the point still improves): it
        // counts as zero and meets a tolerance of zero or more. (A negative
        // tolerance asks for the pass limit.)
        stalledPasses = gap.gap >= previousGap ? stalledPasses + 1 : 0;
        previousGap = gap.gap;
        const bool resolved = std::abs(gap.gap) <= gap.resolution && stalledPasses >= 2 && m_p.tolerance >= 0;
        if (gap.gap <= m_p.tolerance || resolved) {
            outcome.passes = int(k);
            break;
        }
        if (!sums.pivotsPositive) {
            *brokeDown = true;
            outcome.passes = int(k);
            break;
        }

        // The barrier parameter.
        if (double(m_s) >= 0.2) {
            if constexpr (Single)
                t = std::max(T(2 * m) * m_p.mu / gap.gap, T(1.2) * t);
            else
                t = std::max(2.0 * double(m) * m_p.mu / gap.gap, 1.2 * t);
        }
        const T invT = T(1) / t;

        const Direction direction = newtonDirection(invT);
        if (!direction.finite) {
            *brokeDown = true;
            outcome.passes = int(k);
            break;
        }
        lineSearch(direction, invT);

        if (k + 1 > m_p.maxIterations) {
            outcome.passes = m_p.maxIterations;
            break;
        }
    }
    return outcome;
}

template <typename T>
double Solver<T>::excessBound() const
{
    // P(x) = ½·‖y − x‖² + λ·‖Dx‖₁ for the x that writeTrend writes, and
    // D(z) = −½·‖Dᵀz‖² + (Dy)ᵀz with Dᵀz and Dy in double: z lies inside
    // the bounds, so D(z) is at most the optimum and P(x) − D(z) at least the
    // excess of x. The rounding of x to the precision of the samples alone
    // adds about λ·n units of their last place, which no gap formed from the
    // float vectors of the passes can see.
    const double lambda = double(m_p.lambda);
    const T* y = m_y;
    double fit = 0, variation = 0, norm2 = 0, dyz = 0;
    double x2 = 0, x1 = 0;
    for (Index i = 0; i < m_n; ++i) {
        const T xt = y[i] - dtz[i];
        const double x = double(xt);
        const double r = double(y[i]) - x;
        fit += r * r;
        if (i >= 2)
            variation += std::abs(x2 - 2.0 * x1 + x);
        x2 = x1;
        x1 = x;
        const double d = double(z[i - 2]) - 2.0 * double(z[i - 1]) + double(z[i]);
        norm2 += d * d;
    }
    for (Index i = 0; i < m_m; ++i)
        dyz += (double(y[i]) - 2.0 * double(y[i + 1]) + double(y[i + 2])) * double(z[i]);
    return (0.5 * fit + lambda * variation) - (-0.5 * norm2 + dyz);
}

template <typename T>
void Solver<T>::writeTrend(T* x) const
{
    for (Index i = 0; i < m_n; ++i)
        x[i] = m_y[i] - dtz[i];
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

    Solver<T> solver(p, n, y);
    if (!solver.allocate()) {
        CLOG(ERROR, "core-trend") << "FAILED to filter" << n << "samples: out of memory; samples copied unchanged";
        if (x != y)
            std::memmove(x, y, sizeof(T) * size_t(n));
        return;
    }
    bool brokeDown = false;
    const Outcome<T> outcome = solver.solve(&brokeDown);
    // The single-precision gap of the passes is formed from float sums of
    // the float vectors, and the trend written is rounded to float once
    // more: it may lie further above the optimum than that gap says. The gap
    // reported is the larger of it and a bound of the written trend's excess
    // computed in double (before the trend is written: x may be y).
    double gap = double(outcome.gap);
    if (std::is_same<T, float>::value && outcome.measured) {
        const double bound = solver.excessBound();
        if (std::isfinite(bound))
            gap = std::max(gap, bound);
    }
    solver.writeTrend(x);
    if (brokeDown)
        CLOG(WARNING, "core-trend") << "FAILED to filter" << n << "samples: non-finite values at pass" << outcome.passes
                                    << "; the trend of the last finite point is kept";
    CLOG(DEBUG, "core-trend") << " runtime ms =" << clock.elapsed() << " iters =" << outcome.passes << " gap ="
                              << QString::number(gap, 'g', std::is_same<T, float>::value ? 9 : 17);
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
