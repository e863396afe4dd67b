// The OTDR state indicator: one state per applet state, reachable from every
// state, the scan progress bar and its resets.

#include "UiTestMain.h"

#include "tessary/lib/ui/widget/otdrindicator/OtdrIndicator.h"

#include "corvane/lib/applet/otdr/OtdrAppletEvents.h"

#include <QIcon>
#include <QProgressBar>
#include <QSignalSpy>

using Corvane::IndicatorState;
using Tessary::OtdrChangeTransition;
using Tessary::OtdrIndicator;

namespace {

// Applet state reports, (state, old state) in the order received.
using Reports = QList<QPair<int, int>>;

// The slot is called by name, so a changed name or signature shows up at run time, not when
// compiling. Indicator and caller share a thread, which makes the call direct: the slot has
// returned before report does.
void report(OtdrIndicator* indicator, int state, int oldState = 0)
{
    QMetaObject::invokeMethod(indicator, "onOtdrStateChanged", Q_ARG(int, state), Q_ARG(int, oldState),
                              Q_ARG(QString, QString()));
}

// Needs setupDefault first, since state() gives null for numbers not yet added. Ten states with
// ten transitions each add up to 100.
int transitionCount(const OtdrIndicator& indicator)
{
    int count = 0;
    for (int number = 0; number < 10; ++number)
        count += indicator.state(number)->transitions().size();
    return count;
}

/// The default indicator, running in Ready.
struct Running
{
    OtdrIndicator indicator;
    Running()
    {
        // The states must exist before one of them can be made the initial state.
        indicator.setupDefault();
        indicator.setInitialState(indicator.state(1));
    }
    bool start()
    {
        // The spy is in place before start(), so the signal is caught whether it comes at once or
        // from the event loop. True means that the machine started and is in Ready.
        QSignalSpy started(&indicator, SIGNAL(started()));
        indicator.start();
        return (!started.isEmpty() || started.wait(5000)) && indicator.isCurrentState(indicator.state(1));
    }
};

} // namespace

