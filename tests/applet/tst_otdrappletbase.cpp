// The OTDR applet base on fake devices and a recording UI root: the state
// machine and its events, device and fibre-mode binding with the UI's veto,
// the data sets and their device queries, the device list, and the device
// signals through the real OTDR device base and its interface lock.

#include "corvane/lib/applet/otdr/AbstractOtdrApplet.h"
#include "corvane/lib/applet/otdr/OtdrAppletData.h"
#include "corvane/lib/applet/otdr/OtdrDeviceList.h"
#include "corvane/lib/applet/otdr/TracePostProcessor.h"
#include "corvane/lib/device/InstalledDevices.h"
#include "corvane/lib/trace/TraceAnalyzer.h"

#include "../device/FakeOtdrDevice.h"
#include "FakeOtdrApplet.h"
#include "TestMain.h"

#include <QFile>
#include <QSignalSpy>

#include <memory>
#include <vector>

using namespace Corvane;

namespace {

// Holds raw pointers that it does not own: the devices belong to the fixture's m_devices or to a
// test's own stack. It sits at namespace scope because the lookup is a plain function that cannot
// capture a fixture, so cleanup() has to empty it between tests.
QList<AbstractDevice*> installed;
QList<AbstractDevice*> installedDevices() { return installed; }

// Qt's complaints about string connections that name no such signal or slot.
QStringList connectionWarnings;
// Saved by initTestCase() and put back by cleanupTestCase(); in between, the recorder passes each
// message on to it.
QtMessageHandler previousHandler = nullptr;
// A string-based connect to a misspelt signal or slot compiles and merely warns at run time.
// Collecting those warnings lets cleanup() turn them into test failures.
void recordConnectionWarnings(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (text.contains(QLatin1String("No such signal")) || text.contains(QLatin1String("No such slot")))
        connectionWarnings << text;
    // Recording does not swallow the text: matching and other messages alike still go to the
    // earlier handler, if there was one.
    if (previousHandler)
        previousHandler(type, context, text);
}

// Turns a device into text so that hooks and data rows can be compared as strings, with a null
// pointer showing up as "null" instead of crashing.
QString nameOf(AbstractDevice* device)
{
    return device ? device->objectName() : QStringLiteral("null");
}

/// The applet base with both data sets (unless told otherwise); records the
/// device hooks and every handler that a device signal reaches.
class TestApplet : public AbstractOtdrApplet
{
    Q_OBJECT

public:
    // The settings file has a relative name and would outlive the applet, which is why init()
    // deletes it before each test. Passing false leaves out both data sets, for testing the base
    // without them.
    explicit TestApplet(bool withData = true)
        : AbstractOtdrApplet(Settings(QStringLiteral("otdr.settings")))
    {
        if (withData) {
            setSinglemodeData(new StandardOtdrAppletData(Singlemode));
            setMultimodeData(new StandardOtdrAppletData(Multimode));
        }
    }

    using AbstractOtdrApplet::lockedOtdr;
    using AbstractOtdrApplet::deviceHandle;

    // The static cast holds because the constructor installs only StandardOtdrAppletData objects,
    // so call this only on an applet built with data.
    StandardOtdrAppletData* data(FiberMode mode)
    {
        return static_cast<StandardOtdrAppletData*>(mode == Singlemode ? singlemode() : multimode());
    }

    // Filled by the begin and end overrides during a device change. It is kept apart from handled,
    // so a test can check the change itself and the arriving signals separately.
    QStringList hooks;
    QStringList handled;

    // Agrees to each change, so where a change is refused in these tests, the refusal came from
    // the UI.
    bool beginActiveDeviceChange(AbstractDevice* device) override
    {
        hooks << QStringLiteral("begin ") + nameOf(device);
        return true;
    }
    void endActiveDeviceChange(AbstractDevice* device) override { hooks << QStringLiteral("end ") + nameOf(device); }

