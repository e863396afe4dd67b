#include "corvane/lib/core/Log.h"
#include "corvane/lib/trend/TrendFilter.h"

#include "SyntheticTrace.h"
#include "TestMain.h"
#include "TrendReference.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Keeps the lines written to "core-trend".
class TrendLog : public el::LogDispatchCallback
{
public:
    static void clear()
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        s_lines.clear();
    }
    static QStringList lines()
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        return s_lines;
    }

protected:
    void handle(const el::LogDispatchData* data) override
    {
        if (data->logMessage()->logger()->id() != "core-trend")
            return;
        std::lock_guard<std::mutex> lock(s_mutex);
        s_lines.append(QString::fromStdString(data->logMessage()->message()));
    }

private:
    static std::mutex s_mutex; // guards s_lines
    static QStringList s_lines;
};
std::mutex TrendLog::s_mutex;
QStringList TrendLog::s_lines;

struct Run
{
    std::vector<double> x;
    int passes = -1;
    double gap = std::nan("");
    QString entry;
    QStringList failures; // lines beginning "FAILED"
};

// Runs one precision of the filter and reads the pass count and gap from
// its exit line.
Run runFilter(const TrendFilter& filter, bool single, const std::vector<double>& y)
{
    TrendLog::clear();
    Run run;
    const int n = int(y.size());
    if (single) {
        std::vector<float> yf(y.begin(), y.end()), xf(y.size());
        filter.filter(n, yf.data(), xf.data());
        run.x.assign(xf.begin(), xf.end());
    } else {
        run.x.resize(y.size());
        filter.filter(n, y.data(), run.x.data());
    }
    static const QRegularExpression exitLine(
        QStringLiteral("runtime ms =\\s*\\d+\\s+iters =\\s*(-?\\d+)\\s+gap =\\s*(\\S+)"));
    // An entry line, any "FAILED" lines, then the exit line.
    QStringList lines = TrendLog::lines();
    for (const QString& line : lines)
        if (line.startsWith(QLatin1String("FAILED")))
            run.failures.append(line);
    if (lines.size() == 2 + run.failures.size()) {
        run.entry = lines.first();
        const QRegularExpressionMatch match = exitLine.match(lines.last());
        if (match.hasMatch()) {
            run.passes = match.captured(1).toInt();
            run.gap = match.captured(2).toDouble();
        }
    }
    return run;
}

std::vector<double> secondDifferences(const std::vector<double>& y)
{
    std::vector<double> d(y.size() - 2);
    for (size_t i = 0; i < d.size(); ++i)
        d[i] = y[i] - 2 * y[i + 1] + y[i + 2];
    return d;
}

std::vector<double> transposed(const std::vector<double>& z)
{
    const size_t m = z.size();
    std::vector<double> r(m + 2, 0.0);
    for (size_t i = 0; i < m; ++i) {
        r[i] += z[i];
        r[i + 1] -= 2 * z[i];
        r[i + 2] += z[i];
    }
    return r;
}

double primalObjective(const std::vector<double>& y, const std::vector<double>& x, double lambda)
{
    double fit = 0, reg = 0;
    for (size_t i = 0; i < y.size(); ++i)
        fit += (y[i] - x[i]) * (y[i] - x[i]);
    for (double d : secondDifferences(x))
        reg += std::abs(d);
    return 0.5 * fit + lambda * reg;
}

// Solves the symmetric positive-definite system a·x = b of half bandwidth
// p by a dense LDLᵀ elimination limited to the band.
std::vector<double> solveBanded(std::vector<std::vector<double>> a, std::vector<double> b, int p)
{
    const int n = int(b.size());
    for (int k = 0; k < n; ++k) {
        for (int i = k + 1; i <= std::min(n - 1, k + p); ++i) {
            const double f = a[i][k] / a[k][k];
            for (int j = k; j <= std::min(n - 1, k + p); ++j)
                a[i][j] -= f * a[k][j];
            b[i] -= f * b[k];
        }
    }
    std::vector<double> x(n);
    for (int i = n - 1; i >= 0; --i) {
        double s = b[i];
        for (int j = i + 1; j <= std::min(n - 1, i + p); ++j)
            s -= a[i][j] * x[j];
        x[i] = s / a[i][i];
    }
    return x;
}

double ddt(int i, int j)
{
    switch (std::abs(i - j)) {
    case 0: return 6;
    case 1: return -4;
    case 2: return 1;
    default: return 0;
    }
}

// An independent solver of the same problem: a primal active-set method on
// the dual box-constrained programme min ½zᵀDDᵀz − (Dy)ᵀz, |z| ≤ λ, exact up
// to rounding. Returns the optimal z.
std::vector<double> activeSetDual(const std::vector<double>& y, double lambda)
{
    const std::vector<double> dy = secondDifferences(y);
    const int m = int(dy.size());
    std::vector<double> z(m, 0.0);
    std::vector<int> bound(m, 0); // 0 free, +1 at λ, -1 at -λ
    for (int iteration = 0; iteration < 100 * m; ++iteration) {
        std::vector<int> freeSet;
        for (int i = 0; i < m; ++i)
            if (bound[i] == 0)
                freeSet.push_back(i);
        const int f = int(freeSet.size());
        if (f > 0) {
            std::vector<std::vector<double>> a(f, std::vector<double>(f, 0.0));
            std::vector<double> rhs(f);
            for (int r = 0; r < f; ++r) {
                const int i = freeSet[r];
                for (int c = std::max(0, r - 2); c <= std::min(f - 1, r + 2); ++c)
                    a[r][c] = ddt(i, freeSet[c]);
                rhs[r] = dy[i];
                for (int j = std::max(0, i - 2); j <= std::min(m - 1, i + 2); ++j)
                    if (bound[j] != 0)
                        rhs[r] -= ddt(i, j) * z[j];
            }
            const std::vector<double> target = solveBanded(a, rhs, 2);
            double step = 1;
            int blocking = -1;
            for (int r = 0; r < f; ++r) {
                const int i = freeSet[r];
                const double p = target[r] - z[i];
                if (p > 0 && z[i] + p > lambda && (lambda - z[i]) / p < step)
                    step = (lambda - z[i]) / p, blocking = i;
                else if (p < 0 && z[i] + p < -lambda && (-lambda - z[i]) / p < step)
                    step = (-lambda - z[i]) / p, blocking = i;
            }
            for (int r = 0; r < f; ++r)
                z[freeSet[r]] += step * (target[r] - z[freeSet[r]]);
            if (blocking >= 0) {
                bound[blocking] = z[blocking] > 0 ? 1 : -1;
                z[blocking] = bound[blocking] * lambda;
                continue;
            }
        }
        // Minimum on the working set: release the bound with the worst multiplier.
        int worst = -1;
        double worstValue = 1e-12 * (1 + lambda);
        for (int i = 0; i < m; ++i) {
            if (bound[i] == 0)
                continue;
            double g = -dy[i];
            for (int j = std::max(0, i - 2); j <= std::min(m - 1, i + 2); ++j)
                g += ddt(i, j) * z[j];
            const double violation = bound[i] > 0 ? g : -g;
            if (violation > worstValue)
                worstValue = violation, worst = i;
        }
        if (worst < 0)
            return z;
        bound[worst] = 0;
    }
    return {};
}

