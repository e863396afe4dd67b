#pragma once
// Thread: GUI thread of the test program.

#include "RenderImage.h"
#include "TestEnvironment.h"

#include "tessary/lib/TessaryApplication.h"

#include <QListView>
#include <QPointer>
#include <QStringList>
#include <QtTest>

#include <functional>

class QLabel;

namespace Corvane {
class AbstractDialog;
class AbstractScreen;
class MenuBar;
} // namespace Corvane

namespace Tessary {

class StatusBar;
class UiController;

namespace Test {

/**
 * The product's user interface as the program shows it, for UI tests: one
 * UI controller ("root" on the "ui" subtree of the application's settings)
 * laid out as the main window lays it out (title bar above the controller,
 * which takes 480 x 400 up to 640 x 480 pixels, the six-button menu bar in
 * scroll mode 0 at the right, the status bar along the bottom) in a shown,
 * active 640 x 480 window, installed and given to the application. Icons
 * come from the built tree's "corvane" theme.
 *
 * The application is the product's, made by TESSARY_UI_TEST_MAIN under the
 * test's TESSARY_ROOT. Applet plug-ins come in through loader files in the
 * application's applet folder (addAppletPlugin) and the application's own
 * install pass.
 *
 * One harness at a time; a new one may follow when the last is gone.
 */
class UiHarness
{
public:
    /// The result runNested() gives when its watchdog had to end the loop.
    static constexpr int WatchdogResult = -1000;

    UiHarness();
    ~UiHarness();

    static TessaryApplication* application();

    QWidget* window() const { return m_window; }
    UiController* controller() const { return m_controller; }
    Corvane::MenuBar* menuBar() const { return m_menuBar; }
    StatusBar* statusBar() const { return m_statusBar; }
    QLabel* titleBar() const { return m_titleBar; }

    /**
     * Writes the loader file "<name>.applet" for the plug-in @p library into
     * the application's applet folder, with the load commands of the
     * built tree's stand-in plug-ins and "requires" lines for @p requires.
     */
    static bool addAppletPlugin(const QString& name, const QString& library, const QStringList& requires = {});
    /// The application's install pass, then one event-loop pass.
    static void installApplets();
    /// Uninstalls every applet and unloads its plug-in.
    static void uninstallApplets();
    /// The installed applet of that name, or null.
    static Corvane::AbstractApplet* applet(const QString& name);

    /// Presses and releases @p key on the window's focus widget (or the
    /// window), as the keyboard would.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    /// Sends @p widget a vertical wheel step of @p delta at its centre with
    /// the jog wheel's modifiers (Shift, Control and Alt).
    static void turnWheel(QWidget* widget, int delta);
    /// The texts of the six soft keys (empty for an empty key).
    QStringList softKeys() const;
    /// Presses the soft key that reads @p label; false when none does.
    bool pressSoftKey(const QString& label);
    /// Moves the current entry of @p list to the one reading @p text with
    /// keys: Tab until the list has the focus, then Down (or Up at the end).
    bool stepTo(QListView* list, const QString& text);
    /// The paths of the screen stack, bottom first.
    QStringList stackPaths() const;

    /**
     * Runs @p start (which turns a nested loop, such as a dialog's exec())
     * and calls @p inside from the event loop once the nested loop turns.
     * After @p watchdogMsecs a watchdog ends every open dialog with
     * WatchdogResult and marks watchdogFired(): a bound for a dialog that
     * the keys failed to close, ample for one whose work (a long list laid
     * out, screens rendered) is slow on a loaded machine. Returns what
     * @p start returned.
     */
    int runNested(const std::function<int()>& start, const std::function<void()>& inside,
                  int watchdogMsecs = 30000);
    bool watchdogFired() const { return m_watchdogFired; }

    /// One answer of a chain of modal dialogs: the title the dialog must
    /// show, what to do with it (press its keys) and, where dialogs of one
    /// title follow each other, what else tells the awaited one (its text).
    struct DialogStep
    {
        QString title;
        std::function<void(Corvane::AbstractDialog*)> answer;
        std::function<bool(Corvane::AbstractDialog*)> shows = {};
    };
    /**
     * Runs @p start and answers the dialogs that come on top one after the
     * other: each step waits, from the event loop, for a running dialog on
     * top with its title and, when the step says, the contents it shows (a
     * dialog answered already counts once it has come back). A dialog with another title than the next step's is left alone.
     * The watchdog of runNested() bounds the whole run at 30 s (a long
     * chain on a loaded machine). Returns what
     * @p start returned; answeredSteps() tells how far the chain came and
     * dialogTitles() the titles of the dialogs answered.
     */
    int answerDialogs(const std::function<int()>& start, const QList<DialogStep>& steps);
    int answeredSteps() const { return m_answered; }
    /// The top running dialog, or null.
    Corvane::AbstractDialog* topDialog() const;

    /// Renders the window as "<name>.png" in the test's image folder.
    QImage render(const QString& name);
    /**
     * Shows each installed screen in turn (depth first by name; the
     * controller's root is skipped) and renders the window as
     * "<screen path>.png" (a path's folders become folders). Returns the
     * paths shown; the stack is left as the last show left it.
     */
    QStringList renderScreens();

private:
    QPointer<QWidget> m_window;
    UiController* m_controller = nullptr;
    Corvane::MenuBar* m_menuBar = nullptr;
    StatusBar* m_statusBar = nullptr;
    QLabel* m_titleBar = nullptr;
    bool m_watchdogFired = false;
    int m_answered = 0;
};

} // namespace Test
} // namespace Tessary

/// The main function of a test on the product's user interface: the test
/// environment with the applet folder that the application watches, then
/// the product application, the fixed look and the run.
#define TESSARY_UI_TEST_MAIN(TestObject)                                           \
    int main(int argc, char* argv[])                                               \
    {                                                                              \
        Corvane::Test::Environment environment;                                    \
        QDir().mkpath(environment.root() + QStringLiteral("/usr/lib/tessary/applets")); \
        Tessary::TessaryApplication app(argc, argv);                               \
        QTEST_SET_MAIN_SOURCE_PATH                                                 \
        if (!Corvane::Test::useFixedLook())                                        \
            return 1;                                                              \
        TestObject test;                                                           \
        return QTest::qExec(&test, argc, argv);                                    \
    }
