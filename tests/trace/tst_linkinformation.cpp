#include "corvane/lib/trace/AnalysisUtilities.h"
#include "corvane/lib/trace/EventTable.h"
#include "corvane/lib/trace/LinkInformation.h"
#include "corvane/lib/trace/Trace.h"
#include "corvane/lib/trace/TraceEvent.h"
#include "corvane/lib/trace/TraceListModel.h"
#include "stand-ins/tracegen/ScenarioTrace.h"

#include "TestMain.h"

#include <QSignalSpy>

#include <cmath>
#include <limits>

using Corvane::LinkInformation;
using Corvane::Trace;
using Corvane::TraceEvent;

namespace {

// A clean fibre trace: 0.33 dB/km over 10 km at 1 m per sample.
void fill(Trace* trace)
{
    trace->setResolution(0.001f);
    trace->setIor(1.4682f);
    trace->setPulseWidth(10);
    trace->setBackscatter(-79.4f);
    Trace::Data d;
    d.resize(10001);
    for (int i = 0; i < d.size(); ++i)
        d[i] = 30.0f - 0.33f * 0.001f * float(i);
    trace->setData(d);
}

// A link loss read against the one expected: none (NaN) or within 0.01 dB.
void compareLoss(float read, float expected)
{
    if (std::isnan(expected))
        QVERIFY2(std::isnan(read), qPrintable(QString::number(read)));
    else
        QVERIFY2(std::fabs(read - expected) < 0.01f, qPrintable(QString::number(read)));
}

TraceEvent* makeEvent(float location, TraceEvent::Placement placement,
                  TraceEvent::CreationMethod creation = TraceEvent::Automatic)
{
    auto* e = new TraceEvent;
    e->setLocation(location);
    e->setPlacement(placement);
    e->setCreationMethod(creation);
    return e;
}

// 10 km at 0.33 dB/km behind a front connector of -45 dB, ending in an open
// end of -14 dB, 1 m per sample, without noise and without saturation.
Tessary::Sim::FiberScenario openEnd(int pulseWidth)
{
    Tessary::Sim::FiberScenario s;
    s.lengthKm = 10.0;
    s.attenuationDbPerKm = 0.33;
    s.pulseWidthNs = pulseWidth;
    s.sampleSpacingM = 1.0;
    s.backscatterDb = -79.4;
    s.darkLevelDb = -60.0;
    s.frontReflectanceDb = -45.0;
    s.endReflectanceDb = -14.0;
    return s;
}

// The scenario's ORL: its front connector, its backscatter, and its end
// returning through the fibre's loss both ways.
double trueOrl(const Tessary::Sim::FiberScenario& s)
{
    const double perKm = std::pow(10.0, s.backscatterDb / 10.0) * 2.0
        / Corvane::AnalysisUtilities::pulseLength(1.0, s.indexOfRefraction);
    const double k = 2.0 * s.attenuationDbPerKm * std::log(10.0) / 10.0;
    const double backscatter = perKm * (1.0 - std::exp(-k * s.lengthKm)) / k;
    const double end = std::pow(10.0, (s.endReflectanceDb - 2.0 * s.attenuationDbPerKm * s.lengthKm) / 10.0);
    const double front = std::pow(10.0, s.frontReflectanceDb / 10.0);
    return -10.0 * std::log10(front + backscatter + end);
}

// The link of @p trace: the initial event and a reflective end at the
// scenario's end, its peak where the trace is highest after it.
void markLink(Trace* trace, const Tessary::Sim::FiberScenario& s)
{
    const float end = float(s.lengthKm);
    const int from = trace->indexOf(end);
    int peak = from;
    for (int i = from; i < std::min(trace->size(), from + 200); ++i)
        if (trace->at(i) > trace->at(peak))
            peak = i;
    TraceEvent* initial = makeEvent(0.0f, TraceEvent::Initial);
    initial->setType(TraceEvent::Reflective);
    initial->setLaggingSpan(Corvane::Span(0.5f, 2.0f));
    TraceEvent* last = makeEvent(end, TraceEvent::EndOfFiber);
    last->setType(TraceEvent::Reflective);
    last->setLeadingSpan(Corvane::Span(end - 2.0f, end - 0.5f));
    last->setReflectanceLocation(trace->locationOf(peak));
    trace->eventTable()->insert(initial);
    trace->eventTable()->insert(last);
}

} // namespace

