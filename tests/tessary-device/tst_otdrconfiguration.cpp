// The module's acquisition configuration: sampling factors, derived counts,
// limits, validation with its log lines, comparison, copies, text and stream
// forms.

#include "LogCapture.h"
#include "TestMain.h"

#include "tessary/lib/device/otdr/OtdrConfiguration.h"
#include "tessary/lib/device/otdr/ThermalCompensator.h"

#include <cmath>
#include <limits>

using Corvane::AbstractOtdrConfiguration;
using Tessary::OtdrConfiguration;

namespace {

// A configuration that errors() accepts: 1310 nm on laser channel 0, 100 us
// of range at 5 ns, 100 scans.
void makeValid(OtdrConfiguration& c)
{
    // The wavelength must be a key of this map, otherwise the laser channel is -1 and errors()
    // reports InvalidWavelength.
    c.setLaserChannelMap({{1310, 0}, {1550, 1}});
    c.setWavelength(1310);
    c.setPulseWidth(100);
    c.setResolution(5);
    // 100000 ns at 5 ns makes 20000 samples, the count that textForm() expects.
    c.setRange(100000);
    c.setScanCount(100);
}

} // namespace

// Each setter may round or clamp its value and the getters derive counts from the stored ones, so
// the tests compare what comes back with hand-worked numbers. No hardware or controller is
// involved.
class TestOtdrConfiguration : public QObject
{
    Q_OBJECT

private slots:
    // Lets verbose messages up to level 2 through, so that LogCapture sees them too.
    void initTestCase() { el::Loggers::setVerboseLevel(2); }

    void resolutionFactors_data()
    {
        // The step is 5 ns times the down factor divided by the up factor, and a request takes the
        // nearest step that these factors can make.
        QTest::addColumn<float>("requested");
        QTest::addColumn<float>("step");
        QTest::addColumn<int>("up");
        QTest::addColumn<int>("down");
        QTest::newRow("5") << 5.0f << 5.0f << 1 << 1;
        // The neighbours are 2.5 and 1.667 with their midpoint at 2.083: 2.2 lies above it and
        // takes 2.5, while 2 in the next row lies below and takes 1.667.
        QTest::newRow("2.2") << 2.2f << 2.5f << 2 << 1;
        QTest::newRow("2") << 2.0f << 5.0f / 3 << 3 << 1;
        // Up-sampling stops at 15. A factor of 16 would give 0.3125, which is nearer to 0.3, but
        // the step stays at 5/15.
        QTest::newRow("0.3") << 0.3f << 5.0f / 15 << 15 << 1;
        // 12.4 is just under the midpoint of 10 and 15, so it goes down; 12.5 is on it and goes
        // up.
        QTest::newRow("12.4") << 12.4f << 10.0f << 1 << 2;
        QTest::newRow("12.5") << 12.5f << 15.0f << 1 << 3;
        // The down factor stops at 512, which makes 5 * 512 = 2560 ns the coarsest step.
        QTest::newRow("5000") << 5000.0f << 2560.0f << 1 << 512;
        // A request on a midpoint takes the coarser step.
        QTest::newRow("midpoint 2|3") << (2.5f + 5.0f / 3) * 0.5f << 2.5f << 2 << 1;
        QTest::newRow("midpoint 1|2") << 7.5f << 10.0f << 1 << 2;
        // Requests with no sampling factor at all are taken as 5 ns.
        QTest::newRow("zero") << 0.0f << 5.0f << 1 << 1;
        QTest::newRow("negative") << -3.0f << 5.0f << 1 << 1;
        QTest::newRow("NaN") << std::numeric_limits<float>::quiet_NaN() << 5.0f << 1 << 1;
        // Unlike NaN, infinity still has a direction, so it is held at the coarsest step as any
        // large request is.
        QTest::newRow("infinite") << std::numeric_limits<float>::infinity() << 2560.0f << 1 << 512;
    }
    void resolutionFactors()
    {
        QFETCH(float, requested);
        QFETCH(float, step);
        QFETCH(int, up);
        QFETCH(int, down);
        OtdrConfiguration c;
        c.setResolution(requested);
        // QCOMPARE compares floats with a relative tolerance, so the rounding of 5/3 does not
        // matter; the two integer factors must match exactly.
        QCOMPARE(c.resolution(), step);
        QCOMPARE(c.upSampleFactor(), up);
        QCOMPARE(c.downSampleFactor(), down);
    }