double dualObjective(const std::vector<double>& y, const std::vector<double>& z)
{
    const std::vector<double> dy = secondDifferences(y);
    const std::vector<double> dtz = transposed(z);
    double q = 0, l = 0;
    for (double v : dtz)
        q += v * v;
    for (size_t i = 0; i < z.size(); ++i)
        l += dy[i] * z[i];
    return -0.5 * q + l;
}

// The dual point behind an output: Dᵀz = y − x, integrated twice from the
// start (exact in exact arithmetic).
std::vector<double> dualPoint(const std::vector<double>& y, const std::vector<double>& x)
{
    const size_t m = y.size() - 2;
    std::vector<double> z(m);
    for (size_t i = 0; i < m; ++i) {
        const double r = y[i] - x[i];
        z[i] = r + (i >= 1 ? 2 * z[i - 1] : 0.0) - (i >= 2 ? z[i - 2] : 0.0);
    }
    return z;
}

std::vector<double> randomWalk(int n, std::uint64_t seed)
{
    TrendTest::Noise rnd(seed);
    std::vector<double> y(static_cast<size_t>(n));
    double level = 0, slope = 0;
    for (int i = 0; i < n; ++i) {
        if (rnd.uniform() < 0.05)
            slope = 0.2 * rnd.gauss();
        level += slope;
        y[size_t(i)] = level + 0.5 * rnd.gauss();
    }
    return y;
}

void setLambda(TrendFilter& f, double lambda)
{
    f.lambda = lambda;
    f.lambdaF = float(lambda);
}

void setTolerance(TrendFilter& f, double tolerance)
{
    f.tolerance = tolerance;
    f.toleranceF = float(tolerance);
}

void setMaxIterations(TrendFilter& f, int count)
{
    f.maxIterations = count;
    f.maxIterationsF = count;
}

} // namespace

class TestTrendFilter : public QObject
{
    Q_OBJECT

private:
    void addPrecisions()
    {
        QTest::addColumn<bool>("single");
        QTest::newRow("float") << true;
        QTest::newRow("double") << false;
    }

private slots:
    void initTestCase() { el::Helpers::installLogDispatchCallback<TrendLog>("tst-trend"); }

    void defaults()
    {
        const TrendFilter f;
        QCOMPARE(f.lambda, 10.0);
        QCOMPARE(f.alpha, 0.01);
        QCOMPARE(f.beta, 0.5);
        QCOMPARE(f.mu, 2.0);
        QCOMPARE(f.maxIterations, 40);
        QCOMPARE(f.maxLineSearchIterations, 20);
        QCOMPARE(f.tolerance, 1e-4);
        QCOMPARE(f.lambdaF, 10.0f);
        QCOMPARE(f.alphaF, 0.01f);
        QCOMPARE(f.betaF, 0.5f);
        QCOMPARE(f.muF, 2.0f);
        QCOMPARE(f.maxIterationsF, 40);
        QCOMPARE(f.maxLineSearchIterationsF, 20);
        QCOMPARE(f.toleranceF, 1e-4f);
    }

    void bandRoutinesSolvePentadiagonalSystems_data()
    {
        QTest::addColumn<int>("m");
        QTest::newRow("m=2") << 2;
        QTest::newRow("m=3") << 3;
        QTest::newRow("m=9") << 9;
    }

    void bandRoutinesSolvePentadiagonalSystems()
    {
        QFETCH(int, m);
        TrendTest::Noise rnd(7u + unsigned(m));
        std::vector<double> a(size_t(3 * m));
        for (int j = 0; j < m; ++j) {
            a[size_t(3 * j)] = 8 + rnd.uniform();
            a[size_t(3 * j + 1)] = rnd.uniform() - 0.5;
            a[size_t(3 * j + 2)] = rnd.uniform() - 0.5;
        }
        auto entry = [&](int i, int j) {
            if (i < j)
                std::swap(i, j);
            return i - j > 2 ? 0.0 : a[size_t(3 * j + (i - j))];
        };
        std::vector<double> b(static_cast<size_t>(m));
        for (double& v : b)
            v = rnd.gauss();

        const TrendFilter f;
        std::vector<double> l = a;
        f.choleskyFactorization(l.data(), m, 2);
        // L·Lᵀ gives back the matrix.
        auto factor = [&](int i, int j) { return (i < j || i - j > 2) ? 0.0 : l[size_t(3 * j + (i - j))]; };
        for (int i = 0; i < m; ++i)
            for (int j = std::max(0, i - 2); j <= i; ++j) {
                double s = 0;
                for (int k = 0; k <= j; ++k)
                    s += factor(i, k) * factor(j, k);
                QVERIFY(std::abs(s - entry(i, j)) < 1e-12);
            }
        // Forward then in-place back substitution solve A·x = b; b and v may alias.
        std::vector<double> x = b;
        f.forwardSubstitute(l.data(), x.data(), x.data(), m);
        f.backSubstitute(l.data(), x.data(), x.data(), m);
        for (int i = 0; i < m; ++i) {
            double s = 0;
            for (int j = 0; j < m; ++j)
                s += entry(i, j) * x[size_t(j)];
            QVERIFY(std::abs(s - b[size_t(i)]) < 1e-12);
        }
        // The single-precision twins agree to float accuracy.
        std::vector<float> lf(a.begin(), a.end()), xf(b.begin(), b.end());
        f.choleskyFactorization(lf.data(), m, 2);
        f.forwardSubstitute(lf.data(), xf.data(), xf.data(), m);
        f.backSubstitute(lf.data(), xf.data(), xf.data(), m);
        for (int i = 0; i < m; ++i)
            QVERIFY(std::abs(double(xf[size_t(i)]) - x[size_t(i)]) < 1e-5);
    }

