#pragma once
// The baseline of bench_trendfilter: the trend filter's method as written
// plainly in tests/support/TrendReference.h, with LAPACK's banded Cholesky
// routines (dpbtrf, dpbtrs) for both pentadiagonal systems of a pass.

#include "tests/support/TrendReference.h"

#include <vector>

extern "C" {
// LAPACK (Fortran calling convention: arguments by address, the lengths of
// character arguments appended).
void dpbtrf_(const char* uplo, const int* n, const int* kd, double* ab, const int* ldab, int* info, size_t uploLength);
void dpbtrs_(const char* uplo, const int* n, const int* kd, const int* nrhs, const double* ab, const int* ldab,
             double* b, const int* ldb, int* info, size_t uploLength);
}

namespace TrendBench {

/// LAPACK's lower band storage with two subdiagonals is the filter's triple
/// layout.
struct LapackBanded
{
    bool factorize(std::vector<double>& band, int m) const
    {
        const int kd = 2, ldab = 3;
        int info = 0;
        dpbtrf_("L", &m, &kd, band.data(), &ldab, &info, 1);
        return info == 0;
    }

    void solve(const std::vector<double>& band, std::vector<double>& b, int m) const
    {
        const int kd = 2, ldab = 3, one = 1;
        int info = 0;
        dpbtrs_("L", &m, &kd, &one, band.data(), &ldab, b.data(), &m, &info, 1);
    }
};

} // namespace TrendBench
