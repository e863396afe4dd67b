#pragma once
// Thread: GUI thread only.

#include "tessary/plugins/otdrapplet/OtdrScreen.h"

#include "corvane/lib/trace/TraceMeasurementMode.h"

#include <QModelIndex>
#include <QPointer>

class QAction;
class QLabel;

namespace Corvane {
class ScreenSwitcher;
class Trace;
} // namespace Corvane

namespace Tessary {

class MacroBendTest;
class OtdrHeaderScreen;
class OtdrIndicator;
class OtdrWidget;

/**
 * Waits one second while the event loop runs, so that signals the device
 * queued to the GUI thread are delivered between an abort and what follows
 * it. Once the application quits the wait ends at once; it leaves no timer
 * behind.
 */
void delay();

/**
 * The screen the user measures on ("main", below the OTDR root screen): the
 * OTDR widget under the file path of the current trace, three soft-key
 * pages, the Test, scan mode, real-time and file hard keys and the OTDR
 * state indicator in the status bar.
 *
 * Soft keys: page 0 Wavelength, Range & Pulse Width, Duration, View From,
 * Event Table, MacroBend Test and SWITCH; page 1 Header, then Loss Method and the two cursor locks
 * while the measurement pane is up, or Insert, Remove and Edit Event while
 * the event table is up; page 2 Save, Save As, Open and, when the screen
 * "/system/fileManager" exists at setup, File Manager. A key's value line is
 * its action's status tip. While the applet runs (any state but 0 and 1)
 * every key except View From, MacroBend Test, SWITCH, Loss Method and the
 * locks is disabled, and so is the settings screen.
 *
 * The applet's state events reach stateChangeEvent(): the measurement pane
 * comes up while the connector is checked and the scan prepared, the event
 * table once the test finished; an abort this screen asked for either stops
 * (StopTest) or starts the next real-time test (RestartRealtime). A test
 * that ended without a result (a trace the analysis refused) posts why.
 *
 * Test and the real-time key wait a second before they end a running test,
 * and then act only on the test they were pressed for: not on one another
 * key ended or started meanwhile. Real time runs only while this screen is
 * on top: leaving it ends a real-time scan, and a real-time start still
 * waiting is taken back by Test (which starts nothing in its place), by
 * the real-time key, or by leaving the screen. MacroBend Test pressed
 * during a test, or while either key still waits to act, comes later than
 * both keys (see endTestForLaterKey()): their act is over, a running test
 * stops at once, and the macrobend test begins once it has ended.
 *
 * Once the applet is closing (the program closes, or the applet goes) no
 * key and nothing still pending begins a test, real time or a macrobend
 * test any more.
 *
 * Traces: opening a file replaces the listed traces after the closing check
 * of OtdrScreen; Save and Save As write the current trace and report a
 * failed write to the user.
 *
 * The macrobend test behind MacroBend Test and SWITCH is a MacroBendTest of
 * the screen's own; while it runs or shows its result, Test neither aborts
 * a running scan nor asks before the traces go, and every view fit saves
 * the shown trace to its file. Its wavelength files are the result's
 * record: auto-save keeps an edit of their traces under its generated
 * name instead.
 *
 * The status line of the ready state follows the table of the trace shown:
 * "Fiber Runs Past The Range" while its last event is out of the range and
 * it has no end, else "Press Test To Start". Remove Event and Edit Event
 * are on only with an event row current in the event table.
 */
class OtdrMainScreen : public OtdrScreen
{
    Q_OBJECT

public:
    /// What an abort this screen asked for does once the applet is Aborted.
    enum AbortBehavior {
        StopTest = 0,
        RestartRealtime = 2,
    };
    Q_ENUM(AbortBehavior)

    OtdrMainScreen(const QString& name, OtdrScreen* parent);
    ~OtdrMainScreen() override;

    AbortBehavior abortBehavior() const { return m_abortBehavior; }
    /// Above zero while a macrobend test runs or its result is shown.
    int macroBendStep() const;
    /// True from the MacroBend Test key until its test has shown its result
    /// or ended: while it waits for a running test to end, scans or asks.
    bool isMacroBendTestRunning() const;
    /// What the next SWITCH shows: 0 the first trace, 1 the second, 2 both.
    int indexMacroBendTrace() const;
    OtdrHeaderScreen* headerScreen() const { return m_headerScreen; }
    OtdrWidget* otdrWidget() const { return m_otdrWidget; }
    OtdrIndicator* indicator() const { return m_indicator; }
    QLabel* filePathLabel() const { return m_filePathLabel; }

    /// True when the menus are enabled in applet state @p state (0 or 1).
    static bool isMenuEnabledForState(int state);
    /// True when @p trace shows its fibre going on past the range: no end of
    /// the fibre, and the last event placed out of the range.
    static bool runsPastTheRange(const Corvane::Trace* trace);

    /// True when every trace may be discarded; the trace list is then empty.
    bool prepareToStartScan();
    /**
     * Opens the trace at @p path as the applet's only trace: true when it is
     * open and alone afterwards (also when it was open already, which changes
     * nothing); false for an empty path, a closing check the user cancelled
     * or a file that could not be read, and then @p reason, when given,
     * says why the read failed.
     */
    bool openTrace(const QString& path, QString* reason = nullptr);
    /**
     * Posts how the test ended (its error, or why it gave no result); the
     * notice stays until the next test starts or the screen is left.
     */
    void tellHowTheTestEnded(const QString& text);
    /**
     * Ends the running test for a key pressed after Test and the real-time
     * key: theirs, still waiting, do nothing once their wait is over (also
     * where the test ended within that wait and the applet is idle again);
     * a running test is aborted to stop, also one whose abort asked for
     * real time to start again, and real-time mode ends with it. The applet
     * reports the end by its state, as ever; nothing here waits for it.
     */
    void endTestForLaterKey();
    /// True once the applet is closing: nothing begins a test any more.
    bool isClosing() const;

public slots:
    void abortScan(Tessary::OtdrMainScreen::AbortBehavior behaviour);
    void fitInView(const QModelIndex& traceIndex);