    void pulseWidth_data()
    {
        // Widths are kept in tens of nanoseconds between 10 and 20000, so 25 becomes 20 and a
        // negative request becomes the shortest pulse.
        QTest::addColumn<int>("requested");
        QTest::addColumn<int>("stored");
        QTest::newRow("7") << 7 << 10;
        QTest::newRow("25") << 25 << 20;
        QTest::newRow("30000") << 30000 << 20000;
        QTest::newRow("negative") << -50 << 10;
    }
    void pulseWidth()
    {
        QFETCH(int, requested);
        QFETCH(int, stored);
        OtdrConfiguration c;
        c.setPulseWidth(requested);
        QCOMPARE(c.pulseWidth(), stored);
    }

    void rangeAndSamples_data()
    {
        QTest::addColumn<float>("resolution");
        QTest::addColumn<qint64>("range");
        QTest::addColumn<int>("samples");
        QTest::newRow("5 ns") << 5.0f << qint64(100000) << 20000;
        QTest::newRow("10 ns") << 10.0f << qint64(100000) << 10000;
        // The requested 1.667 is first snapped to 5/3, which gives exactly 60000 samples; dividing
        // by 1.667 itself would give 59988.
        QTest::newRow("1.667 ns") << 1.667f << qint64(100000) << 60000;
    }
    void rangeAndSamples()
    {
        QFETCH(float, resolution);
        QFETCH(qint64, range);
        QFETCH(int, samples);
        OtdrConfiguration c;
        c.setResolution(resolution);
        // A range that is no multiple of the step, so each row also checks that the stored range
        // is rounded to 100000.
        c.setRange(100003);
        QCOMPARE(c.range(), range);
        QCOMPARE(c.numSamplesPerScan(), samples);
        // The buffer holds 75 samples more than one scan, for example 20075 at 5 ns. Code that
        // sizes memory must use bufferSize(), not the sample count.
        QCOMPARE(c.bufferSize(), samples + 75);
    }

    void delayBetweenScans()
    {
        OtdrConfiguration c;
        QCOMPARE(c.delayBetweenScans(), 65500);
        c.setRange(10000);
        QCOMPARE(c.delayBetweenScans(), 2200);
        // With an estimate the wait covers twice the estimate, or the
        // detector's recovery past it.
        c.setRecoveryTimeMap({{1310, {{100, 50000}}}});
        // The recovery time is looked up by wavelength and then pulse width. Both are set after
        // the map here, so the delay must follow later changes of either.
        c.setEstimatedTimeOfFlight(8000);
        c.setPulseWidth(100);
        c.setWavelength(1310);
        // Recovery past the estimate ends at 50000 + 8000 = 58000, beyond twice the estimate,
        // 16000, and so decides. Less the range of 10000 and divided by 5, this gives 9600.
        QCOMPARE(c.delayBetweenScans(), int((50000 + 8000 - 10000) / 5));
    }

    void scanCountAndDuration()
    {
        OtdrConfiguration c;
        c.setRange(10000);
        c.setScanCount(10);
        // One scan lasts 20000 + 22000 = 42000 ns, the figure that the next checks build on.
        QCOMPARE(c.singleScanDuration(), qint64(2 * 10000 + 10 * 2200));
        QCOMPARE(c.duration(), qint64(10 * 42000));
        // 1260005 / 42000 is a little over 30, and the started scan is dropped.
        c.setDuration(420000 * 3 + 5);
        QCOMPARE(c.scanCount(), 30);
        c.setScanCount(-5);
        QCOMPARE(c.scanCount(), 0);
        QCOMPARE(c.duration(), qint64(0));
        // 100 ms is no whole number of 42000 ns scans, yet it comes back exactly: the duration is
        // kept as given, not recomputed from the scan count.
        c.setDurationInMilliseconds(100);
        QCOMPARE(c.duration(), qint64(100000000));
        // One nanosecond short of 2 ms gives 1, as the conversion cuts off and does not round.
        c.setDuration(1999999);
        QCOMPARE(c.durationInMilliseconds(), qint64(1));
    }

