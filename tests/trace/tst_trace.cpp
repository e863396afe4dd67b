/*
 * Checks a trace by itself: turning locations into sample indexes, interpolation, replacing
 * samples, iterators, and writing to and reading from a data stream. The tests take their samples
 * from a ramp helper, so expected values can be worked out by hand. Values a trace derives from
 * its samples are compared with a direct call of the analysis function or with a second trace set
 * up alike, and signal spies count what a change announces. The stream tests write into a byte
 * array and read it back, whole or spoilt, and a failed read has to leave the target as it was.
 */
#include "corvane/lib/trace/AnalysisUtilities.h"
#include "corvane/lib/trace/EventTable.h"
#include "corvane/lib/trace/LinkInformation.h"
#include "corvane/lib/trace/Trace.h"

#include "TestMain.h"

#include <QBuffer>
#include <QSignalSpy>
#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

using Corvane::Trace;

namespace {

// Sample i is worked out from its index and not by adding up steps, so rounding does not build up
// along the ramp. With the default arguments a sample equals its own index, which lets the
// iterator tests check position and value together.
Trace::Data ramp(int n, float start = 0.0f, float step = 1.0f)
{
    Trace::Data d;
    d.resize(n);
    for (int i = 0; i < n; ++i)
        d[i] = start + step * float(i);
    return d;
}

} // namespace

// Qt Test runs the private slots as tests; a slot ending in _data fills the table for the slot of
// the same name, which then runs once per row. A failed QCOMPARE or QVERIFY returns from its slot,
// so later lines may rely on the checks before them. On floats QCOMPARE is a fuzzy compare.
class TestTrace : public QObject
{
    Q_OBJECT

private slots:
    void constructionMakesPartsAndMetaTypes()
    {
        Trace trace;
        QVERIFY(trace.eventTable());
        QVERIFY(trace.linkInfo());
        QCOMPARE(trace.eventTable()->parent(), &trace);
        QCOMPARE(trace.linkInfo()->parent(), &trace);
        QVERIFY(std::isnan(trace.initialPower()));
        QVERIFY(QMetaType::type("Corvane::Trace::Data") != QMetaType::UnknownType);
        QVERIFY(QMetaType::type("Corvane::Trace*") != QMetaType::UnknownType);
        QVERIFY(QMetaType::type("Corvane::TraceMeasurementMode") != QMetaType::UnknownType);
    }

    void indexOf_data()
    {
        QTest::addColumn<float>("location");
        QTest::addColumn<int>("index");
        QTest::newRow("2.48 steps") << 0.0124f << 2;
        // This is -0.6 steps of 0.005. Both rounding and floor would give -1; the index is cut off
        // towards zero and stays 0.
        QTest::newRow("less than a step before 0") << -0.003f << 0;
        // Converting NaN or a float out of range to int is undefined in C++, so both need a fixed
        // answer: 0 for NaN, and INT_MAX for the roughly 2e32 steps of the last row.
        QTest::newRow("NaN") << float(NAN) << 0;
        QTest::newRow("far before") << -0.0124f << -2;
        QTest::newRow("huge") << 1e30f << INT_MAX;
    }

    void indexOf()
    {
        QFETCH(float, location);
        QFETCH(int, index);
        Trace trace;
        trace.setResolution(0.005f);
        QCOMPARE(trace.indexOf(location), index);
    }

    void linearInterpolation()
    {
        Trace trace;
        trace.setResolution(0.5f);
        trace.setData(ramp(5, 10.0f, -1.0f)); // 10, 9, 8, 7, 6
        QCOMPARE(trace.linearInterpolate(0.25f), 9.5f);
        QCOMPARE(trace.linearInterpolate(trace.locationOf(4)), 6.0f);
        // Sample 4 at 2.0 is the last one. Half a step behind it its value of 6 is held and the
        // slope is not continued; a full step behind it, at 2.5, there is no value and the answer
        // is NaN.
        QCOMPARE(trace.linearInterpolate(trace.locationOf(4) + 0.25f), 6.0f);
        QVERIFY(std::isnan(trace.linearInterpolate(trace.locationOf(5))));
        // Less than a step before sample 0: samples 0 and 1 extended.
        QCOMPARE(trace.linearInterpolate(-0.25f), 10.5f);
        QCOMPARE(trace.power(0.25f), 9.5f);
        trace.setResolution(0.0f);
        QVERIFY(std::isnan(trace.power(0.0f)));
    }

