// The OTDR main screen on the product's user interface, with the applet
// built by the plug-in's factory on a fake OTDR device: the soft-key pages
// and their values, enabling by applet state, the test flow driven by the
// device's signals, the scan parameter and duration dialogs, and the trace
// files. Every page, pane and dialog is rendered as an image.

#include "../platform/LogCapture.h"
#include "TestFiles.h"
#include "FullDisk.h"
#include "NoFileOverride.h"
#include "NotificationLog.h"
#include "OtdrAppletFixture.h"

#include "tessary/lib/ui/Dialog.h"
#include "tessary/lib/ui/StatusBar.h"
#include "tessary/lib/ui/TessaryUi.h"
#include "tessary/lib/ui/UiController.h"
#include "tessary/lib/ui/dialog/ItemViewDialog.h"
#include "tessary/lib/ui/dialog/KeyboardDialog.h"
#include "tessary/lib/ui/dialog/MessageBox.h"
#include "tessary/lib/ui/dialog/filedialog/FileDialog.h"
#include "tessary/lib/ui/dialog/filedialog/FileWidget.h"
#include "tessary/lib/ui/widget/TimeEdit.h"
#include "tessary/lib/ui/widget/otdr/OtdrMeasurementView.h"
#include "tessary/lib/ui/widget/otdr/OtdrWidget.h"
#include "tessary/lib/ui/widget/otdrindicator/OtdrIndicator.h"
#include "tessary/plugins/otdrapplet/OtdrHeaderScreen.h"
#include "tessary/plugins/otdrapplet/OtdrMainScreen.h"
#include "tessary/plugins/otdrapplet/OtdrParameterDialog.h"
#include "tessary/plugins/otdrapplet/OtdrRootScreen.h"
#include "tessary/plugins/otdrapplet/OtdrUiSharedData.h"

#include "corvane/lib/applet/otdr/AcquisitionListModels.h"
#include "corvane/lib/applet/otdr/OtdrAppletEvents.h"
#include "corvane/lib/applet/otdr/OtdrAppletModel.h"
#include "corvane/lib/applet/otdr/OtdrModel.h"
#include "corvane/lib/applet/otdr/RangeListModel.h"
#include "corvane/lib/core/SystemPath.h"
#include "corvane/lib/trace/EventTable.h"
#include "corvane/lib/trace/Trace.h"
#include "corvane/lib/trace/TraceEvent.h"
#include "corvane/lib/trace/TraceAnalyzer.h"
#include "corvane/lib/trace/TraceFileManager.h"
#include "corvane/lib/trace/TraceListModel.h"
#include "corvane/lib/ui/ActionTable.h"
#include "corvane/lib/ui/MessageBoxWidget.h"
#include "corvane/lib/ui/NotificationPanel.h"
#include "corvane/lib/ui/NotificationShade.h"
#include "corvane/lib/ui/keyboard/AbstractOnScreenKeyboard.h"
#include "corvane/lib/ui/widget/menubar/MenuBar.h"
#include "corvane/lib/ui/widget/traceview/TracePlot.h"
#include "corvane/lib/ui/widget/traceview/TraceView.h"
#include "corvane/lib/ui/widget/traceview/cursor/PlotCursor.h"
#include "corvane/lib/ui/widget/traceview/cursor/PlotCursors.h"

#include "stand-ins/tracegen/ScenarioTrace.h"
#include "stand-ins/tracegen/TraceGenerator.h"

#include <QAction>
#include <functional>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeView>

#include <cstdio>
#include <memory>

#include <sys/stat.h>

using namespace Corvane;
using Tessary::OtdrMainScreen;

namespace {

// A plain screen of the test, standing in for the screens this one shows.
class PlainScreen : public Tessary::Screen
{
    Q_OBJECT

public:
    PlainScreen(const QString& name, AbstractScreen* parent) : Tessary::Screen(name, parent, 0) {}
};

using Corvane::Test::NotificationLog;

// Counts the Escape presses that reach a widget.
class EscapeWitness : public QObject
{
public:
    // The filter sits on the widget itself, so it sees an Escape sent to that widget and also one
    // that a child left unaccepted and Qt passed up.
    explicit EscapeWitness(QWidget* widget) : m_widget(widget) { widget->installEventFilter(this); }
    // The widget may be deleted before the witness; the guarded pointer is then null and there is
    // nothing to remove the filter from.
    ~EscapeWitness() override
    {
        if (m_widget)
            m_widget->removeEventFilter(this);
    }
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_widget && event->type() == QEvent::KeyPress
            && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
            ++count;
        // Returning false lets the event go on to the widget: the witness counts and changes
        // nothing.
        return false;
    }

private:
    QPointer<QWidget> m_widget;
};

// An empty slot of a column is kept as an empty string, so the position of each text in the result
// is the key's slot.
QStringList texts(const QList<QAction*>& actions)
{
    QStringList list;
    for (QAction* action : actions)
        list.append(action ? action->text() : QString());
    return list;
}

// Ranges offered per pulse width (km): chosen so that a range of one list
// lies exactly between two of another.
const QHash<int, QList<float>> RangeLists = {
    {10, {1.0f, 2.0f, 4.0f}},
    {30, {1.0f, 3.0f, 5.0f}},
    {100, {2.0f, 4.5f, 8.0f}},
    {20000, {100.0f, 200.0f}},
};

// An analysis that runs until the test ends it.
class HeldAnalyzer : public Corvane::TraceAnalyzer
{
    Q_OBJECT

public:
    // Ends the analysis from outside with success. run() only reports the start, so the applet
    // stays in its analyzing state for as long as the case needs.
    void end() { finish(true); }

protected:
    void run() override { start(); }
};

} // namespace

// The fixture is inherited privately, so its helpers are called without a prefix. A case presses
// keys through ui(), plays the device by emitting the signals of otdr(), and checks the applet's
// state, the trace list and the device's recorded commands such as "start" and "quit". One
// installed applet serves all the cases, and init() brings it back to a known state.
class TestOtdrMainScreen : public QObject, private OtdrTest::OtdrAppletFixture
{
    Q_OBJECT

private:
    // Records the texts the notification shade is given. It is made after the installation and
    // dropped before the applet is uninstalled, as it works on the shade of the running user
    // interface.
    std::unique_ptr<NotificationLog> m_notifications;

    // Finds a key by its text on all the pages, whether its page is shown or not, and gives null
    // if there is none. Triggering the result therefore needs no scrolling, but it also says
    // nothing about the key being on the bar; pressShown() does that.
    QAction* key(const QString& text) const
    {
        for (int page = 0; page < keys()->columnCount(); ++page) {
            for (QAction* action : keys()->column(page)) {
                if (action && action->text() == text)
                    return action;
            }
        }
        return nullptr;
    }
    // Opens @p path through the Open key and the dialog it shows.
    void openByKey(const QString& path)
    {
        // The key's trigger runs the dialog, and the step answers it while it is open. The dialog
        // is accepted directly instead of by its soft key, so this works whatever the bar shows.
        ui()->answerDialogs(
            [&] {
                key(QStringLiteral("Open"))->trigger();
                return 0;
            },
            {{QStringLiteral("Open"), [&](AbstractDialog* d) {
                  auto* dialog = static_cast<Tessary::FileDialog*>(d);
                  dialog->selectFile(path);
                  dialog->accept();
              }}});
    }
    QAction* lossKey() const { return key(QStringLiteral("Loss Method")); }
    // The key changes its text with the lock, so both texts are tried. The result is null while
    // the event table pane has its own keys in these slots.
    QAction* lockMain() const
    {
        QAction* action = key(QStringLiteral("Lock Main Cursors"));
        return action ? action : key(QStringLiteral("Unlock Main Cursors"));
    }
    QAction* lockRange() const
    {
        QAction* action = key(QStringLiteral("Lock Range Cursors"));
        return action ? action : key(QStringLiteral("Unlock Range Cursors"));
    }
    // The line break is part of the key's text and has to match exactly; the text tells what the
    // next press does, not what is shown now.
    QAction* eventTableKey() const
    {
        QAction* action = key(QStringLiteral("Show\nEvent Table"));
        return action ? action : key(QStringLiteral("Hide\nEvent Table"));
    }
    Tessary::UiController* controller() const { return ui()->controller(); }

    void showMain()
    {
        // The activation is checked after the event loop has run, not straight after showScreen().
        QVERIFY(main()->showScreen());
        QCoreApplication::processEvents();
        QVERIFY(main()->isActivated());
    }
    // The panel of the shade that shows @p text and is not closing.
    Corvane::NotificationPanel* shownNotice(const QString& text) const
    {
        for (auto* panel : controller()->notificationShade()->findChildren<Corvane::NotificationPanel*>()) {
            // The states are compared by their order: anything before ReadyToClose counts as still
            // shown, so a panel on its way out is not found although it may still exist.
            if (panel->text() == text && panel->state() < Corvane::NotificationPanel::ReadyToClose)
                return panel;
        }
        return nullptr;
    }
    // The newest trace is the last in the list. After a test was started that is the trace the
    // test brought; on an empty list the result is null.
    Trace* lastTrace() const
    {
        TraceListModel* list = applet()->traces();
        return list->isEmpty() ? nullptr : list->at(list->size() - 1);
    }
    // A trace of a short fibre (or one @p km long), listed in the applet.
    Trace* addTrace(double km = 2.0)
    {
        // The trace is filled before it is appended, so whatever follows the list sees complete
        // data. In an empty list the appended trace also becomes current, which many cases count
        // on.
        Tessary::Sim::FiberScenario scenario;
        scenario.lengthKm = km;
        scenario.sampleSpacingM = 2.0;
        scenario.endReflectanceDb = -14.0;
        auto* trace = new Trace;
        Tessary::Sim::fillTrace(scenario, trace, false);
        applet()->traces()->append(trace);
        return trace;
    }
    void runToState(int state)
    {
        // The states are compared by their order, so a state before Diagnosing emits nothing.
        if (state < AbstractOtdrApplet::Diagnosing)
            return;
        // Plays the device's part of a started test by emitting its signals in their real order
        // and stopping once the wanted state is reached. The test has to be started first, since
        // lastTrace() must be the test's own trace. Only signals are sent: a case in which a key
        // is to abort the scan sets the fake's scanning flag itself.
        emit otdr()->diagnosticsStarted();
        if (state == AbstractOtdrApplet::Diagnosing)
            return;
        emit otdr()->diagnosticsFinished(true, QString());
        emit otdr()->preparingStarted(lastTrace());
        if (state == AbstractOtdrApplet::Preparing)
            return;
        emit otdr()->scanningStarted(lastTrace());
    }

    // Presses the soft key that shows @p text.
    void pressShown(const QString& text)
    {
        // Unlike key(), this needs the key to be on the bar now. Its position gives the function
        // key: the third text on the bar is pressed as F3. A text that is not there fails with the
        // list of those that are.
        const QStringList keys = ui()->softKeys();
        const int at = keys.indexOf(text);
        QVERIFY2(at >= 0, qPrintable(text + QStringLiteral(" not in ") + keys.join(',')));
        ui()->press(Qt::Key(Qt::Key_F1 + at));
    }

    // Save As by its keys: @p folder chosen (then @p chosen runs), the
    // name typed (then @p typed runs), and @p more answers what follows.
    void saveAsByKeys(const QString& folder, const QString& name, const std::function<void()>& chosen,
                      const std::function<void()>& typed, const QList<Tessary::Test::UiHarness::DialogStep>& more = {})
    {
        // The steps are answered in this order, one for each dialog as it comes up. They capture
        // the arguments by reference, which holds because answerDialogs() returns before this
        // function does.
        QList<Tessary::Test::UiHarness::DialogStep> steps{
            {QStringLiteral("Save As"),
             [&](AbstractDialog* d) {
                 auto* dialog = static_cast<Tessary::FileDialog*>(d);
                 dialog->selectFile(folder);
                 // The file dialog does not enable Save at once after the selection, so the step
                 // waits for it; a press on the disabled key would do nothing and the name dialog
                 // would not come.
                 QTRY_VERIFY(dialog->acceptAction()->isEnabled());
                 if (chosen)
                     chosen();
                 pressShown(QStringLiteral("Save"));
             },
             [](AbstractDialog* d) { return qobject_cast<Tessary::FileDialog*>(d) != nullptr; }},
            {QStringLiteral("File Name"), [&](AbstractDialog* d) {
                 static_cast<Tessary::KeyboardDialog*>(d)->keyboard()->setText(name);
                 if (typed)
                     typed();
                 ui()->press(Qt::Key_F1);
             }}};
        // Dialogs that come after the name, such as the question about overwriting or a failure
        // box, are answered by the caller's steps and count in answeredSteps() after the first
        // two.
        steps += more;
        ui()->answerDialogs(
            [&] {
                key(QStringLiteral("Save As"))->trigger();
                return 0;
            },
            steps);
    }

