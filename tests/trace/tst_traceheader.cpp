/*
 * Checks the trace header: how it maps sample indexes to distances, which edits it refuses, which
 * signals it emits and in what order, and how it is streamed and copied. The mapping tests set
 * resolution, helix factor and offsets, then compare the derived scale and offset, directly and
 * through Trace::locationOf and indexOf. The signal tests attach spies or a SignalLog only after
 * the starting values are set, so that just the step under test is recorded. The streaming and
 * assign tests build one header, transfer it to a second and compare the two field by field.
 */
#include "corvane/lib/trace/Trace.h"
#include "corvane/lib/trace/TraceHeader.h"

#include "TestMain.h"

#include <QBuffer>
#include <QSignalSpy>

#include <cmath>

using Corvane::TraceHeader;

namespace {

// Records the name of every signal a header emits, in order.
class SignalLog : public QObject
{
    Q_OBJECT
public:
    // Starting at methodOffset() leaves out the signals inherited from QObject, such as destroyed,
    // so the log holds only what TraceHeader itself declares. A slot without parameters can be
    // connected to any signal, whatever its arguments, which lets record() serve them all.
    explicit SignalLog(TraceHeader* header)
    {
        const QMetaObject& meta = TraceHeader::staticMetaObject;
        const QMetaMethod slot = staticMetaObject.method(staticMetaObject.indexOfSlot("record()"));
        for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
            if (meta.method(i).methodType() == QMetaMethod::Signal)
                connect(header, meta.method(i), this, slot);
        }
    }
    // Public so that a test can compare the list and clear it between two steps.
    QStringList names;

public slots:
    // sender() and senderSignalIndex() are only valid while the slot is being called by a signal,
    // so record() must not be called directly.
    void record() { names << QString::fromLatin1(sender()->metaObject()->method(senderSignalIndex()).name()); }
};

using HeaderChange = void (*)(TraceHeader&);

} // namespace

// Lets the data table carry plain function pointers. Lambdas convert to this type only if they
// capture nothing, so the edits in the rows cannot use local variables.
Q_DECLARE_METATYPE(HeaderChange)

class TestTraceHeader : public QObject
{
    Q_OBJECT

private slots:
    // With scale 1 and offset 0 a location equals its index.
    void newHeaderMapsIndexToLocation()
    {
        Corvane::Trace trace;
        for (int i : {0, 1, 7, 1000})
            QCOMPARE(trace.locationOf(i), float(i));
        QCOMPARE(trace.header()->scale(), 1.0f);
        QCOMPARE(trace.header()->offset(), 0.0f);
    }

    void mappingBothWays_data()
    {
        QTest::addColumn<float>("resolution");
        QTest::addColumn<float>("helix");
        QTest::addColumn<float>("launch");
        QTest::addColumn<float>("acquisition");
        QTest::addColumn<float>("panel");
        QTest::addColumn<float>("scale");
        QTest::addColumn<float>("offset");
        QTest::addColumn<int>("zeroIndex");
        // Scale is resolution * (1 - helix): 0.005 * 0.98 = 0.0049. Offset is -(launch + panel) *
        // (1 - helix): -(1.0 + 0.1) * 0.98 = -1.078. Distance zero therefore falls on index 1.078
        // / 0.0049 = 220.
        QTest::newRow("helix and launch fibre") << 0.005f << 0.02f << 1.0f << 0.5f << 0.1f << 0.0049f << -1.078f << 220;
        // Launch and acquisition offsets are not added up; the larger one counts. Here that is
        // 0.5, and 0.5 / 0.01 puts distance zero at index 50.
        QTest::newRow("acquisition offset wins") << 0.01f << 0.0f << 0.2f << 0.5f << 0.0f << 0.01f << -0.5f << 50;
        QTest::newRow("equal offsets use launch") << 0.002f << 0.0f << 0.4f << 0.4f << 0.0f << 0.002f << -0.4f << 200;
        QTest::newRow("no offsets") << 0.001f << 0.0f << 0.0f << 0.0f << 0.0f << 0.001f << 0.0f << 0;
    }