class TestLinkInformation : public QObject
{
    Q_OBJECT

private slots:
    void emptyTraceHasNanFigures()
    {
        Trace trace;
        LinkInformation* link = trace.linkInfo();
        for (float v : {link->distance(), link->loss(), link->orl(), link->initialPower(), link->initialLocation(),
                        link->finalPower(), link->finalLocation()})
            QVERIFY(std::isnan(v));
        QVERIFY(!link->isAcceptable());
        QVERIFY(!link->property("acceptable").toBool());
    }

    void mappingFromClearedHeaderFindsHeadReflectionAgain()
    {
        // A head reflection at sample 10 on a clean fibre.
        Trace trace;
        fill(&trace);
        Trace::Data d = trace.data();
        for (int i = 0; i < 60; ++i)
            d[i] += 10.0f * std::exp(-0.04f * float((i - 10) * (i - 10)));
        trace.setData(d);
        LinkInformation* link = trace.linkInfo();
        const float reference = link->endOfHeadReflection();
        QVERIFY(std::isfinite(reference));

        // A cleared header has scale 0; the mapping set up again afterwards
        // gives no factor to carry the old position over with.
        trace.header()->clear();
        trace.setResolution(0.001f);
        trace.setIor(1.4682f);
        trace.setPulseWidth(10);
        trace.setHelixFactor(0.0f);
        QCOMPARE(link->endOfHeadReflection(), reference);
    }

    void samplesWithoutEvents()
    {
        Trace trace;
        fill(&trace);
        LinkInformation* link = trace.linkInfo();
        QCOMPARE(link->initialLocation(), 0.0f);
        QVERIFY(std::isfinite(link->initialPower()));
        QVERIFY(std::isnan(link->finalLocation()));
        QVERIFY(std::isnan(link->distance()));
        QVERIFY(std::isnan(link->orl()));
    }

    void endOfFiberGivesFigures()
    {
        Trace trace;
        fill(&trace);
        LinkInformation* link = trace.linkInfo();
        QSignalSpy distance(link, &LinkInformation::distanceChanged);
        QSignalSpy loss(link, &LinkInformation::lossChanged);
        trace.eventTable()->insert(makeEvent(0.0f, TraceEvent::Initial));
        trace.eventTable()->insert(makeEvent(8.0f, TraceEvent::EndOfFiber));
        QCOMPARE(link->endOfFiberEvent(), trace.eventTable()->at(1));
        QCOMPARE(link->finalLocation(), 8.0f);
        QVERIFY(std::fabs(link->distance() - 8.0f) < 1e-4f);
        QVERIFY(std::fabs(link->loss() - 8.0f * 0.33f) < 0.01f);
        QVERIFY(distance.count() >= 1);
        QVERIFY(loss.count() >= 1);
        const float expected = Corvane::AnalysisUtilities::orl(&trace, 0.0f, 8.0f);
        QCOMPARE(link->orl(), expected);
        QVERIFY(link->orl() > 25.0f && link->orl() < 40.0f);
    }

