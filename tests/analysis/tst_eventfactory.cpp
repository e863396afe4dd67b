// The event factory: creators, dispatchers, build steps, measurements and
// the saved settings.

#include "corvane/lib/trace/AnalysisUtilities.h"
#include "corvane/lib/trace/EventFactory.h"
#include "corvane/lib/trace/Trace.h"

#include "TestMain.h"

#include <memory>

using Corvane::EventFactory;
using Corvane::Span;
using Corvane::Trace;
using Corvane::TraceEvent;

// Checks an event factory against a synthetic fibre trace whose levels are known exactly, so
// expected losses can be worked out by hand. A fresh trace is built before every test function and
// data row; a test then configures a factory with a creation method and loss methods, hands it the
// trace and inspects the events it returns. The factory only refers to the trace, while returned
// events belong to the caller and go into a unique_ptr. A combination the factory does not support
// yields null, not an event. The enums are registered as metatypes so that the data tables can
// carry them as columns.
Q_DECLARE_METATYPE(TraceEvent::Cause)
Q_DECLARE_METATYPE(TraceEvent::Placement)
Q_DECLARE_METATYPE(TraceEvent::Type)

class TestEventFactory : public QObject
{
    Q_OBJECT

private:
    // 1 km of fibre at 1 m per sample falling 0.3 dB/km, a 0.4 dB step at
    // 0.5 km and a 2 dB reflection peak for the 10 samples after it.
    static void fill(Trace* trace, float offsetKm = 0.0f)
    {
        trace->setResolution(0.001f);
        trace->setPulseWidth(100);
        trace->setIor(1.4677f);
        trace->setBackscatter(-79.0f);
        // The sign is flipped because sample 0 lies at minus the panel offset: an offsetKm of -0.5
        // sets a panel offset of 0.5 and puts sample 0 at -0.5 km.
        trace->setPanelOffset(-offsetKm);
        Trace::Data d;
        for (int i = 0; i < 1000; ++i) {
            // The step starts after sample 500, which still reads -0.15 dB. Sample 501 reads
            // -0.1503 - 0.4 + 2.0 = 1.4497 dB, and sample 511, the first past the peak, -0.5533
            // dB.
            float v = -0.0003f * i - (i > 500 ? 0.4f : 0.0f);
            if (i > 500 && i <= 510)
                v += 2.0f;
            d.append(v);
        }
        trace->setData(d);
    }

    // Owned here and only pointed to by the factories, so a test may destroy it to see how a
    // factory reacts.
    std::unique_ptr<Trace> m_trace;

private slots:
    // Qt Test calls this before each test function and each data row, so a trace changed or
    // destroyed by one test never reaches the next.
    void init()
    {
        m_trace.reset(new Trace);
        fill(m_trace.get());
    }

    void defaults()
    {
        EventFactory f;
        QCOMPARE(f.creationMethod(), TraceEvent::InvalidCreation);
        QCOMPARE(f.reflectiveLossMethod(), Corvane::NoMeasurement);
        QCOMPARE(f.nonreflectiveLossMethod(), Corvane::NoMeasurement);
        QVERIFY(f.isCalculateLossEnabled());
        QVERIFY(f.isCalculateReflectanceEnabled());
        f.setTrace(m_trace.get());
        std::unique_ptr<TraceEvent> e(f.createNonreflective(0.5f, 0.1f, 0.49f, 0.52f, 0.9f));
        // Loss calculation is enabled and a trace is set, but the default method is NoMeasurement,
        // so the loss stays NaN.
        QVERIFY(std::isnan(e->loss()));
        QCOMPARE(e->creationMethod(), TraceEvent::InvalidCreation);
    }

    void lsaLossOnTheTrace()
    {
        EventFactory f(TraceEvent::Automatic, Corvane::LsaLoss, Corvane::LsaLoss);
        f.setTrace(m_trace.get());
        // The arguments are the location, the leading span's start and end, the lagging span's
        // start and end, and the peak, all in km. The lagging span starts at 0.52 to stay clear of
        // the peak, which ends at sample 510.
        std::unique_ptr<TraceEvent> e(f.createReflective(0.5f, 0.1f, 0.499f, 0.52f, 0.9f, 0.505f));
        QCOMPARE(e->type(), TraceEvent::Reflective);
        QCOMPARE(e->placement(), TraceEvent::Internal);
        QCOMPARE(e->lossMethod(), Corvane::LsaLoss);
        QCOMPARE(e->creationMethod(), TraceEvent::Automatic);
        // Both spans have the same slope, so lines through them stand 0.4 dB apart at the event.
        // Simply subtracting the levels at 0.499 and 0.52 km would add 21 m of fibre and give
        // 0.4063 dB, outside this tolerance.
        QVERIFY(std::fabs(e->loss() - 0.4f) < 1e-3f);
        QCOMPARE(e->reflectance(), Corvane::AnalysisUtilities::reflectance(m_trace.get(), 0.5f, 0.505f));
        // Agreeing with the helper does not show that either gave a number, so that is checked
        // separately.
        QVERIFY(std::isfinite(e->reflectance()));
    }

