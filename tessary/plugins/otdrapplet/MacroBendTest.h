#pragma once
// Thread: GUI thread only.

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <memory>

class QAction;
class QTimer;

namespace Corvane {
class OtdrApplet;
class Trace;
} // namespace Corvane

namespace Tessary {

class MacroBendInputGuard;
class OtdrMainScreen;

/**
 * The macrobend test of the main screen (MacroBend Test and SWITCH). It
 * scans at the two wavelengths of the fibre mode, keeps each trace in a
 * fixed file of that mode, opens both again and compares their event losses
 * against a threshold the user picks; the codes go to the results list of
 * the fibre mode's data model. A test still running when the key is
 * pressed is stopped first (real time too), and the macrobend test begins
 * from the event loop once the applet has taken up its end; nothing waits
 * for it inside the key, so a connection check or preparation under way
 * ends as it can. A test that has not ended within a bound is reported.
 * Pressed on an idle applet, the key still comes later than Test or the
 * real-time key waiting to act on a test that ended within their wait:
 * their act is over. Once the applet is closing (the program closes, or
 * the applet goes) the test begins nothing: a running test it waits for is
 * given up, and no scan of its own starts.
 * From the key on, every key is swallowed but Escape (and Test), which
 * aborts the scan and ends the test without results. A test
 * that cannot scan, save or open its traces, or has no threshold, ends with
 * a notification and no results; one whose fibre runs past the range
 * compares nothing, says so and leaves its traces to be looked at.
 * Afterwards SWITCH shows the first trace, the second, then both, and the
 * same key, now CLEAR, ends the shown result.
 * Both empty the trace list only once the closing check let the listed
 * traces go; a test of the Test key or real time ends the result as well.
 *
 * The screen owns the test and its two keys: it builds the keys with the
 * labels below, hands them over with setKeys() after every setup, and routes
 * the keys' slots to start() and showNext(). The test runs the scans through
 * the screen's Test key and aborts them as the screen does; it emits
 * firstTraceSaved() once the first wavelength's trace is in its file, when
 * the screen brings its keys up to date.
 */
class MacroBendTest : public QObject
{
    Q_OBJECT

public:
    explicit MacroBendTest(OtdrMainScreen* screen);
    ~MacroBendTest() override;

    /// The MacroBend Test key's label for the applet's fibre mode.
    static QString testKeyLabel(const Corvane::OtdrApplet* otdr);
    /// The SWITCH key's label for the applet's fibre mode.
    static QString switchKeyLabel(const Corvane::OtdrApplet* otdr);

    /// The keys the screen built; the next SWITCH shows the first trace.
    void setKeys(QAction* testKey, QAction* switchKey, QAction* saveAsKey);

    /// Above zero while a test runs or its result is shown.
    int step() const { return m_step; }
    /// True while a test scans or asks, false once its result is shown.
    bool isRunning() const { return m_guard && m_step > 0; }
    /// True from the key until the test has shown its result or ended:
    /// while it waits for a running test to end, scans or asks.
    bool isActive() const { return m_active; }
    /// True for a trace open under one of the wavelength files of the result
    /// shown.
    bool holdsFileOf(Corvane::Trace* trace) const;
    /// What the next SWITCH shows: 0 the first trace, 1 the second, 2 both.
    int indexTrace() const { return m_indexTrace; }

    /// The MacroBend Test key: runs a test, or clears the result shown.
    void start();
    /// The SWITCH key: shows the next of the first trace, the second, both.
    void showNext();
    /// Both keys labelled again for the applet's current fibre mode.
    void labelKeys();
    /// A result shown is no longer the test's: its keys are as before a test
    /// (the listed traces are left to the caller).
    void leaveResult();

signals:
    void firstTraceSaved();

private:
    /// True when no test runs or is being ended: the applet is ready.
    bool isAppletIdle() const;
    /// Stops the running test and waits, from the event loop, for its end.
    void endRunningTest();
    /// The wait's end: the test begins once the applet is ready.
    void takeUpRunningTestEnd();
    /// The wait's bound: a test that has not ended is reported.
    void runningTestDidNotEnd();
    void stopWaiting();
    /// The test proper: the closing check, then the scans and questions.
    void begin();
    void run();
    /// One scan at @p wavelength into the wavelength file @p file; false
    /// when the test has ended (aborted, or failed and reported).
    bool scanTrace(int wavelength, const QString& file);
    /// Waits while the applet runs; false when the test was aborted.
    bool waitForScan();
    /// Escape while the test scans.
    void abort();
    /// Back to no test: nothing listed, SWITCH off, the key's own label.
    void end();
    /// No test: SWITCH off, the key enabled with its own label.
    void resetKeys();
    void fail(const QString& reason);
    /// The notice asking not to interrupt the scans goes.
    void withdrawUnderwayNotice();
    /// The notice that the fibre runs past the range goes.
    void withdrawPastTheRangeNotice();

    OtdrMainScreen* m_screen;
    QPointer<QAction> m_testKey;
    QPointer<QAction> m_switchKey;
    QPointer<QAction> m_saveAsKey;

    int m_step = 0;
    int m_indexTrace = 0;
    /// The wavelength files of the test whose result is shown.
    QStringList m_files;
    /// Set while a test runs: the keys are guarded; Escape sets the abort.
    MacroBendInputGuard* m_guard = nullptr;
    bool m_aborted = false;
    /// From the key until the test has ended or shows its result.
    bool m_active = false;
    /// While a running test is being ended: the keys' guard, the bound of
    /// the wait and the applet's state changes that may end it.
    std::unique_ptr<MacroBendInputGuard> m_waitGuard;
    QTimer* m_waitLimit;
    QMetaObject::Connection m_waitForState;
};

} // namespace Tessary