    void orlFollowsEveryChangeOfItsInputs()
    {
        // The link keeps the ORL it computed for as long as the samples,
        // the stretch and the header fields it depends on stay the same;
        // each of them changed gives the ORL of the new state.
        Trace trace;
        fill(&trace);
        LinkInformation* link = trace.linkInfo();
        trace.eventTable()->insert(makeEvent(0.0f, TraceEvent::Initial));
        trace.eventTable()->insert(makeEvent(8.0f, TraceEvent::EndOfFiber));
        auto current = [&] { return Corvane::AnalysisUtilities::orl(&trace, link->initialLocation(), link->finalLocation()); };
        QCOMPARE(link->orl(), current());
        const float before = link->orl();

        // New samples: the fibre loses twice as much per km, so less of the
        // light comes back from its far end.
        Trace::Data d = trace.data();
        for (int i = 0; i < d.size(); ++i)
            d[i] = 30.0f - 0.66f * 0.001f * float(i);
        trace.setData(d);
        QCOMPARE(link->orl(), current());
        QVERIFY(link->orl() > before + 0.5f);

        // The same samples again (a new revision of equal values).
        trace.setData(d);
        QCOMPARE(link->orl(), current());

        // The stretch: the end of the link moves.
        trace.eventTable()->at(1)->setLocation(5.0f);
        QCOMPARE(link->finalLocation(), 5.0f);
        QCOMPARE(link->orl(), current());

        // Header fields that enter the ORL: recomputed on the next update.
        trace.setBackscatter(-75.0f);
        link->updateOrl();
        QCOMPARE(link->orl(), current());
        trace.setIor(1.5f);
        link->updateOrl();
        QCOMPARE(link->orl(), current());
    }

    // The light a link returns includes its end's reflection: an open end
    // at 10 km returns more than all of the fibre's backscatter.
    void orlTakesInTheEndsReflection_data()
    {
        QTest::addColumn<int>("pulseWidth");
        QTest::newRow("100 ns") << 100;
        QTest::newRow("300 ns") << 300;
        QTest::newRow("1000 ns") << 1000;
    }
    void orlTakesInTheEndsReflection()
    {
        QFETCH(int, pulseWidth);
        const Tessary::Sim::FiberScenario s = openEnd(pulseWidth);
        Trace trace;
        Tessary::Sim::fillTrace(s, &trace, false);
        markLink(&trace, s);
        LinkInformation* link = trace.linkInfo();
        QVERIFY(!link->isOrlBound());
        const double truth = trueOrl(s);
        QVERIFY2(std::fabs(link->orl() - truth) <= 1.0,
                 qPrintable(QStringLiteral("%1 against %2").arg(double(link->orl())).arg(truth)));
    }

    // A reflection of the link that saturated the receiver returned more
    // than its trace shows: the ORL is then a bound, in the figures and in
    // the model's row, and becomes a figure again when the flag goes.
    void orlOfAClippedLinkIsABound()
    {
        const Tessary::Sim::FiberScenario s = openEnd(100);
        auto* trace = new Trace;
        Tessary::Sim::fillTrace(s, trace, false);
        markLink(trace, s);
        Corvane::TraceListModel model;
        model.append(trace);
        const QModelIndex row = model.linkInformationIndex("orl", model.linkInformationRoot(0));
        LinkInformation* link = trace->linkInfo();
        const float orl = link->orl();
        const QString plain = row.data(Qt::DisplayRole).toString();
        QVERIFY(plain.endsWith(QLatin1String(" dB")) && !plain.startsWith(QLatin1Char('<')));

        QSignalSpy changed(link, &LinkInformation::orlChanged);
        QSignalSpy rows(&model, &QAbstractItemModel::dataChanged);
        TraceEvent* end = trace->eventTable()->endOfFiber();
        end->setAnomalies(TraceEvent::Clipped);
        QVERIFY(link->isOrlBound());
        QCOMPARE(link->orl(), orl);
        QCOMPARE(changed.count(), 1);
        QVERIFY(rows.count() >= 1);
        QCOMPARE(row.data(Qt::DisplayRole).toString(), QStringLiteral("< %1 dB").arg(double(orl), 0, 'f', 1));
        QCOMPARE(row.data(Qt::EditRole).toFloat(), orl);

        // The initial event counts as well.
        end->setAnomalies(TraceEvent::Anomalies());
        QVERIFY(!link->isOrlBound());
        trace->eventTable()->initial()->setAnomalies(TraceEvent::Clipped);
        QVERIFY(link->isOrlBound());
        trace->eventTable()->initial()->setAnomalies(TraceEvent::Ghost);
        QVERIFY(!link->isOrlBound());
        QCOMPARE(row.data(Qt::DisplayRole).toString(), plain);

        // Events past the end are none of the link's.
        TraceEvent* beyond = makeEvent(11.0f, TraceEvent::Internal);
        beyond->setAnomalies(TraceEvent::Clipped);
        trace->eventTable()->insert(beyond);
        QCOMPARE(beyond->placement(), TraceEvent::OutOfRange);
        QVERIFY(!link->isOrlBound());
    }

