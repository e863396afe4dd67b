// The scan lifecycle under any order of keys. The OTDR main screen on the
// OTDR device plug-in over the simulated module (the platform daemons on a
// private bus, the analysis plug-in, the ".sor" writer), driven by seeded
// random sequences of the Test, real-time, scan mode, Escape, home, OTDR and
// file keys. Each key is pressed at a point the sequence waits for: at once,
// at the next progress report, at the last report of a test (the test then
// ends within the second the screen waits before it aborts), once the device
// has ended the scan and the analysis runs, or once the test has ended.
// Between the keys the fibre comes loose or back, the module runs slower or
// faster, and the platform resets or shuts down the device. Keys and power
// actions reach the program from the event loop, so they also come inside
// the loops the program turns while it waits: a step starts a test and
// presses another key 0-700 ms after the connection check or the
// preparation has begun, a burst sends keys 40-200 ms apart without waiting
// for the earlier ones to return, and every soft key of every page of the
// main screen is pressed, the More page's macrobend keys included. A
// macrobend step runs that test as a user does, to its result: the fibre
// plugged in, the questions answered to go on, its lists accepted; one in
// four is interrupted during its scans. Half the seeds run with the
// connection check on.
//
// After every step, once the screen has settled (an ended test taken up, an
// error shown and cleared once no scan runs, the indicator in the applet's
// state):
// - no scan runs while the applet is ready, and the device scans in every
//   state that says it does (within a bound: the applet is busy exactly
//   while the device scans, or while it processes a trace it ends);
// - a test ended aborted mid-scan only when something asked for it;
// - real-time mode came only from the real-time key, and a real-time scan
//   runs only while the main screen is shown;
// - no finished, unsaved trace left the list without the question, no file
//   opened and left as it was was written back, no trace was written
//   without samples or with every sample alike, and no listed trace is
//   empty at rest;
// - Test pressed on the ready screen started a test;
// - MacroBend Test pressed on a running test decides at once: the test
//   stops, and real time with it (also where the real-time key had asked
//   for a restart), the key's press runs no scan of its own (its test
//   begins from the event loop once the running one has ended), and no
//   notice says that the running test did not end.
// At the end of a sequence the running scan ends within a bound, and a last
// test runs from the Test key to its saved file.
//
// The suite runs a few fixed seeds. TESSARY_KEY_SEQUENCES="<first seed>:
// <count>:<steps>" runs others, for instance "1:100:30"; a sequence of more
// than some 20 steps may need more than QtTest's five minutes per test
// function (QTEST_FUNCTION_TIMEOUT, in ms). The suite runs the program with
// "-maxwarnings 0", so that the counts printed at the end of each sequence
// are not cut off by QtTest's limit of messages.

#include "NotificationLog.h"
#include "OtdrAppletFixture.h"
#include "SimBus.h"
#include "SimulatedOtdrApplet.h"

#include "tessary/lib/ui/QuickLauncher.h"
#include "tessary/lib/ui/StatusBar.h"
#include "tessary/lib/ui/TessaryUi.h"
#include "tessary/lib/ui/UiController.h"
#include "tessary/lib/ui/widget/otdrindicator/OtdrIndicator.h"
#include "tessary/plugins/otdrapplet/OtdrAppletFactory.h"
#include "tessary/plugins/otdrapplet/OtdrMainScreen.h"
#include "tessary/plugins/otdrapplet/OtdrRootScreen.h"
#include "tessary/plugins/otdrapplet/OtdrUiSharedData.h"
#include "tessary/plugins/otdrapplet/TraceCloseDialogs.h"

#include "corvane/lib/applet/otdr/MacrobendListModels.h"
#include "corvane/lib/applet/otdr/OtdrAppletDataModel.h"
#include "corvane/lib/applet/otdr/OtdrAppletModel.h"
#include "corvane/lib/applet/otdr/OtdrAppletScannerManager.h"
#include "corvane/lib/core/SystemPath.h"
#include "corvane/lib/device/otdr/AbstractOtdrDevice.h"
#include "corvane/lib/trace/Fiber.h"
#include "corvane/lib/trace/Trace.h"
#include "corvane/lib/trace/TraceAnalyzer.h"
#include "corvane/lib/trace/TraceFileManager.h"
#include "corvane/lib/trace/TraceListModel.h"
#include "corvane/lib/ui/ActionTable.h"
#include "corvane/lib/ui/NotificationShade.h"
#include "corvane/lib/ui/dialog/AbstractDialog.h"
#include "stand-ins/sim/SimOtdrModule.h"

#include <QAction>
#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QScopeGuard>
#include <QSet>
#include <QStandardPaths>
#include <QTimer>

#include <memory>
#include <random>

using namespace Corvane;
using Tessary::OtdrMainScreen;

namespace {

// What a step does.
enum class Action {
    Test,
    RealTime,
    ScanMode,
    Escape,
    Home,
    OtdrKey,
    FileKey,
    SaveKey,
    Fibre,   // the fibre comes loose, or back
    Speed,   // the module runs slower, or fast again
    Reset,   // the platform resets the device and wakes it up
    AwaitEnd, // nothing but waiting until the running test has ended
    SoftKey,  // one of the six soft keys of the page shown
    MacroBend, // the More page's macrobend key
    Switch,   // the More page's SWITCH key
    StartAndPress, // Test or real-time, then a key inside the check or the preparation
    Burst,    // keys 40-200 ms apart, each sent without waiting for the last
    Shutdown, // the platform shuts the device down, resets it and wakes it up
    MacroBendRun // a macrobend test as a user runs it to its result, now and then interrupted
};

// When a key goes in, as the sequence waits for it.
enum class Moment {
    Now,
    NextUpdate,
    LastUpdate, // the last report of a test: it ends within the screen's second
    ScanEnd,    // the device has ended the scan; the analysis runs
    TestEnd,
};

const char* actionName(Action action)
{
    static const char* const names[] = {"Test",      "real-time", "scan mode", "Escape",          "home",
                                        "OTDR key",  "file key",  "Save",      "fibre",           "speed",
                                        "reset",     "await end", "soft key",  "macrobend key",   "SWITCH key",
                                        "start and press", "burst", "shut-down", "macrobend run"};
    return names[int(action)];
}

const char* momentName(Moment moment)
{
    static const char* const names[] = {"now", "next update", "last update", "scan end", "test end"};
    return names[int(moment)];
}

struct Step
{
    Action action;
    Moment moment;
};

// The module's time scales: fast (a 10 s test takes 2 s) and slow (the
// preparation of an automatic scan on a loose fibre takes longer than 2 s).
constexpr double FastTimeScale = 0.2;
constexpr double SlowTimeScale = 2.0;
// Bounds of the waits of a step; each ends early once what it waits for has come.
constexpr int StepLimitMs = 120000;
constexpr int SettleLimitMs = 20000;
// The hard key of the OTDR applet (F17).
constexpr int OtdrHardKey = 11;
// What the macrobend test says when a running test kept it from starting.
const QString RunningTestDidNotEnd = QStringLiteral("Running Test Did Not End");

// An analysis that holds the test's end until the test ends it: the last
// moments of a test, as long as a step needs them.
class HeldAnalyzer : public Corvane::TraceAnalyzer
{
public:
    void end() { finish(true); }

protected:
    void run() override { start(); }
};

// Closes every dialog that comes up while it lives, from the event loop
// once the dialog runs: whatever a failed sequence left going ends without
// anyone to answer it.
class DialogCloser : public QObject
{
public:
    DialogCloser() { qApp->installEventFilter(this); }
    ~DialogCloser() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto* dialog = qobject_cast<AbstractDialog*>(watched))
                closeLater(dialog);
        }
        return false;
    }

