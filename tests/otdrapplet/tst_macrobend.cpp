// The macrobend test of the OTDR main screen on a fake OTDR device: two
// scans at the wavelengths of the fibre mode, the fixed wavelength files,
// the threshold and results dialogs, the result codes in the data model,
// SWITCH and CLEAR, and how a test ends when a scan, a file or the threshold
// is missing or the user aborts it. The dialogs and the screen after each
// step are rendered as images.

#include "NotificationLog.h"
#include "OtdrAppletFixture.h"

#include "tessary/lib/TessaryApplication.h"
#include "tessary/lib/ui/StatusBar.h"
#include "tessary/lib/ui/TessaryUi.h"
#include "tessary/lib/ui/UiController.h"
#include "tessary/lib/ui/dialog/ItemViewDialog.h"
#include "tessary/lib/ui/dialog/filedialog/FileDialog.h"
#include "tessary/lib/ui/widget/otdr/OtdrWidget.h"
#include "tessary/plugins/otdrapplet/OtdrMainScreen.h"
#include "tessary/plugins/otdrapplet/OtdrRootScreen.h"
#include "tessary/plugins/otdrapplet/OtdrUiSharedData.h"
#include "tessary/plugins/otdrapplet/TraceCloseDialogs.h"

#include "corvane/lib/applet/otdr/MacrobendListModels.h"
#include "corvane/lib/applet/otdr/OtdrAppletDataModel.h"
#include "corvane/lib/applet/otdr/OtdrAppletModel.h"
#include "corvane/lib/core/SystemPath.h"
#include "corvane/lib/trace/EventTable.h"
#include "corvane/lib/trace/Trace.h"
#include "corvane/lib/trace/TraceEvent.h"
#include "corvane/lib/trace/TraceFileManager.h"
#include "corvane/lib/trace/TraceHeader.h"
#include "corvane/lib/trace/TraceListModel.h"
#include "corvane/lib/ui/ActionTable.h"
#include "corvane/lib/ui/NotificationPanel.h"
#include "corvane/lib/ui/NotificationShade.h"
#include "corvane/lib/ui/widget/traceview/TracePane.h"
#include "corvane/lib/ui/widget/traceview/TracePlot.h"
#include "corvane/lib/ui/widget/traceview/TraceView.h"
#include "stand-ins/tracegen/ScenarioTrace.h"

#include <QAction>
#include <QApplication>
#include <QListView>

#include <csignal>
#include <memory>
#include <sys/resource.h>

using namespace Corvane;
using Tessary::OtdrMainScreen;

namespace {

const QString DataFolder = QStringLiteral("/media/tessary/data");
const QString Underway = QStringLiteral("\nMACROBEND TESTING UNDERWAY.\n\n\n\n\n\n\nDO NOT INTERRUPT");
const QString CountsDiffer = QStringLiteral(
    "Event tables are different sizes; inspect with SWITCH, then CLEAR and try a different pulse width.");
const QString SingleModeLabel = QStringLiteral("MacroBend Test\n1310/1550nm");
const QString ClearLabel = QStringLiteral("CLEAR\nMacrobend Test");
const QString ThresholdTitle = QStringLiteral("Macrobend Thresh/dB");
const QString ResultsTitle = QStringLiteral("Macrobend Results");
const QString PastTheRangeNotice =
    QStringLiteral("Fiber Runs Past The Range: No Macrobend Results\nChoose a longer range and test again.");

/// What the fake device does with one start.
struct Scan
{
    enum Outcome { Finishes, Refused, Fails, Holds, Aborted };
    Outcome outcome = Finishes;
    /// Event losses (dB), first event first.
    QList<float> losses;
    /// The fibre goes on past the range: the last event is where the trace
    /// ends, out of the range, with no loss.
    bool pastTheRange = false;
};

using Corvane::Test::NotificationLog;

// Events of a short fibre with the given losses: the first at the start,
// the last at the end (or, past the range, where the trace ends), the
// others between.
void addEvents(Trace* trace, const QList<float>& losses, bool pastTheRange = false)
{
    const int n = losses.size();
    for (int i = 0; i < n; ++i) {
        const bool last = i > 0 && i == n - 1;
        auto* event = new TraceEvent;
        event->setLocation(n == 1 ? 0.0f : 1.8f * float(i) / float(n - 1));
        event->setType(i == 0 || (last && !pastTheRange) ? TraceEvent::Reflective : TraceEvent::Nonreflective);
        const TraceEvent::Placement end = pastTheRange ? TraceEvent::OutOfRange : TraceEvent::EndOfFiber;
        event->setPlacement(i == 0 ? TraceEvent::Initial : (last ? end : TraceEvent::Internal));
        event->setCreationMethod(TraceEvent::Automatic);
        event->setLoss(last && pastTheRange ? std::nanf("") : losses.at(i));
        event->setReflectance(event->type() == TraceEvent::Reflective ? -45.0f : std::nanf(""));
        trace->eventTable()->insert(event);
    }
}

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A trace file as an earlier test left it.
bool writeEarlierTrace(TraceFileManager* files, const QString& path, const QList<float>& losses)
{
    Tessary::Sim::FiberScenario scenario;
    scenario.lengthKm = 2.0;
    scenario.sampleSpacingM = 2.0;
    TraceFileManager writer(nullptr);
    writer.setSerializerFactories(files->serializerFactories());
    // The writer lists what it saved and owns it from then on.
    auto* trace = new Trace(&writer);
    Tessary::Sim::fillTrace(scenario, trace, false);
    addEvents(trace, losses);
    return writer.saveAs(trace, path);
}

QStringList rows(const QAbstractItemModel* model)
{
    QStringList texts;
    for (int row = 0; row < model->rowCount(); ++row)
        texts << model->index(row, 0).data().toString();
    return texts;
}

// Cancels every closing question that comes while it lives, from the
// question's own loop, and counts them.
class QuestionCanceller : public QObject
{
public:
    QuestionCanceller() { qApp->installEventFilter(this); }
    ~QuestionCanceller() override { qApp->removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* question = qobject_cast<Tessary::TraceConfirmCloseDialog*>(watched);
        if (question && event->type() == QEvent::Show) {
            ++count;
            QMetaObject::invokeMethod(question, "reject", Qt::QueuedConnection);
        }
        return false;
    }
};

} // namespace

class TestMacroBend : public QObject, private OtdrTest::OtdrAppletFixture
{
    Q_OBJECT

private:
    std::unique_ptr<NotificationLog> m_notifications;

    // The fake device's plan, one entry per start, and what it saw.
    QList<Scan> m_plan;
    int m_starts = 0;
    QList<int> m_scannedWavelengths;
    // Run when a held scan is scanning (the test is inside its waits).
    std::function<void(Trace*)> m_whileHeld;
    // Run inside the start with that index, before the scan.
    QHash<int, std::function<void()>> m_atStart;

    QAction* macroBendKey() const { return keys()->column(0).value(5); }
    QAction* switchKey() const { return keys()->column(0).value(6); }
    NotificationShade* shade() const { return ui()->controller()->notificationShade(); }
    MacrobendResultsModel* results(FiberMode mode = Singlemode) const
    {
        return (mode == Multimode ? model()->multimode() : model()->singlemode())->macrobendResults();
    }
    QString file(const QString& name) const { return systemPath(DataFolder + QLatin1Char('/') + name); }
    // The files of the listed traces, by name.
    QStringList listedFiles() const
    {
        QStringList names;
        TraceListModel* list = applet()->traces();
        for (int row = 0; row < list->size(); ++row)
            names << QFileInfo(applet()->fileManager()->filePathOf(list->at(row))).fileName();
        return names;
    }