    void validation_data()
    {
        // Each row makes one change to a valid configuration and names the exact error flags, so a
        // second flag raised by the same change fails too.
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("errors");
        QTest::addColumn<QString>("headline");
        QTest::newRow("valid") << "" << 0 << "";
        QTest::newRow("no laser channel") << "wavelength" << int(AbstractOtdrConfiguration::InvalidWavelength)
                                          << "invalid wavelength";
        QTest::newRow("output power clamped") << "power" << 0 << "";
        QTest::newRow("nothing accumulated") << "duration 0" << int(AbstractOtdrConfiguration::InvalidDuration)
                                             << "invalid duration";
        QTest::newRow("too many accumulations") << "scans" << int(AbstractOtdrConfiguration::InvalidDuration)
                                                << "invalid duration";
        // 250010 ns at 5 ns is 50002 samples, just over the 50000 that nearestRangeIsAccepted()
        // shows to be the limit.
        QTest::newRow("too many samples") << "range" << int(AbstractOtdrConfiguration::InvalidRange)
                                          << "invalid range";
        // The sample count of this range does not fit an int, so a count that wrapped round could
        // pass for a small valid one.
        QTest::newRow("huge range") << "huge range" << int(AbstractOtdrConfiguration::InvalidRange)
                                    << "invalid range";
        // A range of 20 ns cannot hold the 100 ns pulse that makeValid() sets.
        QTest::newRow("pulse longer than range") << "short range" << int(AbstractOtdrConfiguration::InvalidPulseWidth)
                                                 << "invalid pulsewidth";
    }
    void validation()
    {
        QFETCH(QString, change);
        QFETCH(int, errors);
        QFETCH(QString, headline);
        OtdrConfiguration c;
        makeValid(c);
        // The "valid" row has an empty change, matches no branch and keeps the configuration as it
        // is.
        if (change == QLatin1String("wavelength"))
            c.setWavelength(850);
        else if (change == QLatin1String("power"))
            c.setOutputPower(1.5f);
        else if (change == QLatin1String("duration 0"))
            c.setDuration(0);
        else if (change == QLatin1String("scans"))
            c.setScanCount(2090001);
        else if (change == QLatin1String("range"))
            c.setRange(250010);
        else if (change == QLatin1String("huge range"))
            c.setRange(std::numeric_limits<qint64>::max());
        else if (change == QLatin1String("short range"))
            c.setRange(20);
        QStringList messages;
        {
            // The capture ends with this block, so nothing that isValid() logs further down gets
            // into the list.
            LogCapture log;
            QCOMPARE(int(c.errors()), errors);
            messages = log.messages();
        }
        QCOMPARE(c.isValid(), errors == 0);
        if (change == QLatin1String("power"))
            QCOMPARE(c.outputPower(), 1.0f);
        // An accepted configuration must log nothing at all. In the other case value(0) gives an
        // empty string for an empty list, so a missing message fails the comparison without an
        // assertion.
        if (headline.isEmpty())
            QVERIFY(messages.isEmpty());
        else
            QCOMPARE(messages.value(0), headline);
        // 850 is not in the laser map, which the log shows as channel -1 together with the
        // wavelength asked for.
        if (change == QLatin1String("wavelength"))
            QCOMPARE(messages.mid(1), (QStringList{"\tchannel = -1", "\twavelength = 850"}));
    }

