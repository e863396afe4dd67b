// The OTDR applet assembled as its builder does, on the OTDR device plug-in
// that the platform installs from its loader file, over the simulated module
// on "sim:otdr0": one test from start() to the auto-saved trace file, and a
// test refused by the connection check on a disconnected fibre.

#include "../app/ProcessOutput.h"
#include "../platform/LogCapture.h"
#include "SimBus.h"
#include "TestEnvironment.h"
#include "TestMain.h"

#include "corvane/lib/applet/otdr/OtdrAnalysisPluginLoader.h"
#include "corvane/lib/applet/otdr/OtdrApplet.h"
#include "corvane/lib/applet/otdr/AcquisitionListModels.h"
#include "corvane/lib/applet/otdr/OtdrAppletModel.h"
#include "corvane/lib/applet/otdr/OtdrAppletScannerManager.h"
#include "corvane/lib/applet/otdr/OtdrModel.h"
#include "corvane/lib/applet/otdr/ProxySelectionModel.h"
#include "corvane/lib/applet/otdr/RangeListModel.h"
#include "corvane/lib/applet/otdr/TrendFilterTraceProcessor.h"
#include "corvane/lib/core/SystemPath.h"
#include "corvane/lib/core/serializer/SerializerFactoryManager.h"
#include "corvane/lib/trace/EventQualifier.h"
#include "corvane/lib/trace/EventTable.h"
#include "corvane/lib/trace/Trace.h"
#include "corvane/lib/trace/TraceAnalyzer.h"
#include "corvane/lib/trace/TraceEvent.h"
#include "corvane/lib/trace/TraceFileManager.h"
#include "corvane/lib/trace/TraceFileNameGenerator.h"
#include "corvane/lib/trace/TraceHeader.h"
#include "corvane/lib/trace/TraceListModel.h"
#include "stand-ins/sim/SimOtdrModule.h"
#include "corvane/lib/device/otdr/AbstractOtdrDevice.h"
#include "tessary/lib/platform/Platform.h"

#include "FakeOtdrApplet.h"
#include "SimulatedOtdrPlatform.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>

#include <cmath>
#include <memory>

using namespace Corvane;

// Runs complete measurements through a real applet and device plug-in, with only the module
// simulated. The bus and platform are set up once and shared, while each test sets a scenario on
// the module and then calls buildApplet() for a fresh applet and analyzer, which cleanup()
// destroys. start() returns before the work is done, so tests wait for a signal or for isRunning()
// to turn false. A finished trace passes through the optional trend filter and the analysis to the
// list and the auto-saved file. Tests that loosen the fibre put the connected scenario back at
// their end.
class TestOtdrAppletScan : public QObject
{
    Q_OBJECT

private:
    // Members are destroyed in reverse order, so the bus, declared first, outlasts the platform
    // and the applet that work over it.
    Tessary::Test::SimBus m_bus;
    OtdrTest::SimulatedOtdrPlatform m_platform;
    std::unique_ptr<TraceAnalyzer> m_analyzer;
    // The applet gets only the address of this processor and of the analyzer above; both are
    // declared before the applet, so they outlive it.
    TrendFilterTraceProcessor m_processor;
    std::unique_ptr<OtdrApplet> m_applet;
    RecordingUi* m_ui = nullptr;
    std::unique_ptr<DebugCapture> m_debug;
    // Numbers the settings files, otdrapplet-1.settings, otdrapplet-2.settings and so on, so that
    // no test in a run shares stored choices with another.
    int m_case = 0;