    void mappingBothWays()
    {
        QFETCH(float, resolution);
        QFETCH(float, helix);
        QFETCH(float, launch);
        QFETCH(float, acquisition);
        QFETCH(float, panel);
        QFETCH(float, scale);
        QFETCH(float, offset);
        QFETCH(int, zeroIndex);
        Corvane::Trace trace;
        TraceHeader* h = trace.header();
        h->setResolution(resolution);
        h->setHelixFactor(helix);
        h->setLaunchOffset(launch);
        h->setAcquisitionOffset(acquisition);
        h->setPanelOffset(panel);
        QVERIFY(std::fabs(h->scale() - scale) <= 1e-6f);
        QVERIFY(std::fabs(h->offset() - offset) <= 1e-5f);
        // The location is computed in floats from scale, index and offset, so a tiny remainder may
        // be left where zero is expected. That calls for an absolute limit, as a relative
        // comparison with zero would reject any remainder.
        QVERIFY(std::fabs(trace.locationOf(zeroIndex)) <= 1e-5f);
        // Index -> location -> index is the identity on sample centres
        // nudged by a fraction of a step (truncation).
        for (int i : {zeroIndex, zeroIndex + 1, zeroIndex + 123, zeroIndex + 4000}) {
            const float x = trace.locationOf(i) + 0.25f * h->scale();
            QCOMPARE(trace.indexOf(x), i);
        }
    }

    // The arguments of calculateOffset are panel, launch, acquisition and helix factor, in that
    // order. Comparisons with NaN are false, so the order of operands decides which offset is
    // picked as the larger. A NaN launch offset has to come through as NaN and not be hidden by
    // the acquisition offset of 0.5.
    void nanLaunchOffsetGivesNanOffset()
    {
        QVERIFY(std::isnan(TraceHeader::calculateOffset(0.0f, NAN, 0.5f, 0.0f)));
        QCOMPARE(TraceHeader::calculateOffset(0.0f, 0.3f, 0.3f, 0.0f), -0.3f);
    }

    // A change of ior from one valid value to another scales the resolution by old / new, because
    // the distance per sample shrinks as the index grows. The first ior set on a new header leaves
    // the resolution alone.
    void iorRescalesResolution()
    {
        TraceHeader h;
        h.setResolution(0.001f);
        QSignalSpy ior(&h, &TraceHeader::iorChanged);
        QSignalSpy resolution(&h, &TraceHeader::resolutionChanged);
        h.setIor(1.4682f);
        QCOMPARE(h.resolution(), 0.001f);
        QCOMPARE(resolution.count(), 0);
        h.setIor(1.4700f);
        // 0.001 * 1.4682 / 1.4700 is about 0.00099878.
        QCOMPARE(h.resolution(), 0.001f * (1.4682f / 1.4700f));
        QCOMPARE(resolution.count(), 1);
        const float r = h.resolution();
        // This differs from the previous ior by less than one part in a million, which is within
        // the tolerance of QCOMPARE for floats, so the resolution still compares equal. iorChanged
        // is emitted all the same.
        h.setIor(1.470001f);
        QCOMPARE(h.resolution(), r);
        QCOMPARE(ior.count(), 3);
        // Zero is stored and announced but cannot serve as a divisor, so the resolution keeps its
        // value.
        h.setIor(0.0f);
        QCOMPARE(h.ior(), 0.0f);
        QCOMPARE(h.resolution(), r);
        QCOMPARE(ior.count(), 4);
    }

    void physicallyImpossibleEditsAreRefused_data()
    {
        QTest::addColumn<QString>("property");
        QTest::addColumn<float>("value");
        // A helix factor of 1 would make the scale resolution * (1 - 1) = 0, so that each index
        // had the same location and none could be found from a distance.
        QTest::newRow("helix 1") << "helixFactor" << 1.0f;
        QTest::newRow("helix negative") << "helixFactor" << -0.1f;
        QTest::newRow("helix NaN") << "helixFactor" << float(NAN);
        // An index of refraction below 1 is refused. Zero is not listed here because setIor
        // accepts it, as iorRescalesResolution shows.
        QTest::newRow("ior below 1") << "ior" << 0.5f;
        QTest::newRow("ior negative") << "ior" << -1.47f;
        QTest::newRow("ior NaN") << "ior" << float(NAN);
        QTest::newRow("ior infinite") << "ior" << float(INFINITY);
    }

