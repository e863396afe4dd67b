// The OTDR applet on a fake device: each transition of one test once, the
// start refusals, scan mode, open and close with the interface lock, the
// device hooks that hand over the scanners, the saved settings, and the
// scanner manager's pacing and guards.

#include "corvane/lib/applet/otdr/OtdrApplet.h"
#include "corvane/lib/applet/otdr/OtdrAppletData.h"
#include "corvane/lib/applet/otdr/OtdrAppletScannerManager.h"
#include "corvane/lib/applet/otdr/TracePostProcessor.h"
#include "corvane/lib/core/SystemPath.h"
#include "corvane/lib/core/serializer/SerializerFactoryManager.h"
#include "corvane/lib/device/InstalledDevices.h"
#include "corvane/lib/device/otdr/scanner/ManualOtdrScanner.h"
#include "corvane/lib/trace/EventQualifier.h"
#include "corvane/lib/trace/EventTable.h"
#include "corvane/lib/trace/TraceAnalyzer.h"
#include "corvane/lib/trace/TraceEvent.h"
#include "corvane/lib/trace/TraceFileManager.h"
#include "corvane/lib/trace/TraceFileNameGenerator.h"
#include "corvane/lib/trace/TraceListModel.h"

#include "../platform/LogCapture.h"
#include "FakeOtdrApplet.h"
#include "TestMain.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

using namespace Corvane;

namespace {

// Borrowed pointers behind a plain lookup function. Every install() replaces the whole list, and
// cleanup() empties it once the fakes are gone.
QList<AbstractDevice*> installed;
QList<AbstractDevice*> installedDevices() { return installed; }

/// Ends every analysis at once, with the outcome it is given; a successful
/// one finds two events.
class QuickAnalyzer : public TraceAnalyzer
{
    Q_OBJECT

public:
    // Read when the analysis runs, so a test sets it before the scan ends.
    bool succeed = true;

protected:
    void run() override
    {
        // start(), the events and finish() all happen within this one call, so a test can check
        // the final state right after the signal that ended the scan, without waiting for events.
        start();
        if (succeed) {
            // The location picks the placement: 0.0 becomes the initial event and 12.5, being
            // above zero, the end of the fibre.
            for (float at : {0.0f, 12.5f}) {
                auto* event = new TraceEvent;
                event->setType(TraceEvent::Reflective);
                event->setPlacement(at > 0 ? TraceEvent::EndOfFiber : TraceEvent::Initial);
                event->setCreationMethod(TraceEvent::Automatic);
                event->setLocation(at);
                trace()->eventTable()->insert(event);
            }
        }
        finish(succeed);
    }
};

/// A manual scanner that runs @p whileScanning with its scanning flag set.
class ProbeScanner : public ManualOtdrScanner
{
    Q_OBJECT

public:
    std::function<void()> whileScanning;

protected:
    bool prepareToStart() override
    {
        // The hook may be unset, and calling an empty std::function throws.
        if (whileScanning)
            whileScanning();
        // Refusing here ends the start after the hook has run, so the probe needs no device to
        // scan with.
        return false;
    }
};

} // namespace

class TestOtdrApplet : public QObject
{
    Q_OBJECT

private:
    // The devices are declared before the applet, so that implicit destruction too removes the
    // applet first.
    std::unique_ptr<FakeOtdr> m_otdr;
    std::unique_ptr<FakeOtdr> m_second;
    std::unique_ptr<OtdrApplet> m_applet;
    // This pointer and m_qualifier are set anew by each install() and belong to the current
    // applet; after m_applet.reset() they must not be used until the next install().
    RecordingUi* m_ui = nullptr;
    std::unique_ptr<DebugCapture> m_debug;
    EventQualifier* m_qualifier = nullptr;