    void updateWavelength();
    void updateParameters();
    void updateDuration();
    void updateViewFrom();
    void updateLockMainCursors();
    void updateLockRangeCursors();
    void updateLossMode();
    void updateScanMode();
    void onWavelength();
    void onParameters();
    void onDuration();
    void onEventTable();
    void onLossMode();
    void onMacroBendStart();
    void onMacroBendSwitch();
    void onStartScan();
    void onScanMode();
    void onRealTime();
    void onFile();
    void onOpen();
    void onSave();
    void onSaveAs();
    void traceOpened(Corvane::Trace* trace);
    void updateEventTableAction();
    void updateHeaderAction();
    void updateSaveAction();
    void updateSaveAsAction();
    void updateInsertEventAction();
    void updateRemoveAndEditEventActions();
    void updateOtdrViewMenuItems();
    void updateOtdrViewEmptyContents();
    void updateScanProgress(Corvane::Trace* trace, int current, int total);
    void updateRealtime(bool realtime);
    void updateFilePath();
    void updateFilePath(const QModelIndex& topLeft, const QModelIndex& bottomRight);
    void selectResolution();
    void onAnalyzerStarted();
    void onAnalyzerFinished();
    void openTestFile();

protected:
    void setup() override;
    void teardown() override;
    void activate() override;
    void deactivate() override;
    void refresh() override;
    void stateChangeEvent(Corvane::OtdrStateChangeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

    void setupMenu();
    void setupHardKeys();
    void setupIndicator();
    void refreshModels();
    void setMenuEnabledForState(int state);
    /// The wavelength files of the macrobend result shown.
    bool isTestRecord(Corvane::Trace* trace) const override;

private:
    bool menusEnabled() const;
    bool hasCurrentTrace() const;
    QModelIndex currentTraceIndex() const;
    /// @p path as the storage places show it; the path itself outside them.
    QString placeRelativePath(const QString& path) const;
    void reportSaveFailure(const QString& path) const;
    /// Stops a running real-time scan for the key press numbered @p press;
    /// the macrobend key is usable again.
    void stopRealtimeScan(quint64 press);
    /// Starts the applet's test; a start that failed leaves no error behind.
    void startTest();
    bool isDeviceScanning() const;
    /// Real-time mode off; the macrobend key is usable again.
    void leaveRealtime();
    /// From Error back to Ready (error cleared, real-time mode off) once no
    /// scan runs any more; a scan still quitting ends with Aborted instead.
    void recoverFromError();
    void withdrawEndNotice();
    /// Takes up an end of a test that came while the screen was not shown.
    void catchUpWithApplet();
    /// True while this screen is the one on top and no dialog has taken its
    /// place (a popup dialog over it leaves it shown).
    bool isShown() const;

private slots:
    /// Counts each test that begins and each that ends other than Finished.
    void countTestTurns(int state, int oldState);
    /// Ends real-time mode, and its scan, once the screen is out of sight.
    void stopRealtimeOutOfSight();
    /// Shows the applet's state's lasting status text (e.g. "Press Test To
    /// Start") on the status line while the screen is shown and the line is
    /// empty: another indicator's state without a text (a battery level)
    /// empties the line, and nothing else would bring the text back before
    /// the applet's state next changes.
    void showLastingStatus();
    /// The status line of the ready state follows the table of the trace
    /// shown: "Fiber Runs Past The Range" while it ends out of the range.
    void updateReadyStatus();

private:
    OtdrHeaderScreen* m_headerScreen;
    OtdrWidget* m_otdrWidget;
    OtdrIndicator* m_indicator;
    QLabel* m_filePathLabel;
    MacroBendTest* m_macroBendTest;

    QAction* m_wavelengthAction = nullptr;
    QAction* m_parametersAction = nullptr;
    QAction* m_durationAction = nullptr;
    QAction* m_viewFromAction = nullptr;
    QAction* m_eventTableAction = nullptr;
    QAction* m_headerAction = nullptr;
    QAction* m_lossModeAction = nullptr;
    QAction* m_lockMainCursorsAction = nullptr;
    QAction* m_lockRangeCursorsAction = nullptr;
    QAction* m_insertEventAction = nullptr;
    QAction* m_removeEventAction = nullptr;
    QAction* m_editEventAction = nullptr;
    QAction* m_saveAction = nullptr;
    QAction* m_saveAsAction = nullptr;
    QAction* m_openAction = nullptr;
    QAction* m_macroBendAction = nullptr;
    QAction* m_switchAction = nullptr;
    QPointer<Corvane::ScreenSwitcher> m_fileManagerAction;

    AbortBehavior m_abortBehavior = StopTest;
    // A key that waits before it acts (Test and real time on a running
    // test) acts only when this count is the same after its wait: no test
    // has begun, been aborted or failed meanwhile.
    quint64 m_testTurns = 0;
    // Counts the presses of Test and the real-time key: when both come
    // within one key's wait, the later one decides and the earlier one,
    // once its wait is over, does nothing.
    quint64 m_keyPresses = 0;
    // Real time was switched on from an idle screen and its test starts
    // after the wait: Test or the real-time key meanwhile take it back.
    bool m_realtimeStartPending = false;
    // The text of the notice that tells how the last test ended, while it
    // is posted.
    QString m_endNotice;
};

} // namespace Tessary