    // A failed save's box: what it says, answered by its Okay key; shown
    // as the image @p image unless that is empty (no image is written where
    // the test keeps every file small).
    Tessary::Test::UiHarness::DialogStep failureBox(QString* said, const QString& image = QString())
    {
        // The title is left empty and the box is recognised by its type instead. The text goes
        // through the pointer, so the caller's string has to live until the steps have run; the
        // box's text is read before Okay closes it.
        return {QString(),
                [this, said, image](AbstractDialog* d) {
                    *said = static_cast<Tessary::MessageBox*>(d)->messageWidget()->text();
                    if (!image.isEmpty())
                        Corvane::Test::renderImage(ui()->window(), image);
                    pressShown(QStringLiteral("Okay"));
                },
                [](AbstractDialog* d) { return qobject_cast<Tessary::MessageBox*>(d) != nullptr; }};
    }

    // Presses the file page's @p text key and answers the failure box it
    // brings; what the box said.
    QString saveFailingByKey(const QString& text, const QString& image = QString())
    {
        // Stays empty if no box comes, so a compare with the expected text fails for a save that
        // went through or failed silently.
        QString said;
        ui()->answerDialogs(
            [&] {
                key(text)->trigger();
                return 0;
            },
            {failureBox(&said, image)});
        return said;
    }

private slots:
    void initTestCase()
    {
        OtdrTest::OtdrAppletOptions options;
        options.systemPlugin = QStringLiteral(SCREENAPPLET_SYSTEM);
        // The instrument's look, as the system applet gives it.
        options.styleSheet = QStringLiteral(SHIPPED_STYLE_SHEET);
        options.distanceUnits = QStringLiteral("km");
        options.serializers = &sorRegistry;
        // The pick list of durations comes from this setting; durationsPickList() takes the third
        // entry and expects 60 s.
        options.uiSettings = {{QStringLiteral("singlemode/durations"), QStringList({"10", "30", "60"})}};
        options.realScanners = true;
        // The fake device offers the pulse widths and ranges of RangeLists. The ranges are stored
        // under the unit km, the same unit as set in distanceUnits above.
        options.setUpDevice = [](FakeOtdr* device) {
            device->pulseWidthList = {10, 30, 100, 20000};
            for (auto it = RangeLists.cbegin(); it != RangeLists.cend(); ++it)
                device->rangeLists[QStringLiteral("km")].insert(it.key(), it.value());
        };
        // These are valid choices of the fake device: 2 km is one of the ranges offered for 10 ns.
        // init() sets the same wavelength, pulse width and range again before each case.
        options.appletSettings = {{QStringLiteral("singlemode/wavelength"), 1310},
                                  {QStringLiteral("singlemode/pulseWidth"), 10},
                                  {QStringLiteral("singlemode/range"), 2.0},
                                  {QStringLiteral("singlemode/duration"), 10.0}};
        const QString failure = install(options);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY(main()->isInstalled());
        // With analysis and processing off, the end of a scan brings the applet straight back to
        // Ready. The case that needs an analysis switches it on for itself and off again.
        applet()->setAnalysisEnabled(false);
        applet()->setProcessingEnabled(false);
        QCOMPARE(applet()->state(), int(AbstractOtdrApplet::Ready));

        // Notices open in 1 ms and stay for 20 ms, so the many waits for an empty shade are short.
        // A notice that is still there later has a display time of its own.
        controller()->notificationShade()->setAnimationDuration(1);
        controller()->notificationShade()->setDisplayDuration(20);
        m_notifications = std::make_unique<NotificationLog>(controller()->notificationShade());
    }

    void cleanupTestCase()
    {
        // The log goes first, while the shade it was made for still exists; uninstall() takes the
        // user interface's part down after it.
        m_notifications.reset();
        uninstall();
    }

    void init()
    {
        showMain();
        // A case may leave its test running. The abort is asked for as a plain stop, so that no
        // restart follows, and then the device's answer is played: the flag goes off first and
        // Aborted comes after.
        if (applet()->isRunning()) {
            main()->abortScan(OtdrMainScreen::StopTest);
            otdr()->scanning = false;
            emit otdr()->aborted(otdr()->trace());
        }
        // Clears a state such as an error that the last case may have left, so that the settings
        // below are made on a ready applet.
        applet()->makeReady();
        applet()->setRealtime(false);
        applet()->setScanMode(OtdrApplet::ManualScan);
        applet()->setMeasurementMode(TwoPointLoss);
        // The flow tests start over listed traces without a question.
        applet()->setAutoSaveEnabled(false);
        root()->sharedData()->setClosingConfirmed(false);
        applet()->traces()->clear();
        applet()->setWavelength(1310);
        applet()->setPulseWidth(10);
        applet()->setRange(2.0);
        // The commands are cleared only after the abort above, whose "quit" would otherwise be
        // counted by the next case.
        otdr()->commands.clear();
        otdr()->scanning = false;
        m_notifications->texts.clear();
        // The pane and the menu page are reset too, since the keys in the second column depend on
        // the pane and the bar on the page.
        main()->otdrWidget()->activateMeasurements();
        main()->scrollMenuToPage(0);
        // How the last case's test ended stays told until the next test:
        // each case starts without it.
        for (auto* panel : controller()->notificationShade()->findChildren<Corvane::NotificationPanel*>())
            panel->cutShort();
        // Waits until the panels cut short have really gone; a leftover notice would disturb cases
        // that look for an empty shade.
        QTRY_VERIFY(!controller()->notificationShade()->newestPanel());
    }

    // --- Keys -----------------------------------------------------------------

    void softKeyPages()
    {
        // The columns are compared as whole lists, so an extra key, a missing one or a changed
        // order fails as well as a wrong text.
        QCOMPARE(texts(keys()->column(0)), QStringList({"Wavelength", "Range & Pulse Width", "Duration", "View From",
                                                        "Show\nEvent Table", "MacroBend Test\n1310/1550nm",
                                                        "SWITCH\nDual|1310|1550"}));
        QCOMPARE(texts(keys()->column(1)),
                 QStringList({"Header", "Loss Method", "Lock Main Cursors", "Lock Range Cursors"}));
        // No file manager screen in this system applet.
        QCOMPARE(texts(keys()->column(2)), QStringList({"Save", "Save As", "Open"}));
        ui()->render(QStringLiteral("page0"));

        // Page 0 takes two pages of the six-key bar; the file key finds the third column.
        ui()->press(Qt::Key_F9);
        // The first column has seven keys and fills bar pages 0 and 1, the second column is page
        // 2, and so the file keys are on page 3, not 2.
        QCOMPARE(main()->currentMenuPage(), 3);
        QVERIFY2(ui()->softKeys().contains(QStringLiteral("Open")), qPrintable(ui()->softKeys().join('|')));
        ui()->render(QStringLiteral("page2"));
    }

    void paneSwapsThePageOneKeys()
    {
        addTrace();
        QVERIFY(model()->traceSelection()->currentIndex().isValid());
        // The action is fetched once and used after its text has changed: showing and hiding the
        // table are the same key object.
        QAction* table = eventTableKey();
        QVERIFY(table->isEnabled());
        table->trigger();
        QVERIFY(main()->otdrWidget()->isEventTableViewActive());
        QCOMPARE(table->text(), QStringLiteral("Hide\nEvent Table"));
        // Header keeps the first slot while the three cursor keys give way to the three event
        // keys, so the number of keys on the page stays four.
        QCOMPARE(texts(keys()->column(1)), QStringList({"Header", "Insert Event", "Remove Event", "Edit Event"}));
        QVERIFY(key(QStringLiteral("Insert Event"))->isEnabled());
        main()->scrollMenuToPage(2);
        main()->fitInView(model()->traceSelection()->currentIndex());
        ui()->render(QStringLiteral("eventTablePane"));

        table->trigger();
        QVERIFY(main()->otdrWidget()->isMeasurementViewActive());
        QCOMPARE(table->text(), QStringLiteral("Show\nEvent Table"));
        QCOMPARE(texts(keys()->column(1)),
                 QStringList({"Header", "Loss Method", "Lock Main Cursors", "Lock Range Cursors"}));
        ui()->render(QStringLiteral("measurementPane"));

        // The pane's keys keep their slots after the swaps.
        QSignalSpy mode(applet(), SIGNAL(measurementModeChanged(Corvane::TraceMeasurementMode)));
        lossKey()->trigger();
        // The pane was swapped and swapped back before this press. One press has to give one
        // change, so the key is neither disconnected nor connected a second time by the swaps.
        QCOMPARE(mode.count(), 1);
    }

    void headerKeyShowsTheHeaderScreen()
    {
        QAction* header = key(QStringLiteral("Header"));
        // With no trace listed there is no header to show. The key becomes enabled when a trace is
        // added, without the screen being shown again.
        QVERIFY(!header->isEnabled());
        addTrace();
        QVERIFY(header->isEnabled());
        header->trigger();
        QCoreApplication::processEvents();
        // The path has the main screen in it: this header screen is a child of the main screen and
        // is found there by its name.
        QCOMPARE(ui()->stackPaths().last(), QStringLiteral("/otdr/main/header"));
        Tessary::OtdrHeaderScreen* screen = main()->headerScreen();
        QCOMPARE(main()->childScreen(QStringLiteral("header")), screen);
        QVERIFY(screen->isActivated());
        ui()->render(QStringLiteral("headerScreen"));
        // The header screen finds the settings screen as the main screen does.
        QCOMPARE(screen->relatedScreen(AbstractScreen::SettingsRole), main()->relatedScreen(AbstractScreen::SettingsRole));
        QVERIFY(screen->relatedScreen(AbstractScreen::SettingsRole));
    }

    void fileManagerKeyWhileItsScreenExists()
    {
        AbstractScreen* system = main()->screenAt(QStringLiteral("/system"));
        QVERIFY(system);
        // The screen is put where the main screen looks for it, under the system applet, before
        // the applet is installed again below.
        auto* fileManager = new PlainScreen(QStringLiteral("fileManager"), system);
        fileManager->setTitle(QStringLiteral("Files"));
        QCoreApplication::processEvents();
        Tessary::TessaryApplication* app = Tessary::Test::UiHarness::application();
        // The file page is built with the installation, so the new screen changes nothing until
        // the applet is uninstalled and installed again. The added key then stands last, after
        // Open.
        QVERIFY(app->uninstallApplet(applet()));
        QVERIFY(app->installApplet(applet()));
        QCoreApplication::processEvents();
        QCOMPARE(texts(keys()->column(2)), QStringList({"Save", "Save As", "Open", "File Manager"}));
        key(QStringLiteral("File Manager"))->trigger();
        QCoreApplication::processEvents();
        QCOMPARE(ui()->stackPaths().last(), QStringLiteral("/system/fileManager"));

        // The screen is taken out of its parent before it is deleted, and the applet is installed
        // once more so that no key is left that leads to the deleted screen. The next cases count
        // on the three keys checked below.
        system->remove(fileManager);
        delete fileManager;
        QVERIFY(app->uninstallApplet(applet()));
        QVERIFY(app->installApplet(applet()));
        QCoreApplication::processEvents();
        QCOMPARE(texts(keys()->column(2)), QStringList({"Save", "Save As", "Open"}));
        QCOMPARE(keys()->columnCount(), 3);
    }

    // --- Values ----------------------------------------------------------------

    void viewFromCycles()
    {
        QAction* viewFrom = key(QStringLiteral("View From"));
        // The case starts on Origin and presses three times through a cycle of three, so it ends
        // on Origin again and leaves nothing behind for the next case.
        QCOMPARE(viewFrom->statusTip(), QStringLiteral("Origin"));
        QStringList seen;
        for (int i = 0; i < 3; ++i) {
            viewFrom->trigger();
            seen << viewFrom->statusTip();
        }
        QCOMPARE(seen, QStringList({"Cursor A", "Cursor B", "Origin"}));
    }

