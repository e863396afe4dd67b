#pragma once
// Thread: any; pure functions of their arguments.
//
// The l1 trend filter's method written plainly, one step after another, in
// double precision: the reference that the trend filter's test compares its
// passes with and that its benchmark times it against. Every vector
// operation is a plain loop over the whole vector and the work storage is
// allocated per call; nothing here is tuned. The step numbers below are
// those that TrendFilter.h maps to the functions of the filter.
//
// Both pentadiagonal systems of a pass (DDᵀ for the duality gap, the Newton
// matrix) go through a banded solver given as a type:
//   bool factorize(std::vector<double>& band, int m)   in place, in the
//        triple layout of TrendFilter.h; false for a pivot that is not
//        positive;
//   void solve(const std::vector<double>& band, std::vector<double>& b, int m)
//        b := A⁻¹·b with the factor of factorize().
// PlainCholesky uses the filter's public Cholesky routines; the benchmark
// brings one on LAPACK.

#include "corvane/lib/trend/TrendFilter.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace TrendReference {

struct Parameters
{
    double lambda;
    double alpha;
    double beta;
    double mu;
    int maxIterations;
    int maxLineSearchIterations;
    double tolerance;

    /// The double-precision set of @p filter.
    static Parameters of(const TrendFilter& filter)
    {
        return {filter.lambda, filter.alpha, filter.beta, filter.mu, filter.maxIterations,
                filter.maxLineSearchIterations, filter.tolerance};
    }
};

struct Outcome
{
    int passes = 0;      // the pass count the filter's exit line reports
    int newtonSteps = 0; // Newton directions computed
    double gap = 0;      // the last duality gap (0 when no pass ran)
    bool failed = false; // a factorization met a pivot that is not positive
};

/// The banded Cholesky factorization and the two substitutions of the
/// filter's public interface.
struct PlainCholesky
{
    TrendFilter routines;

    bool factorize(std::vector<double>& band, int m) const
    {
        routines.choleskyFactorization(band.data(), m, 2);
        for (int j = 0; j < m; ++j) {
            if (!(band[3 * size_t(j)] > 0)) // NaN from the first bad pivot on
                return false;
        }
        return true;
    }

    void solve(const std::vector<double>& band, std::vector<double>& b, int m) const
    {
        routines.forwardSubstitute(band.data(), b.data(), b.data(), m);
        routines.backSubstitute(band.data(), b.data(), b.data(), m);
    }
};

/**
 * Runs the method on the @p n samples @p y (n ≥ 4) and writes the trend to
 * @p x: the passes stop on the gap reaching the tolerance or after
 * maxIterations + 1 passes, as the filter's do (without the filter's rule
 * for a gap that has stalled at the resolution of its arithmetic; a
 * negative tolerance runs every pass in both).
 */