class TestOtdrIndicator : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Icons are taken from the built tree, not from whatever theme the computer has installed.
        // defaultStates needs them to be found for states 2 to 4.
        QIcon::setThemeSearchPaths({Corvane::Test::Environment::builtTree() + QStringLiteral("/usr/share/tessary/icons")});
        QIcon::setThemeName(QStringLiteral("corvane"));
    }

    void defaultStates()
    {
        OtdrIndicator indicator;
        QCOMPARE(indicator.progressBar()->maximum(), 100);
        // A new indicator has no states until setupDefault adds them.
        QVERIFY(!indicator.state(1));
        indicator.setupDefault();
        // The position in the list is the state number: 4 is Scanning, 5 is Finished.
        const QStringList texts{"", "Ready", "Checking Connector", "Preparing", "Scanning", "Finished", "Aborted",
                                "Error", "Processing", "Analyzing"};
        for (int number = 0; number < 10; ++number) {
            IndicatorState* state = indicator.state(number);
            QVERIFY(state);
            QCOMPARE(state->status(), texts.at(number));
            QCOMPARE(state->statusDuration(), 0);
            // States 2, 3 and 4 have an icon, and the other seven must have none.
            QCOMPARE(!state->icon().isNull(), number >= 2 && number <= 4);
            // Every state leads to every state, itself included.
            QCOMPARE(state->transitions().size(), 10);
        }
        QVERIFY(!indicator.state(10));
        // A null state is refused and null comes back.
        QVERIFY(!indicator.addState(11, nullptr));
    }

    void knownNumberKeepsItsState()
    {
        OtdrIndicator indicator;
        indicator.setupDefault();
        IndicatorState* scanning = indicator.state(4);
        // Counting the direct children of the machine reveals a duplicate state even if state(4)
        // still returned the old one.
        const int states = indicator.machine()->findChildren<QAbstractState*>(QString(), Qt::FindDirectChildrenOnly).size();
        const int transitions = transitionCount(indicator);
        // Adding a known number changes the text of the existing state and returns that same
        // object, so pointers held elsewhere stay valid.
        QCOMPARE(indicator.addState(4, QStringLiteral("Scanning (Press Test To Abort)"), 0), scanning);
        QCOMPARE(scanning->status(), QStringLiteral("Scanning (Press Test To Abort)"));
        QCOMPARE(indicator.machine()->findChildren<QAbstractState*>(QString(), Qt::FindDirectChildrenOnly).size(),
                 states);
        // Linking the state a second time would raise the total above 100 and give one report
        // several matching transitions.
        QCOMPARE(transitionCount(indicator), transitions);
    }

    void progress_data()
    {
        QTest::addColumn<qreal>("fraction");
        QTest::addColumn<int>("shown");
        QTest::newRow("quarter") << 0.25 << 25;
        // 0.996 is 99.6 percent and shows as 100, 0.504 is 50.4 and shows as 50. Cutting off the
        // fraction would give 99 in the first case.
        QTest::newRow("rounds up") << 0.996 << 100;
        QTest::newRow("rounds down") << 0.504 << 50;
        // Exactly half a percent goes up to 1, not down to 0.
        QTest::newRow("half a percent") << 0.005 << 1;
    }

    void progress()
    {
        QFETCH(qreal, fraction);
        QFETCH(int, shown);
        OtdrIndicator indicator;
        indicator.setScanningProgress(fraction);
        QCOMPARE(indicator.progressBar()->value(), shown);
    }

    void busy()
    {
        OtdrIndicator indicator;
        indicator.setScanningProgress(0.4);
        indicator.setBusy(true);
        QCOMPARE(indicator.progressBar()->minimum(), 0);
        // Minimum and maximum both 0 put a QProgressBar into its busy display without a
        // percentage.
        QCOMPARE(indicator.progressBar()->maximum(), 0);
        indicator.setBusy(false);
        // Leaving busy restores the range 0 to 100 and starts from 0; the 40 set before is not
        // brought back.
        QCOMPARE(indicator.progressBar()->value(), 0);
        QCOMPARE(indicator.progressBar()->maximum(), 100);
    }

    void transitionTestsTypeAndNumber()
    {
        QState target;
        QState source;
        auto* transition = new OtdrChangeTransition(&target, 4);
        QCOMPARE(transition->targetState(), &target);
        QCOMPARE(transition->state(), 4);
        QVERIFY(!transition->sourceState());
        // From here on the source state owns the transition and deletes it. Until then the
        // transition has no source state.
        source.addTransition(transition);
        QCOMPARE(transition->sourceState(), &source);
    }

    void followsTheAppletState()
    {
        Running r;
        QVERIFY(r.start());
        QSignalSpy status(&r.indicator, SIGNAL(statusChanged(QString,int)));
        report(&r.indicator, 4, 1);
        // The machine handles the change from the event loop, so the new state has to be waited
        // for.
        QTRY_VERIFY(r.indicator.isCurrentState(r.indicator.state(4)));
        // The same state again goes through its own transition.
        QSignalSpy entered(r.indicator.state(4), SIGNAL(entered()));
        // The spy was created after state 4 had been entered, so its one count comes from leaving
        // and re-entering the state.
        report(&r.indicator, 4, 4);
        QTRY_COMPARE(entered.count(), 1);
        QVERIFY(r.indicator.isCurrentState(r.indicator.state(4)));
        // A number without a state is no transition's.
        report(&r.indicator, 1024, 4);
        // This valid report is handled after the 1024 one. Once state 8 is reached, an unchanged
        // count of 1 for state 4 shows that 1024 moved nothing.
        report(&r.indicator, 8, 4);
        QTRY_VERIFY(r.indicator.isCurrentState(r.indicator.state(8)));
        QCOMPARE(entered.count(), 1);
    }

    // A change made while the applet is still announcing another is
    // reported first; the indicator ends in the newest state all the same.
    void nestedChangesEndInTheNewestState_data()
    {
        QTest::addColumn<Reports>("reports");
        QTest::addColumn<int>("expected");
        // Following the old states gives 4, 9, 5, 1, so 1 is the newest although the report of 5
        // arrives last.
        QTest::newRow("finished, made ready inside") << Reports{{9, 4}, {1, 5}, {5, 9}} << 1;
        // Here the chain is 4, 9, 5, 1, 2. The expected state is the one that no other report
        // names as its old state.
        QTest::newRow("ready, started inside, both nested") << Reports{{9, 4}, {2, 1}, {1, 5}, {5, 9}} << 2;
        QTest::newRow("in order") << Reports{{9, 4}, {5, 9}, {1, 5}} << 1;
        QTest::newRow("aborted, then ready in order") << Reports{{4, 3}, {6, 4}, {1, 6}} << 1;
    }

    void nestedChangesEndInTheNewestState()
    {
        QFETCH(Reports, reports);
        QFETCH(int, expected);
        Running r;
        QVERIFY(r.start());
        // The reports go out back to back with no event processing between them, so the machine
        // has not yet followed the first when the last arrives. The loop variable hides the
        // helper, hence the leading colons.
        for (const QPair<int, int>& report : qAsConst(reports))
            ::report(&r.indicator, report.first, report.second);
        QTRY_VERIFY(r.indicator.isCurrentState(r.indicator.state(expected)));
        // Every posted change is through: the state stays.
        QCoreApplication::processEvents();
        QVERIFY(r.indicator.isCurrentState(r.indicator.state(expected)));
    }

    void readyResetsTheProgress()
    {
        Running r;
        QVERIFY(r.start());
        report(&r.indicator, 4, 1);
        QTRY_VERIFY(r.indicator.isCurrentState(r.indicator.state(4)));
        r.indicator.setScanningProgress(0.7);
        report(&r.indicator, 1, 4);
        // Checked without waiting: the slot itself clears the bar, before the machine gets round
        // to entering Ready, which the next line waits for.
        QCOMPARE(r.indicator.progressBar()->value(), 0);
        QTRY_VERIFY(r.indicator.isCurrentState(r.indicator.state(1)));
    }

    void stoppedMachineOnlyResetsTheProgress()
    {
        Running r;
        r.indicator.setScanningProgress(0.7);
        QVERIFY(!r.indicator.isRunning());
        report(&r.indicator, 4, 1);
        // Only state 1 resets the bar; a report of state 4 leaves the 70 alone. Neither needs a
        // running machine.
        QCOMPARE(r.indicator.progressBar()->value(), 70);
        report(&r.indicator, 1, 4);
        QCOMPARE(r.indicator.progressBar()->value(), 0);
        QVERIFY(r.start());
        // Nothing was kept for later: the machine starts in Ready and stays.
        QCoreApplication::processEvents();
        QVERIFY(r.indicator.isCurrentState(r.indicator.state(1)));
    }

    void scanningImage()
    {
        Running r;
        QVERIFY(r.start());
        r.indicator.resize(200, 20);
        r.indicator.show();
        // isVisible is true for the bar only if its parent is shown too, so the window has to be
        // up before the checks below.
        QVERIFY(QTest::qWaitForWindowExposed(&r.indicator));
        report(&r.indicator, 4, 1);
        QTRY_VERIFY(r.indicator.isCurrentState(r.indicator.state(4)));
        r.indicator.setScanningProgress(0.42);
        QTRY_VERIFY(r.indicator.progressBar()->isVisible());
        const QImage image = Corvane::Test::renderImage(&r.indicator, QStringLiteral("otdrindicator-scanning"));
        QVERIFY(!image.isNull());
        report(&r.indicator, 5, 4);
        QTRY_VERIFY(r.indicator.isCurrentState(r.indicator.state(5)));
        // The bar belongs to Scanning and must already be hidden once Finished is the current
        // state, with no further wait.
        QVERIFY(!r.indicator.progressBar()->isVisible());
    }
};

CORVANE_UI_TEST_MAIN(TestOtdrIndicator)
#include "tst_otdrindicator.moc"
