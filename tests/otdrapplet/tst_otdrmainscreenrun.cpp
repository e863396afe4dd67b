// One test from the OTDR main screen's Test key to the saved trace file, on
// real parts: the platform installs the OTDR device plug-in of the built tree
// from its loader file over the simulated module on "sim:otdr0" (the platform
// daemons on a private bus), the OTDR applet comes from the plug-in's factory
// with the analysis plug-in, and traces are written through the ".sor"
// serializer.

#include "NotificationLog.h"
#include "OtdrAppletFixture.h"
#include "SimBus.h"
#include "SimulatedOtdrApplet.h"

#include "tessary/lib/ui/StatusBar.h"
#include "tessary/lib/ui/TessaryUi.h"
#include "tessary/lib/ui/UiController.h"
#include "tessary/lib/ui/widget/listview/TableView.h"
#include "tessary/lib/ui/widget/otdr/EventTableView.h"
#include "tessary/lib/ui/widget/otdr/OtdrMeasurementView.h"
#include "tessary/lib/ui/widget/otdr/OtdrWidget.h"
#include "tessary/lib/ui/widget/otdrindicator/OtdrIndicator.h"
#include "tessary/plugins/otdrapplet/OtdrAppletFactory.h"
#include "tessary/plugins/otdrapplet/OtdrMainScreen.h"
#include "tessary/plugins/otdrapplet/OtdrParameterDialog.h"
#include "tessary/plugins/otdrapplet/OtdrRootScreen.h"

#include "corvane/lib/applet/otdr/MacrobendListModels.h"
#include "corvane/lib/applet/otdr/OtdrAppletDataModel.h"
#include "corvane/lib/applet/otdr/OtdrAppletModel.h"
#include "corvane/lib/applet/otdr/OtdrModel.h"
#include "corvane/lib/core/SystemPath.h"
#include "corvane/lib/device/otdr/AbstractOtdrDevice.h"
#include "corvane/lib/trace/EventTable.h"
#include "corvane/lib/trace/Fiber.h"
#include "corvane/lib/trace/Trace.h"
#include "corvane/lib/trace/TraceEvent.h"
#include "corvane/lib/trace/TraceFileManager.h"
#include "corvane/lib/trace/TraceListModel.h"
#include "corvane/lib/ui/ActionTable.h"
#include "corvane/lib/ui/dialog/AbstractDialog.h"
#include "stand-ins/sim/SimOtdrModule.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTimer>

#include <functional>
#include <memory>

using namespace Corvane;

class TestOtdrMainScreenRun : public QObject
{
    Q_OBJECT

private:
    Tessary::Test::SimBus m_bus;
    OtdrTest::SimulatedOtdrApplet m_applet;
    OtdrTest::SimulatedOtdrPlatform& m_platform = m_applet.platform();
    Tessary::Test::UiHarness* m_harness = nullptr;

    OtdrApplet* applet() const { return m_applet.applet(); }
    Tessary::OtdrMainScreen* main() const
    {
        auto* ui = static_cast<Tessary::TessaryUi*>(applet()->ui());
        return qobject_cast<Tessary::OtdrRootScreen*>(ui->rootScreen())->mainScreen();
    }

    bool pressSoftKey(const QString& label) { return m_harness->pressSoftKey(label); }
    // Turns the soft-key pages with "More" (F6) until a key reads @p label,
    // then presses it; false when no page has it.
    bool pressSoftKeyOnItsPage(const QString& label)
    {
        for (int turn = 0; turn < 6 && !m_harness->softKeys().contains(label); ++turn)
            m_harness->press(Qt::Key_F6);
        return pressSoftKey(label);
    }
    QAction* softKeyAction(const QString& label, int column) const
    {
        return main()->actions(AbstractScreen::SoftKeyTable)->action(label, column);
    }
    // The fibre of @p name from the stand-ins' scenarios, measured at once;
    // why it could not be read, else empty.
    QString useScenario(const QString& name)
    {
        Sim::OtdrScenario scenario;
        QString error;
        const QString path = Test::Environment::sourceDir() + QStringLiteral("/stand-ins/sim/scenarios/") + name;
        if (!Sim::OtdrScenario::load(path, scenario, &error))
            return error.isEmpty() ? path : error;
        scenario.timeScale = 0;
        m_platform.module()->setScenario(scenario);
        return QString();
    }
    void withdrawNotices()
    {
        for (auto* panel : m_harness->controller()->notificationShade()->findChildren<NotificationPanel*>())
            panel->cutShort();
        QTRY_VERIFY(!m_harness->controller()->notificationShade()->newestPanel());
    }
    // The texts of the current trace's event rows in @p column, as the
    // table shows them.
    QStringList tableColumn(int column) const
    {
        Tessary::TableView* table = main()->otdrWidget()->eventTableView()->table();
        QStringList texts;
        for (int row = 0; table->model() && row < table->model()->rowCount(table->rootIndex()); ++row)
            texts << table->model()->index(row, column, table->rootIndex()).data().toString();
        return texts;
    }
    bool stepTo(QListView* list, const QString& text) { return m_harness->stepTo(list, text); }
    AbstractOtdrDevice* device() const { return m_platform.otdr(); }
    bool running() const { return applet()->isRunning(); }