    void nearestRangeIsAccepted_data()
    {
        QTest::addColumn<float>("resolution");
        QTest::addColumn<qint64>("maximum");
        // 50000 samples of 5 ns. With up-sampling the limit is the largest multiple of the factor
        // within 250000: 83333 * 3 = 249999 and 16666 * 15 = 249990. With down-sampling by 512 it
        // is 50000 * 2560.
        QTest::newRow("5 ns") << 5.0f << qint64(250000);
        QTest::newRow("up 3") << 1.6f << qint64(249999);
        QTest::newRow("up 15") << 0.3f << qint64(16666 * 15);
        QTest::newRow("down 512") << 2560.0f << qint64(128000000);
    }
    void nearestRangeIsAccepted()
    {
        QFETCH(float, resolution);
        QFETCH(qint64, maximum);
        OtdrConfiguration c;
        makeValid(c);
        c.setResolution(resolution);
        QCOMPARE(c.maximumRange(100, resolution), maximum);
        // A request far above the limit has to come back as a range that errors() accepts at this
        // resolution.
        c.setRange(c.nearestRange(Q_INT64_C(1000000000000)));
        QCOMPARE(int(c.errors() & AbstractOtdrConfiguration::InvalidRange), 0);
        // The other end: the smallest range offered must also be long enough for the 100 ns pulse,
        // which is why all the flags are compared here.
        c.setRange(c.nearestRange(0));
        QCOMPARE(int(c.errors()), 0);
    }

    void copiesAndComparison()
    {
        // Declared first and so destroyed last: the configurations keep only a pointer to it.
        Tessary::LinearThermalCompensator compensator;
        OtdrConfiguration c;
        makeValid(c);
        c.setEstimatedTimeOfFlight(123456);
        c.setOutputPower(0.25f);
        c.setThermalCompensator(&compensator);
        // clone() hands a new object to the caller, who must delete it.
        QScopedPointer<AbstractOtdrConfiguration> copy(c.clone());
        auto* clone = qobject_cast<OtdrConfiguration*>(copy.data());
        QVERIFY(clone);
        // The estimate is not copied and reads -1 in the clone. equals() still reports both as the
        // same below, so it leaves the estimate out.
        QCOMPARE(clone->estimatedTimeOfFlight(), qint64(-1));
        QCOMPARE(clone->thermalCompensator(), &compensator);
        QVERIFY(clone->equals(&c));
        // Powers are compared with a tolerance: a difference of about 1e-7 counts as equal, one of
        // 0.01 does not.
        clone->setOutputPower(0.2500001f);
        QVERIFY(clone->equals(&c));
        clone->setOutputPower(0.26f);
        QVERIFY(!clone->equals(&c));
        QVERIFY(!c.equals(nullptr));
    }