template <typename Banded = PlainCholesky>
Outcome run(int n, const double* y, double* x, const Parameters& p, const Banded& banded = Banded())
{
    Outcome outcome;
    const int m = n - 2;
    const size_t um = size_t(m);
    const double lambda = p.lambda;

    // Step 2: DDᵀ, factorized once for the gap of every pass.
    std::vector<double> ddt(3 * um);
    for (size_t j = 0; j < um; ++j) {
        ddt[3 * j] = 6;
        ddt[3 * j + 1] = -4;
        ddt[3 * j + 2] = 1;
    }
    if (!banded.factorize(ddt, m)) {
        outcome.failed = true;
        std::copy(y, y + n, x);
        return outcome;
    }

    // Step 3.
    std::vector<double> dy(um), z(um, 0.0), mu1(um, 1.0), mu2(um, 1.0);
    std::vector<double> f1(um, -lambda), f2(um, -lambda);
    std::vector<double> dtz(size_t(n), 0.0), ddtz(um, 0.0);
    std::vector<double> w(um), v(um), rz(um), newton(3 * um), dz(um), dmu1(um), dmu2(um);
    for (int i = 0; i < m; ++i)
        dy[i] = y[i] - 2 * y[i + 1] + y[i + 2];
    // (Dᵀz)(i) = z(i) − 2·z(i−1) + z(i−2), the entries of z outside 0 … m−1
    // being zero.
    const auto computeDtz = [&] {
        dtz[0] = z[0];
        dtz[1] = z[1] - 2 * z[0];
        for (int i = 2; i < m; ++i)
            dtz[i] = z[i - 2] - 2 * z[i - 1] + z[i];
        dtz[m] = z[m - 2] - 2 * z[m - 1];
        dtz[m + 1] = z[m - 1];
        for (int i = 0; i < m; ++i)
            ddtz[i] = dtz[i] - 2 * dtz[i + 1] + dtz[i + 2];
    };
    const auto residualNorm = [&](double invT) {
        double sum = 0;
        for (int i = 0; i < m; ++i) {
            const double r = ddtz[i] - dy[i] + mu1[i] - mu2[i];
            const double c1 = -invT - mu1[i] * f1[i];
            const double c2 = -invT - mu2[i] * f2[i];
            sum += r * r + c1 * c1 + c2 * c2;
        }
        return std::sqrt(sum);
    };

    // Step 4.
    double t = -1, s = 1;
    for (int k = 0; p.maxIterations >= 0; ++k) {
        // Step 5: the duality gap.
        double sumMu = 0, sumAbs = 0, dyz = 0, norm2 = 0;
        for (int i = 0; i < m; ++i) {
            w[i] = dy[i] - (mu1[i] - mu2[i]);
            sumMu += mu1[i] + mu2[i];
            sumAbs += std::abs(dy[i] - ddtz[i]);
            dyz += dy[i] * z[i];
        }
        for (int i = 0; i < n; ++i)
            norm2 += dtz[i] * dtz[i];
        v = w;
        banded.solve(ddt, v, m);
        double wv = 0;
        for (int i = 0; i < m; ++i)
            wv += w[i] * v[i];
        const double pobj = std::min(0.5 * wv + lambda * sumMu, 0.5 * norm2 + lambda * sumAbs);
        const double dobj = -0.5 * norm2 + dyz;
        outcome.gap = pobj - dobj;
        if (outcome.gap <= p.tolerance) {
            outcome.passes = k;
            break;
        }

        // Step 6: the Newton step.
        if (s >= 0.2)
            t = std::max(2.0 * m * p.mu / outcome.gap, 1.2 * t);
        const double invT = 1 / t;
        for (int i = 0; i < m; ++i) {
            rz[i] = ddtz[i] - w[i];
            newton[3 * size_t(i)] = 6 - mu1[i] / f1[i] - mu2[i] / f2[i];
            newton[3 * size_t(i) + 1] = -4;
            newton[3 * size_t(i) + 2] = 1;
            dz[i] = dy[i] - ddtz[i] + invT / f1[i] - invT / f2[i];
        }
        if (!banded.factorize(newton, m)) {
            outcome.failed = true;
            outcome.passes = k;
            break;
        }
        banded.solve(newton, dz, m);
        ++outcome.newtonSteps;
        double resNorm2 = 0;
        for (int i = 0; i < m; ++i) {
            dmu1[i] = -(mu1[i] + (invT + dz[i] * mu1[i]) / f1[i]);
            dmu2[i] = -(mu2[i] + (invT - dz[i] * mu2[i]) / f2[i]);
            const double c1 = -invT - mu1[i] * f1[i];
            const double c2 = -invT - mu2[i] * f2[i];
            resNorm2 += rz[i] * rz[i] + c1 * c1 + c2 * c2;
        }
        const double resNorm = std::sqrt(resNorm2);

        // Step 7: the step length and the backtracking line search.
        double ratio = 2;
        for (int i = 0; i < m; ++i) {
            if (dmu1[i] < 0 && -mu1[i] / dmu1[i] < ratio)
                ratio = -mu1[i] / dmu1[i];
            if (dmu2[i] < 0 && -mu2[i] / dmu2[i] < ratio)
                ratio = -mu2[i] / dmu2[i];
        }
        s = 0.99 * ratio < 1 ? 0.99 * ratio : 1;
        for (int i = 0; i < m; ++i) {
            z[i] += s * dz[i];
            mu1[i] += s * dmu1[i];
            mu2[i] += s * dmu2[i];
        }
        for (int trial = 0; trial < p.maxLineSearchIterations; ++trial) {
            bool inside = true;
            for (int i = 0; i < m; ++i) {
                f1[i] = z[i] - lambda;
                f2[i] = -z[i] - lambda;
                inside = inside && f1[i] <= 0 && f2[i] <= 0;
            }
            if (inside) {
                computeDtz();
                if (residualNorm(invT) <= (1 - p.alpha * s) * resNorm)
                    break;
            }
            const double back = s * (1 - p.beta);
            for (int i = 0; i < m; ++i) {
                z[i] -= back * dz[i];
                mu1[i] -= back * dmu1[i];
                mu2[i] -= back * dmu2[i];
            }
            s *= p.beta;
        }

        // Step 8.
        if (k + 1 > p.maxIterations) {
            outcome.passes = p.maxIterations;
            break;
        }
    }

    // Step 9.
    for (int i = 0; i < n; ++i)
        x[i] = y[i] - dtz[i];
    return outcome;
}

} // namespace TrendReference