    // The module at a speed where a 10 s test takes 2 s: longer than the
    // second the screen waits before an abort; 0 runs it at once.
    void setTimeScale(double scale)
    {
        Sim::OtdrScenario scenario = Sim::OtdrScenario::demo();
        scenario.timeScale = scale;
        m_platform.module()->setScenario(scenario);
    }

    // The main screen shown over the home screen, ready, in manual mode at
    // 100 ns and 50 km and out of real time, with nothing listed.
    void backToReady()
    {
        if (!main()->isActivated()) {
            m_harness->controller()->showScreen(QStringLiteral("/system/mainmenu"));
            main()->showScreen();
        }
        QTRY_VERIFY(main()->isActivated());
        if (running())
            main()->abortScan(Tessary::OtdrMainScreen::StopTest);
        QTRY_VERIFY_WITH_TIMEOUT(!running() && !device()->isScanning(), 60000);
        if (applet()->state() != AbstractOtdrApplet::Ready)
            applet()->makeReady();
        applet()->setRealtime(false);
        applet()->setScanMode(OtdrApplet::ManualScan);
        applet()->setPulseWidth(100);
        applet()->setRange(50);
        applet()->traces()->clear();
    }

    // Picks @p range and @p pulseWidth in the scan parameters dialog by its
    // keys and accepts them; whether both were picked as asked.
    bool pickRangeAndPulseWidth(const QString& range, const QString& pulseWidth)
    {
        bool picked = false;
        m_harness->answerDialogs(
            [&] {
                pressSoftKeyOnItsPage(QStringLiteral("Range & Pulse Width"));
                return 0;
            },
            {{QStringLiteral("Scan Parameters"), [&](AbstractDialog* d) {
                  auto* dialog = static_cast<Tessary::OtdrParameterDialog*>(d);
                  picked = stepTo(dialog->pulseWidths(), pulseWidth) && stepTo(dialog->ranges(), range)
                      && dialog->pulseWidths()->currentIndex().data().toString() == pulseWidth;
                  pressSoftKey(QStringLiteral("Accept"));
              }}});
        return picked;
    }

    // Every notice has opened to its full height.
    bool noticesOpen() const
    {
        for (NotificationPanel* panel = m_harness->controller()->notificationShade()->newestPanel(); panel;
             panel = panel->previous()) {
            if (panel->state() < NotificationPanel::Displaying)
                return false;
        }
        return true;
    }

    QStringList writtenFiles() const
    {
        QStringList files;
        QDirIterator it(systemPath(QStringLiteral("/media/mmc/data")), {QStringLiteral("*.sor")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        return files;
    }

    // A test by Test on the fibre far longer than the 5 km range, until its
    // table is shown and the status line says so.
    void testPastTheRange()
    {
        const QString unread = useScenario(QStringLiteral("beyond-range.ini"));
        QVERIFY2(unread.isEmpty(), qPrintable(unread));
        QVERIFY(pickRangeAndPulseWidth(QStringLiteral("5 km"), QStringLiteral("50 ns")));
        m_harness->press(Qt::Key_F13);
        QTRY_VERIFY_WITH_TIMEOUT(applet()->state() == AbstractOtdrApplet::Ready
                                     && main()->otdrWidget()->isEventTableViewActive() && !device()->isScanning(),
                                 60000);
        QTRY_COMPARE(m_harness->statusBar()->currentMessage(), QStringLiteral("Fiber Runs Past The Range"));
    }

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("sh")).isEmpty())
            QSKIP("no sh on the search path to run the loader commands");
        if (!m_bus.start())
            QSKIP(qPrintable(m_bus.error()));
        Sim::OtdrScenario scenario = Sim::OtdrScenario::demo();
        scenario.timeScale = 0;
        OtdrTest::OtdrAppletOptions options =
            m_applet.options(scenario, QStringLiteral(SCREENAPPLET_SYSTEM), QStringLiteral(ANALYSIS_PLUGIN));
        // The instrument's look, as the system applet gives it.
        options.styleSheet = QStringLiteral(SHIPPED_STYLE_SHEET);
        // The test picks 100 ns itself, so that the screen chooses the resolution.
        options.appletSettings.insert(QStringLiteral("singlemode/pulseWidth"), 30);
        options.appletSettings.insert(QStringLiteral("singlemode/range"), 50.0);
        const QString failure = m_applet.install(options);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        m_harness = m_applet.ui();
        QVERIFY(applet()->analyzer());
        QCOMPARE(applet()->state(), int(AbstractOtdrApplet::Ready));
        QVERIFY(applet()->isAutoSaveEnabled());

