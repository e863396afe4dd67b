// The event qualifier: which limit applies to an event (cause before type),
// strict comparisons, the reflectance rules, and the enabled and validity
// conditions of the verdict and of the single tests.

#include "corvane/lib/trace/EventQualifier.h"

#include "TestMain.h"

#include <QSignalSpy>

#include <cmath>
#include <limits>

using Corvane::EventQualifier;
using Corvane::TraceEvent;

namespace {

// NaN plays two parts in these tests: a figure that was not measured, and a limit that is not set.
// NaN is not equal even to itself, so getters that should return it are checked with std::isnan
// instead of a comparison.
const float noValue = std::numeric_limits<float>::quiet_NaN();

// A valid event of the given classification.
void classify(TraceEvent& event, TraceEvent::Type type, TraceEvent::Cause cause, float loss, float reflectance)
{
    // Type, placement and creation method are all set because an event lacking them does not count
    // as valid, and an enabled qualifier fails an invalid event whatever its figures. Tests that
    // want an invalid event undo the creation method afterwards.
    event.setType(type);
    event.setPlacement(TraceEvent::Internal);
    event.setCreationMethod(TraceEvent::Automatic);
    event.setCause(cause);
    event.setLoss(loss);
    event.setReflectance(reflectance);
}

} // namespace

// Each test builds its own qualifier and events, so no limit carries over from one test or data
// row to the next.
class TestEventQualifier : public QObject
{
    Q_OBJECT

private slots:
    void verdict_data()
    {
        // The two enums travel as int and verdict() casts them back, which spares the test table a
        // metatype for either of them.
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("cause");
        QTest::addColumn<float>("loss");
        QTest::addColumn<float>("reflectance");
        QTest::addColumn<bool>("compliant");
        const int reflective = TraceEvent::Reflective;
        const int nonreflective = TraceEvent::Nonreflective;
        // Limits of every row: non-reflective 0.2 dB, connector 0.5 dB loss,
        // connector reflectance -35 dB, overall reflectance -45 dB.
        QTest::newRow("connector limit overrides the type's") << nonreflective << int(TraceEvent::Connector) << 0.3f
                                                               << noValue << true;
        // The same 0.3 dB that passes for a connector fails here: a fusion splice has no limit of
        // its own, so the 0.2 dB of its type applies.
        QTest::newRow("type limit without a cause limit") << nonreflective << int(TraceEvent::FusionSplice) << 0.3f
                                                          << noValue << false;
        // Row and limit use the same literal 0.2f, so the two floats are exactly equal. An event
        // passes by staying strictly below its limit.
        QTest::newRow("loss equal to its limit fails") << nonreflective << int(TraceEvent::UnknownCause) << 0.2f
                                                       << noValue << false;
        QTest::newRow("no limit for the type") << int(TraceEvent::Macrobend) << int(TraceEvent::UnknownCause) << 9.0f
                                               << noValue << true;
        // At -40 dB the event is below the connector's -35 dB but above the overall -45 dB. It
        // passes because the limit of the cause replaces the overall one; the two are not both
        // applied.
        QTest::newRow("-40 dB passes the connector's -35 dB") << reflective << int(TraceEvent::Connector) << 0.1f
                                                              << -40.0f << true;
        QTest::newRow("-40 dB fails the overall -45 dB") << reflective << int(TraceEvent::UnknownCause) << 0.1f
                                                         << -40.0f << false;
        // 0 dB is far above the overall -45 dB, so the type alone excuses this event.
        QTest::newRow("non-reflective never fails on reflectance") << nonreflective << int(TraceEvent::UnknownCause)
                                                                   << 0.1f << 0.0f << true;
        // A figure the analysis could not measure gets no verdict: the
        // launch event's reflectance is unknown.
        QTest::newRow("NaN loss against a limit is not judged")
            << nonreflective << int(TraceEvent::UnknownCause) << noValue << noValue << true;
        // Reflective events have no loss limit in verdict(), which leaves the unknown reflectance
        // as the one thing that could fail here.
        QTest::newRow("NaN reflectance against a limit is not judged")
            << reflective << int(TraceEvent::UnknownCause) << 0.0f << noValue << true;
        QTest::newRow("known loss still judged beside an unknown reflectance")
            << nonreflective << int(TraceEvent::UnknownCause) << 0.25f << noValue << false;
    }
    void verdict()
    {
        QFETCH(int, type);
        QFETCH(int, cause);
        QFETCH(float, loss);
        QFETCH(float, reflectance);
        EventQualifier qualifier;
        // The enum type of the second argument picks the overload: Nonreflective sets a limit by
        // type, Connector one by cause. setMaximumReflectance without a second argument sets the
        // overall limit.
        qualifier.setMaximumLoss(0.2f, TraceEvent::Nonreflective);
        qualifier.setMaximumLoss(0.5f, TraceEvent::Connector);
        qualifier.setMaximumReflectance(-35.0f, TraceEvent::Connector);
        qualifier.setMaximumReflectance(-45.0f);
        TraceEvent event;
        classify(event, TraceEvent::Type(type), TraceEvent::Cause(cause), loss, reflectance);
        QTEST(qualifier.isCompliant(&event), "compliant");
    }

