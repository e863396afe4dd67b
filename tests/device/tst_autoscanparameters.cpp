// The resolution table and the automatic scan parameter map: lookup and
// interpolation, table building, the pulse-width and range choices, test
// configurations and the evaluation of test scans.

#include "../platform/LogCapture.h"
#include "FakeOtdr.h"
#include "TestMain.h"

#include "corvane/lib/device/otdr/OtdrResolutionMapper.h"
#include "corvane/lib/device/otdr/scanner/AutoScanParameterMap.h"

#include <cmath>
#include <limits>

using Corvane::AutoScanParameterMap;
using Corvane::OtdrResolutionMapper;

namespace {

// Serves as the mark for "not known" in the data rows below: an unmeasured length, an unknown
// height, a missing fibre or a range that cannot be given.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Ior = 1.4682f;
// One-way travel time of light per kilometre of this fibre: 1.4682 times 3335.64 ns gives about
// 4897.39 ns. The expected ranges are derived from it, as a configuration holds its range as a
// time and not as a length.
const double NsPerKm = double(Ior) * 3335.6409519815204;

/// 10 ns: 1.0 at 1 km, 2.0 at 2 km; 100 ns: 3.0 and 4.0.
void fill(OtdrResolutionMapper& mapper)
{
    mapper.setResolution(10, 1, 1.0f);
    mapper.setResolution(100, 2, 4.0f);
    mapper.setResolution(10, 2, 2.0f);
    mapper.setResolution(100, 1, 3.0f);
}

/// Exposes the fibre length the map otherwise measures itself.
class TestMap : public AutoScanParameterMap
{
public:
    using AutoScanParameterMap::setFiberLength;
};

Corvane::Fiber fiberWithIor(float ior)
{
    // The ior is stored under 1310, the wavelength the configurations below are given, so that the
    // map finds it when it converts kilometres to time.
    Corvane::Fiber fiber(Corvane::FiberMode(0));
    fiber.setIor(1310, ior);
    return fiber;
}

} // namespace

class TestAutoScanParameters : public QObject
{
    Q_OBJECT

private slots:
    void mapperLookup_data()
    {
        QTest::addColumn<float>("range");
        QTest::addColumn<float>("pulseWidth");
        QTest::addColumn<float>("resolution");
        // At 1.5 km the 10 ns row gives 1.5 and the 100 ns row 3.5. 55 ns lies halfway between the
        // rows, (55 - 10) / 90 = 0.5, hence 2.5.
        QTest::newRow("bilinear") << 1.5f << 55.0f << 2.5f;
        QTest::newRow("range exact") << 1.0f << 55.0f << 2.0f;
        QTest::newRow("pulse width exact") << 1.5f << 10.0f << 1.5f;
        QTest::newRow("beyond both") << 5.0f << 500.0f << 4.0f;
        QTest::newRow("below both") << 0.5f << 5.0f << 1.0f;
        QTest::newRow("range NaN takes the first column") << NaN << 100.0f << 3.0f;
        QTest::newRow("one millionth off the column") << 1.000001f << 100.0f << 3.0f;
    }
    void mapperLookup()
    {
        QFETCH(float, range);
        QFETCH(float, pulseWidth);
        QFETCH(float, resolution);
        OtdrResolutionMapper mapper;
        fill(mapper);
        QCOMPARE(mapper.map(range, pulseWidth), resolution);
    }