    void ldltSolveSolvesPentadiagonalSystems_data()
    {
        QTest::addColumn<int>("m");
        QTest::addColumn<bool>("single");
        // Sizes where the elimination from both ends meets after no column
        // (2, 3), one (4, 5), and where the two ends take different counts.
        for (int m : {2, 3, 4, 5, 6, 9, 64, 1001}) {
            QTest::addRow("double m=%d", m) << m << false;
            QTest::addRow("float m=%d", m) << m << true;
        }
    }

    void ldltSolveSolvesPentadiagonalSystems()
    {
        // A band matrix with unequal entries everywhere (a mirrored reading
        // of a column would show), diagonally dominant and so positive
        // definite, and a random right-hand side.
        QFETCH(int, m);
        QFETCH(bool, single);
        TrendTest::Noise rnd(11u + unsigned(m));
        std::vector<double> a(size_t(3 * m));
        for (int j = 0; j < m; ++j) {
            a[size_t(3 * j)] = 6 + rnd.uniform();
            a[size_t(3 * j + 1)] = -2 + rnd.uniform();
            a[size_t(3 * j + 2)] = 0.5 + rnd.uniform();
        }
        auto entry = [&](int i, int j) {
            if (i < j)
                std::swap(i, j);
            return i - j > 2 ? 0.0 : a[size_t(3 * j + (i - j))];
        };
        std::vector<double> b(static_cast<size_t>(m));
        for (double& v : b)
            v = rnd.gauss();

        const TrendFilter f;
        std::vector<double> factor = a;
        std::vector<double> x(b.size());
        if (single) {
            std::vector<float> xf(b.begin(), b.end());
            QVERIFY(f.ldltSolve(factor.data(), xf.data(), m));
            x.assign(xf.begin(), xf.end());
        } else {
            x = b;
            QVERIFY(f.ldltSolve(factor.data(), x.data(), m));
        }
        const double tolerance = single ? 1e-5 : 1e-13;
        for (int i = 0; i < m; ++i) {
            double s = 0;
            for (int j = std::max(0, i - 2); j <= std::min(m - 1, i + 2); ++j)
                s += entry(i, j) * x[size_t(j)];
            QVERIFY2(std::abs(s - b[size_t(i)]) < tolerance,
                     qPrintable(QStringLiteral("row %1: %2 instead of %3").arg(i).arg(s).arg(b[size_t(i)])));
        }
    }

    void ldltSolveReportsMatricesThatAreNotPositiveDefinite_data()
    {
        QTest::addColumn<int>("m");
        QTest::addColumn<int>("row");
        QTest::addColumn<double>("diagonal");
        // The bad entry in the part eliminated from the first row, from the
        // last row, and in the middle block where both meet.
        QTest::newRow("first rows") << 40 << 3 << -1.0;
        QTest::newRow("last rows") << 40 << 36 << -1.0;
        QTest::newRow("middle") << 40 << 19 << -20.0;
        QTest::newRow("NaN") << 41 << 5 << std::nan("");
        QTest::newRow("infinite") << 41 << 30 << -HUGE_VAL;
    }

    void ldltSolveReportsMatricesThatAreNotPositiveDefinite()
    {
        QFETCH(int, m);
        QFETCH(int, row);
        QFETCH(double, diagonal);
        std::vector<double> a(size_t(3 * m));
        for (int j = 0; j < m; ++j) {
            a[size_t(3 * j)] = 6;
            a[size_t(3 * j + 1)] = -4;
            a[size_t(3 * j + 2)] = 1;
        }
        a[size_t(3 * row)] = diagonal;
        std::vector<double> b(size_t(m), 1.0);
        const TrendFilter f;
        std::vector<double> factor = a;
        QVERIFY(!f.ldltSolve(factor.data(), b.data(), m));
        std::vector<float> bf(size_t(m), 1.0f);
        factor = a;
        QVERIFY(!f.ldltSolve(factor.data(), bf.data(), m));
    }

    void workStorageOfEarlierCallsLeavesNoTrace_data() { addPrecisions(); }
    void workStorageOfEarlierCallsLeavesNoTrace()
    {
        // Each thread keeps the work storage of its calls for the next one,
        // grown to the largest input so far. A call after a longer one (or
        // after one that left its vectors full of other values) must come
        // out as it does on a thread that never filtered anything.
        QFETCH(bool, single);
        TrendFilter f;
        setLambda(f, 1.0);
        const std::vector<int> sizes = {900, 60, 900, 2500, 7, 300};
        std::vector<std::vector<double>> inputs;
        for (int n : sizes)
            inputs.push_back(randomWalk(n, quint64(n)));

        std::vector<Run> again;
        for (const std::vector<double>& y : inputs)
            again.push_back(runFilter(f, single, y));
        for (size_t k = 0; k < inputs.size(); ++k) {
            Run fresh;
            std::thread([&] { fresh = runFilter(f, single, inputs[k]); }).join();
            QCOMPARE(again[k].passes, fresh.passes);
            QCOMPARE(again[k].x, fresh.x);
        }
    }

    void logLines_data() { addPrecisions(); }
    void logLines()
    {
        QFETCH(bool, single);
        TrendFilter f;
        f.lambda = 0.25;
        f.maxIterations = 7;
        f.lambdaF = 3; // not printed: the entry line shows the double-precision members
        f.maxIterationsF = 5;
        const Run run = runFilter(f, single, randomWalk(50, 3));
        QVERIFY2(QRegularExpression(QStringLiteral("^lambda =\\s*0.25\\s+max iters =\\s*7\\s+double =\\s*d\\s*$"))
                     .match(run.entry)
                     .hasMatch(),
                 qPrintable(run.entry));
        QVERIFY(run.passes >= 0);
    }