    void samplesChangeTheirRevision()
    {
        Trace a, b;
        QVERIFY(a.dataRevision() != b.dataRevision());
        const quint64 first = a.dataRevision();
        fill(&a);
        const quint64 filled = a.dataRevision();
        QVERIFY(filled != first);
        QVERIFY(filled != b.dataRevision());
        a.setData(a.data()); // the same array: nothing changes
        QCOMPARE(a.dataRevision(), filled);
        Trace::Data copy = a.data();
        a.setData(copy);
        QVERIFY(a.dataRevision() != filled);
        const quint64 set = a.dataRevision();
        a.clear();
        QVERIFY(a.dataRevision() != set);
    }

    // The power at the end comes from the backscatter line over the end
    // event's leading span, carried to the end: the end's own sample lies
    // on the fall into the noise or on the end's reflection. Without a
    // leading span (a file that stores no markers) the line is fitted over
    // the fibre before the end.
    void endPowerFromTheBackscatterLine_data()
    {
        QTest::addColumn<float>("jump");      // dB added to the samples from 8 km on
        QTest::addColumn<float>("end");       // km
        QTest::addColumn<bool>("span");
        QTest::addColumn<float>("expectedLoss");
        QTest::newRow("end on the fall") << -12.0f << 8.001f << true << 8.001f * 0.33f;
        QTest::newRow("end on the reflection") << 9.0f << 8.001f << true << 8.001f * 0.33f;
        QTest::newRow("end before the fall") << -12.0f << 7.999f << true << 7.999f * 0.33f;
        QTest::newRow("no leading span") << -12.0f << 8.001f << false << 8.001f * 0.33f;
        QTest::newRow("no leading span, on the reflection") << 9.0f << 8.001f << false << 8.001f * 0.33f;
    }

    void endPowerFromTheBackscatterLine()
    {
        QFETCH(float, jump);
        QFETCH(float, end);
        QFETCH(bool, span);
        QFETCH(float, expectedLoss);
        Trace trace;
        fill(&trace);
        Trace::Data d = trace.data();
        for (int i = 8000; i < d.size(); ++i)
            d[i] += jump;
        trace.setData(d);
        trace.eventTable()->insert(makeEvent(0.0f, TraceEvent::Initial));
        TraceEvent* last = makeEvent(end, TraceEvent::EndOfFiber);
        if (span)
            last->setLeadingSpan(2.0f, 7.99f);
        trace.eventTable()->insert(last);
        LinkInformation* link = trace.linkInfo();
        QVERIFY2(std::fabs(link->loss() - expectedLoss) < 0.002f, qPrintable(QString::number(link->loss())));
        // A span set afterwards (an edit) is followed at once.
        if (!span) {
            last->setLeadingSpan(2.0f, 7.99f);
            QVERIFY2(std::fabs(link->loss() - end * 0.33f) < 0.002f, qPrintable(QString::number(link->loss())));
        }
    }

    // A link that starts on the first sample of a trace whose head
    // reflection is too narrow to be found takes the trace's launch power,
    // not the first sample: that is the processor's -35 dB start mark or
    // the front reflection's peak. A link that starts further on, or a head
    // reflection that is found, keeps the specified readings.
    void linkStartOnTheFirstSample_data()
    {
        QTest::addColumn<float>("first");     // sample 0 (NaN: the clean level)
        QTest::addColumn<float>("second");    // sample 1 (NaN: the clean level)
        QTest::addColumn<float>("start");     // the initial event, km
        QTest::addColumn<bool>("headFound");
        QTest::addColumn<bool>("launchLevel");
        QTest::newRow("start mark, narrow peak") << 4.0f << 37.0f << 0.0f << false << true;
        QTest::newRow("start mark alone") << 4.0f << NAN << 0.0f << false << true;
        QTest::newRow("front reflection on sample 0") << 40.0f << NAN << 0.0f << false << true;
        QTest::newRow("clean start") << NAN << NAN << 0.0f << false << true;
        QTest::newRow("start mark, link from 1 km") << 4.0f << 37.0f << 1.0f << false << false;
    }