    // This handler and the others that only record do not call the base, so the signals they stand
    // for are logged without the base's own reaction. The abort and error handlers below do
    // forward.
    void onOtdrDiagnosticsStarted() override { handled << QStringLiteral("diagnosticsStarted"); }
    void onOtdrDiagnosticsFinished(bool, const QString&) override { handled << QStringLiteral("diagnosticsFinished"); }
    void onOtdrPreparingStarted(Trace*) override { handled << QStringLiteral("preparingStarted"); }
    void onOtdrPreparingFinished(Trace*) override { handled << QStringLiteral("preparingFinished"); }
    void onOtdrScanningStarted(Trace*) override { handled << QStringLiteral("scanningStarted"); }
    void onOtdrScanningUpdate(Trace*, int, int) override { handled << QStringLiteral("updateAvailable"); }
    void onOtdrScanningFinished(Trace*) override { handled << QStringLiteral("scanningFinished"); }
    // Must forward to the base: errorThenAbortEndsAborted() calls this handler directly and then
    // expects the Aborted state and the trace to reach the UI.
    void onOtdrAborted(Trace* trace) override
    {
        handled << QStringLiteral("aborted");
        AbstractOtdrApplet::onOtdrAborted(trace);
    }
    // Forwards for the same reason as the abort handler: the base stores the message and moves to
    // Error, which the state tests read back.
    void onOtdrErrorOccured(int code, const QString& message) override
    {
        handled << QStringLiteral("errorOccured");
        AbstractOtdrApplet::onOtdrErrorOccured(code, message);
    }
    void onAnalyzerStarted(Corvane::Trace*) override { handled << QStringLiteral("analyzerStarted"); }
    void onAnalyzerFinished(Corvane::Trace*, bool) override { handled << QStringLiteral("analyzerFinished"); }
};

/// Starts and then keeps running until aborted.
class HangingAnalyzer : public TraceAnalyzer
{
    Q_OBJECT

protected:
    // Never reports an end, so isAnalyzing() stays true until something aborts it. That gives the
    // test a running analyzer to replace without timing or threads.
    void run() override { start(); }
};

// The texts match what TestApplet appends to handled, in the order in which emitNineSignals()
// emits. The lists are compared whole, so a missing, doubled or reordered signal fails; change
// both places together.
const QStringList nineSignals{
    "diagnosticsStarted", "diagnosticsFinished", "preparingStarted", "preparingFinished", "scanningStarted",
    "updateAvailable",    "scanningFinished",    "aborted",          "errorOccured"};

// Emits directly on the device, without running a scan. The argument values hardly matter, since
// the applet records only which handler ran; the order does, as it has to match nineSignals.
template<class Device>
void emitNineSignals(Device& device, Trace* trace)
{
    emit device.diagnosticsStarted();
    emit device.diagnosticsFinished(true, QString());
    emit device.preparingStarted(trace);
    emit device.preparingFinished(trace);
    emit device.scanningStarted(trace);
    emit device.updateAvailable(trace, 1, 2);
    emit device.scanningFinished(trace);
    emit device.aborted(trace);
    emit device.errorOccured(4, QStringLiteral("register read failed"));
}

} // namespace

Q_DECLARE_METATYPE(QList<QStringList>)

class TestOtdrAppletBase : public QObject
{
    Q_OBJECT

private:
    // Owns the devices through pointers, so their addresses stay fixed while the vector grows. The
    // applet, the installed list and the tests all keep raw pointers to them.
    std::vector<std::unique_ptr<FakeOtdr>> m_devices;
    std::unique_ptr<TestApplet> m_applet;
    // Points to the recorder of the latest install() and is replaced by the next one.
    RecordingUi* m_ui = nullptr;