    void exactLinesComeBackUnchangedAfterNoPass_data()
    {
        QTest::addColumn<bool>("single");
        QTest::addColumn<double>("offset");
        QTest::addColumn<double>("slope");
        QTest::newRow("float constant") << true << -7.0 << 0.0;
        QTest::newRow("double constant") << false << -7.0 << 0.0;
        QTest::newRow("float line") << true << 40.0 << -3.0;
        QTest::newRow("double line") << false << 40.0 << -3.0;
    }
    void exactLinesComeBackUnchangedAfterNoPass()
    {
        QFETCH(bool, single);
        QFETCH(double, offset);
        QFETCH(double, slope);
        std::vector<double> y(30);
        for (size_t i = 0; i < y.size(); ++i)
            y[i] = offset + slope * double(i);
        const Run run = runFilter(TrendFilter(), single, y);
        QCOMPARE(run.x, y);
        QCOMPARE(run.passes, 0);
        QCOMPARE(run.gap, 0.0);
    }

    void gapEqualToToleranceStops_data() { addPrecisions(); }
    void gapEqualToToleranceStops()
    {
        QFETCH(bool, single);
        // On an exact line the gap is 0: a tolerance of 0 stops at pass 0,
        // a tolerance just below it never stops.
        std::vector<double> y(20, 1.0);
        TrendFilter f;
        setTolerance(f, 0.0);
        QCOMPARE(runFilter(f, single, y).passes, 0);
        setTolerance(f, -1e-30);
        QCOMPARE(runFilter(f, single, y).passes, 40);

        // On noisy input: the gap reported after 6 passes, used as the
        // tolerance, stops the passes there with that very gap.
        const std::vector<double> noisy = randomWalk(80, 11);
        setLambda(f, 1.0);
        setMaxIterations(f, 6);
        setTolerance(f, -1);
        const Run six = runFilter(f, single, noisy);
        QCOMPARE(six.passes, 6);
        setMaxIterations(f, 40);
        setTolerance(f, six.gap);
        const Run stopped = runFilter(f, single, noisy);
        QCOMPARE(stopped.passes, 6);
        QCOMPARE(stopped.gap, six.gap);
    }

    void negativeMaxIterationsRunsNoPass_data() { addPrecisions(); }
    void negativeMaxIterationsRunsNoPass()
    {
        QFETCH(bool, single);
        TrendFilter f;
        setMaxIterations(f, -1);
        const std::vector<double> y = randomWalk(40, 5);
        const Run run = runFilter(f, single, y);
        for (size_t i = 0; i < y.size(); ++i)
            QCOMPARE(run.x[i], single ? double(float(y[i])) : y[i]);
        QCOMPARE(run.passes, 0);
        QCOMPARE(run.gap, 0.0);
    }

    void fortyOnePassesWhenTheGapNeverReachesTheTolerance()
    {
        // Slow to converge: the gap is still well above zero after 42 passes.
        const std::vector<double> y = TrendTest::makeTrace(3000, 21).samples;
        TrendFilter f;
        setLambda(f, 10.0);
        setTolerance(f, -1);
        const Run limited = runFilter(f, false, y);
        QCOMPARE(limited.passes, 40);

        // The gap after 41 passes, read from a run limited to index 41, used as
        // the tolerance of an unlimited run, stops it after exactly 41 passes:
        // its output is the limited run's.
        setMaxIterations(f, 41);
        const Run longer = runFilter(f, false, y);
        QCOMPARE(longer.passes, 41);
        QVERIFY2(std::isfinite(longer.gap) && longer.gap > 0, qPrintable(QString::number(longer.gap)));
        setMaxIterations(f, 1000);
        setTolerance(f, longer.gap);
        const Run stopped = runFilter(f, false, y);
        QCOMPARE(stopped.passes, 41);
        QCOMPARE(stopped.x, limited.x);
        QVERIFY(stopped.x != longer.x);
    }

    void fortyOnePassesUnderTheDefaultStopRule()
    {
        // The trend post-processor's settings: single precision, λ = 1 and
        // the default tolerance and pass limit, with every stop of the
        // passes in force. A long trace whose gap does not meet them runs
        // exactly 41 passes: its trend is that of a run limited to pass 40
        // with no stop at all (a negative tolerance), and not that of one
        // limited to pass 39.
        const TrendTest::SyntheticTrace t = TrendTest::makeTrace(65536, 1);
        TrendFilter f;
        setLambda(f, 1.0);
        const Run production = runFilter(f, true, t.samples);
        QVERIFY(production.failures.isEmpty());
        QCOMPARE(production.passes, 40);
        QVERIFY2(production.gap > double(f.toleranceF), qPrintable(QString::number(production.gap)));

        f.toleranceF = -1;
        const Run unstopped = runFilter(f, true, t.samples);
        QCOMPARE(unstopped.passes, 40);
        QCOMPARE(unstopped.x, production.x);
        f.maxIterationsF = 39;
        const Run shorter = runFilter(f, true, t.samples);
        QCOMPARE(shorter.passes, 39);
        QVERIFY(shorter.x != production.x);
    }

    void singlePrecisionGapBoundsItsExcess_data()
    {
        QTest::addColumn<bool>("walk");
        QTest::addColumn<int>("n");
        QTest::addColumn<double>("lambda");
        QTest::addColumn<quint64>("seed");
        for (quint64 seed : {1u, 2u, 3u})
            QTest::addRow("trace %llu λ=10", seed) << false << 2000 << 10.0 << seed;
        QTest::newRow("walk λ=10") << true << 2000 << 10.0 << quint64(3);
        QTest::newRow("trace 16k λ=1") << false << 16384 << 1.0 << quint64(2);
    }
    void singlePrecisionGapBoundsItsExcess()
    {
        // The reported gap bounds how far the written trend's objective lies
        // above the optimum (here: above that of a converged double-precision
        // run, which is at least the optimum). The trend as written is
        // rounded to float, which alone costs about λ·n units of the last
        // place of the samples; a gap formed from the float sums of the
        // passes missed that by a factor of 10 and more. The bound is also
        // close: it exceeds the excess by little more than the excess itself.
        QFETCH(bool, walk);
        QFETCH(int, n);
        QFETCH(double, lambda);
        QFETCH(quint64, seed);
        std::vector<double> y = walk ? randomWalk(n, seed) : TrendTest::makeTrace(n, seed).samples;
        for (double& v : y)
            v = double(float(v));
        TrendFilter f;
        setLambda(f, lambda);
        const Run single = runFilter(f, true, y);
        QVERIFY(single.failures.isEmpty());
        f.tolerance = 1e-10;
        f.maxIterations = 200;
        const Run reference = runFilter(f, false, y);
        QVERIFY(reference.failures.isEmpty() && reference.passes < 200);
        const double excess = primalObjective(y, single.x, lambda) - primalObjective(y, reference.x, lambda);
        QVERIFY2(excess <= single.gap && single.gap <= 2 * excess + 1e-3,
                 qPrintable(QStringLiteral("excess %1, gap %2").arg(excess).arg(single.gap)));
    }

