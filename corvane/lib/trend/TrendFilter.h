#pragma once
// Thread: any; a plain value. Each thread keeps the work storage of its
// calls for the next one (the largest so far), freed when the thread ends.

#include "corvane/CorvaneExport.h"

/**
 * The l1 trend of a sampled signal: the sequence x closest to the input y in
 * the least-squares sense whose second differences are sparse,
 *
 *     minimise ½·‖y − x‖² + λ·‖Dx‖₁   (D the second-difference operator),
 *
 * so that x is piecewise linear with few breakpoints. The problem is solved
 * through its dual (a box-constrained quadratic programme) by a primal-dual
 * interior-point method with a backtracking line search; both linear systems
 * of a pass are pentadiagonal: the Newton system is solved by the
 * elimination of ldltSolve() below, run on the matrix's diagonal alone (the
 * entries below it are those of DDᵀ), the duality gap's system with the
 * factor of DDᵀ in closed form.
 *
 * The computation exists in single and in double precision, each with its
 * own parameter set below; the owner writes the members directly. λ is used
 * as given, in the units of the samples. Each call logs an entry and an exit
 * line at debug level on "core-trend"; the exit line reports the run time,
 * the number of passes and the last duality gap. In single precision the
 * passes stop on the gap of their float vectors, and the gap reported is at
 * least a bound, computed in double, of the excess of the trend as written
 * (rounded to float) over the optimum. When a pass meets a
 * non-finite value (non-finite samples, or a dual point rounded onto its
 * bound) the passes stop, a "FAILED" line is logged and the trend of the last
 * finite point is written. The single-precision line search places each trial
 * from the start of its pass and accepts only points strictly inside the
 * bounds, so its dual point never rounds onto them.
 *
 * Banded matrices are stored as m consecutive triples, one per column j:
 * A(j, j), A(j+1, j), A(j+2, j). The factor overwrites the matrix in the
 * same layout. The slots of the last column and the last slot of the one
 * before lie outside the matrix: they are written but never read.
 *
 * The method written plainly, one step after another, is
 * tests/support/TrendReference.h; the test compares the passes of filter()
 * with it and the benchmark times filter() against it. Its steps are done
 * here (TrendFilter.cpp and TrendFilterPasses.inc) by:
 *   1, 9      run(): the log lines and the clock; Passes::writeTrend()
 *   2         Passes::solve(): the factor of DDᵀ, in closed form
 *   3, 4, 8   Passes::solve(): the start point and the loop of passes
 *   5         Passes::dualityGap(), with gapTerms()
 *   6         Passes::newtonDirection(): newtonSystem(), solveFromBothEnds()
 *             and dualDirection()
 *   7         Passes::lineSearch(), with trial() and trialPoint()
 * The solver differs from the plain form in how it computes, not in what:
 * it factorizes with the L·D·Lᵀ recurrence of ldltSolve() from both ends
 * of the matrix at once, runs its sums in blocks of lanes and defers the
 * line search's back-offs; in double precision, after the same number of
 * passes, its trend agrees with the reference's to 1e-9. The public Cholesky factorization and
 * substitutions below are the method's plain banded routines: the reference
 * solves its systems with them, and the test checks them against a dense
 * elimination. filter() itself does not call them.
 *
 * On x86-64 the band routines and the passes are built twice, for the
 * baseline and for x86-64-v3 (AVX2 with fused multiply-add), and the wider
 * build runs where the processor has it (unless the environment variable
 * CORVANE_TREND_BUILD is "portable"); elsewhere one portable build runs.
 * Both builds give the same results to the last bit.
 */
class CORVANE_EXPORT TrendFilter
{
public:
    TrendFilter();

    // Double-precision path.
    double lambda;                ///< regularisation weight λ
    double alpha;                 ///< sufficient-decrease factor of the line search
    double beta;                  ///< back-off factor of the line search
    double mu;                    ///< barrier update factor
    int maxIterations;            ///< highest pass index (negative: no pass)
    int maxLineSearchIterations;  ///< line-search trials per pass
    double tolerance;             ///< duality-gap tolerance

    // Single-precision path.
    float lambdaF;
    float alphaF;
    float betaF;
    float muF;
    int maxIterationsF;
    int maxLineSearchIterationsF;
    float toleranceF;

    /**
     * Writes the trend of the @p n samples @p y to @p x (single precision:
     * float vectors, factorizations in double). Inputs of fewer than four
     * samples are copied unchanged.
     */
    void filter(int n, const float* y, float* x) const;
    /// The same computation in double precision.
    void filter(int n, const double* y, double* x) const;

    /**
     * Factorizes the symmetric positive-definite pentadiagonal @p matrix of
     * order @p m (m ≥ 2) in place into its Cholesky factor L, from the
     * L·D·Lᵀ recurrence that ldltSolve() runs (L = L₁·√D). @p bandwidth is
     * always 2. Pivots are not tested: a non-positive pivot gives NaN entries
     * from its column on.
     */
    void choleskyFactorization(double* matrix, int m, int bandwidth) const;
    void choleskyFactorization(float* matrix, int m, int bandwidth) const;

    /// Solves L·v = b (m ≥ 2); @p b and @p v may be the same array.
    void forwardSubstitute(const double* l, const double* b, double* v, int m) const;
    void forwardSubstitute(const float* l, const float* b, float* v, int m) const;

    /**
     * Solves Lᵀ·x = v in place (m ≥ 2): @p x and @p v name the same vector,
     * which holds v on entry and x on return.
     */
    void backSubstitute(const double* l, double* x, const double* v, int m) const;
    void backSubstitute(const float* l, float* x, const float* v, int m) const;

    /**
     * Solves @p matrix·x = @p b in place (m ≥ 2), as filter() solves its
     * Newton systems: the L·D·Lᵀ recurrence of choleskyFactorization(),
     * without square roots, eliminating the matrix from the first and the
     * last column at once (two independent chains, half the sweep each),
     * with the forward substitutions in the same sweep, then the back
     * substitutions outwards from the middle. The matrix is overwritten by
     * the factors of that elimination. With a float @p b the substitutions
     * run in single precision on the factor's entries rounded to float.
     * Returns whether every pivot was positive (false for a matrix that is
     * not positive definite, or NaN entries); after false, b holds no
     * solution.
     */
    bool ldltSolve(double* matrix, double* b, int m) const;
    bool ldltSolve(double* matrix, float* b, int m) const;
};