        Fiber fiber(Singlemode);
        fiber.setIor(1310, 1.4682f);
        applet()->setFiber(fiber);
        applet()->setScanMode(OtdrApplet::ManualScan);
    }

    void cleanupTestCase()
    {
        m_harness = nullptr;
        m_applet.uninstall();
    }

    void testKeyRunsATestToTheSavedFile()
    {
        QVERIFY(main()->showScreen());
        QCoreApplication::processEvents();
        // A new pulse width: the screen takes the device's first resolution for it.
        applet()->setPulseWidth(100);
        const QList<float> resolutions = applet()->resolutions(100, applet()->range());
        QVERIFY(!resolutions.isEmpty());
        QCOMPARE(applet()->resolution(), resolutions.first());
        m_harness->render(QStringLiteral("before"));

        // The recorders below go with this case, whatever its outcome.
        QObject scope;
        QStringList statuses;
        connect(m_harness->statusBar(), &QStatusBar::messageChanged, &scope,
                [&](const QString& text) { statuses.append(text); });
        // Each update: the bar's value after the screen saw it, and (current + 1) / total.
        QList<QPair<int, int>> progress;
        bool rendered = false;
        connect(applet(), &OtdrApplet::scanUpdated, &scope, [&](Trace*, int current, int total) {
            progress.append({main()->indicator()->progressBar()->value(), qRound(100.0 * (current + 1) / total)});
            if (!rendered && current + 1 < total) {
                rendered = true;
                m_harness->render(QStringLiteral("scanning"));
            }
        });

        m_harness->press(Qt::Key_F13);
        QTRY_VERIFY_WITH_TIMEOUT(applet()->state() == AbstractOtdrApplet::Ready
                                     && main()->otdrWidget()->isEventTableViewActive(),
                                 60000);
        QVERIFY2(statuses.contains(QStringLiteral("Scanning (Press Test To Abort)")), qPrintable(statuses.join('|')));
        // The status line takes the applet's state through the indicator's
        // state machine, one pass of the event loop later: the test waits
        // for the finished state's text before the image shows the screen.
        QTRY_COMPARE(m_harness->statusBar()->currentMessage(), QStringLiteral("Press Test To Start"));
        QCOMPARE(statuses.last(), QStringLiteral("Press Test To Start"));
        QVERIFY(!progress.isEmpty());
        for (const auto& shown : progress)
            QCOMPARE(shown.first, shown.second);

        // The analysis plug-in's events as rows of the event table.
        TraceListModel* traces = applet()->traces();
        QCOMPARE(traces->size(), 1);
        Trace* trace = traces->at(0);
        QVERIFY(trace->eventTable()->size() >= 2);
        Tessary::TableView* table = main()->otdrWidget()->eventTableView()->table();
        QVERIFY(table->model());
        QCOMPARE(table->model()->rowCount(table->rootIndex()), trace->eventTable()->size());

        // Saved under the card's data folder, and the path line names it.
        const QString path = applet()->fileManager()->filePathOf(trace);
        const QString data = systemPath(QStringLiteral("/media/mmc/data"));
        QVERIFY2(path.startsWith(data + QLatin1Char('/')), qPrintable(path));
        QVERIFY(path.endsWith(QLatin1String(".sor")));
        QVERIFY(QFileInfo(path).size() > 0);
        QLabel* label = main()->filePathLabel();
        QVERIFY(label->isVisible());
        QCOMPARE(label->text(), QStringLiteral("mmc:") + path.mid(systemPath(QStringLiteral("/media/mmc")).size()));
        // The keys show the applet's settings through the real model.
        ActionTable* keys = main()->actions(AbstractScreen::SoftKeyTable);
        QCOMPARE(keys->action(QStringLiteral("Wavelength"), 0)->statusTip(), QStringLiteral("1310 nm"));
        m_harness->render(QStringLiteral("finished"));
    }

    // After a test the read-out measures the fibre, not the processor's marks
    // at the trace's first and last samples: no cursor reads a mark, no figure
    // is negative, and choosing an event puts the cursors on that event.
    void testReadOutAfterATest()
    {
        QVERIFY(main()->showScreen());
        if (applet()->traces()->size() == 0 || !main()->otdrWidget()->isEventTableViewActive()) {
            m_harness->press(Qt::Key_F13);
            QTRY_VERIFY_WITH_TIMEOUT(applet()->state() == AbstractOtdrApplet::Ready
                                         && main()->otdrWidget()->isEventTableViewActive(),
                                     60000);
        }
        Trace* trace = applet()->traces()->at(0);
        QVERIFY(trace->size() > 4);
        OtdrModel* model = main()->otdrWidget()->model();
        QVERIFY(model);
        const QModelIndex traceIndex = model->index(0, 0);
        const auto location = [&](int row) {
            return (row == 0 ? model->positionA(traceIndex) : model->positionB(traceIndex)).data(32).toFloat();
        };
        const auto measurement = [&](int row) {
            return model->index(row, 0, model->measurementRoot(traceIndex)).data(Qt::EditRole).toFloat();
        };
        // A cursor on a measured sample: never the first one nor the last two.
        const float halfStep = 0.5f * (trace->locationOf(1) - trace->locationOf(0));
        const auto measured = [&](float km) {
            return km > trace->locationOf(0) + halfStep && km < trace->locationOf(trace->size() - 3) + halfStep;
        };
        const auto check = [&](const char* what) {
            const float a = location(0);
            const float b = location(1);
            const QByteArray where = QByteArray(what) + ": A " + QByteArray::number(a) + " km, B "
                + QByteArray::number(b) + " km, 2-Pt " + QByteArray::number(measurement(1)) + " dB";
            QVERIFY2(measured(a), where.constData());
            QVERIFY2(measured(b), where.constData());
            QVERIFY2(a <= b, where.constData());
            QVERIFY2(measurement(0) >= 0.0f, where.constData());
            QVERIFY2(!(measurement(1) < 0.0f), where.constData());
        };
        // The read-out page as the user sees it after the test.
        Tessary::OtdrMeasurementView* readOut = main()->otdrWidget()->measurementView();
        const auto noNegativeFigures = [&] {
            for (QLabel* label : {readOut->spanView(), readOut->lossView(), readOut->lossPerDistanceView()})
                QVERIFY2(!label->text().trimmed().startsWith(QLatin1Char('-')), qPrintable(label->text()));
        };
        main()->otdrWidget()->activateMeasurements();
        QTRY_VERIFY(main()->otdrWidget()->isMeasurementViewActive());
        QTRY_COMPARE(m_harness->statusBar()->currentMessage(), QStringLiteral("Press Test To Start"));
        m_harness->render(QStringLiteral("readout-after-test"));
        check("after the test");
        noNegativeFigures();

        // The last event, the fibre's end, chosen in the table.
        main()->otdrWidget()->activateEventTable();
        QTRY_VERIFY(main()->otdrWidget()->isEventTableViewActive());
        Tessary::TableView* table = main()->otdrWidget()->eventTableView()->table();
        const int rows = table->model()->rowCount(table->rootIndex());
        QVERIFY(rows >= 2);
        table->setCurrentIndex(table->model()->index(rows - 1, 0, table->rootIndex()));
        const TraceEvent* end = trace->eventTable()->at(rows - 1);
        const float endA = location(0);
        check("end event chosen");
        main()->otdrWidget()->activateMeasurements();
        QTRY_VERIFY(main()->otdrWidget()->isMeasurementViewActive());
        m_harness->render(QStringLiteral("readout-end-event"));
        noNegativeFigures();
        QCOMPARE(endA, qBound(trace->locationOf(1), end->location(), trace->locationOf(trace->size() - 3)));
    }

    // The scan parameters offer no pair the module refuses: picked by keys,
    // 0.5 km and then 10000 ns, the dialog moves the range on to one the
    // pulse fits in, and the test runs instead of failing in its set-up.
    void aRefusedPairIsNotOffered()
    {
        QVERIFY(main()->showScreen());
        QCOMPARE(applet()->scanMode(), int(OtdrApplet::ManualScan));
        QVERIFY(applet()->pulseWidths().contains(10000));
        QStringList offered;
        QString range;
        QString pulseWidth;
        bool picked = false;
        m_harness->answerDialogs(
            [&] {
                pressSoftKeyOnItsPage(QStringLiteral("Range & Pulse Width"));
                return 0;
            },
            {{QStringLiteral("Scan Parameters"), [&](AbstractDialog* d) {
                  auto* dialog = static_cast<Tessary::OtdrParameterDialog*>(d);
                  picked = stepTo(dialog->pulseWidths(), QStringLiteral("10 ns"))
                      && stepTo(dialog->ranges(), QStringLiteral("0.5 km"))
                      && stepTo(dialog->pulseWidths(), QStringLiteral("10000 ns"));
                  QListView* ranges = dialog->ranges();
                  for (int row = 0; row < ranges->model()->rowCount(ranges->rootIndex()); ++row)
                      offered << ranges->model()->index(row, 0, ranges->rootIndex()).data().toString();
                  range = ranges->currentIndex().data().toString();
                  pulseWidth = dialog->pulseWidths()->currentIndex().data().toString();
                  m_harness->render(QStringLiteral("parameters-10000-ns"));
                  pressSoftKey(QStringLiteral("Accept"));
              }}});
        QCOMPARE(m_harness->answeredSteps(), 1);
        QVERIFY2(picked, qPrintable(offered.join('|')));
        QCOMPARE(pulseWidth, QStringLiteral("10000 ns"));
        QVERIFY2(!offered.contains(QStringLiteral("0.5 km")), qPrintable(offered.join('|')));
        QVERIFY2(range != QStringLiteral("0.5 km") && offered.contains(range), qPrintable(range));
        QCOMPARE(main()->actions(AbstractScreen::SoftKeyTable)->action(QStringLiteral("Range & Pulse Width"), 0)->statusTip(),
                 range + QStringLiteral(" / 10000 ns"));

        QObject scope;
        QStringList statuses;
        connect(m_harness->statusBar(), &QStatusBar::messageChanged, &scope,
                [&](const QString& text) { statuses.append(text); });
        QStringList states;
        connect(applet(), &AbstractOtdrApplet::stateChanged, &scope,
                [&](int state, int, const QString&) { states << QString::number(state); });
        m_harness->press(Qt::Key_F13);
        const auto ended = [&] {
            for (int state : {AbstractOtdrApplet::Finished, AbstractOtdrApplet::Aborted, AbstractOtdrApplet::Error}) {
                if (states.contains(QString::number(state)))
                    return true;
            }
            return false;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(ended(), qPrintable(states.join(' ') + QStringLiteral(": ") + statuses.join('|')), 60000);
        QVERIFY2(!states.contains(QString::number(AbstractOtdrApplet::Error)), qPrintable(applet()->errorMessage()));
        // The module measured: the scan itself ran.
        QVERIFY2(states.contains(QString::number(AbstractOtdrApplet::Scanning)), qPrintable(states.join(' ')));
        QVERIFY2(!statuses.join('|').contains(QStringLiteral("Configurtion")), qPrintable(statuses.join('|')));
        QTRY_VERIFY_WITH_TIMEOUT(applet()->state() == AbstractOtdrApplet::Ready, 60000);
        QCOMPARE(applet()->pulseWidth(), 10000);
    }

    // Each key acts on the test it was pressed for. Test and the real-time
    // key wait a second before they abort a running test; a key pressed
    // within that second that ends the test at once (Escape, scan mode),
    // followed by Test, leaves a new test that the waiting key must not
    // abort or replace. From an idle screen the real-time key waits a
    // second before its scan starts: Test within it (which in real-time mode
    // stops) and the real-time key take real time back, and nothing starts
    // in its place; Escape (the home screen comes) leaves nothing running
    // out of sight.
    void keysActOnTheirOwnTest_data()
    {
        QTest::addColumn<int>("begin"); // 0 idle, 1 a test scans, 2 a real-time test scans
        QTest::addColumn<int>("firstKey");
        QTest::addColumn<int>("secondKey"); // 0: none
        QTest::addColumn<bool>("lastTestRuns"); // else nothing runs
        QTest::addColumn<bool>("home"); // Test meets the home screen

        QTest::newRow("abort, Escape, Test") << 1 << int(Qt::Key_F13) << int(Qt::Key_Escape) << true << false;
        QTest::newRow("abort, scan mode, Test") << 1 << int(Qt::Key_F13) << int(Qt::Key_F7) << true << false;
        QTest::newRow("real time, Escape, Test") << 1 << int(Qt::Key_F8) << int(Qt::Key_Escape) << true << false;
        QTest::newRow("real time, scan mode, Test") << 1 << int(Qt::Key_F8) << int(Qt::Key_F7) << true << false;
        QTest::newRow("stop real time, Escape, Test")
            << 2 << int(Qt::Key_F13) << int(Qt::Key_Escape) << true << false;
        QTest::newRow("stop real time by its key, Escape, Test")
            << 2 << int(Qt::Key_F8) << int(Qt::Key_Escape) << true << false;
        QTest::newRow("idle: real time, Test") << 0 << int(Qt::Key_F8) << 0 << false << false;
        QTest::newRow("idle: real time, real time, Test")
            << 0 << int(Qt::Key_F8) << int(Qt::Key_F8) << true << false;
        QTest::newRow("idle: real time, Escape, Test")
            << 0 << int(Qt::Key_F8) << int(Qt::Key_Escape) << false << true;
    }

    void keysActOnTheirOwnTest()
    {
        QFETCH(int, begin);
        QFETCH(int, firstKey);
        QFETCH(int, secondKey);
        QFETCH(bool, lastTestRuns);
        QFETCH(bool, home);
        // Escape on the idle screen goes back to the home screen below it.
        m_harness->controller()->showScreen(QStringLiteral("/system/mainmenu"));
        m_harness->controller()->removeFromStack(main());
        QVERIFY(main()->showScreen());
        QCOMPARE(m_harness->stackPaths(), QStringList({QStringLiteral("/system/mainmenu"), QStringLiteral("/otdr/main")}));
        backToReady();
        setTimeScale(0.2);

        if (begin == 1) {
            m_harness->press(Qt::Key_F13);
            QTRY_VERIFY_WITH_TIMEOUT(applet()->state() == AbstractOtdrApplet::Scanning, 60000);
        } else if (begin == 2) {
            m_harness->press(Qt::Key_F8);
            QTRY_VERIFY_WITH_TIMEOUT(applet()->isRealtime() && applet()->state() == AbstractOtdrApplet::Scanning, 60000);
        }

        // The scans the device begins and how each ends, counted from the last Test.
        QObject scope;
        bool lastTestPressed = false;
        int begun = 0;
        int finished = 0;
        int aborted = 0;
        bool realtimeCame = false;
        AbstractOtdrDevice::ScanPhase phase = device()->scanPhase();
        connect(device(), &AbstractOtdrDevice::scanPhaseChanged, &scope, [&](AbstractOtdrDevice::ScanPhase now) {
            if (lastTestPressed && phase == AbstractOtdrDevice::ScanPhase::Idle
                && now != AbstractOtdrDevice::ScanPhase::Idle)
                ++begun;
            phase = now;
        });
        connect(device(), &AbstractOtdrDevice::scanningFinished, &scope, [&] {
            if (lastTestPressed)
                ++finished;
        });
        connect(device(), &AbstractOtdrDevice::aborted, &scope, [&] {
            if (lastTestPressed)
                ++aborted;
        });
        connect(applet(), &OtdrApplet::realtimeChanged, &scope, [&](bool on) {
            if (lastTestPressed && on)
                realtimeCame = true;
        });

        // The second key goes in within the first key's second, from the
        // event loop the screen turns while it waits; Test follows once what
        // the second key did has been taken up (the applet ready, the device
        // idle).
        bool secondPressed = false;
        std::function<void()> pressTestOnceReady;
        pressTestOnceReady = [&] {
            if (lastTestPressed)
                return;
            if (running() || device()->isScanning() || applet()->state() != AbstractOtdrApplet::Ready) {
                QTimer::singleShot(10, &scope, [&pressTestOnceReady] { pressTestOnceReady(); });
                return;
            }
            lastTestPressed = true;
            m_harness->press(Qt::Key_F13);
        };
        QTimer::singleShot(0, &scope, [&] {
            if (secondKey)
                m_harness->press(Qt::Key(secondKey));
            secondPressed = true;
            pressTestOnceReady();
        });
        m_harness->press(Qt::Key(firstKey));
        // The first key has done all it does once its press returns.
        QVERIFY(secondPressed);
        QVERIFY(lastTestPressed);

        if (!lastTestRuns) {
            QCOMPARE(main()->isActivated(), !home);
            QVERIFY2(!device()->isScanning(), "a scan runs after the keys");
            QVERIFY(!applet()->isRealtime());
            QCOMPARE(applet()->state(), int(AbstractOtdrApplet::Ready));
            QCOMPARE(begun, 0);
            backToReady();
            setTimeScale(0);
            return;
        }
        // The test the last Test started runs, as a normal test, to its end.
        QVERIFY(!applet()->isRealtime());
        QCOMPARE(begun, 1);
        QTRY_VERIFY_WITH_TIMEOUT(finished + aborted > 0, 60000);
        QCOMPARE(begun, 1);
        QCOMPARE(aborted, 0);
        QCOMPARE(finished, 1);
        QVERIFY(!realtimeCame);
        QTRY_VERIFY_WITH_TIMEOUT(applet()->state() == AbstractOtdrApplet::Ready && !device()->isScanning(), 60000);
        QVERIFY(!applet()->isRealtime());
        QCOMPARE(applet()->traces()->size(), 1);
        QVERIFY(applet()->fileManager()->isOpen(applet()->traces()->at(0)));
        backToReady();
        setTimeScale(0);
    }

    // Only a finished measurement becomes a result file. Test, the trace
    // drawn, the scan mode key (which only aborts the test: the mode stays,
    // and the partial trace goes with the test), Test: nothing of the
    // aborted test is saved, and the one file written is the new test's.
    void anAbortedTestIsNoResult()
    {
        backToReady();
        QVERIFY(applet()->isAutoSaveEnabled());
        setTimeScale(0.2);
        const QStringList before = writtenFiles();
        QObject scope;
        QList<Trace*> saved;
        connect(applet()->fileManager(), &TraceFileManager::saved, &scope,
                [&](Trace* trace, const QString&) { saved << trace; });
        connect(applet()->fileManager(), &TraceFileManager::moved, &scope,
                [&](Trace* trace, const QString&, const QString&) { saved << trace; });

        m_harness->press(Qt::Key_F13);
        QTRY_VERIFY_WITH_TIMEOUT(applet()->state() == AbstractOtdrApplet::Scanning && applet()->traces()->size() == 1
                                     && applet()->traces()->at(0)->size() > 0,
                                 60000);
        const QPointer<Trace> partial = applet()->traces()->at(0);
        const OtdrApplet::ScanMode mode = applet()->scanMode();
        m_harness->press(Qt::Key_F7);
        QTRY_VERIFY_WITH_TIMEOUT(applet()->state() == AbstractOtdrApplet::Ready && !device()->isScanning(), 60000);
        QCOMPARE(applet()->scanMode(), mode);
        QTRY_VERIFY(!partial);
        QVERIFY(applet()->traces()->isEmpty());
        m_harness->render(QStringLiteral("aborted-partial-trace"));

        m_harness->press(Qt::Key_F13);
        QTRY_VERIFY_WITH_TIMEOUT(applet()->state() == AbstractOtdrApplet::Ready && !device()->isScanning()
                                     && main()->otdrWidget()->isEventTableViewActive(),
                                 60000);
        QCOMPARE(applet()->traces()->size(), 1);
        Trace* result = applet()->traces()->at(0);
        QVERIFY(applet()->isFinishedMeasurement(result));
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved.first(), result);
        QStringList written = writtenFiles();
        for (const QString& file : before)
            written.removeOne(file);
        QCOMPARE(written, QStringList{applet()->fileManager()->filePathOf(result)});
        backToReady();
        setTimeScale(0);
    }

    // A pulse width too long for the range gives a trace the analysis
    // refuses: the user is told why there are no events, and the trace is
    // never saved as a result, at once or at the next Test.
    void aTraceTheAnalysisRefusesIsToldAndNotSaved_data()
    {
        QTest::addColumn<QString>("range");
        QTest::addColumn<QString>("pulseWidth");
        QTest::newRow("5 km, 20000 ns") << QStringLiteral("5 km") << QStringLiteral("20000 ns");
        QTest::newRow("2 km, 10000 ns") << QStringLiteral("2 km") << QStringLiteral("10000 ns");
    }

    void aTraceTheAnalysisRefusesIsToldAndNotSaved()
    {
        QFETCH(QString, range);
        QFETCH(QString, pulseWidth);
        backToReady();
        QVERIFY(pickRangeAndPulseWidth(range, pulseWidth));
        QCOMPARE(main()->actions(AbstractScreen::SoftKeyTable)->action(QStringLiteral("Range & Pulse Width"), 0)->statusTip(),
                 range + QStringLiteral(" / ") + pulseWidth);

        Corvane::Test::NotificationLog notices(m_harness->controller()->notificationShade());
        QObject scope;
        QList<Trace*> saved;
        connect(applet()->fileManager(), &TraceFileManager::saved, &scope,
                [&](Trace* trace, const QString&) { saved << trace; });
        const QStringList before = writtenFiles();
        m_harness->press(Qt::Key_F13);
        QTRY_VERIFY_WITH_TIMEOUT(applet()->state() == AbstractOtdrApplet::Ready && !device()->isScanning(), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(!notices.texts.isEmpty(), 5000);
        QCOMPARE(applet()->traces()->size(), 1);
        const QPointer<Trace> refused = applet()->traces()->at(0);
        QVERIFY(refused->size() > 0);
        QCOMPARE(refused->eventTable()->size(), 0);
        const QStringList notice = notices.texts.last().split(QLatin1Char('\n'));
        QCOMPARE(notice.size(), 2);
        QVERIFY2(QRegularExpression(QStringLiteral("^No Events: Too Few Samples \\(\\d+ of \\d+\\)$")).match(notice.at(0)).hasMatch(),
                 qPrintable(notice.at(0)));
        QCOMPARE(notice.at(1), QStringLiteral("Choose a longer range or a shorter pulse width."));
        QTRY_VERIFY(noticesOpen());
        m_harness->render(QStringLiteral("refused-") + QString(range + QLatin1Char('-') + pulseWidth).remove(' '));
        QVERIFY(saved.isEmpty());
        QCOMPARE(writtenFiles(), before);

        // The next Test lets the refused trace go unsaved.
        m_harness->press(Qt::Key_F13);
        QTRY_VERIFY(!refused);
        QTRY_VERIFY_WITH_TIMEOUT(applet()->state() == AbstractOtdrApplet::Ready && !device()->isScanning(), 60000);
        QVERIFY(saved.isEmpty());
        QCOMPARE(writtenFiles(), before);
        backToReady();
    }

    // A fibre far longer than the range: the table's last row is where the
    // trace ends with the fibre going on, shown as out of the range and
    // without a pass or fail mark, and the status line says so until the
    // next test.
    void aFibrePastTheRangeIsToldAsSuch()
    {
        backToReady();
        // How an earlier case's test ended stays told until the next test;
        // this screen is rendered without it.
        withdrawNotices();
        testPastTheRange();
        if (QTest::currentTestFailed())
            return;
        TraceListModel* traces = applet()->traces();
        QCOMPARE(traces->size(), 1);
        const Trace* trace = traces->at(0);
        const EventTable* events = trace->eventTable();
        QVERIFY(!events->endOfFiber());
        QVERIFY(events->size() >= 2);
        const TraceEvent* last = events->at(events->size() - 1);
        QCOMPARE(last->placement(), TraceEvent::OutOfRange);
        // Its row, as the table shows it.
        Tessary::TableView* table = main()->otdrWidget()->eventTableView()->table();
        QCOMPARE(table->model()->rowCount(table->rootIndex()), events->size());
        const QModelIndex row = table->model()->index(events->size() - 1, 0, table->rootIndex());
        QVERIFY(!row.sibling(row.row(), 1).data(Qt::DecorationRole).isValid());
        QCOMPARE(row.sibling(row.row(), 3).data(Qt::DisplayRole).toString(), QStringLiteral("Out Of Range"));
        // The link's own events still have their verdict.
        QVERIFY(row.sibling(0, 1).data(Qt::DecorationRole).isValid());
        table->scrollTo(row);
        m_harness->render(QStringLiteral("past-the-range"));

        // The next test, on a fibre that ends within the range, is ready as ever.
        setTimeScale(0);
        applet()->setPulseWidth(100);
        applet()->setRange(50);
        QSignalSpy finished(applet(), SIGNAL(scanFinished(Corvane::Trace*)));
        m_harness->press(Qt::Key_F13);
        QTRY_VERIFY_WITH_TIMEOUT(finished.count() == 1 && applet()->state() == AbstractOtdrApplet::Ready
                                     && !device()->isScanning(),
                                 60000);
        const Trace* ended = finished.first().at(0).value<Trace*>();
        QVERIFY(ended && ended->eventTable()->endOfFiber());
        QTRY_COMPARE(m_harness->statusBar()->currentMessage(), QStringLiteral("Press Test To Start"));
        backToReady();
    }

    // The status line follows the table of the trace shown: once the row
    // out of the range is removed (by its keys) the fibre no longer runs
    // past the range there, and once the list is empty there is no trace
    // to tell of.
    void thePastTheRangeStatusFollowsTheTable()
    {
        backToReady();
        withdrawNotices();
        testPastTheRange();
        if (QTest::currentTestFailed())
            return;
        Trace* trace = applet()->traces()->at(0);
        const int events = trace->eventTable()->size();
        QVERIFY(events >= 2);
        QCOMPARE(trace->eventTable()->at(events - 1)->placement(), TraceEvent::OutOfRange);

        // The last row, made current, then Remove Event.
        Tessary::TableView* table = main()->otdrWidget()->eventTableView()->table();
        table->setCurrentIndex(table->model()->index(events - 1, 0, table->rootIndex()));
        QVERIFY(pressSoftKeyOnItsPage(QStringLiteral("Remove Event")));
        QCOMPARE(trace->eventTable()->size(), events - 1);
        QTRY_COMPARE(m_harness->statusBar()->currentMessage(), QStringLiteral("Press Test To Start"));
        m_harness->render(QStringLiteral("past-the-range-row-removed"));
        backToReady();
        QTRY_COMPARE(m_harness->statusBar()->currentMessage(), QStringLiteral("Press Test To Start"));
        setTimeScale(0);
    }

    // The demonstration fibre (25 km, a bend at 18 km) at the shipped 5 km
    // and 50 ns: MacroBend Test by its keys (More, then the key) scans both
    // wavelengths, whose traces run past the range. The result says so and
    // calls no row the fibre's end: nothing is compared (no threshold is
    // asked for, no codes are listed), the notice tells why until the user
    // acts, the status line says the fibre runs past the range and the
    // table's last row reads Out Of Range. SWITCH takes the notice away,
    // CLEAR ends the result, and with the list empty the event keys are off.
    void aMacrobendTestPastTheRangeSaysSo()
    {
        backToReady();
        withdrawNotices();
        setTimeScale(0);
        // The storage place of the macrobend test's files.
        QVERIFY(QDir().mkpath(systemPath(QStringLiteral("/media/tessary"))));
        // The test measures at both wavelengths of the fibre mode.
        Fiber fiber = applet()->fiber();
        fiber.setIor(1550, 1.4683f);
        applet()->setFiber(fiber);
        // The shipped thresholds, 0.5 dB offered first.
        main()->model()->singlemode()->macrobends()->setMacrobends({0.1f, 0.2f, 0.5f, 1.0f});
        QVERIFY(pickRangeAndPulseWidth(QStringLiteral("5 km"), QStringLiteral("50 ns")));
        const QString notice =
            QStringLiteral("Fiber Runs Past The Range: No Macrobend Results\nChoose a longer range and test again.");
        Corvane::Test::NotificationLog notices(m_harness->controller()->notificationShade());

        QStringList compared;
        m_harness->answerDialogs(
            [&] {
                return pressSoftKeyOnItsPage(QStringLiteral("MacroBend Test\n1310/1550nm")) ? 0 : 1;
            },
            {{QStringLiteral("Macrobend Thresh/dB"), [&](AbstractDialog*) { pressSoftKey(QStringLiteral("Accept")); }},
             {QStringLiteral("Macrobend Results"), [&](AbstractDialog* dialog) {
                  auto* view = dialog->findChild<QAbstractItemView*>();
                  for (int row = 0; view && view->model() && row < view->model()->rowCount(view->rootIndex()); ++row)
                      compared << view->model()->index(row, 0, view->rootIndex()).data().toString();
                  pressSoftKey(QStringLiteral("Accept"));
              }}});
        QVERIFY2(m_harness->answeredSteps() == 0 && compared.isEmpty(),
                 qPrintable(QStringLiteral("compared: ") + compared.join(QStringLiteral(" / "))));
        QCOMPARE(main()->model()->singlemode()->macrobendResults()->rowCount(), 0);
        QTRY_VERIFY2(notices.texts.contains(notice), qPrintable(notices.texts.join('|')));
        QTRY_COMPARE(m_harness->statusBar()->currentMessage(), QStringLiteral("Fiber Runs Past The Range"));

        // Both traces from their files, each ending out of the range.
        TraceListModel* traces = applet()->traces();
        QCOMPARE(traces->size(), 2);
        QStringList files;
        for (int row = 0; row < traces->size(); ++row) {
            const Trace* trace = traces->at(row);
            files << QFileInfo(applet()->fileManager()->filePathOf(traces->at(row))).fileName();
            const EventTable* events = trace->eventTable();
            QVERIFY(!events->isEmpty());
            QVERIFY(!events->endOfFiber());
            QCOMPARE(events->at(events->size() - 1)->placement(), TraceEvent::OutOfRange);
        }
        QCOMPARE(files, QStringList({"1310X.sor", "1550X.sor"}));
        QVERIFY(main()->otdrWidget()->isEventTableViewActive());
        const QStringList shown = tableColumn(3);
        QVERIFY(!shown.isEmpty());
        QCOMPARE(shown.last(), QStringLiteral("Out Of Range"));
        QTRY_VERIFY(noticesOpen());
        m_harness->render(QStringLiteral("macrobend-past-the-range"));

        QVERIFY(pressSoftKeyOnItsPage(QStringLiteral("SWITCH\nDual|1310|1550")));
        QTRY_VERIFY([&] {
            for (NotificationPanel* panel = m_harness->controller()->notificationShade()->newestPanel(); panel;
                 panel = panel->previous()) {
                if (panel->text() == notice && panel->state() < NotificationPanel::ReadyToClose)
                    return false;
            }
            return true;
        }());
        QCOMPARE(traces->size(), 1);
        QTRY_COMPARE(m_harness->statusBar()->currentMessage(), QStringLiteral("Fiber Runs Past The Range"));

        QVERIFY(pressSoftKeyOnItsPage(QStringLiteral("CLEAR\nMacrobend Test")));
        QVERIFY(traces->isEmpty());
        QCOMPARE(main()->macroBendStep(), 0);
        QTRY_COMPARE(m_harness->statusBar()->currentMessage(), QStringLiteral("Press Test To Start"));
        QVERIFY(!softKeyAction(QStringLiteral("Remove Event"), 1)->isEnabled());
        QVERIFY(!softKeyAction(QStringLiteral("Edit Event"), 1)->isEnabled());
        m_harness->render(QStringLiteral("macrobend-past-the-range-cleared"));
        backToReady();
    }
};

TESSARY_UI_TEST_MAIN(TestOtdrMainScreenRun)
#include "tst_otdrmainscreenrun.moc"