    void fewerThanFourSamplesAreCopied_data()
    {
        QTest::addColumn<bool>("single");
        QTest::addColumn<int>("n");
        for (int n = 0; n < 4; ++n) {
            QTest::addRow("float n=%d", n) << true << n;
            QTest::addRow("double n=%d", n) << false << n;
        }
    }
    void fewerThanFourSamplesAreCopied()
    {
        QFETCH(bool, single);
        QFETCH(int, n);
        const std::vector<double> y = {1.5, -2.25, 8.0};
        const std::vector<double> input(y.begin(), y.begin() + std::min(n, 3));
        const Run run = runFilter(TrendFilter(), single, input);
        QCOMPARE(run.x, input);
        QCOMPARE(run.passes, 0);
    }

    void firstNewtonDiagonal_data() { addPrecisions(); }
    void firstNewtonDiagonal()
    {
        QFETCH(bool, single);
        // One pass moves z from 0 along dz = (DDᵀ + (2/λ)·I)⁻¹·Dy (μ = 1,
        // f = −λ), so y − x is a multiple of Dᵀdz.
        const double lambda = 0.5;
        const std::vector<double> y = randomWalk(60, 17);
        TrendFilter f;
        setLambda(f, lambda);
        setMaxIterations(f, 0);
        const Run run = runFilter(f, single, y);
        QCOMPARE(run.passes, 0);

        auto misfit = [&](double diagonal) {
            const std::vector<double> dy = secondDifferences(y);
            const int m = int(dy.size());
            std::vector<std::vector<double>> a(m, std::vector<double>(m, 0.0));
            for (int i = 0; i < m; ++i)
                for (int j = std::max(0, i - 2); j <= std::min(m - 1, i + 2); ++j)
                    a[i][j] = i == j ? diagonal : ddt(i, j);
            const std::vector<double> u = transposed(solveBanded(a, dy, 2));
            double du = 0, uu = 0, dd = 0;
            for (size_t i = 0; i < y.size(); ++i) {
                const double d = y[i] - run.x[i];
                du += d * u[i];
                uu += u[i] * u[i];
                dd += d * d;
            }
            const double s = du / uu;
            double r = 0;
            for (size_t i = 0; i < y.size(); ++i) {
                const double e = y[i] - run.x[i] - s * u[i];
                r += e * e;
            }
            return std::sqrt(r / dd);
        };
        const double expected = misfit(6 + 2 / lambda);
        QVERIFY2(expected < (single ? 1e-5 : 1e-10), qPrintable(QString::number(expected)));
        // The check tells the diagonals apart.
        QVERIFY(misfit(6 + 1 / lambda) > 100 * expected);
        QVERIFY(misfit(6) > 100 * expected);
    }

    void agreesWithAnIndependentSolver_data()
    {
        QTest::addColumn<bool>("single");
        QTest::addColumn<int>("n");
        QTest::addColumn<double>("lambda");
        QTest::addColumn<bool>("trace");
        for (bool single : {true, false}) {
            const char* p = single ? "float" : "double";
            QTest::addRow("%s n=4", p) << single << 4 << 0.3 << false;
            QTest::addRow("%s walk λ=1", p) << single << 250 << 1.0 << false;
            QTest::addRow("%s walk λ=20", p) << single << 250 << 20.0 << false;
            QTest::addRow("%s trace λ=0.01", p) << single << 300 << 0.01 << true;
            QTest::addRow("%s trace λ=1", p) << single << 300 << 1.0 << true;
        }
    }
    void agreesWithAnIndependentSolver()
    {
        QFETCH(bool, single);
        QFETCH(int, n);
        QFETCH(double, lambda);
        QFETCH(bool, trace);
        std::vector<double> y = trace ? TrendTest::makeTrace(n, 99).samples : randomWalk(n, 31);
        if (single) // both solvers see the same input
            for (double& v : y)
                v = double(float(v));

        const std::vector<double> zStar = activeSetDual(y, lambda);
        QVERIFY(!zStar.empty());
        const double optimum = dualObjective(y, zStar);
        std::vector<double> xStar(y.size());
        const std::vector<double> dtz = transposed(zStar);
        for (size_t i = 0; i < y.size(); ++i)
            xStar[i] = y[i] - dtz[i];
        // The reference is optimal: primal and dual objectives meet.
        QVERIFY(std::abs(primalObjective(y, xStar, lambda) - optimum) < 1e-9 * (1 + std::abs(optimum)));

        TrendFilter f;
        setLambda(f, lambda);
        const Run run = runFilter(f, single, y);
        QVERIFY(run.passes >= 0);
        // Passes stop early on convergence, or on a reported breakdown. In
        // single precision convergence also means a gap within the float
        // resolution of the objectives (a few millionths of them).
        if (run.passes < 40 && run.failures.isEmpty())
            QVERIFY2(run.gap <= 1e-4 + (single ? 1e-5 * (1 + std::abs(optimum)) : 0.0),
                     qPrintable(QStringLiteral("gap %1, optimum %2").arg(run.gap).arg(optimum)));
        const double objective = primalObjective(y, run.x, lambda);
        // Rounding of the objectives in double precision: on both paths the
        // reported gap bounds the excess of the trend as written.
        const double slack = 1e-11 * (1 + std::abs(optimum));
        QVERIFY2(objective - optimum <= run.gap + slack,
                 qPrintable(QStringLiteral("objective %1 optimum %2 gap %3").arg(objective, 0, 'g', 12).arg(optimum, 0, 'g', 12).arg(run.gap)));
        QVERIFY(objective >= optimum - slack);

        // The dual point behind the output lies inside the box, up to the
        // rounding of the output amplified by integrating it twice.
        const std::vector<double> z = dualPoint(y, run.x);
        double scale = 0;
        for (double v : y)
            scale = std::max(scale, std::abs(v));
        const double m = double(z.size());
        const double integration = (single ? 1.2e-7 : 2.3e-16) * scale * (m + 1) * (m + 2) / 2;
        for (double v : z)
            QVERIFY2(std::abs(v) <= lambda * (1 + 1e-6) + integration,
                     qPrintable(QStringLiteral("|z| = %1, lambda %2").arg(std::abs(v)).arg(lambda)));
    }