    void linkStartOnTheFirstSample()
    {
        QFETCH(float, first);
        QFETCH(float, second);
        QFETCH(float, start);
        QFETCH(bool, headFound);
        QFETCH(bool, launchLevel);
        Trace trace;
        fill(&trace);
        Trace::Data d = trace.data();
        if (!std::isnan(first))
            d[0] = first;
        if (!std::isnan(second))
            d[1] = second;
        if (!std::isnan(second))
            d[2] = second - 1.7f;
        trace.setData(d);
        LinkInformation* link = trace.linkInfo();
        trace.eventTable()->insert(makeEvent(start, TraceEvent::Initial, TraceEvent::Manual));
        trace.eventTable()->insert(makeEvent(8.0f, TraceEvent::EndOfFiber));
        QCOMPARE(std::isfinite(link->endOfHeadReflection()), headFound);
        QCOMPARE(link->initialLocation(), start);
        if (launchLevel) {
            QCOMPARE(link->initialPower(), trace.initialPower());
            QVERIFY2(std::fabs(link->initialPower() - 30.0f) < 0.05f, qPrintable(QString::number(link->initialPower())));
        } else {
            QCOMPARE(link->initialPower(), trace.power(start));
        }
        // The link loses what the fibre loses between its ends.
        QVERIFY2(std::fabs(link->loss() - (8.0f - start) * 0.33f) < 0.05f, qPrintable(QString::number(link->loss())));
    }

    // The power at the start comes from the backscatter line over the
    // initial event's lagging span, carried back to the start, as the power
    // at the end comes from the line before it: on a noisy trace whose head
    // reflection (one sample after the processor's start mark) is not
    // found, the launch level read near the first samples is off.
    void startPowerFromTheBackscatterLine()
    {
        Trace trace;
        fill(&trace);
        Trace::Data d = trace.data();
        quint32 state = 12345;
        for (int i = 0; i < d.size(); ++i) {
            state = state * 1103515245u + 12345u;
            d[i] += 0.05f * (float((state >> 16) & 0x7FFF) / 16384.0f - 1.0f);
            if (i >= 60)
                d[i] -= 0.4f; // a splice at 60 m
        }
        d[0] = 4.0f;  // the start mark
        d[1] = 37.0f; // a front reflection narrower than the curvature shows
        trace.setData(d);
        LinkInformation* link = trace.linkInfo();
        TraceEvent* initial = makeEvent(0.0f, TraceEvent::Initial);
        initial->setLaggingSpan(0.003f, 0.059f);
        trace.eventTable()->insert(initial);
        trace.eventTable()->insert(makeEvent(0.06f, TraceEvent::Internal));
        TraceEvent* end = makeEvent(8.0f, TraceEvent::EndOfFiber);
        end->setLeadingSpan(1.0f, 7.99f);
        trace.eventTable()->insert(end);
        QVERIFY(std::isnan(link->endOfHeadReflection()));
        QVERIFY2(std::fabs(link->initialPower() - 30.0f) < 0.02f, qPrintable(QString::number(link->initialPower())));
        QVERIFY2(std::fabs(link->loss() - (8.0f * 0.33f + 0.4f)) < 0.02f, qPrintable(QString::number(link->loss())));
        // A span changed afterwards (an edit) is followed at once.
        initial->setLaggingSpan(0.07f, 0.5f);
        QVERIFY2(std::fabs(link->initialPower() - 29.6f) < 0.02f, qPrintable(QString::number(link->initialPower())));
    }

