/*
 * Checks tabulated Savitzky-Golay coefficients and the filter that applies them. The coefficients
 * are compared with an independent long double least-squares solution and with a few known
 * fractions, and the set of available tables is probed by derivative, window and order. The
 * filter's range form is then compared with its single-position form and with plain loops over
 * padded samples, down to the bits of the sums. Random inputs come from fixed seeds, so a failure
 * repeats from run to run. The remaining tests pin down how samples beyond the signal's ends are
 * made up.
 */
#include "corvane/lib/trace/Convolution.h"
#include "corvane/lib/trace/SavitzkyGolayFilter.h"
#include "corvane/lib/trace/SavitzkyGolayTables.h"

#include "TestMain.h"

#include <QRandomGenerator>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// The least-squares coefficients c(m), m = -h..h, computed independently of
// the table generator: normal equations on the scaled positions u = m / h,
// solved by Gaussian elimination with partial pivoting in long double.
std::vector<long double> leastSquares(int window, int order, int derivative)
{
    // The window must be odd and at least 3: it then spans 2h + 1 positions, and h = 0 would
    // divide by zero below.
    const int h = window / 2;
    const int k = order + 1;
    // One extra column holds the right-hand side, so row swaps and eliminations carry it along
    // with the matrix.
    std::vector<std::vector<long double>> a(k, std::vector<long double>(k + 1, 0.0L));
    for (int i = 0; i < k; ++i) {
        for (int j = 0; j < k; ++j) {
            long double sum = 0.0L;
            // Dividing by h keeps u within -1..1, so no entry exceeds the window length. Unscaled,
            // h = 255 and order 5 would give powers up to 255^10 and a badly conditioned system.
            // The centre sample counts in entry (0, 0) because pow(0, 0) is 1.
            for (int m = -h; m <= h; ++m)
                sum += std::pow((long double)m / h, i + j);
            a[i][j] = sum;
        }
        a[i][k] = i == derivative ? 1.0L : 0.0L; // G is symmetric: row d of its inverse
    }
    for (int c = 0; c < k; ++c) {
        int pivot = c;
        for (int r = c + 1; r < k; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[pivot][c]))
                pivot = r;
        std::swap(a[c], a[pivot]);
        // Rows above the pivot are cleared as well as those below, which leaves a diagonal matrix
        // and needs no back substitution.
        for (int r = 0; r < k; ++r) {
            if (r == c)
                continue;
            // The factor is taken before the inner loop, which overwrites a[r][c] in its first
            // step.
            const long double f = a[r][c] / a[c][c];
            for (int j = c; j <= k; ++j)
                a[r][j] -= f * a[c][j];
        }
    }
    std::vector<long double> row(k);
    for (int i = 0; i < k; ++i)
        row[i] = a[i][k] / a[i][i];
    // The d-th derivative of a polynomial at its centre is d! times its coefficient of degree d,
    // and returning from u to sample units divides by h^d.
    long double factorial = 1.0L;
    for (int i = 2; i <= derivative; ++i)
        factorial *= i;
    std::vector<long double> c(window);
    for (int m = -h; m <= h; ++m) {
        long double sum = 0.0L;
        for (int j = 0; j < k; ++j)
            sum += row[j] * std::pow((long double)m / h, j);
        c[m + h] = factorial * sum / std::pow((long double)h, derivative);
    }
    return c;
}

std::vector<float> randomSignal(int n, quint32 seed)
{
    // The same seed and length give the same samples: noise within -5..5 on a ramp of 0.01 per
    // sample, so 1000 samples drift by about 10.
    QRandomGenerator rng(seed);
    std::vector<float> x(n);
    for (int i = 0; i < n; ++i)
        x[i] = float(rng.generateDouble() * 10.0 - 5.0) + 0.01f * float(i);
    return x;
}

} // namespace