    void syntheticTracesKeepTheirSteps_data()
    {
        QTest::addColumn<bool>("single");
        QTest::addColumn<quint64>("seed");
        for (quint64 seed : {1u, 2u, 3u}) {
            QTest::addRow("float seed %llu", seed) << true << seed;
            QTest::addRow("double seed %llu", seed) << false << seed;
        }
    }
    void syntheticTracesKeepTheirSteps()
    {
        QFETCH(bool, single);
        QFETCH(quint64, seed);
        const int n = 4000;
        const TrendTest::SyntheticTrace t = TrendTest::makeTrace(n, seed);
        TrendFilter f;
        setLambda(f, 1.0);
        const Run run = runFilter(f, single, t.samples);
        QVERIFY(run.passes >= 0);
        const bool finite = std::all_of(run.x.begin(), run.x.end(), [](double v) { return std::isfinite(v); });
        QVERIFY(finite);

        auto nearStep = [&](int i) {
            for (const TrendTest::Step& s : t.steps)
                if (std::abs(i - s.index) <= 40)
                    return true;
            return false;
        };
        // Noise along the fibre (away from the steps and the tail) drops.
        double before = 0, after = 0;
        for (int i = 40; i < t.tailStart; ++i) {
            if (nearStep(i))
                continue;
            before += std::pow(t.samples[size_t(i)] - t.clean[size_t(i)], 2);
            after += std::pow(run.x[size_t(i)] - t.clean[size_t(i)], 2);
        }
        QVERIFY2(after < 0.5 * before, qPrintable(QStringLiteral("%1 %2").arg(after).arg(before)));

        // Each step keeps its place and its size: lines fitted to the trend on
        // either side, evaluated at the step, differ by the step's loss.
        auto lineAt = [&](int from, int to, double at) {
            double sx = 0, sy = 0, sxx = 0, sxy = 0;
            const int k = to - from;
            for (int i = from; i < to; ++i) {
                sx += i;
                sy += run.x[size_t(i)];
                sxx += double(i) * i;
                sxy += i * run.x[size_t(i)];
            }
            const double slope = (k * sxy - sx * sy) / (k * sxx - sx * sx);
            return (sy - slope * sx) / k + slope * at;
        };
        for (const TrendTest::Step& s : t.steps) {
            const double at = s.index + 0.5;
            const double measured = lineAt(s.index - 60, s.index - 5, at) - lineAt(s.index + 6, s.index + 61, at);
            QVERIFY2(std::abs(measured - s.loss) < 0.2 * s.loss + 0.01,
                     qPrintable(QStringLiteral("step at %1: %2 dB, trend %3 dB").arg(s.index).arg(s.loss).arg(measured)));
            // The steepest stretch of the trend near the step is centred on
            // the step. The trend makes a step a short ramp of equal drops,
            // so the centre of the stretch of (up to rounding) largest drops
            // is taken, not the first of them.
            auto drop = [&](int i) { return run.x[size_t(i)] - run.x[size_t(i + 1)]; };
            int steepest = s.index - 30;
            for (int i = s.index - 30; i < s.index + 30; ++i)
                if (drop(i) > drop(steepest))
                    steepest = i;
            const double near = drop(steepest) - 1e-3 * std::abs(drop(steepest));
            int first = steepest, last = steepest;
            while (first > s.index - 30 && drop(first - 1) >= near)
                --first;
            while (last < s.index + 29 && drop(last + 1) >= near)
                ++last;
            const double centre = 0.5 * (first + last);
            QVERIFY2(std::abs(centre - s.index) <= 3,
                     qPrintable(QStringLiteral("step at %1 found at %2").arg(s.index).arg(centre)));
        }
    }

    void portableBuildGivesTheSameTrend_data()
    {
        QTest::addColumn<bool>("single");
        QTest::addColumn<bool>("walk");
        QTest::addColumn<int>("n");
        QTest::addColumn<double>("lambda");
        QTest::addColumn<double>("tolerance");
        for (bool single : {true, false}) {
            const char* p = single ? "float" : "double";
            // Blocks of sums with and without a partial group of lanes at
            // their end, and the pass limit reached on a breakdown.
            QTest::addRow("%s walk 80 to the limit", p) << single << true << 80 << 10.0 << -1.0;
            QTest::addRow("%s trace 4000 λ=1", p) << single << false << 4000 << 1.0 << 1e-4;
            QTest::addRow("%s trace 3001 λ=0.01", p) << single << false << 3001 << 0.01 << 1e-4;
            QTest::addRow("%s trace 16387 λ=10", p) << single << false << 16387 << 10.0 << 1e-4;
        }
    }
    void portableBuildGivesTheSameTrend()
    {
        // Machines without AVX2 and FMA run the portable build of the
        // passes; it must round exactly as the wider build does, pass for
        // pass, or a trend (and every figure found on it) would depend on
        // the machine. (Where the wider build cannot run, both runs are the
        // portable one.)
        QFETCH(bool, single);
        QFETCH(bool, walk);
        QFETCH(int, n);
        QFETCH(double, lambda);
        QFETCH(double, tolerance);
        std::vector<double> y = walk ? randomWalk(n, 111) : TrendTest::makeTrace(n, 5).samples;
        if (single)
            for (double& v : y)
                v = double(float(v));
        TrendFilter f;
        setLambda(f, lambda);
        setTolerance(f, tolerance);
        const QByteArray before = qgetenv("CORVANE_TREND_BUILD");
        qunsetenv("CORVANE_TREND_BUILD");
        const Run chosen = runFilter(f, single, y);
        qputenv("CORVANE_TREND_BUILD", "portable");
        const Run portable = runFilter(f, single, y);
        if (before.isNull())
            qunsetenv("CORVANE_TREND_BUILD");
        else
            qputenv("CORVANE_TREND_BUILD", before);
        QVERIFY(chosen.passes > 0);
        QCOMPARE(portable.passes, chosen.passes);
        QCOMPARE(portable.failures, chosen.failures);
        QVERIFY2(portable.gap == chosen.gap, qPrintable(QStringLiteral("gap %1, portable build %2")
                                                            .arg(chosen.gap, 0, 'g', 17)
                                                            .arg(portable.gap, 0, 'g', 17)));
        QVERIFY(portable.x == chosen.x);
    }