    void lossMethod_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("mainLock");
        QTest::addColumn<bool>("rangeLock");
        // The lock keys follow the method: four points use the main and the range cursors, two
        // points only the main ones. A press from 2 Point therefore enables both locks, and one
        // from 4 Point takes the range lock away.
        QTest::newRow("2 point") << int(TwoPointLoss) << int(FourPointLoss) << "4 Point" << true << true;
        QTest::newRow("4 point") << int(FourPointLoss) << int(TwoPointLoss) << "2 Point" << true << false;
        QTest::newRow("LSA") << int(LsaLoss) << int(TwoPointLoss) << "2 Point" << true << false;
        QTest::newRow("unknown") << int(UnknownMeasurement) << int(TwoPointLoss) << "2 Point" << true << false;
        // The key leaves reflectance alone, and its value line with it.
        QTest::newRow("reflectance") << int(Reflectance) << int(Reflectance) << "2 Point" << true << false;
    }

    void lossMethod()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        applet()->setMeasurementMode(TraceMeasurementMode(from));
        // LSA cannot be reached with the key, only left with it. Its value line and the two
        // disabled locks are checked here, before the press changes the method.
        if (from == LsaLoss) {
            QCOMPARE(lossKey()->statusTip(), QStringLiteral("LSA"));
            QVERIFY(!lockMain()->isEnabled());
            QVERIFY(!lockRange()->isEnabled());
        }
        lossKey()->trigger();
        QCOMPARE(int(applet()->measurementMode()), to);
        // The widget's own model has to carry the new method as well, since it computes what the
        // measurement pane shows.
        QCOMPARE(int(main()->otdrWidget()->model()->measurementMode()), to);
        // QTEST compares with the column of the given name in the current row. For the reflectance
        // row that is "2 Point", the value left from the method set in init().
        QTEST(lossKey()->statusTip(), "value");
        QTEST(lockMain()->isEnabled(), "mainLock");
        QTEST(lockRange()->isEnabled(), "rangeLock");
    }

    void lockMainCursors()
    {
        addTrace();
        // The same action is used throughout, although its text changes; looking it up again by
        // the first text would fail after the first press.
        QAction* lock = lockMain();
        QCOMPARE(lock->statusTip(), QStringLiteral("Unlocked"));
        lock->trigger();
        QCOMPARE(lock->text(), QStringLiteral("Unlock Main Cursors"));
        QCOMPARE(lock->statusTip(), QStringLiteral("Locked"));
        QVERIFY(main()->otdrWidget()->isMainCursorLocked());
        lock->trigger();
        QCOMPARE(lock->text(), QStringLiteral("Lock Main Cursors"));
        QCOMPARE(lock->statusTip(), QStringLiteral("Unlocked"));
    }

    void wavelengthWraps_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::newRow("first to second") << 1310 << 1550;
        QTest::newRow("last to first") << 1550 << 1310;
    }

    void wavelengthWraps()
    {
        QFETCH(int, from);
        // The start is set on the applet, not by the key, so each row tests one step of the cycle
        // of two wavelengths: from the first to the second, and from the last back to the first.
        applet()->setWavelength(from);
        key(QStringLiteral("Wavelength"))->trigger();
        QTEST(applet()->wavelength(), "to");
        QCOMPARE(key(QStringLiteral("Wavelength"))->statusTip(),
                 QStringLiteral("%1 nm").arg(applet()->wavelength()));
    }

    void parametersValueAndNotice()
    {
        QAction* parameters = key(QStringLiteral("Range & Pulse Width"));
        // The value joins range and pulse width with their units; both come from the applet
        // settings made in init().
        QCOMPARE(parameters->statusTip(), QStringLiteral("2 km / 10 ns"));
        QVERIFY(m_notifications->texts.isEmpty());

        // The three values are set one after the other, and the screen updates in between. The
        // notice is therefore only looked for in the log and not counted; the exact count follows
        // after the log was cleared.
        applet()->setWavelength(1550);
        applet()->setPulseWidth(20000);
        applet()->setRange(200.0);
        QCOMPARE(parameters->statusTip(), QStringLiteral("200 km / 20000 ns"));
        const QString notice =
            QStringLiteral("Auto-Switching to Hi Dynamic Range Mode\nShoot 2 Traces\nSecond is Hi DR Composite)");
        QVERIFY(m_notifications->texts.contains(notice));

        // Each update posts it again once the last one has gone.
        QTRY_VERIFY(!controller()->notificationShade()->newestPanel());
        m_notifications->texts.clear();
        // One update gives exactly one notice. The shade has to be empty before, as waited for
        // above.
        main()->updateParameters();
        QCOMPARE(m_notifications->texts, QStringList({notice}));
        QTRY_VERIFY(!controller()->notificationShade()->newestPanel());
        m_notifications->texts.clear();
        // The range and the pulse width stay at 200 km and 20000 ns, and the value line with them.
        // At 1310 nm this pair brings no notice, so the wavelength is part of the condition.
        applet()->setWavelength(1310);
        QVERIFY(m_notifications->texts.isEmpty());
        QCOMPARE(parameters->statusTip(), QStringLiteral("200 km / 20000 ns"));
    }

    void automaticScan()
    {
        QAction* parameters = key(QStringLiteral("Range & Pulse Width"));
        QVERIFY(parameters->isEnabled());
        // F7 is the scan mode key. In automatic mode the range and pulse width are not the user's
        // to set, so the key shows Automatic and is disabled.
        ui()->press(Qt::Key_F7);
        QCOMPARE(applet()->scanMode(), OtdrApplet::AutoScan);
        QCOMPARE(parameters->statusTip(), QStringLiteral("Automatic"));
        QVERIFY(!parameters->isEnabled());
        // Disabled in every state, also when the applet is ready again.
        for (int state : {0, 1, 2, 3, 4, 8, 9, 1}) {
            // The event is sent to the screen alone: the applet itself stays ready, and only the
            // screen's reaction to each state is tested. The list ends with 1 to see the return to
            // ready, the state that would enable the key in manual mode.
            OtdrStateChangeEvent event(state, 1, nullptr, QString());
            QCoreApplication::sendEvent(main(), &event);
            QVERIFY2(!parameters->isEnabled(), qPrintable(QString::number(state)));
        }
        // Back to manual, the key has its old value again: automatic mode does not overwrite the
        // chosen range and pulse width.
        ui()->press(Qt::Key_F7);
        QCOMPARE(applet()->scanMode(), OtdrApplet::ManualScan);
        QVERIFY(parameters->isEnabled());
        QCOMPARE(parameters->statusTip(), QStringLiteral("2 km / 10 ns"));
    }

    // The scan mode key during a test ends the test, as Escape does, and
    // does nothing else: the mode stays, and the partial trace goes with
    // the test (never offered to be saved as a result).
    void scanModeKeyDuringATestOnlyAbortsIt()
    {
        ui()->press(Qt::Key_F13);
        Trace* trace = lastTrace();
        QVERIFY(trace);
        // The test's trace gets data, so that at the abort there is a partial result that could be
        // kept by mistake.
        Tessary::Sim::FiberScenario scenario;
        Tessary::Sim::fillTrace(scenario, trace, false);
        runToState(AbstractOtdrApplet::Scanning);
        // The fake's flag is set by hand, as runToState() only emits signals. With it the device
        // counts as scanning, and the key has something to abort.
        otdr()->scanning = true;
        const OtdrApplet::ScanMode mode = applet()->scanMode();
        ui()->press(Qt::Key_F7);
        QCOMPARE(applet()->scanMode(), mode);
        // Exactly one "quit": the key asks the device once to stop and leaves the rest to the
        // device's Aborted.
        QCOMPARE(otdr()->commands.filter(QStringLiteral("quit")).size(), 1);
        QCOMPARE(main()->abortBehavior(), OtdrMainScreen::StopTest);
        otdr()->scanning = false;
        emit otdr()->aborted(otdr()->trace());
        QCOMPARE(applet()->state(), int(AbstractOtdrApplet::Ready));
        // The partial trace is gone with the abort, and without a trace Save As has nothing to
        // offer.
        QVERIFY(applet()->traces()->isEmpty());
        QVERIFY(!key(QStringLiteral("Save As"))->isEnabled());
        // Idle, the key switches the mode.
        ui()->press(Qt::Key_F7);
        QVERIFY(applet()->scanMode() != mode);
        // A second press puts the mode back, so the case leaves the applet as it found it.
        ui()->press(Qt::Key_F7);
        QCOMPARE(applet()->scanMode(), mode);
    }

    void menusFollowTheState_data()
    {
        QTest::addColumn<int>("state");
        for (int state : {0, 1, 2, 3, 4, 8, 9})
            QTest::newRow(qPrintable(QStringLiteral("state %1").arg(state))) << state;
    }

    void menusFollowTheState()
    {
        QFETCH(int, state);
        addTrace();
        // The keys that change parameters or the trace list are enabled in states 0 and 1 only.
        // For example state 2 disables Wavelength, Open and the settings screen, while View From
        // and the loss method stay usable.
        const bool enabled = state <= 1;
        // The state comes as an event sent to the screen, so every state can be tested without
        // driving the applet through a scan.
        OtdrStateChangeEvent event(state, 1, nullptr, QString());
        QVERIFY(QCoreApplication::sendEvent(main(), &event));
        for (const char* text : {"Wavelength", "Range & Pulse Width", "Duration", "Header", "Save As", "Open"})
            QVERIFY2(key(QLatin1String(text))->isEnabled() == enabled, text);
        QCOMPARE(eventTableKey()->isEnabled(), enabled);
        // Save is disabled in every state here, since the trace was never written to a file;
        // files() shows it enabled for a saved trace that was edited.
        QVERIFY(!key(QStringLiteral("Save"))->isEnabled());
        QCOMPARE(main()->relatedScreen(AbstractScreen::SettingsRole)->isEnabled(), enabled);
        // These stay as they were.
        QVERIFY(key(QStringLiteral("View From"))->isEnabled());
        QVERIFY(lossKey()->isEnabled());
        QVERIFY(lockMain()->isEnabled());
        // The screen is told that the applet is ready again. The applet never left that state, so
        // no event of its own would enable the keys for the next case.
        OtdrStateChangeEvent ready(1, state, nullptr, QString());
        QCoreApplication::sendEvent(main(), &ready);
    }

    void statusBarAsksForTest()
    {
        // The message reaches the status bar through the event loop, so the case waits for it.
        QTRY_COMPARE(ui()->statusBar()->currentMessage(), QStringLiteral("Press Test To Start"));
        QVERIFY(main()->indicator()->isVisible());
        ui()->render(QStringLiteral("ready"));
    }

    // --- Flow ------------------------------------------------------------------------

    void testRunsToTheEventTable()
    {
        addTrace();
        // The event table is shown first, so that the change to the measurement pane at the start
        // of the test, and back to the table at its end, can both be seen.
        main()->otdrWidget()->activateEventTable();
        ui()->press(Qt::Key_F13);
        QCOMPARE(otdr()->commands.filter(QStringLiteral("start")).size(), 1);
        // The old trace went; the test's own came.
        QCOMPARE(applet()->traces()->size(), 1);
        // The test's own trace, added at the start in place of the old one. The last check
        // compares with this pointer: the result is the same object, not a new trace.
        Trace* trace = lastTrace();

        emit otdr()->diagnosticsStarted();
        QCOMPARE(applet()->state(), int(AbstractOtdrApplet::Diagnosing));
        QVERIFY(main()->otdrWidget()->isMeasurementViewActive());
        QVERIFY(!key(QStringLiteral("Wavelength"))->isEnabled());
        emit otdr()->diagnosticsFinished(true, QString());
        emit otdr()->preparingStarted(trace);
        QCOMPARE(applet()->state(), int(AbstractOtdrApplet::Preparing));
        emit otdr()->scanningStarted(trace);
        QCOMPARE(applet()->state(), int(AbstractOtdrApplet::Scanning));
        QTRY_COMPARE(ui()->statusBar()->currentMessage(), QStringLiteral("Scanning (Press Test To Abort)"));
        // The update's index counts from 0 and the bar shows the part that is done: index 0 of 4
        // gives (0 + 1) x 100 / 4 = 25, and index 2 of 4 gives 75.
        emit otdr()->updateAvailable(trace, 0, 4);
        QCOMPARE(main()->indicator()->progressBar()->value(), 25);
        emit otdr()->updateAvailable(trace, 2, 4);
        QCOMPARE(main()->indicator()->progressBar()->value(), 75);
        ui()->render(QStringLiteral("scanning"));

        // Analysis is switched off, so the applet is ready within this signal, and the screen
        // shows the event table and enables its keys without a wait.
        emit otdr()->scanningFinished(trace);
        QCOMPARE(applet()->state(), int(AbstractOtdrApplet::Ready));
        QVERIFY(main()->otdrWidget()->isEventTableViewActive());
        QVERIFY(key(QStringLiteral("Wavelength"))->isEnabled());
        QCOMPARE(lastTrace(), trace);
    }

    // The trace a test brings is made current only once the OTDR model has
    // its cursor rows, so its cursors take their flags: after the test the
    // measurement pane's jog wheel moves cursor A.
    void wheelMovesCursorAAfterATest()
    {
        ui()->press(Qt::Key_F13);
        Trace* trace = lastTrace();
        QVERIFY(trace);
        // The trace the test brought has no data from the fake device. It is filled before the
        // scan's signals are played, so that the cursors have a range to move in.
        Tessary::Sim::FiberScenario scenario;
        scenario.lengthKm = 2.0;
        scenario.sampleSpacingM = 2.0;
        Tessary::Sim::fillTrace(scenario, trace, false);
        runToState(AbstractOtdrApplet::Scanning);
        emit otdr()->scanningFinished(trace);
        QCOMPARE(applet()->state(), int(AbstractOtdrApplet::Ready));
        QVERIFY(main()->otdrWidget()->isEventTableViewActive());

        Tessary::OtdrWidget* widget = main()->otdrWidget();
        OtdrModel* rows = widget->model();
        QVERIFY(rows);
        const QModelIndex current = widget->tracesSelectionModel()->currentIndex();
        QCOMPARE(rows->at(current), trace);
        // The first argument picks the cursor, 0 for A and 1 for B. The cursor has to be editable:
        // the plot would not move it otherwise.
        PlotCursor* cursorA = widget->traceView()->plot()->plotCursors()->cursorAt(0, 0);
        QVERIFY(cursorA);
        QVERIFY(cursorA->isEditable());

        widget->activateMeasurements();
        QVERIFY(widget->isMeasurementViewActive());
        // The wheel is turned on the widget that has the focus, as the instrument's jog wheel
        // acts. Activating the measurement pane has to put the focus into the trace view and make
        // cursor A current.
        QWidget* focus = QApplication::focusWidget();
        QVERIFY(focus && widget->traceView()->isAncestorOf(focus));
        QCOMPARE(widget->traceView()->plot()->plotCursors()->current(), cursorA);
        // The position is read from the model and not from the plot, so the check covers the whole
        // way from the wheel through the cursor to the model.
        const double before = rows->positionA(current).data(33).toDouble();
        // 120 is one notch of a wheel in Qt's units; a positive turn has to move the cursor to a
        // greater distance.
        Tessary::Test::UiHarness::turnWheel(focus, 120);
        QVERIFY2(rows->positionA(current).data(33).toDouble() > before,
                 qPrintable(QString::number(rows->positionA(current).data(33).toDouble())));
        ui()->render(QStringLiteral("cursor-a-after-test"));
    }

    void escapeAbortsOnlyARunningTest()
    {
        QWidget* parent = main()->parentWidget();
        QVERIFY(parent);
        // The witness sits on the parent, because Qt passes a key event that the screen does not
        // accept on to its parent widget. What it counts is what the screen left.
        EscapeWitness witness(parent);
        QKeyEvent idle(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(main(), &idle);
        // Left to the parent.
        QCOMPARE(witness.count, 1);
        QVERIFY(otdr()->commands.isEmpty());
        // The Escape left to the parent may have taken the screen away, so it is shown again
        // before the second part.
        showMain();

        ui()->press(Qt::Key_F13);
        runToState(AbstractOtdrApplet::Scanning);
        otdr()->scanning = true;
        // The count starts again at 0 for the running test: now the screen has to accept the key,
        // the parent sees nothing, and the screen stays on top.
        witness.count = 0;
        QKeyEvent running(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(main(), &running);
        QVERIFY(running.isAccepted());
        QCOMPARE(witness.count, 0);
        QCOMPARE(ui()->stackPaths().last(), QStringLiteral("/otdr/main"));
        QVERIFY(otdr()->commands.contains(QStringLiteral("quit")));
        QCOMPARE(main()->abortBehavior(), OtdrMainScreen::StopTest);
        emit otdr()->aborted(otdr()->trace());
        QCOMPARE(applet()->state(), int(AbstractOtdrApplet::Ready));
        QVERIFY(!applet()->isRealtime());
        // Still the one start from Test: Escape stops the test and does not begin another.
        QCOMPARE(otdr()->commands.filter(QStringLiteral("start")).size(), 1);
    }

    void realTimeStartsAndTestStopsIt()
    {
        // F8 is the real-time key. On the idle screen it switches the mode on and starts a scan
        // without Test being pressed.
        ui()->press(Qt::Key_F8);
        QVERIFY(applet()->isRealtime());
        QCOMPARE(otdr()->commands.filter(QStringLiteral("start")).size(), 1);
        // Busy: the bar has no range.
        QCOMPARE(main()->indicator()->progressBar()->maximum(), 0);
        // Even in the scanning state an update with counts has to leave the bar busy: a real-time
        // scan has no end that progress could be measured against. QProgressBar shows busy when
        // its range is 0 to 0.
        runToState(AbstractOtdrApplet::Scanning);
        otdr()->scanning = true;
        // No progress in real time.
        emit otdr()->updateAvailable(lastTrace(), 1, 4);
        QCOMPARE(main()->indicator()->progressBar()->maximum(), 0);

        // In real time Test means stop. The mode goes off with the device's Aborted, the bar gets
        // its range of 100 back, and the start count stays at 1.
        ui()->press(Qt::Key_F13);
        QVERIFY(otdr()->commands.contains(QStringLiteral("quit")));
        QCOMPARE(main()->abortBehavior(), OtdrMainScreen::StopTest);
        emit otdr()->aborted(otdr()->trace());
        QCOMPARE(applet()->state(), int(AbstractOtdrApplet::Ready));
        QVERIFY(!applet()->isRealtime());
        QCOMPARE(main()->indicator()->progressBar()->maximum(), 100);
        QCOMPARE(otdr()->commands.filter(QStringLiteral("start")).size(), 1);
    }

    void testInIdleRealTimeDoesNothing()
    {
        // The mode is set on the applet directly, so it is on while no scan runs. Test then
        // neither starts a scan nor clears the listed trace, and the mode stays on.
        applet()->setRealtime(true);
        addTrace();
        ui()->press(Qt::Key_F13);
        QVERIFY(otdr()->commands.isEmpty());
        QCOMPARE(applet()->traces()->size(), 1);
        QVERIFY(applet()->isRealtime());
    }

    // Real time pressed on the idle screen starts its scan after a wait.
    // Test within that wait comes later and decides as it does in real-time
    // mode, where it stops: real time is taken back, and no test starts in
    // its place.
    void testWithinTheRealTimeWaitTakesRealTimeBack()
    {
        // The timer is bound to this object. If the case returns early, the object is destroyed
        // and the callback, which refers to locals of the case, is no longer called.
        QObject scope;
        bool tested = false;
        // A timer of 0 ms fires as soon as the event loop runs, which happens inside the wait of
        // the key pressed below. That places the second key within the first one's wait.
        QTimer::singleShot(0, &scope, [&] {
            QVERIFY(applet()->isRealtime());
            ui()->press(Qt::Key_F13);
            tested = true;
        });
        ui()->press(Qt::Key_F8);
        // Proves that Test was really pressed inside the wait. Without it the checks below could
        // pass although the two keys never overlapped.
        QVERIFY(tested);
        QVERIFY(!applet()->isRealtime());
        QVERIFY(otdr()->commands.filter(QStringLiteral("start")).isEmpty());
        QCOMPARE(applet()->state(), int(AbstractOtdrApplet::Ready));
        QVERIFY(key(QStringLiteral("MacroBend Test\n1310/1550nm"))->isEnabled());
    }

    void realTimeKeyRestartsARunningTest()
    {
        ui()->press(Qt::Key_F13);
        runToState(AbstractOtdrApplet::Scanning);
        otdr()->scanning = true;
        ui()->press(Qt::Key_F8);
        // The key does not restart at once: it notes what is to follow and asks the device to
        // quit. The restart comes with Aborted.
        QCOMPARE(main()->abortBehavior(), OtdrMainScreen::RestartRealtime);
        otdr()->scanning = false;
        emit otdr()->aborted(otdr()->trace());
        QVERIFY(applet()->isRealtime());
        // One start from Test and one from the restart.
        QCOMPARE(otdr()->commands.filter(QStringLiteral("start")).size(), 2);
        QVERIFY(applet()->isRunning() || applet()->state() == AbstractOtdrApplet::Ready);
    }

    void abortAfterErrorRestartsNothing()
    {
        ui()->press(Qt::Key_F13);
        runToState(AbstractOtdrApplet::Scanning);
        otdr()->scanning = true;
        // The real-time key asks for a restart; the device then fails.
        ui()->press(Qt::Key_F8);
        // The restart is pending at this point. The error that follows has to cancel it, which the
        // start count of 1 after Aborted shows.
        QCOMPARE(main()->abortBehavior(), OtdrMainScreen::RestartRealtime);
        const QString message = QStringLiteral("Failed to read data from the OTDR device");
        emit otdr()->errorOccured(6, message);
        QCOMPARE(applet()->state(), int(AbstractOtdrApplet::Error));
        QVERIFY(m_notifications->texts.contains(message));
        // Another trace is listed between the error and Aborted, so the list is not empty when the
        // abort is taken up.
        addTrace();
        emit otdr()->aborted(otdr()->trace());
        QCOMPARE(applet()->state(), int(AbstractOtdrApplet::Ready));
        QVERIFY(!applet()->isRealtime());
        QCOMPARE(otdr()->commands.filter(QStringLiteral("start")).size(), 1);
        // The trace current when the error came is gone.
        QVERIFY(applet()->traces()->isEmpty());
    }

    // Test or the real-time key pressed within the last second of a test:
    // the test finishes while the key waits. Its trace is not discarded
    // unasked: Test leaves it, the real-time key asks before real-time
    // mode starts (answered Cancel here: nothing changes).
    void keyInTheLastSecondOfATest_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Test") << int(Qt::Key_F13);
        QTest::newRow("real time") << int(Qt::Key_F8);
    }
    void keyInTheLastSecondOfATest()
    {
        // This local hides the key() helper for the rest of the case, which is why the Cancel key
        // is looked up on the bar below.
        QFETCH(int, key);
        // With the confirmation on, discarding a trace that was not saved brings a question, so a
        // trace dropped unasked would show as a missing dialog.
        root()->sharedData()->setClosingConfirmed(true);
        ui()->press(Qt::Key_F13);
        Trace* trace = lastTrace();
        QVERIFY(trace);
        Tessary::Sim::FiberScenario scenario;
        scenario.lengthKm = 2.0;
        scenario.sampleSpacingM = 2.0;
        Tessary::Sim::fillTrace(scenario, trace, false);
        runToState(AbstractOtdrApplet::Scanning);
        otdr()->scanning = true;
        // The end arrives from the event loop, inside the key's second.
        QObject scope;
        // The flag goes off before the signal, as on a device that is done. By the time the key's
        // wait is over nothing is running any more, and the key has to notice that.
        QTimer::singleShot(0, &scope, [&] {
            otdr()->scanning = false;
            emit otdr()->scanningFinished(trace);
        });
        QStringList asked;
        const QList<Tessary::Test::UiHarness::DialogStep> steps{
            {QString(), [&](AbstractDialog* dialog) {
                 // The class name is noted before Cancel, so the case knows which question was
                 // asked and that it was asked once.
                 asked << dialog->metaObject()->className();
                 const int at = ui()->softKeys().indexOf(QStringLiteral("Cancel"));
                 QVERIFY(at >= 0);
                 ui()->press(Qt::Key(Qt::Key_F1 + at));
             }}};
        ui()->answerDialogs(
            [&] {
                // For Test no step is passed, as no dialog is expected; a dialog that came up
                // nevertheless would be left unanswered and noticed by the watchdog check.
                ui()->press(Qt::Key(key));
                return 0;
            },
            key == Qt::Key_F13 ? QList<Tessary::Test::UiHarness::DialogStep>() : steps);
        QVERIFY(!ui()->watchdogFired());
        QCOMPARE(asked, key == Qt::Key_F13 ? QStringList() : QStringList{"Tessary::TraceConfirmCloseDialog"});
        QCOMPARE(applet()->state(), int(AbstractOtdrApplet::Ready));
        // No "quit" was sent, because the test had ended by itself before the key acted. The
        // single start shows that no new scan followed either.
        QVERIFY(!otdr()->commands.contains(QStringLiteral("quit")));
        QCOMPARE(applet()->traces()->size(), 1);
        QCOMPARE(lastTrace(), trace);
        QVERIFY(!applet()->isRealtime());
        QCOMPARE(otdr()->commands.filter(QStringLiteral("start")).size(), 1);
    }

    // The behaviour of the real-time key's abort is spent by the end of that
    // test, however it ended: restarted in real-time mode by its Aborted, or
    // finished before the abort came through. A later abort from elsewhere
    // (the scan mode key) stops and leaves real-time mode.
    void restartBehaviourIsSpentByItsTestsEnd_data()
    {
        QTest::addColumn<bool>("finishedFirst");
        QTest::newRow("aborted and restarted") << false;
        QTest::newRow("finished before the abort") << true;
    }
    void restartBehaviourIsSpentByItsTestsEnd()
    {
        QFETCH(bool, finishedFirst);
        ui()->press(Qt::Key_F13);
        runToState(AbstractOtdrApplet::Scanning);
        otdr()->scanning = true;
        ui()->press(Qt::Key_F8);
        QCOMPARE(otdr()->commands.filter(QStringLiteral("quit")).size(), 1);
        otdr()->scanning = false;
        // Both ways lead to a second running test. In the first the scan finishes before the abort
        // comes through, real time stays off, and Test starts the next one. In the second the
        // restart itself is the next one. Either way two starts are counted.
        if (finishedFirst) {
            emit otdr()->scanningFinished(otdr()->trace());
            QTRY_COMPARE(applet()->state(), int(AbstractOtdrApplet::Ready));
            QVERIFY(!applet()->isRealtime());
            QCOMPARE(otdr()->commands.filter(QStringLiteral("start")).size(), 1);
            ui()->press(Qt::Key_F13);
        } else {
            emit otdr()->aborted(otdr()->trace());
            QVERIFY(applet()->isRealtime());
        }
        QCOMPARE(otdr()->commands.filter(QStringLiteral("start")).size(), 2);
        runToState(AbstractOtdrApplet::Scanning);
        otdr()->scanning = true;

        // The scan mode key aborts the second test. Were the restart request of the first test
        // still kept, a third start would follow this abort and real time would be on.
        ui()->press(Qt::Key_F7);
        QCOMPARE(otdr()->commands.filter(QStringLiteral("quit")).size(), 2);
        otdr()->scanning = false;
        emit otdr()->aborted(otdr()->trace());
        QCOMPARE(applet()->state(), int(AbstractOtdrApplet::Ready));
        QVERIFY(!applet()->isRealtime());
        QCOMPARE(otdr()->commands.filter(QStringLiteral("start")).size(), 2);
        QVERIFY(key(QStringLiteral("MacroBend Test\n1310/1550nm"))->isEnabled());
        // The key only aborted here, and the mode is set again all the same, so the case leaves a
        // manual applet.
        applet()->setScanMode(OtdrApplet::ManualScan);
    }

    // The real-time key pressed again before the restart the first press
    // asked for has come: the restart comes within the second key's wait,
    // and the second key leaves the new real-time scan alone.
    void aSecondRealTimeKeyLeavesTheRestartAlone()
    {
        ui()->press(Qt::Key_F13);
        runToState(AbstractOtdrApplet::Scanning);
        otdr()->scanning = true;
        ui()->press(Qt::Key_F8);
        QCOMPARE(otdr()->commands.filter(QStringLiteral("quit")).size(), 1);
        QVERIFY(!applet()->isRealtime());
        // Lets the restarted scan be under way at once, from inside the start. When the second
        // key's wait ends it therefore finds a running real-time scan that it could wrongly abort.
        otdr()->onStart = [this](Trace*) {
            otdr()->scanning = true;
            emit otdr()->diagnosticsStarted();
        };
        QObject scope;
        // Aborted comes from the event loop, during the wait of the second key press below, and
        // brings the restart in that moment.
        QTimer::singleShot(0, &scope, [this] {
            otdr()->scanning = false;
            emit otdr()->aborted(otdr()->trace());
        });
        ui()->press(Qt::Key_F8);
        // The hook is taken away again, since the fake device is shared and later starts are not
        // to emit these signals.
        otdr()->onStart = nullptr;
        QCOMPARE(otdr()->commands.filter(QStringLiteral("start")).size(), 2);
        QVERIFY(applet()->isRealtime());
        QCOMPARE(applet()->state(), int(AbstractOtdrApplet::Diagnosing));
        // Only the "quit" of the first press is there: the second press did not abort the scan
        // that the restart had begun.
        QCOMPARE(otdr()->commands.filter(QStringLiteral("quit")).size(), 1);
    }

    // Real time measures only where it is seen: a dialog that takes the
    // screen's place (as the help pages do) ends it; a popup dialog over
    // the screen leaves the trace in sight and real time running.
    void realTimeEndsUnderADialogThatHidesTheScreen_data()
    {
        QTest::addColumn<bool>("hides");
        QTest::newRow("dialog in the screen's place") << true;
        QTest::newRow("popup over the screen") << false;
    }
    void realTimeEndsUnderADialogThatHidesTheScreen()
    {
        QFETCH(bool, hides);
        ui()->press(Qt::Key_F8);
        QVERIFY(applet()->isRealtime());
        runToState(AbstractOtdrApplet::Scanning);
        otdr()->scanning = true;
        Tessary::Dialog dialog(Tessary::Dialog::AcceptCancel);
        dialog.setTitle(QStringLiteral("Help"));
        bool stopped = true;
        // exec() puts the dialog in the screen's place, popup() lays it over the screen. The
        // second callable runs while the dialog is open and closes it at the end, so both calls
        // return.
        ui()->runNested([&] { return hides ? dialog.exec() : dialog.popup(); },
                        [&] {
                            // The screen reacts from the event loop.
                            QCoreApplication::sendPostedEvents(main(), QEvent::MetaCall);
                            // Read while the dialog is still open. Later it could not be told
                            // whether the dialog's coming or its going had stopped the scan.
                            stopped = otdr()->commands.contains(QStringLiteral("quit"));
                            dialog.cancel();
                        });
        QVERIFY(!ui()->watchdogFired());
        QCOMPARE(stopped, hides);
        otdr()->scanning = false;
        // The device's Aborted is played in both rows. In the popup row nobody asked for it, and
        // it still ends real-time mode.
        emit otdr()->aborted(otdr()->trace());
        QVERIFY(!applet()->isRealtime());
    }

    // Test and the real-time key pressed within one key's wait on a running
    // test: the later key decides, the earlier one does nothing once its
    // wait is over. Real time then Test stops the test; Test then real time
    // restarts it in real-time mode.
    void twoKeysWithinOneWait_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        QTest::addColumn<bool>("realtime");
        QTest::newRow("real time, then Test") << int(Qt::Key_F8) << int(Qt::Key_F13) << false;
        QTest::newRow("Test, then real time") << int(Qt::Key_F13) << int(Qt::Key_F8) << true;
    }
    void twoKeysWithinOneWait()
    {
        QFETCH(int, first);
        QFETCH(int, second);
        QFETCH(bool, realtime);
        ui()->press(Qt::Key_F13);
        runToState(AbstractOtdrApplet::Scanning);
        otdr()->scanning = true;
        QObject scope;
        // The second key is pressed from the event loop, inside the wait of the first. The first
        // press is then finished after the second, although the user pressed it earlier.
        QTimer::singleShot(0, &scope, [&] { ui()->press(Qt::Key(second)); });
        ui()->press(Qt::Key(first));
        // One "quit" for two keys: the earlier key, whose wait ends last, must not abort a second
        // time.
        QCOMPARE(otdr()->commands.filter(QStringLiteral("quit")).size(), 1);
        QCOMPARE(main()->abortBehavior(), realtime ? OtdrMainScreen::RestartRealtime : OtdrMainScreen::StopTest);
        otdr()->scanning = false;
        emit otdr()->aborted(otdr()->trace());
        QCOMPARE(applet()->isRealtime(), realtime);
        // A restart adds a second start to the one of the first Test, and a plain stop adds none.
        QCOMPARE(otdr()->commands.filter(QStringLiteral("start")).size(), realtime ? 2 : 1);
    }

    // After a real-time restart the indicator follows the applet into the
    // new scan; the Aborted reported around the restart is stale.
    void indicatorFollowsARealTimeRestart()
    {
        ui()->press(Qt::Key_F13);
        runToState(AbstractOtdrApplet::Scanning);
        otdr()->scanning = true;
        ui()->press(Qt::Key_F8);
        // The restarted scan gets as far as Preparing within the start itself, that is while the
        // screen is still handling Aborted. The indicator then has the old Aborted and the new
        // states to take in at once.
        otdr()->onStart = [this](Trace* trace) {
            emit otdr()->diagnosticsStarted();
            emit otdr()->diagnosticsFinished(true, QString());
            emit otdr()->preparingStarted(trace);
        };
        otdr()->scanning = false;
        emit otdr()->aborted(otdr()->trace());
        otdr()->onStart = nullptr;
        QCOMPARE(applet()->state(), int(AbstractOtdrApplet::Preparing));
        Tessary::OtdrIndicator* indicator = main()->indicator();
        // The indicator changes its state through the event loop, so the case first waits for
        // Preparing and then, with the loop run empty, checks that no late change replaces it.
        QTRY_VERIFY(indicator->isCurrentState(indicator->state(AbstractOtdrApplet::Preparing)));
        // Every change posted to the indicator is through: it stays.
        QCoreApplication::processEvents();
        QVERIFY(indicator->isCurrentState(indicator->state(AbstractOtdrApplet::Preparing)));
        QCOMPARE(controller()->statusBar()->currentMessage(), QStringLiteral("Preparing (Press Test To Abort)"));
    }

    // A failure is shown, and then the screen is ready again with the
    // error cleared and real-time mode off: Test starts the next test.
    void testWorksAgainAfterAFailure_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::newRow("connection check at the start") << "diagnostics";
        QTest::newRow("scanner refuses the start") << "scanner";
        QTest::newRow("device error while idle") << "idle";
        QTest::newRow("scanner refuses the real-time start") << "realtime";
        QTest::newRow("real-time start fails without an error") << "silent realtime";
    }
    void testWorksAgainAfterAFailure()
    {
        QFETCH(QString, failure);
        const bool diagnostics = failure == QLatin1String("diagnostics");
        const bool silent = failure == QLatin1String("silent realtime");
        // The expected text depends on who can name the cause: the screen's own text when the
        // start fails without any signal, the text of the connection check, or the text of the
        // device's error.
        const QString message = silent ? QStringLiteral("The OTDR scan could not be started")
            : diagnostics              ? QStringLiteral("Connection Check Failed: Fiber Is Not Connected")
                                       : QStringLiteral("OTDR Configurtion Failed");
        // Runs inside the fake device's start. The silent row emits nothing, the diagnostics row
        // ends the check with a failure, and the others pass the check and then report an error.
        // The start itself is made to return false as well.
        const auto failingStart = [this, message, diagnostics, silent](Trace*) {
            if (silent)
                return;
            emit otdr()->diagnosticsStarted();
            emit otdr()->diagnosticsFinished(!diagnostics, diagnostics ? message : QString());
            if (!diagnostics)
                emit otdr()->errorOccured(5, message);
        };
        // Here the error comes without any start: the applet is idle, and no key was pressed.
        if (failure == QLatin1String("idle")) {
            emit otdr()->errorOccured(6, message);
        } else {
            otdr()->onStart = failingStart;
            otdr()->startResult = false;
            // The row names that end in "realtime" press the real-time key, both the plain and the
            // silent one; the others press Test.
            ui()->press(failure.endsWith(QLatin1String("realtime")) ? Qt::Key_F8 : Qt::Key_F13);
            otdr()->onStart = nullptr;
            // The fake works again from here on, so the Test at the end shows what the screen does
            // and not another failure.
            otdr()->startResult = true;
        }
        QVERIFY(m_notifications->texts.contains(message));
        QTRY_COMPARE(applet()->state(), int(AbstractOtdrApplet::Ready));
        QCOMPARE(applet()->errorMessage(), QString());
        QVERIFY(!applet()->isRealtime());
        // The indicator is not left busy: its bar has a range again.
        QCOMPARE(main()->indicator()->progressBar()->maximum(), 100);
        // The start that failed took its trace back.
        QVERIFY(applet()->traces()->isEmpty());
        QVERIFY(key(QStringLiteral("Wavelength"))->isEnabled());
        // Counted relative to what was recorded so far, because the rows differ: the idle row has
        // not asked for a start yet.
        const int starts = otdr()->commands.filter(QStringLiteral("start")).size();
        ui()->press(Qt::Key_F13);
        QCOMPARE(otdr()->commands.filter(QStringLiteral("start")).size(), starts + 1);
        QCOMPARE(applet()->traces()->size(), 1);
    }

    // A test that ended without a result says why, and keeps saying it:
    // the notice has no display time that would end it within 30 s (the
    // shade's own is 20 ms here); the next test takes it back.
    void howATestEndedStaysOnScreen()
    {
        ui()->press(Qt::Key_F13);
        runToState(AbstractOtdrApplet::Scanning);
        otdr()->scanning = true;
        const QString message = QStringLiteral("Live Fiber Check Failed: Live Light On The Fiber");
        // The error comes first and the device's Aborted after it. The notice has to keep the
        // error's reason, although the abort brings the screen back to ready.
        emit otdr()->errorOccured(6, message);
        otdr()->scanning = false;
        emit otdr()->aborted(otdr()->trace());
        QTRY_COMPARE(applet()->state(), int(AbstractOtdrApplet::Ready));
        QPointer<Corvane::NotificationPanel> notice;
        // The assignment is meant: the expression is tried again until a panel with the text is
        // found, and the guarded pointer then holds it.
        QTRY_VERIFY(notice = shownNotice(message));
        QTRY_VERIFY(notice && notice->state() == int(Corvane::NotificationPanel::Displaying));
        // The duration is in milliseconds. It is read from the panel instead of waiting 30 s to
        // see whether the notice is still there.
        QVERIFY2(notice->duration() > 30000, qPrintable(QString::number(notice->duration())));

        ui()->press(Qt::Key_F13);
        // The panel may have been deleted by the time it is looked at, so a null pointer counts as
        // closed.
        QTRY_VERIFY(!notice || notice->state() >= Corvane::NotificationPanel::ReadyToClose);
    }

    // A test that ends while another applet's screen is shown (the home
    // key during its analysis, the device already done) is taken up when
    // the OTDR screen shows again: Test works.
    void endOfATestWhileAwayIsTakenUp()
    {
        // The analyzer is a local that the applet is given by pointer, so the applet's pointer is
        // reset below before the case ends.
        HeldAnalyzer analyzer;
        applet()->setAnalyzer(&analyzer);
        applet()->setAnalysisEnabled(true);
        ui()->press(Qt::Key_F13);
        Trace* trace = lastTrace();
        runToState(AbstractOtdrApplet::Scanning);
        emit otdr()->scanningFinished(trace);
        QCOMPARE(applet()->state(), int(AbstractOtdrApplet::Analyzing));
        // F12 is the home key. The screen is no longer activated, while the analysis goes on in
        // the applet.
        ui()->press(Qt::Key_F12);
        QVERIFY(!main()->isActivated());
        analyzer.end();
        // With no active screen to take it up, the applet stays at Finished. Showing the screen
        // again brings it to Ready, and the result is still the trace of that test.
        QCOMPARE(applet()->state(), int(AbstractOtdrApplet::Finished));
        showMain();
        // Analysis is switched off before the analyzer is taken away, so the Test below and the
        // later cases run without one.
        applet()->setAnalysisEnabled(false);
        applet()->setAnalyzer(nullptr);
        QCOMPARE(applet()->state(), int(AbstractOtdrApplet::Ready));
        QVERIFY(key(QStringLiteral("Wavelength"))->isEnabled());
        QCOMPARE(lastTrace(), trace);
        ui()->press(Qt::Key_F13);
        QCOMPARE(otdr()->commands.filter(QStringLiteral("start")).size(), 2);
    }

    // --- Dialogs ----------------------------------------------------------------------

    void parameterDialogSteersToTheChosenRange_data()
    {
        QTest::addColumn<int>("pulseWidth");
        QTest::addColumn<float>("range");
        // "pw N" moves the pulse width list, "range R" the range list.
        QTest::addColumn<QStringList>("moves");
        QTest::addColumn<QList<float>>("shown");
        QTest::newRow("exact") << 10 << 1.0f << QStringList({"pw 30"}) << QList<float>({1.0f});
        // 4 km is not offered for 100 ns: of 2, 4.5 and 8 km the nearest is 4.5, only 0.5 km away.
        QTest::newRow("nearest") << 10 << 4.0f << QStringList({"pw 100"}) << QList<float>({4.5f});
        // For 30 ns the ranges are 1, 3 and 5 km. From 4 km both 3 and 5 are 1 km away, and the
        // first of them is taken.
        QTest::newRow("first of equals") << 10 << 4.0f << QStringList({"pw 30"}) << QList<float>({3.0f});
        // The dialog steers by the range the user chose, not by the one it last showed. After 3 km
        // was shown for 30 ns, the nearest to 3 among 2, 4.5 and 8 would be 2; the expected 4.5 is
        // the nearest to the chosen 4. Going back to 10 ns finds the exact 4 again.
        QTest::newRow("several and back")
            << 10 << 4.0f << QStringList({"pw 30", "pw 100", "pw 10"}) << QList<float>({3.0f, 4.5f, 4.0f});
        // Picking 4 km by hand replaces the 1 km the dialog was opened with. Without that pick 30
        // ns would show 1 km instead of 3.
        QTest::newRow("user's own pick") << 10 << 1.0f << QStringList({"range 4", "pw 30", "pw 100"})
                                         << QList<float>({3.0f, 4.5f});
        // 77 is in the pulse width list but has no ranges. The range list then stays where it was,
        // on 2 km.
        QTest::newRow("unknown pulse width") << 10 << 2.0f << QStringList({"pw 77"}) << QList<float>({2.0f});
    }

    void parameterDialogSteersToTheChosenRange()
    {
        QFETCH(int, pulseWidth);
        QFETCH(float, range);
        QFETCH(QStringList, moves);
        PulseWidthListModel pulseWidths;
        pulseWidths.setPulseWidths({10, 30, 100, 77});
        PulseWidthToRangeListModel ranges;
        ranges.setDistanceUnits(QStringLiteral("km"));
        ranges.setDisplayDistanceUnits(QStringLiteral("km"));
        for (int pw : {10, 30, 100})
            ranges.setRanges(pw, RangeLists.value(pw));

        Tessary::OtdrParameterDialog dialog;
        dialog.setTitle(QStringLiteral("Scan Parameters"));
        dialog.pulseWidths()->setModel(&pulseWidths);
        dialog.pulseWidths()->setCurrentIndex(pulseWidths.indexOf(pulseWidth));
        dialog.ranges()->setModel(&ranges);
        // The order matters: the model comes first, then the root for the pulse width, then the
        // range under that root as the current entry.
        dialog.ranges()->setRootIndex(ranges.rangeListRoot(pulseWidth));
        dialog.ranges()->setCurrentIndex(ranges.indexOf(pulseWidth, range));
        QList<float> shown;
        const int result = ui()->runNested([&] { return dialog.popup(); },
                                                [&] {
                                                    for (const QString& move : moves) {
                                                        const QStringList parts = move.split(' ');
                                                        // A range is looked up under a pulse width, so the
                                                        // current one is read anew for each move; 0 stands
                                                        // for none.
                                                        const int pw = dialog.pulseWidths()->currentIndex().isValid()
                                                            ? pulseWidths.at(dialog.pulseWidths()->currentIndex())
                                                            : 0;
                                                        if (parts.at(0) == QLatin1String("pw")) {
                                                            dialog.pulseWidths()->setCurrentIndex(
                                                                pulseWidths.indexOf(parts.at(1).toInt()));
                                                            // Only a move of the pulse width notes the range
                                                            // shown. The user's own pick adds nothing to the
                                                            // list, so that row has three moves and two results.
                                                            shown << ranges.at(dialog.ranges()->currentIndex());
                                                        } else {
                                                            dialog.ranges()->setCurrentIndex(
                                                                ranges.indexOf(pw, parts.at(1).toFloat()));
                                                        }
                                                    }
                                                    if (QTest::currentDataTag() == QByteArray("several and back"))
                                                        Corvane::Test::renderImage(ui()->window(),
                                                                                   QStringLiteral("parameterDialog"));
                                                    dialog.accept();
                                                });
        QCOMPARE(result, 1);
        QTEST(shown, "shown");
        // The range list shows the ranges of the pulse width it stands on.
        QCOMPARE(dialog.ranges()->rootIndex(), dialog.ranges()->currentIndex().parent());
    }

    void parametersReachTheApplet()
    {
        QAction* parameters = key(QStringLiteral("Range & Pulse Width"));
        QStringList captions;
        const int result = ui()->answerDialogs(
            [&] {
                parameters->trigger();
                return 0;
            },
            {{QStringLiteral("Scan Parameters"), [&](AbstractDialog* d) {
                  auto* dialog = static_cast<Tessary::OtdrParameterDialog*>(d);
                  for (QLabel* label : dialog->findChildren<QLabel*>())
                      captions << label->text();
                  QListView* pulseWidths = dialog->pulseWidths();
                  // Only the pulse width is changed here. The range that reaches the applet is the
                  // one the dialog steered to by itself.
                  pulseWidths->setCurrentIndex(model()->pulseWidths()->indexOf(30));
                  dialog->accept();
              }}});
        Q_UNUSED(result);
        QCOMPARE(ui()->answeredSteps(), 1);
        QVERIFY(captions.contains(QStringLiteral("Range")));
        QVERIFY(captions.contains(QStringLiteral("Pulse Width")));
        QCOMPARE(applet()->pulseWidth(), 30);
        // Nearest to 2 km of the ranges 1, 3 and 5: 1 and 3 are as near; the first.
        QCOMPARE(applet()->range(), 1.0f);
        // The resolution is set along with the range, as a thousandth of it: 1 km gives 0.001.
        QCOMPARE(applet()->resolution(), 1.0f / 1000.0f);
        QCOMPARE(parameters->statusTip(), QStringLiteral("1 km / 30 ns"));
    }

    void durationsPickList()
    {
        QAction* duration = key(QStringLiteral("Duration"));
        QString title;
        QStringList listed;
        ui()->answerDialogs(
            [&] {
                duration->trigger();
                return 0;
            },
            {{QStringLiteral("Durations"), [&](AbstractDialog* d) {
                  auto* dialog = static_cast<Tessary::ListViewDialog*>(d);
                  title = dialog->title();
                  QAbstractItemModel* list = dialog->view()->model();
                  // The texts are collected before the choice, so the value shown on the key can
                  // be compared with the text of the chosen entry.
                  for (int row = 0; row < list->rowCount(); ++row)
                      listed << list->index(row, 0).data().toString();
                  // Row 2 is the third duration of the settings, "60", which the applet then has
                  // as 60.0 seconds.
                  dialog->view()->setCurrentIndex(list->index(2, 0));
                  Corvane::Test::renderImage(ui()->window(), QStringLiteral("durations"));
                  dialog->accept();
              }}});
        QCOMPARE(ui()->answeredSteps(), 1);
        QCOMPARE(listed.size(), 3);
        QCOMPARE(applet()->duration(), 60.0f);
        QCOMPARE(duration->statusTip(), listed.at(2));
    }

    void durationDialog_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("duration");
        // The edit shows minutes and seconds: 90 s is 01:30, and the largest value is 59 x 60 + 59
        // = 3599 s. Zero is raised to the smallest duration of 1 s.
        QTest::newRow("90 s") << 90 << "01:30" << 90;
        QTest::newRow("below the smallest") << 0 << "00:01" << 1;
        QTest::newRow("largest") << 3599 << "59:59" << 3599;
        // An hour is no time of the edit: it keeps its 01:30.
        QTest::newRow("an hour") << 3600 << "01:30" << 90;
    }

    void durationDialog()
    {
        QFETCH(int, seconds);
        Tessary::DurationDialog dialog;
        // Every row starts from 90 s, which is what the row with a full hour falls back to.
        dialog.setDuration(90);
        QString text;
        // A value that no row expects, so the check fails if the part inside the dialog never
        // runs.
        int duration = -1;
        ui()->runNested([&] { return dialog.popup(); },
                             [&] {
                                 dialog.setDuration(seconds);
                                 text = dialog.timeEdit()->text();
                                 duration = dialog.duration();
                                 if (seconds == 90)
                                     Corvane::Test::renderImage(ui()->window(), QStringLiteral("durationDialog"));
                                 dialog.accept();
                             });
        QCOMPARE(dialog.title(), QStringLiteral("Duration"));
        QTEST(text, "text");
        QTEST(duration, "duration");
    }

    // --- Files ------------------------------------------------------------------------------

    void files()
    {
        TraceFileManager* manager = applet()->fileManager();
        const QString directory = systemPath(QStringLiteral("/media/mmc/data"));
        QVERIFY(QDir().mkpath(directory));
        // Three files on the card, one of them the test file.
        QStringList paths;
        for (const char* name : {"a.sor", "b.sor", "test.sor"}) {
            Trace* trace = addTrace();
            paths << directory + QLatin1Char('/') + QLatin1String(name);
            // Each trace is written through the file manager, so the files are real ones that can
            // be opened again below.
            QVERIFY(manager->saveAs(trace, paths.last()));
        }
        applet()->traces()->clear();
        QLabel* label = main()->filePathLabel();

        // A trace never saved: no path line.
        addTrace();
        QVERIFY(model()->traceSelection()->currentIndex().isValid());
        // A trace without a file has neither text nor a visible label, so no empty line takes up
        // room on the screen.
        QVERIFY(label->text().isEmpty());
        QVERIFY(label->isHidden());
        QVERIFY(manager->saveAs(model()->currentTrace(), directory + QStringLiteral("/c.sor")));
        QCOMPARE(label->text(), QStringLiteral("mmc:/data/c.sor"));
        QVERIFY(label->isVisible());
        QVERIFY(!key(QStringLiteral("Save"))->isEnabled());
        // Any change to the header makes the trace differ from its file. The label then gets the
        // star and the "modified" property, and Save becomes enabled; right after a save it is
        // not.
        model()->currentTrace()->header()->setProperty("comment", QStringLiteral("edited"));
        QCOMPARE(label->text(), QStringLiteral("mmc:/data/c.sor<sup>*</sup>"));
        QVERIFY(label->property("modified").toBool());
        QVERIFY(key(QStringLiteral("Save"))->isEnabled());
        ui()->render(QStringLiteral("modifiedPath"));
        key(QStringLiteral("Save"))->trigger();
        // The star goes as soon as the save is done, within the key's trigger.
        QCOMPARE(label->text(), QStringLiteral("mmc:/data/c.sor"));
        applet()->traces()->clear();

        // Three listed; another file leaves it alone (nothing was modified
        // since it was written, so nothing asks).
        QCOMPARE(manager->open(paths.at(0)) != nullptr, true);
        // Opening through the manager adds to the list, unlike openTrace() of the screen. That is
        // how the list gets more than one trace here.
        QVERIFY(manager->open(paths.at(1)));
        addTrace();
        // The third trace is saved too. A trace without a file among them could bring the question
        // about unsaved data.
        QVERIFY(manager->saveAs(lastTrace(), directory + QStringLiteral("/d.sor")));
        QCOMPARE(applet()->traces()->size(), 3);
        // One already open: nothing changes.
        QVERIFY(main()->openTrace(paths.at(1)));
        QCOMPARE(applet()->traces()->size(), 3);
        // This file is not open yet, so it takes the place of all three: the list goes from 3
        // traces to 1, and the event table is shown.
        QVERIFY(main()->openTrace(paths.at(2)));
        QCOMPARE(applet()->traces()->size(), 1);
        QCOMPARE(manager->filePathOf(applet()->traces()->at(0)), paths.at(2));
        QVERIFY(main()->otdrWidget()->isEventTableViewActive());
        // An empty path and a missing file are both refused, and the trace already open stays in
        // the list.
        QVERIFY(!main()->openTrace(QString()));
        QVERIFY(!main()->openTrace(directory + QStringLiteral("/missing.sor")));
        QCOMPARE(applet()->traces()->size(), 1);

        // Ctrl+F adds the test file without asking.
        applet()->traces()->clear();
        addTrace();
        // Unlike openTrace(), this shortcut keeps the listed trace and adds the test file after
        // it, so the list has 2 entries.
        ui()->press(Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(applet()->traces()->size(), 2);
        QCOMPARE(manager->filePathOf(lastTrace()), systemPath(QStringLiteral("/media/mmc/data/test.sor")));
        applet()->traces()->clear();
    }

    void openedTraceTakesItsOwnCursors_data()
    {
        QTest::addColumn<bool>("events");
        QTest::newRow("file with events") << true;
        QTest::newRow("file without events") << false;
    }

    // A trace opened from a file shows its own cursors, placed as for any
    // trace newly shown (on its first event, which is current), never those
    // of the trace it replaces: cursor B far out on a 20 km trace does not
    // stay on a 5 km file.
    void openedTraceTakesItsOwnCursors()
    {
        QFETCH(bool, events);
        TraceFileManager* manager = applet()->fileManager();
        const QString directory = systemPath(QStringLiteral("/media/mmc/data"));
        QVERIFY(QDir().mkpath(directory));
        // The short file: its start and its end as events.
        Trace* written = addTrace(5.0);
        // The two events lie at 0.5 km and 5 km; the first, below 1 km, is made the initial one
        // and the other the end of the fibre. In the other row the list is empty and the file has
        // no events.
        for (float location : events ? QList<float>{0.5f, 5.0f} : QList<float>()) {
            auto* event = new TraceEvent;
            event->setLocation(location);
            event->setType(TraceEvent::Reflective);
            event->setPlacement(location < 1.0f ? TraceEvent::Initial : TraceEvent::EndOfFiber);
            event->setLoss(0.25f);
            event->setReflectance(-45.0f);
            written->eventTable()->insert(event);
        }
        const QString path = directory + QStringLiteral("/short.sor");
        QVERIFY(manager->saveAs(written, path));
        applet()->traces()->clear();

        // The long trace, saved (so that nothing asks before it goes), with B at 18 km.
        Trace* longTrace = addTrace(20.0);
        QVERIFY(manager->saveAs(longTrace, directory + QStringLiteral("/long.sor")));
        Tessary::OtdrWidget* widget = main()->otdrWidget();
        OtdrModel* rows = widget->model();
        QVERIFY(rows);
        QCOMPARE(rows->at(widget->tracesSelectionModel()->currentIndex()), longTrace);
        widget->activateMeasurements();
        QVERIFY(widget->isMeasurementViewActive());
        const QModelIndex longIndex = widget->tracesSelectionModel()->currentIndex();
        // Cursor B is set through the model, as an edit would do, to a place that the 5 km file
        // does not have. If it were carried over, it would lie outside the opened trace.
        QVERIFY(rows->setData(rows->positionB(longIndex), 18.0, Qt::EditRole));
        PlotCursors* cursors = widget->traceView()->plot()->plotCursors();
        // The positions are compared as whole thousandths, so 18 km is 18000 and the rounding of
        // floats does not matter.
        QCOMPARE(qRound(cursors->cursorAt(1, 0)->value() * 1000), 18000);

        // The trace is opened by the user's way, the Open key and its dialog, so the replacing of
        // the current trace is part of what is tested.
        openByKey(path);
        QCOMPARE(applet()->traces()->size(), 1);
        Trace* opened = applet()->traces()->at(0);
        QCOMPARE(manager->filePathOf(opened), path);
        const QModelIndex current = widget->tracesSelectionModel()->currentIndex();
        QCOMPARE(rows->at(current), opened);
        QVERIFY(widget->isEventTableViewActive());
        ui()->render(QStringLiteral("opened-trace-cursors-") + (events ? QStringLiteral("events") : QStringLiteral("no-events")));

        // The model's cursors lie on the opened trace; with events, on the
        // first one, which is current, as on any newly shown trace.
        const float first = opened->locationOf(events ? 1 : 0);
        // The allowed span depends on the row. With events it runs from sample 1 to the location
        // at size - 3, without events over the whole trace from sample 0 to its size.
        const float last = opened->locationOf(opened->size() - (events ? 3 : 0));
        const float a = rows->positionA(current).data(32).toFloat();
        const float b = rows->positionB(current).data(32).toFloat();
        // Put together before the check, so that a failure names both cursors and the span instead
        // of only saying that the condition was false.
        const QByteArray where = "A " + QByteArray::number(a) + " km, B " + QByteArray::number(b) + " km on "
            + QByteArray::number(first) + " to " + QByteArray::number(last) + " km";
        QVERIFY2(a >= first && a <= b && b <= last, where.constData());
        const QModelIndex eventIndex = widget->eventSelectionModel()->currentIndex();
        // A file without events must not leave an event of the replaced trace current.
        QCOMPARE(eventIndex.isValid(), events);
        if (events) {
            QCOMPARE(eventIndex.row(), 0);
            const TraceEvent* event = rows->eventAt(eventIndex);
            QVERIFY(event);
            // Cursor A stands on the first event, limited to the span: 0.5 km lies inside, so it
            // is taken as it is, while an event at the very start would be moved to the first
            // allowed sample.
            QCOMPARE(a, qBound(first, event->location(), last));
        }
        // The plot shows the opened trace's cursors, not the old ones.
        QCOMPARE(cursors->cursorAt(0, 0)->value(), double(rows->positionA(current).data(Qt::EditRole).toFloat()));
        // The plot has its own cursor objects, so they are compared with the model separately. The
        // model could be right while the plot still showed the old places.
        QCOMPARE(cursors->cursorAt(1, 0)->value(), double(rows->positionB(current).data(Qt::EditRole).toFloat()));

        // The read-out names the same places.
        widget->activateMeasurements();
        QVERIFY(widget->isMeasurementViewActive());
        ui()->render(QStringLiteral("opened-trace-readout-") + (events ? QStringLiteral("events") : QStringLiteral("no-events")));
        QCOMPARE(qRound(cursors->cursorAt(1, 0)->value() * 1000), qRound(b * 1000));
        Tessary::OtdrMeasurementView* readOut = widget->measurementView();
        // The read-out's text has more in it than the position, so it is searched for the model's
        // display text and not compared as a whole.
        QVERIFY2(readOut->bView()->text().contains(rows->positionB(current).data(Qt::DisplayRole).toString()),
                 qPrintable(readOut->bView()->text()));
        QVERIFY2(readOut->aView()->text().contains(rows->positionA(current).data(Qt::DisplayRole).toString()),
                 qPrintable(readOut->aView()->text()));
        applet()->traces()->clear();
    }

    void failedSaveIsReported()
    {
        const QString directory = systemPath(QStringLiteral("/media/mmc/data"));
        QVERIFY(QDir().mkpath(directory + QStringLiteral("/locked")));
        TraceFileManager* manager = applet()->fileManager();
        Trace* trace = addTrace();
        const QString path = directory + QStringLiteral("/locked/e.sor");
        // The first save succeeds and ties the trace to this path, so that the Save key later
        // writes there without asking for a name.
        QVERIFY(manager->saveAs(trace, path));
        // The edit enables the Save key; without it the key would be disabled and nothing would be
        // written.
        trace->header()->setProperty("comment", QStringLiteral("edited"));
        // The folder goes and a plain file takes its place: no write can succeed.
        QVERIFY(QDir(directory + QStringLiteral("/locked")).removeRecursively());
        QFile blocker(directory + QStringLiteral("/locked"));
        // Opening for writing creates the file. From now on "locked" is a plain file, and the path
        // below it cannot be reached or made.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();

        // A box says so, by the file's place, until a key answers it.
        QCOMPARE(saveFailingByKey(QStringLiteral("Save"), QStringLiteral("saveFailed")),
                 QStringLiteral("Failed To Save File\nmmc:/data/locked/e.sor\nA file stands where its folder should be"));
        QCOMPARE(ui()->answeredSteps(), 1);
        QVERIFY(m_notifications->texts.isEmpty());
        // After a failed save the trace still counts as modified, so its changes can be saved
        // again elsewhere.
        QVERIFY(manager->isModified(trace));
        // The file is removed so that later cases find the folder as it was.
        QVERIFY(blocker.remove());
        applet()->traces()->clear();
    }

    // A save that the storage refuses says why, on screen and in the log.
    void failedSaveSaysWhy_data()
    {
        QTest::addColumn<QString>("storage");
        QTest::addColumn<QString>("reason");
        QTest::newRow("full") << "full" << "the storage is full";
        QTest::newRow("closed to writes") << "closed" << "writing there is not allowed";
    }
    void failedSaveSaysWhy()
    {
        QFETCH(QString, storage);
        QFETCH(QString, reason);
        // The case uses a folder of its own, so that the number of files in it can be checked at
        // the end.
        const QString directory = systemPath(QStringLiteral("/media/mmc/data/why"));
        QVERIFY(QDir().mkpath(directory));
        TraceFileManager* manager = applet()->fileManager();
        Trace* trace = addTrace();
        const QString path = directory + QStringLiteral("/f.sor");
        QVERIFY(manager->saveAs(trace, path));
        // The content of the good save is kept for the end: a failed save must leave the old file
        // byte for byte as it was.
        const QByteArray before = [&] {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        trace->header()->setProperty("comment", QStringLiteral("edited"));
        // The capture starts after the preparing save, so it holds only what the failing save
        // writes to the log.
        LogCapture log;
        QString said;
        {
            // Only one of the two is made, and both end with this block. Everything read back
            // afterwards, and every later case, finds the storage as usual.
            std::unique_ptr<Corvane::Test::FullDisk> full;
            std::unique_ptr<Corvane::Test::NoFileOverride> closed;
            if (storage == QLatin1String("full")) {
                full.reset(new Corvane::Test::FullDisk(64));
                // Checked because a limit that did not take hold would let the save succeed and
                // make the case fail for a misleading cause.
                QVERIFY(full->isActive());
            } else {
                closed.reset(new Corvane::Test::NoFileOverride(directory));
                QVERIFY(closed->isActive());
            }
            said = saveFailingByKey(QStringLiteral("Save"));
        }
        // The box and the log give the same reason; in the box it starts a line and has a capital,
        // "The storage is full", while in the log it follows a dash in lower case.
        QCOMPARE(said, QStringLiteral("Failed To Save File\nmmc:/data/why/f.sor\n") + reason.left(1).toUpper()
                           + reason.mid(1));
        QCOMPARE(log.startingWith(QStringLiteral("FAILED to save the trace file ")),
                 QStringList{QStringLiteral("FAILED to save the trace file ") + path + QStringLiteral(" - ") + reason});
        QVERIFY(manager->isModified(trace));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
        // Hidden files are counted as well, so a half-written temporary file left beside the trace
        // would show as a second one.
        QCOMPARE(QDir(directory).entryList(QDir::Files | QDir::Hidden).size(), 1);
        applet()->traces()->clear();
    }

    void failedSaveAsIsReported()
    {
        const QString directory = systemPath(QStringLiteral("/media/mmc/data"));
        TraceFileManager* manager = applet()->fileManager();
        // Another listed trace owns "owned.sor": a trace written there fails.
        Trace* owner = addTrace();
        QVERIFY(manager->saveAs(owner, directory + QStringLiteral("/owned.sor")));
        // Kept to show at the end that the owner's file was not touched by the refused save.
        const QByteArray before = [&] {
            QFile file(directory + QStringLiteral("/owned.sor"));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        Trace* trace = addTrace();
        // The new trace is made current by hand, since the owner was listed first; Save As writes
        // the current trace.
        model()->traceSelection()->setCurrentIndex(applet()->traces()->find(trace),
                                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        QCOMPARE(model()->currentTrace(), trace);
        QString titleShown;
        QString said;
        // Four dialogs follow each other: the folder, the name, the question whether to overwrite,
        // and the failure box. The question is answered Yes, so the refusal comes from the manager
        // and not from the user.
        saveAsByKeys(
            directory, QStringLiteral("owned.sor"),
            [&] {
                Corvane::Test::renderImage(ui()->window(), QStringLiteral("saveAsDialog"));
                // The dialog takes the whole screen and says what it does.
                titleShown = ui()->titleBar()->isVisible() ? ui()->titleBar()->text() : QString();
            },
            {},
            {{QString(), [&](AbstractDialog*) { pressShown(QStringLiteral("Yes")); },
              [](AbstractDialog* d) { return qobject_cast<Tessary::FileOverwriteConfirmation*>(d) != nullptr; }},
             failureBox(&said, QStringLiteral("saveAsFailed"))});
        QCOMPARE(ui()->answeredSteps(), 4);
        QCOMPARE(titleShown, QStringLiteral("Save As"));
        QCOMPARE(said, QStringLiteral("Failed To Save File\nmmc:/data/owned.sor\nAnother open trace is kept in that file"));
        QVERIFY(m_notifications->texts.isEmpty());
        // The trace is not tied to the file it could not be written to, so a later save will not
        // go there by itself.
        QVERIFY(!manager->isOpen(trace));
        QFile file(directory + QStringLiteral("/owned.sor"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
        applet()->traces()->clear();
    }

    // A Save As whose storage place goes while the name is typed fails
    // with that reason: nothing is written elsewhere, and the place's
    // folder is not made again.
    void saveAsIntoAPlaceRemovedMeanwhile()
    {
        const QString usb = systemPath(QStringLiteral("/media/usb"));
        // The folders are listed before anything happens. The end of the case compares with this
        // list, less the removed place.
        const QStringList before = Corvane::Test::listing(systemPath(QStringLiteral("/media")));
        Trace* trace = addTrace();
        model()->traceSelection()->setCurrentIndex(applet()->traces()->find(trace),
                                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        LogCapture log;
        // The stick is pulled out while the name is typed.
        QString said;
        // The removal runs in the step of the name dialog, after the folder was accepted and
        // before the name is. The place thus exists when it is chosen and is gone when the file is
        // written.
        saveAsByKeys(usb, QStringLiteral("gone"), {}, [&] { QVERIFY(QDir(usb).removeRecursively()); },
                     {failureBox(&said, QStringLiteral("saveAsIntoAPlaceRemoved"))});
        QCOMPARE(ui()->answeredSteps(), 3);
        // The typed name "gone" has got the ending .sor by the time of the message, so the box
        // names the file that would have been written.
        QCOMPARE(said, QStringLiteral("Failed To Save File\nusb:/gone.sor\nThe storage usb is not there"));
        QCOMPARE(log.startingWith(QStringLiteral("FAILED to save the trace file ")),
                 QStringList{QStringLiteral("FAILED to save the trace file ") + usb
                             + QStringLiteral("/gone.sor - the storage usb is not there")});
        QVERIFY(!QFileInfo::exists(usb));
        // The expected listing is the old one without the stick's folder. A file written elsewhere
        // or a folder made again would differ from it.
        QStringList after = before;
        after.removeAll(usb);
        QCOMPARE(Corvane::Test::listing(systemPath(QStringLiteral("/media"))), after);
        QVERIFY(!applet()->fileManager()->isOpen(trace));
        // The place is made again for the cases that follow.
        QVERIFY(QDir().mkpath(usb));
        applet()->traces()->clear();
    }

    // A file that holds no trace is refused with the reason, on screen and
    // in the log with its path.
    void failedOpenIsReported_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("cutShort");
        QTest::addColumn<QString>("reason");
        QTest::newRow("garbage") << QByteArray("no trace in here") << false << "The file is damaged or holds no trace";
        QTest::newRow("empty") << QByteArray() << false << "The file is empty";
        QTest::newRow("a trace cut short") << QByteArray() << true << "The file is damaged or holds no trace";
    }

    void failedOpenIsReported()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, cutShort);
        QFETCH(QString, reason);
        const QString directory = systemPath(QStringLiteral("/media/mmc/data"));
        QFile broken(directory + QStringLiteral("/broken.sor"));
        // The damaged file is made from a real one: a trace is saved and the first half of its
        // bytes is kept, so the start of the file looks right and the rest is missing.
        if (cutShort) {
            QVERIFY(applet()->fileManager()->saveAs(addTrace(), broken.fileName()));
            applet()->traces()->clear();
            QVERIFY(broken.open(QIODevice::ReadOnly));
            content = broken.read(broken.size() / 2);
            broken.close();
        }
        // Opening for writing empties the file first, so it holds exactly the content of the row;
        // the empty row leaves a file of no bytes.
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write(content);
        broken.close();
        LogCapture log;
        ui()->answerDialogs(
            [&] {
                key(QStringLiteral("Open"))->trigger();
                return 0;
            },
            {{QStringLiteral("Open"), [&](AbstractDialog* d) {
                  auto* dialog = static_cast<Tessary::FileDialog*>(d);
                  dialog->selectFile(broken.fileName());
                  Corvane::Test::renderImage(ui()->window(), QStringLiteral("openDialog"));
                  dialog->accept();
              }}});
        // The box-like text on screen names the file by its place, mmc:/data, while the log has
        // the full path and the reason with a small first letter.
        QVERIFY2(m_notifications->texts.contains(QStringLiteral("Could Not Open mmc:/data/broken.sor\n") + reason),
                 qPrintable(m_notifications->texts.join('|')));
        QCOMPARE(log.startingWith(QStringLiteral("FAILED to open the trace file ")),
                 QStringList{QStringLiteral("FAILED to open the trace file ") + broken.fileName() + QStringLiteral(" - ")
                             + reason.left(1).toLower() + reason.mid(1)});
        QVERIFY(applet()->traces()->isEmpty());
        QVERIFY(broken.remove());
    }

    // Opening a file that is open shows what is on disk now: unchanged, the
    // trace stays as it is; replaced since it was written, it is read anew
    // through the Open key.
    void reopensAFileReplacedOnDisk()
    {
        const QString directory = systemPath(QStringLiteral("/media/mmc/data"));
        QVERIFY(QDir().mkpath(directory));
        TraceFileManager* manager = applet()->fileManager();
        const QString path = directory + QStringLiteral("/replaced.sor");
        const QString other = directory + QStringLiteral("/other.sor");
        // The two traces differ in their comment, which later tells from which file the shown
        // trace was read.
        Trace* first = addTrace();
        first->header()->setProperty("comment", QStringLiteral("first"));
        QVERIFY(manager->saveAs(first, path));
        Trace* second = addTrace();
        second->header()->setProperty("comment", QStringLiteral("second"));
        QVERIFY(manager->saveAs(second, other));
        applet()->traces()->clear();

        openByKey(path);
        QCOMPARE(ui()->answeredSteps(), 1);
        QCOMPARE(applet()->traces()->size(), 1);
        // Guarded, as the trace may be deleted when the list changes. Comparing pointers below
        // shows that the second opening kept the very same object.
        const QPointer<Trace> shown = applet()->traces()->at(0);
        QCOMPARE(shown->header()->property("comment").toString(), QStringLiteral("first"));
        // The same file again: nothing changes.
        QVERIFY(!manager->isFileChanged(path));
        openByKey(path);
        QCOMPARE(ui()->answeredSteps(), 1);
        QCOMPARE(applet()->traces()->size(), 1);
        QCOMPARE(applet()->traces()->at(0), shown.data());

        // Replaced on disk, as a copy in the file manager does.
        QCOMPARE(::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()), 0);
        // rename() puts the other file in place of the first in one step, without the file manager
        // taking part. The manager has to find the change by looking at the file.
        QVERIFY(manager->isFileChanged(path));
        openByKey(path);
        QCOMPARE(ui()->answeredSteps(), 1);
        // The new reading replaces the old trace, so the same path is not listed twice.
        QCOMPARE(applet()->traces()->size(), 1);
        Trace* reread = applet()->traces()->at(0);
        QCOMPARE(reread->header()->property("comment").toString(), QStringLiteral("second"));
        QCOMPARE(manager->filePathOf(reread), path);
        QVERIFY(manager->isOpen(path));
        // The trace read anew agrees with its file and must not count as edited, although it
        // differs from the one shown before.
        QVERIFY(!manager->isModified(reread));
        QVERIFY(m_notifications->texts.isEmpty());
        applet()->traces()->clear();
    }

    // The Open dialog lists a trace whose name is not UTF-8 among the other
    // traces as the user walks to its folder (nothing asks for it by
    // name), and still leaves out what is no trace.
    void openDialogListsNamesThatAreNotUtf8()
    {
        const QString directory = systemPath(QStringLiteral("/media/mmc/data"));
        QVERIFY(QDir().mkpath(directory));
        const QByteArray folder = QFile::encodeName(directory);
        // Four names test two rules together: the ending decides whether a file is listed, and
        // bytes that are not UTF-8 do not. So plain.sor and the odd trace are expected, and both
        // .txt files are not.
        for (const QByteArray& name : {QByteArray("plain.sor"), QByteArray("trace-\xff\xfe.sor"),
                                       QByteArray("notes.txt"), QByteArray("odd-\xe9.txt")}) {
            QFile file(QFile::decodeName(folder + '/' + name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QStringList listed;
        ui()->answerDialogs(
            [&] {
                key(QStringLiteral("Open"))->trigger();
                return 0;
            },
            {{QStringLiteral("Open"), [&](AbstractDialog* d) {
                  auto* dialog = static_cast<Tessary::FileDialog*>(d);
                  QFileSystemModel* model = dialog->fileSystem();
                  // Only the folder is set, not a file: selecting the trace by name could bring it
                  // into the model in another way than walking there.
                  dialog->setDirectory(directory);
                  const QModelIndex data = model->index(directory);
                  QVERIFY(data.isValid());
                  auto shown = [&] {
                      // QFileSystemModel reads a folder only when asked and in the background, so
                      // the entries are requested here and the caller waits for them.
                      if (model->canFetchMore(data))
                          model->fetchMore(data);
                      QStringList names;
                      // The files shown; folders left by other cases are
                      // listed too, whatever their names.
                      for (int row = 0; row < model->rowCount(data); ++row) {
                          // The model knows all the files, and the dialog's tree hides some. An
                          // entry without a valid index in the tree is not shown to the user.
                          const QModelIndex entry = model->index(row, 0, data);
                          if (dialog->fileWidget()->mapFileSystemToTree(entry).isValid() && !model->isDir(entry))
                              names.append(entry.data().toString());
                      }
                      names.sort();
                      return names;
                  };
                  // All four, whatever else the folder holds.
                  QTRY_VERIFY(model->rowCount(data) >= 4);
                  listed = shown();
                  // Escape closes the dialog without a choice, so no trace is opened, as the last
                  // check confirms.
                  ui()->press(Qt::Key_Escape);
              }}});
        QCOMPARE(ui()->answeredSteps(), 1);
        // The odd bytes appear as a backslash, an x and two digits each; the doubled backslash in
        // the source is a single one in the name.
        QVERIFY2(listed.contains(QStringLiteral("plain.sor")) && listed.contains(QStringLiteral("trace-\\xff\\xfe.sor")),
                 qPrintable(listed.join('|')));
        for (const QString& name : listed)
            QVERIFY2(name.endsWith(QLatin1String(".sor")), qPrintable(name));
        QVERIFY(applet()->traces()->isEmpty());
    }

    // A trace whose name is not UTF-8, beside a folder whose name is not
    // either: the Open dialog lists both with those bytes shown as "\xNN",
    // and opens the trace under its own name.
    void opensATraceWhoseNameIsNotUtf8()
    {
        const QString directory = systemPath(QStringLiteral("/media/mmc/data"));
        QVERIFY(QDir().mkpath(directory));
        TraceFileManager* manager = applet()->fileManager();
        const QString written = directory + QStringLiteral("/written.sor");
        // The trace is first saved under a plain name and then renamed, so its content is that of
        // a good file and only the name is unusual.
        QVERIFY(manager->saveAs(addTrace(), written));
        applet()->traces()->clear();
        const QByteArray folder = QFile::encodeName(directory);
        const QByteArray raw = folder + "/trace-\xff\xfe.sor";
        // The system calls take the name as bytes, so the bytes ff and fe get to the disk exactly
        // as written here.
        QCOMPARE(::rename(QFile::encodeName(written).constData(), raw.constData()), 0);
        // The result 0 is needed, so the folder must not exist yet: mkdir() fails on one that
        // does.
        QCOMPARE(::mkdir((folder + "/d\xe9j\xe0").constData(), 0700), 0);
        const QString shownFile = QStringLiteral("trace-\\xff\\xfe.sor");
        const QString shownFolder = QStringLiteral("d\\xe9j\\xe0");

        QStringList listed;
        ui()->answerDialogs(
            [&] {
                key(QStringLiteral("Open"))->trigger();
                return 0;
            },
            {{QStringLiteral("Open"), [&](AbstractDialog* d) {
                  auto* dialog = static_cast<Tessary::FileDialog*>(d);
                  QFileSystemModel* model = dialog->fileSystem();
                  dialog->selectFile(QFile::decodeName(raw));
                  const QModelIndex data = model->index(directory);
                  QVERIFY(data.isValid());
                  // The folder is read in the background.
                  auto shown = [&] {
                      if (model->canFetchMore(data))
                          model->fetchMore(data);
                      QStringList names;
                      for (int row = 0; row < model->rowCount(data); ++row)
                          names.append(model->index(row, 0, data).data().toString());
                      return names;
                  };
                  // Both entries have to be there before the list is kept, since the folder's
                  // content arrives in parts from the background.
                  QTRY_VERIFY(shown().contains(shownFile) && shown().contains(shownFolder));
                  listed = shown();
                  QTRY_VERIFY(dialog->acceptAction()->isEnabled());
                  Corvane::Test::renderImage(ui()->window(), QStringLiteral("openDialog-undecodable-names"));
                  const int at = ui()->softKeys().indexOf(QStringLiteral("Open"));
                  QVERIFY2(at >= 0, qPrintable(ui()->softKeys().join(',')));
                  // The dialog is accepted by its own soft key after its action has become
                  // enabled, so the way a user opens the trace is covered too.
                  ui()->press(Qt::Key(Qt::Key_F1 + at));
              }}});
        QCOMPARE(ui()->answeredSteps(), 1);
        QVERIFY2(listed.contains(shownFile) && listed.contains(shownFolder), qPrintable(listed.join('|')));
        QCOMPARE(applet()->traces()->size(), 1);
        // The path is compared as bytes: the name shown with \xff is only for display, and the
        // trace has to be tied to the real file, or a later save would make a second one.
        QCOMPARE(QFile::encodeName(manager->filePathOf(applet()->traces()->at(0))), raw);
        // The path line uses the same display form as the dialog, behind the place's short name.
        QCOMPARE(main()->filePathLabel()->text(), QStringLiteral("mmc:/data/") + shownFile);
        ui()->render(QStringLiteral("opened-undecodable-name"));
        applet()->traces()->clear();
    }
};

TESSARY_UI_TEST_MAIN(TestOtdrMainScreen)
#include "tst_otdrmainscreen.moc"