    // The named creators keep the cause they name.
    void namedCreatorsKeepTheirCause()
    {
        EventFactory f(TraceEvent::Automatic, Corvane::LsaLoss, Corvane::LsaLoss);
        f.setTrace(m_trace.get());
        std::unique_ptr<TraceEvent> c(f.createConnection(0.5f, 0.1f, 0.499f, 0.52f, 0.9f, 0.505f));
        std::unique_ptr<TraceEvent> m(f.createMechanicalSplice(0.5f, 0.1f, 0.499f, 0.52f, 0.9f, 0.505f));
        std::unique_ptr<TraceEvent> s(f.createFusionSplice(0.5f, 0.1f, 0.499f, 0.52f, 0.9f));
        std::unique_ptr<TraceEvent> b(f.createBend(0.5f, 0.1f, 0.499f, 0.52f, 0.9f));
        // A break takes no lagging span, since it is described by the fibre before it alone.
        std::unique_ptr<TraceEvent> k(f.createBreak(0.5f, 0.1f, 0.499f));
        QCOMPARE(c->cause(), TraceEvent::Connector);
        QCOMPARE(m->cause(), TraceEvent::MechanicalSplice);
        QCOMPARE(s->cause(), TraceEvent::FusionSplice);
        QCOMPARE(b->cause(), TraceEvent::Bend);
        QCOMPARE(k->cause(), TraceEvent::Break);
    }

    void initialOnAnOffsetTrace()
    {
        Trace trace;
        fill(&trace, -0.5f);
        QVERIFY(std::fabs(trace.locationOf(0) + 0.5f) < 1e-6f);
        EventFactory f(TraceEvent::Automatic, Corvane::LsaLoss, Corvane::LsaLoss);
        f.setTrace(&trace);
        // The location of 0.3 and the leading span of 0 to 0 are deliberately wrong for an initial
        // event: the factory must replace them with the location of sample 0, here -0.5 km.
        std::unique_ptr<TraceEvent> e(f.create(TraceEvent::Reflective, TraceEvent::Initial, 0.3f, 0.0f, 0.0f,
                                               -0.4f, -0.2f, -0.495f));
        QVERIFY(e);
        QCOMPARE(e->location(), trace.locationOf(0));
        QCOMPARE(e->leadingSpan().start, trace.locationOf(0));
        QCOMPARE(e->leadingSpan().end, trace.locationOf(0));
        QCOMPARE(e->cause(), TraceEvent::Connector);
        QCOMPARE(e->placement(), TraceEvent::Initial);
        // On a trace an initial event has a loss of 0, whereas without a trace it is NaN.
        QCOMPARE(e->loss(), 0.0f);
        // The helper takes the peak first and then the lagging span, unlike the creators, where
        // the peak comes last.
        QCOMPARE(e->reflectance(), Corvane::AnalysisUtilities::initialReflectance(&trace, -0.495f, -0.4f, -0.2f));
    }

    void dispatchByType_data()
    {
        QTest::addColumn<TraceEvent::Type>("type");
        QTest::addColumn<TraceEvent::Placement>("placement");
        QTest::addColumn<bool>("made");
        QTest::newRow("reflective internal") << TraceEvent::Reflective << TraceEvent::Internal << true;
        QTest::newRow("reflective out of range") << TraceEvent::Reflective << TraceEvent::OutOfRange << true;
        QTest::newRow("reflective end") << TraceEvent::Reflective << TraceEvent::EndOfFiber << true;
        QTest::newRow("nonreflective end") << TraceEvent::Nonreflective << TraceEvent::EndOfFiber << true;
        QTest::newRow("nonreflective out of range") << TraceEvent::Nonreflective << TraceEvent::OutOfRange << true;
        QTest::newRow("nonreflective initial") << TraceEvent::Nonreflective << TraceEvent::Initial << false;
        // A macrobend cannot be requested by type; a bend is requested by cause and comes out as
        // Nonreflective.
        QTest::newRow("macrobend") << TraceEvent::Macrobend << TraceEvent::Internal << false;
        QTest::newRow("invalid") << TraceEvent::InvalidType << TraceEvent::Internal << false;
    }