    void newQualifierPassesValidEvents()
    {
        EventQualifier qualifier;
        TraceEvent event;
        classify(event, TraceEvent::Reflective, TraceEvent::Connector, 3.0f, -10.0f);
        QVERIFY(qualifier.isCompliant(&event));
        QVERIFY(std::isnan(qualifier.maximumLoss(TraceEvent::Reflective)));
        QVERIFY(std::isnan(qualifier.maximumReflectance()));
        // Distance differs from loss and reflectance: an unset limit reads as the largest float,
        // not as NaN, so a std::isnan check would not recognise it.
        QCOMPARE(qualifier.maximumDistance(TraceEvent::Internal), std::numeric_limits<float>::max());
    }

    void enabledAndValidity_data()
    {
        // "compliant" is what both isCompliant and testLoss should return. "placeholders" is for
        // testLocation and testAttenuationCoeff, which follow the enabled flag and the event's
        // validity but pass a valid event.
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("compliant");
        QTest::addColumn<bool>("placeholders");
        // The event's loss of 1 dB is over the limit of 0.1 dB in every row.
        QTest::newRow("disabled, valid") << false << true << true << true;
        QTest::newRow("disabled, invalid") << false << false << true << true;
        QTest::newRow("enabled, invalid") << true << false << false << false;
        QTest::newRow("enabled, valid") << true << true << false << true;
    }
    void enabledAndValidity()
    {
        QFETCH(bool, enabled);
        QFETCH(bool, valid);
        EventQualifier qualifier;
        qualifier.setMaximumLoss(0.1f, TraceEvent::Nonreflective);
        qualifier.setEnabled(enabled);
        TraceEvent event;
        classify(event, TraceEvent::Nonreflective, TraceEvent::UnknownCause, 1.0f, noValue);
        if (!valid)
            event.setCreationMethod(TraceEvent::InvalidCreation);
        // Being disabled wins over everything: even the invalid event passes. Once enabled, the
        // invalid event fails every one of these calls, including the two that pass a valid one.
        QTEST(qualifier.isCompliant(&event), "compliant");
        QTEST(qualifier.testLoss(&event), "compliant");
        QTEST(qualifier.testLocation(&event), "placeholders");
        QTEST(qualifier.testAttenuationCoeff(&event), "placeholders");
        // No event at all counts as compliant, and the rows check this both enabled and disabled,
        // unlike an invalid event.
        QVERIFY(qualifier.isCompliant(nullptr));
    }

    void singleTestsExcuseWhatTheyCannotJudge()
    {
        EventQualifier qualifier;
        qualifier.setMaximumLoss(0.2f, TraceEvent::Nonreflective);
        qualifier.setMaximumReflectance(-45.0f);
        TraceEvent unmeasured;
        classify(unmeasured, TraceEvent::Nonreflective, TraceEvent::UnknownCause, noValue, noValue);
        QVERIFY(qualifier.testLoss(&unmeasured));
        QVERIFY(qualifier.isCompliant(&unmeasured));
        TraceEvent loud;
        // The loss limit was set for non-reflective events, so this reflective one passes
        // testLoss. Its -20 dB is above the overall -45 dB and fails testReflectance until the
        // figure is made unknown below.
        classify(loud, TraceEvent::Reflective, TraceEvent::UnknownCause, 0.1f, -20.0f);
        QVERIFY(!qualifier.testReflectance(&loud));
        QVERIFY(qualifier.testLoss(&loud));
        loud.setReflectance(noValue);
        QVERIFY(qualifier.testReflectance(&loud));
    }