    void physicallyImpossibleEditsAreRefused()
    {
        QFETCH(QString, property);
        QFETCH(float, value);
        Corvane::Trace trace;
        TraceHeader* h = trace.header();
        h->setResolution(0.001f);
        h->setIor(1.4682f);
        h->setHelixFactor(0.01f);
        // The spies are created after the valid values are set, so the expected count of 0 covers
        // the refused edit alone.
        QSignalSpy about(h, &TraceHeader::distanceTransformationAboutToChanged);
        QSignalSpy iorSpy(h, &TraceHeader::iorChanged);
        const float before = trace.locationOf(100);
        // setProperty returns true once the property exists and the value converts, even if the
        // setter then ignores it. This line guards against a misspelt property name; the
        // comparisons below show the refusal.
        QVERIFY(h->setProperty(property.toLatin1(), value));
        QCOMPARE(h->helixFactor(), 0.01f);
        QCOMPARE(h->ior(), 1.4682f);
        QCOMPARE(trace.locationOf(100), before);
        QVERIFY(std::isfinite(trace.locationOf(100)));
        QCOMPARE(about.count(), 0);
        QCOMPARE(iorSpy.count(), 0);
    }

    // Setting an offset announces the change of mapping before and after the signal of the field
    // itself, even when the value is the same as before.
    void offsetSettersEmitInOrder()
    {
        TraceHeader h;
        h.setLaunchOffset(0.5f);
        QStringList order;
        // The arguments are the current scale and offset, followed by the ones about to apply.
        connect(&h, &TraceHeader::distanceTransformationAboutToChanged, this,
                [&](float s0, float o0, float s1, float o1) {
                    order << "about";
                    QCOMPARE(s0, 1.0f);
                    QCOMPARE(s1, 1.0f);
                    QCOMPARE(o0, o1); // same value set again
                });
        connect(&h, &TraceHeader::launchOffsetChanged, this, [&](float) { order << "launch"; });
        connect(&h, &TraceHeader::distanceTransformationChanged, this, [&](float, float, float, float) {
            order << "changed";
        });
        h.setLaunchOffset(0.5f);
        QCOMPARE(order, QStringList({"about", "launch", "changed"}));
        order.clear();
        // The resolution is a factor of the scale, yet its setter emits none of the three signals
        // watched here.
        h.setResolution(0.002f);
        QVERIFY(order.isEmpty());
    }

    // With resolution 1 and launch offset 1, a helix factor of 0.2 moves the scale from 1 to 1 -
    // 0.2 = 0.8 and the offset from -1 to -0.8.
    void helixFactorSignalsCarryScales()
    {
        TraceHeader h;
        h.setLaunchOffset(1.0f);
        QSignalSpy about(&h, &TraceHeader::distanceTransformationAboutToChanged);
        QSignalSpy changed(&h, &TraceHeader::distanceTransformationChanged);
        h.setHelixFactor(0.2f);
        QCOMPARE(about.count(), 1);
        QCOMPARE(about.at(0).at(0).toFloat(), 1.0f);
        QCOMPARE(about.at(0).at(1).toFloat(), -1.0f);
        QCOMPARE(about.at(0).at(2).toFloat(), 0.8f);
        QCOMPARE(about.at(0).at(3).toFloat(), -0.8f);
        // The signal sent afterwards lists its values the other way round: the new scale comes
        // first and the old one third.
        QCOMPARE(changed.at(0).at(0).toFloat(), 0.8f);
        QCOMPARE(changed.at(0).at(2).toFloat(), 1.0f);
    }

    // clear() leaves a helix factor of 1, a value setHelixFactor refuses. The scale is then zero,
    // so a cleared header needs a new helix factor and resolution before indexes can be mapped to
    // distances.
    void clearLeavesZeroScale()
    {
        TraceHeader h;
        h.setResolution(0.01f);
        h.clear();
        QCOMPARE(h.scale(), 0.0f);
        QCOMPARE(h.helixFactor(), 1.0f);
    }

    void streamRoundTrip_data()
    {
        QTest::addColumn<int>("precision");
        QTest::addColumn<int>("bytes");
        // date 8, time 4, five qint32 20, fifteen empty texts 60, window 4 reals,
        // ten floats of 4 or 8 bytes
        QTest::newRow("single") << int(QDataStream::SinglePrecision) << 148;
        // 92 bytes do not depend on the precision. The 14 real numbers add 56 bytes in single
        // precision, making 148, or 112 in double precision, making 204.
        QTest::newRow("double") << int(QDataStream::DoublePrecision) << 204;
    }