    void breakdownKeepsTheLastFinitePoint()
    {
        // Driven on long past its tolerance, the double-precision path pushes
        // dual entries so close to ±λ that one rounds onto the bound: its
        // constraint value is exactly 0, the Newton matrix gets an infinite
        // diagonal entry and the pass would turn every sample into NaN. The
        // filter stops there and keeps the last finite point, which is what
        // a run limited to the previous pass returns.
        const std::vector<double> y = randomWalk(80, 111);
        TrendFilter f;
        setLambda(f, 10.0);
        setTolerance(f, -1);
        const Run broken = runFilter(f, false, y);
        QCOMPARE(broken.failures.size(), 1);
        QVERIFY2(broken.failures.first().contains(QLatin1String("non-finite")), qPrintable(broken.failures.first()));
        QVERIFY(broken.passes > 0);
        QVERIFY(std::isfinite(broken.gap) && broken.gap > 0);
        QVERIFY(std::all_of(broken.x.begin(), broken.x.end(), [](double v) { return std::isfinite(v); }));

        setMaxIterations(f, broken.passes - 1);
        const Run limited = runFilter(f, false, y);
        QVERIFY(limited.failures.isEmpty());
        QCOMPARE(limited.passes, broken.passes - 1);
        QCOMPARE(broken.x, limited.x);
    }

    void singlePrecisionStaysInsideTheBox_data()
    {
        QTest::addColumn<quint64>("seed");
        QTest::addColumn<double>("lambda");
        for (quint64 seed : {1u, 2u, 3u}) {
            QTest::addRow("seed %llu λ=1", seed) << seed << 1.0;
            QTest::addRow("seed %llu λ=0.01", seed) << seed << 0.01;
        }
    }
    void singlePrecisionStaysInsideTheBox()
    {
        // Near the end of the passes the barrier keeps dual entries within a
        // few units of the last place of ±λ; in single precision a trial point
        // may round onto the bound. Such a point is rejected, so the passes
        // never meet a zero constraint value: no breakdown, and the trend
        // agrees with a converged double-precision run to float accuracy.
        QFETCH(quint64, seed);
        QFETCH(double, lambda);
        const TrendTest::SyntheticTrace t = TrendTest::makeTrace(4000, seed);
        std::vector<double> y(t.samples.size());
        for (size_t i = 0; i < y.size(); ++i)
            y[i] = double(float(t.samples[i]));
        TrendFilter f;
        setLambda(f, lambda);
        const Run single = runFilter(f, true, y);
        QVERIFY2(single.failures.isEmpty(), qPrintable(single.failures.join(QLatin1Char('\n'))));
        QVERIFY(single.passes >= 0 && single.passes <= 40);
        QVERIFY(std::isfinite(single.gap));
        f.tolerance = 1e-9;
        f.maxIterations = 200;
        const Run reference = runFilter(f, false, y);
        QVERIFY(reference.failures.isEmpty());
        double deviation = 0;
        for (size_t i = 0; i < y.size(); ++i)
            deviation = std::max(deviation, std::abs(single.x[i] - reference.x[i]));
        QVERIFY2(deviation < 1e-3, qPrintable(QString::number(deviation)));
    }

    void nonFiniteSamplesAreReported_data()
    {
        QTest::addColumn<bool>("single");
        QTest::addColumn<double>("bad");
        QTest::newRow("float NaN") << true << std::nan("");
        QTest::newRow("double NaN") << false << std::nan("");
        QTest::newRow("float inf") << true << HUGE_VAL;
        QTest::newRow("double inf") << false << HUGE_VAL;
    }
    void nonFiniteSamplesAreReported()
    {
        QFETCH(bool, single);
        QFETCH(double, bad);
        std::vector<double> y = randomWalk(60, 4);
        y[30] = bad;
        TrendFilter f;
        setLambda(f, 1.0);
        const Run run = runFilter(f, single, y);
        QCOMPARE(run.failures.size(), 1);
        QCOMPARE(run.passes, 0);
        QCOMPARE(run.gap, 0.0);
        // No pass ran: the samples come back as they were.
        for (size_t i = 0; i < y.size(); ++i)
            if (i != 30)
                QCOMPARE(run.x[i], single ? double(float(y[i])) : y[i]);
    }

    void singlePrecisionGapOnLongTraces_data()
    {
        QTest::addColumn<double>("lambda");
        QTest::newRow("λ=0.01") << 0.01;
        QTest::newRow("λ=1") << 1.0;
    }
    void singlePrecisionGapOnLongTraces()
    {
        // The gap system's condition grows with the fourth power of the
        // length: solved in single precision its term of the gap came out
        // far too small, the gap negative and the passes stopped long before
        // the trend was found. The single-precision path must stay close to
        // the double-precision one.
        QFETCH(double, lambda);
        const TrendTest::SyntheticTrace t = TrendTest::makeTrace(65536, 20240611u);
        std::vector<double> y(t.samples.size());
        for (size_t i = 0; i < y.size(); ++i)
            y[i] = double(float(t.samples[i]));
        TrendFilter f;
        setLambda(f, lambda);
        const Run single = runFilter(f, true, y);
        const Run reference = runFilter(f, false, y);
        QVERIFY2(std::isfinite(single.gap) && single.gap >= 0, qPrintable(QString::number(single.gap)));
        QVERIFY(std::all_of(single.x.begin(), single.x.end(), [](double v) { return std::isfinite(v); }));
        const double objective = primalObjective(y, single.x, lambda);
        const double best = primalObjective(y, reference.x, lambda);
        QVERIFY2(objective - best <= 1e-4 * best + reference.gap + single.gap,
                 qPrintable(QStringLiteral("single %1, double %2").arg(objective, 0, 'g', 12).arg(best, 0, 'g', 12)));
    }

