// Screens, the UI controller, hard keys and dialogs on the product's user
// interface: the harness window with two applet plug-ins installed from
// loader files ("system" with /system/mainmenu and /system/settings,
// "alpha" with /alpha/main, /alpha/second and /alpha/settings).

#include "../platform/LogCapture.h"
#include "UiHarness.h"

#include "tessary/lib/ui/Dialog.h"
#include "tessary/lib/ui/HardKeyController.h"
#include "tessary/lib/ui/QuickLauncher.h"
#include "tessary/lib/ui/Screen.h"
#include "tessary/lib/ui/StatusBar.h"
#include "tessary/lib/ui/TessaryUi.h"
#include "tessary/lib/ui/UiController.h"

#include "corvane/lib/applet/AbstractApplet.h"
#include "corvane/lib/applet/AppletEvents.h"
#include "corvane/lib/ui/AbstractEditor.h"
#include "corvane/lib/ui/ActionTable.h"
#include "corvane/lib/ui/EditorEventMapper.h"
#include "corvane/lib/ui/NotificationPanel.h"
#include "corvane/lib/ui/NotificationShade.h"
#include "corvane/lib/ui/widget/menubar/MenuBar.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QShortcut>
#include <QSignalSpy>
#include <QVBoxLayout>

using Corvane::AbstractScreen;
using Tessary::Dialog;
using Tessary::Screen;
using Tessary::Test::UiHarness;

namespace {

// The applets come from plug-ins, so the test reads what their actions recorded through a dynamic
// property and needs no class of theirs. The list grows with each action, "Main 1" and then "Main
// 6" for example, until clearPressed() empties it.
QStringList pressed(Corvane::AbstractApplet* applet)
{
    return applet->property("pressed").toStringList();
}

void clearPressed(Corvane::AbstractApplet* applet)
{
    applet->setProperty("pressed", QStringList());
}

// The event types a test screen has received, stored as int values. Compare with
// int(Corvane::CorvaneEvent::...), and empty the property first if only the events of the next
// step are to count.
QVariantList events(QObject* screen)
{
    return screen->property("events").value<QVariantList>();
}

// The text of the newest notification, empty without one.
QString newestNotification(Tessary::UiController* controller)
{
    Corvane::NotificationPanel* panel = controller->notificationShade()->newestPanel();
    return panel ? panel->text() : QString();
}

// A dialog that counts its hooks.
class CountingDialog : public Dialog
{
public:
    using Dialog::Dialog;
    // Counted apart because the two hooks do not pair up: a dialog run twice is set up once and
    // torn down twice.
    int setups = 0;
    int tearDowns = 0;

protected:
    void setup() override { ++setups; }
    void tearDown() override { ++tearDowns; }
};

} // namespace

// Each test function and each data row gets its own harness, with both applets installed and
// nothing on the screen stack. The tests drive it through keys, the controller or the screens
// themselves, then read back the stack, the bars and the properties the test applets keep.
class TestScreens : public QObject
{
    Q_OBJECT

private:
    QScopedPointer<UiHarness> m_ui;
    QScopedPointer<LogCapture> m_log;
    // Both applets are looked up in init() and only borrowed: no test deletes them, and cleanup()
    // just forgets them.
    Corvane::AbstractApplet* m_alpha = nullptr;
    Corvane::AbstractApplet* m_system = nullptr;

    Tessary::UiController* controller() const { return m_ui->controller(); }
    // Null when the path does not resolve, so a test that uses the result directly must name a
    // screen that exists. Paths are resolved from the root screen.
    AbstractScreen* screen(const QString& path) const { return controller()->rootScreen()->screenAt(path); }
    // Also null for a screen that exists but is no Tessary::Screen. Needed for calls such as
    // actions() and setMenuItems(), which the tests make on the product's class.
    Screen* product(const QString& path) const { return qobject_cast<Screen*>(screen(path)); }
    // False for an unknown path as well as for a refused switch. A check that a switch is refused
    // therefore proves something only with a path that is known to exist.
    bool show(const QString& path) const { return screen(path) && screen(path)->showScreen(); }

private slots:
    void initTestCase()
    {
        // The plug-ins are registered once for the whole run, while installApplets() in init()
        // installs them again for each new harness. If a check fails here, QtTest runs none of the
        // test functions.
        QVERIFY(UiHarness::addAppletPlugin(QStringLiteral("system"), QStringLiteral(SCREENAPPLET_SYSTEM)));
        QVERIFY(UiHarness::addAppletPlugin(QStringLiteral("alpha"), QStringLiteral(SCREENAPPLET_ALPHA)));
    }

    void init()
    {
        // The harness has to stand before the applets are installed into its controller. The log
        // capture comes last, so the messages of this set-up are not among those a test looks for.
        // A failed check here makes QtTest skip the test function.
        m_ui.reset(new UiHarness);
        UiHarness::installApplets();
        m_alpha = UiHarness::applet(QStringLiteral("alpha"));
        m_system = UiHarness::applet(QStringLiteral("system"));
        QVERIFY(m_alpha);
        QVERIFY(m_system);
        m_log.reset(new LogCapture);
    }

    void cleanup()
    {
        // The harness goes first, while the log capture still exists, so what is logged during its
        // destruction is captured too. After a test that has already reset the harness, this reset
        // does nothing.
        m_ui.reset();
        m_log.reset();
        m_alpha = m_system = nullptr;
    }

    // The main window's layout as the program makes it.
    void layoutOfTheWindow()
    {
        QVERIFY(show(QStringLiteral("/alpha/main")));
        QCoreApplication::processEvents();
        QCOMPARE(m_ui->window()->size(), QSize(640, 480));
        const QRect area = controller()->geometry();
        // QRect::bottom() and right() name the last pixel inside, hence the + 1 for a neighbour
        // that touches without a gap or an overlap. For the same reason the status bar's bottom is
        // 479 in a window 480 high.
        QCOMPARE(area.top(), m_ui->titleBar()->geometry().bottom() + 1);
        QCOMPARE(area.left(), 0);
        QVERIFY(area.width() >= 480 && area.height() >= 400);
        QCOMPARE(m_ui->menuBar()->height(), 370);
        QCOMPARE(m_ui->menuBar()->geometry().left(), area.right() + 1);
        QCOMPARE(m_ui->statusBar()->geometry().bottom(), 479);
        QCOMPARE(m_ui->statusBar()->width(), 640);
        // The shown screen fills the content area and its title is on top.
        QCOMPARE(screen(QStringLiteral("/alpha/main"))->size(), area.size());
        QCOMPARE(m_ui->titleBar()->text(), QStringLiteral("alpha Main"));
        QCOMPARE(m_ui->softKeys(),
                 (QStringList{"Main 1", "Main 2", "Main 3", "Main 4", "Main 5", "Main 6"}));
        const QImage image = m_ui->render(QStringLiteral("layout"));
        QCOMPARE(image.size(), QSize(640, 480));
    }

    // An empty "found" means that the lookup gives null. Empty steps are skipped, so
    // "alpha//main/" is alpha and then main, and ".." goes up one screen: from /alpha/main,
    // "../settings" climbs to /alpha and goes down to /alpha/settings. Above the root there is
    // nothing, and one missing step ends the whole lookup.
    void pathLookup_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("found");