    void dispatchByType()
    {
        QFETCH(TraceEvent::Type, type);
        QFETCH(TraceEvent::Placement, placement);
        QFETCH(bool, made);
        EventFactory f(TraceEvent::Manual, Corvane::TwoPointLoss, Corvane::TwoPointLoss);
        f.setTrace(m_trace.get());
        std::unique_ptr<TraceEvent> e(
            f.create(type, placement, 0.5f, Span(0.1f, 0.499f), Span(0.52f, 0.9f), 0.505f));
        QCOMPARE(bool(e), made);
        // Rows that expect nothing end here, before the null pointer would be dereferenced.
        if (!e)
            return;
        QCOMPARE(e->type(), type);
        QCOMPARE(e->placement(), placement);
        if (placement == TraceEvent::EndOfFiber) {
            // The factory is set to TwoPointLoss and a lagging span is passed, yet an end of fibre
            // gets neither a loss nor a loss method.
            QVERIFY(std::isnan(e->loss()));
            QCOMPARE(e->lossMethod(), Corvane::NoMeasurement);
            // A non-reflective end has no reflectance; a reflective one its peak's.
            QCOMPARE(std::isnan(e->reflectance()), type == TraceEvent::Nonreflective);
        }
    }

    void dispatchByCause_data()
    {
        QTest::addColumn<TraceEvent::Cause>("cause");
        QTest::addColumn<TraceEvent::Placement>("placement");
        // The column is an int rather than the enum so that one value can stand for no event at
        // all.
        QTest::addColumn<int>("type"); // -2: nothing made
        QTest::newRow("connector initial") << TraceEvent::Connector << TraceEvent::Initial << int(TraceEvent::Reflective);
        QTest::newRow("connector internal") << TraceEvent::Connector << TraceEvent::Internal << int(TraceEvent::Reflective);
        QTest::newRow("connector end") << TraceEvent::Connector << TraceEvent::EndOfFiber << int(TraceEvent::Reflective);
        QTest::newRow("fusion internal") << TraceEvent::FusionSplice << TraceEvent::Internal << int(TraceEvent::Nonreflective);
        QTest::newRow("fusion end") << TraceEvent::FusionSplice << TraceEvent::EndOfFiber << -2;
        QTest::newRow("mechanical out of range") << TraceEvent::MechanicalSplice << TraceEvent::OutOfRange << int(TraceEvent::Reflective);
        QTest::newRow("break internal") << TraceEvent::Break << TraceEvent::Internal << int(TraceEvent::Nonreflective);
        QTest::newRow("break end") << TraceEvent::Break << TraceEvent::EndOfFiber << int(TraceEvent::Nonreflective);
        QTest::newRow("bend internal") << TraceEvent::Bend << TraceEvent::Internal << int(TraceEvent::Nonreflective);
        QTest::newRow("bend initial") << TraceEvent::Bend << TraceEvent::Initial << -2;
        QTest::newRow("splitter internal") << TraceEvent::Splitter << TraceEvent::Internal << int(TraceEvent::Reflective);
        QTest::newRow("unknown") << TraceEvent::UnknownCause << TraceEvent::Internal << -2;
    }

    void dispatchByCause()
    {
        QFETCH(TraceEvent::Cause, cause);
        QFETCH(TraceEvent::Placement, placement);
        QFETCH(int, type);
        EventFactory f(TraceEvent::Manual, Corvane::TwoPointLoss, Corvane::TwoPointLoss);
        f.setTrace(m_trace.get());
        std::unique_ptr<TraceEvent> e(f.create(cause, placement, 0.5f, 0.1f, 0.499f, 0.52f, 0.9f, 0.505f));
        QCOMPARE(bool(e), type != -2);
        if (!e)
            return;
        QCOMPARE(int(e->type()), type);
        QCOMPARE(e->cause(), cause);
        QCOMPARE(e->placement(), placement);
        // An internal break ignores the lagging span passed to create, so it has no loss even
        // though the factory has a method and a trace.
        if (cause == TraceEvent::Break && placement == TraceEvent::Internal) {
            QVERIFY(std::isnan(e->loss()));
            QCOMPARE(e->lossMethod(), Corvane::NoMeasurement);
        }
    }