    // Writes a filled header, reads it into another and compares the fields. The panel offset is
    // not part of the stream, so the reader keeps its own; scale and offset are derived again
    // after reading.
    void streamRoundTrip()
    {
        QFETCH(int, precision);
        QFETCH(int, bytes);
        // The three offsets, and most other neighbouring fields, get different values, so that two
        // fields swapped between writing and reading would show up.
        TraceHeader out;
        out.setDate(QDate(2024, 3, 4));
        out.setTime(QTime(12, 34, 56, 789));
        out.setFiberType(TraceHeader::Singlemode);
        out.setPulseWidth(100);
        out.setWavelength(1310);
        out.setRange(20.0f);
        out.setResolution(0.0025f);
        out.setDuration(15.0f);
        out.setAccumulationCount(4096);
        out.setIor(1.4682f);
        out.setBackscatter(-79.4f);
        out.setNoiseFloor(-30.5f);
        out.setLaunchOffset(0.5f);
        out.setAcquisitionOffset(0.25f);
        out.setPanelOffset(0.125f);
        out.setWindow(QRectF(1, 2, 3, 4));
        out.setHelixFactor(0.015f);
        out.setActualWavelength(1311.5f);
        out.setTraceType(TraceHeader::Reference);

        QByteArray empty;
        {
            TraceHeader blank;
            // QDataStream writes a null string and an empty one with different length marks, but
            // both take four bytes, so the expected size holds for either.
            blank.setFiberID(QString(""));
            QDataStream s(&empty, QIODevice::WriteOnly);
            // The precision is not recorded in the data. Writer and reader each have to set it
            // before the first value, or the reader loses its place at the first real number.
            s.setFloatingPointPrecision(QDataStream::FloatingPointPrecision(precision));
            s << blank;
        }
        QCOMPARE(empty.size(), bytes);

        out.setFiberID(QStringLiteral("F1"));
        out.setComment(QStringLiteral("abc"));
        QByteArray bytesOut;
        {
            QDataStream s(&bytesOut, QIODevice::WriteOnly);
            s.setFloatingPointPrecision(QDataStream::FloatingPointPrecision(precision));
            s << out;
        }
        // "F1" and "abc" are five characters of two bytes each; their length fields are already
        // counted in the empty header.
        QCOMPARE(bytesOut.size(), bytes + 2 * 5);

        TraceHeader in;
        // Differs from the 0.125 of the written header, so the check near the end can tell a kept
        // panel offset from one that was read.
        in.setPanelOffset(0.75f);
        // Only rangeChanged is watched. Reading replaces the range without emitting it.
        QSignalSpy anySignal(&in, &TraceHeader::rangeChanged);
        QDataStream s(bytesOut);
        s.setFloatingPointPrecision(QDataStream::FloatingPointPrecision(precision));
        s >> in;
        QCOMPARE(s.status(), QDataStream::Ok);
        QCOMPARE(anySignal.count(), 0);
        QCOMPARE(in.date(), out.date());
        QCOMPARE(in.time(), out.time());
        QCOMPARE(in.fiberType(), out.fiberType());
        QCOMPARE(in.fiberID(), out.fiberID());
        QCOMPARE(in.comment(), out.comment());
        QCOMPARE(in.pulseWidth(), 100);
        QCOMPARE(in.wavelength(), 1310);
        QCOMPARE(in.range(), 20.0f);
        QCOMPARE(in.resolution(), out.resolution());
        QCOMPARE(in.accumulationCount(), 4096);
        QCOMPARE(in.ior(), 1.4682f);
        QCOMPARE(in.backscatter(), -79.4f);
        QCOMPARE(in.noiseFloor(), -30.5f);
        QCOMPARE(in.launchOffset(), 0.5f);
        QCOMPARE(in.acquisitionOffset(), 0.25f);
        QCOMPARE(in.window(), QRectF(1, 2, 3, 4));
        QCOMPARE(in.helixFactor(), 0.015f);
        QCOMPARE(in.actualWavelength(), 1311.5f);
        QCOMPARE(in.traceType(), TraceHeader::Reference);
        QCOMPARE(in.panelOffset(), 0.75f);
        // With the values above the scale is 0.985 * 0.0025 = 0.0024625. The offset is -(0.5 +
        // 0.75) * 0.985 = -1.23125, which uses the reader's own panel offset.
        QCOMPARE(in.scale(), TraceHeader::calculateScale(0.015f) * out.resolution());
        QCOMPARE(in.offset(), TraceHeader::calculateOffset(0.75f, 0.5f, 0.25f, 0.015f));
    }