    // The applet as its builder makes it, installed on the platform's devices.
    void buildApplet()
    {
        Settings settings(QDir::current().filePath(QStringLiteral("otdrapplet-%1.settings").arg(++m_case)));
        // Has to be written before createAnalyzer() is called, since these settings are all that
        // the loader is given to find its plug-in.
        settings.setValue(QStringLiteral("analysisPlugin"), QStringLiteral("libotdranalysis.so"));
        m_applet.reset(new OtdrApplet(settings));
        m_ui = new RecordingUi(m_applet.get());
        TraceFileManager* files = m_applet->fileManager();
        files->setAutoSaveGenerator(AutoSaveGeneratorFactory().create(files));
        m_applet->setScannerManager(new OtdrAppletScannerManager);
        m_analyzer.reset(OtdrAnalysisPluginLoader::createAnalyzer(settings));
        QVERIFY(m_analyzer);
        m_applet->setAnalyzer(m_analyzer.get());
        m_applet->setPostProcessor(&m_processor);
        m_applet->setEventQualifier(new EventQualifier(m_applet.get()));
        m_applet->setScanMode(OtdrApplet::ManualScan);
        m_applet->setAnalysisEnabled(true);
        m_applet->setProcessingEnabled(true);
        // Comes after the scanner manager, analyzer, processor and qualifier are in place; from
        // here the applet must be ready and have a device.
        m_applet->install();
        QCOMPARE(m_applet->state(), int(AbstractOtdrApplet::Ready));
        QVERIFY(m_applet->device());

        Fiber fiber(Singlemode);
        // The index of refraction turns travel time into distance, so it is set for the same 1310
        // nm that is measured; the position of the fibre end depends on it.
        fiber.setIor(1310, 1.4682f);
        m_applet->setFiber(fiber);
        m_applet->setWavelength(1310);
        m_applet->setPulseWidth(100);
        m_applet->setRange(50);
        // The resolutions on offer depend on pulse width and range, so they are asked for with the
        // pair just chosen, and the first is taken instead of a fixed number.
        const QList<float> resolutions = m_applet->resolutions(100, 50);
        QVERIFY(!resolutions.isEmpty());
        m_applet->setResolution(resolutions.first());
        m_applet->setDuration(4);
        m_applet->setAutoSaveEnabled(true);
        // A system path: the file manager puts the system root in front.
        files->setAutoSaveDirectory(QStringLiteral("/media/mmc/data"));
        // With 50 km, 100 ns and 4 s this gives 50km/100ns/4s/trace_50km_100ns_4s.sor, the path
        // that the saved file is looked for under.
        files->setAutoSaveTemplate(QStringLiteral("<range>/<pw>/<duration>/trace_<range>_<pw>_<duration>.sor"));
        // Drops what the set-up itself reported, so that the states a test reads begin with its
        // own start().
        m_ui->events.clear();
    }

    Sim::OtdrScenario scenario(bool connected) const
    {
        Sim::OtdrScenario s = Sim::OtdrScenario::demo();
        s.connected = connected;
        // The tests run at this time scale, except aSlowPreparationStillStarts(), which raises it
        // to 2 to slow the module down.
        s.timeScale = 0;
        return s;
    }

private slots:
    void initTestCase()
    {
        // A skip here, or below for a bus that does not start, skips all the tests instead of
        // failing them, since the platform cannot be simulated without these.
        if (QStandardPaths::findExecutable(QStringLiteral("sh")).isEmpty())
            QSKIP("no sh on the search path to run the loader commands");
        if (!m_bus.start())
            QSKIP(qPrintable(m_bus.error()));
        // Started before the platform is installed and kept until cleanupTestCase();
        // oneTestToTheSavedFile() searches the captured lines for the event dump.
        m_debug.reset(new DebugCapture);
        SerializerFactoryManager::setApplicationRegistryLookup(&sorRegistry);
        // install() reports failure as text, so an empty string means success and anything else
        // becomes the failure message.
        const QString failure = m_platform.install(scenario(true), QStringLiteral(ANALYSIS_PLUGIN));
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QCOMPARE(m_platform.platform()->devices().first()->address(), 0);
    }
    void cleanupTestCase()
    {
        m_platform.uninstall();
        SerializerFactoryManager::setApplicationRegistryLookup(nullptr);
        m_debug.reset();
    }
    void cleanup()
    {
        // The applet goes first because it still holds a plain pointer to the analyzer.
        m_applet.reset();
        m_analyzer.reset();
    }

