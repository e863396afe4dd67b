#pragma once
// The l1 trend filter as the published primal-dual interior-point method
// writes it, in double precision, with LAPACK's banded Cholesky routines
// (dpbtrf, dpbtrs) for both pentadiagonal systems of a pass: the baseline
// that bench_trendfilter times the filter against. Every vector operation is
// a plain loop; work storage is allocated per call, as the method's reference
// code does.

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

extern "C" {
// LAPACK (Fortran calling convention: arguments by address, the lengths of
// character arguments appended).
void dpbtrf_(const char* uplo, const int* n, const int* kd, double* ab, const int* ldab, int* info, size_t uploLength);
void dpbtrs_(const char* uplo, const int* n, const int* kd, const int* nrhs, const double* ab, const int* ldab,
             double* b, const int* ldb, int* info, size_t uploLength);
}

namespace TrendBench {

struct LapackOutcome
{
    int passes = 0;     // the reported pass count, as the filter's exit line
    int newtonSteps = 0; // Newton directions computed
    double gap = 0;
    bool failed = false; // a factorization reported a non-positive pivot
};

/**
 * Runs the method on the @p n samples @p y (n ≥ 4) with the parameters of
 * the filter's double-precision path and writes the trend to @p x.
 */
inline LapackOutcome lapackTrendFilter(int n, const double* y, double* x, double lambda, double alpha, double beta,
                                       double mu, int maxIterations, int maxLineSearchIterations, double tolerance)
{
    LapackOutcome outcome;
    const int m = n - 2;
    const int kd = 2, ldab = 3, one = 1;
    int info = 0;

    // The lower band of DDᵀ by columns (LAPACK's 'L' storage is the filter's
    // triple layout), factorized once.
    std::vector<double> ddt(3 * size_t(m));
    for (int j = 0; j < m; ++j) {
        ddt[3 * j] = 6;
        ddt[3 * j + 1] = -4;
        ddt[3 * j + 2] = 1;
    }
    dpbtrf_("L", &m, &kd, ddt.data(), &ldab, &info, 1);
    if (info != 0) {
        outcome.failed = true;
        return outcome;
    }

    const size_t um = size_t(m);
    std::vector<double> dy(um), z(um, 0.0), mu1(um, 1.0), mu2(um, 1.0);
    std::vector<double> f1(um, -lambda), f2(um, -lambda);
    std::vector<double> dtz(size_t(n), 0.0), ddtz(um, 0.0);
    std::vector<double> w(um), v(um), rz(um), s(3 * um), dz(um);
    std::vector<double> dmu1(um), dmu2(um);
    for (int i = 0; i < m; ++i)
        dy[i] = y[i] - 2 * y[i + 1] + y[i + 2];

    auto computeDtz = [&] {
        dtz[0] = z[0];
        dtz[1] = z[1] - 2 * z[0];
        for (int i = 2; i < m; ++i)
            dtz[i] = z[i - 2] - 2 * z[i - 1] + z[i];
        dtz[m] = z[m - 2] - 2 * z[m - 1];
        dtz[m + 1] = z[m - 1];
        for (int i = 0; i < m; ++i)
            ddtz[i] = dtz[i] - 2 * dtz[i + 1] + dtz[i + 2];
    };

    double t = -1, step = 1;
    for (int k = 0; maxIterations >= 0; ++k) {
        // The duality gap.
        double sumMu = 0, sumAbs = 0, dyz = 0, norm2 = 0;
        for (int i = 0; i < m; ++i) {
            w[i] = dy[i] - (mu1[i] - mu2[i]);
            v[i] = w[i];
            sumMu += mu1[i] + mu2[i];
            sumAbs += std::abs(dy[i] - ddtz[i]);
            dyz += dy[i] * z[i];
        }
        for (int i = 0; i < n; ++i)
            norm2 += dtz[i] * dtz[i];
        dpbtrs_("L", &m, &kd, &one, ddt.data(), &ldab, v.data(), &m, &info, 1);
        double wv = 0;
        for (int i = 0; i < m; ++i)
            wv += w[i] * v[i];
        const double pobj1 = 0.5 * wv + lambda * sumMu;
        const double pobj2 = 0.5 * norm2 + lambda * sumAbs;
        const double dobj = -0.5 * norm2 + dyz;
        outcome.gap = std::min(pobj1, pobj2) - dobj;
        if (outcome.gap <= tolerance) {
            outcome.passes = k;
            break;
        }

        // The Newton step.
        if (step >= 0.2)
            t = std::max(2.0 * m * mu / outcome.gap, 1.2 * t);
        const double invT = 1 / t;
        for (int i = 0; i < m; ++i) {
            rz[i] = ddtz[i] - w[i];
            s[3 * i] = 6 - mu1[i] / f1[i] - mu2[i] / f2[i];
            s[3 * i + 1] = -4;
            s[3 * i + 2] = 1;
            dz[i] = dy[i] - ddtz[i] + invT / f1[i] - invT / f2[i];
        }
        dpbtrf_("L", &m, &kd, s.data(), &ldab, &info, 1);
        if (info != 0) {
            outcome.failed = true;
            outcome.passes = k;
            break;
        }
        dpbtrs_("L", &m, &kd, &one, s.data(), &ldab, dz.data(), &m, &info, 1);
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

        // The step length and the backtracking line search.
        double ratio = 2;
        for (int i = 0; i < m; ++i) {
            if (dmu1[i] < 0 && -mu1[i] / dmu1[i] < ratio)
                ratio = -mu1[i] / dmu1[i];
            if (dmu2[i] < 0 && -mu2[i] / dmu2[i] < ratio)
                ratio = -mu2[i] / dmu2[i];
        }
        step = 0.99 * ratio < 1 ? 0.99 * ratio : 1;
        for (int i = 0; i < m; ++i) {
            z[i] += step * dz[i];
            mu1[i] += step * dmu1[i];
            mu2[i] += step * dmu2[i];
        }
        for (int trial = 0; trial < maxLineSearchIterations; ++trial) {
            bool inside = true;
            for (int i = 0; i < m; ++i) {
                f1[i] = z[i] - lambda;
                f2[i] = -z[i] - lambda;
                inside = inside && f1[i] <= 0 && f2[i] <= 0;
            }
            if (inside) {
                computeDtz();
                double newNorm2 = 0;
                for (int i = 0; i < m; ++i) {
                    const double r = ddtz[i] - dy[i] + mu1[i] - mu2[i];
                    const double c1 = -invT - mu1[i] * f1[i];
                    const double c2 = -invT - mu2[i] * f2[i];
                    newNorm2 += r * r + c1 * c1 + c2 * c2;
                }
                if (std::sqrt(newNorm2) <= (1 - alpha * step) * resNorm)
                    break;
            }
            const double back = step * (1 - beta);
            for (int i = 0; i < m; ++i) {
                z[i] -= back * dz[i];
                mu1[i] -= back * dmu1[i];
                mu2[i] -= back * dmu2[i];
            }
            step *= beta;
        }
        if (k + 1 > maxIterations) {
            outcome.passes = maxIterations;
            break;
        }
    }
    for (int i = 0; i < n; ++i)
        x[i] = y[i] - dtz[i];
    return outcome;
}

} // namespace TrendBench