    // A whole-header assignment announces each value that changed, and only
    // those: listeners of one field (list models, views, the file manager's
    // modified mark) hear nothing of fields that kept their value.
    void assignAnnouncesOnlyChangedValues_data()
    {
        QTest::addColumn<HeaderChange>("before");
        QTest::addColumn<HeaderChange>("change");
        QTest::addColumn<QStringList>("signalsExpected");
        const HeaderChange none = [](TraceHeader&) {};
        const QString about = QStringLiteral("distanceTransformationAboutToChanged");
        const QString after = QStringLiteral("distanceTransformationChanged");
        // Builds a row for an edit of one field. The pair of transformation signals is expected
        // around any changed field, even one such as the date that has no part in the mapping.
        auto row = [&](const char* name, HeaderChange change, const char* field) {
            QTest::newRow(name) << none << change << QStringList{about, QString::fromLatin1(field), after};
        };
        // Without a difference the surrounding pair is not sent either.
        QTest::newRow("nothing") << none << none << QStringList();
        // NaN is unequal to itself, so a plain comparison would report a change on each
        // assignment; two NaN values have to count as the same.
        QTest::newRow("NaN again") << HeaderChange([](TraceHeader& h) { h.setNoiseFloor(NAN); })
                                   << HeaderChange([](TraceHeader& h) { h.setNoiseFloor(NAN); }) << QStringList();
        QTest::newRow("value to NaN") << HeaderChange([](TraceHeader& h) { h.setNoiseFloor(-30.0f); })
                                      << HeaderChange([](TraceHeader& h) { h.setNoiseFloor(NAN); })
                                      << QStringList{about, QStringLiteral("noiseFloorChanged"), after};
        row("date", [](TraceHeader& h) { h.setDate(h.date().addDays(1)); }, "dateChanged");
        row("time", [](TraceHeader& h) { h.setTime(h.time().addSecs(1)); }, "timeChanged");
        row("fiber type", [](TraceHeader& h) { h.setFiberType(652); }, "fiberTypeChanged");
        row("fiber id", [](TraceHeader& h) { h.setFiberID(QStringLiteral("F2")); }, "fiberIDChanged");
        row("comment", [](TraceHeader& h) { h.setComment(QStringLiteral("x")); }, "commentChanged");
        row("module serial", [](TraceHeader& h) { h.setModuleSerial(QStringLiteral("7")); }, "moduleSerialChanged");
        row("device notes", [](TraceHeader& h) { h.setDeviceNotes(QStringLiteral("n")); }, "deviceNotesChanged");
        row("pulse width", [](TraceHeader& h) { h.setPulseWidth(30); }, "pulseWidthChanged");
        row("wavelength", [](TraceHeader& h) { h.setWavelength(1625); }, "wavelengthChanged");
        row("range", [](TraceHeader& h) { h.setRange(40.0f); }, "rangeChanged");
        row("resolution", [](TraceHeader& h) { h.setResolution(0.004f); }, "resolutionChanged");
        // As with the first ior in iorRescalesResolution, the resolution stays as it was, so
        // iorChanged is the only field signal.
        row("ior", [](TraceHeader& h) { h.setIor(1.4677f); }, "iorChanged");
        row("backscatter", [](TraceHeader& h) { h.setBackscatter(-79.0f); }, "backscatterChanged");
        row("noise floor", [](TraceHeader& h) { h.setNoiseFloor(-31.0f); }, "noiseFloorChanged");
        row("launch offset", [](TraceHeader& h) { h.setLaunchOffset(0.5f); }, "launchOffsetChanged");
        row("acquisition offset", [](TraceHeader& h) { h.setAcquisitionOffset(0.25f); }, "acquisitionOffsetChanged");
        // Below QRectF's fuzzy comparison, still another window.
        row("window", [](TraceHeader& h) { h.setWindow(QRectF(0, 0, 1e-13, 0)); }, "windowChanged");
        row("helix factor", [](TraceHeader& h) { h.setHelixFactor(0.01f); }, "helixFactorChanged");
        row("actual wavelength", [](TraceHeader& h) { h.setActualWavelength(1551.5f); }, "actualWavelengthChanged");
        row("trace type", [](TraceHeader& h) { h.setTraceType(TraceHeader::Reverse); }, "traceTypeChanged");
    }