    void textForm()
    {
        OtdrConfiguration c;
        makeValid(c);
        const QString text = c.toString();
        // The heading runs into the first field without a line break, and the row of dashes into
        // numSamplesPerScan. Changing either layout breaks these comparisons.
        QVERIFY2(text.startsWith(QStringLiteral("OTDR Configuration    wavelength:                1310\n")),
                 qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("    resolution:                5\n")));
        QVERIFY(text.contains(QStringLiteral("\n    ") + QString(64, QLatin1Char('-'))
                              + QStringLiteral("    numSamplesPerScan:         20000\n")));
        QVERIFY(text.contains(QStringLiteral("    laserChannel:              0\n")));
        QVERIFY(text.endsWith(QStringLiteral("    autoAmplifierBiasSettling: 1000000\n")));
    }

    void streamForm()
    {
        OtdrConfiguration c;
        makeValid(c);
        // The fields get values unlike those of a new configuration, so one that is not streamed
        // shows up. 2.2 is stored as 2.5 with an up-sampling factor of 2, which is checked at the
        // end.
        c.setResolution(2.2f);
        c.setDuration(123456789);
        c.setLaunchOffset(42);
        c.setOutputPower(0.25f);
        c.setDetectorSensitivity(0.75f);
        c.setManualAmplifierBias(1234);
        c.setAmplifierBiasMode(OtdrConfiguration::ManualAmplifierBias);
        c.setMaximumApdBiasMap({{1310, 40000}});
        c.setRecoveryTimeMap({{1310, {{100, 777}}}});
        // A delay set by hand replaces the derived one and has to survive the stream as such.
        c.setDelayBetweenScans(4321);
        QByteArray bytes;
        {
            QDataStream out(&bytes, QIODevice::WriteOnly);
            out << c;
        }
        OtdrConfiguration read;
        QDataStream in(bytes);
        in >> read;
        QCOMPARE(in.status(), QDataStream::Ok);
        QVERIFY(read.equals(&c));
        // Maps and delay are compared directly, so the test does not rest on which fields equals()
        // looks at.
        QCOMPARE(read.maximumApdBiasMap(), c.maximumApdBiasMap());
        QCOMPARE(read.recoveryTimeMap(), c.recoveryTimeMap());
        QCOMPARE(read.delayBetweenScans(), 4321);
        QCOMPARE(read.upSampleFactor(), 2);
    }

    void corruptStreamChangesNothing_data()
    {
        // A length of -1 keeps all the bytes and selects the patch instead. The factor is used
        // only then; the truncated row ignores it.
        QTest::addColumn<int>("truncateTo");
        QTest::addColumn<int>("upSampleFactor");
        QTest::newRow("truncated") << 60 << 2;
        QTest::newRow("zero up-sampling") << -1 << 0;
    }
    void corruptStreamChangesNothing()
    {
        QFETCH(int, truncateTo);
        QFETCH(int, upSampleFactor);
        OtdrConfiguration c;
        makeValid(c);
        c.setResolution(2.2f);
        QByteArray bytes;
        {
            QDataStream out(&bytes, QIODevice::WriteOnly);
            out << c;
        }
        if (truncateTo >= 0) {
            bytes.truncate(truncateTo);
        } else {
            // The up-sampling factor follows the base fields (8 + 4 more
            // bytes: duration, scan count, down).
            QByteArray base;
            QDataStream out(&base, QIODevice::WriteOnly);
            // The cast picks the base class's operator, and its output gives the length of the
            // base part. The offset below therefore follows when base fields are added.
            out << static_cast<const AbstractOtdrConfiguration&>(c);
            const int at = base.size() + 8 + 4 + 4;
            QDataStream patch(&bytes, QIODevice::ReadWrite);
            patch.device()->seek(at);
            // Overwrites four bytes in place. A factor of 0 is unusable because the step is
            // divided by it.
            patch << qint32(upSampleFactor);
        }
        OtdrConfiguration read;
        QDataStream in(bytes);
        in >> read;
        QVERIFY(in.status() != QDataStream::Ok);
        // The target still has its initial values: a factor of 1, neither the 2 from the stream
        // nor the patched 0, and no samples. Reading must therefore check everything before it
        // stores anything.
        QCOMPARE(read.upSampleFactor(), 1);
        QCOMPARE(read.numSamplesPerScan(), 0);
        QCOMPARE(int(read.errors() & AbstractOtdrConfiguration::InvalidRange), 0);
    }

    void levels()
    {
        Tessary::LinearThermalCompensator compensator;
        compensator.setSlope(0.01f);
        OtdrConfiguration c;
        makeValid(c);
        c.setMinimumPulsePowerMap({{1310, 1000}});
        c.setMaximumPulsePowerMap({{1310, 65535}});
        c.setMaximumApdBiasMap({{1310, 65535}});
        c.setOutputPower(0.5f);
        c.setDetectorSensitivity(0.5f);
        // The level runs between minimum and maximum: 1000 + 0.5 * (65535 - 1000) = 33267.5, cut
        // to 33267. The APD level has no minimum and is 0.5 * 65535, cut to 32767.
        QCOMPARE(c.pulseLevel(), quint16(33267));
        QCOMPARE(c.apdLevel(), quint16(32767));
        c.setThermalCompensator(&compensator);
        c.setTemperature(40);
        QCOMPARE(c.uncompensatedApdLevel(), quint16(32767));
        // Ten degrees above 30 at a slope of 0.01 raise the sensitivity from 0.5 to 0.6, which
        // gives 39321. The uncompensated level stays where it was.
        QCOMPARE(c.apdLevel(), quint16(0.6f * 65535));
        // 1625 is in none of the maps, so both levels fall to 0 and compensation does not lift the
        // APD level again.
        c.setWavelength(1625);
        QCOMPARE(c.pulseLevel(), quint16(0));
        QCOMPARE(c.apdLevel(), quint16(0));
        c.setDetectorSensitivity(-1);
        QCOMPARE(c.detectorSensitivity(), 0.0f);
    }
};

CORVANE_TEST_MAIN(TestOtdrConfiguration)
#include "tst_otdrconfiguration.moc"