    void cubicSplineOnALine()
    {
        Trace trace;
        trace.setResolution(1.0f);
        trace.setData(ramp(10, 1.0f, 2.0f));
        // The samples are 1, 3, 5 and so on, and a spline through points on a line is that line: 1
        // + 2 * 4.5 = 10. The margin is for float rounding.
        QVERIFY(std::fabs(trace.cubicSplineInterpolate(4.5f) - 10.0f) < 1e-5f);
    }

    void setDataSignalsAndLaunchPower()
    {
        Trace trace;
        QSignalSpy about(&trace, &Trace::dataAboutToChange);
        QSignalSpy changed(&trace, &Trace::dataChanged);
        // Giving the trace its own data back must stay silent. The separate empty Data below is
        // announced although the trace is empty already, so equal contents alone do not hold the
        // signals back.
        trace.setData(trace.data());
        QCOMPARE(about.count(), 0);
        trace.setData(Trace::Data());
        QCOMPARE(about.count(), 1);
        QCOMPARE(changed.count(), 1);
        QVERIFY(std::isnan(trace.initialPower()));

        trace.setResolution(0.01f);
        trace.setIor(1.5f);
        trace.setPulseWidth(10);
        trace.setData(ramp(400, 20.0f, -0.01f));
        QCOMPARE(trace.initialPower(), Corvane::AnalysisUtilities::launchPower(&trace));
        // The samples fall by 0.01 each, so being within 0.001 of 20 means the line was followed
        // back to index 0. The mean of just the first two samples would already be 19.995.
        QVERIFY(std::fabs(trace.initialPower() - 20.0f) < 1e-3f);
        const float power = trace.initialPower();
        // The launch power outlives the samples here, so a finite value does not tell that the
        // trace still holds any.
        trace.clear();
        QCOMPARE(changed.count(), 3);
        QVERIFY(trace.isEmpty());
        QCOMPARE(trace.initialPower(), power);
    }

    void setDataInPlace()
    {
        // Samples written straight into the trace's storage count as any
        // other new samples: the same signals, a new revision and the
        // launch power of the new samples. Receivers of dataAboutToChange
        // still see the old ones.
        Trace copied, inPlace;
        for (Trace* t : {&copied, &inPlace}) {
            t->setResolution(0.01f);
            t->setIor(1.5f);
            t->setPulseWidth(10);
        }
        inPlace.setData(ramp(50, 3.0f, 0.5f));
        const Trace::Data samples = ramp(400, 20.0f, -0.01f);
        copied.setData(samples);

        QSignalSpy changed(&inPlace, &Trace::dataChanged);
        int sizeBefore = -1;
        connect(&inPlace, &Trace::dataAboutToChange, this, [&] { sizeBefore = inPlace.size(); });
        const quint64 revision = inPlace.dataRevision();
        inPlace.setData(samples.size(), [&samples](float* to) { std::copy(samples.begin(), samples.end(), to); });
        QCOMPARE(sizeBefore, 50);
        QCOMPARE(changed.count(), 1);
        QVERIFY(inPlace.dataRevision() != revision);
        QCOMPARE(inPlace.size(), samples.size());
        for (int i = 0; i < samples.size(); ++i)
            QCOMPARE(inPlace.at(i), samples[i]);
        QCOMPARE(inPlace.initialPower(), copied.initialPower());
        QCOMPARE(inPlace.endOfInitialReflection(), copied.endOfInitialReflection());

        // Fewer samples into the same storage.
        inPlace.setData(3, [](float* to) { to[0] = 1.0f, to[1] = 2.0f, to[2] = 3.0f; });
        QCOMPARE(sizeBefore, 400);
        QCOMPARE(inPlace.size(), 3);
        QCOMPARE(inPlace.last(), 3.0f);
        QCOMPARE(changed.count(), 2);
    }