    void indexFormsNeedATrace()
    {
        EventFactory f(TraceEvent::Manual, Corvane::TwoPointLoss, Corvane::TwoPointLoss);
        // Integer arguments select the overloads that take sample indexes. Only a trace can turn
        // an index into a location, so without one the result is null.
        QVERIFY(!f.createConnection(500, 100, 499, 520, 900, 505));
        QVERIFY(!f.create(TraceEvent::Reflective, TraceEvent::Internal, 500, 100, 499, 520, 900, 505));
        f.setTrace(m_trace.get());
        std::unique_ptr<TraceEvent> e(f.createConnection(500, 100, 499, 520, 900, 505));
        QVERIFY(e);
        // Index 500 at 0.001 km per sample is 0.5 km, and index 900 is 0.9 km.
        QCOMPARE(e->location(), m_trace->locationOf(500));
        QCOMPARE(e->laggingSpan().end, m_trace->locationOf(900));
    }

    // Events built without a trace carry no measurement: NaN, not 0.
    void withoutATraceNothingIsMeasured()
    {
        EventFactory f(TraceEvent::Manual, Corvane::TwoPointLoss, Corvane::TwoPointLoss);
        std::unique_ptr<TraceEvent> c(f.createConnection(0.5f, 0.1f, 0.499f, 0.52f, 0.9f, 0.505f));
        QVERIFY(c);
        QCOMPARE(c->location(), 0.5f);
        QVERIFY(std::isnan(c->loss()));
        QVERIFY(std::isnan(c->reflectance()));
        std::unique_ptr<TraceEvent> i(f.createInitial(0.1f, 0.2f, 0.0f));
        // With no trace to supply the location of sample 0, the initial event falls back to 0 km.
        QCOMPARE(i->location(), 0.0f);
        QVERIFY(std::isnan(i->loss()));
        QVERIFY(std::isnan(i->reflectance()));
    }

    void aDestroyedTraceIsLetGo()
    {
        EventFactory f(TraceEvent::Manual, Corvane::TwoPointLoss, Corvane::TwoPointLoss);
        f.setTrace(m_trace.get());
        m_trace.reset();
        QVERIFY(!f.trace());
        // The integers matter: the index form returns null without a trace, while the km form
        // would still build an event with no measurements.
        QVERIFY(!f.createBend(1, 2, 3, 4, 5));
    }

    void measuringSwitchedOff()
    {
        EventFactory f(TraceEvent::Manual, Corvane::LsaLoss, Corvane::LsaLoss);
        f.setTrace(m_trace.get());
        f.setCalculateLossEnabled(false);
        f.setCalculateReflectanceEnabled(false);
        // The same spans and method give finite values in lsaLossOnTheTrace, so the NaNs here come
        // from the two switches.
        std::unique_ptr<TraceEvent> e(f.createReflective(0.5f, 0.1f, 0.499f, 0.52f, 0.9f, 0.505f));
        QVERIFY(std::isnan(e->loss()));
        QVERIFY(std::isnan(e->reflectance()));
    }

    void savedSettings()
    {
        // The two loss methods differ so that a restore that mixed them up, or brought back only
        // one, would show.
        EventFactory f(TraceEvent::Automatic, Corvane::FourPointLoss, Corvane::TwoPointLoss);
        f.restoreState(); // empty stack: nothing
        QCOMPARE(f.reflectiveLossMethod(), Corvane::FourPointLoss);
        // Saved before the trace is set, so the saved state holds no trace and restoring must
        // clear it again.
        f.saveState();
        f.setTrace(m_trace.get());
        f.setLossMethod(Corvane::LsaLoss);
        f.setCreationMethod(TraceEvent::Manual);
        f.setCalculateLossEnabled(false);
        QCOMPARE(f.nonreflectiveLossMethod(), Corvane::LsaLoss);
        f.restoreState();
        QCOMPARE(f.reflectiveLossMethod(), Corvane::FourPointLoss);
        QCOMPARE(f.nonreflectiveLossMethod(), Corvane::TwoPointLoss);
        QCOMPARE(f.creationMethod(), TraceEvent::Automatic);
        QVERIFY(f.isCalculateLossEnabled());
        QVERIFY(!f.trace());
    }

    // A factory is deleted through its base (the analyzer plug-in owns one).
    void deletedThroughTheBase()
    {
        // Static because a member function of a local class cannot use the enclosing function's
        // automatic variables. It is not reset, so the expected count of 1 relies on one deletion
        // in one run.
        static int destroyed = 0;
        struct Counting : EventFactory
        {
            ~Counting() override { ++destroyed; }
        };
        // The pointer's static type is the abstract base, so reset reaches the derived destructor
        // only through a virtual base destructor.
        std::unique_ptr<Corvane::AbstractEventFactory> f(new Counting);
        f.reset();
        QCOMPARE(destroyed, 1);
    }
};

CORVANE_TEST_MAIN(TestEventFactory)
#include "tst_eventfactory.moc"