    void oneTestToTheSavedFile_data()
    {
        QTest::addColumn<bool>("processing");
        QTest::addColumn<QStringList>("states");
        // Each entry ends in the new state and the one before it, so the entries form a chain:
        // after 3,2 comes 4,3. With the trend filter on, the chain passes through state 8.
        QTest::newRow("trend-filtered and analysed")
            << true << QStringList{"1007 2,1", "1007 3,2", "1007 4,3", "1007 8,4", "1007 9,8", "1007 5,9"};
        // Without the filter state 8 is left out, and 4 leads straight to 9.
        QTest::newRow("analysed") << false << QStringList{"1007 2,1", "1007 3,2", "1007 4,3", "1007 9,4", "1007 5,9"};
    }
    void oneTestToTheSavedFile()
    {
        QFETCH(bool, processing);
        // Files of an earlier run are removed, so that the file found at the end can only come
        // from this scan.
        QDir(systemPath(QStringLiteral("/media/mmc/data"))).removeRecursively();
        m_platform.module()->setScenario(scenario(true));
        buildApplet();
        // buildApplet() switches processing on, so the choice of the data row has to be applied
        // after it.
        m_applet->setProcessingEnabled(processing);
        // The signature is matched as text, so the type must be written with its namespace, as the
        // signal declares it.
        QSignalSpy updates(m_applet.get(), SIGNAL(scanUpdated(Corvane::Trace*,int,int)));
        QSignalSpy finished(m_applet.get(), SIGNAL(scanFinished(Corvane::Trace*)));
        DebugCapture::lines().clear();

        m_applet->start();
        // Waiting for the applet to stop as well lets a failed scan end the wait at once instead
        // of using up the full minute; the next check then shows its error.
        QTRY_VERIFY_WITH_TIMEOUT(finished.count() == 1 || !m_applet->isRunning(), 60000);
        QCOMPARE(m_applet->errorMessage(), QString());
        QTEST(m_ui->states(), "states");
        QCOMPARE(finished.count(), 1);
        QCOMPARE(updates.count(), 1);
        Trace* trace = finished.first().at(0).value<Trace*>();
        QVERIFY(trace);
        QCOMPARE(m_applet->traces()->size(), 1);
        QCOMPARE(m_applet->traces()->at(0), trace);

        // The dump names every event, the last included.
        const EventTable* events = trace->eventTable();
        QVERIFY(events->size() >= 2);
        // value(0) gives an empty string when no such line was captured, so a missing dump fails
        // the count below instead of reading past the list.
        const QString dump = DebugCapture::lines().filter(QStringLiteral("IN OTDRAPPLET FINISH")).value(0);
        QCOMPARE(dump.count(QStringLiteral("i/type/placement/start/peak/end ")), events->size());
        // Events are numbered from 0, so with two events the last is 1. The trailing space keeps 1
        // from matching 10.
        QVERIFY(dump.contains(QStringLiteral("i/type/placement/start/peak/end %1 ").arg(events->size() - 1)));

        // Saved under the template, and read back equal.
        const QString path = systemPath(QStringLiteral("/media/mmc/data/50km/100ns/4s/trace_50km_100ns_4s.sor"));
        QVERIFY2(QFileInfo::exists(path), qPrintable(m_applet->fileManager()->filePathOf(trace)));
        QCOMPARE(m_applet->fileManager()->filePathOf(trace), path);
        // A second file manager, apart from the applet's, reads the file, so the values compared
        // below come from the disk and not from the trace in memory.
        TraceFileManager reader;
        reader.setSerializerFactories(sorRegistry());
        Trace* reread = reader.open(path);
        QVERIFY(reread);
        QCOMPARE(reread->size(), trace->size());
        QCOMPARE(reread->header()->wavelength(), 1310);
        QCOMPARE(reread->header()->pulseWidth(), 100);
        QCOMPARE(reread->eventTable()->size(), events->size());
        // The header names the instrument and the module that measured, in
        // the trace and in its file.
        using Identity = OtdrTest::SimulatedOtdrPlatform;
        // Both traces are held against the same constants, which tells an identity never written
        // to the header from one lost in saving.
        for (const Trace* measured : {static_cast<const Trace*>(trace), static_cast<const Trace*>(reread)}) {
            const TraceHeader* header = measured->header();
            QCOMPARE(header->manufacturer(), Identity::Manufacturer);
            QCOMPARE(header->mainframeModel(), Identity::MainframeModel);
            QCOMPARE(header->mainframeSerial(), Identity::MainframeSerial);
            QCOMPARE(header->moduleModel(), Identity::ModuleModel);
            QCOMPARE(header->moduleSerial(), Identity::ModuleSerial);
            QCOMPARE(header->deviceNotes(), Identity::ModuleDescription);
        }
        // Every 97th point is compared, with a small tolerance for rounding in the file. The sizes
        // were found equal above, so the index is valid in both traces.
        for (int i = 0; i < trace->size(); i += 97)
            QVERIFY2(std::abs(reread->data().at(i) - trace->data().at(i)) < 0.002f, qPrintable(QString::number(i)));

        // The end of the fibre where the scenario has it. The trend filter's
        // piecewise-linear trace of this fibre makes the analysis see further
        // events and an earlier end, so the end is checked on the trace as
        // measured.
        if (processing)
            return;
        const TraceEvent* end = events->endOfFiber();
        QVERIFY(end);
        // The length comes from the scenario that the module was given, so the check follows a
        // change there; the end may be off by 0.1 km, or 100 m.
        const double expected = scenario(true).fiber.lengthKm;
        QVERIFY2(std::abs(end->location() - expected) <= 0.1, qPrintable(QString::number(end->location())));
    }