    void mapperBuilding()
    {
        OtdrResolutionMapper empty;
        QCOMPARE(empty.map(1.5f, 55.0f), 1.0f);
        OtdrResolutionMapper mapper;
        fill(mapper);
        QCOMPARE(mapper.pulseWidths(), QVector<int>({10, 100}));
        QCOMPARE(mapper.ranges(), QVector<float>({1.0f, 2.0f}));
        // A range this close to an existing column reuses that column's index. Otherwise rounding
        // in the caller's kilometres would split one column into two nearly equal ones.
        QCOMPARE(mapper.insertRange(1.000001f), 0);
        QCOMPARE(mapper.ranges().size(), 2);
        LogCapture log;
        // The new width sorts in at index 1, between 10 and 100. Its row has to be as wide as the
        // others, so the 2 km cell, which has no value yet, holds NaN.
        mapper.setResolution(50, 1, 7.0f);
        QVERIFY(log.contains(QStringLiteral("pulseWidthIndex = 1")));
        QCOMPARE(mapper.pulseWidths(), QVector<int>({10, 50, 100}));
        QCOMPARE(mapper.resolutions().at(1).at(0), 7.0f);
        QVERIFY(std::isnan(mapper.resolutions().at(1).at(1)));
        // A column between 1 and 2 km: each row gets a placeholder, the set cell its value.
        mapper.setResolution(10, 1.5f, 9.0f);
        QCOMPARE(mapper.ranges(), QVector<float>({1.0f, 1.5f, 2.0f}));
        QCOMPARE(mapper.resolutions().at(0), QVector<float>({1.0f, 9.0f, 2.0f}));
        for (const QVector<float>& row : mapper.resolutions())
            QCOMPARE(row.size(), 3);
        const QStringList lines = mapper.toString().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines.at(0), QStringLiteral("   *    |   1    |  1.5   |   2    |"));
        QVERIFY(lines.at(1).startsWith(QStringLiteral("   10   |   1    |   9    |   2    |")));
    }

    // setRange and setPulseWidth look the resolution up again and signal the result. Filling the
    // table signals nothing by itself, so the second signal comes from setPulseWidth: 1.5 km and
    // 55 ns give 2.5 as in the bilinear lookup.
    void mapperCurrentResolution()
    {
        OtdrResolutionMapper mapper;
        QSignalSpy changed(&mapper, SIGNAL(resolutionChanged(qreal)));
        mapper.setRange(1.5);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(mapper.resolution(), 1.0f); // empty table
        fill(mapper);
        mapper.setPulseWidth(55);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(changed.last().at(0).toReal(), 2.5);
        mapper.setRange(1.5000001);
        mapper.setPulseWidth(55);
        QCOMPARE(changed.count(), 2);
    }

    // The wanted width is the fibre length times a factor in ns per km that falls as the height
    // above the noise rises: 80 at 2 dB, 10 at 20 dB, 5 at 50 dB. The list "fine" contains exactly
    // these products for 1 km, so the chosen width reveals the factor. The list "three" shows how
    // a product between two entries is settled.
    void pulseWidthChoice_data()
    {
        QTest::addColumn<QList<int>>("candidates");
        QTest::addColumn<float>("height");
        QTest::addColumn<float>("length");
        QTest::addColumn<float>("pulseWidth");
        const QList<int> three{10, 30, 100};
        const QList<int> fine{1, 5, 10, 80, 1000};
        // At 20 dB, 2.5 km asks for 25 ns and 1.5 km for 15 ns. Between 10 and 30, 25 moves up and
        // 15 stays down. In testConfigurations 19 already moves up, so the border lies below the
        // midpoint of 20.
        QTest::newRow("2.5 km passes the partition") << three << 20.0f << 2.5f << 30.0f;
        QTest::newRow("1.5 km stays below it") << three << 20.0f << 1.5f << 10.0f;
        QTest::newRow("weak end: 80 per km") << fine << 2.0f << 1.0f << 80.0f;
        QTest::newRow("strong end: 5 per km") << fine << 50.0f << 1.0f << 5.0f;
        QTest::newRow("20 dB: 10 per km") << fine << 20.0f << 1.0f << 10.0f;
        QTest::newRow("end at the noise: 80 per km") << fine << 0.0f << 1.0f << 80.0f;
        QTest::newRow("end below the noise: 80 per km") << fine << -3.0f << 1.0f << 80.0f;
        QTest::newRow("height NaN: 80 per km") << fine << NaN << 1.0f << 80.0f;
        QTest::newRow("length NaN: the shortest") << three << 20.0f << NaN << 10.0f;
        // 1.0e9 km times 10 is 1e10 ns, more than a 32-bit integer can hold. The choice still has
        // to end at the last entry and not wrap round to a short one.
        QTest::newRow("far beyond: the longest") << three << 20.0f << 1.0e9f << 100.0f;
    }
    void pulseWidthChoice()
    {
        QFETCH(QList<int>, candidates);
        QFETCH(float, height);
        QFETCH(float, length);
        QFETCH(float, pulseWidth);
        TestMap map;
        map.setPulseWidths(candidates);
        map.setHeightAboveNoiseFloor(height);
        map.setFiberLength(length);
        QCOMPARE(map.calculatePulseWidth(), pulseWidth);
        QCOMPARE(map.calculateTestPulseWidth(), pulseWidth);
    }

    // With 1.3, 2.5, 5 and 10 km listed for 100 ns, a fibre of 1.9 km skips 1.3 and takes 2.5. A
    // width of 50 ns borrows the list of 100 ns. For 500 ns there is no longer width to borrow
    // from, and the answer is NaN rather than a range meant for a shorter pulse.
    void testRange_data()
    {
        QTest::addColumn<int>("pulseWidth");
        QTest::addColumn<float>("length");
        QTest::addColumn<float>("range");
        QTest::newRow("1.9 km") << 100 << 1.9f << 2.5f;
        QTest::newRow("9 km: the last") << 100 << 9.0f << 10.0f;
        QTest::newRow("not measured: the last") << 100 << NaN << 10.0f;
        QTest::newRow("no list: the next longer width") << 50 << 1.9f << 2.5f;
        QTest::newRow("no list at all") << 500 << 1.9f << NaN;
    }
    void testRange()
    {
        QFETCH(int, pulseWidth);
        QFETCH(float, length);
        QFETCH(float, range);
        TestMap map;
        map.setPulseWidths({10, 100, 500});
        map.setRanges(100, QStringLiteral("km"), {10, 1.3f, 5, 2.5f});
        map.setRanges(10, QStringLiteral("m"), {100, 200});
        map.setFiberLength(length);
        QCOMPARE(map.ranges(100, QStringLiteral("km")), QList<float>({1.3f, 2.5f, 5, 10}));
        const float chosen = map.calculateTestRange(pulseWidth);
        // NaN does not equal itself, so the test first compares whether both are NaN, and the
        // values only when a number is expected.
        QCOMPARE(std::isnan(chosen), std::isnan(range));
        if (!std::isnan(range))
            QCOMPARE(chosen, range);
    }

    void measurementRangeInTheDistanceUnits_data()
    {
        QTest::addColumn<QString>("units");
        QTest::addColumn<float>("range");
        // 1.9 km is 1900 m, which passes the 1000 m entry and takes 5000 m. The result comes back
        // in kilometres whatever units the list was given in, hence 5.0.
        QTest::newRow("metres") << "m" << 5.0f;
        QTest::newRow("no metre list: the km list") << "ft" << 2.5f;
    }
    void measurementRangeInTheDistanceUnits()
    {
        QFETCH(QString, units);
        QFETCH(float, range);
        TestMap map;
        map.setPulseWidths({100});
        map.setRanges(100, QStringLiteral("km"), {1.3f, 2.5f, 5, 10});
        map.setRanges(100, QStringLiteral("m"), {1000, 5000, 20000});
        map.setDistanceUnits(units);
        // resetMapping fixes the units for the run, so setDistanceUnits has to come before it. The
        // later change to km shows in distanceUnits() at once but leaves the calculated range as
        // it was.
        map.resetMapping();
        map.setPulseWidth(100);
        map.setFiberLength(1.9f);
        QCOMPARE(map.calculateRange(), range);
        // Units changed during a run apply to the next run.
        map.setDistanceUnits(QStringLiteral("km"));
        QCOMPARE(map.calculateRange(), range);
        QCOMPARE(map.distanceUnits(), QStringLiteral("km"));
    }

    void maximumTestRange()
    {
        AutoScanParameterMap map;
        QCOMPARE(map.maximumTestRange(), 0.0f);
        map.setRanges(10, QStringLiteral("km"), {0.5f, 1, 2, 5, 10, 20, 40, 80});
        map.setRanges(100, QStringLiteral("m"), {1000, 5000, 240000});
        // The largest range counts across pulse widths and units: 240000 m is 240 km, above the 80
        // km of the first list, and half of it is 120.
        QCOMPARE(map.maximumTestRange(), 120.0f);
        map.setRanges(100, QStringLiteral("m"), {});
        QVERIFY(map.ranges(100, QStringLiteral("m")).isEmpty());
        // Emptying a list removes its ranges but does not lower the maximum, which still stands at
        // half of the removed 240 km.
        QCOMPARE(map.maximumTestRange(), 120.0f);
    }

    void testConfigurations()
    {
        OtdrResolutionMapper mapper;
        fill(mapper);
        TestMap map;
        map.setPulseWidths({100, 10, 30});
        map.setResolutionMapper(&mapper);
        map.setRanges(100, QStringLiteral("km"), {1.3f, 2.5f, 5, 10});
        map.setRanges(30, QStringLiteral("km"), {0.5f, 2.5f, 3});
        map.setFiber(fiberWithIor(Ior));
        map.reset();
        FakeOtdrConfiguration c;
        c.setWavelength(1310);
        // After a reset: the longest pulse width, half the largest range, 150 ms.
        QVERIFY(map.buildConfiguration(&c));
        QCOMPARE(c.pulseWidth(), 100);
        // Half of the largest range, 10 km, is 5 km. Times 4897.39 ns that is 24486.9, and adding
        // 0.5 before the cut to an integer rounds it to 24487.
        QCOMPARE(c.range(), qint64(0.5 + NsPerKm * 5.0));
        QCOMPARE(c.durationInMilliseconds(), qint64(150));
        // The table ends at 2 km, so the lookup for 5 km and 100 ns holds the last column, 4 m. At
        // 3.33564 ns per metre times the ior that is 19.59 ns. The value is a float, so the added
        // 0.5 stays in it: about 20.09.
        QCOMPARE(c.resolution(), float(0.5 + double(Ior) * 3.3356409519815204 * 4.0));
        QCOMPARE(map.testScanCount(), 1);
        // Then from the measured length: 1.9 km at 20 dB asks for 19 ns, so 30 ns.
        map.setFiberLength(1.9f);
        QVERIFY(map.buildConfiguration(&c));
        QCOMPARE(c.pulseWidth(), 30);
        QCOMPARE(c.range(), qint64(0.5 + NsPerKm * 2.5));
        QCOMPARE(map.testScanCount(), 2);
    }

    void testConfigurationRefused_data()
    {
        QTest::addColumn<float>("ior");
        QTest::addColumn<bool>("withPulseWidths");
        QTest::addColumn<bool>("withMapper");
        QTest::addColumn<QString>("warning");
        QTest::newRow("ior 0.99") << 0.99f << true << true << "invalid ior:  0.99";
        // NaN tells the test body not to call setFiber at all; the ior the map then reports is 0.
        QTest::newRow("no ior") << NaN << true << true << "invalid ior:  0";
        QTest::newRow("no pulse widths") << Ior << false << true << QString();
        QTest::newRow("no resolution table") << Ior << true << false << "no resolution table for the test scan";
    }
    void testConfigurationRefused()
    {
        QFETCH(float, ior);
        QFETCH(bool, withPulseWidths);
        QFETCH(bool, withMapper);
        QFETCH(QString, warning);
        // The table stays empty in every row. What decides the refusal is whether a mapper was
        // set, not whether it has cells: noTestRangeForThePulseWidth gets its first configuration
        // from an empty one.
        OtdrResolutionMapper mapper;
        AutoScanParameterMap map;
        if (withPulseWidths)
            map.setPulseWidths({10, 100});
        if (withMapper)
            map.setResolutionMapper(&mapper);
        map.setRanges(100, QStringLiteral("km"), {5});
        if (!std::isnan(ior))
            map.setFiber(fiberWithIor(ior));
        map.reset();
        FakeOtdrConfiguration c;
        c.setWavelength(1310);
        LogCapture log;
        QVERIFY(!map.buildConfiguration(&c));
        QCOMPARE(map.testScanCount(), 0);
        if (!warning.isEmpty())
            QVERIFY2(log.contains(warning), qPrintable(log.messages().join('\n')));
    }

    // The first configuration needs no list for its 100 ns, as it takes half of the largest range,
    // 2.5 km. Once the length is known, 9 km asks for 90 ns, which selects 100 ns again. Now a
    // list is needed, and the one for 10 ns is not used because it belongs to a shorter width.
    void noTestRangeForThePulseWidth()
    {
        OtdrResolutionMapper mapper;
        TestMap map;
        map.setPulseWidths({10, 100});
        map.setResolutionMapper(&mapper);
        map.setRanges(10, QStringLiteral("km"), {5});
        map.setFiber(fiberWithIor(Ior));
        map.reset();
        FakeOtdrConfiguration c;
        c.setWavelength(1310);
        QVERIFY(map.buildConfiguration(&c));
        map.setFiberLength(9);
        LogCapture log;
        QVERIFY(!map.buildConfiguration(&c));
        QVERIFY(log.contains(QStringLiteral("no test range for pulse width 100")));
    }

    // A capture of 1000 samples: prescan 10 samples of 100/102 (mean 101),
    // then a level, a peak at 200 and the end at 201. The configuration's
    // resolution puts the end at exactly 1 km.
    void evaluation_data()
    {
        QTest::addColumn<quint32>("level");
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("found");
        QTest::addColumn<float>("pulseWidth");
        QTest::newRow("end above the noise") << 5000u << 1000 << true << 10.0f;
        QTest::newRow("end below the noise: weak, 80 per km") << 50u << 1000 << true << 70.0f;
        QTest::newRow("capture no longer than its prescan") << 5000u << 10 << false << 0.0f;
        QTest::newRow("too short to find a peak") << 5000u << 14 << false << 0.0f;
    }
    void evaluation()
    {
        QFETCH(quint32, level);
        QFETCH(int, size);
        QFETCH(bool, found);
        QFETCH(float, pulseWidth);
        QVector<quint32> samples(std::max(size, 10), level);
        for (int i = 0; i < 10; ++i)
            samples[i] = i % 2 ? 102 : 100;
        if (size > 201) {
            samples[200] = 100000;
            samples[201] = 0;
        }
        samples.resize(size);
        OtdrResolutionMapper mapper;
        TestMap map;
        map.setPulseWidths({10, 70, 1000});
        map.setResolutionMapper(&mapper);
        map.setRanges(10, QStringLiteral("km"), {1, 2.5f, 5});
        map.setRanges(70, QStringLiteral("km"), {1, 2.5f, 5});
        map.setFiber(fiberWithIor(Ior));
        map.reset();
        FakeOtdrConfiguration c;
        c.setWavelength(1310);
        QVERIFY(map.buildConfiguration(&c));
        // These values replace what buildConfiguration has just written, so they have to come
        // after it. The end at sample 201 lies 201 - 10 = 191 samples past the prescan; at NsPerKm
        // / 191, about 25.64 ns per sample, that makes 1 km.
        c.setNullCaptureLength(10);
        c.setResolution(float(NsPerKm / 191.0));
        c.setRange(qint64(NsPerKm * 2.0));
        map.setScanData(samples, &c);
        QCOMPARE(map.isMappingValid(), found);
        if (!found) {
            QVERIFY(std::isnan(map.fiberLength()));
            return;
        }
        QVERIFY(qAbs(map.fiberLength() - 1.0f) < 1e-5f);
        // A level of 50 lies below the prescan mean of 101, so the height is held at 0 and the
        // factor is 80 per km. 1 km then asks for 80 ns, and of 10, 70 and 1000 the choice falls
        // on 70.
        QCOMPARE(float(map.pulseWidth()), pulseWidth);
        QCOMPARE(map.range(), 2.5f);
        if (level < 101)
            QCOMPARE(map.heightAboveNoiseFloor(), 0.0f);
    }

    // buildConfiguration is not called before the scan data arrive, so the run has no test
    // configuration to judge them by. The capture does show its end, 191 samples past the prescan,
    // which proves that a measured length alone does not make the mapping valid.
    void mappingNeedsATestConfigurationOfTheRun()
    {
        QVector<quint32> samples(1000, 5000);
        samples[200] = 100000;
        samples[201] = 0;
        TestMap map;
        map.setPulseWidths({10});
        map.setRanges(10, QStringLiteral("km"), {1, 2.5f});
        map.setFiber(fiberWithIor(Ior));
        map.reset();
        FakeOtdrConfiguration c;
        c.setWavelength(1310);
        c.setNullCaptureLength(10);
        c.setResolution(float(NsPerKm / 191.0));
        c.setRange(qint64(NsPerKm * 2.0));
        map.setScanData(samples, &c);
        QVERIFY(!map.isMappingValid());
        // The length is kept for the next test configuration.
        QVERIFY(qAbs(map.fiberLength() - 1.0f) < 1e-5f);
    }
};

CORVANE_TEST_MAIN(TestAutoScanParameters)
#include "tst_autoscanparameters.moc"