    // An end before the launch section the start's power is read from (a
    // long pulse filling a short fibre) gives the link no loss; an end at
    // the start loses nothing.
    void lossOfAnEndInsideTheLaunch_data()
    {
        QTest::addColumn<float>("end");
        QTest::addColumn<float>("loss");
        QTest::newRow("inside the launch's dead zone") << 2.0f << std::numeric_limits<float>::quiet_NaN();
        QTest::newRow("at the start") << 0.0f << 0.0f;
        QTest::newRow("past the launch section") << 8.0f << 8.0f * 0.33f;
    }
    void lossOfAnEndInsideTheLaunch()
    {
        QFETCH(float, end);
        QFETCH(float, loss);
        Trace trace;
        fill(&trace);
        TraceEvent* initial = makeEvent(0.0f, TraceEvent::Initial);
        initial->setLaggingSpan(3.0f, 5.0f);
        trace.eventTable()->insert(initial);
        TraceEvent* last = makeEvent(end, TraceEvent::EndOfFiber);
        if (end > 0.0f)
            last->setLeadingSpan(std::fmin(end, 5.0f) - 1.0f, end - 0.01f);
        trace.eventTable()->insert(last);
        compareLoss(trace.linkInfo()->loss(), loss);
    }

    // A reflection whose dead zone reaches the end (the receiver still
    // recovering from it there) or leaves too few samples before it: the
    // trace shows no power reaching the end, and the link no loss, whether
    // or not a loss was measured across the reflection. Backscatter between
    // the dead zone and the end gives the loss again.
    void lossOfAnEndInsideAReflectionsDeadZone_data()
    {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        QTest::addColumn<float>("reflectionLoss");
        QTest::addColumn<float>("deadZoneEnd");
        QTest::addColumn<float>("loss");
        QTest::newRow("dead zone to the end") << nan << 8.0f << nan;
        QTest::newRow("three samples before the end") << nan << 7.997f << nan;
        QTest::newRow("backscatter before the end") << nan << 5.0f << 8.0f * 0.33f;
        QTest::newRow("loss measured, dead zone to the end") << 0.0f << 8.0f << nan;
        QTest::newRow("loss measured, backscatter before the end") << 0.0f << 5.0f << 8.0f * 0.33f;
    }
    void lossOfAnEndInsideAReflectionsDeadZone()
    {
        QFETCH(float, reflectionLoss);
        QFETCH(float, deadZoneEnd);
        QFETCH(float, loss);
        Trace trace;
        fill(&trace);
        TraceEvent* initial = makeEvent(0.0f, TraceEvent::Initial);
        initial->setLaggingSpan(0.5f, 3.0f);
        trace.eventTable()->insert(initial);
        TraceEvent* connector = makeEvent(4.0f, TraceEvent::Internal);
        connector->setType(TraceEvent::Reflective);
        connector->setLeadingSpan(0.5f, 3.99f);
        connector->setLaggingSpan(deadZoneEnd, 8.0f);
        connector->setLoss(reflectionLoss);
        trace.eventTable()->insert(connector);
        TraceEvent* last = makeEvent(8.0f, TraceEvent::EndOfFiber);
        last->setLeadingSpan(deadZoneEnd, 8.0f);
        trace.eventTable()->insert(last);
        compareLoss(trace.linkInfo()->loss(), loss);
    }

    // A link cannot give back more light than it was sent: an end read
    // above the start beyond the bias of the two readings (a receiver's
    // recovery standing where the backscatter should) gives no loss, however
    // noisy the reading; a gain within the bias is kept as read.
    void aLinkThatSeemsToGainHasNoLoss_data()
    {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        QTest::addColumn<float>("jump");  // dB added to the samples from 6 km on
        QTest::addColumn<float>("noise"); // dB, alternating, on the 11 samples before the end
        QTest::addColumn<float>("loss");  // NaN: none
        QTest::newRow("a loss") << 0.0f << 0.0f << 8.0f * 0.33f;
        QTest::newRow("a gain within the readings' bias") << 2.8f << 0.0f << 8.0f * 0.33f - 2.8f;
        QTest::newRow("a gain beyond it") << 4.0f << 0.0f << nan;
        QTest::newRow("a gain within a noisy reading's noise") << 4.0f << 1.0f << nan;
        QTest::newRow("a gain beyond a noisy reading's noise") << 12.0f << 1.0f << nan;
    }
    void aLinkThatSeemsToGainHasNoLoss()
    {
        QFETCH(float, jump);
        QFETCH(float, noise);
        QFETCH(float, loss);
        Trace trace;
        fill(&trace);
        Trace::Data d = trace.data();
        for (int i = 6000; i < d.size(); ++i)
            d[i] += jump;
        for (int i = 7980; i <= 7990; ++i)
            d[i] += (i % 2 ? noise : -noise);
        trace.setData(d);
        TraceEvent* initial = makeEvent(0.0f, TraceEvent::Initial);
        initial->setLaggingSpan(0.5f, 3.0f);
        trace.eventTable()->insert(initial);
        TraceEvent* last = makeEvent(8.0f, TraceEvent::EndOfFiber);
        last->setLeadingSpan(noise > 0.0f ? 7.98f : 6.5f, 7.99f);
        trace.eventTable()->insert(last);
        compareLoss(trace.linkInfo()->loss(), loss);
    }

