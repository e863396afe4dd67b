// The analyzer base: the protocol between analyze/abort and a subclass's
// run/quit/start/finish, the thresholds, the event factory and the trace's
// event table at the end.

#include "corvane/lib/trace/EventFactory.h"
#include "corvane/lib/trace/EventTable.h"
#include "corvane/lib/trace/Trace.h"
#include "corvane/lib/trace/TraceAnalyzer.h"

#include "TestMain.h"

#include <memory>

using Corvane::EventFactory;
using Corvane::Trace;
using Corvane::TraceAnalyzer;
using Corvane::TraceEvent;

namespace {

// Starts in run() and finishes only when the test says so (a worker's end).
class DeferredAnalyzer : public TraceAnalyzer
{
public:
    using TraceAnalyzer::fail;
    using TraceAnalyzer::finish;
    // Counts the calls of quit(), so a test can tell that abort() reached the subclass and that an
    // idle abort() did not.
    int quitCalls = 0;
    // Cleared by tests that want run() to leave the event table alone, because they insert their
    // own events or only look at flags.
    bool placeEvent = true;

protected:
    // analyze() calls this on the caller's stack. It returns with the analysis still open, so the
    // test then plays the worker and ends it with finish() or fail().
    void run() override
    {
        start();
        if (placeEvent) {
            auto* e = new TraceEvent;
            e->setLocation(0.2f);
            e->setType(TraceEvent::Nonreflective);
            e->setPlacement(TraceEvent::Internal);
            trace()->eventTable()->insert(e);
        }
    }
    // Only asks the worker to stop; the worker's end calls finish later.
    void quit() override { ++quitCalls; }
};

// Gives the trace 500 samples falling in a straight line from 0 to about -0.15. With 0.001 per
// sample they reach to about 0.5, so the events the tests place at 0.005, 0.1 and 0.2 all lie
// within the data.
void fill(Trace* trace)
{
    trace->setResolution(0.001f);
    Trace::Data d;
    for (int i = 0; i < 500; ++i)
        d.append(-0.0003f * i);
    trace->setData(d);
}

// Makes a heap event that the caller must hand on; the tests put it straight into an event table
// and never delete it themselves.
TraceEvent* eventAt(float km)
{
    auto* e = new TraceEvent;
    e->setLocation(km);
    e->setType(TraceEvent::Reflective);
    e->setPlacement(TraceEvent::Internal);
    return e;
}

} // namespace

class TestTraceAnalyzer : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Trace> m_trace;