    // How many of the listed traces the trace view draws.
    int drawnTraces() const
    {
        TracePlot* plot = main()->otdrWidget()->traceView()->plot();
        int drawn = 0;
        for (int row = 0; row < applet()->traces()->size(); ++row) {
            if (TracePane* pane = plot->paneAt(row))
                drawn += pane->isVisible() ? 1 : 0;
        }
        return drawn;
    }

    void runScan(QPointer<Trace> trace, const Scan& scan)
    {
        if (!trace)
            return;
        emit otdr()->diagnosticsFinished(true, QString());
        emit otdr()->preparingStarted(trace);
        emit otdr()->scanningStarted(trace);
        emit otdr()->updateAvailable(trace, 0, 2);
        if (scan.outcome == Scan::Holds) {
            if (m_whileHeld)
                m_whileHeld(trace);
            return;
        }
        if (scan.outcome == Scan::Fails) {
            otdr()->scanning = false;
            emit otdr()->errorOccured(6, QStringLiteral("Failed to read data from the OTDR device"));
            return;
        }
        // The fibre as each wavelength sees it: less attenuation at the
        // longer one, and the middle events' own losses.
        const int wavelength = m_scannedWavelengths.last();
        Tessary::Sim::FiberScenario scenario;
        scenario.lengthKm = 1.8;
        scenario.sampleSpacingM = 2.0;
        scenario.endReflectanceDb = -30.0;
        scenario.attenuationDbPerKm = wavelength > 1310 ? 0.19 : (wavelength < 1300 ? 2.5 : 0.33);
        for (int i = 1; i + 1 < scan.losses.size(); ++i)
            scenario.events.append({1.8 * i / (scan.losses.size() - 1), double(scan.losses.at(i))});
        Tessary::Sim::fillTrace(scenario, trace, false);
        trace->setWavelength(wavelength);
        addEvents(trace, scan.losses, scan.pastTheRange);
        // A reset mid-scan: the device ends the scan aborted, the samples so
        // far in the trace.
        if (scan.outcome == Scan::Aborted) {
            otdr()->scanning = false;
            emit otdr()->aborted(trace);
            return;
        }
        emit otdr()->updateAvailable(trace, 1, 2);
        otdr()->scanning = false;
        emit otdr()->scanningFinished(trace);
    }

    // Runs the test from its key, answering the threshold dialog by picking
    // @p pick (the row the dialog starts on when negative) and the results
    // dialog by reading it; returns the rows the results dialog listed
    // (empty when it did not come).
    QStringList runTest(int pick = -1, QString* thresholdStart = nullptr, bool cancel = false,
                        const QString& images = QString())
    {
        QStringList listed;
        ui()->answerDialogs(
            [&] {
                macroBendKey()->trigger();
                // Over a running test, the macrobend test begins from the
                // event loop once that test has ended.
                QTest::qWaitFor([this] { return !main()->isMacroBendTestRunning(); }, 30000);
                return 0;
            },
            {{ThresholdTitle,
              [&](AbstractDialog* d) {
                  auto* dialog = static_cast<Tessary::ListViewDialog*>(d);
                  if (thresholdStart)
                      *thresholdStart = dialog->view()->currentIndex().data().toString();
                  if (pick >= 0)
                      dialog->view()->setCurrentIndex(dialog->view()->model()->index(pick, 0));
                  if (!images.isEmpty())
                      Corvane::Test::renderImage(ui()->window(), images + QStringLiteral("-threshold"));
                  if (cancel)
                      dialog->reject();
                  else
                      dialog->accept();
              }},
             {ResultsTitle, [&](AbstractDialog* d) {
                  auto* dialog = static_cast<Tessary::ListViewDialog*>(d);
                  listed = rows(dialog->view()->model());
                  if (!images.isEmpty())
                      Corvane::Test::renderImage(ui()->window(), images + QStringLiteral("-results"));
                  dialog->accept();
              }}});
        return listed;
    }

    void dismissNotifications()
    {
        // The test's long notices would outlast the case.
        QTRY_VERIFY([this] {
            for (NotificationPanel* panel = shade()->newestPanel(); panel; panel = panel->previous()) {
                if (panel->state() < NotificationPanel::Displaying)
                    return false;
            }
            return true;
        }());
        for (NotificationPanel* panel = shade()->newestPanel(); panel; panel = panel->previous()) {
            if (panel->state() == NotificationPanel::Displaying)
                panel->finishDisplaying();
        }
        QTRY_VERIFY(!shade()->newestPanel());
    }

    // Renders the window while the notice @p text is displayed.
    void renderWithNotice(const QString& text, const QString& name)
    {
        QTRY_VERIFY([&] {
            for (NotificationPanel* panel = shade()->newestPanel(); panel; panel = panel->previous()) {
                if (panel->text() == text && panel->state() == NotificationPanel::Displaying)
                    return true;
            }
            return false;
        }());
        ui()->render(name);
    }

    // The soft keys of a shown result on the More page: F1 (CLEAR, the
    // MacroBend Test key once the result has ended) and F2 (SWITCH).
    static void addResultKeyRows()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("F1 (CLEAR)") << int(Qt::Key_F1);
        QTest::newRow("F2 (SWITCH)") << int(Qt::Key_F2);
    }

    // Presses the soft key reading @p label, turning the pages with "More"
    // (F6) until it shows; false when no page has it.
    bool pressSoftKeyOnItsPage(const QString& label)
    {
        for (int turn = 0; turn < 6 && !ui()->softKeys().contains(label); ++turn)
            ui()->press(Qt::Key_F6);
        return ui()->pressSoftKey(label);
    }

    // The notice with @p text while it is on screen (not yet closing).
    NotificationPanel* noticeOnScreen(const QString& text) const
    {
        for (NotificationPanel* panel = shade()->newestPanel(); panel; panel = panel->previous()) {
            if (panel->text() == text && panel->state() < NotificationPanel::ReadyToClose)
                return panel;
        }
        return nullptr;
    }

    // Whether a panel with @p text is there at all, closing ones too.
    bool noticePanel(const QString& text) const
    {
        for (NotificationPanel* panel = shade()->newestPanel(); panel; panel = panel->previous()) {
            if (panel->text() == text)
                return true;
        }
        return false;
    }

    void checkNoTestShown(bool noResults = true)
    {
        QCOMPARE(main()->macroBendStep(), 0);
        QCOMPARE(main()->indexMacroBendTrace(), 0);
        QCOMPARE(macroBendKey()->text(), SingleModeLabel);
        QVERIFY(macroBendKey()->isEnabled());
        QVERIFY(!switchKey()->isEnabled());
        if (noResults)
            QCOMPARE(results()->rowCount(), 0);
        QVERIFY(applet()->traces()->isEmpty());
    }