    // The source starts as a copy of the target and then gets one edit, so the two differ in that
    // field at most. The log is attached just before the assignment under test, which keeps the
    // signals of the preparation out of it.
    void assignAnnouncesOnlyChangedValues()
    {
        QFETCH(HeaderChange, before);
        QFETCH(HeaderChange, change);
        QFETCH(QStringList, signalsExpected);
        TraceHeader target;
        target.setResolution(0.0025f);
        before(target);
        TraceHeader source;
        source.assign(target, target.panelOffset());
        change(source);

        SignalLog log(&target);
        // The panel offset is a separate argument and is not taken from the source; passing the
        // target's own value leaves it unchanged.
        target.assign(source, target.panelOffset());
        QCOMPARE(log.names, signalsExpected);
        // Goes through the properties by their meta-object, so a property added to the header
        // later is checked here without a change to the test.
        for (int i = 0; i < TraceHeader::staticMetaObject.propertyCount(); ++i) {
            const QMetaProperty property = TraceHeader::staticMetaObject.property(i);
            const QVariant mine = property.read(&target);
            const QVariant theirs = property.read(&source);
            // NaN never equals NaN, so such a pair needs its own check.
            if (mine.userType() == QMetaType::Float && std::isnan(mine.toFloat()))
                QVERIFY2(std::isnan(theirs.toFloat()), property.name());
            else
                QVERIFY2(mine == theirs, property.name());
        }
        QCOMPARE(target.scale(), source.scale());
        QCOMPARE(target.offset(), source.offset());
    }

    void assignAnnouncesAChangedPanelOffset()
    {
        TraceHeader target;
        TraceHeader source;
        source.assign(target, 0.0f);
        SignalLog log(&target);
        // Source and target are equal here, so the new panel offset is the only change. With no
        // other offset and no helix factor the resulting offset is -0.125.
        target.assign(source, 0.125f);
        QCOMPARE(log.names, (QStringList{QStringLiteral("distanceTransformationAboutToChanged"),
                                         QStringLiteral("panelOffsetChanged"),
                                         QStringLiteral("distanceTransformationChanged")}));
        QCOMPARE(target.panelOffset(), 0.125f);
        QCOMPARE(target.offset(), TraceHeader::calculateOffset(0.125f, 0.0f, 0.0f, 0.0f));
        log.names.clear();
        // The same panel offset again is no change and must stay silent.
        target.assign(source, 0.125f);
        QCOMPARE(log.names, QStringList());
    }

    // A type number the header does not know, above or below the valid range, is read as 0, while
    // a known one such as 2 is kept.
    void unknownTraceTypeReadsAsStandard_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("expected");
        QTest::newRow("7") << 7 << 0;
        QTest::newRow("-1") << -1 << 0;
        QTest::newRow("2") << 2 << 2;
    }

    void unknownTraceTypeReadsAsStandard()
    {
        QFETCH(int, type);
        QFETCH(int, expected);
        TraceHeader out;
        QByteArray bytes;
        {
            // The inner block ends the writing stream before the same byte array is opened again
            // for patching.
            QDataStream s(&bytes, QIODevice::WriteOnly);
            s << out;
        }
        // The trace type is the last qint32 (big-endian) of the stream.
        QDataStream patch(&bytes, QIODevice::ReadWrite);
        // Moves to the last four bytes, so the write replaces the type in place and the stream
        // keeps its length.
        patch.device()->seek(bytes.size() - 4);
        patch << qint32(type);
        TraceHeader in;
        QDataStream s(bytes);
        s >> in;
        QCOMPARE(int(in.traceType()), expected);
    }
};

// SignalLog and the test class both have Q_OBJECT in this .cpp file, so the moc output has to be
// included after both.
CORVANE_TEST_MAIN(TestTraceHeader)
#include "tst_traceheader.moc"