private:
    void closeLater(AbstractDialog* dialog)
    {
        QTimer::singleShot(0, this, [this, guarded = QPointer<AbstractDialog>(dialog)] {
            if (!guarded)
                return;
            if (!guarded->isRunning()) {
                closeLater(guarded);
                return;
            }
            qInfo("%s closed", guarded->metaObject()->className());
            guarded->reject();
        });
    }
};

} // namespace

class TestScanKeySequences : public QObject
{
    Q_OBJECT

private:
    Tessary::Test::SimBus m_bus;
    OtdrTest::SimulatedOtdrApplet m_applet;
    OtdrTest::SimulatedOtdrPlatform& m_platform = m_applet.platform();
    Tessary::Test::UiHarness* m_harness = nullptr;
    std::unique_ptr<Tessary::Launcher> m_otdrKey;
    std::unique_ptr<Corvane::Test::NotificationLog> m_notifications;
    QString m_data;

    // One sequence.
    std::mt19937 m_random;
    std::mt19937 m_answers; // the answers to questions, which come when they come
    QStringList m_log;        // the steps so far, for the failure message
    QStringList m_violations; // what the recorders saw go wrong
    QObject* m_scope = nullptr;
    bool m_connected = true;
    bool m_slow = false;
    bool m_autoSave = true;
    bool m_connectionCheck = false;
    int m_pressDepth = 0; // presses under way: a key pressed inside another one's loops
    // Traces by identity; a trace deleted meanwhile drops out, so that a new
    // one at its address is not taken for it.
    struct Traces
    {
        QList<QPointer<Trace>> list;
        void insert(Trace* trace)
        {
            if (trace && !contains(trace))
                list.append(trace);
        }
        bool contains(Trace* trace) const
        {
            for (const QPointer<Trace>& held : list) {
                if (held && held.data() == trace)
                    return true;
            }
            return false;
        }
        void remove(Trace* trace)
        {
            for (int i = list.size() - 1; i >= 0; --i) {
                if (!list.at(i) || list.at(i).data() == trace)
                    list.removeAt(i);
            }
        }
        int size() const { return list.size(); }
        void clear() { list.clear(); }
    };
    Traces m_finished;
    Traces m_consented;
    // Traces opened from their files and not changed since.
    Traces m_openedUnchanged;
    // Macrobend tests that came to their results, over all sequences.
    int m_macroBendResults = 0;
    // The device's scans by number, each counted as it begins, and those
    // something asked to end: a key, an error, a power action. A scan is
    // known by its number, not by its trace: an abort may delete the trace
    // before the device reports the end.
    quint64 m_scan = 0;
    QSet<quint64> m_abortAsked;
    bool m_restartAsked = false;
    bool m_realtime = false;
    bool m_discardOnly = false;
    bool m_goOn = false; // questions answered as a user who goes on answers them
    int m_cancelQuestions = 0; // the next questions answered Cancel, whatever else says
    int m_questions = 0;       // questions answered
    int m_inRealTimeKey = 0;
    int m_diagnosing = 0;
    int m_cancels = 0;
    int m_updates = 0;
    int m_lastUpdates = 0;
    int m_scanEnds = 0;

    OtdrApplet* applet() const { return m_applet.applet(); }
    Tessary::OtdrMainScreen* main() const
    {
        auto* ui = static_cast<Tessary::TessaryUi*>(applet()->ui());
        return qobject_cast<Tessary::OtdrRootScreen*>(ui->rootScreen())->mainScreen();
    }
    AbstractOtdrDevice* device() const { return m_platform.otdr(); }
    bool running() const { return applet()->isRunning(); }
    bool mainShown() const { return main()->isActivated(); }
    QAction* macroBendKey() const
    {
        ActionTable* keys = main()->actions(AbstractScreen::SoftKeyTable);
        return keys ? keys->column(0).value(5) : nullptr;
    }

    QString where() const
    {
        return QStringLiteral("state %1, device %2, real time %3, main %4; steps: %5")
            .arg(applet()->state())
            .arg(device()->isScanning() ? "scanning" : "idle")
            .arg(applet()->isRealtime())
            .arg(mainShown())
            .arg(m_log.join(QStringLiteral(" | ")));
    }
    void violate(const QString& what) { m_violations << what + QStringLiteral(" (") + where() + QLatin1Char(')'); }