    // "A:01" is a device named A serving modes 0 and 1.
    FakeOtdr* makeDevice(const QString& spec)
    {
        // For "A:01" the parts are "A" and "01"; the digits become FiberMode(0) and FiberMode(1),
        // which are Singlemode and Multimode. Without a colon the second part is empty and the
        // device serves no mode.
        const QStringList parts = spec.split(QLatin1Char(':'));
        QList<FiberMode> modes;
        for (const QChar c : parts.value(1))
            modes << FiberMode(c.digitValue());
        // The device stays alive until cleanup(), even after a test uninstalls it from the applet.
        m_devices.emplace_back(new FakeOtdr(parts.value(0), modes));
        return m_devices.back().get();
    }
    // Returns the first device of that name, so names within one test should differ. An unknown
    // name gives null.
    FakeOtdr* device(const QString& name)
    {
        for (auto& d : m_devices) {
            if (d->objectName() == name)
                return d.get();
        }
        return nullptr;
    }
    // Installs the applet on the devices of @p specs (space-separated).
    void install(const QString& specs, bool withData = true)
    {
        // The list must be complete before the applet's install(), since that is when the applet
        // takes up the devices already present. An empty spec yields no devices at all.
        installed.clear();
        for (const QString& spec : specs.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            installed << makeDevice(spec);
        m_applet.reset(new TestApplet(withData));
        m_ui = new RecordingUi(m_applet.get());
        m_applet->install();
        // Binding the initial devices already produces events and hooks. Dropping them here lets
        // each test compare only what its own steps cause.
        m_ui->events.clear();
        m_applet->hooks.clear();
    }

private slots:
    void initTestCase()
    {
        // The lookup and the message handler are global to the process, so both are set once for
        // the whole run and undone in cleanupTestCase().
        InstalledDevices::setLookup(&installedDevices);
        previousHandler = qInstallMessageHandler(recordConnectionWarnings);
    }
    void cleanupTestCase()
    {
        qInstallMessageHandler(previousHandler);
        InstalledDevices::setLookup(nullptr);
    }
    void init()
    {
        // Without this, an applet could start from values that an earlier test, or an earlier run,
        // left in the file.
        QFile::remove(QStringLiteral("otdr.settings"));
        connectionWarnings.clear();
    }
    void cleanup()
    {
        // The applet goes first because it still points to the devices; destroying them earlier
        // would leave it with dangling pointers during its own teardown.
        m_applet.reset();
        m_devices.clear();
        installed.clear();
        // Runs after each test, so a bad string connection fails whichever test made it, including
        // one made by a QSignalSpy.
        QCOMPARE(connectionWarnings, QStringList());
    }

    // --- States ------------------------------------------------------------

    void stateIsSentToTheUiBeforeTheSignal()
    {
        install(QString());
        QStringList log;
        m_ui->log = &log;
        // Runs while the UI is handling the event and logs the state the applet holds at that
        // moment. Reading 1024 there shows that the new state is stored before the UI hears of it.
        m_ui->onEvent = [&](QEvent*) { log << QStringLiteral("stored %1").arg(m_applet->state()); };
        connect(m_applet.get(), &AbstractOtdrApplet::stateChanged, this,
                [&](int now, int old, const QString& message) {
                    log << QStringLiteral("signal %1,%2 %3").arg(now).arg(old).arg(message);
                });

        m_applet->setState(AbstractOtdrApplet::UserState, QStringLiteral("mine"));
        // A state event is recorded as its number, the new state and the old one: a fresh applet
        // at 0 going to UserState, 1024, gives "1007 1024,0". The signal, with the message, comes
        // last.
        QCOMPARE(log, (QStringList{"1007 1024,0", "stored 1024", "signal 1024,0 mine"}));

        // The same state again sends nothing, whatever else comes with it.
        Trace trace;
        // Goes through the overload that also takes a trace, to show that the comparison looks at
        // the state alone.
        m_applet->setState(AbstractOtdrApplet::UserState, &trace, QStringLiteral("other"));
        QCOMPARE(log.size(), 3);
        QCOMPARE(m_applet->state(), 1024);
    }

    void clearError_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QStringList>("events");
        // Ready is 1 and Error is 7, so leaving the error is recorded as "1007 1,7". In the ready
        // row there is no state to leave, and so no event.
        QTest::newRow("ready: silent") << int(AbstractOtdrApplet::Ready) << QStringList();
        QTest::newRow("error: back to ready") << int(AbstractOtdrApplet::Error) << QStringList{"1007 1,7"};
    }
    void clearError()
    {
        QFETCH(int, state);
        install(QString());
        m_applet->setState(AbstractOtdrApplet::Ready);
        // In the ready row this repeats the current state and does nothing; in the error row it
        // moves from 1 to 7.
        m_applet->setState(state);
        // Set in both rows, so the test also shows that clearError() empties the message when the
        // state was not Error.
        m_applet->setErrorMessage(QStringLiteral("Fiber Is Not Connected"));
        m_ui->events.clear();

        m_applet->clearError();
        QTEST(m_ui->events, "events");
        QCOMPARE(m_applet->errorMessage(), QString());
        QCOMPARE(m_applet->state(), int(AbstractOtdrApplet::Ready));
    }