// Qt Test runs a slot once for each row of the slot with the same name plus _data; the names and
// types in QFETCH must match the columns added there. A failed check returns from the slot at
// once, so later checks may rely on earlier ones.
class TestSavitzkyGolay : public QObject
{
    Q_OBJECT

private slots:
    void coefficientsAreLeastSquares_data()
    {
        QTest::addColumn<int>("derivative");
        QTest::addColumn<int>("window");
        QTest::addColumn<int>("order");
        QTest::newRow("smooth 5/2") << 0 << 5 << 2;
        QTest::newRow("smooth 3/1") << 0 << 3 << 1;
        QTest::newRow("slope 5/2") << 1 << 5 << 2;
        QTest::newRow("slope 33/4") << 1 << 33 << 4;
        QTest::newRow("curvature 15/2") << 2 << 15 << 2;
        QTest::newRow("curvature 81/2") << 2 << 81 << 2;
        QTest::newRow("curvature 511/3") << 2 << 511 << 3;
        QTest::newRow("third 5/3") << 3 << 5 << 3;
        QTest::newRow("third 255/5") << 3 << 255 << 5;
        QTest::newRow("smooth 511/5") << 0 << 511 << 5;
        QTest::newRow("smooth 7/5") << 0 << 7 << 5;
    }

    void coefficientsAreLeastSquares()
    {
        QFETCH(int, derivative);
        QFETCH(int, window);
        QFETCH(int, order);
        SavitzkyGolayFilter filter(window, order, derivative);
        // Must come first, since the loop below indexes this pointer and it is null when no table
        // fits.
        QVERIFY(filter.coefficients());
        const std::vector<long double> c = leastSquares(window, order, derivative);
        long double largest = 0.0L;
        for (long double v : c)
            largest = std::max(largest, std::fabs(v));
        const int h = window / 2;
        for (int i = 0; i < window; ++i) {
            // The stored order is reversed for convolution. For slope 5/2, entry 0 is c(2) = 2/10
            // = 0.2 and entry 4 is c(-2) = -0.2.
            const long double exact = c[h - (i - h) ]; // entry i holds c(h - i)
            const long double got = filter.coefficients()[i];
            // The relative part allows for rounding to float. The part scaled by the largest
            // coefficient covers entries whose exact value is zero or nearly so, such as the
            // centre of an odd derivative, where a relative bound would vanish.
            const long double tolerance = 1.2e-7L * std::fabs(exact) + 1e-9L * largest;
            if (std::fabs(got - exact) > tolerance)
                QFAIL(qPrintable(QStringLiteral("entry %1: %2 instead of %3")
                                     .arg(i)
                                     .arg(double(got), 0, 'g', 12)
                                     .arg(double(exact), 0, 'g', 12)));
        }
    }