    // A long pulse leaves less than half a pulse of backscatter between a
    // dead zone and the end (1 us, 102 m, on 50 m here): the samples just
    // before the end give the loss where they fall like fibre, under
    // the receiver's limit, and enough of them; a gain read there is none.
    // (The receiver's limit is the launch's reflection, held at it.)
    void lossReadCloseToTheEnd_data()
    {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        QTest::addColumn<float>("deadZoneEnd");
        QTest::addColumn<float>("fall");  // dB/km added from the dead zone's end on
        QTest::addColumn<float>("level"); // dB added from the dead zone's end on
        QTest::addColumn<float>("noise"); // dB, alternating, from the dead zone's end on
        QTest::addColumn<float>("top");   // dB, the launch's reflection at the receiver's limit
        QTest::addColumn<float>("loss");
        QTest::newRow("backscatter") << 7.95f << 0.0f << 0.0f << 0.0f << 35.0f << 8.0f * 0.33f;
        QTest::newRow("a receiver still recovering") << 7.95f << 40.0f << 0.0f << 0.0f << 35.0f << nan;
        QTest::newRow("at the receiver's limit") << 7.95f << 0.0f << 2.7f << 0.0f << 30.1f << nan;
        QTest::newRow("too few samples") << 7.994f << 0.0f << 0.0f << 0.0f << 35.0f << nan;
        QTest::newRow("a gain within the noise") << 7.95f << 0.0f << 3.0f << 0.6f << 35.0f << nan;
    }
    void lossReadCloseToTheEnd()
    {
        QFETCH(float, deadZoneEnd);
        QFETCH(float, fall);
        QFETCH(float, level);
        QFETCH(float, noise);
        QFETCH(float, top);
        QFETCH(float, loss);
        Trace trace;
        fill(&trace);
        trace.setPulseWidth(1000);
        Trace::Data d = trace.data();
        for (int i = 0; i < 100; ++i)
            d[i] = top;
        // (From a little before the dead zone's end: a line from its first
        // sample on does not straddle the change.)
        const int from = int(std::lround(deadZoneEnd * 1000.0f)) - 20;
        for (int i = from; i < d.size(); ++i)
            d[i] += level - fall * 0.001f * float(i - from) + (i % 2 ? noise : -noise);
        trace.setData(d);
        TraceEvent* initial = makeEvent(0.0f, TraceEvent::Initial);
        initial->setLaggingSpan(0.5f, 3.0f);
        trace.eventTable()->insert(initial);
        TraceEvent* last = makeEvent(8.0f, TraceEvent::EndOfFiber);
        last->setType(TraceEvent::Reflective);
        last->setLeadingSpan(deadZoneEnd, 7.999f);
        trace.eventTable()->insert(last);
        compareLoss(trace.linkInfo()->loss(), loss);
    }

    void automaticInitialEventNearLaunchEnd_data()
    {
        QTest::addColumn<float>("location");
        QTest::addColumn<int>("creation");
        QTest::addColumn<float>("expected");
        QTest::newRow("automatic within a tenth") << 0.04f << int(TraceEvent::Automatic) << 0.04f;
        QTest::newRow("automatic beyond a tenth") << 0.06f << int(TraceEvent::Automatic) << 0.0f;
        QTest::newRow("manual") << 0.06f << int(TraceEvent::Manual) << 0.06f;
    }