private slots:
    void initTestCase()
    {
        OtdrTest::OtdrAppletOptions options;
        options.systemPlugin = QStringLiteral(SCREENAPPLET_SYSTEM);
        // The instrument's look, as the system applet gives it.
        options.styleSheet = QStringLiteral(SHIPPED_STYLE_SHEET);
        // The wavelength files have fixed paths of their own: no storage places.
        options.places = OtdrTest::Places::Default;
        options.distanceUnits = QStringLiteral("km");
        options.serializers = &sorRegistry;
        options.fiberModes = {Singlemode, Multimode};
        options.realScanners = true;
        for (const char* mode : {"singlemode", "multimode"}) {
            const QString prefix = QLatin1String(mode) + QLatin1Char('/');
            options.uiSettings.insert(prefix + QStringLiteral("durations"), QStringList({"10", "30", "60"}));
            options.uiSettings.insert(prefix + QStringLiteral("macrobends"), QStringList({"0.1", "0.2", "0.5"}));
            options.appletSettings.insert(prefix + QStringLiteral("wavelength"),
                                          QLatin1String(mode) == QLatin1String("multimode") ? 850 : 1310);
            options.appletSettings.insert(prefix + QStringLiteral("pulseWidth"), 10);
            options.appletSettings.insert(prefix + QStringLiteral("range"), 1.0);
            options.appletSettings.insert(prefix + QStringLiteral("duration"), 30.0);
        }
        options.setUpDevice = [this](FakeOtdr* device) {
            device->pulseWidthList = {10, 30};
            // As the device does: the diagnostics begin inside start(), the
            // rest of the scan comes from the event loop.
            device->onStart = [this](Trace* trace) {
                const int index = m_starts++;
                const Scan scan = m_plan.value(index);
                m_scannedWavelengths << applet()->wavelength();
                if (m_atStart.contains(index))
                    m_atStart.value(index)();
                otdr()->startResult = scan.outcome != Scan::Refused;
                if (scan.outcome == Scan::Refused)
                    return;
                otdr()->scanning = true;
                emit otdr()->diagnosticsStarted();
                const QPointer<Trace> guarded(trace);
                QTimer::singleShot(0, otdr(), [this, guarded, scan] { runScan(guarded, scan); });
            };
        };
        const QString failure = install(options);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY(main()->isInstalled());
        applet()->setAnalysisEnabled(false);
        applet()->setProcessingEnabled(false);
        QCOMPARE(applet()->state(), int(AbstractOtdrApplet::Ready));

        shade()->setAnimationDuration(1);
        shade()->setDisplayDuration(20);
        m_notifications = std::make_unique<NotificationLog>(shade());
    }

    void cleanupTestCase()
    {
        m_notifications.reset();
        uninstall();
    }

    void init()
    {
        QVERIFY(main()->showScreen());
        QCoreApplication::processEvents();
        applet()->makeReady();
        applet()->setRealtime(false);
        applet()->setScanMode(OtdrApplet::ManualScan);
        applet()->setAutoSaveEnabled(false);
        applet()->fileManager()->setAutoSaveDirectory(QStringLiteral("/media/mmc/data/auto/"));
        applet()->fileManager()->setAutoSaveTemplate(QStringLiteral("edited.sor"));
        QVERIFY(QDir(systemPath(QStringLiteral("/media/mmc/data/auto"))).removeRecursively());
        root()->sharedData()->setClosingConfirmed(false);
        applet()->traces()->clear();
        applet()->setFiberMode(Singlemode);
        QCOMPARE(applet()->fiberMode(), Singlemode);
        applet()->setWavelength(1310);
        // A result still shown is cleared by its key.
        if (main()->macroBendStep() > 0) {
            macroBendKey()->setEnabled(true);
            macroBendKey()->trigger();
        }
        for (StandardOtdrAppletDataModel* data : {model()->singlemode(), model()->multimode()}) {
            data->macrobends()->setMacrobends({0.1f, 0.2f, 0.5f});
            data->macrobendResults()->setMacrobendResults({});
        }
        model()->setMacrobend(model()->current()->macrobends()->index(1, 0));
        QVERIFY(QDir(systemPath(DataFolder)).removeRecursively() || !QFileInfo::exists(systemPath(DataFolder)));
        QFile::remove(systemPath(DataFolder));
        // The storage place the results go to is there: a save never makes
        // a place's own folder.
        QVERIFY(QDir().mkpath(QFileInfo(systemPath(DataFolder)).path()));
        m_plan.clear();
        m_starts = 0;
        m_scannedWavelengths.clear();
        m_whileHeld = nullptr;
        otdr()->onQuit = nullptr;
        m_atStart.clear();
        otdr()->commands.clear();
        otdr()->scanning = false;
        otdr()->startResult = true;
        main()->otdrWidget()->activateMeasurements();
        main()->scrollMenuToPage(0);
        dismissNotifications();
        m_notifications->texts.clear();
        checkNoTestShown();
    }

    // --- A completed test ------------------------------------------------------

    void keysOfTheFibreMode()
    {
        QCOMPARE(macroBendKey()->text(), SingleModeLabel);
        QCOMPARE(switchKey()->text(), QStringLiteral("SWITCH\nDual|1310|1550"));
        QVERIFY(macroBendKey()->isEnabled());
        QVERIFY(!switchKey()->isEnabled());
        // The bar shows page 0 on two pages: the test's keys on the second.
        ui()->press(Qt::Key_F6);
        QCOMPARE(ui()->softKeys().mid(0, 2), QStringList({SingleModeLabel, "SWITCH\nDual|1310|1550"}));
        ui()->render(QStringLiteral("keys"));
    }

    void codesOfACompletedTest_data()
    {
        QTest::addColumn<QList<float>>("first");
        QTest::addColumn<QList<float>>("second");
        QTest::addColumn<int>("pick");
        QTest::addColumn<QList<float>>("codes");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("one event each") << QList<float>{0.4f} << QList<float>{0.9f} << -1 << QList<float>{1234.0f}
                                        << QStringList{"Event 1 Start"};
        QTest::newRow("two events") << QList<float>{0.4f, 0.1f} << QList<float>{0.9f, 0.8f} << -1
                                    << QList<float>{1234.0f, 1235.0f}
                                    << QStringList{"Event 1 Start", "Event End of Fiber"};
        QTest::newRow("bend over the threshold")
            << QList<float>{0.2f, 0.30f, 0.1f} << QList<float>{0.2f, 0.95f, 0.1f} << -1
            << QList<float>{1234.0f, 200.65f, 1235.0f}
            << QStringList{"Event 1 Start", "At Event 2 loss  > thresh by 0.150 dB (BEND)", "Event End of Fiber"};
        QTest::newRow("under the threshold")
            << QList<float>{0.2f, 0.30f, 0.1f} << QList<float>{0.2f, 0.50f, 0.1f} << -1
            << QList<float>{1234.0f, 200.0f, 1235.0f}
            << QStringList{"Event 1 Start", "At Event 2 loss < thresh (no bend)", "Event End of Fiber"};
        QTest::newRow("difference equal to the threshold")
            << QList<float>{0.2f, 0.30f, 0.1f} << QList<float>{0.2f, 0.80f, 0.1f} << -1
            << QList<float>{1234.0f, 200.5f, 1235.0f}
            << QStringList{"Event 1 Start", "At Event 2 loss  > thresh by 0.000 dB (BEND)", "Event End of Fiber"};
        QTest::newRow("threshold picked by the user")
            << QList<float>{0.2f, 0.30f, 0.2f, 0.1f} << QList<float>{0.2f, 0.50f, 0.35f, 0.1f} << 1
            << QList<float>{1234.0f, 200.2f, 300.0f, 1235.0f}
            << QStringList{"Event 1 Start", "At Event 2 loss  > thresh by 0.000 dB (BEND)",
                           "At Event 3 loss < thresh (no bend)", "Event End of Fiber"};
    }

    void codesOfACompletedTest()
    {
        QFETCH(QList<float>, first);
        QFETCH(QList<float>, second);
        QFETCH(int, pick);
        QFETCH(QList<float>, codes);
        // The folder of the files is made when missing.
        QVERIFY(!QFileInfo::exists(systemPath(DataFolder)));
        m_plan = {{Scan::Finishes, first}, {Scan::Finishes, second}};
        QString thresholdStart;
        const bool images = QTest::currentDataTag() == QByteArray("bend over the threshold");
        const QStringList listed = runTest(pick, &thresholdStart, false, images ? QStringLiteral("bend") : QString());

        QCOMPARE(m_scannedWavelengths, QList<int>({1310, 1550}));
        // The third threshold is offered first, whatever was stored.
        QCOMPARE(thresholdStart, model()->current()->macrobends()->index(2, 0).data().toString());
        if (pick >= 0)
            QCOMPARE(model()->macrobend().row(), pick);
        QCOMPARE(results()->toList().size(), codes.size());
        for (int i = 0; i < codes.size(); ++i)
            QVERIFY2(qAbs(results()->toList().at(i) - codes.at(i)) < 1e-3f,
                     qPrintable(QStringLiteral("%1: %2").arg(i).arg(double(results()->toList().at(i)))));
        QTEST(listed, "texts");
        QCOMPARE(rows(results()), listed);
        QCOMPARE(results(Multimode)->rowCount(), 0);

        // Both traces shown from their files; the key now clears.
        QVERIFY(QFileInfo(file(QStringLiteral("1310X.sor"))).isFile());
        QVERIFY(QFileInfo(file(QStringLiteral("1550X.sor"))).isFile());
        QCOMPARE(listedFiles(), QStringList({"1310X.sor", "1550X.sor"}));
        QCOMPARE(drawnTraces(), 2);
        QCOMPARE(main()->macroBendStep(), 1);
        QCOMPARE(main()->indexMacroBendTrace(), 0);
        QCOMPARE(macroBendKey()->text(), ClearLabel);
        QVERIFY(macroBendKey()->isEnabled());
        QVERIFY(switchKey()->isEnabled());
        QVERIFY(m_notifications->texts.contains(Underway));
        if (images)
            ui()->render(QStringLiteral("bend-bothTraces"));
    }

    void switchCyclesThenClearEnds()
    {
        m_plan = {{Scan::Finishes, {0.2f, 0.3f, 0.1f}}, {Scan::Finishes, {0.2f, 0.9f, 0.1f}}};
        runTest();
        QCOMPARE(listedFiles(), QStringList({"1310X.sor", "1550X.sor"}));
        const bool eventTable = main()->otdrWidget()->isEventTableViewActive();

        // The soft keys as the user presses them: "More", then SWITCH.
        ui()->press(Qt::Key_F6);
        QStringList shown;
        QList<int> drawn;
        for (const char* image : {"switchFirst", "switchSecond", "switchBoth"}) {
            ui()->press(Qt::Key_F2);
            shown << listedFiles().join(QLatin1Char('+'));
            drawn << drawnTraces();
            QCOMPARE(macroBendKey()->text(), ClearLabel);
            QVERIFY(macroBendKey()->isEnabled());
            // The pane shown stays.
            QCOMPARE(main()->otdrWidget()->isEventTableViewActive(), eventTable);
            ui()->render(QLatin1String(image));
        }
        QCOMPARE(shown, QStringList({"1310X.sor", "1550X.sor", "1310X.sor+1550X.sor"}));
        // "Dual" draws both traces.
        QCOMPARE(drawn, QList<int>({1, 1, 2}));

        ui()->press(Qt::Key_F1);
        // The codes of the last test stay readable until the next one.
        checkNoTestShown(false);
        QCOMPARE(results()->rowCount(), 3);
        ui()->render(QStringLiteral("cleared"));
    }

    // The notice asks not to interrupt the run; once the run is over it
    // closes, so the home key shows the home screen without it on top.
    void noticeGoesWithTheRun()
    {
        m_plan = {{Scan::Finishes, {0.2f, 0.3f, 0.1f}}, {Scan::Finishes, {0.2f, 0.9f, 0.1f}}};
        runTest();
        QVERIFY(m_notifications->texts.contains(Underway));
        const auto noticeStays = [this] {
            for (NotificationPanel* panel = shade()->newestPanel(); panel; panel = panel->previous()) {
                if (panel->text() == Underway && panel->state() < NotificationPanel::ReadyToClose)
                    return true;
            }
            return false;
        };
        QTRY_VERIFY(!noticeStays());
        ui()->press(Qt::Key_F12);
        QTRY_VERIFY(ui()->stackPaths().last() != main()->path());
        QTRY_VERIFY(!shade()->newestPanel());
        ui()->render(QStringLiteral("home-after-test"));
        QVERIFY(main()->showScreen());
    }

    // The notice asks not to interrupt the scans: it goes once they are
    // over, so the threshold and the results dialogs do not stand over it
    // with the notice cut off at their edges.
    void noticeGoesWhenTheScansEnd()
    {
        m_plan = {{Scan::Finishes, {0.2f, 0.3f, 0.1f}}, {Scan::Finishes, {0.2f, 0.9f, 0.1f}}};
        QStringList onScreen;
        const auto look = [&](const QString& image) {
            if (noticeOnScreen(Underway))
                onScreen << image;
            // The image once the closing panel has gone.
            if (QTest::qWaitFor([&] { return !noticePanel(Underway); }, 5000))
                Corvane::Test::renderImage(ui()->window(), image);
        };
        ui()->answerDialogs(
            [&] {
                macroBendKey()->trigger();
                return 0;
            },
            {{ThresholdTitle,
              [&](AbstractDialog* dialog) {
                  look(QStringLiteral("threshold-without-notice"));
                  dialog->accept();
              }},
             {ResultsTitle, [&](AbstractDialog* dialog) {
                  look(QStringLiteral("results-without-notice"));
                  dialog->accept();
              }}});
        QCOMPARE(ui()->answeredSteps(), 2);
        // It was there while the scans ran.
        QVERIFY(m_notifications->texts.contains(Underway));
        QVERIFY2(onScreen.isEmpty(), qPrintable(QStringLiteral("the notice stayed under: ") + onScreen.join(", ")));
        QCOMPARE(results()->rowCount(), 3);
    }

    void viewFitsKeepTheShownTraceInItsFile()
    {
        m_plan = {{Scan::Finishes, {0.2f, 0.3f, 0.1f}}, {Scan::Finishes, {0.2f, 0.9f, 0.1f}}};
        runTest();
        TraceFileManager* files = applet()->fileManager();
        Trace* shown = model()->currentTrace();
        QVERIFY(shown);
        const QString path = files->filePathOf(shown);
        QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("1550X.sor"));
        shown->header()->setComment(QStringLiteral("span 7"));
        QVERIFY(files->isModified(shown));
        main()->fitInView(model()->traceSelection()->currentIndex());
        QVERIFY(!files->isModified(shown));
        TraceFileManager reader(nullptr);
        reader.setSerializerFactories(files->serializerFactories());
        Trace* back = reader.open(path);
        QVERIFY(back);
        QCOMPARE(back->header()->comment(), QStringLiteral("span 7"));

        // Without a test shown a fit writes nothing.
        macroBendKey()->trigger();
        QVERIFY(files->open(path));
        shown = model()->currentTrace();
        shown->header()->setComment(QStringLiteral("span 8"));
        main()->fitInView(model()->traceSelection()->currentIndex());
        QVERIFY(files->isModified(shown));
        applet()->traces()->clear();
    }

    void unequalEventCounts()
    {
        m_plan = {{Scan::Finishes, {0.2f, 0.3f, 0.1f}}, {Scan::Finishes, {0.2f, 0.3f, 0.4f, 0.1f}}};
        const QStringList listed = runTest();
        QCOMPARE(ui()->answeredSteps(), 1);
        QVERIFY(listed.isEmpty());
        QVERIFY2(m_notifications->texts.contains(CountsDiffer), qPrintable(m_notifications->texts.join('|')));
        QCOMPARE(results()->rowCount(), 0);
        // Both stay for inspection; the key waits for the first SWITCH.
        QCOMPARE(listedFiles(), QStringList({"1310X.sor", "1550X.sor"}));
        QCOMPARE(drawnTraces(), 2);
        QCOMPARE(main()->macroBendStep(), 1);
        QCOMPARE(macroBendKey()->text(), ClearLabel);
        QVERIFY(!macroBendKey()->isEnabled());
        QVERIFY(switchKey()->isEnabled());
        renderWithNotice(CountsDiffer, QStringLiteral("eventCountsDiffer"));

        switchKey()->trigger();
        QVERIFY(macroBendKey()->isEnabled());
        QCOMPARE(listedFiles(), QStringList({"1550X.sor"}));
        macroBendKey()->trigger();
        checkNoTestShown();
    }

    // A trace whose fibre runs past the range ends where the range ends, not
    // at the fibre's end, and a bend beyond the range was never measured:
    // nothing is compared (no threshold asked for, no codes, none of an
    // earlier test left), the user is told why until acting on it, and both
    // traces stay to be looked at with SWITCH until CLEAR.
    void aFibrePastTheRangeIsNotCompared_data()
    {
        QTest::addColumn<bool>("firstPast");
        QTest::addColumn<bool>("secondPast");
        QTest::newRow("both traces") << true << true;
        QTest::newRow("the first trace") << true << false;
        QTest::newRow("the second trace") << false << true;
    }

    void aFibrePastTheRangeIsNotCompared()
    {
        QFETCH(bool, firstPast);
        QFETCH(bool, secondPast);
        results()->setMacrobendResults({1234.0f, 200.7f, 1235.0f}, 0.5f);
        Scan first{Scan::Finishes, {0.2f, 0.3f, 0.1f}};
        first.pastTheRange = firstPast;
        Scan second{Scan::Finishes, {0.2f, 0.9f, 0.1f}};
        second.pastTheRange = secondPast;
        m_plan = {first, second};
        const QStringList listed = runTest();

        QCOMPARE(m_scannedWavelengths, QList<int>({1310, 1550}));
        QVERIFY2(ui()->answeredSteps() == 0 && listed.isEmpty(),
                 qPrintable(QStringLiteral("compared: ") + listed.join(" / ")));
        QCOMPARE(results()->rowCount(), 0);
        QPointer<NotificationPanel> notice;
        QTRY_VERIFY2(notice = noticeOnScreen(PastTheRangeNotice), qPrintable(m_notifications->texts.join('|')));
        QVERIFY2(notice->duration() > 30000, qPrintable(QString::number(notice->duration())));
        QCOMPARE(listedFiles(), QStringList({"1310X.sor", "1550X.sor"}));
        QCOMPARE(drawnTraces(), 2);
        QCOMPARE(main()->macroBendStep(), 1);
        QCOMPARE(macroBendKey()->text(), ClearLabel);
        QVERIFY(macroBendKey()->isEnabled());
        QVERIFY(switchKey()->isEnabled());
        // The status line tells of the trace shown (the second).
        QTRY_COMPARE(ui()->statusBar()->currentMessage(),
                     secondPast ? QStringLiteral("Fiber Runs Past The Range") : QStringLiteral("Press Test To Start"));
        if (firstPast && secondPast) {
            QTRY_VERIFY(notice && notice->state() == NotificationPanel::Displaying);
            ui()->render(QStringLiteral("past-the-range"));
        }

        // SWITCH: the user acts; the notice goes, the next trace shows.
        ui()->press(Qt::Key_F6);
        ui()->press(Qt::Key_F2);
        QTRY_VERIFY(!noticeOnScreen(PastTheRangeNotice));
        QCOMPARE(listedFiles(), QStringList({"1550X.sor"}));
        ui()->press(Qt::Key_F1);
        checkNoTestShown();
        QTRY_COMPARE(ui()->statusBar()->currentMessage(), QStringLiteral("Press Test To Start"));
    }

    // Remove Event and Edit Event act on the current event row: once CLEAR
    // has emptied the list there is none, and both keys are off.
    void removeAndEditNeedAnEventRow()
    {
        m_plan = {{Scan::Finishes, {0.2f, 0.3f, 0.1f}}, {Scan::Finishes, {0.2f, 0.9f, 0.1f}}};
        runTest();
        QVERIFY(main()->otdrWidget()->isEventTableViewActive());
        QAction* remove = keys()->action(QStringLiteral("Remove Event"), 1);
        QAction* edit = keys()->action(QStringLiteral("Edit Event"), 1);
        QVERIFY(remove && edit);
        QVERIFY(main()->otdrWidget()->currentEventIndex().isValid());
        QVERIFY(remove->isEnabled());
        QVERIFY(edit->isEnabled());

        QVERIFY(pressSoftKeyOnItsPage(ClearLabel));
        checkNoTestShown(false);
        QVERIFY(main()->otdrWidget()->isEventTableViewActive());
        QVERIFY(!main()->otdrWidget()->currentEventIndex().isValid());
        QVERIFY2(!remove->isEnabled(), "Remove Event stays on without an event");
        QVERIFY2(!edit->isEnabled(), "Edit Event stays on without an event");
        QVERIFY(pressSoftKeyOnItsPage(QStringLiteral("Remove Event")));
        QVERIFY(!ui()->topDialog());
        // The screen once the test's notice has closed.
        QTRY_VERIFY(!noticePanel(Underway));
        ui()->render(QStringLiteral("cleared-event-keys"));
    }

    // With auto-save on, the user's edit of a trace of the result shown is
    // kept in a file of its own when the trace goes (Test, CLEAR, SWITCH):
    // the wavelength files keep what the test measured, byte for byte.
    void anEditGoesToAFileOfItsOwn_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("Test") << QString();
        QTest::newRow("CLEAR") << ClearLabel;
        QTest::newRow("SWITCH") << QStringLiteral("SWITCH\nDual|1310|1550");
    }

    void anEditGoesToAFileOfItsOwn()
    {
        QFETCH(QString, key);
        m_plan = {{Scan::Finishes, {0.2f, 0.3f, 0.1f}}, {Scan::Finishes, {0.2f, 0.9f, 0.1f}},
                  {Scan::Finishes, {0.2f, 0.4f, 0.1f}}};
        runTest();
        const QByteArray first = bytesOf(file(QStringLiteral("1310X.sor")));
        const QByteArray second = bytesOf(file(QStringLiteral("1550X.sor")));
        QVERIFY(!first.isEmpty() && !second.isEmpty());
        TraceFileManager* files = applet()->fileManager();
        // Auto-save writes into the card's data folder.
        QVERIFY(QDir().mkpath(systemPath(QStringLiteral("/media/mmc/data"))));
        applet()->setAutoSaveEnabled(true);
        const QString edited = systemPath(QStringLiteral("/media/mmc/data/auto/edited.sor"));

        // The shown trace (the second) loses its first event by the keys.
        Trace* shown = model()->currentTrace();
        QVERIFY(shown);
        QCOMPARE(QFileInfo(files->filePathOf(shown)).fileName(), QStringLiteral("1550X.sor"));
        QVERIFY(pressSoftKeyOnItsPage(QStringLiteral("Remove Event")));
        QCOMPARE(shown->eventTable()->size(), 2);
        QVERIFY(files->isModified(shown));

        main()->scrollMenuToPage(0);
        if (key.isEmpty()) {
            ui()->press(Qt::Key_F13);
            QTRY_VERIFY(m_starts == 3 && !applet()->isRunning() && applet()->state() == AbstractOtdrApplet::Ready);
        } else {
            QVERIFY(pressSoftKeyOnItsPage(key));
        }
        QVERIFY(!ui()->topDialog());
        QVERIFY2(bytesOf(file(QStringLiteral("1310X.sor"))) == first, "the first wavelength file was written");
        QVERIFY2(bytesOf(file(QStringLiteral("1550X.sor"))) == second, "the edit went into the wavelength file");
        // The edit is kept.
        TraceFileManager reader(nullptr);
        reader.setSerializerFactories(files->serializerFactories());
        Trace* back = reader.open(edited);
        QVERIFY2(back, qPrintable(edited));
        QCOMPARE(back->eventTable()->size(), 2);
    }

    void multimodeFiles()
    {
        // A single-mode test first: its SWITCH keeps to its own files.
        m_plan = {{Scan::Finishes, {0.2f, 0.3f, 0.1f}}, {Scan::Finishes, {0.2f, 0.9f, 0.1f}},
                  {Scan::Finishes, {0.3f, 0.3f, 0.2f}}, {Scan::Finishes, {0.3f, 1.1f, 0.2f}}};
        runTest();
        QCOMPARE(results()->rowCount(), 3);
        applet()->traces()->clear();
        applet()->setFiberMode(Multimode);
        QCOMPARE(applet()->fiberMode(), Multimode);
        switchKey()->trigger();
        QCOMPARE(listedFiles(), QStringList({"1310X.sor"}));
        macroBendKey()->trigger();
        QCOMPARE(main()->macroBendStep(), 0);

        // A pane switch relabels the keys for the fibre mode.
        main()->onEventTable();
        main()->onEventTable();
        QCOMPARE(macroBendKey()->text(), QStringLiteral("MacroBend Test\n850/1300nm"));
        QCOMPARE(switchKey()->text(), QStringLiteral("SWITCH\nDual|850|1300"));
        QVERIFY(macroBendKey()->isEnabled());
        runTest(-1, nullptr, false, QStringLiteral("multimode"));
        QCOMPARE(m_scannedWavelengths, QList<int>({1310, 1550, 850, 1300}));
        QVERIFY(QFileInfo(file(QStringLiteral("850X.sor"))).isFile());
        QVERIFY(QFileInfo(file(QStringLiteral("1300X.sor"))).isFile());
        QCOMPARE(listedFiles(), QStringList({"850X.sor", "1300X.sor"}));
        QCOMPARE(results(Multimode)->rowCount(), 3);
        QVERIFY(qAbs(results(Multimode)->toList().at(1) - 200.8f) < 1e-3f);
        ui()->render(QStringLiteral("multimode"));
        macroBendKey()->trigger();
        QCOMPARE(macroBendKey()->text(), QStringLiteral("MacroBend Test\n850/1300nm"));
        QVERIFY(applet()->traces()->isEmpty());
        applet()->setFiberMode(Singlemode);
    }

    // --- Tests that end without results -------------------------------------------

    void failuresEndWithoutResults_data()
    {
        QTest::addColumn<QList<int>>("outcomes");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<int>("starts");
        const int finishes = Scan::Finishes;
        QTest::newRow("first start refused") << QList<int>{Scan::Refused} << QString() << "No Trace At 1310 nm" << 1;
        QTest::newRow("second scan fails")
            << QList<int>{finishes, Scan::Fails} << QString() << "No Trace At 1550 nm" << 2;
        QTest::newRow("first scan aborted by the device")
            << QList<int>{Scan::Aborted, finishes} << QString() << "No Trace At 1310 nm" << 1;
        QTest::newRow("second scan aborted by the device")
            << QList<int>{finishes, Scan::Aborted} << QString() << "No Trace At 1550 nm" << 2;
        QTest::newRow("folder taken by a file")
            << QList<int>{finishes} << "folder is a file" << "Could Not Save /media/tessary/data/1310X.sor" << 1;
        QTest::newRow("write fails over an earlier test's files")
            << QList<int>{finishes} << "no room" << "Could Not Save /media/tessary/data/1310X.sor" << 1;
        QTest::newRow("first file lost before it is opened")
            << QList<int>{finishes, finishes} << "first file lost"
            << "Could Not Open /media/tessary/data/1310X.sor" << 2;
    }

    void failuresEndWithoutResults()
    {
        QFETCH(QList<int>, outcomes);
        QFETCH(QString, fault);
        QFETCH(int, starts);
        // An earlier test left files with results of their own.
        TraceFileManager* files = applet()->fileManager();
        if (fault != QLatin1String("folder is a file")) {
            QVERIFY(writeEarlierTrace(files, file(QStringLiteral("1310X.sor")), {0.1f, 0.2f, 0.1f}));
            QVERIFY(writeEarlierTrace(files, file(QStringLiteral("1550X.sor")), {0.1f, 1.2f, 0.1f}));
        }
        for (int outcome : qAsConst(outcomes))
            m_plan.append({Scan::Outcome(outcome), {0.2f, 0.3f, 0.1f}});

        struct rlimit previousLimit;
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &previousLimit), 0);
        auto previousHandler = SIG_DFL;
        if (fault == QLatin1String("folder is a file")) {
            QVERIFY(QDir().mkpath(QFileInfo(systemPath(DataFolder)).path()));
            QFile blocker(systemPath(DataFolder));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        } else if (fault == QLatin1String("no room")) {
            // Only a few bytes fit from the first scan on: no trace is whole.
            m_atStart.insert(0, [&] {
                previousHandler = std::signal(SIGXFSZ, SIG_IGN);
                struct rlimit limited = previousLimit;
                limited.rlim_cur = 64;
                QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
            });
        } else if (fault == QLatin1String("first file lost")) {
            m_atStart.insert(1, [&] { QVERIFY(QFile::remove(file(QStringLiteral("1310X.sor")))); });
        }
        QByteArray earlier;
        if (fault == QLatin1String("no room")) {
            QFile f(file(QStringLiteral("1310X.sor")));
            QVERIFY(f.open(QIODevice::ReadOnly));
            earlier = f.readAll();
        }

        // Long enough to be seen in the image.
        const bool image = QTest::currentDataTag() == QByteArray("first start refused");
        if (image)
            shade()->setDisplayDuration(5000);
        const QStringList listed = runTest();
        if (fault == QLatin1String("no room")) {
            setrlimit(RLIMIT_FSIZE, &previousLimit);
            std::signal(SIGXFSZ, previousHandler);
        }

        QCOMPARE(m_starts, starts);
        QCOMPARE(ui()->answeredSteps(), 0);
        QVERIFY(listed.isEmpty());
        QFETCH(QString, notice);
        // Shown after the applet's own notice when there is one.
        QTRY_VERIFY2(m_notifications->texts.contains(QStringLiteral("Macrobend Test Failed\n") + notice),
                     qPrintable(m_notifications->texts.join('|')));
        // Nothing of the earlier files is listed or compared.
        checkNoTestShown();
        if (fault == QLatin1String("no room")) {
            QFile f(file(QStringLiteral("1310X.sor")));
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), earlier);
        }
        if (image) {
            renderWithNotice(QStringLiteral("Macrobend Test Failed\n") + notice, QStringLiteral("failed"));
            shade()->setDisplayDuration(20);
        }
        if (fault == QLatin1String("folder is a file"))
            QVERIFY(QFile::remove(systemPath(DataFolder)));
    }

    void noThreshold_data()
    {
        QTest::addColumn<QList<float>>("thresholds");
        QTest::addColumn<int>("pick");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<int>("codes");
        QTest::newRow("empty list") << QList<float>{} << -1 << false << 0;
        QTest::newRow("two entries, none picked") << QList<float>{0.1f, 0.2f} << -1 << false << 0;
        QTest::newRow("two entries, none picked, cancelled") << QList<float>{0.1f, 0.2f} << -1 << true << 0;
        QTest::newRow("two entries, one picked") << QList<float>{0.1f, 0.2f} << 1 << false << 3;
    }

    void noThreshold()
    {
        QFETCH(QList<float>, thresholds);
        QFETCH(int, pick);
        QFETCH(bool, cancel);
        QFETCH(int, codes);
        model()->current()->macrobends()->setMacrobends(thresholds);
        m_plan = {{Scan::Finishes, {0.2f, 0.3f, 0.1f}}, {Scan::Finishes, {0.2f, 0.35f, 0.1f}}};
        QString thresholdStart;
        const bool image = QTest::currentDataTag() == QByteArray("two entries, none picked");
        if (image)
            shade()->setDisplayDuration(5000);
        const QStringList listed = runTest(pick, &thresholdStart, cancel);
        QVERIFY(thresholdStart.isEmpty());
        QCOMPARE(results()->rowCount(), codes);
        QCOMPARE(listed.size(), codes);
        // Told once the notice of the scans has closed.
        if (codes == 0)
            QTRY_VERIFY(m_notifications->texts.contains(QStringLiteral("No Macrobend Threshold")));
        else
            QVERIFY(!m_notifications->texts.contains(QStringLiteral("No Macrobend Threshold")));
        if (image) {
            renderWithNotice(QStringLiteral("No Macrobend Threshold"), QStringLiteral("noThreshold"));
            shade()->setDisplayDuration(20);
        }
        if (codes == 0) {
            // The traces stay to be looked at until CLEAR.
            QCOMPARE(listedFiles(), QStringList({"1310X.sor", "1550X.sor"}));
            QCOMPARE(macroBendKey()->text(), ClearLabel);
            QVERIFY(macroBendKey()->isEnabled());
            QVERIFY(switchKey()->isEnabled());
        } else {
            // 0.35 - 0.3 is under the picked 0.2 dB.
            QCOMPARE(listed.at(1), QStringLiteral("At Event 2 loss < thresh (no bend)"));
        }
        macroBendKey()->trigger();
        checkNoTestShown(codes == 0);
    }

    // Every key but the two that abort does nothing while the test runs;
    // Escape and Test (which the status line names) abort it.
    void keysDoNothingWhileTheTestRuns_data()
    {
        QTest::addColumn<int>("abortKey");
        QTest::newRow("Escape aborts") << int(Qt::Key_Escape);
        QTest::newRow("Test aborts") << int(Qt::Key_F13);
    }
    void keysDoNothingWhileTheTestRuns()
    {
        QFETCH(int, abortKey);
        m_plan = {{Scan::Holds, {}}};
        // A file the test-file shortcut would add.
        TraceFileManager* files = applet()->fileManager();
        QVERIFY(writeEarlierTrace(files, systemPath(QStringLiteral("/media/mmc/data/test.sor")), {0.1f, 0.1f}));
        const int page = main()->currentMenuPage();
        QStringList seen;
        m_whileHeld = [&](Trace*) {
            QTimer::singleShot(0, [&] {
                for (Qt::Key key : {Qt::Key_F7, Qt::Key_F8, Qt::Key_F9, Qt::Key_F1, Qt::Key_F4})
                    ui()->press(key);
                ui()->press(Qt::Key_F, Qt::ControlModifier);
                seen << QStringLiteral("scan mode %1").arg(int(applet()->scanMode()))
                     << QStringLiteral("real time %1").arg(applet()->isRealtime())
                     << QStringLiteral("page %1").arg(main()->currentMenuPage() - page)
                     << QStringLiteral("traces %1").arg(applet()->traces()->size())
                     << QStringLiteral("view %1").arg(int(main()->otdrWidget()->traceView()->viewMode()))
                     << QStringLiteral("commands %1").arg(otdr()->commands.filter(QStringLiteral("quit")).size());
                // The image once the notice of the scans has opened in full
                // and no other is part-way in or out.
                const bool settled = QTest::qWaitFor(
                    [&] {
                        bool underway = false;
                        for (NotificationPanel* panel = shade()->newestPanel(); panel; panel = panel->previous()) {
                            if (panel->state() != NotificationPanel::Displaying)
                                return false;
                            underway = underway || panel->text() == Underway;
                        }
                        return underway;
                    },
                    5000);
                seen << QStringLiteral("notice shown %1").arg(settled);
                ui()->render(QStringLiteral("running"));
                // The abort key ends it: the device is told to quit and
                // reports the abort.
                ui()->press(Qt::Key(abortKey));
                seen << QStringLiteral("after abort %1").arg(otdr()->commands.filter(QStringLiteral("quit")).size());
                otdr()->scanning = false;
                emit otdr()->aborted(otdr()->trace());
            });
        };
        const QStringList listed = runTest();
        QCOMPARE(seen, QStringList({"scan mode 1", "real time 0", "page 0", "traces 1", "view 0", "commands 0",
                                    "notice shown 1", "after abort 1"}));
        QCOMPARE(m_starts, 1);
        QCOMPARE(ui()->answeredSteps(), 0);
        QVERIFY(listed.isEmpty());
        QCOMPARE(applet()->state(), int(AbstractOtdrApplet::Ready));
        checkNoTestShown();
        // The keys work again.
        ui()->press(Qt::Key_F7);
        QCOMPARE(applet()->scanMode(), OtdrApplet::AutoScan);
        ui()->press(Qt::Key_F7);
        QCOMPARE(applet()->scanMode(), OtdrApplet::ManualScan);
        QVERIFY(QFile::remove(systemPath(QStringLiteral("/media/mmc/data/test.sor"))));
    }

    // MacroBend Test pressed while a test of the Test key scans: that scan
    // is ended as Test ends it, and nothing of it is touched before the
    // device is told to quit; then the macrobend test runs its own scans.
    void startOverARunningScanEndsItFirst()
    {
        m_plan = {{Scan::Holds, {}}, {Scan::Finishes, {0.2f, 0.3f, 0.1f}}, {Scan::Finishes, {0.2f, 0.9f, 0.1f}}};
        QPointer<Trace> held;
        m_whileHeld = [&](Trace* trace) { held = trace; };
        // The device reports the abort it is told to make, from the event loop.
        const auto reportAbort = [this, &held] {
            QTimer::singleShot(0, otdr(), [this, &held] {
                if (!otdr()->scanning)
                    return;
                otdr()->scanning = false;
                emit otdr()->aborted(held.data());
            });
        };
        otdr()->onQuit = reportAbort;
        // A list emptied under the running scan takes its trace away: the
        // device then ends the scan as it can.
        QStringList underTheScan;
        const auto listChanges = [&] {
            if (otdr()->scanning && !otdr()->commands.contains(QStringLiteral("quit"))) {
                underTheScan << QStringLiteral("list changed in state %1").arg(applet()->state());
                reportAbort();
            }
        };
        TraceListModel* list = applet()->traces();
        const QMetaObject::Connection removing =
            connect(list, &QAbstractItemModel::rowsAboutToBeRemoved, this, listChanges);
        const QMetaObject::Connection resetting =
            connect(list, &QAbstractItemModel::modelAboutToBeReset, this, listChanges);

        ui()->press(Qt::Key_F13);
        QTRY_VERIFY(held);
        QCOMPARE(applet()->state(), int(AbstractOtdrApplet::Scanning));
        const QStringList listed = runTest();
        disconnect(removing);
        disconnect(resetting);

        QVERIFY2(underTheScan.isEmpty(), qPrintable(underTheScan.join('|')));
        QCOMPARE(otdr()->commands.filter(QStringLiteral("quit")).size(), 1);
        QCOMPARE(m_starts, 3);
        QCOMPARE(m_scannedWavelengths.mid(1), QList<int>({1310, 1550}));
        QCOMPARE(listed.size(), 3);
        QCOMPARE(listedFiles(), QStringList({"1310X.sor", "1550X.sor"}));
        QCOMPARE(applet()->state(), int(AbstractOtdrApplet::Ready));
        macroBendKey()->trigger();
        checkNoTestShown(false);
    }

    // The program closes while MacroBend Test waits for the test it stopped:
    // the test has ended (its end not taken up yet) when the shut-down
    // shuts the applet down, and the shut-down's own event processing
    // then delivers that end. The macrobend test begins nothing: no scan,
    // no notice, the wavelength and the list as they were; nor do the keys
    // or the applet begin a test, real time included. Uninstalled and
    // installed again, the applet measures again.
    void closingWhileWaitingForARunningTest()
    {
        m_plan = {{Scan::Holds, {}}, {Scan::Refused, {}}};
        QPointer<Trace> held;
        m_whileHeld = [&](Trace* trace) { held = trace; };
        ui()->press(Qt::Key_F13);
        QTRY_VERIFY(held);
        QCOMPARE(applet()->state(), int(AbstractOtdrApplet::Scanning));
        macroBendKey()->trigger();
        QVERIFY(main()->isMacroBendTestRunning());
        QCOMPARE(otdr()->commands.filter(QStringLiteral("quit")).size(), 1);
        // The device ends the scan as told.
        otdr()->scanning = false;
        emit otdr()->aborted(otdr()->trace());
        QCOMPARE(applet()->state(), int(AbstractOtdrApplet::Ready));
        QVERIFY(main()->isMacroBendTestRunning());

        // The shut-down stops the applets first.
        applet()->shutdown();
        QVERIFY(applet()->isClosing());
        QTRY_VERIFY(!main()->isMacroBendTestRunning());
        QCOMPARE(m_starts, 1);
        QCOMPARE(applet()->wavelength(), 1310);
        QCOMPARE(main()->macroBendStep(), 0);
        const QString said = m_notifications->texts.join(QLatin1Char('|'));
        QVERIFY2(!said.contains(QStringLiteral("Macrobend")) && !said.contains(Underway), qPrintable(said));

        for (Qt::Key key : {Qt::Key_F13, Qt::Key_F8})
            ui()->press(key);
        macroBendKey()->trigger();
        applet()->start();
        QCOMPARE(m_starts, 1);
        QVERIFY(!applet()->isRealtime());
        QVERIFY(!main()->isMacroBendTestRunning());
        QCOMPARE(applet()->state(), int(AbstractOtdrApplet::Ready));

        Tessary::TessaryApplication* application = Tessary::Test::UiHarness::application();
        QVERIFY(application->uninstallApplet(applet()));
        QVERIFY(application->installApplet(applet()));
        QVERIFY(!applet()->isClosing());
        QVERIFY(main()->showScreen());
        m_plan[1] = {Scan::Finishes, {0.2f, 0.3f}};
        ui()->press(Qt::Key_F13);
        QCOMPARE(m_starts, 2);
        QTRY_COMPARE(applet()->state(), int(AbstractOtdrApplet::Ready));
    }

    // A test of the Test key after a result is a test of its own: it starts
    // on an empty list, its trace is the one shown, and the macrobend keys
    // are as before a test. Neither of them then lets the finished, unsaved
    // trace go without the question (answered Cancel here).
    void aTestAfterAResultIsTheResult_data() { addResultKeyRows(); }
    void aTestAfterAResultIsTheResult()
    {
        QFETCH(int, key);
        root()->sharedData()->setClosingConfirmed(true);
        m_plan = {{Scan::Finishes, {0.2f, 0.3f, 0.1f}}, {Scan::Finishes, {0.2f, 0.9f, 0.1f}},
                  {Scan::Finishes, {0.2f, 0.4f, 0.1f}}};
        runTest();
        QCOMPARE(listedFiles(), QStringList({"1310X.sor", "1550X.sor"}));

        ui()->press(Qt::Key_F13);
        QTRY_VERIFY(m_starts == 3 && !applet()->isRunning() && applet()->state() == AbstractOtdrApplet::Ready);
        // The measurement alone is listed, and shown.
        QCOMPARE(applet()->traces()->size(), 1);
        const QPointer<Trace> measured = applet()->traces()->at(0);
        QVERIFY(measured && !measured->isEmpty());
        QCOMPARE(model()->currentTrace(), measured.data());
        QVERIFY(applet()->fileManager()->isModified(measured));
        QCOMPARE(main()->macroBendStep(), 0);
        QCOMPARE(macroBendKey()->text(), SingleModeLabel);
        QVERIFY(!switchKey()->isEnabled());

        // Every question that comes is cancelled.
        QuestionCanceller questions;
        main()->scrollMenuToPage(0);
        ui()->press(Qt::Key_F6);
        ui()->press(Qt::Key(key));
        QVERIFY2(measured && applet()->traces()->find(measured).isValid(), "the finished trace went unasked");
        QCOMPARE(questions.count, key == Qt::Key_F1 ? 1 : 0);
        QCOMPARE(m_starts, 3);
    }

    // CLEAR and SWITCH let a changed trace listed beside the result go only
    // through the question (answered Cancel here).
    void clearAndSwitchAskForAChangedTrace_data() { addResultKeyRows(); }
    void clearAndSwitchAskForAChangedTrace()
    {
        QFETCH(int, key);
        root()->sharedData()->setClosingConfirmed(true);
        m_plan = {{Scan::Finishes, {0.2f, 0.3f, 0.1f}}, {Scan::Finishes, {0.2f, 0.9f, 0.1f}}};
        runTest();
        const QString path = systemPath(QStringLiteral("/media/mmc/data/test.sor"));
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile::remove(path);
        QVERIFY(QFile::copy(QStringLiteral(SOR_DATA_DIR "/sample-01.sor"), path));
        ui()->press(Qt::Key_F, Qt::ControlModifier);
        const QPointer<Trace> changed = model()->currentTrace();
        QVERIFY(changed);
        QCOMPARE(applet()->fileManager()->filePathOf(changed), path);
        changed->header()->setCableID(QStringLiteral("changed"));
        QVERIFY(applet()->fileManager()->isModified(changed));

        QuestionCanceller questions;
        main()->scrollMenuToPage(0);
        ui()->press(Qt::Key_F6);
        ui()->press(Qt::Key(key));
        QCOMPARE(questions.count, 1);
        QVERIFY(changed && applet()->traces()->find(changed).isValid());
        QCOMPARE(main()->macroBendStep(), 1);
    }

    // A file opened while a result is shown is not written: opened and
    // left as it was, it keeps every byte, another instrument's blocks too.
    void anOpenedFileIsNotWritten_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("byOpenKey");
        QTest::newRow("Open") << systemPath(DataFolder + QStringLiteral("/foreign.sor")) << true;
        QTest::newRow("test file (Ctrl+F)") << systemPath(QStringLiteral("/media/mmc/data/test.sor")) << false;
    }
    void anOpenedFileIsNotWritten()
    {
        QFETCH(QString, path);
        QFETCH(bool, byOpenKey);
        m_plan = {{Scan::Finishes, {0.2f, 0.3f, 0.1f}}, {Scan::Finishes, {0.2f, 0.9f, 0.1f}}};
        runTest();
        QCOMPARE(main()->macroBendStep(), 1);
        QFile sample(QStringLiteral(SOR_DATA_DIR "/sample-01.sor"));
        QVERIFY(sample.open(QIODevice::ReadOnly));
        const QByteArray bytes = sample.readAll();
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile::remove(path);
        QFile copy(path);
        QVERIFY(copy.open(QIODevice::WriteOnly));
        QCOMPARE(copy.write(bytes), qint64(bytes.size()));
        copy.close();
        int writes = 0;
        const QMetaObject::Connection saved =
            connect(applet()->fileManager(), &TraceFileManager::saved, this, [&] { ++writes; });

        if (byOpenKey) {
            ui()->press(Qt::Key_F9);
            ui()->answerDialogs(
                [&] {
                    ui()->pressSoftKey(QStringLiteral("Open"));
                    return 0;
                },
                {{QStringLiteral("Open"), [&](AbstractDialog* d) {
                      auto* dialog = static_cast<Tessary::FileDialog*>(d);
                      dialog->selectFile(path);
                      dialog->accept();
                  }}});
        } else {
            ui()->press(Qt::Key_F, Qt::ControlModifier);
        }
        disconnect(saved);
        Trace* opened = model()->currentTrace();
        QVERIFY(opened);
        QCOMPARE(applet()->fileManager()->filePathOf(opened), path);
        // The shown trace's view fits again, as a pane switch or a scan does.
        main()->fitInView(model()->traceSelection()->currentIndex());
        QFile after(path);
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), bytes);
        QCOMPARE(writes, 0);
    }
};

TESSARY_UI_TEST_MAIN(TestMacroBend)
#include "tst_macrobend.moc"