    void errorThenAbortEndsAborted()
    {
        install(QString());
        m_applet->setState(AbstractOtdrApplet::Ready);
        m_ui->events.clear();
        QSignalSpy changes(m_applet.get(), SIGNAL(stateChanged(int,int,QString)));
        Trace trace;

        // Calls the handlers directly, with no device involved, in the order of an error followed
        // by its abort.
        m_applet->onOtdrErrorOccured(5, QStringLiteral("OTDR Configurtion Failed"));
        m_applet->onOtdrAborted(&trace);

        // The path is Ready 1 to Error 7, then Error 7 to Aborted 6: the abort is not ignored
        // because an error came first.
        QCOMPARE(m_ui->states(), (QStringList{"1007 7,1", "1007 6,7"}));
        QCOMPARE(m_ui->traces.last().data(), &trace);
        QCOMPARE(changes.first().at(2).toString(), QStringLiteral("OTDR Configurtion Failed"));
        // The abort changes the state but leaves the stored message, so the cause can still be
        // shown afterwards.
        QCOMPARE(m_applet->errorMessage(), QStringLiteral("OTDR Configurtion Failed"));
        QCOMPARE(m_applet->state(), int(AbstractOtdrApplet::Aborted));
    }

    void processingAndAnalysisReachTheApplet()
    {
        install(QString());
        m_applet->setState(AbstractOtdrApplet::Ready);
        m_ui->events.clear();
        Trace trace;

        // A post-processor run by someone else while Ready changes nothing.
        TracePostProcessor processor;
        m_applet->setPostProcessor(&processor);
        processor.process(&trace);
        QCOMPARE(m_ui->events, QStringList());
        QCOMPARE(m_applet->state(), int(AbstractOtdrApplet::Ready));

        // Replacing a running analyzer aborts it; its end no longer arrives.
        HangingAnalyzer running;
        TraceAnalyzer next;
        // Proves that the replaced analyzer really did emit finished, with false. Only then does
        // the missing entry in handled mean that the applet had stopped listening, not that
        // nothing was sent.
        QSignalSpy runningFinished(&running, SIGNAL(finished(Corvane::Trace*,bool)));
        m_applet->setAnalyzer(&running);
        running.analyze(&trace);
        QCOMPARE(m_applet->handled, QStringList{"analyzerStarted"});
        m_applet->setAnalyzer(&next);
        QVERIFY(!running.isAnalyzing());
        QCOMPARE(runningFinished.count(), 1);
        QCOMPARE(runningFinished.first().at(1).toBool(), false);
        QCOMPARE(m_applet->handled, QStringList{"analyzerStarted"});
        QCOMPARE(m_applet->analyzer(), &next);

        // The new one does reach it.
        next.analyze(&trace);
        // The second "analyzerStarted" and the finish both come from the new analyzer. They are
        // there as soon as analyze() returns, without an event loop.
        QCOMPARE(m_applet->handled, (QStringList{"analyzerStarted", "analyzerStarted", "analyzerFinished"}));
    }

    // --- Binding -----------------------------------------------------------