        QTest::newRow("empty") << "/" << "" << "";
        QTest::newRow("root") << "/alpha/main" << "/" << "/";
        QTest::newRow("applet root") << "/" << "/system" << "/system";
        QTest::newRow("child") << "/" << "/system/mainmenu" << "/system/mainmenu";
        QTest::newRow("doubled and trailing slashes") << "/" << "alpha//main/" << "/alpha/main";
        QTest::newRow("parent of the root") << "/" << ".." << "";
        QTest::newRow("back to the screen") << "/alpha" << "main/.." << "/alpha";
        QTest::newRow("relative") << "/alpha" << "second" << "/alpha/second";
        QTest::newRow("sibling") << "/alpha/main" << "../settings" << "/alpha/settings";
        QTest::newRow("case matters") << "/" << "/System" << "";
        QTest::newRow("a dot is a name") << "/alpha" << "./main" << "";
        QTest::newRow("missing step") << "/" << "/alpha/none/main" << "";
    }

    void pathLookup()
    {
        QFETCH(QString, from);
        QFETCH(QString, path);
        QFETCH(QString, found);
        AbstractScreen* start = screen(from);
        QVERIFY(start);
        AbstractScreen* result = start->screenAt(path);
        // The null result is turned into an empty string so that both kinds of row share one
        // comparison. The object name is looked at only in the rows that find a screen, where the
        // result cannot be null any more.
        QCOMPARE(result ? result->path() : QString(), found);
        if (!found.isEmpty())
            QCOMPARE(result->objectName(), found);
    }

    void containsScreen()
    {
        QVERIFY(controller()->containsScreen(QStringLiteral("/alpha/main")));
        QVERIFY(!controller()->containsScreen(QStringLiteral("/alpha/none")));
        // A path that does not resolve shows nothing.
        controller()->showScreen(QStringLiteral("/alpha/none"));
        // An empty stack here shows that the failed call pushed nothing, not even a screen found
        // on the way, such as /alpha.
        QVERIFY(m_ui->stackPaths().isEmpty());
        controller()->showScreen(QStringLiteral("/alpha/main"));
        QCOMPARE(m_ui->stackPaths(), QStringList{"/alpha/main"});
    }

    void childSettingsAndSignals()
    {
        Screen* root = product(QStringLiteral("/alpha"));
        // The spy has to exist before the screen is made, because the signal comes with the
        // installation, which follows later from the event loop.
        QSignalSpy added(controller(), SIGNAL(screenAdded(QString)));
        auto* extra = new Screen(QStringLiteral("extra"), root, 0);
        // Made under an installed parent it is installed as soon as it is
        // whole (its setup() is the subclass's).
        QVERIFY(!extra->isInstalled());
        // QTRY_VERIFY runs the event loop until the installation has happened. The check before it
        // shows that the constructor does not install: the subclass part of a screen would not
        // exist yet at that point.
        QTRY_VERIFY(extra->isInstalled());
        QVERIFY(extra->isHidden());
        QCOMPARE(extra->applet(), m_alpha);
        QCOMPARE(extra->path(), QStringLiteral("/alpha/extra"));
        QVERIFY(added.count() >= 1);
        QCOMPARE(added.last().first().toString(), QStringLiteral("/alpha/extra"));
        // A screen's settings are a group inside those of its parent, named after the screen.
        // "key" written on extra is therefore "extra/key" when read from /alpha.
        extra->settings().setValue(QStringLiteral("key"), 7);
        QCOMPARE(root->settings().value(QStringLiteral("extra/key")).toInt(), 7);
        root->remove(extra);
        QVERIFY(!extra->isInstalled());
        QVERIFY(!root->childScreen(QStringLiteral("extra")));
        // A whole screen added to an installed parent is installed at once.
        root->add(extra);
        QVERIFY(extra->isInstalled());
        // Removed first and deleted after, because deleting a screen that is still installed is
        // logged as a fault (see destroyedScreenLeavesTheStack()). A removed screen belongs to the
        // caller, who has to add it again or delete it.
        root->remove(extra);
        delete extra;
    }

    // When the wanted screen lies directly below the top one, showing it pops instead of pushing:
    // main, mainmenu, main leaves a stack of one. The next test shows that this holds for that one
    // position only.
    void showingTheScreenBelowGoesBack()
    {
        QVERIFY(show(QStringLiteral("/alpha/main")));
        QVERIFY(show(QStringLiteral("/system/mainmenu")));
        QVERIFY(show(QStringLiteral("/alpha/main")));
        QCOMPARE(m_ui->stackPaths(), QStringList{"/alpha/main"});
        QVERIFY(m_alpha->isOpen());
        QVERIFY(!m_system->isOpen());
        QVERIFY(screen(QStringLiteral("/alpha/main"))->isVisible());
        QVERIFY(!screen(QStringLiteral("/system/mainmenu"))->isVisible());
    }

    // /alpha/main is already at the bottom, but two screens lie between it and the new top, so it
    // is pushed a second time and the stack holds four entries. The same screen object may
    // therefore stand on the stack more than once.
    void showingADeeperScreenPushesItAgain()
    {
        for (const char* path : {"/alpha/main", "/system/mainmenu", "/alpha/second", "/alpha/main"})
            QVERIFY(show(QString::fromLatin1(path)));
        QCOMPARE(m_ui->stackPaths(),
                 (QStringList{"/alpha/main", "/system/mainmenu", "/alpha/second", "/alpha/main"}));
        // Back twice crosses to the system applet and opens it again.
        QVERIFY(controller()->popActiveScreen());
        QVERIFY(controller()->popActiveScreen());
        QCOMPARE(controller()->activeScreenPath(), QStringLiteral("/system/mainmenu"));
        QVERIFY(m_system->isOpen());
        QVERIFY(!m_alpha->isOpen());
        QCOMPARE(m_ui->softKeys().first(), QStringLiteral("Mainmenu 1"));
    }

    void refusedSwitches_data()
    {
        QTest::addColumn<QString>("refusal");
        QTest::newRow("applet refuses to close") << "close";
        QTest::newRow("screen vetoes the close") << "veto";
        QTest::newRow("new applet refuses to open") << "open";
    }

    // A switch between applets can fail at three points: the old applet, its top screen or the new
    // applet may say no. After each of them the stack, the open applet and the soft keys have to
    // be as they were.
    void refusedSwitches()
    {
        QFETCH(QString, refusal);
        QVERIFY(show(QStringLiteral("/alpha/main")));
        QObject* mainScreen = screen(QStringLiteral("/alpha/main"));
        if (refusal == "close")
            m_alpha->setProperty("refuseClose", true);
        else if (refusal == "veto")
            mainScreen->setProperty("refuse", true);
        else
            m_system->setProperty("refuseOpen", true);
        // Emptied after the first show, so that the events read below come from the refused switch
        // alone.
        mainScreen->setProperty("events", QVariantList());

        QVERIFY(!show(QStringLiteral("/system/mainmenu")));
        QCOMPARE(m_ui->stackPaths(), QStringList{"/alpha/main"});
        QVERIFY(m_alpha->isOpen());
        QVERIFY(!m_system->isOpen());
        QCOMPARE(m_ui->softKeys().first(), QStringLiteral("Main 1"));
        // The closing applet's top screen heard of it; the opening one's
        // screens are not on top, so none of them heard anything.
        QVERIFY(events(mainScreen).contains(int(Corvane::CorvaneEvent::AppletAboutToClose)));
        QVERIFY(events(screen(QStringLiteral("/system/mainmenu"))).isEmpty());
        // In this row alpha had already been closed when system refused to open, so its screen did
        // get AppletClose. That alpha is open again above shows that the controller took the close
        // back.
        if (refusal == "open")
            QVERIFY(events(mainScreen).contains(int(Corvane::CorvaneEvent::AppletClose)));
    }

    // Escape and hard key 7 both go back. Each round pushes /alpha/second again, so that there is
    // something to leave and an ignored key shows up as a stack of two.
    void backKeys()
    {
        QVERIFY(show(QStringLiteral("/alpha/main")));
        // Back with one screen does nothing.
        m_ui->press(Qt::Key_Escape);
        QCOMPARE(m_ui->stackPaths(), QStringList{"/alpha/main"});
        QVERIFY(show(QStringLiteral("/alpha/second")));
        m_ui->press(Qt::Key_Escape);
        QCOMPARE(m_ui->stackPaths(), QStringList{"/alpha/main"});
        QVERIFY(show(QStringLiteral("/alpha/second")));
        controller()->clickHardKey(7);
        QCOMPARE(m_ui->stackPaths(), QStringList{"/alpha/main"});

        // Under a dialog back does nothing.
        QVERIFY(show(QStringLiteral("/alpha/second")));
        Dialog dialog(Dialog::OkayCancel);
        // runNested() returns what exec() returned, here 1 for the accept() at the end. A check
        // that fails in the second callable leaves that callable and not the test, so the accept()
        // after it is skipped; this is why the watchdog is asked afterwards.
        const int result = m_ui->runNested([&] { return dialog.exec(); }, [&] {
            controller()->clickHardKey(7);
            // Not just the key is blocked: a direct pop and a direct show are refused too, so code
            // that calls the controller cannot change the stack under an open dialog either.
            QVERIFY(!controller()->popActiveScreen());
            QVERIFY(!show(QStringLiteral("/system/mainmenu")));
            QCOMPARE(m_ui->stackPaths(), (QStringList{"/alpha/main", "/alpha/second"}));
            dialog.accept();
        });
        QCOMPARE(result, 1);
        QVERIFY(!m_ui->watchdogFired());
        QCOMPARE(m_ui->stackPaths(), (QStringList{"/alpha/main", "/alpha/second"}));
        QCOMPARE(m_ui->softKeys().first(), QStringLiteral("Second 1"));
    }

    // F10 looks for a settings relation on the active screen and then on its parents, and falls
    // back to the relation of the system applet. The test takes these relations away one after the
    // other and presses the key again at each stage.
    void settingsKey()
    {
        QVERIFY(show(QStringLiteral("/alpha/main")));
        // The parent's related settings screen.
        m_ui->press(Qt::Key_F10);
        QCOMPARE(controller()->activeScreenPath(), QStringLiteral("/alpha/settings"));
        // Pressed again it leaves every settings screen on top.
        m_ui->press(Qt::Key_F10);
        QCOMPARE(controller()->activeScreenPath(), QStringLiteral("/alpha/main"));
        // Without a relation in the chain: the system applet's settings.
        screen(QStringLiteral("/alpha"))->removeRelated(AbstractScreen::SettingsRole);
        m_ui->press(Qt::Key_F10);
        QCOMPARE(controller()->activeScreenPath(), QStringLiteral("/system/settings"));
        QVERIFY(m_system->isOpen());
        // The return also works across applets: /system/settings was entered from /alpha/main, and
        // leaving it closes system and opens alpha again.
        m_ui->press(Qt::Key_F10);
        QCOMPARE(controller()->activeScreenPath(), QStringLiteral("/alpha/main"));
        // Nothing to fall back to: nothing happens.
        screen(QStringLiteral("/system"))->removeRelated(AbstractScreen::SettingsRole);
        m_ui->press(Qt::Key_F10);
        QCOMPARE(m_ui->stackPaths(), QStringList{"/alpha/main"});
    }

    void relatedScreenDestroyed()
    {
        // A related screen is a widget: its destroyed() comes from the widget
        // destructor, when it is no screen any more.
        class Bare : public AbstractScreen
        {
        public:
            using AbstractScreen::AbstractScreen;
            void setup() override {}
            void teardown() override {}
        };
        // These screens have no parent and no controller, so the relation table is tested by
        // itself. The test deletes both related screens, and owner has to notice each time.
        Bare owner(QStringLiteral("owner"), Corvane::Settings());
        auto* settings = new Bare(QStringLiteral("settings"), Corvane::Settings());
        auto* home = new Bare(QStringLiteral("home"), Corvane::Settings());
        owner.addRelated(AbstractScreen::SettingsRole, settings);
        owner.addRelated(AbstractScreen::HomeRole, home);
        delete settings;
        QVERIFY(!owner.hasRelatedScreen(AbstractScreen::SettingsRole));
        // One destroyed screen takes its own entry with it and no other: Home stays and still
        // leads to the same object. An entry left behind for Settings would be a dangling pointer.
        QCOMPARE(owner.relatedRoles(), QList<int>{AbstractScreen::HomeRole});
        QCOMPARE(owner.relatedScreen(AbstractScreen::HomeRole), home);
        delete home;
        QVERIFY(owner.relatedRoles().isEmpty());
    }

    void uninstalledRelatedScreen()
    {
        // /alpha/main has no settings screen of its own: F10 reaches its
        // parent's, /alpha/settings. Once that one is uninstalled, the
        // relation goes and F10 falls back to the system applet's.
        AbstractScreen* alpha = screen(QStringLiteral("/alpha"));
        AbstractScreen* settings = screen(QStringLiteral("/alpha/settings"));
        QCOMPARE(alpha->relatedScreen(AbstractScreen::SettingsRole), settings);
        QVERIFY(show(QStringLiteral("/alpha/main")));
        alpha->remove(settings);
        QVERIFY(!settings->isInstalled());
        QVERIFY(!alpha->hasRelatedScreen(AbstractScreen::SettingsRole));
        QVERIFY(!alpha->relatedRoles().contains(AbstractScreen::SettingsRole));
        m_ui->press(Qt::Key_F10);
        QCOMPARE(controller()->activeScreenPath(), QStringLiteral("/system/settings"));
        // Adding the screen again restores the tree but not the relation. Whoever needs it has to
        // call addRelated() again, as reinstalledControllerKeys() does.
        alpha->add(settings);
        QVERIFY(settings->isInstalled());
    }

    void reinstalledControllerKeys()
    {
        // Installed a second time, the controller has one shortcut per
        // function key, and every key works as before.
        controller()->uninstall();
        QVERIFY(!screen(QStringLiteral("/alpha/main"))->isInstalled());
        controller()->install();
        QVERIFY(controller()->isInstalled());
        QVERIFY(show(QStringLiteral("/alpha/main")));
        clearPressed(m_alpha);
        m_ui->press(Qt::Key_F1);
        m_ui->press(Qt::Key_F6);
        m_ui->press(Qt::Key_F7);
        // One entry per key press is the point here. Two shortcuts on the same key would be
        // ambiguous to Qt, which then triggers neither in the usual way, and a doubled connection
        // would record the text twice.
        QCOMPARE(pressed(m_alpha), (QStringList{"Main 1", "Main 6", "Main key"}));
        QVERIFY(show(QStringLiteral("/alpha/second")));
        m_ui->press(Qt::Key_F12);
        QCOMPARE(controller()->activeScreenPath(), QStringLiteral("/system/mainmenu"));
        controller()->clickHardKey(Tessary::UiController::BackKey);
        QCOMPARE(controller()->activeScreenPath(), QStringLiteral("/alpha/second"));
        // The uninstall took the settings screen's relation with it (these
        // test screens make theirs once, when they are built).
        AbstractScreen* alpha = screen(QStringLiteral("/alpha"));
        QVERIFY(!alpha->hasRelatedScreen(AbstractScreen::SettingsRole));
        alpha->addRelated(AbstractScreen::SettingsRole, screen(QStringLiteral("/alpha/settings")));
        m_ui->press(Qt::Key_F10);
        QCOMPARE(controller()->activeScreenPath(), QStringLiteral("/alpha/settings"));
        // The soft keys still stop while the menu bar is disabled.
        QVERIFY(show(QStringLiteral("/alpha/main")));
        product(QStringLiteral("/alpha/main"))->setMenuBarEnabled(false);
        clearPressed(m_alpha);
        m_ui->press(Qt::Key_F1);
        QVERIFY(pressed(m_alpha).isEmpty());
        product(QStringLiteral("/alpha/main"))->setMenuBarEnabled(true);
        m_ui->press(Qt::Key_F1);
        QCOMPARE(pressed(m_alpha), QStringList{"Main 1"});
        // Counted at the end, after the second install and all the key presses. A set of shortcuts
        // left over from the first install would raise the number, so this line has to change
        // together with the controller's set of function keys.
        QCOMPARE(controller()->findChildren<QShortcut*>().size(), 17);
    }

    // F12 leads to the screen with the home role, whichever applet is on top. Here it leaves alpha
    // for the system applet's main menu.
    void homeKey()
    {
        QVERIFY(show(QStringLiteral("/alpha/second")));
        m_ui->press(Qt::Key_F12);
        QCOMPARE(controller()->activeScreenPath(), QStringLiteral("/system/mainmenu"));
        // A second home screen added later is never chosen.
        auto* other = new Screen(QStringLiteral("aaa"), screen(QStringLiteral("/alpha")), AbstractScreen::HomeRole);
        // The name "aaa" makes the path /alpha/aaa, which sorts before /system/mainmenu. A choice
        // by name or path would pick the new screen, so the unchanged target shows that the first
        // home screen is kept.
        QTRY_VERIFY(other->isInstalled());
        QVERIFY(show(QStringLiteral("/alpha/second")));
        m_ui->press(Qt::Key_F12);
        QCOMPARE(controller()->activeScreenPath(), QStringLiteral("/system/mainmenu"));
        screen(QStringLiteral("/alpha"))->remove(other);
        delete other;
    }

    void softKeysFollowTheMenuBarWish()
    {
        QVERIFY(show(QStringLiteral("/alpha/main")));
        clearPressed(m_alpha);
        m_ui->press(Qt::Key_F1);
        m_ui->press(Qt::Key_F6);
        QCOMPARE(pressed(m_alpha), (QStringList{"Main 1", "Main 6"}));
        // F7 is no soft key but a hard key with an action of the active screen, "Main key". It is
        // pressed apart from F1 to F6, which belong to the six entries of the menu bar.
        m_ui->press(Qt::Key_F7);
        QCOMPARE(pressed(m_alpha).last(), QStringLiteral("Main key"));

        Screen* main = product(QStringLiteral("/alpha/main"));
        // The wish is kept by the screen and applied to the menu bar while that screen is active.
        // Both are asked, since the bar alone would not show that the screen remembers it.
        main->setMenuBarEnabled(false);
        QVERIFY(!m_ui->menuBar()->isEnabled());
        QVERIFY(!main->isMenuBarEnabled());
        clearPressed(m_alpha);
        for (Qt::Key key : {Qt::Key_F1, Qt::Key_F2, Qt::Key_F3, Qt::Key_F4, Qt::Key_F5, Qt::Key_F6})
            m_ui->press(key);
        QVERIFY(pressed(m_alpha).isEmpty());
        // The wish holds across activations.
        QVERIFY(show(QStringLiteral("/alpha/second")));
        m_ui->press(Qt::Key_F1);
        // The wish of one screen does not touch another: /alpha/second has its soft keys although
        // /alpha/main has switched its own off.
        QCOMPARE(pressed(m_alpha), QStringList{"Second 1"});
        QVERIFY(show(QStringLiteral("/alpha/main")));
        m_ui->press(Qt::Key_F1);
        // Still the one entry from the other screen: F1 on /alpha/main added nothing, because its
        // wish came back with its activation. After it is switched on again the list grows to two.
        QCOMPARE(pressed(m_alpha), QStringList{"Second 1"});
        main->setMenuBarEnabled(true);
        m_ui->press(Qt::Key_F1);
        QCOMPARE(pressed(m_alpha), (QStringList{"Second 1", "Main 1"}));
        // A disabled screen cannot be shown.
        screen(QStringLiteral("/alpha"))->setEnabled(false);
        // Disabling the applet's root screen disables the screens below it, which is how a whole
        // applet is kept from being shown. show() is false here because of that state, as the same
        // path works again two lines on.
        QVERIFY(!screen(QStringLiteral("/alpha/second"))->isEnabled());
        QVERIFY(!show(QStringLiteral("/alpha/second")));
        screen(QStringLiteral("/alpha"))->setEnabled(true);
        QVERIFY(show(QStringLiteral("/alpha/second")));
    }

    void menuPagesOfAnActiveScreen()
    {
        QVERIFY(show(QStringLiteral("/alpha/main")));
        Screen* main = product(QStringLiteral("/alpha/main"));
        // A screen has several numbered action tables, and setMenuItems() puts one of them on the
        // menu bar. The choice lasts as long as the activation does.
        main->actions(2)->add(QStringLiteral("Page two"));
        main->setMenuItems(2);
        QCOMPARE(m_ui->softKeys().first(), QStringLiteral("Page two"));
        QCOMPARE(main->menuItems(), main->actions(2));
        // Not active: nothing changes.
        Screen* second = product(QStringLiteral("/alpha/second"));
        second->setMenuItems(2);
        QCOMPARE(m_ui->softKeys().first(), QStringLiteral("Page two"));
        // An inactive screen does not even remember the request: menuItems() stays null, so table
        // 2 will not appear when the screen is shown later.
        QVERIFY(!second->menuItems());
        // Each activation loads table 0 afresh.
        QVERIFY(show(QStringLiteral("/alpha/second")));
        QVERIFY(show(QStringLiteral("/alpha/main")));
        QCOMPARE(m_ui->softKeys().first(), QStringLiteral("Main 1"));
    }

    // Tests the order in which a key finds its action: a binding comes first, then the table on
    // top of the stack, then the default. tableAction and defaultAction are counted apart, so each
    // count tells which of these ways was taken.
    void hardKeyDispatch()
    {
        Tessary::HardKeyController keys;
        Corvane::ActionTable table;
        QObject owner;
        QAction tableAction(QStringLiteral("table"));
        QAction defaultAction(QStringLiteral("default"));
        QSignalSpy fromTable(&tableAction, SIGNAL(triggered()));
        QSignalSpy fromDefault(&defaultAction, SIGNAL(triggered()));
        table.grow(9, 0);
        table.replace(2, 0, &tableAction);
        keys.setActions(&table);

        // A bound key with a null action and no default: nothing, although
        // the table has an action for it.
        QVERIFY(keys.bindKey(2, &owner, nullptr));
        // A key has one owner at a time; a second one is turned away and the first binding stays.
        // Further down the wrong owner cannot release the key either.
        QVERIFY(!keys.bindKey(2, &keys, nullptr));
        keys.trigger(2);
        QCOMPARE(fromTable.count(), 0);
        // ... with a default: the default.
        keys.setDefaultAction(2, &defaultAction);
        keys.trigger(2);
        QCOMPARE(fromDefault.count(), 1);
        QVERIFY(!keys.unbindKey(2, &keys));
        QVERIFY(keys.unbindKey(2, &owner));
        // With the binding gone the same key reaches the table's action at last. It has been there
        // since the start, so the binding alone had hidden it.
        keys.trigger(2);
        QCOMPARE(fromTable.count(), 1);

        // Unbound and not in the table: the default.
        keys.setDefaultAction(9, &defaultAction);
        keys.trigger(9);
        QCOMPARE(fromDefault.count(), 2);
        // Key 10 has no binding, no table entry and no default, so the press is ignored and both
        // counts stay as they are.
        keys.trigger(10);
        QCOMPARE(fromDefault.count(), 2);

        // A disabled table action blocks the default.
        table.replace(9, 0, &tableAction);
        tableAction.setEnabled(false);
        // The lookup ends at the table's action even though it is disabled. Going on to the
        // default would make a key do something else just when its own action is switched off.
        keys.trigger(9);
        QCOMPARE(fromTable.count(), 1);
        QCOMPARE(fromDefault.count(), 2);
        tableAction.setEnabled(true);

        // A destroyed table counts as empty: the default again.
        auto* shortLived = new Corvane::ActionTable;
        shortLived->grow(9, 0);
        shortLived->replace(9, 0, &tableAction);
        // The new table is pushed over the first one and then destroyed while still on the stack.
        // The first table also holds an enabled action for key 9, yet the default runs: the lookup
        // asks the top table alone and does not go down.
        keys.pushActions(shortLived);
        delete shortLived;
        keys.trigger(9);
        QCOMPARE(fromTable.count(), 1);
        QCOMPARE(fromDefault.count(), 3);
        // The dead table still has its place on the stack, so the first pop gives null although
        // the stack is not empty. Use isEmpty() and not the result of popActions() to find the
        // end.
        QVERIFY(!keys.popActions());
        QCOMPARE(keys.popActions(), &table);
        QVERIFY(keys.isEmpty());
        QVERIFY(!keys.popActions());

        // An owner that unbound one of its keys and then goes leaves none.
        auto* going = new QObject;
        QVERIFY(keys.bindKey(0, going, &tableAction));
        QVERIFY(keys.bindKey(1, going, &tableAction));
        QVERIFY(keys.unbindKey(0, going));
        // Key 0 was released by hand and key 1 is released by the owner's destruction. A list of
        // the owner's keys that still held key 0 must do no harm here, and key 1 must not keep a
        // pointer to a dead owner.
        delete going;
        QVERIFY(!keys.isBound(0));
        QVERIFY(!keys.isBound(1));
        QVERIFY(!keys.bindKey(3, nullptr, &tableAction));
    }

    void launchers()
    {
        Tessary::QuickLauncher quick;
        quick.insert(8);
        // A second insert for the same key keeps the launcher that is there, so there is never a
        // second one that would fail to bind the key.
        quick.insert(8);
        QCOMPARE(quick.launchers().size(), 1);
        quick.setController(controller());
        Tessary::Launcher* launcher = quick.launcher(8);
        // The launcher object itself is the owner of the hard key. A launcher is bound while still
        // disabled, so that its key can answer with a message.
        QVERIFY(controller()->hardKeys()->isBoundTo(8, launcher));
        QVERIFY(show(QStringLiteral("/alpha/main")));

        // Disabled: the key posts its message as an information notification.
        m_ui->press(Qt::Key_F14);
        QCOMPARE(newestNotification(controller()), QStringLiteral("Not Installed"));

        // A target set while disabled stays unused until enabled; one without
        // the method leaves the launcher disabled.
        launcher->setTarget(m_alpha->ui(), "1show()");
        QVERIFY(!launcher->isEnabled());
        QVERIFY(show(QStringLiteral("/system/mainmenu")));
        // The target was set before and not lost: enabling is enough for the key to call show() on
        // alpha's user interface, which brings /alpha/main to the top from another applet.
        launcher->setEnabled(true);
        m_ui->press(Qt::Key_F14);
        QCOMPARE(controller()->activeScreenPath(), QStringLiteral("/alpha/main"));
        // The leading 1 is what Qt's SLOT() macro puts before a method's signature. The name is
        // looked up at run time, so a wrong one compiles and shows up as a launcher that is
        // disabled again.
        launcher->setTarget(m_alpha->ui(), "1noSuchSlot()");
        QVERIFY(!launcher->isEnabled());
        // Taking the controller away releases the keys. It is done while both sides still exist,
        // as quick goes at the end of this function and the controller in cleanup().
        quick.setController(nullptr);
        QVERIFY(!controller()->hardKeys()->isBound(8));
    }

    void keysUnderADialog()
    {
        QVERIFY(show(QStringLiteral("/alpha/main")));
        QVERIFY(show(QStringLiteral("/alpha/second")));
        QObject owner;
        QAction help(QStringLiteral("Help"));
        QSignalSpy helped(&help, SIGNAL(triggered()));
        // Key 4 is the one F11 presses below. It is bound here in order to have a key that must go
        // on working under a dialog, next to the three that must not.
        QVERIFY(controller()->hardKeys()->bindKey(4, &owner, &help));
        Tessary::QuickLauncher quick;
        for (int key = 8; key <= 11; ++key)
            quick.insert(key);
        quick.setController(controller());

        Dialog dialog(Dialog::OkayCancel);
        m_ui->runNested([&] { return dialog.exec(); }, [&] {
            // The settings and home keys, like the back key after them, would change the stack, so
            // under a dialog they do nothing. Help and the launchers leave the stack alone and
            // stay in use.
            for (Qt::Key key : {Qt::Key_F10, Qt::Key_F12})
                m_ui->press(key);
            controller()->clickHardKey(7);
            QCOMPARE(m_ui->stackPaths(), (QStringList{"/alpha/main", "/alpha/second"}));
            QVERIFY(!controller()->backAction()->isEnabled());
            m_ui->press(Qt::Key_F11);
            QCOMPARE(helped.count(), 1);
            // Indexed by key - 8: hard key 8 is F14, 9 is F15 and so on up to 11 for F17. The
            // bounds of the loop and the size of this array have to change together.
            const Qt::Key launcherKeys[] = {Qt::Key_F14, Qt::Key_F15, Qt::Key_F16, Qt::Key_F17};
            for (int key = 8; key <= 11; ++key) {
                // A new spy for each launcher starts at zero, so exactly one message must come
                // from the launcher whose key was pressed.
                QSignalSpy posted(quick.launcher(key), SIGNAL(messagePosted(QString,int)));
                m_ui->press(launcherKeys[key - 8]);
                QCOMPARE(posted.count(), 1);
            }
            QCOMPARE(newestNotification(controller()), QStringLiteral("Not Installed"));
            dialog.cancel();
        });
        QVERIFY(!m_ui->watchdogFired());
        QVERIFY(controller()->backAction()->isEnabled());
    }

    // The sign of the result tells the outcome: 1 accepted, -1 rejected and 0 canceled. The soft
    // keys are filled from the left in a fixed order, and the places left over up to six are empty
    // strings.
    void dialogKeys_data()
    {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<QStringList>("softKeys");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("signal");

        const QStringList okay{"Okay", "Cancel", "", "", "", ""};
        const QStringList yes{"Yes", "No", "Cancel", "", "", ""};
        QTest::newRow("Okay by F1") << Dialog::OkayCancel << okay << int(Qt::Key_F1) << 1 << "accepted";
        QTest::newRow("Cancel by F2") << Dialog::OkayCancel << okay << int(Qt::Key_F2) << 0 << "canceled";
        QTest::newRow("Return") << Dialog::OkayCancel << okay << int(Qt::Key_Return) << 1 << "accepted";
        QTest::newRow("Escape") << Dialog::OkayCancel << okay << int(Qt::Key_Escape) << 0 << "canceled";
        QTest::newRow("Yes") << Dialog::YesNoCancel << yes << int(Qt::Key_F1) << 1 << "accepted";
        QTest::newRow("No") << Dialog::YesNoCancel << yes << int(Qt::Key_F2) << -1 << "rejected";
        QTest::newRow("Cancel") << Dialog::YesNoCancel << yes << int(Qt::Key_F3) << 0 << "canceled";
        // Okay and Yes both stand for accepting, so they share one action, and the label of Okay
        // wins. No and Close share the rejecting action in the same way, under the label No.
        QTest::newRow("Okay and Yes make Okay")
            << int(Dialog::Okay | Dialog::Yes) << QStringList{"Okay", "", "", "", "", ""} << int(Qt::Key_F1) << 1
            << "accepted";
        QTest::newRow("No and Close make No")
            << int(Dialog::No | Dialog::Close) << QStringList{"No", "", "", "", "", ""} << int(Qt::Key_F1) << -1
            << "rejected";
    }

    void dialogKeys()
    {
        QFETCH(int, buttons);
        QFETCH(QStringList, softKeys);
        QFETCH(int, key);
        QFETCH(int, result);
        QFETCH(QString, signal);

        QVERIFY(show(QStringLiteral("/alpha/main")));
        Dialog dialog(buttons);
        QSignalSpy order(&dialog, SIGNAL(finished(int)));
        QStringList heard;
        // Each entry also notes how many finished() signals had come by then. "accepted", "0"
        // means that accepted() was heard first; had finished() come before it, the note would
        // read "1".
        connect(&dialog, &Dialog::accepted, this, [&] { heard << "accepted" << QString::number(order.count()); });
        connect(&dialog, &Dialog::rejected, this, [&] { heard << "rejected" << QString::number(order.count()); });
        connect(&dialog, &Dialog::canceled, this, [&] { heard << "canceled" << QString::number(order.count()); });
        QStringList shown;
        const int got = m_ui->runNested([&] { return dialog.exec(); }, [&] {
            // The soft keys are read before the key is pressed, as the screen's own keys are back
            // once the dialog has ended.
            shown = m_ui->softKeys();
            m_ui->press(Qt::Key(key));
        });
        QCOMPARE(shown, softKeys);
        QCOMPARE(got, result);
        // The one signal of the result, before finished().
        QCOMPARE(heard, (QStringList{signal, "0"}));
        QCOMPARE(order.count(), 1);
        QCOMPARE(order.first().first().toInt(), result);
        // Canceled is neither of the two: with a result of 0 both questions are answered with
        // false.
        QCOMPARE(dialog.isAccepted(), result > 0);
        QCOMPARE(dialog.isRejected(), result < 0);
        if (buttons == int(Dialog::Okay | Dialog::Yes))
            QCOMPARE(dialog.action(Dialog::Yes), dialog.acceptAction());
        // The screen's keys are back.
        QCOMPARE(m_ui->softKeys().first(), QStringLiteral("Main 1"));
        QVERIFY(screen(QStringLiteral("/alpha/main"))->isVisible());
        QVERIFY(screen(QStringLiteral("/alpha/main"))->isActivated());
    }

    void finishWithAnotherResult()
    {
        QVERIFY(show(QStringLiteral("/alpha/main")));
        CountingDialog dialog(Dialog::YesNo);
        QSignalSpy accepted(&dialog, SIGNAL(accepted()));
        QSignalSpy rejected(&dialog, SIGNAL(rejected()));
        QSignalSpy canceled(&dialog, SIGNAL(canceled()));
        QSignalSpy finished(&dialog, SIGNAL(finished(int)));
        // A result other than 1, 0 and -1 has no signal of its own, so only finished() reports it.
        // It still counts as accepted because it is above zero.
        QCOMPARE(m_ui->runNested([&] { return dialog.exec(); }, [&] { dialog.finish(2); }), 2);
        // Counted before the second run, which is ended by F2 and does send rejected().
        QCOMPARE(accepted.count() + rejected.count() + canceled.count(), 0);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().first().toInt(), 2);
        QVERIFY(dialog.isAccepted());
        // A second run sets up no more but tears down again.
        QCOMPARE(m_ui->runNested([&] { return dialog.exec(); }, [&] { m_ui->press(Qt::Key_F2); }), -1);
        // setup() is for what is built once in the life of a dialog, tearDown() for what has to be
        // undone after each run. Work that every run needs does not belong in setup().
        QCOMPARE(dialog.setups, 1);
        QCOMPARE(dialog.tearDowns, 2);
        QVERIFY(!m_ui->watchdogFired());
    }

    void recursiveRunIsRefused()
    {
        QVERIFY(show(QStringLiteral("/alpha/main")));
        Dialog dialog(Dialog::OkayCancel);
        // Starts at 0, so the -1 below has to come from the refused call. The call returns at once
        // with the same value as a rejected dialog, and the log message is what tells the two
        // apart.
        int inner = 0;
        const int outer = m_ui->runNested([&] { return dialog.exec(); }, [&] {
            inner = dialog.exec();
            QCOMPARE(controller()->dialogCount(), 1);
            dialog.accept();
        });
        QCOMPARE(inner, -1);
        QCOMPARE(outer, 1);
        QVERIFY(m_log->contains(QStringLiteral("ui"), QStringLiteral("recursive call detected")));
        QCOMPARE(controller()->dialogCount(), 0);
    }

    void popupOverTheScreen()
    {
        QVERIFY(show(QStringLiteral("/alpha/main")));
        Dialog popup(Dialog::YesNo);
        popup.setTitle(QStringLiteral("Question"));
        auto* label = new QLabel(QStringLiteral("Keep the trace?"), &popup);
        label->move(20, 20);
        popup.resize(300, 120);
        popup.setFrameStyle(QFrame::Box | QFrame::Plain);
        QPalette palette = popup.palette();
        // An unusual background colour, so that single pixels of the rendered image can tell the
        // popup from the screen below it.
        palette.setColor(QPalette::Window, QColor(255, 250, 205));
        popup.setPalette(palette);
        QImage image;
        const int result = m_ui->runNested([&] { return popup.popup(); }, [&] {
            // The screen stays visible, deactivated, and its title stays.
            AbstractScreen* main = screen(QStringLiteral("/alpha/main"));
            QVERIFY(main->isVisible());
            QVERIFY(!main->isActivated());
            QCOMPARE(m_ui->titleBar()->text(), QStringLiteral("alpha Main"));
            QVERIFY(popup.isWindow());
            QCOMPARE(popup.windowModality(), Qt::NonModal);
            QCOMPARE(popup.parentWidget(), controller());
            // Centred on the screen, narrower than the content area.
            const QPoint centre = controller()->mapToGlobal(controller()->popupDialogCenter());
            QVERIFY(qAbs(popup.geometry().center().x() - centre.x()) <= 1);
            QVERIFY(qAbs(popup.geometry().center().y() - centre.y()) <= 1);
            QCOMPARE(m_ui->softKeys().mid(0, 2), (QStringList{"Yes", "No"}));
            image = m_ui->render(QStringLiteral("dialogs/popup"));
            m_ui->press(Qt::Key_F1);
        });
        QCOMPARE(result, 1);
        QVERIFY(!m_ui->watchdogFired());
        // Where the popup stood, the image shows the popup's own background
        // over the screen; outside it the screen's line edit.
        const QRect area = popup.geometry().translated(-m_ui->window()->geometry().topLeft());
        // The label sits near the top left, at 20, 20. A point 30 pixels below the centre of a
        // popup 120 high is clear of it and still inside, so it shows the plain background.
        QCOMPARE(image.pixelColor(area.center() + QPoint(0, 30)), QColor(255, 250, 205));
        QLineEdit* edit = screen(QStringLiteral("/alpha/main"))->findChild<QLineEdit*>(QStringLiteral("edit"));
        // Ten pixels from the right end at half height lies inside the frame and away from text
        // that starts at the left. The next check makes sure that the popup does not cover this
        // point.
        const QPoint inEdit = edit->mapTo(m_ui->window(), QPoint(edit->width() - 10, edit->height() / 2));
        QVERIFY(!area.contains(inEdit));
        QCOMPARE(image.pixelColor(inEdit), edit->palette().color(QPalette::Base));
        QCOMPARE(m_ui->softKeys().first(), QStringLiteral("Main 1"));
        // The window under the popup has the keys again.
        QCOMPARE(QApplication::activeWindow(), m_ui->window());
        // The active window alone does not prove that keys arrive, so F1 is pressed and has to
        // reach the screen's first soft key.
        clearPressed(m_alpha);
        m_ui->press(Qt::Key_F1);
        QCOMPARE(pressed(m_alpha), QStringList{"Main 1"});

        // A full dialog takes the screen's place and hides the title.
        Dialog full(Dialog::OkayCancel);
        full.setTitle(QStringLiteral("Full"));
        new QLabel(QStringLiteral("A full dialog"), &full);
        m_ui->runNested([&] { return full.exec(); }, [&] {
            QVERIFY(!screen(QStringLiteral("/alpha/main"))->isVisible());
            QVERIFY(!m_ui->titleBar()->isVisible());
            QCOMPARE(full.size(), controller()->size());
            m_ui->render(QStringLiteral("dialogs/full"));
            // A popup over a full dialog takes the full dialog's title.
            full.showTitle();
            // This dialog lives inside the outer one's callable and is ended before it. Nested
            // dialogs have to end from the inside out, as each exec() or popup() returns only when
            // its own loop is over.
            Dialog inner(Dialog::OkayCancel);
            m_ui->runNested([&] { return inner.popup(); }, [&] {
                QCOMPARE(m_ui->titleBar()->text(), QStringLiteral("Full"));
                QVERIFY(m_ui->titleBar()->isVisible());
                QCOMPARE(controller()->dialogCount(), 2);
                inner.cancel();
            });
            full.cancel();
        });
        QVERIFY(screen(QStringLiteral("/alpha/main"))->isVisible());
        QVERIFY(m_ui->titleBar()->isVisible());
    }

    // A full dialog opened from a popup over the screen (Save As from a
    // question) takes the place of both: nothing of them shows through
    // where the full dialog draws nothing. Closed, it gives back the popup
    // over the screen.
    void fullDialogOverAPopup()
    {
        QVERIFY(show(QStringLiteral("/alpha/main")));
        AbstractScreen* main = screen(QStringLiteral("/alpha/main"));
        QLineEdit* edit = main->findChild<QLineEdit*>(QStringLiteral("edit"));
        QVERIFY(edit);
        Dialog popup(Dialog::YesNo);
        popup.setTitle(QStringLiteral("Question"));
        popup.resize(300, 120);
        QPalette palette = popup.palette();
        palette.setColor(QPalette::Window, QColor(255, 250, 205));
        popup.setPalette(palette);
        Dialog full(Dialog::OkayCancel);
        full.setTitle(QStringLiteral("Full"));
        QImage image;
        // The area and the two flags are gathered while the dialogs are open and checked after
        // both loops have ended. A check that failed inside would leave its callable before
        // cancel() and keep the dialog open.
        QRect popupArea;
        bool coveredWhileOpen = false;
        bool backUnderThePopup = false;
        m_ui->runNested([&] { return popup.popup(); }, [&] {
            // Taken before the full dialog hides the popup. The popup's geometry is in desktop
            // coordinates, and subtracting the window's corner gives those of the rendered image.
            popupArea = popup.geometry().translated(-m_ui->window()->geometry().topLeft());
            m_ui->runNested([&] { return full.exec(); }, [&] {
                coveredWhileOpen = !main->isVisible() && !popup.isVisible();
                image = m_ui->render(QStringLiteral("dialogs/full-over-popup"));
                full.cancel();
            });
            // Read after the inner run has returned and before the popup is canceled. At this
            // point the controller must have restored both layers, and the popup and not the
            // screen has to be the active one.
            backUnderThePopup = main->isVisible() && popup.isVisible() && popup.isActive();
            m_ui->render(QStringLiteral("dialogs/popup-after-full"));
            popup.cancel();
        });
        QVERIFY(!m_ui->watchdogFired());
        QVERIFY(coveredWhileOpen);
        QVERIFY(backUnderThePopup);
        // Neither the screen's line edit nor the popup's background is in
        // the picture of the full dialog.
        const QPoint inEdit = edit->mapTo(m_ui->window(), QPoint(edit->width() - 10, edit->height() / 2));
        QVERIFY(!popupArea.contains(inEdit));
        QVERIFY(image.pixelColor(inEdit) != edit->palette().color(QPalette::Base));
        QVERIFY(image.pixelColor(popupArea.center()) != QColor(255, 250, 205));
        QVERIFY(main->isVisible());
        QVERIFY(main->isActivated());
    }

    void dialogDeletedInItsLoop()
    {
        QVERIFY(show(QStringLiteral("/alpha/main")));
        // A QPointer turns null when its object is destroyed, which is how the test can ask about
        // the dialog after the loop has returned.
        QPointer<Dialog> dialog = new Dialog(Dialog::OkayCancel);
        bool closedSeen = false;
        connect(dialog.data(), &Dialog::closed, this, [&] { closedSeen = true; });
        const int result = m_ui->runNested([&] { return dialog->exec(); }, [&] {
            // The result is set and the dialog deleted inside its own loop. exec() must still
            // return 5, so after the loop it cannot read the result or anything else from the
            // dialog object.
            dialog->setResult(5);
            delete dialog.data();
        });
        QCOMPARE(result, 5);
        QVERIFY(!dialog);
        // Deleting is not closing, so code that waits for closed() hears nothing here. The
        // controller still has to count the dialog out and activate the screen again, as the next
        // checks show.
        QVERIFY(!closedSeen);
        QVERIFY(!m_ui->watchdogFired());
        QCOMPARE(controller()->dialogCount(), 0);
        QVERIFY(screen(QStringLiteral("/alpha/main"))->isActivated());
        QCOMPARE(m_ui->softKeys().first(), QStringLiteral("Main 1"));
        clearPressed(m_alpha);
        m_ui->press(Qt::Key_F7);
        QCOMPARE(pressed(m_alpha), QStringList{"Main key"});

        // Deleted on close after its run.
        QPointer<Dialog> once = new Dialog(Dialog::OkayCancel);
        once->setAttribute(Qt::WA_DeleteOnClose);
        QCOMPARE(m_ui->runNested([&] { return once->exec(); }, [&] { once->accept(); }), 1);
        // The deletion asked for by WA_DeleteOnClose may wait for the event loop, so the test
        // gives it time instead of expecting it directly after exec().
        QTRY_VERIFY(!once);
    }

    void destroyedScreenLeavesTheStack()
    {
        QVERIFY(show(QStringLiteral("/alpha/main")));
        auto* extra = new Screen(QStringLiteral("extra"), screen(QStringLiteral("/alpha")), 0);
        QTRY_VERIFY(extra->isInstalled());
        extra->actions(0)->add(QStringLiteral("Extra 1"));
        QVERIFY(extra->showScreen());
        QCOMPARE(m_ui->softKeys().first(), QStringLiteral("Extra 1"));
        // Deleted on purpose without remove(), while it is installed and on top. The stack has to
        // drop it, and the bars must let go of its action tables, which die with it.
        delete extra;
        QCOMPARE(m_ui->stackPaths(), QStringList{"/alpha/main"});
        QVERIFY(!screen(QStringLiteral("/alpha"))->childScreen(QStringLiteral("extra")));
        // /alpha/main is on top of the stack again but has not been activated, so both bars stay
        // empty for now. Its keys come with the next activation, which the end of the test brings
        // about by showing another screen and going back.
        QVERIFY(!m_ui->menuBar()->items());
        QVERIFY(!controller()->hardKeys()->currentActions());
        QVERIFY(m_log->contains(QStringLiteral("ui-screen"), QStringLiteral("screen destroyed while installed")));
        // Going back to what is left brings its keys.
        QVERIFY(show(QStringLiteral("/alpha/second")));
        QVERIFY(controller()->popActiveScreen());
        QCOMPARE(m_ui->softKeys().first(), QStringLiteral("Main 1"));
    }

    void refusedPopOnRemovalClearsTheBars()
    {
        QVERIFY(show(QStringLiteral("/alpha/main")));
        AbstractScreen* main = screen(QStringLiteral("/alpha/main"));
        AbstractScreen* root = screen(QStringLiteral("/alpha"));
        // Counting activations shows that removing the screen does not activate it once more on
        // the way out: the number is 1 here and 2 only after it has been added and shown again.
        QCOMPARE(main->property("activations").toInt(), 1);
        // The only screen on the stack cannot go back: it is erased and
        // nothing of it stays on the bars.
        root->remove(main);
        QVERIFY(m_ui->stackPaths().isEmpty());
        QVERIFY(!main->isActivated());
        QVERIFY(!m_ui->menuBar()->items());
        QVERIFY(!controller()->hardKeys()->currentActions());
        clearPressed(m_alpha);
        // With the stack empty the soft key and the hard key both have to be dead. A table left on
        // either bar would still run the actions of a screen that is no longer installed.
        m_ui->press(Qt::Key_F1);
        m_ui->press(Qt::Key_F7);
        QVERIFY(pressed(m_alpha).isEmpty());
        root->add(main);
        QVERIFY(show(QStringLiteral("/alpha/main")));
        QCOMPARE(main->property("activations").toInt(), 2);
    }

    // A screen hung directly under the root screen belongs to no applet. Showing it closes none:
    // alpha stays open, and its screen is not even asked, as its empty event list shows.
    void screenWithoutApplet()
    {
        QVERIFY(show(QStringLiteral("/alpha/main")));
        AbstractScreen* mainScreen = screen(QStringLiteral("/alpha/main"));
        mainScreen->setProperty("events", QVariantList());
        auto* loose = new Screen(QStringLiteral("loose"), controller()->rootScreen(), 0);
        QTRY_VERIFY(loose->isInstalled());
        QVERIFY(!loose->applet());
        QVERIFY(loose->showScreen());
        QCOMPARE(controller()->activeScreenPath(), QStringLiteral("/loose"));
        QVERIFY(m_alpha->isOpen());
        QVERIFY(events(mainScreen).isEmpty());
        QVERIFY(show(QStringLiteral("/alpha/second")));
        QVERIFY(m_alpha->isOpen());
        // The loose screen is still on the stack at this point, below /alpha/second. remove()
        // takes it off before the delete.
        controller()->rootScreen()->remove(loose);
        delete loose;
    }

    // A shown screen hands the focus to its first control, each time it is
    // shown: here a screen that gave its list the focus while it was hidden
    // (as a screen's setup() does) and one that gave it to nothing.
    void shownScreenFocusesItsFirstControl_data()
    {
        QTest::addColumn<bool>("focusedWhileHidden");
        QTest::newRow("focus given while hidden") << true;
        QTest::newRow("no focus given") << false;
    }

    void shownScreenFocusesItsFirstControl()
    {
        QFETCH(bool, focusedWhileHidden);
        auto* form = new Screen(QStringLiteral("form"), controller()->rootScreen(), 0);
        auto* layout = new QVBoxLayout(form);
        auto* caption = new QLabel(QStringLiteral("Fields"), form);
        auto* off = new QLineEdit(form);
        // The caption and the disabled edit come first in the layout and cannot take the focus.
        // The first control has to be the first usable one and not simply the first child.
        off->setEnabled(false);
        auto* first = new QLineEdit(form);
        auto* second = new QLineEdit(form);
        for (QWidget* w : {static_cast<QWidget*>(caption), static_cast<QWidget*>(off), static_cast<QWidget*>(first),
                           static_cast<QWidget*>(second)})
            layout->addWidget(w);
        QTRY_VERIFY(form->isInstalled());
        if (focusedWhileHidden)
            second->setFocus(Qt::OtherFocusReason);
        // Gives a control only if it is visible and lies inside the form; the form itself does not
        // count. This is what tells a focus handed on to a control from one left on the screen.
        const auto focusedControl = [form] {
            QWidget* focus = QApplication::focusWidget();
            return focus && focus != form && form->isAncestorOf(focus) && focus->isVisible() ? focus : nullptr;
        };

        QVERIFY(form->showScreen());
        QTRY_VERIFY(focusedControl());
        // Only the row without an earlier focus fixes which control it is. A focus given while
        // hidden may be kept on second or moved to first, and the check below accepts both.
        if (!focusedWhileHidden)
            QCOMPARE(QApplication::focusWidget(), first);
        QLineEdit* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY(edit == first || edit == second);
        // Typing proves that the focus is real: the letter has to arrive in the same edit that Qt
        // names as the focus widget.
        m_ui->press(Qt::Key_K);
        QCOMPARE(edit->text(), QStringLiteral("k"));
        m_ui->render(QStringLiteral("focus/form"));

        // Shown again after another screen: a control of it has the focus.
        QVERIFY(show(QStringLiteral("/alpha/main")));
        QVERIFY(form->showScreen());
        QTRY_VERIFY(focusedControl());

        // A screen that takes the keys itself keeps them.
        QVERIFY(show(QStringLiteral("/alpha/main")));
        // Three things together make a screen keep the keys: tracking is switched off, its policy
        // accepts the focus, and it holds the focus itself. The edits inside are still there and
        // must not be given the focus.
        form->setFocusTrackingEnabled(false);
        form->setFocusPolicy(Qt::StrongFocus);
        form->setFocus(Qt::OtherFocusReason);
        QVERIFY(form->showScreen());
        QTRY_COMPARE(QApplication::focusWidget(), form);
        controller()->rootScreen()->remove(form);
        delete form;
    }

    void editorFactoryFollowsTheController()
    {
        // The UI roots made the controller's factory the editors' one.
        QCOMPARE(Corvane::AbstractEditor::eventMapperFactory(), controller()->editorEventMapperFactory());
        auto* replacement = new Corvane::EditorEventMapperFactory;
        controller()->setEditorEventMapperFactory(replacement);
        QCOMPARE(Corvane::AbstractEditor::eventMapperFactory(), replacement);
        // An editor made now takes its mapper from the live factory.
        QLineEdit edit;
        // The smallest editor possible: the four hooks just report success, because the test asks
        // nothing but whether the editor was given a mapper.
        struct Editor : Corvane::AbstractEditor
        {
            using AbstractEditor::AbstractEditor;
            bool updateEditor() override { return true; }
            bool commitEditor() override { return true; }
            bool openEditor() override { return true; }
            bool closeEditor() override { return true; }
        };
        auto* editor = new Editor(&edit);
        QVERIFY(editor->eventMapper());
        // The controller going takes its factory out of use first.
        m_ui.reset();
        // The old pointer is compared and not used. That the factory is neither null nor the
        // replacement means that editors made without a controller still find one.
        QVERIFY(Corvane::AbstractEditor::eventMapperFactory() != replacement);
        QVERIFY(Corvane::AbstractEditor::eventMapperFactory());
    }

    void sendEventReachesOnlyTheAppletsTopScreen()
    {
        QVERIFY(show(QStringLiteral("/alpha/second")));
        QObject* second = screen(QStringLiteral("/alpha/second"));
        // Makes the screen veto whatever it may veto. The event's allowed flag then shows that the
        // screen handled it, beyond the true that sendEvent() returns for a delivery.
        second->setProperty("refuse", true);
        Corvane::AppletAboutToSaveEvent save(m_alpha);
        QVERIFY(m_alpha->ui()->sendEvent(&save));
        QVERIFY(!save.isAllowed());
        QVERIFY(m_alpha->ui()->isVisible());
        QVERIFY(!m_system->ui()->isVisible());

        // Another applet's screen on top: not delivered, the veto flag kept.
        Corvane::AppletAboutToSaveEvent toSystem(m_system);
        QVERIFY(!m_system->ui()->sendEvent(&toSystem));
        // An event that reached no screen keeps its allowed state, so a missing screen does not
        // count as a veto. The return value of sendEvent() is what tells that nobody was asked.
        QVERIFY(toSystem.isAllowed());

        // Under a dialog the top screen still hears it.
        Dialog dialog(Dialog::OkayCancel);
        m_ui->runNested([&] { return dialog.exec(); }, [&] {
            Corvane::AppletAboutToRestoreEvent restore(m_alpha);
            QVERIFY(m_alpha->ui()->sendEvent(&restore));
            QVERIFY(!restore.isAllowed());
            dialog.accept();
        });
        QVERIFY(!m_ui->watchdogFired());
        // One for the save and one for the restore; the event for the system applet left no trace.
        // The posted event then makes it three, but not before the event loop has run.
        QCOMPARE(events(second).size(), 2);

        // Posted events wait for the event loop.
        m_alpha->ui()->postEvent(new Corvane::AppletSaveEvent(m_alpha));
        QCOMPARE(events(second).size(), 2);
        QTRY_COMPARE(events(second).size(), 3);
        // Not deliverable: taken and dropped.
        m_system->ui()->postEvent(new Corvane::AppletSaveEvent(m_system));
    }

    void uiRootVisibility()
    {
        auto* alphaUi = qobject_cast<Tessary::TessaryUi*>(m_alpha->ui());
        QVERIFY(alphaUi);
        QCOMPARE(alphaUi->mainScreen(), screen(QStringLiteral("/alpha/main")));
        alphaUi->show();
        QCOMPARE(controller()->activeScreenPath(), QStringLiteral("/alpha/main"));
        QVERIFY(show(QStringLiteral("/system/mainmenu")));
        // Hiding an applet that is not on top changes nothing.
        alphaUi->hide();
        QCOMPARE(controller()->activeScreenPath(), QStringLiteral("/system/mainmenu"));
        // The stack is now main, mainmenu, second. hide() goes back to the nearest screen of
        // another applet, so mainmenu is on top, while /alpha/main stays below it.
        QVERIFY(show(QStringLiteral("/alpha/second")));
        alphaUi->hide();
        QCOMPARE(controller()->activeScreenPath(), QStringLiteral("/system/mainmenu"));
        alphaUi->disable();
        QVERIFY(!alphaUi->isEnabled());
        // A disabled applet's screens still resolve but cannot be shown, so the false comes from
        // the disabling. enable() follows directly.
        QVERIFY(!show(QStringLiteral("/alpha/main")));
        alphaUi->enable();
        // Notifications go through the controller.
        alphaUi->postWarning(QStringLiteral("Fibre not connected"));
        QCOMPARE(newestNotification(controller()), QStringLiteral("Fibre not connected"));
        alphaUi->postMessage(QString());
        // An empty text posts nothing, so the earlier warning is still the newest panel.
        QCOMPARE(newestNotification(controller()), QStringLiteral("Fibre not connected"));
        // Installing twice adds the tree once.
        alphaUi->install();
        // One root screen for each applet, /alpha and /system. Had the second install() added the
        // tree again, there would be three.
        QCOMPARE(controller()->rootScreen()->childScreens().size(), 2);
    }

    // A new screen tree is polished where it is hung in, not before as a
    // window of its own: rules that need the controller above reach all of
    // it once installed, whether it was polished before or not.
    void treePolishedInItsPlace()
    {
        const QString sheet = qApp->styleSheet();
        // The style sheet belongs to the whole application and would outlive this test. The guard
        // puts the old one back even when a failed check returns early.
        const auto restore = qScopeGuard([sheet] { qApp->setStyleSheet(sheet); });
        // In a Qt style sheet "--" stands for "::", so the rule matches labels somewhere below the
        // controller. A qproperty value is written when the widget is polished, so the text of a
        // label tells whether it was polished in its place.
        qApp->setStyleSheet(QStringLiteral("Tessary--UiController QLabel { qproperty-text: \"in place\"; }"));
        auto* root = new Screen(QStringLiteral("probe"), nullptr, AbstractScreen::MainRole);
        auto* waiting = new QLabel(QStringLiteral("waiting"), root);
        auto* early = new QLabel(QStringLiteral("early"), root);
        {
            Tessary::TessaryUi ui(nullptr, root);
            // Delivers just the polish requests waiting for this one label, without running the
            // event loop. The attribute stays unset, so the request was held back while the tree
            // has no place yet.
            QCoreApplication::sendPostedEvents(waiting, QEvent::PolishRequest);
            QVERIFY(!waiting->testAttribute(Qt::WA_WState_Polished));
            // Polished by force outside the controller, so the rule does not match and the text
            // stays. Since Qt polishes a widget once, install() has to see to it that this label
            // is polished again.
            early->ensurePolished();
            QCOMPARE(early->text(), QStringLiteral("early"));

            ui.install();
            QCOMPARE(root->parentScreen(), controller()->rootScreen());
            QCOMPARE(early->text(), QStringLiteral("in place"));
            QCoreApplication::sendPostedEvents(waiting, QEvent::PolishRequest);
            QVERIFY(waiting->testAttribute(Qt::WA_WState_Polished));
            QCOMPARE(waiting->text(), QStringLiteral("in place"));
        }

        // A controller not yet in its window is no place yet.
        auto* later = new Screen(QStringLiteral("later"), nullptr, AbstractScreen::MainRole);
        auto* label = new QLabel(QStringLiteral("waiting"), later);
        QWidget* window = controller()->parentWidget();
        QVERIFY(window);
        // Takes the controller out of its window, so that a tree can be installed while the
        // controller itself has no place. The label's polish request has to wait until
        // setParent(window) puts the controller back.
        controller()->setParent(nullptr);
        {
            Tessary::TessaryUi ui(nullptr, later);
            ui.install();
            QCOMPARE(later->parentScreen(), controller()->rootScreen());
            QCoreApplication::sendPostedEvents(label, QEvent::PolishRequest);
            QVERIFY(!label->testAttribute(Qt::WA_WState_Polished));
            controller()->setParent(window);
            QCoreApplication::sendPostedEvents(label, QEvent::PolishRequest);
            QVERIFY(label->testAttribute(Qt::WA_WState_Polished));
            QCOMPARE(label->text(), QStringLiteral("in place"));
        }
    }

    void screenOrdering()
    {
        AbstractScreen* a = screen(QStringLiteral("/alpha/main"));
        AbstractScreen* b = screen(QStringLiteral("/alpha/second"));
        AbstractScreen* s = screen(QStringLiteral("/system/mainmenu"));
        // Between applets their index decides. It is read here instead of assumed, so that the
        // test does not depend on the order in which the plug-ins were installed.
        const int alphaFirst = m_alpha->index() < m_system->index() ? -1 : 1;
        QCOMPARE(Tessary::screenOrdering(a, s), alphaFirst);
        QCOMPARE(Tessary::screenOrdering(s, a), -alphaFirst);
        QCOMPARE(Tessary::screenOrdering(a, b), -1);
        QCOMPARE(Tessary::screenOrdering(b, a), 1);
        QCOMPARE(Tessary::screenOrdering(a, a), 0);
        // The root screen has no applet either and so comes after every screen that has one. Null
        // comes after any screen, which lets a sort with gaps put them at the end.
        QCOMPARE(Tessary::screenOrdering(controller()->rootScreen(), a), 1);
        QCOMPARE(Tessary::screenOrdering(a, nullptr), -1);
        QCOMPARE(Tessary::screenOrdering(nullptr, a), 1);

        // Screens of no applet come last, among themselves by path.
        Tessary::Screen one(QStringLiteral("one"), controller()->rootScreen(), AbstractScreen::MainRole);
        Tessary::Screen two(QStringLiteral("two"), controller()->rootScreen(), AbstractScreen::MainRole);
        // Both belong to no applet, so the paths are compared: /one sorts before /two. The checks
        // that follow place them between the applets' screens and null.
        QCOMPARE(Tessary::screenOrdering(&one, &two), -1);
        QCOMPARE(Tessary::screenOrdering(&two, &one), 1);
        QCOMPARE(Tessary::screenOrdering(&two, a), 1);
        QCOMPARE(Tessary::screenOrdering(&one, nullptr), -1);
    }

    void images()
    {
        // The root screens of the two applets are rendered as well as the screens below them. The
        // list has to be extended when a test applet gets another screen.
        const QStringList shown = m_ui->renderScreens();
        QCOMPARE(shown, (QStringList{"/alpha", "/alpha/main", "/alpha/second", "/alpha/settings", "/system",
                                     "/system/mainmenu", "/system/settings"}));
        QVERIFY(QFile::exists(Corvane::Test::imageDirectory() + QStringLiteral("/alpha/main.png")));

        // A notification over a screen.
        QVERIFY(show(QStringLiteral("/alpha/main")));
        // The same screen without a panel, kept for the comparison below. It has to be rendered
        // before the error is posted.
        const QImage before = m_ui->render(QStringLiteral("notifications/none"));
        controller()->notificationShade()->setAnimationDuration(1);
        controller()->postError(QStringLiteral("Laser fault"), 60000);
        Corvane::NotificationPanel* panel = controller()->notificationShade()->newestPanel();
        QVERIFY(panel);
        // The second picture waits for this state, as a panel still on its way in would not be
        // fully drawn at the place measured below.
        QTRY_COMPARE(panel->state(), Corvane::NotificationPanel::Displaying);
        const QImage after = m_ui->render(QStringLiteral("notifications/error"));
        const QRect area(panel->mapTo(m_ui->window(), QPoint(0, 0)), panel->size());
        QVERIFY(controller()->geometry().contains(area.topLeft()));
        // The panel's error icon (red) is drawn over the screen.
        int red = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor c = after.pixelColor(x, y);
                if (c.red() > 200 && c.green() < 60 && c.blue() < 60 && before.pixelColor(x, y) != c)
                    ++red;
            }
        }
        QVERIFY2(red > 20, qPrintable(QString::number(red)));
    }
};

// The test class is defined in this source file, so the moc output for its Q_OBJECT is included
// below. Without it the class would have no meta object, through which QtTest finds the slots to
// run.
TESSARY_UI_TEST_MAIN(TestScreens)

#include "tst_screens.moc"