    void acquisitionChoicesOfTheDevice()
    {
        m_platform.module()->setScenario(scenario(true));
        QDir(systemPath(QStringLiteral("/media/mmc/data"))).removeRecursively();
        buildApplet();
        StandardOtdrAppletModel model;
        model.setApplet(m_applet.get());
        model.setDistanceUnits(QStringLiteral("km"));
        QCOMPARE(model.wavelengths()->toList(), (QList<int>{1310, 1550}));
        const QList<int> pulseWidths = model.pulseWidths()->toList();
        QCOMPARE(pulseWidths.size(), 8);
        QCOMPARE(pulseWidths.first(), 10);
        QCOMPARE(pulseWidths.last(), 20000);
        PulseWidthToRangeListModel* kilometres = model.ranges();
        QVERIFY(kilometres);
        QCOMPARE(kilometres->objectName(), QStringLiteral("singlemode.ranges.km"));
        const QList<float> under100 = kilometres->toList(100);
        QVERIFY(!under100.isEmpty());
        QCOMPARE(under100.first(), 0.5f);
        QCOMPARE(under100.last(), 200.0f);

        // In feet: 5 km becomes the nearest offered 20000 ft, kept as 6.096 km.
        m_applet->setRange(5);
        model.setDistanceUnits(QStringLiteral("ft"));
        QCOMPARE(model.range().data(Qt::EditRole).toFloat(), 20000.0f);
        QCOMPARE(m_applet->range(), 6.096f);
        // A change of units on the model also reaches the trace list and the formatter for
        // auto-saved file names, so all of them show the same unit.
        QCOMPARE(m_applet->traces()->distanceUnits(), QStringLiteral("ft"));
        QCOMPARE(m_applet->fileManager()->autoSaveGenerator()->distanceFormatter()->units(), QStringLiteral("ft"));

        // A measured trace becomes current, and a selection over the OTDR
        // model of the list follows it.
        OtdrModel rows(m_applet->traces());
        // Ties the selection over the OTDR rows to the model's trace selection, so a new current
        // trace shows up here under an index of the rows model.
        ProxySelectionModel selection(&rows, model.traceSelection());
        QVERIFY(connect(m_applet->traces(), SIGNAL(rowsInserted(QModelIndex,int,int)), &model,
                        SLOT(onTraceListRowsInserted(QModelIndex,int,int))));
        // The applet takes ranges in kilometres even while feet are shown, so this is 50 km.
        m_applet->setRange(50);
        QSignalSpy finished(m_applet.get(), SIGNAL(scanFinished(Corvane::Trace*)));
        m_applet->start();
        QTRY_VERIFY_WITH_TIMEOUT(finished.count() == 1 || !m_applet->isRunning(), 60000);
        QCOMPARE(finished.count(), 1);
        Trace* trace = finished.first().at(0).value<Trace*>();
        QCOMPARE(model.currentTrace(), trace);
        QVERIFY(selection.currentIndex().isValid());
        // The selection's index belongs to the rows model and has to be mapped back before it can
        // equal one of the trace list.
        QCOMPARE(rows.mapToSource(selection.currentIndex()), m_applet->traces()->find(trace));
    }