    void devicesServeTheirModes_data()
    {
        // The early devices are found through the lookup during install(), the late ones are
        // announced one by one. The other columns name the device of each data set, the resulting
        // mode and the active device.
        QTest::addColumn<QString>("early");
        QTest::addColumn<QString>("late");
        QTest::addColumn<QString>("single");
        QTest::addColumn<QString>("multi");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("active");
        QTest::newRow("one device, both modes") << "A:01" << "" << "A" << "A" << 0 << "A";
        // A and B both serve mode 0 and A is bound first; neither B nor the late C displaces it.
        QTest::newRow("first single-mode device wins") << "A:0 B:0" << "C:0" << "A" << "null" << 0 << "A";
        QTest::newRow("multi-mode only") << "A:1" << "" << "null" << "A" << 1 << "A";
        // B arrives first and makes multi-mode active. C then fills the empty single-mode data
        // set, but the mode stays 1 and B stays active.
        QTest::newRow("installed after setup") << "" << "B:1 C:0" << "C" << "B" << 1 << "B";
        // With nothing to bind, the mode is -1, the value of InvalidFiberMode.
        QTest::newRow("no device") << "" << "" << "null" << "null" << -1 << "null";
    }
    void devicesServeTheirModes()
    {
        QFETCH(QString, early);
        QFETCH(QString, late);
        install(early);
        for (const QString& spec : late.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            m_applet->handleDeviceInstalled(makeDevice(spec));

        QTEST(nameOf(m_applet->data(Singlemode)->device()), "single");
        QTEST(nameOf(m_applet->data(Multimode)->device()), "multi");
        QTEST(int(m_applet->fiberMode()), "mode");
        QTEST(nameOf(m_applet->deviceHandle().device()), "active");
        QCOMPARE(m_applet->device(), m_applet->deviceHandle().device());
    }

    void refusedDeviceChangeChangesNothing()
    {
        install(QStringLiteral("A:0 B:0"));
        FakeOtdr* a = device(QStringLiteral("A"));
        FakeOtdr* b = device(QStringLiteral("B"));
        // The applet has to hold the lock here, or the later checks that it is kept on refusal and
        // released on change would prove nothing.
        QVERIFY(m_applet->lockedOtdr());
        a->scanning = true;
        a->commands.clear();
        QSignalSpy aboutToChange(m_applet.get(), SIGNAL(deviceAboutToChange(Corvane::AbstractDevice*)));
        QSignalSpy changed(m_applet.get(), SIGNAL(deviceChanged(Corvane::AbstractDevice*)));
        // A listener independent of the applet, used at the end to tell a targeted disconnect from
        // one that cuts off all receivers of the device.
        QSignalSpy otherListener(a, SIGNAL(aborted(Trace*)));

        m_ui->refuseDevice = true;
        m_applet->setActiveDevice(b);
        // The UI is asked first, and its refusal stops everything after it: no hook, no command,
        // no signal, and the old device stays bound and locked.
        QCOMPARE(m_ui->events, QStringList{"1017 B"});
        QCOMPARE(m_applet->hooks, QStringList());
        QCOMPARE(a->commands, QStringList());
        QCOMPARE(aboutToChange.count() + changed.count(), 0);
        QCOMPARE(m_applet->deviceHandle().device(), a);
        QVERIFY(m_applet->deviceHandle().isLocked());

        // Allowed, the running scan is told to quit and the lock goes back.
        m_ui->refuseDevice = false;
        m_ui->events.clear();
        m_applet->setActiveDevice(b);
        // The order is the question to the UI, the move to Aborted (6), and the notice that the
        // device has changed.
        QCOMPARE(m_ui->events, (QStringList{"1017 B", "1007 6,0", "1018 B"}));
        QCOMPARE(m_applet->hooks, (QStringList{"begin B", "end B"}));
        QCOMPARE(a->commands, QStringList{"quit"});
        QCOMPARE(changed.count(), 1);
        QCOMPARE(m_applet->deviceHandle().device(), b);
        // A second handle can lock the old device only if the applet has let go of it.
        Device<IOtdr> other(a);
        QVERIFY(other.lock());
        // Only the applet's own connections to the old device went.
        emit a->aborted(nullptr);
        QCOMPARE(otherListener.count(), 1);
        QCOMPARE(m_applet->handled, QStringList());
    }

    void fiberModeChangeNeedsADeviceAndTheUi()
    {
        install(QStringLiteral("A:0"));
        // No device serves multi-mode yet, so the request is dropped before the UI is even asked.
        m_applet->setFiberMode(Multimode);
        QCOMPARE(m_ui->events, QStringList());
        QCOMPARE(m_applet->fiberMode(), Singlemode);

        m_applet->handleDeviceInstalled(makeDevice(QStringLiteral("M:1")));
        m_ui->refuseFiberMode = true;
        m_applet->setFiberMode(Multimode);
        // The events were not cleared since M was installed, so this also shows that adding a
        // device for the inactive mode sends the UI nothing.
        QCOMPARE(m_ui->events, QStringList{"1019 1"});
        QCOMPARE(m_applet->fiberMode(), Singlemode);

        m_ui->refuseFiberMode = false;
        m_ui->events.clear();
        QSignalSpy modeChanged(m_applet.get(), SIGNAL(fiberModeChanged(Corvane::FiberMode)));
        m_applet->setFiberMode(Multimode);
        // The device change is nested inside the mode change: the mode is asked about first and
        // confirmed last, with M bound in between.
        QCOMPARE(m_ui->events, (QStringList{"1019 1", "1017 M", "1018 M", "1020 1"}));
        QCOMPARE(modeChanged.count(), 1);
        QCOMPARE(m_applet->device(), device(QStringLiteral("M")));

        // Back to single-mode: uninstalling its device still reaches the applet.
        m_applet->setFiberMode(Singlemode);
        m_ui->events.clear();
        m_applet->handleDeviceUninstalled(device(QStringLiteral("A")));
        // Removing the active device first unbinds it, to null, and then falls back to the mode
        // that still has a device. Here that is multi-mode with M.
        QCOMPARE(m_ui->events, (QStringList{"1017 null", "1018 null", "1019 1", "1017 M", "1018 M", "1020 1"}));
    }

    void uninstallingTheOnlyDevice()
    {
        install(QStringLiteral("A:0"));
        m_applet->handleDeviceUninstalled(device(QStringLiteral("A")));
        // With no device left for either mode, the fallback ends at mode -1, and the UI is told of
        // that as of any other mode change.
        QCOMPARE(m_ui->events, (QStringList{"1017 null", "1018 null", "1019 -1", "1020 -1"}));
        QCOMPARE(m_applet->fiberMode(), InvalidFiberMode);
        QCOMPARE(m_applet->device(), nullptr);
        QVERIFY(m_applet->devices().isEmpty());
        // A device the list does not hold changes nothing further.
        m_ui->events.clear();
        // The fixture still owns A, so the pointer is valid although the applet's list no longer
        // has it.
        m_applet->handleDeviceUninstalled(device(QStringLiteral("A")));
        QCOMPARE(m_ui->events, QStringList());
    }

    void checkSwitchesConfigureTheDiagnostics()
    {
        install(QStringLiteral("A:0"));
        FakeOtdr* a = device(QStringLiteral("A"));
        QSignalSpy connectorCheck(m_applet.get(), SIGNAL(connectorCheckEnableChanged(bool)));
        // The second round passes the value already set. It must configure the device and emit the
        // signal again, which is why the count below is 2.
        for (int i = 0; i < 2; ++i) {
            // Meddled with in between: each call configures both again.
            a->checker.setEnabled(false);
            a->detector.setEnabled(true);
            m_applet->setConnectorCheckEnabled(true);
            QVERIFY(a->checker.isEnabled());
            QVERIFY(!a->detector.isEnabled()); // live-fibre check restored as off
        }
        QCOMPARE(connectorCheck.count(), 2);
        QCOMPARE(connectorCheck.last().at(0).toBool(), true);
        // The lock was only borrowed.
        QVERIFY(!m_applet->deviceHandle().isLocked());
        Device<IOtdr> other(a);
        QVERIFY(other.lock());
    }

    void currentDataWithoutDataSetsEmitsNothing()
    {
        // The applet has neither data set here, so the update and the getters have to cope with
        // their absence: zero distance, an empty list and no signals.
        install(QString(), false);
        QSignalSpy fiber(m_applet.get(), SIGNAL(fiberChanged(Corvane::Fiber)));
        QSignalSpy launch(m_applet.get(), SIGNAL(launchDistanceChanged(qreal)));
        m_applet->updateCurrentData();
        QCOMPARE(fiber.count() + launch.count(), 0);
        QCOMPARE(m_applet->launchDistance(), 0.0f);
        QVERIFY(m_applet->wavelengths().isEmpty());
    }

    // --- Data sets ---------------------------------------------------------

    void dataSetTakesOnlyADeviceOfItsMode()
    {
        FakeOtdr multimodeOnly(QStringLiteral("M"), {Multimode});
        StandardOtdrAppletData data(Singlemode);
        QSignalSpy changed(&data, SIGNAL(deviceChanged(Corvane::AbstractDevice*)));
        // The device serves only multi-mode, so the single-mode set takes null in its place. It
        // still emits deviceChanged once, although it held null before.
        data.setDevice(&multimodeOnly);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().at(0).value<AbstractDevice*>(), nullptr);
        QCOMPARE(data.device(), nullptr);
    }