    void endOfInitialReflectionFollowsItsInputs()
    {
        // On flat samples the scan for the base of the reflection runs to
        // its limit, and where that lies depends on every input: the number
        // of samples, the pulse in samples (pulse width, index, resolution)
        // and the distance mapping. The trace keeps what it found only as
        // long as none of them changes.
        Trace trace;
        trace.setResolution(0.01f);
        trace.setIor(1.5f);
        trace.setPulseWidth(100);
        trace.setData(ramp(300, 5.0f, 0.0f));
        float previous = Corvane::AnalysisUtilities::endOfInitialReflection(&trace);
        QVERIFY(std::isfinite(previous));
        QCOMPARE(trace.endOfInitialReflection(), previous);

        // The changes add up: each row starts from the trace as the row before left it, and
        // previous holds the value from just before. The lambdas refer to the local trace, so the
        // table must not outlive it.
        const std::vector<std::pair<const char*, std::function<void()>>> changes = {
            {"pulse width", [&] { trace.setPulseWidth(1000); }},
            {"index of refraction", [&] { trace.setIor(1.3f); }},
            {"resolution", [&] { trace.setResolution(0.02f); }},
            {"launch offset", [&] { trace.setLaunchOffset(0.5f); }},
            {"helix factor", [&] { trace.setHelixFactor(0.01f); }},
            {"samples", [&] { trace.setData(ramp(400, 5.0f, 0.0f)); }},
        };
        for (const auto& change : changes) {
            change.second();
            const float expected = Corvane::AnalysisUtilities::endOfInitialReflection(&trace);
            // If a change did not move the result, a stale value kept by the trace would pass the
            // next check unnoticed. This makes each row prove that its input counts.
            QVERIFY2(expected != previous, change.first);
            QVERIFY2(trace.endOfInitialReflection() == expected, change.first);
            previous = expected;
        }
        // The link figures take it from the trace when the samples change.
        QCOMPARE(trace.linkInfo()->endOfHeadReflection(), previous);
        // Equal samples again: a new revision, the same answer.
        const Trace::Data same = trace.data();
        trace.setData(same);
        QCOMPARE(trace.endOfInitialReflection(), previous);
    }

    void window()
    {
        Trace trace;
        QCOMPARE(trace.calculateWindow(), QRectF(0, 0, 0, 0));
        trace.setResolution(0.5f);
        trace.setLaunchOffset(1.0f);
        // The samples become 0, 1, -3, 3, 4. The launch offset of 1 puts the left edge at -1, five
        // samples span four steps of 0.5 and so a width of 2, and from the lowest, -3, to the
        // highest, 4, is a height of 7.
        Trace::Data d = ramp(5);
        d[2] = -3.0f;
        trace.setData(d);
        QCOMPARE(trace.calculateWindow(), QRectF(-1.0, -3.0, 2.0, 7.0));
    }