    // Builds and installs the applet as its builder does, with the scanner
    // manager and (when given) the devices.
    void install(QList<AbstractDevice*> devices, bool autoSaveNames = false)
    {
        installed = devices;
        // All applets here share this one file name. That lets a second applet read what the first
        // one saved, and it is why init() deletes the file.
        m_applet.reset(new OtdrApplet(Settings(QStringLiteral("otdr.settings"))));
        // The generator has to be in place before install(), because restoring the stored template
        // during setup goes through it.
        if (autoSaveNames) {
            TraceFileManager* files = m_applet->fileManager();
            files->setAutoSaveGenerator(Corvane::AutoSaveGeneratorFactory().create(files));
        }
        m_ui = new RecordingUi(m_applet.get());
        m_applet->setScannerManager(new OtdrAppletScannerManager);
        m_qualifier = new EventQualifier(m_applet.get());
        // Set before install() so that the stored event limits have a qualifier to go to when the
        // settings are restored.
        m_applet->setEventQualifier(m_qualifier);
        m_applet->install();
        // Forgets what setup reported, so the states and messages a test compares are its own.
        m_ui->events.clear();
    }
    Trace* lastTrace() const
    {
        TraceListModel* list = m_applet->traces();
        // The newest trace is the last in the list; an empty list gives null, since there is no
        // index -1 to ask for.
        return list->isEmpty() ? nullptr : list->at(list->size() - 1);
    }

private slots:
    void initTestCase()
    {
        InstalledDevices::setLookup(&installedDevices);
        SerializerFactoryManager::setApplicationRegistryLookup(&sorRegistry);
        // Captures debug output for the whole run; testChain reads the event dump from it.
        m_debug.reset(new DebugCapture);
    }
    void cleanupTestCase()
    {
        // Taken down in the reverse order of initTestCase().
        m_debug.reset();
        SerializerFactoryManager::setApplicationRegistryLookup(nullptr);
        InstalledDevices::setLookup(nullptr);
    }
    void init()
    {
        // A file left by the test before would be restored by the install() below and change the
        // starting values.
        QFile::remove(QStringLiteral("otdr.settings"));
        m_otdr.reset(new FakeOtdr(QStringLiteral("A"), {Singlemode}));
        m_otdr->useRealScanners();
        install({m_otdr.get()});
        // Installing may already have sent commands to the device; the tests compare the whole
        // list, so it has to start empty.
        m_otdr->commands.clear();
    }
    void cleanup()
    {
        m_applet.reset();
        m_otdr.reset();
        m_second.reset();
        installed.clear();
    }

    // --- Start ---------------------------------------------------------------

    void startOnlyFromReady()
    {
        QCOMPARE(m_applet->state(), int(AbstractOtdrApplet::Ready));
        // Forces a state other than Ready to show that start() then does nothing: no command to
        // the device and no trace in the list.
        m_applet->setState(AbstractOtdrApplet::Finished);
        m_applet->start();
        QCOMPARE(m_otdr->commands, QStringList());
        QVERIFY(m_applet->traces()->isEmpty());

        m_applet->makeReady();
        m_applet->start();
        // The order matters as well as the content: the scanner is handed over and the diagnostics
        // flag set before the device is told to start.
        QCOMPARE(m_otdr->commands, (QStringList{"setScanner A manual", "setDiagnosticsEnabled 1", "start"}));
        QCOMPARE(m_applet->traces()->size(), 1);
        // The device and the list share one Trace object; the samples go into the trace that is
        // listed.
        QCOMPARE(m_otdr->trace(), lastTrace());
        QCOMPARE(m_ui->messages, QStringList());
    }

    void traceResolution_data()
    {
        QTest::addColumn<float>("resolution");
        QTest::addColumn<float>("traceResolution");
        // A resolution of zero, or one as close to it as -0.00001, is written to the trace as 1;
        // any real value such as 0.5 goes through unchanged.
        QTest::newRow("zero") << 0.0f << 1.0f;
        QTest::newRow("within 1e-5 of zero") << -0.00001f << 1.0f;
        QTest::newRow("kept") << 0.5f << 0.5f;
    }
    void traceResolution()
    {
        QFETCH(float, resolution);
        m_applet->setResolution(resolution);
        m_applet->start();
        QVERIFY(lastTrace());
        QTEST(lastTrace()->header()->resolution(), "traceResolution");
    }

