// Thermal compensation of the detector level and the calibration curves it
// and the configuration interpolate.

#include "TestMain.h"

#include "corvane/lib/core/util/LinearInterpolator.h"
#include "tessary/lib/device/otdr/ThermalCompensator.h"

#include <limits>

using Corvane::LinearInterpolator;

// The transform rows pin one rule for both compensators: a correction is added to the value and
// the sum is held between 0 and 1. An expected 0 must be met exactly, because Qt's fuzzy float
// comparison is relative and leaves no tolerance at 0.
class TestThermalCompensation : public QObject
{
    Q_OBJECT

private slots:
    void linear_data()
    {
        QTest::addColumn<float>("slope");
        QTest::addColumn<float>("value");
        QTest::addColumn<float>("temperature");
        QTest::addColumn<float>("result");
        // The slope times the distance from the reference is added: 0.5 + 0.00132 * (40 - 30) =
        // 0.5132.
        QTest::newRow("warmer") << 0.00132f << 0.5f << 40.0f << 0.5132f;
        QTest::newRow("reference") << 0.00132f << 0.5f << 30.0f << 0.5f;
        // 0.9999 + 0.00132 * 30 = 1.0395, cut to 1.
        QTest::newRow("clamped high") << 0.00132f << 0.9999f << 60.0f << 1.0f;
        // 0.01 - 0.00132 * 130 = -0.1616, raised to 0.
        QTest::newRow("clamped low") << 0.00132f << 0.01f << -100.0f << 0.0f;
        // Slope 0 removes the correction, but the limits still apply to the value itself.
        QTest::newRow("slope 0 above") << 0.0f << 1.5f << 20.0f << 1.0f;
        QTest::newRow("slope 0 below") << 0.0f << -0.2f << 20.0f << 0.0f;
        // Ordinary comparisons with NaN are false, so plain limit checks could let it through; it
        // has to come out as 0.
        QTest::newRow("NaN") << 0.0f << std::numeric_limits<float>::quiet_NaN() << 20.0f << 0.0f;
    }
    void linear()
    {
        QFETCH(float, slope);
        QFETCH(float, value);
        QFETCH(float, temperature);
        QFETCH(float, result);
        Tessary::LinearThermalCompensator compensator;
        // The expected results of the rows are worked out for this default.
        QCOMPARE(compensator.referenceTemperature(), 30.0f);
        compensator.setSlope(slope);
        QCOMPARE(compensator.transform(value, temperature), result);
    }

    void piecewiseAddsTheInterpolatedCorrection()
    {
        Tessary::PiecewiseLinearThermalCompensator compensator;
        // Without points there is no correction and the value passes unchanged.
        QCOMPARE(compensator.transform(0.5f, 40.0f), 0.5f);
        compensator.insertPoint(20.0f, -0.1f);
        compensator.insertPoint(40.0f, 0.1f);
        QCOMPARE(compensator.transform(0.5f, 30.0f), 0.5f);
        // 35 lies three quarters of the way from 20 to 40: -0.1 + 0.75 * 0.2 = 0.05 is added.
        QCOMPARE(compensator.transform(0.5f, 35.0f), 0.55f);
        QCOMPARE(compensator.transform(0.95f, 80.0f), 1.0f);
        QCOMPARE(compensator.transform(0.05f, -10.0f), 0.0f);
    }

    void streamForm()
    {
        Tessary::LinearThermalCompensator compensator;
        compensator.setReferenceTemperature(25.5f);
        compensator.setSlope(0.002f);
        QByteArray bytes;
        {
            QDataStream out(&bytes, QIODevice::WriteOnly);
            out.setFloatingPointPrecision(QDataStream::SinglePrecision);
            out << compensator;
        }
        // Two single-precision floats of 4 bytes each. Reader and writer must set the same
        // precision, since QDataStream otherwise uses 8 bytes for a float.
        QCOMPARE(bytes.size(), 8);
        Tessary::LinearThermalCompensator read;
        QDataStream in(bytes);
        in.setFloatingPointPrecision(QDataStream::SinglePrecision);
        in >> read;
        QCOMPARE(read.referenceTemperature(), 25.5f);
        QCOMPARE(read.slope(), 0.002f);
    }

    void interpolation_data()
    {
        QTest::addColumn<int>("x");
        QTest::addColumn<float>("y");
        QTest::newRow("first point") << 10 << 1.0f;
        // Halfway from 10 to 100: (55 - 10) / 90 = 0.5. With int x an integer division would give
        // 0 and a result of 1.0.
        QTest::newRow("between") << 55 << 1.5f;
        QTest::newRow("before") << 5 << 1.0f;
        QTest::newRow("beyond") << 1000 << 2.0f;
        QTest::newRow("last point") << 100 << 2.0f;
    }
    void interpolation()
    {
        QFETCH(int, x);
        QFETCH(float, y);
        LinearInterpolator<int, float> curve;
        // Inserted in descending order, so the lookup also depends on the curve sorting its
        // points.
        curve.insertPoint(100, 2.0f);
        curve.insertPoint(10, 1.0f);
        QCOMPARE(curve.map(x), y);
    }

    void fewPoints()
    {
        LinearInterpolator<float, float> curve;
        QCOMPARE(curve.map(3.0f), 0.0f);
        curve.insertPoint(7.0f, 4.0f);
        QCOMPARE(curve.map(-100.0f), 4.0f);
        QCOMPARE(curve.map(7.0f), 4.0f);
        QCOMPARE(curve.map(100.0f), 4.0f);
    }

    void insertKeepsOrderAndReplaces()
    {
        LinearInterpolator<float, float> curve;
        curve.insertPoint(50.0f, 1.0f);
        curve.insertPoint(10.0f, 2.0f);
        curve.insertPoint(30.0f, 3.0f);
        curve.insertPoint(30.0f, 4.0f);
        curve.insertPoint(10.0f, 5.0f);
        curve.insertPoint(std::numeric_limits<float>::quiet_NaN(), 6.0f);
        // Six insertions leave four points: the second 30 and the second 10 replace the y of the
        // first, and NaN is kept behind the numbers.
        QCOMPARE(curve.count(), 4);
        QCOMPARE(curve.points().at(0).x, 10.0f);
        QCOMPARE(curve.points().at(0).y, 5.0f);
        QCOMPARE(curve.points().at(1).y, 4.0f);
        QCOMPARE(curve.points().at(2).x, 50.0f);
        QVERIFY(std::isnan(curve.points().at(3).x));
    }
};

CORVANE_TEST_MAIN(TestThermalCompensation)
#include "tst_thermalcompensation.moc"