    // Values that are no limits: NaN, a loss limit at or below 0 dB (it
    // would fail every event) and a reflectance limit at or above 0 dB.
    void noLimits_data()
    {
        QTest::addColumn<float>("loss");
        QTest::addColumn<float>("reflectance");
        QTest::newRow("NaN") << noValue << noValue;
        QTest::newRow("0 dB") << 0.0f << 0.0f;
        QTest::newRow("beyond 0 dB") << -1.0f << 5.0f;
    }
    void noLimits()
    {
        QFETCH(float, loss);
        QFETCH(float, reflectance);
        EventQualifier qualifier;
        // Real limits are set first, so that the NaN read back later proves that the calls removed
        // them and not merely that nothing was ever stored.
        qualifier.setMaximumLoss(0.5f, TraceEvent::Reflective);
        qualifier.setMaximumReflectance(-40.0f);
        // Created after the first limit was set, so the spy counts just the removal. The later
        // call for Bend goes through the overload by cause and does not add to it.
        QSignalSpy byType(&qualifier, SIGNAL(maximumLossChanged(qreal,Corvane::TraceEvent::Type)));
        qualifier.setMaximumLoss(loss, TraceEvent::Reflective);
        qualifier.setMaximumReflectance(reflectance);
        qualifier.setMaximumLoss(loss, TraceEvent::Bend);
        qualifier.setMaximumReflectance(reflectance, TraceEvent::Connector);
        QVERIFY(std::isnan(qualifier.maximumLoss(TraceEvent::Reflective)));
        QVERIFY(std::isnan(qualifier.maximumReflectance()));
        QVERIFY(std::isnan(qualifier.maximumLoss(TraceEvent::Bend)));
        QVERIFY(std::isnan(qualifier.maximumReflectance(TraceEvent::Connector)));
        QCOMPARE(byType.count(), 1);
        QVERIFY(std::isnan(byType.first().at(0).toFloat()));
        TraceEvent launch;
        // Chosen to fail if a limit survived: a loss of 0 dB is not strictly below a stored limit
        // of 0 or -1 dB, and -30 dB is above the former -40 dB.
        classify(launch, TraceEvent::Reflective, TraceEvent::Connector, 0.0f, -30.0f);
        QVERIFY(qualifier.isCompliant(&launch));
    }

    // A cause whose limit is taken away falls back on its type's limit.
    void removedCauseLimitFallsBackOnTheType()
    {
        EventQualifier qualifier;
        qualifier.setMaximumLoss(0.5f, TraceEvent::Nonreflective);
        qualifier.setMaximumLoss(10.0f, TraceEvent::Bend);
        TraceEvent bend;
        // 1.6 dB lies between the two limits: below the 10 dB of the cause, above the 0.5 dB of
        // the type. The verdict therefore flips as soon as the cause's limit goes.
        classify(bend, TraceEvent::Nonreflective, TraceEvent::Bend, 1.6f, noValue);
        QVERIFY(qualifier.isCompliant(&bend));
        qualifier.setMaximumLoss(noValue, TraceEvent::Bend);
        QVERIFY(!qualifier.isCompliant(&bend));
    }

    void settersAnnounceTheirChange()
    {
        EventQualifier qualifier;
        QSignalSpy parameters(&qualifier, SIGNAL(parametersChanged()));
        // maximumLossChanged is overloaded by cause and by type, so the written signature selects
        // which one is watched.
        QSignalSpy byCause(&qualifier, SIGNAL(maximumLossChanged(qreal,Corvane::TraceEvent::Cause)));
        QSignalSpy byType(&qualifier, SIGNAL(maximumLossChanged(qreal,Corvane::TraceEvent::Type)));
        QSignalSpy enabled(&qualifier, SIGNAL(enabledChanged(bool)));
        qualifier.setMaximumLoss(0.5f, TraceEvent::Bend);
        qualifier.setMaximumDistance(3.0f, TraceEvent::Internal);
        // A new qualifier is already enabled, as the failing rows of verdict() show without
        // calling setEnabled. The signal is still expected once. It does not count as a parameter
        // change: the two expected below come from the loss and the distance.
        qualifier.setEnabled(true);
        QCOMPARE(parameters.count(), 2);
        QCOMPARE(byCause.count(), 1);
        QCOMPARE(byType.count(), 0);
        QCOMPARE(enabled.count(), 1);
        QCOMPARE(qualifier.maximumLoss(TraceEvent::Bend), 0.5f);
        QVERIFY(std::isnan(qualifier.maximumLoss(TraceEvent::Splitter)));
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the output of moc has to be included here,
// after the class.
CORVANE_TEST_MAIN(TestEventQualifier)
#include "tst_eventqualifier.moc"