    // A slow module: on a loose fibre the manual scan first runs all eight
    // test acquisitions, here over 2 s together. The start waits for the
    // preparation on its own terms and the scan runs.
    void aSlowPreparationStillStarts()
    {
        Sim::OtdrScenario slow = scenario(false);
        slow.timeScale = 2;
        m_platform.module()->setScenario(slow);
        buildApplet();
        QSignalSpy started(m_applet.get(), SIGNAL(scanStarted(Corvane::Trace*)));
        LogCapture log;
        QElapsedTimer preparation;
        preparation.start();
        m_applet->start();
        QTRY_VERIFY_WITH_TIMEOUT(started.count() == 1 || !m_applet->isRunning(), 60000);
        // Read straight after the wait, so that the checks below do not add to the measured time.
        const qint64 elapsed = preparation.elapsed();
        QCOMPARE(started.count(), 1);
        QVERIFY2(!log.contains(QStringLiteral("start timed out")), qPrintable(QString::number(elapsed)));
        QCOMPARE(m_applet->errorMessage(), QString());
        // Proves that the preparation really outlasted the device's start limit; with a faster
        // module the test would pass without having tried the case.
        QVERIFY2(elapsed > AbstractOtdrDevice::StartLimitMs, qPrintable(QString::number(elapsed)));
        // The trace is already listed while the scan runs, not only once it has finished.
        QCOMPARE(m_applet->traces()->size(), 1);
        // Only the start matters here, so the scan is cut short. The wait that follows lets it
        // stop before the scenario changes and cleanup() destroys the applet.
        m_applet->abort();
        QTRY_VERIFY_WITH_TIMEOUT(!m_applet->isRunning(), 60000);
        m_platform.module()->setScenario(scenario(true));
    }

    // The automatic scan on a loose fibre finds no fibre in its eight test
    // acquisitions: the start fails, and takes its trace back, so that no
    // empty trace is listed or saved afterwards.
    void aFailedStartLeavesNoTrace()
    {
        QDir(systemPath(QStringLiteral("/media/mmc/data"))).removeRecursively();
        m_platform.module()->setScenario(scenario(false));
        buildApplet();
        // Replaces the manual mode set by buildApplet(). The mode decides the outcome: on the same
        // loose fibre the manual scan of the test above does start.
        m_applet->setScanMode(OtdrApplet::AutoScan);
        m_applet->start();
        QTRY_VERIFY_WITH_TIMEOUT(!m_applet->isRunning(), 60000);
        QCOMPARE(m_applet->state(), int(AbstractOtdrApplet::Error));
        QCOMPARE(m_applet->errorMessage(), QStringLiteral("OTDR Configurtion Failed"));
        QVERIFY(m_applet->traces()->isEmpty());
        // The device must have stopped too, not only the applet, because the next test uses the
        // same one.
        QVERIFY(!m_platform.otdr()->isScanning());
        m_platform.module()->setScenario(scenario(true));
    }

    void disconnectedFiberFailsTheConnectionCheck()
    {
        m_platform.module()->setScenario(scenario(false));
        buildApplet();
        // Without this check a manual scan runs even on a loose fibre, as
        // aSlowPreparationStillStarts() shows, so the refusal expected here depends on it.
        m_applet->setConnectorCheckEnabled(true);
        m_applet->start();
        QTRY_VERIFY_WITH_TIMEOUT(!m_applet->isRunning(), 60000);
        QCOMPARE(m_applet->state(), int(AbstractOtdrApplet::Error));
        QCOMPARE(m_applet->errorMessage(), QStringLiteral("Connection Check Failed: Fiber Is Not Connected"));
        // State 2 leads to 7 and not to 3 as in a normal run, so the applet gives up before the
        // states of the measurement.
        QCOMPARE(m_ui->states(), (QStringList{"1007 2,1", "1007 7,2"}));
        m_platform.module()->setScenario(scenario(true));
    }
};

CORVANE_TEST_MAIN(TestOtdrAppletScan)
#include "tst_otdrappletscan.moc"