    void refusedStartIsReported_data()
    {
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<int>("traces");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<int>("state");
        const QStringList notStarted{"The OTDR scan could not be started"};
        const int ready = AbstractOtdrApplet::Ready;
        // A start that failed takes its trace back: an empty trace would be
        // saved later as a file without samples.
        QTest::newRow("scanner refused") << "scanner" << 0 << notStarted << ready;
        QTest::newRow("no scanner") << "none" << 0 << notStarted << ready;
        // The device returns false and emits nothing, so the applet itself has to notice and
        // report the failure.
        QTest::newRow("start refused silently") << "start" << 0 << notStarted << ready;
        // The device gives its own reason through diagnosticsFinished, so the general message is
        // not added, and the applet ends in Error and not in Ready.
        QTest::newRow("diagnostics failed") << "diagnostics" << 0 << QStringList() << int(AbstractOtdrApplet::Error);
        // Nothing more comes from a device whose start failed: the applet
        // does not stay in the state the device left it in.
        QTest::newRow("failed while diagnosing") << "diagnosing" << 0 << notStarted << ready;
    }
    void refusedStartIsReported()
    {
        QFETCH(QString, refusal);
        if (refusal == QLatin1String("scanner"))
            m_otdr->acceptScanner = false;
        if (refusal == QLatin1String("none"))
            m_applet->scannerManager()->setManualScanner(nullptr);
        // The three remaining refusals all make the device's start return false; they differ only
        // in what the onStart hook emits before that.
        if (refusal != QLatin1String("scanner") && refusal != QLatin1String("none"))
            m_otdr->startResult = false;
        if (refusal == QLatin1String("diagnosing"))
            m_otdr->onStart = [this](Trace*) { emit m_otdr->diagnosticsStarted(); };
        // Both signals arrive while start() is still running, so the applet handles the failure
        // before it sees the false result.
        if (refusal == QLatin1String("diagnostics")) {
            m_otdr->onStart = [this](Trace*) {
                emit m_otdr->diagnosticsStarted();
                emit m_otdr->diagnosticsFinished(false, QStringLiteral("Connection Check Failed: Fiber Is Not Connected"));
            };
        }
        // The trace taken back is not touched once the list has deleted it
        // (Qt says so about a null receiver).
        static QStringList warnings;
        // The list is static so that the handler can reach it without a capture: only a lambda
        // without captures converts to the function pointer Qt wants. Being static, it also
        // outlives each data row and must be emptied here.
        warnings.clear();
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext&, const QString& message) {
                if (type == QtWarningMsg)
                    warnings << message;
            });
        m_applet->start();
        // The former handler is put back before the first check, because a failing check returns
        // at once and would leave the replacement installed.
        qInstallMessageHandler(previous);
        QVERIFY2(warnings.filter(QStringLiteral("null receiver")).isEmpty(), qPrintable(warnings.join('\n')));
        QTEST(m_applet->traces()->size(), "traces");
        QTEST(m_ui->messages, "messages");
        QTEST(m_applet->state(), "state");
        // The device never gets a null scanner.
        QVERIFY(!m_otdr->commands.contains(QStringLiteral("setScanner null")));
    }

    // --- One test, each transition once ---------------------------------------

    void testChain_data()
    {
        QTest::addColumn<bool>("processing");
        QTest::addColumn<bool>("withProcessor");
        QTest::addColumn<int>("analysis"); // -1 off, 0 failing, 1 succeeding
        QTest::addColumn<QStringList>("states");
        // The entries form a chain: the second number of each is the first number of the one
        // before, as in 4,1 then 9,4 then 5,9. 8 appears only in the rows with a processor, 9 only
        // in those with analysis switched on.
        QTest::newRow("no processing, no analysis") << false << false << -1 << QStringList{"1007 4,1", "1007 5,4"};
        // Processing is switched on but there is nothing to do it, so the chain goes straight to
        // the analysis.
        QTest::newRow("processing without a processor") << true << false << 1
                                                        << QStringList{"1007 4,1", "1007 9,4", "1007 5,9"};
        QTest::newRow("processed and analysed") << true << true << 1
                                                << QStringList{"1007 4,1", "1007 8,4", "1007 9,8", "1007 5,9"};
        QTest::newRow("analysis fails after processing")
            << true << true << 0 << QStringList{"1007 4,1", "1007 8,4", "1007 9,8", "1007 6,9"};
    }
    void testChain()
    {
        QFETCH(bool, processing);
        QFETCH(bool, withProcessor);
        QFETCH(int, analysis);
        TracePostProcessor processor;
        QuickAnalyzer analyzer;
        // Of the three values only 1 succeeds; for -1 the analyzer is set but never used, since
        // analysis is disabled below.
        analyzer.succeed = analysis == 1;
        if (withProcessor)
            m_applet->setPostProcessor(&processor);
        m_applet->setProcessingEnabled(processing);
        m_applet->setAnalyzer(&analyzer);
        m_applet->setAnalysisEnabled(analysis >= 0);
        QSignalSpy finished(m_applet.get(), SIGNAL(scanFinished(Corvane::Trace*)));
        QSignalSpy started(m_applet.get(), SIGNAL(scanStarted(Corvane::Trace*)));
        // The captured lines are shared by the whole run, so earlier dumps are dropped to keep the
        // search below to this row.
        DebugCapture::lines().clear();

        m_applet->start();
        Trace* trace = lastTrace();
        // The test plays the device and emits its signals by hand. Processing and analysis then
        // run inside the second emission, which is why the states can be checked straight away.
        emit m_otdr->scanningStarted(trace);
        emit m_otdr->scanningFinished(trace);

        QTEST(m_ui->states(), "states");
        QCOMPARE(started.count(), 1);
        const bool succeeded = m_applet->state() == AbstractOtdrApplet::Finished;
        // A failed analysis must not announce a finished scan: the last row expects no
        // scanFinished, although the scan itself went through.
        QCOMPARE(finished.count(), succeeded ? 1 : 0);
        // The trace stays listed whatever the outcome.
        QCOMPARE(lastTrace(), trace);
        if (analysis == 1) {
            // The dump lists every event, the end of the fibre included.
            const QString dump = DebugCapture::lines().filter(QStringLiteral("IN OTDRAPPLET FINISH")).value(0);
            // The figures follow the order in the label: index 0, type 0, placement 0, start 0.
            // The second event reads 1 0 2 12.5, the placement and location that QuickAnalyzer
            // gave it. A missing dump gives an empty string and fails here with a readable
            // message.
            QVERIFY2(dump.contains(QLatin1String("i/type/placement/start/peak/end 0 0 0 0")), qPrintable(dump));
            QVERIFY2(dump.contains(QLatin1String("i/type/placement/start/peak/end 1 0 2 12.5")), qPrintable(dump));
        }
    }

    void errorDuringScanQuitsItFirst()
    {
        m_applet->start();
        Trace* trace = lastTrace();
        emit m_otdr->scanningStarted(trace);
        // Marks the fake as busy, the condition under which an error leads to a quit.
        m_otdr->scanning = true;
        m_otdr->commands.clear();
        emit m_otdr->errorOccured(6, QStringLiteral("Failed to read data from the OTDR device"));
        // The error does not end the test by itself: the applet asks the device to quit and keeps
        // the message for later.
        QCOMPARE(m_otdr->commands, QStringList{"quit"});
        QCOMPARE(m_applet->errorMessage(), QStringLiteral("Failed to read data from the OTDR device"));
        emit m_otdr->aborted(trace);
        // State 7 lies between the error and the device's aborted signal; only that signal takes
        // the applet on to 6.
        QCOMPARE(m_ui->states(), (QStringList{"1007 4,1", "1007 7,4", "1007 6,7"}));
    }

    void scanModeChangeAbortsARunningTest()
    {
        m_applet->start();
        emit m_otdr->scanningStarted(lastTrace());
        m_otdr->scanning = true;
        m_otdr->commands.clear();
        QStringList order;
        // Copies the command list at the moment the signal is emitted, which shows that quit was
        // sent before the new mode was announced.
        connect(m_applet.get(), &OtdrApplet::scanModeChanged, this, [&] { order = m_otdr->commands; });

        m_applet->setScanMode(OtdrApplet::AutoScan);
        QCOMPARE(order, QStringList{"quit"});
        // Setting the mode already in force must not send a second quit, although the fake still
        // claims to be scanning.
        m_applet->setScanMode(OtdrApplet::AutoScan);
        QCOMPARE(m_otdr->commands, QStringList{"quit"});
        QCOMPARE(m_applet->scanMode(), OtdrApplet::AutoScan);
    }

    // --- Open and close ---------------------------------------------------------

    void closeWhileScanning_data()
    {
        QTest::addColumn<bool>("abortOnClose");
        QTest::newRow("refused") << false;
        QTest::newRow("aborted, saved, released") << true;
    }
    void closeWhileScanning()
    {
        QFETCH(bool, abortOnClose);
        QVERIFY(m_applet->open());
        m_applet->setAbortOnClose(abortOnClose);
        m_applet->start();
        m_otdr->scanning = true;
        m_otdr->commands.clear();

        // The flag decides the result: without it close() refuses and returns false, with it the
        // scan is aborted and close() returns true.
        QCOMPARE(m_applet->close(), abortOnClose);
        // A second handle on the same device serves as a probe: its lock() succeeds only once the
        // applet has given the interface back.
        Device<IOtdr> other(m_otdr.get());
        if (!abortOnClose) {
            QCOMPARE(m_ui->messages, QStringList{"The OTDR module is currently scanning"});
            QCOMPARE(m_otdr->commands, QStringList());
            QVERIFY(!other.lock());
            // A refused close changes nothing: no quit was sent, the lock is kept and the applet
            // stays open.
            QVERIFY(m_applet->isOpen());
        } else {
            QCOMPARE(m_otdr->commands, QStringList{"quit"});
            // A fresh Settings object reads the file again, so a valid value shows that closing
            // has written it; init() had deleted the file.
            QVERIFY(Settings(QStringLiteral("otdr.settings")).value(QStringLiteral("fiberMode")).isValid());
            QVERIFY(other.lock());
        }
    }

    void openWhileAnotherAppletHoldsTheDevice()
    {
        // Takes the lock as another applet would. Opening then has to fail and name the reason in
        // the UI.
        Device<IOtdr> other(m_otdr.get());
        QVERIFY(other.lock());
        QVERIFY(!m_applet->open());
        QCOMPARE(m_ui->messages, QStringList{"The OTDR module is currently busy"});
    }

    void openWithoutTracesOpensTheTestFile()
    {
        const QString path = systemPath(QStringLiteral("/media/mmc/data/test.sor"));
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        // QFile::copy does not overwrite, so a file left by an earlier run would make the copy
        // fail.
        QFile::remove(path);
        QVERIFY(QFile::copy(QStringLiteral(SOR_DATA_DIR "/sample-01.sor"), path));
        install({});
        // Without a device open() returns false and reports busy, yet the stored file is still
        // loaded into the empty list.
        QVERIFY(!m_applet->open());
        QCOMPARE(m_applet->traces()->size(), 1);
        QCOMPARE(m_applet->fileManager()->filePathOf(lastTrace()), path);
        QCOMPARE(m_ui->messages, QStringList{"The OTDR module is currently busy"});
        // Removed again so that later tests, which also open with an empty list, do not find a
        // trace in it.
        QFile::remove(path);
    }

    // --- Devices --------------------------------------------------------------

    void scannersFollowTheActiveDevice()
    {
        // The scanners carry the device's name, A or B, so the object name tells whose scanner the
        // manager holds.
        m_second.reset(new FakeOtdr(QStringLiteral("B"), {Singlemode}));
        m_second->useRealScanners();
        OtdrAppletScannerManager* manager = m_applet->scannerManager();
        QCOMPARE(manager->manualScanner()->objectName(), QStringLiteral("A manual"));
        QCOMPARE(manager->autoScanner()->objectName(), QStringLiteral("A auto"));

        // Refused by the UI: the scanners stay.
        m_ui->refuseDevice = true;
        m_applet->setActiveDevice(m_second.get());
        // Checked for null first, since the next line follows the pointer. A refused change must
        // not have cleared the scanners on its way.
        QVERIFY(manager->manualScanner());
        QCOMPARE(manager->manualScanner()->objectName(), QStringLiteral("A manual"));

        m_ui->refuseDevice = false;
        m_applet->setActiveDevice(m_second.get());
        QCOMPARE(manager->manualScanner()->objectName(), QStringLiteral("B manual"));
        QCOMPARE(manager->autoScanner()->objectName(), QStringLiteral("B auto"));
    }

    // --- Settings -------------------------------------------------------------

    void settingsRoundTrip()
    {
        m_second.reset(new FakeOtdr(QStringLiteral("M"), {Multimode}));
        // The second device comes through the installation hook and adds multimode, so both sets
        // of test parameters can be filled.
        m_applet->handleDeviceInstalled(m_second.get());
        Fiber fiber(Singlemode, QStringLiteral("G.652"), QStringLiteral("maker"), 9, 125);
        // Multimode comes first so that single-mode is left in force; the restored applet is
        // checked for exactly that at the end.
        for (FiberMode mode : {Multimode, Singlemode}) {
            m_applet->setFiberMode(mode);
            QCOMPARE(m_applet->fiberMode(), mode);
            // The factor keeps the two modes apart: the duration is 4 in single-mode and 8 in
            // multimode, the macrobend 0.5 and 1.0. Values stored under the wrong mode would then
            // show up.
            const float k = mode == Singlemode ? 1.0f : 2.0f;
            m_applet->setWavelength(mode == Singlemode ? 1550 : 1300);
            // Settings the module offers: a pulse width and one of its ranges.
            m_applet->setPulseWidth(mode == Singlemode ? 100 : 30);
            m_applet->setRange(mode == Singlemode ? 20 : 6);
            m_applet->setDuration(4 * k);
            m_applet->setMacrobend(0.5f * k);
            m_applet->setMacrobendResult(1.25f * k);
            m_applet->setResolution(0.25f * k);
            m_applet->setLaunchDistance(0.1f * k);
            m_applet->setHelixFactor(0.01f * k);
            // The two checks are opposite to each other and swap between the modes, so mixing up
            // either the checks or the modes would be noticed.
            m_applet->setConnectorCheckEnabled(mode == Singlemode);
            m_applet->setLiveFiberCheckEnabled(mode != Singlemode);
            m_applet->setFiber(mode == Singlemode ? fiber : Fiber(Multimode));
        }
        m_applet->setAutoSaveEnabled(true);
        m_applet->fileManager()->setAutoSaveDirectory(QStringLiteral("/media/mmc/data"));
        m_applet->fileManager()->setAutoSaveTemplate(QStringLiteral("<range>/trace.sor"));
        // Four limits are set, by event type, by cause, overall and by cause again; only the first
        // and the third are expected in the file.
        m_qualifier->setMaximumLoss(0.3f, TraceEvent::Nonreflective);
        m_qualifier->setMaximumLoss(0.75f, TraceEvent::Connector);
        m_qualifier->setMaximumReflectance(-40.0f);
        m_qualifier->setMaximumReflectance(-35.0f, TraceEvent::Splitter);
        QVERIFY(m_applet->save());
        {
            // Only the limits the settings screen edits are kept; one never
            // set is no key at all.
            const Settings file(QStringLiteral("otdr.settings"));
            QStringList limits = file.rootedAt(QStringLiteral("event/qualifier")).allKeys();
            // Sorted so that the comparison does not depend on the order in which the keys are
            // stored.
            limits.sort();
            QCOMPARE(limits, QStringList({QStringLiteral("loss/nonreflective"), QStringLiteral("reflectance/reflective")}));
        }

        // Released and not reset: the old applet has to outlive the install() below as the source
        // of the expected values, and it is deleted by hand at the end.
        OtdrApplet* saved = m_applet.release();
        install({m_otdr.get(), m_second.get()});
        // Gathers one mode's parameters into a list so that both applets can be compared in one
        // step. The casts rely on both modes using StandardOtdrAppletData.
        const auto values = [](OtdrApplet* a, FiberMode mode) {
            auto* d = static_cast<StandardOtdrAppletData*>(mode == Singlemode ? a->singlemode() : a->multimode());
            return QVariantList{d->wavelength(), d->pulseWidth(), d->range(), d->duration(), d->macrobend(),
                                d->macrobendResult(), d->resolution(), d->launchDistance(), d->helixFactor(),
                                d->isConnectorCheckEnabled(), d->isLiveFiberCheckEnabled(),
                                d->fiber().type(), int(d->fiber().mode())};
        };
        for (FiberMode mode : {Singlemode, Multimode})
            QCOMPARE(values(m_applet.get(), mode), values(saved, mode));
        QCOMPARE(m_applet->fiberMode(), Singlemode);
        QVERIFY(m_applet->isAutoSaveEnabled());
        QCOMPARE(m_applet->fileManager()->autoSaveTemplate(), QStringLiteral("<range>/trace.sor"));
        // install() has created a new qualifier, so these values were read from the file and are
        // not left over from the calls above.
        QCOMPARE(m_qualifier->maximumLoss(TraceEvent::Nonreflective), 0.3f);
        QCOMPARE(m_qualifier->maximumReflectance(), -40.0f);
        // Never set: no limit after the restore either.
        QVERIFY(std::isnan(m_qualifier->maximumLoss(TraceEvent::Reflective)));
        // Limits per cause are no stored settings.
        QVERIFY(std::isnan(m_qualifier->maximumLoss(TraceEvent::Connector)));
        QVERIFY(std::isnan(m_qualifier->maximumReflectance(TraceEvent::Splitter)));
        QVERIFY(std::isnan(m_qualifier->maximumLoss(TraceEvent::Bend)));
        delete saved;
    }

    // A stored auto-save template that names no file (nothing but unknown
    // symbols) is refused with the reason; auto-save keeps its template.
    void autoSaveTemplateOfUnknownSymbols_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("kept");
        // "trace" is the template in force before the restore, and it is kept because the stored
        // one is refused.
        QTest::newRow("unknown symbols") << "<nope>/<none>" << "trace";
        QTest::newRow("known symbol") << "<range>/<fid>" << "<range>/<fid>";
    }

    void autoSaveTemplateOfUnknownSymbols()
    {
        QFETCH(QString, stored);
        QFETCH(QString, kept);
        // The applet from init() is removed first, so the file is written while no applet is using
        // it.
        m_applet.reset();
        {
            // The inner scope ends this Settings object before install() reads the file under the
            // same name.
            Settings s(QStringLiteral("otdr.settings"));
            s.setValue(QStringLiteral("autosave/filename"), stored);
        }
        // Has to exist before install(), because the refusal is logged while the settings are
        // restored.
        LogCapture log;
        install({m_otdr.get()}, true);
        QCOMPARE(m_applet->fileManager()->autoSaveTemplate(), kept);
        // A refusal is expected exactly when the template kept differs from the one stored.
        const QStringList refusals = log.startingWith(QStringLiteral("the auto-save file name template is refused"));
        // Each restore says so.
        QCOMPARE(refusals.isEmpty(), stored == kept);
        if (!refusals.isEmpty())
            QVERIFY2(refusals.first().contains(QStringLiteral("<none>")), qPrintable(refusals.first()));
    }

    void storedValuesOfAnotherType()
    {
        // A multimode device is installed as well, so single-mode is a real choice here and not
        // the only one possible.
        m_second.reset(new FakeOtdr(QStringLiteral("M"), {Multimode}));
        Settings s(QStringLiteral("otdr.settings"));
        s.setValue(QStringLiteral("fiberMode"), 1);
        // A limit stored for a single cause; the check at the end shows that it has no effect.
        s.setValue(QStringLiteral("event/qualifier/loss/connector"), 0.4);
        install({m_otdr.get(), m_second.get()});
        // A plain number is no fibre mode: single-mode.
        QCOMPARE(m_applet->fiberMode(), Singlemode);
        // A missing limit is none, and a stored limit per cause is not read.
        QVERIFY(std::isnan(m_qualifier->maximumLoss(TraceEvent::Bend)));
        QVERIFY(std::isnan(m_qualifier->maximumLoss(TraceEvent::Connector)));
    }

    // The stored event limits: only those the settings screen shows decide
    // a verdict, a missing one is none, and so is one that is no number
    // (logged with its key) or a 0 dB loss, as earlier versions wrote for a
    // limit never set. A bend of 1.6 dB then fails the 0.5 dB limit the
    // screen shows, whatever a per-cause key holds.
    void storedEventLimits_data()
    {
        QTest::addColumn<QVariant>("nonreflective");
        QTest::addColumn<float>("limit");
        QTest::addColumn<bool>("logged");
        // NaN stands for no limit. It never equals itself, so the comparison further down needs
        // isnan() for that case.
        const float none = std::numeric_limits<float>::quiet_NaN();
        QTest::newRow("missing") << QVariant() << none << false;
        QTest::newRow("0 dB") << QVariant(0.0) << none << false;
        QTest::newRow("no number") << QVariant(QStringLiteral("half")) << none << true;
        QTest::newRow("0.5 dB") << QVariant(0.5) << 0.5f << false;
    }
    void storedEventLimits()
    {
        QFETCH(QVariant, nonreflective);
        QFETCH(float, limit);
        QFETCH(bool, logged);
        m_applet.reset();
        {
            Settings s(QStringLiteral("otdr.settings"));
            // An invalid QVariant stands for the missing key, so nothing is written for it.
            if (nonreflective.isValid())
                s.setValue(QStringLiteral("event/qualifier/loss/nonreflective"), nonreflective);
            // Generous limits of 10 under the per-cause keys act as decoys: were they read, the
            // 1.6 dB bend would pass in the 0.5 dB row as well.
            for (const char* key : {"loss/bend", "loss/connector", "loss/fusionSplice", "loss/mechanicalSplice",
                                    "loss/splitter", "reflectance/connector", "reflectance/splitter"})
                s.setValue(QStringLiteral("event/qualifier/") + QLatin1String(key), 10.0);
        }
        LogCapture log;
        install({m_otdr.get()});
        const float read = m_qualifier->maximumLoss(TraceEvent::Nonreflective);
        QVERIFY2(std::isnan(limit) ? std::isnan(read) : read == limit, qPrintable(QString::number(double(read))));
        QVERIFY(std::isnan(m_qualifier->maximumLoss(TraceEvent::Reflective)));
        QVERIFY(std::isnan(m_qualifier->maximumReflectance()));
        for (TraceEvent::Cause cause : {TraceEvent::Bend, TraceEvent::Connector, TraceEvent::Splitter})
            QVERIFY(std::isnan(m_qualifier->maximumLoss(cause)));
        const QStringList refused = log.startingWith(QStringLiteral("the stored event limit"));
        QCOMPARE(!refused.isEmpty(), logged);
        // The log entry has to name the full key, so that the bad value can be found in the file.
        if (logged)
            QVERIFY2(refused.first().contains(QStringLiteral("event/qualifier/loss/nonreflective")), qPrintable(refused.first()));
        TraceEvent bend;
        bend.setType(TraceEvent::Nonreflective);
        bend.setPlacement(TraceEvent::Internal);
        bend.setCreationMethod(TraceEvent::Automatic);
        bend.setCause(TraceEvent::Bend);
        bend.setLoss(1.6f);
        // With the 0.5 dB limit the 1.6 dB loss fails; in the other three rows there is no limit,
        // and without one the event complies.
        QCOMPARE(m_qualifier->isCompliant(&bend), std::isnan(limit));
    }

    // A settings file from an instrument with another module: a stored
    // wavelength, pulse width or range this module does not offer falls
    // back on the default (or the first offered) and the log names the key.
    void storedParametersTheModuleDoesNotOffer_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QVariant>("used");
        // 1625 nm is not offered and falls back on the default of 1550 nm.
        QTest::newRow("wavelength") << "wavelength" << QVariant(1625) << QVariant(1550);
        // The default of 50 ns is not offered either, so the first on offer, 10 ns, is used.
        QTest::newRow("pulse width") << "pulseWidth" << QVariant(275) << QVariant(10);
        // With the 30 ns stored below the ranges are 3 and 6 km, a tenth and a fifth of the pulse
        // width; 7.5 km is neither, so the first is taken.
        QTest::newRow("range") << "range" << QVariant(7.5) << QVariant(3.0f);
        QTest::newRow("offered") << "wavelength" << QVariant(1310) << QVariant(1310);
    }
    void storedParametersTheModuleDoesNotOffer()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, stored);
        QFETCH(QVariant, used);
        m_applet.reset();
        {
            Settings s(QStringLiteral("otdr.settings"));
            // Offered: 1310 and 1550 nm, 10, 30 and 100 ns, and a tenth and a
            // fifth of the pulse width in km; no default pulse width of 50 ns.
            s.setValue(QStringLiteral("singlemode/pulseWidth"), 30);
            s.setValue(QStringLiteral("singlemode/range"), 3.0);
            // Written last, so it replaces the valid value above when the row is about the pulse
            // width or the range.
            s.setValue(QStringLiteral("singlemode/") + key, stored);
        }
        LogCapture log;
        install({m_otdr.get()});
        auto* d = static_cast<StandardOtdrAppletData*>(m_applet->singlemode());
        const QVariantMap values{{QStringLiteral("wavelength"), d->wavelength()},
                                 {QStringLiteral("pulseWidth"), d->pulseWidth()},
                                 {QStringLiteral("range"), d->range()}};
        // Compared as doubles because the columns mix int, double and float values.
        QCOMPARE(values.value(key).toDouble(), used.toDouble());
        const QStringList refused = log.startingWith(QStringLiteral("the stored test parameter"));
        // Setup restores twice; the refusal is told once (a pulse width
        // replaced may refuse the range too, under its own key).
        const QStringList ofKey = refused.filter(QStringLiteral("singlemode/") + key + QStringLiteral(" = "));
        QCOMPARE(ofKey.size(), stored == used ? 0 : 1);
        // In the pulse width row more than one entry may appear: at 10 ns the ranges are 1 and 2
        // km, so the stored 3 km no longer fits and is refused under its own key.
        QCOMPARE(refused.isEmpty(), stored == used);
        // A later restore of the same file tells nothing new.
        QVERIFY(m_applet->restore());
        // The whole list is compared, so neither a repeated refusal nor a new one would go
        // unnoticed.
        QCOMPARE(log.startingWith(QStringLiteral("the stored test parameter")), refused);
    }

    void restoreDuringAScan()
    {
        // The saved values, 30 ns and 0.5, are then changed to 100 ns and 0.75, so the later
        // checks can tell a restored value from one left alone.
        m_applet->setPulseWidth(30);
        m_applet->setHelixFactor(0.5f);
        QVERIFY(m_applet->save());
        m_applet->setPulseWidth(100);
        m_applet->setHelixFactor(0.75f);
        m_otdr->scanning = true;
        // The result is false because only part was applied; a caller must not take it to mean
        // that nothing changed.
        QVERIFY(!m_applet->restore());
        // Test parameters are applied; fibre settings are not.
        QCOMPARE(m_applet->pulseWidth(), 30);
        QCOMPARE(m_applet->helixFactor(), 0.75f);
        QCOMPARE(m_applet->fiberMode(), Singlemode);
    }

    // --- Scanner manager -------------------------------------------------------

    void scannerPacing_data()
    {
        QTest::addColumn<bool>("realtime");
        QTest::addColumn<float>("interval");
        // Four updates per second make an interval of 0.25 s.
        QTest::newRow("real time at 4 per second") << true << 0.25f;
        QTest::newRow("periodic updates") << false << 2.0f;
    }
    void scannerPacing()
    {
        QFETCH(bool, realtime);
        m_applet->setWavelength(1550);
        m_applet->setPulseWidth(100);
        m_applet->setRealtime(realtime);
        OtdrAppletScannerManager* manager = m_applet->scannerManager();
        // Both scanners have to get the same pacing, so the loop goes through the manager by
        // index, with the scan mode as the index.
        for (int index : {int(OtdrApplet::AutoScan), int(OtdrApplet::ManualScan)}) {
            QVERIFY(manager->configureScanner(index));
            AbstractOtdrScanner* scanner = manager->scanner(index);
            QTEST(scanner->updateInterval(), "interval");
            QCOMPARE(scanner->isRealtime(), realtime);
            QCOMPARE(scanner->wavelength(), 1550);
        }
        // The pulse width is checked on the manual scanner only.
        QCOMPARE(manager->manualScanner()->pulseWidth(), 100);
    }

    // Each set is reported with the mode it leaves in force, a repeated one
    // as well as a change.
    void realtimeReportsEverySet()
    {
        QSignalSpy changes(m_applet.get(), &OtdrApplet::realtimeChanged);
        const bool initial = m_applet->isRealtime();
        // Built from the initial mode, so the test does not depend on the default: a repeat, a
        // change, a repeat and the change back give four sets and four reports.
        const QList<bool> sets = {initial, !initial, !initial, initial};
        for (bool set : sets)
            m_applet->setRealtime(set);
        QCOMPARE(changes.count(), sets.size());
        for (int i = 0; i < sets.size(); ++i)
            QCOMPARE(changes.at(i).at(0).toBool(), sets.at(i));
        QCOMPARE(m_applet->isRealtime(), initial);
    }

    void scannerManagerGuards()
    {
        // A manager of its own, without applet or device, so its slots start out empty.
        OtdrAppletScannerManager manager;
        // Only 0 and 1 are valid indices; one beyond either end gives null and no access outside
        // the list.
        QCOMPARE(manager.scanner(2), nullptr);
        QCOMPARE(manager.scanner(-1), nullptr);
        QVERIFY(!manager.configureScanner(2));
        // The list keeps both places even when no scanner is set, so callers must expect null
        // entries.
        QCOMPARE(manager.allScanners(), (QList<AbstractOtdrScanner*>{nullptr, nullptr}));

        auto* scanning = new ProbeScanner;
        auto* replacement = new ManualOtdrScanner;
        QVERIFY(manager.setManualScanner(scanning));
        Trace trace;
        scanning->setTrace(&trace);
        // Both flags start as true, so the test also fails if the hook is never called.
        bool replaced = true;
        bool configured = true;
        // Runs from within scanning->start(), the one moment at which the scanning flag is set
        // without a real device. Replacing or configuring the scanner must be refused then, as it
        // is still in use.
        scanning->whileScanning = [&] {
            replaced = manager.setManualScanner(replacement);
            configured = manager.configureScanner(OtdrApplet::ManualScan);
        };
        scanning->start();
        QVERIFY(!replaced);
        QVERIFY(!configured);
        QCOMPARE(manager.manualScanner(), scanning);
        // Idle again, it can go.
        QVERIFY(manager.setManualScanner(replacement));
        QCOMPARE(manager.manualScanner(), replacement);
    }
};

// The moc file below covers the test class and the two helper classes with Q_OBJECT, all of them
// defined in this source file.
CORVANE_TEST_MAIN(TestOtdrApplet)
#include "tst_otdrapplet.moc"