    void automaticInitialEventNearLaunchEnd()
    {
        QFETCH(float, location);
        QFETCH(int, creation);
        QFETCH(float, expected);
        Trace trace;
        fill(&trace);
        trace.header()->blockSignals(true);
        trace.setLaunchOffset(0.5f);
        trace.header()->blockSignals(false);
        trace.eventTable()->insert(makeEvent(location, TraceEvent::Initial, TraceEvent::CreationMethod(creation)));
        QCOMPARE(trace.linkInfo()->initialLocation(), expected);
    }

    void removingUnrelatedEventEmitsNothing()
    {
        Trace trace;
        fill(&trace);
        trace.eventTable()->insert(makeEvent(0.0f, TraceEvent::Initial));
        trace.eventTable()->insert(makeEvent(2.0f, TraceEvent::Internal));
        trace.eventTable()->insert(makeEvent(4.0f, TraceEvent::Internal));
        trace.eventTable()->insert(makeEvent(8.0f, TraceEvent::EndOfFiber));
        LinkInformation* link = trace.linkInfo();
        QSignalSpy initial(link, &LinkInformation::initialPowerChanged);
        QSignalSpy final(link, &LinkInformation::finalPowerChanged);
        QSignalSpy distance(link, &LinkInformation::distanceChanged);
        trace.eventTable()->removeAt(2);
        QCOMPARE(initial.count() + final.count() + distance.count(), 0);
    }

    void removingEndOfFiberFollowsRemainingMarker()
    {
        Trace trace;
        fill(&trace);
        trace.eventTable()->insert(makeEvent(0.0f, TraceEvent::Initial));
        trace.eventTable()->insert(makeEvent(8.0f, TraceEvent::EndOfFiber));
        LinkInformation* link = trace.linkInfo();
        QCOMPARE(link->finalLocation(), 8.0f);
        trace.eventTable()->removeAt(1);
        QCOMPARE(link->endOfFiberEvent(), nullptr);
        QVERIFY(std::isnan(link->finalLocation()));
        QVERIFY(std::isnan(link->distance()));
    }

    void launchOffsetChangeSignalsOnce()
    {
        Trace trace;
        fill(&trace);
        trace.eventTable()->insert(makeEvent(0.0f, TraceEvent::Initial, TraceEvent::Manual));
        trace.eventTable()->insert(makeEvent(2.0f, TraceEvent::Internal));
        trace.eventTable()->insert(makeEvent(8.0f, TraceEvent::EndOfFiber));
        LinkInformation* link = trace.linkInfo();
        QSignalSpy distance(link, &LinkInformation::distanceChanged);
        QSignalSpy finalLocation(link, &LinkInformation::finalLocationChanged);
        trace.setLaunchOffset(0.25f);
        QCOMPARE(distance.count(), 1);
        QCOMPARE(finalLocation.count(), 1);
        QVERIFY(std::fabs(link->finalLocation() - 7.75f) < 1e-4f);
    }

    void unchangedRecomputationStillSignals()
    {
        Trace trace;
        fill(&trace);
        trace.eventTable()->insert(makeEvent(0.0f, TraceEvent::Initial));
        trace.eventTable()->insert(makeEvent(8.0f, TraceEvent::EndOfFiber));
        LinkInformation* link = trace.linkInfo();
        QSignalSpy distance(link, &LinkInformation::distanceChanged);
        QSignalSpy orl(link, &LinkInformation::orlChanged);
        link->updateAllParameters();
        QCOMPARE(distance.count(), 1);
        QCOMPARE(orl.count(), 1);
        link->updateDistance();
        QCOMPARE(distance.count(), 2);
        link->updateOrl();
        QCOMPARE(orl.count(), 2);
    }
};

CORVANE_TEST_MAIN(TestLinkInformation)
#include "tst_linkinformation.moc"