    void iteratorRanges_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<int>("begin");
        QTest::addColumn<int>("end");
        QTest::newRow("beyond the end") << 5 << 2000 << 5 << 1000;
        QTest::newRow("before the start") << -3 << 10 << 0 << 10;
        QTest::newRow("inside") << 100 << 200 << 100 << 200;
    }

    void iteratorRanges()
    {
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(int, begin);
        QFETCH(int, end);
        Trace trace;
        trace.setResolution(0.25f);
        trace.setData(ramp(1000));
        Trace::Iterator it(first, last, &trace);
        QCOMPARE(it.index(), begin);
        QCOMPARE(*it, float(begin));
        QCOMPARE(it.location(), 0.25f * float(begin));
        QVERIFY(it.atStart());
        Trace::Iterator e = it + (end - begin);
        QVERIFY(e.atEnd());
        QCOMPARE(e - it, end - begin);
        int count = 0;
        for (; !it.atEnd(); ++it)
            ++count;
        QCOMPARE(count, end - begin);
        QVERIFY(!it.isValid());
        it.moveToStart();
        QVERIFY(it.isValid());
        // The postfix form returns the position before the step. The subscript counts from the
        // current position: in the first row the step goes from 5 to 6, and it[1] is then sample
        // 7, which is begin + 2.
        Trace::Iterator old = it++;
        QCOMPARE(old.index() + 1, it.index());
        QCOMPARE(it[1], float(begin + 2));
    }

    // A last before the first: an empty range at the first, never an end
    // before the begin.
    void iteratorWithLastBeforeFirstIsEmpty()
    {
        Trace trace;
        trace.setData(ramp(100));
        Trace::Iterator it(8, 3, &trace);
        QCOMPARE(it.begin(), it.end());
        QCOMPARE(it.index(), 8);
        QVERIFY(it.atEnd());
        QVERIFY(!it.isValid());
        // The first of 200 is cut to the 100 samples, and the last of 3 does not pull the end back
        // below it, so both bounds are 100.
        Trace::Iterator beyond(200, 3, &trace);
        QCOMPARE(beyond.begin(), beyond.end());
        QCOMPARE(beyond.index(), 100);
    }

    void iteratorLockIsRecursiveForItsOwnThread()
    {
        Trace trace;
        trace.setData(ramp(100));
        // Two iterators share the trace while its own calls run on the same thread. A lock that is
        // not recursive would hang here instead of failing a check.
        Trace::Iterator it(&trace);
        Trace::Iterator copy(it);
        // The same thread may still use the locking operations.
        QCOMPARE(trace.size(), 100);
        QCOMPARE(trace.at(3), 3.0f);
        QCOMPARE(copy.end() - copy.begin(), 100);
    }

    void streamRoundTrip_data()
    {
        QTest::addColumn<int>("precision");
        QTest::addColumn<int>("headerBytes");
        QTest::addColumn<int>("sampleBytes");
        // These sizes pin the stream format, so a field added to the header changes both rows. The
        // 56 bytes between the two headers are what fourteen values take when they grow from four
        // to eight bytes each.
        QTest::newRow("single") << int(QDataStream::SinglePrecision) << 148 << 4;
        QTest::newRow("double") << int(QDataStream::DoublePrecision) << 204 << 8;
    }

    void streamRoundTrip()
    {
        QFETCH(int, precision);
        QFETCH(int, headerBytes);
        QFETCH(int, sampleBytes);
        Trace out;
        out.header()->setFiberID(QString(""));
        out.setResolution(0.01f);
        out.setIor(1.5f);
        out.setPulseWidth(10);
        out.setData(ramp(300, 12.0f, -0.003f));
        out.eventTable()->insert(new Corvane::TraceEvent);
        QByteArray bytes;
        {
            QDataStream s(&bytes, QIODevice::WriteOnly);
            s.setFloatingPointPrecision(QDataStream::FloatingPointPrecision(precision));
            s << out;
        }
        // The 4 is the sample count, a 32-bit integer ahead of the samples. In single precision
        // that makes 148 + 4 + 1200 = 1352 bytes. The event inserted above has no share in the
        // sum, so events do not travel with the stream.
        QCOMPARE(bytes.size(), headerBytes + 4 + 300 * sampleBytes);

        Trace in;
        QSignalSpy changed(&in, &Trace::dataChanged);
        QDataStream s(bytes);
        s.setFloatingPointPrecision(QDataStream::FloatingPointPrecision(precision));
        s >> in;
        QCOMPARE(s.status(), QDataStream::Ok);
        QCOMPARE(in.size(), 300);
        for (int i = 0; i < 300; ++i)
            QCOMPARE(in.at(i), out.at(i));
        QCOMPARE(in.resolution(), 0.01f);
        QCOMPARE(in.eventTable()->size(), 0);
        // The reader goes through setData: listeners and launch power follow.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(in.initialPower(), out.initialPower());
    }

    // Streams of every stream version read back, in both precisions: before
    // Qt 4.6 a float takes four bytes whatever the precision says.
    void streamVersionsReadBack_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<int>("precision");
        for (int v = QDataStream::Qt_1_0; v <= QDataStream::Qt_DefaultCompiledVersion; ++v) {
            for (int p : {int(QDataStream::SinglePrecision), int(QDataStream::DoublePrecision)})
                QTest::addRow("version %d, %s", v, p == QDataStream::SinglePrecision ? "single" : "double") << v << p;
        }
    }

    void streamVersionsReadBack()
    {
        QFETCH(int, version);
        QFETCH(int, precision);
        Trace out;
        out.header()->setFiberID(QStringLiteral("F-7"));
        out.setResolution(0.01f);
        out.setIor(1.5f);
        out.setData(ramp(50, 12.0f, -0.003f));
        QByteArray bytes;
        {
            QDataStream s(&bytes, QIODevice::WriteOnly);
            s.setVersion(version);
            s.setFloatingPointPrecision(QDataStream::FloatingPointPrecision(precision));
            s << out;
        }
        Trace in;
        QDataStream s(bytes);
        s.setVersion(version);
        s.setFloatingPointPrecision(QDataStream::FloatingPointPrecision(precision));
        s >> in;
        QCOMPARE(s.status(), QDataStream::Ok);
        // Nothing may be left over: a reader that assumes a smaller float than the writer used for
        // this version and precision would stop short of the end.
        QVERIFY(s.atEnd());
        QCOMPARE(in.header()->fiberID(), QStringLiteral("F-7"));
        QCOMPARE(in.resolution(), 0.01f);
        QCOMPARE(in.size(), 50);
        QCOMPARE(in.last(), out.last());
    }

    void corruptSampleCountIsRefused_data()
    {
        QTest::addColumn<qint32>("count");
        QTest::newRow("negative") << qint32(-5);
        QTest::newRow("larger than the stream") << qint32(1000000);
        QTest::newRow("maximum") << qint32(INT_MAX);
    }

    void corruptSampleCountIsRefused()
    {
        QFETCH(qint32, count);
        Trace source;
        QByteArray bytes;
        {
            QDataStream s(&bytes, QIODevice::WriteOnly);
            s << *source.header() << count << 1.0f << 2.0f;
        }
        Trace trace;
        trace.setResolution(0.5f);
        trace.setData(ramp(10));
        QSignalSpy changed(&trace, &Trace::dataChanged);
        QDataStream s(bytes);
        s >> trace;
        QCOMPARE(s.status(), QDataStream::ReadCorruptData);
        QCOMPARE(trace.size(), 10);
        // The header came through in full before the bad count, yet none of it may reach the
        // trace, so the resolution set above stays.
        QCOMPARE(trace.resolution(), 0.5f);
        QCOMPARE(changed.count(), 0);

        Trace::Data data = ramp(3);
        QByteArray raw;
        {
            QDataStream w(&raw, QIODevice::WriteOnly);
            w << count;
        }
        QDataStream r(raw);
        r >> data;
        QCOMPARE(r.status(), QDataStream::ReadCorruptData);
        QCOMPARE(data.size(), 3);
    }

    void truncatedStreamLeavesTraceUnchanged()
    {
        Trace out;
        out.setData(ramp(100));
        QByteArray bytes;
        {
            QDataStream s(&bytes, QIODevice::WriteOnly);
            s << out;
        }
        // In the default double precision a sample takes 8 bytes, so the cut removes the last one
        // and part of the one before. The count in the stream still promises 100.
        bytes.chop(10);
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        Trace in;
        in.setData(ramp(7));
        QDataStream s(&buffer);
        s >> in;
        QVERIFY(s.status() != QDataStream::Ok);
        QCOMPARE(in.size(), 7);
    }
};

CORVANE_TEST_MAIN(TestTrace)
#include "tst_trace.moc"