    void singlePrecisionStopsAtFloatResolution_data()
    {
        QTest::addColumn<int>("n");
        QTest::newRow("256k") << 262144;
    }
    void singlePrecisionStopsAtFloatResolution()
    {
        // On long inputs the float gap, a difference of float sums of the
        // size of the objectives, cannot resolve the tolerance: it stalls a
        // few units of the last place above it. Such a gap counts as zero, so
        // the passes stop there instead of running to the limit, and the
        // trend is as close to the converged one as a tolerance-stopped run.
        QFETCH(int, n);
        const TrendTest::SyntheticTrace t = TrendTest::makeTrace(n, 20240611u);
        std::vector<double> y(t.samples.size());
        for (size_t i = 0; i < y.size(); ++i)
            y[i] = double(float(t.samples[i]));
        TrendFilter f;
        setLambda(f, 0.01);
        const Run single = runFilter(f, true, y);
        QVERIFY2(single.failures.isEmpty(), qPrintable(single.failures.join(QLatin1Char('\n'))));
        QVERIFY2(single.passes < 30, qPrintable(QString::number(single.passes)));
        QVERIFY2(single.gap > 1e-4, qPrintable(QString::number(single.gap))); // the new stop, not the tolerance

        const Run stopped = runFilter(f, false, y);
        f.tolerance = 1e-9;
        f.maxIterations = 200;
        const Run reference = runFilter(f, false, y);
        QVERIFY(reference.failures.isEmpty() && reference.passes < 200);
        double deviation = 0, doubleDeviation = 0;
        for (size_t i = 0; i < y.size(); ++i) {
            deviation = std::max(deviation, std::abs(single.x[i] - reference.x[i]));
            doubleDeviation = std::max(doubleDeviation, std::abs(stopped.x[i] - reference.x[i]));
        }
        // Within 1e-3 dB like every single-precision trend, and within ten
        // times the deviation of the double-precision path stopped by the
        // tolerance.
        QVERIFY2(deviation < 1e-3 && deviation < 10 * doubleDeviation,
                 qPrintable(QStringLiteral("%1 (double %2)").arg(deviation).arg(doubleDeviation)));
    }

    void shortLineSearchesTakeTheMethodsSteps_data()
    {
        QTest::addColumn<bool>("walk");
        QTest::addColumn<quint64>("seed");
        QTest::addColumn<int>("trials");
        QTest::addColumn<double>("lambda");
        QTest::addColumn<int>("passes");
        QTest::addColumn<double>("beta");
        // A single trial runs out whenever the full step is not taken; the
        // passes stop before they break down. More trials run out rarely.
        QTest::newRow("walk, no trial λ=10") << true << quint64(7) << 0 << 10.0 << 3 << 0.5;
        QTest::newRow("walk, 1 trial λ=10") << true << quint64(7) << 1 << 10.0 << 6 << 0.5;
        QTest::newRow("trace, 1 trial λ=10") << false << quint64(111) << 1 << 10.0 << 8 << 0.5;
        QTest::newRow("trace, 2 trials λ=1") << false << quint64(7) << 2 << 1.0 << 12 << 0.5;
        QTest::newRow("trace, 3 trials λ=10") << false << quint64(7) << 3 << 10.0 << 12 << 0.5;
        // Slow back-offs: line searches whose trial points all lie outside
        // the bounds, so that they run out with every move still to be
        // written into the point (on the last pass: the point they leave
        // lies outside, and the next pass would break down), some with more
        // such trials in a row than the filter holds back before it writes
        // them.
        QTest::newRow("walk, 6 trials β=0.9 λ=10") << true << quint64(7) << 6 << 10.0 << 4 << 0.9;
        QTest::newRow("trace, 6 trials β=0.95 λ=0.01") << false << quint64(111) << 6 << 0.01 << 1 << 0.95;
        QTest::newRow("walk, 12 trials β=0.95 λ=10") << true << quint64(7) << 12 << 10.0 << 4 << 0.95;
        QTest::newRow("trace, 12 trials β=0.95 λ=0.01") << false << quint64(111) << 12 << 0.01 << 1 << 0.95;
        QTest::newRow("trace, 20 trials β=0.95 λ=10") << false << quint64(7) << 20 << 10.0 << 12 << 0.95;
    }
    void shortLineSearchesTakeTheMethodsSteps()
    {
        // A line search that runs out of trials moves the point once more
        // without new constraint values: the next Newton system takes those
        // of the last trial point, as the method does. The filter's passes
        // agree with the method written plainly, to rounding.
        QFETCH(bool, walk);
        QFETCH(quint64, seed);
        QFETCH(int, trials);
        QFETCH(double, lambda);
        QFETCH(int, passes);
        QFETCH(double, beta);
        const std::vector<double> y = walk ? randomWalk(80, seed) : TrendTest::makeTrace(80, seed).samples;
        TrendFilter f;
        setLambda(f, lambda);
        setTolerance(f, -1);
        setMaxIterations(f, passes);
        f.maxLineSearchIterations = trials;
        f.beta = beta;
        const Run run = runFilter(f, false, y);
        QVERIFY(run.failures.isEmpty());
        QCOMPARE(run.passes, passes);
        std::vector<double> expected(y.size());
        const TrendReference::Outcome reference =
            TrendReference::run(int(y.size()), y.data(), expected.data(), TrendReference::Parameters::of(f));
        QVERIFY(!reference.failed);
        QCOMPARE(reference.passes, passes);
        double deviation = 0;
        for (size_t i = 0; i < y.size(); ++i)
            deviation = std::max(deviation, std::abs(run.x[i] - expected[i]));
        QVERIFY2(deviation < 1e-9, qPrintable(QString::number(deviation)));
    }

    void inPlaceFilteringGivesTheSameTrend()
    {
        const std::vector<double> y = randomWalk(100, 8);
        TrendFilter f;
        setLambda(f, 2.0);
        std::vector<double> x(y.size());
        f.filter(int(y.size()), y.data(), x.data());
        std::vector<double> same = y;
        f.filter(int(same.size()), same.data(), same.data());
        QCOMPARE(same, x);
    }
};

CORVANE_TEST_MAIN(TestTrendFilter)
#include "tst_trendfilter.moc"