    void tellingValues()
    {
        const float d05[] = {-3.f / 35, 12.f / 35, 17.f / 35, 12.f / 35, -3.f / 35};
        const float d15[] = {0.2f, 0.1f, 0.0f, -0.1f, -0.2f};
        const float d25[] = {2.f / 7, -1.f / 7, -2.f / 7, -1.f / 7, 2.f / 7};
        // The odd derivatives show the reversal: they change sign under it, while the symmetric
        // even ones would look the same either way round.
        const float d35[] = {0.5f, -1.0f, 0.0f, 1.0f, -0.5f};
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(sg_deriv0_5_2[i], d05[i]);
            QCOMPARE(sg_deriv1_5_2[i], d15[i]);
            QCOMPARE(sg_deriv2_5_2[i], d25[i]);
            QCOMPARE(sg_deriv3_5_3[i], d35[i]);
        }
        QCOMPARE(sg_deriv0_3_1[1], 1.0f / 3.0f);
        // With 15 points the sums of m^2 and m^4 are 280 and 9352, so c(m) = 2 (15 m^2 - 280) /
        // (15 * 9352 - 280^2). At m = 7 that is 910 / 61880 = 1/68, and at m = 0 it is -560 /
        // 61880 = -2/221.
        QCOMPARE(sg_deriv2_15_2[0], 1.0f / 68.0f);
        QCOMPARE(sg_deriv2_15_2[14], 1.0f / 68.0f);
        QCOMPARE(sg_deriv2_15_2[7], -2.0f / 221.0f);
        // A curvature kernel weighs the ends positively and the centre, entry 40 of 81,
        // negatively.
        QVERIFY(sg_deriv2_81_2[0] > 0 && sg_deriv2_81_2[40] < 0);
        QVERIFY(sg_deriv2_81_2[0] > sg_deriv2_81_2[1] && sg_deriv2_81_2[40] < sg_deriv2_81_2[39]);
    }

    void tableSelection_data()
    {
        QTest::addColumn<int>("derivative");
        QTest::addColumn<int>("window");
        QTest::addColumn<int>("order");
        QTest::addColumn<bool>("exists");
        QTest::newRow("81/2 second") << 2 << 81 << 2 << true;
        QTest::newRow("15/2 second") << 2 << 15 << 2 << true;
        QTest::newRow("second with order 1") << 2 << 81 << 1 << false;
        QTest::newRow("window 257") << 0 << 257 << 2 << false;
        QTest::newRow("window 509") << 1 << 509 << 2 << false;
        QTest::newRow("511 third") << 3 << 511 << 3 << false;
        QTest::newRow("511 second") << 2 << 511 << 4 << true;
        // With window = order + 1 the polynomial passes through each sample and smoothing would
        // change nothing. The rows here accept 7 points for order 4 but refuse 5, and refuse 3
        // points for order 2.
        QTest::newRow("order 2 window 3") << 0 << 3 << 2 << false;
        QTest::newRow("order 4 window 5") << 0 << 5 << 4 << false;
        QTest::newRow("order 4 window 7") << 0 << 7 << 4 << true;
        QTest::newRow("derivative 4") << 4 << 81 << 5 << false;
        QTest::newRow("order 0") << 0 << 5 << 0 << false;
        QTest::newRow("even window") << 0 << 6 << 2 << false;
        QTest::newRow("negative window") << 0 << -5 << 2 << false;
    }

    void tableSelection()
    {
        QFETCH(int, derivative);
        QFETCH(int, window);
        QFETCH(int, order);
        QFETCH(bool, exists);
        SavitzkyGolayFilter filter(window, order, derivative);
        // An unsupported combination still constructs a filter; the null pointer is what reports
        // it.
        QCOMPARE(filter.coefficients() != nullptr, exists);
        if (derivative == 2 && window == 81 && order == 2)
            QCOMPARE(filter.coefficients(), sg_deriv2_81_2);
    }

    void tableCount()
    {
        int count = 0;
        for (int d = 0; d <= 3; ++d)
            for (int p = 0; p <= 5; ++p)
                for (int w = 1; w <= 511; w += 2)
                    count += SavitzkyGolayTables::find(d, w, p) != nullptr;
        // The total matches odd windows 3 to 255 with at least order + 2 points, orders from
        // max(1, d) to 5: 629 + 629 + 502 + 376 = 2136 for derivatives 0 to 3. Window 511 adds 5 +
        // 5 + 4 + 0 = 14. Adding or dropping a table changes this number.
        QCOMPARE(count, 2150);
        QCOMPARE(SavitzkyGolayTables::count, 2150);
    }

    void slopeAtEdges()
    {
        const float x[] = {0, 1, 2, 3, 4};
        float out[5];
        SavitzkyGolayFilter odd(5, 2, 1, Signal::OddPadding);
        // The arguments are the range to evaluate, the bounds of the whole signal, then the output
        // range.
        odd(x, x + 5, x, x + 5, out, out + 5);
        for (float v : out)
            QVERIFY(std::fabs(v - 1.0f) < 1e-6f);
        // Even padding mirrors the line, so the samples around index 0 are 2, 1, 0, 1, 2 and the
        // slope there is 0. Output 2 sees only real samples and keeps slope 1.
        SavitzkyGolayFilter even(5, 2, 1, Signal::EvenPadding);
        even(x, x + 5, x, x + 5, out, out + 5);
        QVERIFY(std::fabs(out[0]) < 1e-6f);
        QVERIFY(std::fabs(out[4]) < 1e-6f);
        QVERIFY(std::fabs(out[2] - 1.0f) < 1e-6f);
    }

    void oddPaddingKeepsLines()
    {
        std::vector<float> x(40);
        for (int i = 0; i < 40; ++i)
            x[i] = 3.0f - 0.25f * float(i);
        std::vector<float> out(40);
        // Odd padding continues a straight line as the same line, and an order 2 fit reproduces
        // it, so the ends match as well as the middle.
        SavitzkyGolayFilter smooth(5, 2, 0, Signal::OddPadding);
        smooth(x.data(), x.data() + 40, x.data(), x.data() + 40, out.data(), out.data() + 40);
        for (int i = 0; i < 40; ++i)
            QVERIFY(std::fabs(out[i] - x[i]) < 1e-5f);
    }

    void evenPaddingKeepsConstants()
    {
        std::vector<float> x(50, 7.5f);
        std::vector<float> out(50);
        // Window 81 reaches 40 samples past the ends of a 50-sample signal. A constant survives
        // only if the coefficients sum to 1.
        for (int w : {5, 21, 81}) {
            SavitzkyGolayFilter smooth(w, 3, 0, Signal::EvenPadding);
            smooth(x.data(), x.data() + 50, x.data(), x.data() + 50, out.data(), out.data() + 50);
            for (float v : out)
                QVERIFY(std::fabs(v - 7.5f) < 1e-5f);
        }
    }

    void subRangeUsesNeighbours()
    {
        const std::vector<float> x = randomSignal(100, 7);
        std::vector<float> whole(100), part(10);
        SavitzkyGolayFilter filter(15, 2, 2, Signal::OddPadding);
        filter(x.data(), x.data() + 100, x.data(), x.data() + 100, whole.data(), whole.data() + 100);
        // Outputs 10 to 19 with window 15 read samples 3 to 26, which lie inside the signal.
        // Padding at the ends of the range instead of the signal would change the outputs near
        // both ends.
        filter(x.data() + 10, x.data() + 20, x.data(), x.data() + 100, part.data(), part.data() + 10);
        for (int i = 0; i < 10; ++i)
            QCOMPARE(part[i], whole[10 + i]);
    }

    void rangeFormEqualsSinglePositions_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("window");
        QTest::addColumn<int>("derivative");
        QTest::addColumn<int>("padding");
        // The numbers are cast to Signal::Padding by the test, so the enumerators for odd and even
        // must keep the values 1 and 2.
        for (int padding : {1, 2}) {
            const QByteArray p = padding == 1 ? "odd" : "even";
            QTest::newRow(p + " long signal") << 1000 << 81 << 2 << padding;
            QTest::newRow(p + " slope") << 300 << 33 << 1 << padding;
            // Half the window is 40 samples but one reflection of 30 supplies only 29, so the
            // padding has to reflect again.
            QTest::newRow(p + " repeated reflections") << 30 << 81 << 2 << padding;
            QTest::newRow(p + " very short") << 3 << 81 << 0 << padding;
        }
    }

    void rangeFormEqualsSinglePositions()
    {
        QFETCH(int, size);
        QFETCH(int, window);
        QFETCH(int, derivative);
        QFETCH(int, padding);
        const std::vector<float> x = randomSignal(size, quint32(size + window));
        SavitzkyGolayFilter filter(window, 2, derivative, Signal::Padding(padding));
        std::vector<float> out(size);
        filter(x.data(), x.data() + size, x.data(), x.data() + size, out.data(), out.data() + size);
        for (int i = 0; i < size; ++i) {
            const float single = filter.evaluate(x.data() + i, x.data(), x.data() + size);
            // Checked separately because a comparison may accept a NaN on both sides.
            QVERIFY(std::isfinite(out[i]));
            QCOMPARE(out[i], single);
        }
        // Against a plainly padded copy, to single-precision rounding.
        const int h = window / 2;
        for (int i = 0; i < size; ++i) {
            double sum = 0.0;
            // Samples run forwards while coefficients run backwards: entry window - 1 - t holds
            // c(t - h), the weight of the sample at i - h + t.
            for (int t = 0; t < window; ++t)
                sum += double(filter.coefficients()[window - 1 - t])
                    * double(padding == 1 ? Signal::detail::padded<Signal::OddPadding>(x.data(), size, i - h + t)
                                          : Signal::detail::padded<Signal::EvenPadding>(x.data(), size, i - h + t));
            QVERIFY2(std::fabs(sum - out[i]) <= 1e-4 * (1.0 + std::fabs(sum)), qPrintable(QString::number(i)));
        }
    }

    void rangeFormSumsAsThePlainLoop_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("window");
        QTest::addColumn<int>("padding");
        // Lengths around the kernel's blocks of 4, 8, 32 and 64 outputs
        // (with and without a final block that overlaps the one before),
        // the analysis' windows and the longest one.
        for (int window : {5, 81, 511}) {
            // A signal of n samples has n - window + 1 outputs whose window needs no padding.
            // These sizes give 4, 32, 33, 64, 65 and 66 of them, so 65, for example, leaves one
            // output beyond a block of 64.
            for (int size : {window + 3, window + 31, window + 32, window + 63, window + 64, window + 65, 1000, 16384})
                QTest::addRow("odd %d of %d", window, size) << size << window << 1;
            QTest::addRow("even %d of 4099", window) << 4099 << window << 2;
        }
    }

    void rangeFormSumsAsThePlainLoop()
    {
        // The range form's sums are those of one chain of single-precision
        // multiplies and adds per output, from the first sample of the
        // window to the last, bit for bit: wider vectors, other blocks or a
        // fused multiply-add must not change one of them.
        QFETCH(int, size);
        QFETCH(int, window);
        QFETCH(int, padding);
        const std::vector<float> x = randomSignal(size, quint32(size * 3 + window));
        SavitzkyGolayFilter filter(window, 2, 0, Signal::Padding(padding));
        QVERIFY(filter.coefficients());
        std::vector<float> out(size);
        filter(x.data(), x.data() + size, x.data(), x.data() + size, out.data(), out.data() + size);
        const float* k = filter.coefficients();
        const int h = window / 2;
        for (int i = 0; i < size; ++i) {
            // The sum stays in float and in this order, since a double accumulator or regrouped
            // terms would round differently.
            float sum = 0.0f;
            for (int t = 0; t < window; ++t) {
                const float v = padding == 1
                    ? Signal::detail::padded<Signal::OddPadding>(x.data(), size, i - h + t)
                    : Signal::detail::padded<Signal::EvenPadding>(x.data(), size, i - h + t);
                // volatile keeps the compiler from fusing the multiply
                // into the add of the reference itself.
                volatile float product = k[window - 1 - t] * v;
                sum += product;
            }
            // Bytes are compared because QCOMPARE on floats is approximate and would hide a
            // difference in the last bit.
            if (std::memcmp(&sum, &out[size_t(i)], sizeof sum) != 0)
                QFAIL(qPrintable(QStringLiteral("output %1: %2 instead of %3")
                                     .arg(i)
                                     .arg(double(out[size_t(i)]), 0, 'g', 9)
                                     .arg(double(sum), 0, 'g', 9)));
        }
    }

    void paddingRule()
    {
        const float x[] = {1, 4, 2, 8};
        // Odd: X(-m) = 2 x0 - X(m); X(N-1+m) = 2 x(N-1) - X(N-1-m).
        QCOMPARE(Signal::detail::padded<Signal::OddPadding>(x, 4, -1), 2 * 1.0f - 4.0f);
        // Index 4 mirrors about index 3 to sample 2, giving 16 - 2 = 14. The end sample itself is
        // not repeated.
        QCOMPARE(Signal::detail::padded<Signal::OddPadding>(x, 4, 4), 2 * 8.0f - 2.0f);
        // Twice around: grows by 2 (x(N-1) - x(0)) per 2 (N - 1) samples.
        QCOMPARE(Signal::detail::padded<Signal::OddPadding>(x, 4, 7), 4.0f + 14.0f);
        // Even padding has period 2 (N - 1) = 6, so index 7 falls on sample 1, as index -1 does.
        QCOMPARE(Signal::detail::padded<Signal::EvenPadding>(x, 4, -1), 4.0f);
        QCOMPARE(Signal::detail::padded<Signal::EvenPadding>(x, 4, 4), 2.0f);
        QCOMPARE(Signal::detail::padded<Signal::EvenPadding>(x, 4, 7), 4.0f);
    }

    void otherPaddingsWriteNothing()
    {
        const float x[] = {1, 2, 3, 4, 5, 6, 7};
        float out[7] = {9, 9, 9, 9, 9, 9, 9};
        // The 9s in the output are markers that must survive this call.
        SavitzkyGolayFilter filter(5, 2, 0, Signal::NoPadding);
        filter(x, x + 7, x, x + 7, out, out + 7);
        for (float v : out)
            QCOMPARE(v, 9.0f);
        // The window around sample 3 fits inside the signal, yet the result is still 0: the
        // padding mode alone decides it.
        QCOMPARE(filter.evaluate(x + 3, x, x + 7), 0.0f);
        // An even window has no table. Unlike the padding case, this call does write to the
        // output, so it has to follow the check of the markers.
        SavitzkyGolayFilter none(6, 2, 0, Signal::OddPadding);
        none(x, x + 7, x, x + 7, out, out + 7);
        QVERIFY(std::isnan(out[0]));
    }
};

CORVANE_TEST_MAIN(TestSavitzkyGolay)
#include "tst_savitzkygolay.moc"