private slots:
    // Qt Test calls this before each test function and each data row, so events or a launch offset
    // left by one test cannot reach the next.
    void init()
    {
        m_trace.reset(new Trace);
        fill(m_trace.get());
    }

    void defaults()
    {
        TraceAnalyzer a;
        QCOMPARE(a.state(), 0);
        QVERIFY(!a.isAnalyzing());
        QVERIFY(!a.isAborted());
        QVERIFY(!a.trace());
        QVERIFY(!a.eventFactory());
        QCOMPARE(a.reflectiveLossThreshold(), 0.01f);
        QCOMPARE(a.nonreflectiveLossThreshold(), 0.01f);
        QCOMPARE(a.reflectanceThreshold(), -65.0f);
        QCOMPARE(QString::fromLatin1(a.metaObject()->className()), QStringLiteral("Corvane::TraceAnalyzer"));
    }

    void baseRunFailsAtOnce()
    {
        TraceAnalyzer a;
        // An event from before the analysis, so that the empty table checked below shows that a
        // failed analysis leaves no earlier events behind either.
        m_trace->eventTable()->insert(eventAt(0.1f));
        QSignalSpy started(&a, &TraceAnalyzer::started);
        QSignalSpy finished(&a, &TraceAnalyzer::finished);
        // The base run() ends the analysis inside this call, so both signals are already in the
        // spies when it returns and no event loop is needed.
        a.analyze(m_trace.get());
        QCOMPARE(started.count(), 1);
        QCOMPARE(started.first().at(0).value<Trace*>(), m_trace.get());
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().at(0).value<Trace*>(), m_trace.get());
        QCOMPARE(finished.first().at(1).toBool(), false);
        QCOMPARE(a.state(), 0);
        QVERIFY(m_trace->eventTable()->isEmpty());
        QVERIFY(!a.trace());
    }

    void ignoredRequests()
    {
        DeferredAnalyzer a;
        QSignalSpy started(&a, &TraceAnalyzer::started);
        QSignalSpy finished(&a, &TraceAnalyzer::finished);
        // Neither a null trace nor an abort() without an analysis may have an effect: no signal is
        // sent and quit() is not called.
        a.analyze(nullptr);
        a.abort(); // idle
        QCOMPARE(started.count(), 0);
        QCOMPARE(a.quitCalls, 0);
        a.analyze(m_trace.get());
        // State 2 is what analyze() leaves once run() has called start() and returned without
        // finishing; state 0 is idle.
        QCOMPARE(a.state(), 2);
        Trace other;
        fill(&other);
        // One event in the second trace lets the test check that the refused request leaves that
        // trace's table as it was.
        other.eventTable()->insert(eventAt(0.1f));
        a.analyze(&other); // during an analysis: ignored
        QCOMPARE(started.count(), 1);
        QCOMPARE(other.eventTable()->size(), 1);
        QCOMPARE(a.trace(), m_trace.get());
        a.finish(true);
        QCOMPARE(finished.count(), 1);
    }

    void successKeepsTheEvents()
    {
        DeferredAnalyzer a;
        QSignalSpy finished(&a, &TraceAnalyzer::finished);
        a.analyze(m_trace.get());
        a.finish(true);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().at(1).toBool(), true);
        // The one event is the one run() placed; a successful end must not clear it.
        QCOMPARE(m_trace->eventTable()->size(), 1);
        QVERIFY(!a.isAnalyzing());
    }

    // The worker ends with success after an abort: still false, no events.
    void abortWinsOverTheWorkersFlag()
    {
        DeferredAnalyzer a;
        QSignalSpy finished(&a, &TraceAnalyzer::finished);
        a.analyze(m_trace.get());
        // quit() only counts here, so the analysis stays open after abort(), and finished is not
        // sent until the test calls finish().
        a.abort();
        QCOMPARE(a.quitCalls, 1);
        QVERIFY(a.isAborted());
        QCOMPARE(finished.count(), 0);
        a.finish(true);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().at(1).toBool(), false);
        QVERIFY(m_trace->eventTable()->isEmpty());
        QVERIFY(a.isAborted()); // until the next analysis
        // A second analysis on the same object shows that the aborted flag is reset. The spy then
        // holds two signals, which is why the last one is read.
        a.placeEvent = false;
        a.analyze(m_trace.get());
        QVERIFY(!a.isAborted());
        a.finish(true);
        QCOMPARE(finished.last().at(1).toBool(), true);
    }

    // A refusal carries its reason for people until the next analysis;
    // success and abort carry none.
    void refusalReason_data()
    {
        // The "end" text selects the calls made in refusalReason(); the other two columns are what
        // finished and failureReason() must then give. In the last row the reason passed to fail()
        // is expected to be dropped, because the abort came first.
        QTest::addColumn<QString>("end");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("reason");
        QTest::newRow("refused with a reason") << "fail" << false << "Too few samples";
        QTest::newRow("refused with none") << "finish false" << false << "";
        QTest::newRow("succeeded") << "finish true" << true << "";
        QTest::newRow("refused after an abort") << "abort, fail" << false << "";
    }

    void refusalReason()
    {
        QFETCH(QString, end);
        QFETCH(bool, success);
        QFETCH(QString, reason);
        DeferredAnalyzer a;
        // An earlier refusal's reason does not outlive the next analysis.
        a.analyze(m_trace.get());
        a.fail(QStringLiteral("earlier"));
        QCOMPARE(a.failureReason(), QStringLiteral("earlier"));
        // Made only after the first refusal, so that its count covers just the second analysis.
        QSignalSpy finished(&a, &TraceAnalyzer::finished);
        a.analyze(m_trace.get());
        if (end == QLatin1String("fail")) {
            a.fail(QStringLiteral("Too few samples"));
        } else if (end == QLatin1String("abort, fail")) {
            a.abort();
            a.fail(QStringLiteral("Too few samples"));
        } else {
            // Serves two rows: "finish true" passes true, and "finish false" passes false.
            a.finish(end == QLatin1String("finish true"));
        }
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().at(1).toBool(), success);
        QCOMPARE(a.failureReason(), reason);
    }

    void baseQuitFinishesAtOnce()
    {
        // Overrides run() alone, so abort() reaches the base class's quit(), which must end the
        // analysis itself as there is no worker to do so.
        struct Waiting : TraceAnalyzer
        {
            void run() override { start(); }
        } a;
        QSignalSpy finished(&a, &TraceAnalyzer::finished);
        a.analyze(m_trace.get());
        QCOMPARE(finished.count(), 0);
        a.abort();
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().at(1).toBool(), false);
    }

    void destroyedTraceFinishesWithNull()
    {
        DeferredAnalyzer a;
        QSignalSpy finished(&a, &TraceAnalyzer::finished);
        a.analyze(m_trace.get());
        // The trace dies in the middle of the analysis. The analyzer must drop its pointer, and
        // the later finish(true) must still send its one signal, now with a null trace.
        m_trace.reset();
        QVERIFY(!a.trace());
        a.finish(true);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().at(0).value<Trace*>(), static_cast<Trace*>(nullptr));
    }

    void factoryFollowsTheTrace()
    {
        DeferredAnalyzer a;
        EventFactory first;
        EventFactory second;
        a.setEventFactory(&first);
        QVERIFY(!first.trace());
        a.analyze(m_trace.get());
        QCOMPARE(first.trace(), m_trace.get());
        // Swapping factories during an analysis must take the trace from the old one and give it
        // to the new one at once; outside an analysis a factory has no trace.
        a.setEventFactory(&second);
        QVERIFY(!first.trace());
        QCOMPARE(second.trace(), m_trace.get());
        a.finish(true);
        QVERIFY(!second.trace());
    }

    void launchDistanceAppliedOnSuccess()
    {
        m_trace->setLaunchOffset(0.1f); // location 0 is now sample 100
        DeferredAnalyzer a;
        a.placeEvent = false;
        a.analyze(m_trace.get());
        // Both events go in between analyze() and finish(), as a worker's would. The initial event
        // is chosen only by the successful finish: of 0.005 and 0.2 it must be the one at 0.005,
        // five samples after location 0.
        m_trace->eventTable()->insert(eventAt(0.005f));
        m_trace->eventTable()->insert(eventAt(0.2f));
        QVERIFY(!m_trace->eventTable()->initial());
        a.finish(true);
        QVERIFY(m_trace->eventTable()->initial());
        QCOMPARE(m_trace->eventTable()->initial()->location(), 0.005f);
    }
};

CORVANE_TEST_MAIN(TestTraceAnalyzer)
#include "tst_traceanalyzer.moc"