    Sim::OtdrScenario scenario() const
    {
        // The demonstration fibre (splice, connector, bend, open end) over
        // 6 km without the echo of its end: both wavelengths find the same
        // events on it, so a macrobend test comes to its result.
        Sim::OtdrScenario s = Sim::OtdrScenario::demo();
        constexpr double LengthKm = 6.0;
        s.fiber.echoes = false;
        for (Tessary::Sim::FiberEvent& event : s.fiber.events)
            event.distanceKm *= LengthKm / s.fiber.lengthKm;
        s.fiber.lengthKm = LengthKm;
        s.connected = m_connected;
        s.timeScale = m_slow ? SlowTimeScale : FastTimeScale;
        return s;
    }

    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }

    Step nextStep()
    {
        // Weights of the actions, in the order of Action.
        static const int weights[] = {24, 14, 8, 9, 5, 7, 4, 3, 7, 3, 5, 3, 8, 3, 2, 16, 6, 2, 6};
        int total = 0;
        for (int w : weights)
            total += w;
        int r = pick(total);
        int a = 0;
        while (r >= weights[a])
            r -= weights[a++];
        static const int momentWeights[] = {35, 20, 20, 15, 10};
        int m = pick(100);
        int moment = 0;
        while (m >= momentWeights[moment])
            m -= momentWeights[moment++];
        return {Action(a), Moment(moment)};
    }

    // --- Recorders --------------------------------------------------------------

    void record()
    {
        m_scope = new QObject(this);
        connect(applet(), &OtdrApplet::stateChanged, m_scope, [this](int state, int, const QString&) {
            if (state == AbstractOtdrApplet::Diagnosing)
                ++m_diagnosing;
        });
        // The device ends a scan aborted only when asked to. Its error asks
        // as well: the applet quits the scan on it.
        connect(device(), &AbstractOtdrDevice::errorOccured, m_scope, [this] { askAbort(); });
        // Every scan begins with the connection check; its end is reported
        // before the next one begins.
        connect(device(), &AbstractOtdrDevice::scanPhaseChanged, m_scope, [this](AbstractOtdrDevice::ScanPhase phase) {
            if (phase == AbstractOtdrDevice::ScanPhase::Checking)
                ++m_scan;
        });
        connect(applet(), &OtdrApplet::scanFinished, m_scope, [this](Trace* trace) {
            if (trace)
                m_finished.insert(trace);
        });
        // The applet reports each change of its mode.
        m_realtime = applet()->isRealtime();
        connect(applet(), &OtdrApplet::realtimeChanged, m_scope, [this](bool on) {
            if (on && !m_realtime && !m_inRealTimeKey && !m_restartAsked)
                violate(QStringLiteral("real-time mode came without the real-time key"));
            m_realtime = on;
        });
        TraceListModel* list = applet()->traces();
        connect(list, &QAbstractItemModel::rowsAboutToBeRemoved, m_scope, [this, list](const QModelIndex& parent,
                                                                                       int first, int last) {
            // Rows under a trace are its events (Remove Event), not traces.
            if (parent.isValid())
                return;
            for (int row = first; row <= last; ++row) {
                Trace* trace = list->at(row);
                if (m_finished.contains(trace) && applet()->fileManager()->isModified(trace)
                    && !m_consented.contains(trace))
                    violate(QStringLiteral("a finished trace (%1 samples, row %2 of %3) was discarded without the question")
                                .arg(trace->size())
                                .arg(row)
                                .arg(list->size()));
            }
        });
        // A file opened and left as it was is never written back. An opened
        // trace is listed under its file; heard as it is listed, before
        // anyone hears of the opening.
        connect(list, &QAbstractItemModel::rowsInserted, m_scope, [this, list](const QModelIndex& parent, int first,
                                                                               int last) {
            for (int row = first; row <= last && !parent.isValid(); ++row) {
                if (applet()->fileManager()->isOpen(list->at(row)))
                    m_openedUnchanged.insert(list->at(row));
            }
        });
        connect(applet()->fileManager(), &TraceFileManager::modified, m_scope,
                [this](Trace* trace) { m_openedUnchanged.remove(trace); });
        connect(applet()->fileManager(), &TraceFileManager::saved, m_scope, [this](Trace* trace, const QString& path) {
            if (m_openedUnchanged.contains(trace))
                violate(QStringLiteral("a file opened and left as it was was written back to ") + path);
            if (!trace || trace->isEmpty())
                violate(QStringLiteral("a trace without samples was written to ") + path);
            else if (allAlike(trace))
                violate(QStringLiteral("a trace with every sample alike was written to ") + path);
        });
        connect(device(), &AbstractOtdrDevice::updateAvailable, m_scope, [this](Trace*, int current, int total) {
            ++m_updates;
            if (total > 0 && current == total - 2)
                ++m_lastUpdates;
        });
        connect(device(), &AbstractOtdrDevice::scanningFinished, m_scope, [this](Trace*) { ++m_scanEnds; });
        MacrobendResultsModel* results = main()->model()->singlemode()->macrobendResults();
        connect(results, &QAbstractItemModel::modelReset, m_scope, [this, results] {
            if (results->rowCount() > 0)
                ++m_macroBendResults;
        });
        // Every question is answered from the event loop: the closing check
        // mostly with Discard (which makes the discard asked), sometimes Cancel;
        // within a macrobend run always Discard, its lists accepted.
        qApp->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto* dialog = qobject_cast<AbstractDialog*>(watched))
                answerLater(dialog, std::uniform_int_distribution<int>(0, 4)(m_answers) == 0);
        }
        return false;
    }

    void answerLater(AbstractDialog* dialog, bool cancel)
    {
        QPointer<AbstractDialog> guarded = dialog;
        QTimer::singleShot(0, m_scope, [this, guarded, cancel] {
            if (!guarded)
                return;
            if (!guarded->isRunning() || m_harness->topDialog() != guarded || !QApplication::activeWindow()) {
                answerLater(guarded, cancel);
                return;
            }
            const QStringList keys = m_harness->softKeys();
            const bool question = qobject_cast<Tessary::TraceConfirmCloseDialog*>(guarded.data())
                || qobject_cast<Tessary::TraceSaveFailureDialog*>(guarded.data());
            const bool cancelAsked = question && m_cancelQuestions > 0;
            const QString answer = question && !cancelAsked && (!cancel || m_discardOnly || m_goOn)
                ? QStringLiteral("Discard")
                : QStringLiteral("Cancel");
            // Lists (the macrobend threshold, its results) are accepted by
            // one who goes on, else closed.
            const char* const asked = guarded->metaObject()->className();
            if (!question && m_goOn && keys.contains(QStringLiteral("Accept"))) {
                qInfo("%s accepted", asked);
                m_harness->press(Qt::Key(Qt::Key_F1 + keys.indexOf(QStringLiteral("Accept"))));
                return;
            }
            const int at = keys.indexOf(answer);
            if (!question || at < 0) {
                qInfo("%s closed", asked);
                guarded->reject();
                return;
            }
            if (answer == QLatin1String("Discard")) {
                for (int row = 0; row < applet()->traces()->size(); ++row)
                    m_consented.insert(applet()->traces()->at(row));
            } else {
                ++m_cancels;
                if (cancelAsked)
                    --m_cancelQuestions;
            }
            ++m_questions;
            qInfo("%s answered %s", asked, qPrintable(answer));
            m_harness->press(Qt::Key(Qt::Key_F1 + at));
        });
    }

    static bool allAlike(const Trace* trace)
    {
        for (int i = 1; i < trace->size(); ++i) {
            if (trace->at(i) != trace->at(0))
                return false;
        }
        return true;
    }

    // --- Steps ------------------------------------------------------------------

    // Whatever scans now is asked to end.
    void askAbort()
    {
        if (device()->isScanning())
            m_abortAsked.insert(m_scan);
    }

    void press(Qt::Key key)
    {
        ++m_pressDepth;
        m_harness->press(key);
        --m_pressDepth;
    }

    // Shows the page of the soft key whose text starts with @p label and
    // presses it; false when no page has it.
    bool pressSoftKey(const QString& label)
    {
        for (int page = 0; page < 4; ++page) {
            const QStringList keys = m_harness->softKeys();
            for (int at = 0; at < keys.size(); ++at) {
                if (keys.at(at).startsWith(label, Qt::CaseInsensitive)) {
                    press(Qt::Key(Qt::Key_F1 + at));
                    return true;
                }
            }
            const int more = keys.indexOf(QStringLiteral("More"));
            if (more < 0)
                return false;
            press(Qt::Key(Qt::Key_F1 + more));
        }
        return false;
    }

    // The key of @p action, as the user presses it; runs from the event loop.
    void perform(Action action)
    {
        const bool wasRunning = running();
        const bool shown = mainShown();
        switch (action) {
        case Action::Test: {
            // Inside another key's loops the screen may rightly refuse (a
            // macrobend test's own scan, a key still deciding).
            const bool idle = shown && applet()->state() == AbstractOtdrApplet::Ready && !applet()->isRealtime()
                && !device()->isScanning() && m_pressDepth == 0 && !main()->isMacroBendTestRunning();
            const int diagnosing = m_diagnosing;
            const int cancels = m_cancels;
            if (shown && wasRunning)
                askAbort();
            press(Qt::Key_F13);
            if (idle && m_diagnosing == diagnosing && m_cancels == cancels)
                violate(QStringLiteral("Test on the ready screen started no test"));
            break;
        }
        case Action::RealTime:
            if (shown && wasRunning) {
                askAbort();
                // A macrobend test takes no key but its abort.
                if (!applet()->isRealtime() && !main()->isMacroBendTestRunning())
                    m_restartAsked = true;
            }
            ++m_inRealTimeKey;
            press(Qt::Key_F8);
            --m_inRealTimeKey;
            break;
        case Action::ScanMode:
            if (shown && wasRunning)
                askAbort();
            press(Qt::Key_F7);
            break;
        case Action::Escape:
            if (shown && wasRunning)
                askAbort();
            press(Qt::Key_Escape);
            break;
        case Action::Home:
            // A real-time scan ends with its screen.
            if (shown && applet()->isRealtime())
                askAbort();
            press(Qt::Key_F12);
            break;
        case Action::OtdrKey:
            press(Qt::Key_F17);
            break;
        case Action::FileKey:
            press(Qt::Key_F9);
            break;
        case Action::SaveKey: {
            const int at = m_harness->softKeys().indexOf(QStringLiteral("Save"));
            if (at >= 0)
                press(Qt::Key(Qt::Key_F1 + at));
            break;
        }
        case Action::Fibre:
            m_connected = !m_connected;
            m_platform.module()->setScenario(scenario());
            break;
        case Action::Speed:
            m_slow = !m_slow;
            m_platform.module()->setScenario(scenario());
            break;
        case Action::Reset:
            askAbort();
            device()->reset();
            device()->wakeup();
            break;
        case Action::Shutdown:
            askAbort();
            device()->shutdown();
            device()->reset();
            device()->wakeup();
            break;
        case Action::SoftKey: {
            const int at = pick(6);
            // The macrobend key ends a running test before its own.
            const QStringList keys = m_harness->softKeys();
            const QString label =
                at < keys.size() ? QString(keys.at(at)).replace(QLatin1Char('\n'), QLatin1Char(' ')) : QString();
            qInfo("soft key %d: %s", at + 1, qPrintable(label));
            if (label.startsWith(QStringLiteral("MacroBend"), Qt::CaseInsensitive)) {
                if (shown && wasRunning)
                    askAbort();
                pressMacroBendKey([this, at] { press(Qt::Key(Qt::Key_F1 + at)); });
            } else {
                press(Qt::Key(Qt::Key_F1 + at));
            }
            break;
        }
        case Action::MacroBend:
        case Action::Switch:
            // The macrobend test ends a running scan first, as Test does.
            if (shown && wasRunning)
                askAbort();
            if (shown && action == Action::MacroBend)
                pressMacroBendKey([this] { pressSoftKey(QStringLiteral("MacroBend")); });
            else if (shown)
                pressSoftKey(QStringLiteral("SWITCH"));
            break;
        case Action::AwaitEnd:
        case Action::StartAndPress:
        case Action::Burst:
        case Action::MacroBendRun:
            break;
        }
    }

    // MacroBend Test, pressed by @p pressKey. On a running test it comes
    // later than any key before it: the test stops, no real time starts
    // again (not even the restart the real-time key asked for), and the
    // key waits for nothing inside its press: its own scans begin from the
    // event loop once the running test has ended.
    void pressMacroBendKey(const std::function<void()>& pressKey)
    {
        QAction* key = macroBendKey();
        const bool decides = mainShown() && running() && key && key->isEnabled() && main()->macroBendStep() == 0
            && !main()->isMacroBendTestRunning();
        if (decides)
            m_restartAsked = false;
        const quint64 scans = m_scan;
        pressKey();
        if (decides && m_scan != scans)
            violate(QStringLiteral("MacroBend Test on a running test ran %1 scan(s) inside its press").arg(m_scan - scans));
    }

    // Runs one step: waits for its moment, presses from the event loop, and
    // waits until the press has returned.
    void runStep(const Step& step)
    {
        Moment moment = step.moment;
        const bool realtime = applet()->isRealtime();
        const bool power = step.action == Action::Reset || step.action == Action::Shutdown;
        if (!running() || (realtime && moment != Moment::NextUpdate) || power)
            moment = step.action == Action::AwaitEnd ? Moment::TestEnd : Moment::Now;
        if (step.action == Action::AwaitEnd && realtime)
            return;
        m_log << QStringLiteral("%1 at %2").arg(actionName(step.action), momentName(moment));
        qInfo("step %d: %s", int(m_log.size() - 1), qPrintable(m_log.last()));
        const int updates = m_updates;
        const int lastUpdates = m_lastUpdates;
        const int scanEnds = m_scanEnds;
        // The moment has come, or can no longer come: the test it belongs to has ended.
        auto due = [&]() {
            switch (moment) {
            case Moment::Now:
                return true;
            case Moment::NextUpdate:
                return m_updates > updates || !running();
            case Moment::LastUpdate:
                return m_lastUpdates > lastUpdates || !running();
            case Moment::ScanEnd:
                return m_scanEnds > scanEnds || !running();
            case Moment::TestEnd:
                return !running();
            }
            return true;
        };
        if (step.action == Action::StartAndPress) {
            startAndPress();
            return;
        }
        if (step.action == Action::Burst) {
            burst();
            return;
        }
        if (step.action == Action::MacroBendRun) {
            macroBendRun();
            return;
        }
        // A power action comes from the event loop, up to 700 ms later.
        const int later = power ? pick(701) : 0;
        bool done = false;
        QObject scope;
        // Checked at every report, so that the key goes in right after the
        // one awaited, from the event loop.
        auto look = std::make_shared<std::function<void()>>();
        *look = [&] {
            if (done)
                return;
            if (!due())
                return;
            done = true;
            QTimer::singleShot(later, &scope, [this, &step] {
                perform(step.action);
                m_log.last() += QStringLiteral(" (done)");
                qInfo("step done");
            });
        };
        connect(device(), &AbstractOtdrDevice::updateAvailable, &scope, [look] { (*look)(); });
        connect(device(), &AbstractOtdrDevice::scanningFinished, &scope, [look] { (*look)(); });
        connect(applet(), &OtdrApplet::stateChanged, &scope, [look] { (*look)(); });
        QTimer::singleShot(0, &scope, [look] { (*look)(); });
        QTRY_VERIFY2_WITH_TIMEOUT(m_log.last().endsWith(QStringLiteral(" (done)")), qPrintable(where()), StepLimitMs);
    }

    // A key among those a user presses while a test starts.
    Action anyKey()
    {
        static const Action keys[] = {Action::Test,   Action::Test,     Action::RealTime,  Action::ScanMode,
                                      Action::Escape, Action::Escape,   Action::Reset,     Action::Shutdown,
                                      Action::SoftKey, Action::MacroBend, Action::Home,    Action::OtdrKey};
        return keys[pick(int(sizeof(keys) / sizeof(keys[0])))];
    }

    // Test (or real-time) on the screen, and another key 0-700 ms after the
    // connection check or the preparation has begun; when that stage does
    // not come, the key goes in once the test has ended.
    void startAndPress()
    {
        const Action first = pick(4) == 0 ? Action::RealTime : Action::Test;
        const int stage = pick(2) == 0 ? AbstractOtdrApplet::Diagnosing : AbstractOtdrApplet::Preparing;
        const int later = pick(701);
        const Action second = anyKey();
        m_log.last() = QStringLiteral("%1, then %2 %3 ms into %4")
                           .arg(actionName(first), actionName(second))
                           .arg(later)
                           .arg(stage == AbstractOtdrApplet::Diagnosing ? "the check" : "the preparation");
        qInfo("step %d: %s", int(m_log.size() - 1), qPrintable(m_log.last()));
        QObject scope;
        bool firstDone = false;
        bool secondSent = false;
        bool secondDone = false;
        auto sendSecond = [&, this](int after) {
            if (secondSent)
                return;
            secondSent = true;
            QTimer::singleShot(after, &scope, [&, this] {
                perform(second);
                secondDone = true;
            });
        };
        connect(applet(), &OtdrApplet::stateChanged, &scope, [&, stage, later](int state) {
            if (state == stage)
                sendSecond(later);
        });
        QTimer::singleShot(0, &scope, [&, this] {
            perform(first);
            firstDone = true;
        });
        QTRY_VERIFY2_WITH_TIMEOUT(firstDone || secondSent, qPrintable(where()), StepLimitMs);
        QTRY_VERIFY2_WITH_TIMEOUT(secondSent || !running(), qPrintable(where()), StepLimitMs);
        sendSecond(0);
        QTRY_VERIFY2_WITH_TIMEOUT(firstDone && secondDone, qPrintable(where()), StepLimitMs);
        m_log.last() += QStringLiteral(" (done)");
    }

    // A macrobend test as a user runs it: on the main screen, with the fibre
    // plugged in, a result shown cleared first, the questions answered to go
    // on and both lists (threshold, results) accepted. One run in four is
    // interrupted at one of the first reports of its scans by Escape, Test,
    // the fibre coming loose or a power action.
    void macroBendRun()
    {
        static const Action interrupts[] = {Action::Escape, Action::Test, Action::Fibre, Action::Reset,
                                            Action::Shutdown};
        const bool interrupted = pick(4) == 0;
        const Action interrupt = interrupts[pick(int(sizeof(interrupts) / sizeof(interrupts[0])))];
        const int at = 1 + pick(6);
        m_log.last() = interrupted ? QStringLiteral("macrobend run, %1 at report %2 of its scans")
                                         .arg(actionName(interrupt))
                                         .arg(at)
                                   : QStringLiteral("macrobend run");
        qInfo("step %d: %s", int(m_log.size() - 1), qPrintable(m_log.last()));
        QObject scope;
        bool pressed = false;
        bool sent = false;
        bool interruptDone = false;
        int reports = 0;
        if (interrupted) {
            connect(device(), &AbstractOtdrDevice::updateAvailable, &scope, [&, this] {
                if (sent || ++reports < at || !m_goOn)
                    return;
                sent = true;
                QTimer::singleShot(0, &scope, [&, this] {
                    perform(interrupt);
                    interruptDone = true;
                });
            });
        }
        QTimer::singleShot(0, &scope, [&, this] {
            if (!mainShown())
                press(Qt::Key_F17);
            if (!m_connected) {
                perform(Action::Fibre);
                m_log.last() += QStringLiteral(", the fibre plugged in first");
            }
            m_goOn = true;
            if (mainShown() && main()->macroBendStep() > 0)
                pressSoftKey(QStringLiteral("CLEAR"));
            perform(Action::MacroBend);
            pressed = true;
        });
        // Over a running test the macrobend test begins once that has ended.
        QTRY_VERIFY2_WITH_TIMEOUT(pressed && !main()->isMacroBendTestRunning() && (!sent || interruptDone),
                                  qPrintable(where()), StepLimitMs);
        m_goOn = false;
        m_log.last() += QStringLiteral(" (done)");
    }

    // Keys 40-200 ms apart from the event loop, as a fast hand or a script
    // sends them: a key goes in whether or not the one before has returned.
    void burst()
    {
        static const Action keys[] = {Action::Test, Action::Test, Action::Test, Action::RealTime,
                                      Action::ScanMode, Action::Escape};
        QList<Action> sent;
        QList<int> gaps;
        const int count = 3 + pick(13);
        for (int i = 0; i < count; ++i) {
            sent << keys[pick(int(sizeof(keys) / sizeof(keys[0])))];
            gaps << 40 + pick(161);
        }
        pressApart(sent, gaps);
    }

    void pressApart(const QList<Action>& sent, const QList<int>& gaps)
    {
        QStringList names;
        for (Action action : sent)
            names << actionName(action);
        m_log.last() = QStringLiteral("burst of %1").arg(names.join(QLatin1Char(' ')));
        qInfo("step %d: %s", int(m_log.size() - 1), qPrintable(m_log.last()));
        QObject scope;
        int returned = 0;
        int at = 0;
        for (int i = 0; i < sent.size(); ++i) {
            at += gaps.at(i);
            const Action action = sent.at(i);
            QTimer::singleShot(at, &scope, [&returned, action, this] {
                perform(action);
                ++returned;
            });
        }
        QTRY_VERIFY2_WITH_TIMEOUT(returned == sent.size(), qPrintable(where()), StepLimitMs);
        m_log.last() += QStringLiteral(" (done)");
    }

    // What the screen has not taken up yet (an ended test, an error once no
    // scan runs, the indicator's state); empty once it has.
    QString unsettled() const
    {
        const int state = applet()->state();
        const bool scanning = device()->isScanning();
        const bool scanningState = state == AbstractOtdrApplet::Diagnosing || state == AbstractOtdrApplet::Preparing
            || state == AbstractOtdrApplet::Scanning;
        // A scan ended by a reset is reported from the event loop.
        if (scanningState && !scanning)
            return QStringLiteral("the applet scans while the device does not");
        if (scanning && !scanningState && state != AbstractOtdrApplet::Error)
            return QStringLiteral("the device scans while the applet does not");
        // A trace the device has handed over is processed and analysed to its end.
        if (state == AbstractOtdrApplet::Processing || state == AbstractOtdrApplet::Analyzing)
            return QStringLiteral("the applet still processes a trace");
        // Real time runs only on its screen.
        if (applet()->isRealtime() && scanning && m_harness->controller()->topScreen() != main())
            return QStringLiteral("a real-time scan runs out of sight");
        if (!mainShown())
            return QString();
        if (state == AbstractOtdrApplet::Finished || state == AbstractOtdrApplet::Aborted)
            return QStringLiteral("an ended test stays ended");
        if (state == AbstractOtdrApplet::Error && !device()->isScanning())
            return QStringLiteral("the error stays after the scan");
        Tessary::OtdrIndicator* indicator = main()->indicator();
        if (!indicator->isCurrentState(indicator->state(state)))
            return QStringLiteral("the indicator shows another state");
        // A test aborted before any sample leaves no trace behind.
        if (state == AbstractOtdrApplet::Ready) {
            for (int row = 0; row < applet()->traces()->size(); ++row) {
                if (applet()->traces()->at(row)->isEmpty())
                    return QStringLiteral("an empty trace stays listed");
            }
        }
        return QString();
    }

    void checkInvariants()
    {
        // Never, not even for a moment: the screen says ready while a scan runs.
        if (device()->isScanning() && applet()->state() == AbstractOtdrApplet::Ready)
            violate(QStringLiteral("a scan runs while the applet is ready"));
        QTRY_VERIFY2_WITH_TIMEOUT(unsettled().isEmpty(), qPrintable(unsettled() + QStringLiteral(": ") + where()),
                                  SettleLimitMs);
        // A restart asked for has happened, or has been overtaken.
        if (!running() || applet()->isRealtime())
            m_restartAsked = false;
        for (const QString& text : qAsConst(m_notifications->texts)) {
            if (text.contains(RunningTestDidNotEnd))
                violate(QStringLiteral("the macrobend test said: ") + QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')));
        }
        m_notifications->texts.clear();
        QVERIFY2(m_violations.isEmpty(), qPrintable(m_violations.join(QLatin1Char('\n'))));
    }

    // The end of a sequence: the running scan ends within a bound, and a
    // test runs from the Test key to its saved file.
    void finishSequence()
    {
        m_log << QStringLiteral("end");
        if (!mainShown())
            press(Qt::Key_F17);
        QTRY_VERIFY2_WITH_TIMEOUT(mainShown(), qPrintable(where()), SettleLimitMs);
        // A real-time scan is stopped by Test; it may come only now, from an
        // abort that restarts in real-time mode.
        for (int round = 0; round < 3; ++round) {
            if (applet()->isRealtime() && running()) {
                askAbort();
                press(Qt::Key_F13);
            }
            QTRY_VERIFY2_WITH_TIMEOUT((!running() && !device()->isScanning()) || (applet()->isRealtime() && running()),
                                      qPrintable(where()), StepLimitMs);
        }
        QVERIFY2(!running() && !device()->isScanning(), qPrintable(where()));
        checkInvariants();
        m_connected = true;
        m_slow = false;
        m_platform.module()->setScenario(scenario());
        if (applet()->scanMode() != OtdrApplet::ManualScan)
            press(Qt::Key_F7);
        // A macrobend test leaves its second wavelength chosen, where the
        // module refuses the sequence's range and pulse width.
        applet()->setWavelength(1310);
        QCOMPARE(applet()->state(), int(AbstractOtdrApplet::Ready));
        QVERIFY2(!applet()->isRealtime(), qPrintable(where()));
        // The last test is meant to run: its question is answered Discard.
        m_discardOnly = true;
        const int finished = m_finished.size();
        perform(Action::Test);
        QTRY_VERIFY2_WITH_TIMEOUT(m_finished.size() > finished && !running(), qPrintable(where()), StepLimitMs);
        checkInvariants();
        // Every file written holds samples.
        TraceFileManager reader;
        reader.setSerializerFactories(sorRegistry());
        QDirIterator files(m_data, {QStringLiteral("*.sor")}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            Trace* trace = reader.open(path);
            QVERIFY2(trace && !trace->isEmpty(), qPrintable(path));
            QVERIFY2(!allAlike(trace), qPrintable(QStringLiteral("every sample alike in ") + path));
        }
    }

    void beginSequence(quint32 seed)
    {
        m_random.seed(seed);
        m_answers.seed(seed);
        m_log.clear();
        m_violations.clear();
        m_finished.clear();
        m_consented.clear();
        m_openedUnchanged.clear();
        m_abortAsked.clear();
        m_restartAsked = false;
        m_discardOnly = false;
        m_goOn = false;
        m_cancelQuestions = 0;
        m_connected = true;
        m_slow = false;
        m_notifications->texts.clear();
        m_platform.module()->setScenario(scenario());
        m_autoSave = pick(2) == 0;
        applet()->setAutoSaveEnabled(m_autoSave);
        m_connectionCheck = seed % 2 == 1;
        applet()->setConnectorCheckEnabled(m_connectionCheck);
        root()->sharedData()->setClosingConfirmed(true);
        QDir(m_data).removeRecursively();
        QVERIFY(QDir().mkpath(m_data));
        m_log << QStringLiteral("seed %1, auto-save %2, connection check %3").arg(seed).arg(m_autoSave).arg(m_connectionCheck);
        record();
    }

    void endSequence()
    {
        if (!QTest::currentTestFailed())
            finishSequence();
    }

    // The recorders go with the sequence, whether it passed or failed: the
    // next one records alone.
    void stopRecording()
    {
        if (!m_scope)
            return;
        qInfo("macrobend results reached so far: %d", m_macroBendResults);
        qApp->removeEventFilter(this);
        delete m_scope;
        m_scope = nullptr;
    }

    void runSequence(quint32 seed, int steps)
    {
        beginSequence(seed);
        for (int i = 0; i < steps && !QTest::currentTestFailed(); ++i) {
            runStep(nextStep());
            if (QTest::currentTestFailed())
                break;
            checkInvariants();
        }
        endSequence();
    }

    Tessary::OtdrRootScreen* root() const
    {
        auto* ui = static_cast<Tessary::TessaryUi*>(applet()->ui());
        return qobject_cast<Tessary::OtdrRootScreen*>(ui->rootScreen());
    }

    // Back to a ready screen with nothing listed and no macrobend result
    // shown, whatever the last sequence left, a failed one too: a dialog
    // that comes up meanwhile is closed.
    void restore()
    {
        const DialogCloser closer;
        if (!mainShown())
            main()->showScreen();
        if (applet()->isRealtime() && running())
            main()->abortScan(OtdrMainScreen::StopTest);
        QTRY_VERIFY_WITH_TIMEOUT(!running() && !device()->isScanning(), StepLimitMs);
        if (applet()->state() != AbstractOtdrApplet::Ready)
            applet()->makeReady();
        applet()->clearError();
        applet()->setRealtime(false);
        applet()->setScanMode(OtdrApplet::ManualScan);
        applet()->setConnectorCheckEnabled(false);
        applet()->setWavelength(1310);
        applet()->traces()->clear();
        // CLEAR on a macrobend result, with nothing listed to ask about.
        if (main()->macroBendStep() > 0)
            QVERIFY(pressSoftKey(QStringLiteral("CLEAR")));
        QCOMPARE(main()->macroBendStep(), 0);
    }

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("sh")).isEmpty())
            QSKIP("no sh on the search path to run the loader commands");
        if (!m_bus.start())
            QSKIP(qPrintable(m_bus.error()));
        OtdrTest::OtdrAppletOptions options =
            m_applet.options(scenario(), QStringLiteral(SCREENAPPLET_SYSTEM), QStringLiteral(ANALYSIS_PLUGIN));
        options.appletSettings.insert(QStringLiteral("singlemode/pulseWidth"), 100);
        options.appletSettings.insert(QStringLiteral("singlemode/range"), 50.0);
        options.installDevices = [this, install = options.installDevices] {
            const QString failure = install();
            // Heard before the applet hears it (connected before the applet
            // exists): the applet may start the next scan inside the report.
            if (failure.isEmpty()) {
                connect(device(), &AbstractOtdrDevice::aborted, this, [this] {
                    if (m_scope && !m_abortAsked.contains(m_scan))
                        violate(QStringLiteral("scan %1 was aborted, and nobody asked to abort it").arg(m_scan));
                });
            }
            return failure;
        };
        const QString failure = m_applet.install(options);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        m_harness = m_applet.ui();
        m_data = systemPath(QStringLiteral("/media/mmc/data"));
        QCOMPARE(applet()->state(), int(AbstractOtdrApplet::Ready));
        // Group indices at both wavelengths of the fibre mode: the
        // macrobend test measures at each.
        Fiber fiber(Singlemode);
        fiber.setIor(1310, 1.4682f);
        fiber.setIor(1550, 1.4683f);
        applet()->setFiber(fiber);
        applet()->setScanMode(OtdrApplet::ManualScan);
        // The instrument's macrobend thresholds.
        main()->model()->singlemode()->macrobends()->setMacrobends({0.1f, 0.2f, 0.5f, 1.0f});
        const QList<float> resolutions = applet()->resolutions(100, 50);
        QVERIFY(!resolutions.isEmpty());
        applet()->setResolution(resolutions.first());

        // The OTDR key shows the applet's screens, as the program binds it.
        m_otdrKey = std::make_unique<Tessary::Launcher>(OtdrHardKey);
        m_otdrKey->setTarget(applet()->ui(), SLOT(show()));
        m_otdrKey->setEnabled(true);
        QVERIFY(m_otdrKey->bind(m_harness->controller()->hardKeys()));
        QVERIFY(main()->showScreen());
        QTRY_VERIFY(mainShown());
        m_notifications = std::make_unique<Corvane::Test::NotificationLog>(m_harness->controller()->notificationShade());
    }

    void cleanupTestCase()
    {
        m_notifications.reset();
        if (m_otdrKey && m_harness)
            m_otdrKey->unbind(m_harness->controller()->hardKeys());
        m_otdrKey.reset();
        m_harness = nullptr;
        m_applet.uninstall();
    }

    void init()
    {
        restore();
        QVERIFY(!QTest::currentTestFailed());
        // The storage place of the macro-bend results is there: a save never
        // makes a place's own folder.
        QVERIFY(QDir().mkpath(systemPath(QStringLiteral("/media/tessary"))));
    }

    void cleanup() { stopRecording(); }

    void sequences_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<int>("steps");
        const QStringList asked = qEnvironmentVariable("TESSARY_KEY_SEQUENCES").split(QLatin1Char(':'));
        if (asked.size() == 3) {
            const quint32 first = asked.at(0).toUInt();
            const int count = asked.at(1).toInt();
            const int steps = asked.at(2).toInt();
            for (int i = 0; i < count; ++i)
                QTest::addRow("seed %u", first + quint32(i)) << first + quint32(i) << steps;
            return;
        }
        // 104 aborts a macrobend run with Test during its scans; 128 resets
        // the device during a macrobend run's first scan, which ends that
        // test without results; 151 presses MacroBend Test over a finished
        // trace not saved yet (the question comes), reaches the result and
        // presses SWITCH on it. 5196 runs a macrobend test over a test whose
        // abort the real-time key has asked to restart in real time.
        for (quint32 seed : {7u, 104u, 128u, 151u, 284u, 5196u})
            QTest::addRow("seed %u", seed) << seed << 12;
    }

    void sequences()
    {
        QFETCH(quint32, seed);
        QFETCH(int, steps);
        runSequence(seed, steps);
    }

    // Keys 40 ms apart, as a script typed them: Test five times, real-time,
    // Test, real-time twice, Test, scan mode twice, Test, Escape, Test. No
    // trace written is empty or flat, and the screen settles.
    void aFastBurstOfKeys_data()
    {
        QTest::addColumn<bool>("connectionCheck");
        QTest::newRow("connection check off") << false;
        QTest::newRow("connection check on") << true;
    }
    void aFastBurstOfKeys()
    {
        QFETCH(bool, connectionCheck);
        beginSequence(connectionCheck ? 1 : 2);
        m_autoSave = true;
        applet()->setAutoSaveEnabled(true);
        const QList<Action> keys = {Action::Test,     Action::Test,     Action::Test,     Action::Test,
                                    Action::Test,     Action::RealTime, Action::Test,     Action::RealTime,
                                    Action::RealTime, Action::Test,     Action::ScanMode, Action::ScanMode,
                                    Action::Test,     Action::Escape,   Action::Test};
        m_log << QString();
        pressApart(keys, QVector<int>(keys.size(), 40).toList());
        if (!QTest::currentTestFailed())
            checkInvariants();
        endSequence();
    }

    // MacroBend Test pressed while a test of the Test key runs, from the
    // event loop at a stage of it: inside the connection check (whose
    // acquisition waits in a loop of its own under the Test key's press),
    // in the preparation, while it scans, after the real-time key has asked
    // for real time to start again, and within the real-time key's wait.
    // The later key decides at once: the test stops, the press returns
    // without a scan of its own (the check under it ends meanwhile), and the
    // macrobend test then runs its two scans to its result; no real time
    // runs on, and nothing says the running test did not end.
    void macroBendDuringATest_data()
    {
        QTest::addColumn<bool>("connectionCheck");
        QTest::addColumn<int>("stage");
        QTest::addColumn<QString>("before"); // "": none; "real time": the real-time key pressed first;
                                             // "in real time's wait": the key comes within that key's wait
        QTest::newRow("in the connection check") << true << int(AbstractOtdrApplet::Diagnosing) << QString();
        QTest::newRow("in the preparation") << false << int(AbstractOtdrApplet::Preparing) << QString();
        QTest::newRow("while it scans") << false << int(AbstractOtdrApplet::Scanning) << QString();
        QTest::newRow("after the real-time key") << false << int(AbstractOtdrApplet::Scanning)
                                                 << QStringLiteral("real time");
        QTest::newRow("within the real-time key's wait")
            << false << int(AbstractOtdrApplet::Scanning) << QStringLiteral("in real time's wait");
    }
    void macroBendDuringATest()
    {
        QFETCH(bool, connectionCheck);
        QFETCH(int, stage);
        QFETCH(QString, before);
        beginSequence(connectionCheck ? 1 : 2);
        QCOMPARE(m_connectionCheck, connectionCheck);
        // One who goes on: the questions let the traces go, the lists are accepted.
        m_goOn = true;
        m_log << QStringLiteral("Test, then %1MacroBend Test in state %2")
                     .arg(before.isEmpty() ? QString() : before + QStringLiteral(", "))
                     .arg(stage);
        const int results = m_macroBendResults;
        QObject scope;
        bool pressed = false;
        bool stageCame = false;
        quint64 scansInsideThePress = 0;
        bool runningAtThePress = false;
        const auto pressMacroBend = [&] {
            runningAtThePress = running();
            const quint64 scans = m_scan;
            perform(Action::MacroBend);
            scansInsideThePress = m_scan - scans;
            pressed = true;
        };
        connect(applet(), &OtdrApplet::stateChanged, &scope, [&](int state) {
            if (state != stage || stageCame)
                return;
            stageCame = true;
            // From the event loop: inside whatever loop the applet's
            // caller turns (the connection check's, under the Test key).
            QTimer::singleShot(0, &scope, [&] {
                if (before == QLatin1String("real time")) {
                    perform(Action::RealTime);
                } else if (before == QLatin1String("in real time's wait")) {
                    QTimer::singleShot(0, &scope, pressMacroBend);
                    perform(Action::RealTime);
                    return;
                }
                pressMacroBend();
            });
        });
        perform(Action::Test);
        QTRY_VERIFY2_WITH_TIMEOUT(pressed, qPrintable(where()), StepLimitMs);
        QVERIFY2(runningAtThePress, "the key came after the test had ended");
        QTRY_VERIFY2_WITH_TIMEOUT(!main()->isMacroBendTestRunning() && !running(), qPrintable(where()), StepLimitMs);
        m_goOn = false;
        QVERIFY2(!m_notifications->texts.join(' ').contains(QStringLiteral("Macrobend Test Failed")),
                 qPrintable(m_notifications->texts.join(QLatin1Char('|'))));
        QVERIFY(!applet()->isRealtime());
        // The key waited for nothing: its scans ran from the event loop.
        QCOMPARE(scansInsideThePress, quint64(0));
        // Its result, with both wavelengths' traces from their files.
        QCOMPARE(m_macroBendResults, results + 1);
        QCOMPARE(main()->macroBendStep(), 1);
        QStringList files;
        for (int row = 0; row < applet()->traces()->size(); ++row)
            files << QFileInfo(applet()->fileManager()->filePathOf(applet()->traces()->at(row))).fileName();
        QCOMPARE(files, QStringList({QStringLiteral("1310X.sor"), QStringLiteral("1550X.sor")}));
        checkInvariants();
        if (!QTest::currentTestFailed())
            pressSoftKey(QStringLiteral("CLEAR"));
        endSequence();
    }

    // Auto-save off, the More page shown: Test, the real-time key in the
    // test's last moments (its analysis), and MacroBend Test as soon as the
    // test has ended, within the real-time key's wait. The macrobend test
    // asks before the finished trace goes; answered Cancel. The macrobend
    // key came later than the real-time key, from an idle applet too: the
    // real-time key's act is over, so nothing asks again and no real time
    // starts; the trace stays.
    void macroBendAfterATestWithinTheRealTimeKeysWait()
    {
        beginSequence(2);
        m_autoSave = false;
        applet()->setAutoSaveEnabled(false);
        // Every question but the macrobend test's is answered Discard.
        m_discardOnly = true;
        m_log << QStringLiteral("Test, real time in its analysis, MacroBend Test once it has ended, Cancel");
        for (int page = 0; page < 4 && !m_harness->softKeys().join(QLatin1Char('|')).contains(QStringLiteral("MacroBend"));
             ++page)
            QVERIFY(pressSoftKey(QStringLiteral("More")));
        // The test's end waits for the real-time key's wait.
        HeldAnalyzer held;
        const QPointer<TraceAnalyzer> analyzer = applet()->analyzer();
        applet()->setAnalyzer(&held);
        auto restoreAnalyzer = qScopeGuard([this, analyzer] { applet()->setAnalyzer(analyzer); });

        QObject scope;
        bool realTimePressed = false;
        bool realTimeReturned = false;
        bool macroBendPressed = false;
        bool withinTheWait = false;
        const int questions = m_questions;
        connect(applet(), &OtdrApplet::stateChanged, &scope, [&](int state) {
            if (state == AbstractOtdrApplet::Analyzing && !realTimePressed) {
                realTimePressed = true;
                QTimer::singleShot(0, &scope, [&] {
                    // The test ends from within the key's wait.
                    QTimer::singleShot(0, &scope, [&] { held.end(); });
                    perform(Action::RealTime);
                    realTimeReturned = true;
                });
            } else if (state == AbstractOtdrApplet::Ready && realTimePressed && !macroBendPressed) {
                macroBendPressed = true;
                QTimer::singleShot(0, &scope, [&] {
                    withinTheWait = !realTimeReturned;
                    m_cancelQuestions = 1;
                    perform(Action::MacroBend);
                });
            }
        });
        const quint64 scans = m_scan;
        perform(Action::Test);
        QTRY_VERIFY2_WITH_TIMEOUT(realTimeReturned && macroBendPressed && !main()->isMacroBendTestRunning(),
                                  qPrintable(where()), StepLimitMs);
        restoreAnalyzer.dismiss();
        applet()->setAnalyzer(analyzer);
        QVERIFY2(withinTheWait, "the test ended after the real-time key's wait");
        QCOMPARE(m_scan, scans + 1);
        QCOMPARE(m_questions - questions, 1);
        QCOMPARE(m_cancelQuestions, 0);
        QVERIFY(!applet()->isRealtime());
        QVERIFY(!running());
        QCOMPARE(applet()->traces()->size(), 1);
        QVERIFY(m_finished.contains(applet()->traces()->at(0)));
        QCOMPARE(main()->macroBendStep(), 0);
        checkInvariants();
        endSequence();
    }
};

TESSARY_UI_TEST_MAIN(TestScanKeySequences)
#include "tst_scankeysequences.moc"