    void refreshWithDevice_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<QList<int>>("offered");
        QTest::addColumn<int>("wavelength");
        QTest::addColumn<int>("wavelengthSignals");
        QTest::newRow("offered: kept silently") << 1550 << QList<int>{1310, 1550} << 1550 << 0;
        // 1625 is not among 1310 and 1550, so the first entry, 1310, is chosen and announced once.
        // In the row above, 1550 is found and nothing is emitted.
        QTest::newRow("not offered: the first") << 1625 << QList<int>{1310, 1550} << 1310 << 1;
        QTest::newRow("none offered: none chosen") << 1550 << QList<int>() << 0 << 1;
    }
    void refreshWithDevice()
    {
        QFETCH(int, stored);
        QFETCH(QList<int>, offered);
        FakeOtdr otdr(QStringLiteral("A"), {Singlemode});
        otdr.wavelengthLists[Singlemode] = offered;
        // Deliberately starts with 30, the value stored below. A signal carrying 30 can then only
        // come from the reset to the first entry, not from a real change.
        otdr.pulseWidthList = {30, 10};
        StandardOtdrAppletData data(Singlemode);
        data.setWavelength(stored);
        data.setPulseWidth(30);
        // Attached after the stored values are set, so the counts cover only the refresh that
        // setDevice() triggers.
        QSignalSpy wavelength(&data, SIGNAL(wavelengthChanged(int)));
        QSignalSpy pulseWidth(&data, SIGNAL(pulseWidthChanged(int)));

        data.setDevice(&otdr);
        QTEST(data.wavelength(), "wavelength");
        QTEST(wavelength.count(), "wavelengthSignals");
        // The pulse width goes back to the first offered one, announced even unchanged.
        QCOMPARE(pulseWidth.count(), 1);
        QCOMPARE(pulseWidth.first().at(0).toInt(), 30);
        // The same device again: no signal, no refresh.
        data.setDevice(&otdr);
        QCOMPARE(pulseWidth.count(), 1);
    }

    void refreshWithoutDeviceZeroesTheTestParameters()
    {
        StandardOtdrAppletData data(Singlemode);
        data.setWavelength(1550);
        data.setPulseWidth(100);
        data.setRange(50);
        data.setResolution(2);
        data.setDuration(30);
        // Each value is set to something other than zero, so that its reset is a visible change.
        data.setMacrobend(0.5);
        data.setMacrobendResult(2.5);
        QStringList emitted;
        // Builds one slot per signal that logs the name and the value. Taking a qreal lets the
        // same lambda serve the integer and the floating-point signals.
        const auto record = [&emitted](const char* name) {
            return [&emitted, name](qreal value) { emitted << QStringLiteral("%1 %2").arg(QLatin1String(name)).arg(value); };
        };
        using D = StandardOtdrAppletData;
        connect(&data, &D::wavelengthChanged, this, record("wavelength"));
        connect(&data, &D::pulseWidthChanged, this, record("pulseWidth"));
        connect(&data, &D::rangeChanged, this, record("range"));
        connect(&data, &D::resolutionChanged, this, record("resolution"));
        connect(&data, &D::durationChanged, this, record("duration"));
        connect(&data, &D::macrobendChanged, this, record("macrobend"));
        connect(&data, &D::macrobendResultChanged, this, record("macrobendResult"));

        data.refresh();
        // The list fixes the order of the resets as well as their values. The macrobend result is
        // missing because a refresh leaves a measured result alone.
        QCOMPARE(emitted, (QStringList{"wavelength 0", "pulseWidth 0", "range 0", "resolution 0", "duration 0",
                                       "macrobend 0"}));
        QCOMPARE(data.macrobendResult(), 2.5f);
    }

    void queriesTakeNoLock()
    {
        FakeOtdr otdr(QStringLiteral("A"), {Singlemode});
        Device<IOtdr> owner(&otdr);
        // Another handle holds the lock throughout, so a query that needed the lock itself could
        // not be answered.
        QVERIFY(owner.lock());
        StandardOtdrAppletData data(Singlemode);
        data.setDevice(&otdr);

        QCOMPARE(data.wavelengths(), (QList<int>{1310, 1550}));
        QCOMPARE(data.pulseWidths(), (QList<int>{10, 30, 100}));
        QCOMPARE(data.ranges(100, QStringLiteral("km")), (QList<float>{10, 20}));
        QCOMPARE(data.resolutions(100, 20), QList<float>{0.02f});
        QCOMPARE(data.rangeUnits(), QStringList{"km"});
        QVERIFY(owner.isLocked());
        Device<IOtdr> other(&otdr);
        // The lock is still refused to a third handle, so the queries did not release the owner's
        // lock as a side effect.
        QVERIFY(!other.lock());
    }

    // --- Device list -------------------------------------------------------

    void deviceListKeepsAddressOrder()
    {
        // The last argument is the address. Inserting 3, 1, 2 and reading back 1, 2, 3 shows that
        // the list sorts on insertion.
        FakeOtdr three(QStringLiteral("3"), {Singlemode}, 3);
        FakeOtdr one(QStringLiteral("1"), {Singlemode}, 1);
        FakeOtdr two(QStringLiteral("2"), {Singlemode}, 2);
        FakeDevice plain;
        OtdrDeviceList list;
        QVERIFY(list.insert(&three));
        QVERIFY(list.insert(&one));
        QVERIFY(list.insert(&two));
        QCOMPARE(list.toList(), (QList<AbstractDevice*>{&one, &two, &three}));
        // A duplicate, a device that is not an OTDR and a null pointer are each refused with
        // false, and the size stays at 3.
        QVERIFY(!list.insert(&one));
        QVERIFY(!list.insert(&plain));
        QVERIFY(!list.insert(nullptr));
        QCOMPARE(list.size(), 3);
        QVERIFY(list.remove(&two));
        QVERIFY(!list.remove(&two));
        // An index past the end gives null instead of an assertion.
        QCOMPARE(list.value(5), nullptr);
    }

    // --- Through the real device base ---------------------------------------

    void signalsReachOnlyTheLockHolder()
    {
        // The controller and the device are declared before the applets, so they are destroyed
        // after them and outlive every pointer the applets hold.
        FakeOtdrController controller;
        FakeOtdrDevice otdr(&controller);
        otdr.setObjectName(QStringLiteral("real"));
        // Set by hand because this test bypasses the fixture's install(); it has to happen before
        // both applets install, so that they bind to the same device.
        installed = {&otdr};
        TestApplet first;
        TestApplet second;
        first.install();
        second.install();
        QCOMPARE(first.deviceHandle().device(), &otdr);
        QCOMPARE(second.deviceHandle().device(), &otdr);
        Trace trace;

        // Both applets are bound but neither has the lock, so being bound is not enough to receive
        // signals.
        emitNineSignals(otdr, &trace);
        QCOMPARE(first.handled, QStringList());
        QCOMPARE(second.handled, QStringList());

        QVERIFY(first.lockedOtdr());
        // The interface lock is exclusive: the second applet gets null while the first one holds
        // it.
        QVERIFY(!second.lockedOtdr());
        emitNineSignals(otdr, &trace);
        QCOMPARE(first.handled, nineSignals);
        QCOMPARE(second.handled, QStringList());

        // Closing the door again: nothing arrives.
        first.deviceHandle().unlock();
        // Emptied after the unlock so that the earlier nine entries cannot hide a late arrival.
        first.handled.clear();
        emitNineSignals(otdr, &trace);
        QCOMPARE(first.handled, QStringList());
        QCOMPARE(connectionWarnings, QStringList());
    }
};

// The generated moc file is included below because the Q_OBJECT classes are defined in this source
// file and not in a header.
CORVANE_TEST_MAIN(TestOtdrAppletBase)
#include "tst_otdrappletbase.moc"
