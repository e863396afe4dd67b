// The system applet's screens: the home menu's grid of applet buttons, the
// system settings form bound to the system applet and the display, and the
// settings menu that links the applets' settings screens, on a system applet
// whose clock is a record and the screen applets of the UI tests.

#include "../applet/ZoneInfoFixture.h"
#include "DisplayPlatform.h"
#include "FocusCheck.h"
#include "FileState.h"
#include "ReadOnlyFolder.h"
#include "SimBus.h"
#include "UiHarness.h"
#include "UiTestMain.h"

#include "corvane/lib/applet/system/CorvaneSystemApplet.h"
#include "corvane/lib/applet/system/StyleSheetListModel.h"
#include "corvane/lib/applet/system/TimezoneListModel.h"
#include "corvane/lib/application/AppletSorter.h"
#include "corvane/lib/core/navigator/Navigator.h"
#include "corvane/lib/ui/ActionTable.h"
#include "corvane/lib/ui/LineView.h"
#include "corvane/lib/ui/MessageBoxWidget.h"
#include "corvane/lib/ui/NotificationPanel.h"
#include "corvane/lib/ui/NotificationShade.h"
#include "corvane/lib/ui/dialog/AbstractDialog.h"
#include "corvane/lib/ui/widget/menubar/MenuBar.h"
#include "corvane/lib/ui/widget/menubar/MenuBarButton.h"
#include "corvane/lib/ui/screen/ScreenSwitcher.h"
#include "corvane/lib/ui/widget/gridmenu/GridMenu.h"
#include "corvane/lib/ui/widget/gridmenu/MainMenuButton.h"
#include "tessary/app/TessaryDecoration.h"
#include "tessary/lib/ui/Screen.h"
#include "tessary/lib/ui/Slider.h"
#include "tessary/lib/ui/StatusBar.h"
#include "tessary/lib/ui/UiController.h"
#include "tessary/lib/ui/dialog/ItemViewDialog.h"
#include "tessary/lib/ui/dialog/KeyboardDialog.h"
#include "tessary/lib/ui/dialog/MessageBox.h"
#include "tessary/lib/ui/editor/KeyboardEditor.h"
#include "tessary/lib/ui/widget/LineEdit.h"
#include "tessary/plugins/systemapplet/DateTimeEditors.h"
#include "tessary/plugins/systemapplet/DateTimeViews.h"
#include "tessary/plugins/systemapplet/SpinBox.h"
#include "tessary/plugins/systemapplet/SystemAppletModel.h"
#include "tessary/plugins/systemapplet/SystemScreens.h"
#include "tessary/plugins/systemapplet/SystemSettingsScreen.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

#include <memory>
#include <vector>

using Corvane::AbstractScreen;
using Corvane::GridMenu;
using Corvane::MainMenuButton;
using Tessary::SystemMainScreen;
using Tessary::SystemSettingsScreen;
using Tessary::Test::UiHarness;

namespace {

// Counts the activations a window gets.
class ActivationWatch : public QObject
{
public:
    // Counting starts with construction, so a watch has to exist before the activation it is meant
    // to see is provoked. The window is watched from outside through an event filter and needs no
    // subclass of its own.
    explicit ActivationWatch(QWidget* window)
        : m_window(window)
    {
        window->installEventFilter(this);
    }

    ~ActivationWatch() override
    {
        // The QPointer turns null when the window is destroyed first, and the filter is then left
        // alone. A plain pointer would dangle here.
        if (m_window)
            m_window->removeEventFilter(this);
    }

    int activations = 0;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::WindowActivate)
            ++activations;
        // The base class returns false, so the event still reaches the window: the watch counts
        // without changing how the window behaves.
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QWidget> m_window;
};

// This order goes to the application's sorter, and the expected button and soft key lists below
// rest on it: "system" first, then alpha, beta and gamma, whichever of them was installed first.
const QStringList appletOrder{"system", "alpha", "beta", "gamma"};

// Texts are read in index order, so one comparison with a list checks the number of buttons, their
// order and their labels together.
QStringList buttonTexts(GridMenu* grid)
{
    QStringList texts;
    for (int i = 0; i < grid->count(); ++i)
        texts.append(grid->button(i)->text());
    return texts;
}

// The texts of the screen switchers among @p actions.
QStringList switcherTexts(const QList<QAction*>& actions)
{
    QStringList texts;
    for (QAction* action : actions) {
        // Soft keys that do not switch screens are skipped, so a screen may carry further keys of
        // its own without upsetting the lists compared in settingsMenu().
        if (qobject_cast<Corvane::ScreenSwitcher*>(action))
            texts.append(action->text());
    }
    return texts;
}

} // namespace

// QtTest calls the private slots: initTestCase() once, then init() and cleanup() around each case
// and each row of its _data() table. Cases share the settings files, the applet folder and the
// application object, while the harness with its screens is new each time, so a pointer to a
// screen, grid or applet must not be kept from one case to the next.
class TestSystemScreens : public QObject
{
    Q_OBJECT

private:
    Tessary::Test::SimBus m_bus;
    // A bus that does not start fails nothing by itself; brightnessOnTheDisplay() reads this flag
    // and skips with the bus's error text.
    bool m_busStarted = false;
    // The application is handed a pointer to this member, which is why cleanupTestCase() takes it
    // back before the test object goes.
    Corvane::AppletSorter m_sorter{appletOrder};
    // Filled by init() and emptied by cleanup(). The helpers below dereference it without a check,
    // so they work inside a case but not in initTestCase() or cleanupTestCase().
    QScopedPointer<UiHarness> m_ui;

    Tessary::UiController* controller() const { return m_ui->controller(); }
    AbstractScreen* screen(const QString& path) const { return controller()->rootScreen()->screenAt(path); }
    SystemMainScreen* home() const { return qobject_cast<SystemMainScreen*>(screen(QStringLiteral("/system/mainmenu"))); }
    SystemSettingsScreen* form() const
    {
        // The cast gives null both for a missing screen and for one of another type, so a case
        // that checks the result for null checks the type as well.
        return qobject_cast<SystemSettingsScreen*>(screen(QStringLiteral("/system/settings")));
    }
    Corvane::CorvaneSystemApplet* systemApplet() const
    {
        return qobject_cast<Corvane::CorvaneSystemApplet*>(UiHarness::applet(QStringLiteral("system")));
    }
    QString appletFolder() const
    {
        return UiHarness::application()->location(Corvane::CorvaneApplication::AppletsLocation);
    }

    // Loader files for exactly these applets (beside "system"), then the
    // application's install pass.
    void install(const QStringList& applets)
    {
        // A QMap iterates by sorted key, so the files are handled as alpha, beta, gamma, whatever
        // the order of the list passed in.
        const QMap<QString, QString> libraries{{"alpha", SCREENAPPLET_ALPHA},
                                               {"beta", SCREENAPPLET_BETA},
                                               {"gamma", SCREENAPPLET_GAMMA}};
        for (auto it = libraries.cbegin(); it != libraries.cend(); ++it) {
            // Loader files outlive a case, so each one is removed first and added back only when
            // asked for. With install({}) all three go and just the system applet is left.
            QFile::remove(appletFolder() + QLatin1Char('/') + it.key() + QStringLiteral(".applet"));
            if (applets.contains(it.key()))
                QVERIFY(UiHarness::addAppletPlugin(it.key(), it.value()));
        }
        // The install pass comes after the loop so that it finds the folder in its final state. A
        // failed QVERIFY above leaves this function before the pass, but the calling case carries
        // on.
        UiHarness::installApplets();
    }

    // Gives the position of the soft key with exactly this text, or -1 if there is none. The
    // position added to Qt::Key_F1 is the function key that presses it: position 2 is F3.
    int softKeyOf(const QString& text) const { return m_ui->softKeys().indexOf(text); }

    // What a key press may change that tells it answered.
    QString stateOf(AbstractScreen* shown) const
    {
        // The answer is one string of the screen stack, then text, status tip and enabled flag of
        // each soft key in column 0, then the applet's record of presses. Taken before and after a
        // key press, two strings that differ show that something answered.
        QStringList state = m_ui->stackPaths();
        for (QAction* action : shown->actions(AbstractScreen::SoftKeyTable)->column(0))
            state << action->text() << action->statusTip() << QString::number(action->isEnabled());
        // The applet's "pressed" property covers a key whose effect shows nowhere on the screen.
        // An applet without that property yields an empty list, which adds nothing.
        if (Corvane::AbstractApplet* applet = shown->applet())
            state << applet->property("pressed").toStringList();
        return state.join(QLatin1Char('|'));
    }

    // Moves the focus by arrows to @p view: Down until it has it, then Up.
    bool focusByArrows(QWidget* view)
    {
        for (Qt::Key key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_Right, Qt::Key_Left}) {
            for (int i = 0; i < 12 && QApplication::focusWidget() != view; ++i) {
                QWidget* before = QApplication::focusWidget();
                m_ui->press(key);
                if (QApplication::focusWidget() == before)
                    break;
            }
        }
        return QApplication::focusWidget() == view;
    }

    // Expects the screen at this path to be on top of the stack already, and leaves it there.
    // First the arrows walk the lists, then each soft key is pressed in turn. A failed check
    // returns from here alone, so the calling case goes on to its next step.
    void driveScreen(const QString& path)
    {
        AbstractScreen* shown = screen(path);
        QVERIFY(shown);
        m_ui->render(QStringLiteral("drive") + path);

        // Walking the screen by arrows, every list the focus comes to
        // answers: Down (or Up at its end) moves its current row.
        QList<QAbstractItemView*> answered;
        // Collects the class name of whatever holds the focus after each step; it is used in the
        // failure message, to show where the arrows went instead of to a list.
        QStringList walked;
        int lists = 0;
        // A screen that is not a Tessary::Screen gives no navigator, and the wait for its map in
        // the loop below is then left out.
        Corvane::Navigator* navigator = qobject_cast<Tessary::Screen*>(shown)
                                            ? static_cast<Tessary::Screen*>(shown)->navigator()
                                            : nullptr;
        for (QAbstractItemView* view : shown->findChildren<QAbstractItemView*>()) {
            // A line view is a field: Return opens its list.
            if (!view->isVisible() || !view->isEnabled() || !(view->focusPolicy() & Qt::TabFocus)
                || qobject_cast<Corvane::LineView*>(view))
                continue;
            // Counts the lists the arrows can be expected to reach: visible, enabled and open to
            // tab focus. The walk below stops early once it has answered this many.
            ++lists;
            // The navigator maps the shown screen once its widgets settle.
            if (navigator)
                QTRY_VERIFY(navigator->widgets().contains(view));
        }
        // The focus may start in the middle of the screen, so up to 16 steps down are followed by
        // up to 16 steps up, which reach lists above the starting point. The walk ends as soon as
        // as many lists have answered as were counted.
        for (Qt::Key walk : {Qt::Key_Down, Qt::Key_Up}) {
            for (int step = 0; step < 16 && answered.size() < lists; ++step) {
                auto* view = qobject_cast<QAbstractItemView*>(QApplication::focusWidget());
                if (view && !qobject_cast<Corvane::LineView*>(view) && shown->isAncestorOf(view)
                    && !answered.contains(view)) {
                    // Rows are counted under the view's root index, since a view may show one
                    // branch of a model. A view without a model counts as having none.
                    const int rows = view->model() ? view->model()->rowCount(view->rootIndex()) : 0;
                    // With fewer than two rows there is no other row to move to, so such a list is
                    // taken as answered without a key press.
                    if (rows >= 2) {
                        const QModelIndex before = view->currentIndex();
                        m_ui->press(Qt::Key_Down);
                        // On the last row Down either changes nothing or carries the focus off to
                        // the next widget. In both cases the focus is set back on the list and Up
                        // is tried, which must then move the row. On row 0 of 3, Down alone gives
                        // row 1 and this step is skipped.
                        if (QApplication::focusWidget() != view || view->currentIndex() == before) {
                            view->setFocus(Qt::OtherFocusReason);
                            m_ui->press(Qt::Key_Up);
                        }
                        QVERIFY2(view->currentIndex() != before,
                                 qPrintable(path + QLatin1Char(' ') + view->metaObject()->className()));
                    }
                    // Noting the list keeps it from being tried again when the walk up passes it a
                    // second time, and brings the loop nearer its end.
                    answered.append(view);
                }
                m_ui->press(walk);
                walked.append(QApplication::focusWidget() ? QString::fromLatin1(QApplication::focusWidget()->metaObject()->className()) : QStringLiteral("none"));
            }
        }
        // A screen without countable lists passes. Where there are some, the walk must have
        // answered at least one.
        QVERIFY2(lists == 0 || !answered.isEmpty(), qPrintable(path + QStringLiteral(": no list reached; walked ") + walked.join(QLatin1Char(','))));

        // Every enabled soft key answers.
        for (int key = 0; key < m_ui->menuBar()->numberOfButtons(); ++key) {
            // Each key starts from the driven screen. The Escape presses at the end of the loop
            // bring it back, and if three were not enough the run stops here, before a key is
            // pressed on the wrong screen.
            QCOMPARE(m_ui->stackPaths().last(), path);
            QAction* action = m_ui->menuBar()->button(key)->action();
            // A button may have no action, a disabled one or one without text. None of these is a
            // key the user could expect an answer from.
            if (!action || !action->isEnabled() || action->text().isEmpty())
                continue;
            const QString name = action->text();
            const QString before = stateOf(shown);
            // The picture is taken right before the press, because earlier keys may have changed
            // the look. It catches answers that stateOf() does not record, such as a row or a
            // value that changed in place.
            const QImage look = m_ui->window()->grab().toImage();
            bool dialog = false;
            bool watchdog = false;
            {
                // A dialog the key opens runs its own loop: answered from
                // there. The guard drops both timers once the key returns.
                QObject guard;
                // A zero timer fires when an event loop next runs, which for a key that opens a
                // dialog is the dialog's own loop, while press() has not returned yet. Without a
                // dialog there is nothing on top and the function does nothing.
                QTimer::singleShot(0, &guard, [&] {
                    if (Corvane::AbstractDialog* top = m_ui->topDialog()) {
                        dialog = true;
                        // A failed check returns from the lambda before Escape is pressed. The
                        // dialog then stays open until the watchdog below finishes it.
                        QVERIFY2(!top->title().isEmpty(), qPrintable(path + QLatin1Char(' ') + name));
                        m_ui->render(QStringLiteral("drive") + path + QLatin1Char('-') + QString::number(key));
                        m_ui->press(Qt::Key_Escape);
                    }
                });
                // If a dialog is still open after ten seconds, each one on the stack is finished,
                // so that press() returns and the check after the block fails with the key's name;
                // otherwise the run would hang.
                QTimer::singleShot(10000, &guard, [&] {
                    watchdog = true;
                    for (Corvane::AbstractDialog* open : m_ui->controller()->dialogStack())
                        open->finish(UiHarness::WatchdogResult);
                });
                // The function key enumerators are consecutive, so button 0 is pressed with F1 and
                // button 3 with F4.
                m_ui->press(Qt::Key(Qt::Key_F1 + key));
            }
            QVERIFY2(!watchdog, qPrintable(path + QStringLiteral(": soft key ") + name));
            // A dialog counts on its own, since after its Escape the state and the look may be
            // just as before. The second grab is needed only when neither a dialog nor a changed
            // state has settled the matter.
            const bool answered = dialog || stateOf(shown) != before || m_ui->window()->grab().toImage() != look;
            QVERIFY2(answered, qPrintable(path + QStringLiteral(": soft key ") + name));
            // Back to the screen driven.
            for (int i = 0; i < 3 && m_ui->stackPaths().last() != path; ++i)
                m_ui->press(Qt::Key_Escape);
        }
    }

private slots:
    void initTestCase()
    {
        // The result is kept and not verified, so that a machine without a usable bus still runs
        // the cases that need none.
        m_busStarted = m_bus.start();
        UiHarness::application()->setAppletSorter(&m_sorter);
        QVERIFY(UiHarness::addAppletPlugin(QStringLiteral("system"), QStringLiteral(SYSTEMUI_PLUGIN)));
        Corvane::Settings ui(QDir::current().filePath(QStringLiteral("ui.settings")));
        // Both lists are in place before init() builds the first harness. changeFormatKey()
        // expects these three date formats back in this order and picks row 1, "M/d/yy".
        ui.setValue(QStringLiteral("date/formats"), QStringList{"d/M/yy", "M/d/yy", "d MMM"});
        ui.setValue(QStringLiteral("time/formats"), QStringList{"h:mm ap", "h:mm"});
        ui.sync();
    }

    // The sorter is a member of this object, so the application must let go of it before the
    // object is destroyed.
    void cleanupTestCase() { UiHarness::application()->setAppletSorter(nullptr); }

    void init()
    {
        // The system applet starts from the same settings in every case.
        Corvane::Settings settings(appletFolder() + QStringLiteral("/system.settings"));
        // Clearing drops what an earlier case saved, such as the company name from leavingSaves()
        // or the style from formLayout(), which would otherwise become the starting state here.
        settings.clear();
        settings.setValue(QStringLiteral("distanceUnits/current"), QStringLiteral("km"));
        // The two lists belong together by position: row 1 is "Feet" in the first and "ft" in the
        // second. The current unit is stored by its short form, so "km" makes the form show
        // "Kilometers".
        settings.setValue(QStringLiteral("distanceUnits/available/fullName"), QStringList{"Kilometers", "Feet"});
        settings.setValue(QStringLiteral("distanceUnits/available/abbreviated"), QStringList{"km", "ft"});
        settings.setValue(QStringLiteral("date/format"), QStringLiteral("d/M/yy"));
        settings.setValue(QStringLiteral("time/format"), QStringLiteral("h:mm ap"));
        settings.sync();
        // The settings file is complete before the harness is built, so that applets loaded in it
        // start from these values. cleanup() has emptied the pointer, so two harnesses do not
        // exist at the same time.
        m_ui.reset(new UiHarness);
    }

    void cleanup()
    {
        // brightnessOnTheDisplay() sets a platform and takes it back on its last line, which a
        // failed check never reaches. It is therefore taken back here as well, before the harness
        // goes.
        UiHarness::application()->setPlatform(nullptr);
        m_ui.reset();
    }

    // The grid.

    void gridGeometry_data()
    {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("columns");
        // The expected shapes are nearly square: the columns are the square root rounded up, the
        // rows are what that many columns need. For 5 buttons the root is 2.24, so 3 columns and 2
        // rows; for 13 it is 3.6, so 4 columns and 4 rows. An empty grid is 0 by 0.
        const int table[][3] = {{0, 0, 0}, {1, 1, 1}, {2, 1, 2}, {3, 2, 2}, {5, 2, 3},
                                {7, 3, 3}, {10, 3, 4}, {13, 4, 4}};
        for (const auto& row : table)
            QTest::addRow("%d buttons", row[0]) << row[0] << row[1] << row[2];
    }

    void gridGeometry()
    {
        QFETCH(int, buttons);
        QFETCH(int, rows);
        QFETCH(int, columns);
        GridMenu grid;
        for (int i = 0; i < buttons; ++i)
            grid.append(new MainMenuButton);
        QCOMPARE(grid.rowCount(), rows);
        QCOMPARE(grid.columnCount(), columns);
        auto* layout = qobject_cast<QGridLayout*>(grid.layout());
        QVERIFY(layout);
        for (int i = 0; i < buttons; ++i) {
            // For an item it does not hold, QGridLayout leaves these values untouched, so a button
            // missing from the layout shows up as row -1 and fails the comparison below.
            int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
            layout->getItemPosition(layout->indexOf(grid.button(i)), &row, &column, &rowSpan, &columnSpan);
            // Buttons fill the grid row by row. With 3 columns, button 4 belongs in row 4 / 3 = 1
            // and column 4 % 3 = 1. For the empty grid the loop does not run, so nothing is
            // divided by its 0 columns.
            QCOMPARE(row, i / columns);
            QCOMPARE(column, i % columns);
            QCOMPARE(grid.button(row, column), grid.button(i));
        }
        // The index one past the last button gives null, also in an empty grid, where that index
        // is 0.
        QVERIFY(!grid.button(buttons));
        QCOMPARE(MainMenuButton().sizeHint(), QSize(128, 128));
    }

    void gridFocus()
    {
        QWidget window;
        auto* grid = new GridMenu(&window);
        auto* elsewhere = new QLineEdit(&window);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(grid);
        layout->addWidget(elsewhere);
        // A button without an action is disabled and takes no focus.
        QAction action(QStringLiteral("Open"), nullptr);
        grid->append(new MainMenuButton);
        QVERIFY(!grid->button(0)->isEnabled());
        // The disabled button is taken out again so that indexes 0 to 2 below are the three
        // buttons that can take the focus.
        grid->remove(0);
        for (int i = 0; i < 3; ++i)
            grid->append(new MainMenuButton(&action));
        QCOMPARE(grid->button(2)->text(), QStringLiteral("Open"));
        window.show();
        window.activateWindow();
        // Widgets report the focus only in an active window, so the case waits for that before it
        // looks at any focus.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QCOMPARE(grid->focusedButton(), grid->button(0));

        // Focusing the grid returns to the button last focused.
        grid->button(1)->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(grid->button(1)->hasFocus());
        elsewhere->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(elsewhere->hasFocus());
        grid->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(grid->button(1)->hasFocus());

        // Removing the focused last button focuses the first.
        MainMenuButton* last = grid->button(2);
        grid->setFocusedButton(last);
        QTRY_VERIFY(last->hasFocus());
        grid->remove(last);
        QCOMPARE(grid->count(), 2);
        QTRY_VERIFY(grid->button(0)->hasFocus());
        QCOMPARE(grid->focusedButton(), grid->button(0));
        // Two buttons are left, so the grid is back to two columns in one row, as in the table of
        // gridGeometry_data().
        QCOMPARE(grid->columnCount(), 2);
    }

    // The home menu.

    void homeFollowsTheInstalledApplets()
    {
        // Alpha is left out at first, so that its later arrival has to slot in between buttons
        // that are already there and cannot simply be appended.
        install({"beta", "gamma"});
        QVERIFY(home());
        GridMenu* grid = home()->grid();
        QCOMPARE(buttonTexts(grid), (QStringList{"System Settings", "beta Main", "gamma Main"}));

        QVERIFY(screen(QStringLiteral("/system/mainmenu"))->showScreen());
        // Button 2 is "gamma Main" at this moment, the last of three.
        grid->setFocusedButton(grid->button(2));
        install({"alpha", "beta", "gamma"});
        QCOMPARE(buttonTexts(grid), (QStringList{"System Settings", "alpha Main", "beta Main", "gamma Main"}));
        // The focus is expected at the same position, not on the same screen: index 2 held "gamma
        // Main" before alpha arrived and holds "beta Main" now.
        QCOMPARE(grid->focusedButton(), grid->button(2));
        QTRY_VERIFY(grid->button(2)->hasFocus());

        // Once only, however often it installs; gone when uninstalled.
        Corvane::AbstractApplet* alpha = UiHarness::applet(QStringLiteral("alpha"));
        UiHarness::application()->installApplet(alpha);
        QCOMPARE(grid->count(), 4);
        // Uninstalling takes the button away but leaves the applet object in place, which is why
        // the same pointer can be installed again two lines on.
        QVERIFY(UiHarness::application()->uninstallApplet(alpha));
        QCOMPARE(buttonTexts(grid), (QStringList{"System Settings", "beta Main", "gamma Main"}));
        QVERIFY(UiHarness::application()->installApplet(alpha));
        QCOMPARE(grid->count(), 4);
        // Alpha goes once more, so that the grid holds three applet buttons at indexes 0 to 2 and
        // the screens added next must land at 3 and 4.
        QVERIFY(UiHarness::application()->uninstallApplet(alpha));

        // Screens of no applet come last, by path.
        auto* zeta = new Tessary::Screen(QStringLiteral("zeta"), controller()->rootScreen(), AbstractScreen::MainRole);
        auto* eta = new Tessary::Screen(QStringLiteral("eta"), controller()->rootScreen(), AbstractScreen::MainRole);
        // Zeta is installed before eta on purpose: a grid that merely appended its buttons would
        // show them in this order and fail the two comparisons below.
        zeta->install();
        eta->install();
        QCOMPARE(grid->count(), 5);
        QCOMPARE(SystemMainScreen::screenForButton(grid->button(3)), eta);
        QCOMPARE(SystemMainScreen::screenForButton(grid->button(4)), zeta);
        // Each screen is uninstalled before it is deleted, so that its button has left the grid by
        // the time the screen is gone.
        zeta->uninstall();
        eta->uninstall();
        QCOMPARE(grid->count(), 3);
        delete zeta;
        delete eta;

        // A disabled screen gives a disabled button.
        AbstractScreen* gamma = screen(QStringLiteral("/gamma/main"));
        gamma->setEnabled(false);
        // buttonForScreen() is the way back from screenForButton(). The button is looked up again
        // by its screen each time, so the check does not depend on its index.
        QVERIFY(!home()->buttonForScreen(gamma)->isEnabled());
        gamma->setEnabled(true);
        QVERIFY(home()->buttonForScreen(gamma)->isEnabled());

        // Return shows the button's screen.
        grid->setFocusedButton(home()->buttonForScreen(screen(QStringLiteral("/beta/main"))));
        m_ui->press(Qt::Key_Return);
        QCOMPARE(m_ui->stackPaths().last(), QStringLiteral("/beta/main"));
    }

    // The arrows move between the home buttons and stop at the grid's
    // edges: a blind Left on the first button opens no other applet.
    void homeArrowsStopAtTheEdges()
    {
        install({"alpha", "beta"});
        // F12 brings up the home menu. Three buttons make two columns, so buttons 0 and 1 stand
        // side by side and button 2 is below button 0.
        m_ui->press(Qt::Key_F12);
        GridMenu* grid = home()->grid();
        QCOMPARE(grid->count(), 3);
        // The focus may reach the first button only after the screen is shown, so the case waits
        // for it; otherwise the first arrow could act on another widget.
        QTRY_COMPARE(QApplication::focusWidget(), grid->button(0));
        // The navigator lays out its map of the grid once the buttons settle.
        QTRY_VERIFY(home()->navigator()->widgets().contains(grid->button(1))
                    && home()->navigator()->widgets().contains(grid->button(2)));
        for (Qt::Key key : {Qt::Key_Left, Qt::Key_Up}) {
            m_ui->press(key);
            QVERIFY2(QApplication::focusWidget() == grid->button(0),
                     qPrintable(QStringLiteral("key %1 went to %2").arg(key).arg(QApplication::focusWidget() ? QApplication::focusWidget()->property("text").toString() : QString())));
        }
        m_ui->press(Qt::Key_Right);
        QCOMPARE(QApplication::focusWidget(), grid->button(1));
        // Button 1 ends the first row. A second Right must stay there and not wrap round to button
        // 2 at the start of the next row.
        m_ui->press(Qt::Key_Right);
        QCOMPARE(QApplication::focusWidget(), grid->button(1));
        m_ui->render(QStringLiteral("home-second-button"));
        m_ui->press(Qt::Key_Return);
        // The expected path is taken from the button itself, which ties what Return opens to the
        // button that had the focus.
        QCOMPARE(m_ui->stackPaths().last(), SystemMainScreen::screenForButton(grid->button(1))->path());
    }

    void homeDownReachesTheShortLastRow_data()
    {
        QTest::addColumn<int>("extra");
        // With "System Settings" and three applets: 4 buttons, then 5 to 8.
        for (int extra = 0; extra <= 4; ++extra)
            QTest::addRow("%d buttons", 4 + extra) << extra;
    }

    // Down moves on to the next row from every button above the last row,
    // a short last row included: from a column with no button below, to the
    // nearest button of that row. Down on the last row stays.
    void homeDownReachesTheShortLastRow()
    {
        QFETCH(int, extra);
        install({"alpha", "beta", "gamma"});
        // The pointers own the extra screens and delete them when the case returns, which is
        // before cleanup() takes down the harness and the root screen they were given.
        std::vector<std::unique_ptr<Tessary::Screen>> screens;
        for (int i = 0; i < extra; ++i) {
            screens.emplace_back(new Tessary::Screen(QStringLiteral("extra%1").arg(i), controller()->rootScreen(),
                                                     AbstractScreen::MainRole));
            screens.back()->install();
        }
        m_ui->press(Qt::Key_F12);
        GridMenu* grid = home()->grid();
        QCOMPARE(grid->count(), 4 + extra);
        // The navigator must know as many widgets as there are buttons before Down is pressed, or
        // a move could be worked out on a map of the grid that is not finished.
        QTRY_VERIFY(home()->navigator()->widgets().size() == grid->count());
        const int columns = grid->columnCount();
        const auto rowOf = [&](QWidget* w) { return grid->indexOf(qobject_cast<MainMenuButton*>(w)) / columns; };
        // Counted from 0. With 5 buttons in 3 columns it is (5 - 1) / 3 = 1; with 7 buttons it is
        // 6 / 3 = 2, a row that holds a single button.
        const int lastRow = (grid->count() - 1) / columns;
        for (int i = 0; i < grid->count(); ++i) {
            // Each button gets the focus afresh, so the result for one does not depend on where
            // the Down before it ended.
            grid->setFocusedButton(grid->button(i));
            QTRY_COMPARE(QApplication::focusWidget(), grid->button(i));
            m_ui->press(Qt::Key_Down);
            QWidget* reached = QApplication::focusWidget();
            const QString where = QStringLiteral("Down from button %1 of %2 (%3 columns) went to %4")
                                      .arg(i)
                                      .arg(grid->count())
                                      .arg(columns)
                                      .arg(grid->indexOf(qobject_cast<MainMenuButton*>(reached)));
            if (i / columns == lastRow) {
                QVERIFY2(reached == grid->button(i), qPrintable(where));
            } else {
                QVERIFY2(rowOf(reached) == i / columns + 1, qPrintable(where));
                // Straight down where a button is, else the nearest one of the short row.
                const int below = std::min(i + columns, grid->count() - 1);
                QVERIFY2(reached == grid->button(below), qPrintable(where));
            }
        }
        // Only a grid with a short last row gets the extra picture, taken after Down from the end
        // of the first row. That is the case for 5, 7 and 8 buttons, while 4 and 6 fill their
        // rows.
        if (grid->count() % columns != 0) {
            grid->setFocusedButton(grid->button(columns - 1));
            QTRY_COMPARE(QApplication::focusWidget(), grid->button(columns - 1));
            m_ui->press(Qt::Key_Down);
            m_ui->render(QStringLiteral("home-short-row-%1").arg(grid->count()));
        }
        // The screens leave the controller while they still exist; the vector deletes them right
        // after, when the case returns.
        for (auto& screen : screens)
            screen->uninstall();
    }

    // Every screen from home by its keys alone: each home button reached by
    // arrows and opened by Return, and the file manager by its hard key. On
    // each screen (rendered, so the focus and notice checks run) every list
    // moves its current row with Up or Down once the arrows have brought the
    // focus to it, and every enabled soft key answers: the screen, a dialog
    // (cancelled again with Escape), the soft keys or the screen's look
    // change, or the applet notes the press.
    void everyScreenByKeysFromHome()
    {
        install({"alpha", "beta"});
        m_ui->press(Qt::Key_F12);
        GridMenu* grid = home()->grid();
        QTRY_VERIFY(home()->navigator()->widgets().contains(grid->button(grid->count() - 1)));
        QStringList driven;
        // Keeps the buttons already opened, by pointer. This relies on the grid keeping its
        // buttons for the length of the case, as no applet comes or goes after install().
        QList<QWidget*> visited;
        // From the button home remembers, the arrows go on to a button not
        // opened yet; Return opens its screen.
        for (int round = 0; round < 4 * grid->count() && visited.size() < grid->count(); ++round) {
            // Each round starts from home, whatever screen the last one drove. The number of
            // rounds is limited to four for each button, so a button the arrows cannot reach ends
            // in the count check after the loop and not in an endless walk.
            m_ui->press(Qt::Key_F12);
            QCOMPARE(m_ui->stackPaths().last(), QStringLiteral("/system/mainmenu"));
            QTRY_VERIFY(grid->isAncestorOf(QApplication::focusWidget()));
            // The navigator maps the grid again once the shown home settles.
            QTRY_VERIFY(home()->navigator()->widgets().size() == grid->count());
            for (int step = 0; step < 6 && visited.contains(QApplication::focusWidget()); ++step) {
                QWidget* from = QApplication::focusWidget();
                // The first direction that moves the focus ends the try, even if it leads to a
                // button already opened; the next step goes on from there. With buttons 0 and 1
                // opened and the focus on 1, Right stays put, then Down goes to button 2, which is
                // new.
                for (Qt::Key key : {Qt::Key_Right, Qt::Key_Down, Qt::Key_Left, Qt::Key_Up}) {
                    m_ui->press(key);
                    if (!visited.contains(QApplication::focusWidget()))
                        break;
                    if (QApplication::focusWidget() != from)
                        break;
                }
            }
            QWidget* button = QApplication::focusWidget();
            // Six steps found no new button. The round is given up, and the next one starts again
            // from the button home remembers.
            if (visited.contains(button))
                continue;
            visited.append(button);
            m_ui->press(Qt::Key_Return);
            const QString path = m_ui->stackPaths().last();
            // Return must have left the home menu. Otherwise driveScreen() would drive home itself
            // and the button would still count as opened.
            QVERIFY2(path != QLatin1String("/system/mainmenu"), qPrintable(button->property("text").toString()));
            driveScreen(path);
            driven.append(path);
        }
        QCOMPARE(visited.size(), grid->count());
        m_ui->press(Qt::Key_F12);
        m_ui->press(Qt::Key_F9);
        QCOMPARE(m_ui->stackPaths().last(), QStringLiteral("/system/fileManager"));
        driveScreen(QStringLiteral("/system/fileManager"));
        driven.append(QStringLiteral("/system/fileManager"));
        // One path for each home button and one for the file manager: with alpha and beta
        // installed that is 3 + 1 = 4.
        QCOMPARE(driven.size(), grid->count() + 1);
        // Every notice of the drive has run its course, and was readable.
        QTRY_VERIFY_WITH_TIMEOUT(!m_ui->controller()->notificationShade()->newestPanel(), 30000);
        const QStringList unreadable = Corvane::Test::takeUnreadableNotices();
        QVERIFY2(unreadable.isEmpty(), qPrintable(unreadable.join(QLatin1Char('\n'))));
    }

    void hardKeys()
    {
        install({"alpha"});
        m_ui->press(Qt::Key_F12);
        QCOMPARE(m_ui->stackPaths().last(), QStringLiteral("/system/mainmenu"));
        // The home menu has the screen to itself, without title bar and soft keys. The check after
        // F10 makes sure that the title bar comes back on the next screen.
        QVERIFY(!m_ui->titleBar()->isVisible());
        QVERIFY(!m_ui->menuBar()->isVisible());
        // The focus has to be inside the grid, on whichever button, so that the arrows and Return
        // work at once after the hard key.
        QTRY_VERIFY(home()->grid()->isAncestorOf(QApplication::focusWidget()));
        m_ui->press(Qt::Key_F10);
        QCOMPARE(m_ui->stackPaths().last(), QStringLiteral("/system/settings"));
        QVERIFY(m_ui->titleBar()->isVisible());
        m_ui->press(Qt::Key_F12);
        m_ui->press(Qt::Key_F9);
        QCOMPARE(m_ui->stackPaths().last(), QStringLiteral("/system/fileManager"));
        QCOMPARE(screen(QStringLiteral("/system/fileManager"))->title(), QStringLiteral("File Manager"));
    }

    // The settings form.

    void formLayout()
    {
        // Styles are listed and stored in the system's form, without the root.
        const QString styles = UiHarness::application()->location(Corvane::CorvaneApplication::StylesLocation);
        QVERIFY(QDir().mkpath(styles));
        // Files named "*.qss", case ignored; not other files, folders or hidden files.
        for (const QString& name : {QStringLiteral("default.qss"), QStringLiteral("night_vision.qss"),
                                    QStringLiteral("UPPER.QSS"), QStringLiteral("notes.txt"), QStringLiteral("qss"),
                                    QStringLiteral(".hidden.qss")}) {
            // The files stay empty, since the list goes by their names and never needs valid style
            // text for this case.
            QFile style(styles + QLatin1Char('/') + name);
            QVERIFY(style.open(QIODevice::WriteOnly));
        }
        QVERIFY(QDir(styles).mkpath(QStringLiteral("folder.qss")));
        // The temporary settings object is gone at the end of the statement, before install()
        // brings up the form. The stored path is the one on the system, not the one below the
        // test's root where the files were just created.
        Corvane::Settings(appletFolder() + QStringLiteral("/system.settings"))
            .setValue(QStringLiteral("style"), QStringLiteral("/usr/share/tessary/styles/night_vision.qss"));
        install({});
        SystemSettingsScreen* settings = form();
        QVERIFY(settings && settings->showScreen());
        QCOMPARE(settings->title(), QStringLiteral("System Settings"));
        QCOMPARE(m_ui->titleBar()->text(), QStringLiteral("System Settings"));
        auto* layout = qobject_cast<QGridLayout*>(settings->layout());
        QVERIFY(layout);
        QStringList labels;
        QWidget* divider = nullptr;
        for (int row = 0; row < layout->rowCount(); ++row) {
            // A row may have no item or no widget in column 0, and is passed over. Labels are
            // collected in row order, and the widget that is not a label is taken to be the
            // divider.
            QLayoutItem* item = layout->itemAtPosition(row, 0);
            if (!item || !item->widget())
                continue;
            if (auto* label = qobject_cast<QLabel*>(item->widget()))
                labels.append(label->text());
            else
                divider = item->widget();
        }
        QCOMPARE(labels, (QStringList{"Distance Units", "Date", "Time", "Style", "Sleep Timer", "Screen Brightness",
                                      "Company", "Operator"}));
        auto* line = qobject_cast<QFrame*>(divider);
        QVERIFY(line);
        QCOMPARE(line->frameShape(), QFrame::HLine);
        // Rows count from 0: the six labels before "Company" and the divider together account for
        // rows 0 to 6.
        QCOMPARE(layout->itemAtPosition(7, 1)->widget(), settings->companyField());

        Tessary::SpinBox* sleep = settings->sleepTimerField();
        // At its lowest value the spin box shows a text instead of a number.
        sleep->setValue(sleep->minimum());
        QCOMPARE(sleep->text(), QStringLiteral("Never Sleep"));
        QCOMPARE(settings->distanceUnitsField()->currentIndex().data().toString(), QStringLiteral("Kilometers"));
        // Three of the seven entries made above qualify. The expected order has the default style
        // first and then "UPPER" before "night_vision", as capitals sort before small letters. The
        // paths are given without the test's root.
        QCOMPARE(settings->model()->styleSheetList()->fileNames(),
                 (QStringList{"/usr/share/tessary/styles/default.qss", "/usr/share/tessary/styles/UPPER.QSS",
                              "/usr/share/tessary/styles/night_vision.qss"}));
        QCOMPARE(settings->styleField()->currentIndex().data().toString(), QStringLiteral("Night Vision"));
        // Guards the next line, which deletes a whole folder: if the styles folder were not below
        // the test's root, the case would end here with nothing removed.
        QVERIFY(styles.startsWith(Corvane::Test::Environment::instance()->root()));
        QDir(styles).removeRecursively();
    }

    // The model's time zone list holds the zone table for an applet, read
    // when the list is asked for; without an applet it is empty.
    void timeZoneList()
    {
        // Fields are separated by tabs and the line with "#" is a comment, so two zones remain.
        // The underscore in the second is expected as a space in the list.
        QVERIFY(ZoneInfoFixture::writeTable(QStringLiteral("zone.tab"),
                                            "# zones\nAR\t-3436-05825\tAmerica/Argentina/Buenos_Aires\n"
                                            "ZW\t-1750+03103\tAfrica/Harare\n"));
        install({});
        SystemSettingsScreen* settings = form();
        QVERIFY(settings);
        Tessary::SystemAppletModel* model = settings->model();
        // The identifiers are sorted, so the comparison holds whatever order the model lists its
        // zones in.
        const auto identifiers = [](const Corvane::TimezoneListModel* zones) {
            QStringList ids;
            for (int row = 0; row < zones->rowCount(); ++row)
                ids.append(zones->identifierAt(row));
            ids.sort();
            return ids;
        };
        const QStringList table{"Africa/Harare", "America/Argentina/Buenos Aires"};
        QCOMPARE(identifiers(model->timezoneList()), table);

        // Set again after an empty spell, the applet brings the table back.
        Corvane::CorvaneSystemApplet* applet = model->applet();
        QVERIFY(applet);
        Corvane::TimezoneListModel* zones = model->timezoneList();
        model->setApplet(nullptr);
        // The list object held from before is emptied in place. That it is still the model's own
        // list after the applet returns is checked below, since views may hold on to it.
        QCOMPARE(zones->rowCount(), 0);
        QVERIFY(!model->timezone().isValid());
        model->setApplet(applet);
        QCOMPARE(identifiers(model->timezoneList()), table);
        QCOMPARE(model->timezoneList(), zones);
        // The table is taken away again, because later cases would otherwise find these two zones
        // as well.
        ZoneInfoFixture::removeTable(QStringLiteral("zone.tab"));
    }

    void distanceUnitsPick()
    {
        install({});
        SystemSettingsScreen* settings = form();
        QVERIFY(settings->showScreen());
        settings->distanceUnitsField()->setFocus(Qt::OtherFocusReason);
        QString title;
        QImage image;
        // The first function presses Return and does not come back until the dialog closes, so the
        // second one looks at the dialog and answers it from inside. What has to be compared is
        // copied out and checked after both are done.
        m_ui->runNested([&] { QTest::keyClick(settings->distanceUnitsField(), Qt::Key_Return); return 0; }, [&] {
            // The dialog is looked for in the window that has the focus first, then among the
            // children of the main window, where the last one found is taken.
            auto* dialog = qobject_cast<Tessary::ListViewDialog*>(QApplication::focusWidget()->window()->findChild<Tessary::ListViewDialog*>());
            Tessary::ItemViewDialog* open = dialog;
            if (!open) {
                const auto dialogs = m_ui->window()->findChildren<Tessary::ItemViewDialog*>();
                open = dialogs.isEmpty() ? nullptr : dialogs.last();
            }
            QVERIFY(open);
            title = open->title();
            image = Corvane::Test::renderImage(m_ui->window(), QStringLiteral("distance-units"));
            // Row 1 is "Feet" in the settings written by init(). F1 presses the first soft key,
            // which takes the choice.
            open->view()->setCurrentIndex(open->view()->model()->index(1, 0));
            m_ui->press(Qt::Key_F1);
        });
        QVERIFY(!m_ui->watchdogFired());
        QCOMPARE(title, QStringLiteral("Choose Distance Units"));
        QVERIFY(!image.isNull());
        // The applet keeps the short form while the field shows the full name, so the two
        // comparisons check both sides of the same pick.
        QCOMPARE(systemApplet()->distanceUnits(), QStringLiteral("ft"));
        QCOMPARE(settings->distanceUnitsField()->currentIndex().data().toString(), QStringLiteral("Feet"));
    }

    void changeFormatKey()
    {
        install({});
        SystemSettingsScreen* settings = form();
        QVERIFY(settings->showScreen());
        settings->companyField()->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(settings->companyField()->hasFocus());
        // The key belongs to the date and time fields. It is absent with the focus on the company
        // field and must go again when the focus returns there, not just appear once.
        QCOMPARE(softKeyOf(QStringLiteral("Change Format")), -1);
        settings->timeField()->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(softKeyOf(QStringLiteral("Change Format")) >= 0);
        settings->companyField()->setFocus(Qt::OtherFocusReason);
        QTRY_COMPARE(softKeyOf(QStringLiteral("Change Format")), -1);
        settings->dateField()->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(softKeyOf(QStringLiteral("Change Format")) >= 0);

        // The position is read while the date field has the focus, since the soft keys change with
        // the focused field. The same key for the time field could stand elsewhere.
        const int key = softKeyOf(QStringLiteral("Change Format"));
        QStringList shown;
        QImage image;
        QString title;
        m_ui->runNested([&] { m_ui->press(Qt::Key(Qt::Key_F1 + key)); return 0; }, [&] {
            const auto dialogs = m_ui->window()->findChildren<Tessary::ListViewDialog*>();
            QVERIFY(!dialogs.isEmpty());
            Tessary::ListViewDialog* dialog = dialogs.last();
            QAbstractItemModel* formats = dialog->view()->model();
            // The edit role is asked for because the raw format strings are compared, not a text
            // made for display.
            for (int row = 0; row < formats->rowCount(); ++row)
                shown.append(formats->index(row, 0).data(Qt::EditRole).toString());
            title = dialog->title();
            image = Corvane::Test::renderImage(m_ui->window(), QStringLiteral("change-format"));
            dialog->view()->setCurrentIndex(formats->index(1, 0));
            m_ui->press(Qt::Key_F1);
        });
        QVERIFY(!m_ui->watchdogFired());
        QVERIFY(!image.isNull());
        QCOMPARE(shown, (QStringList{"d/M/yy", "M/d/yy", "d MMM"}));
        QCOMPARE(title, QStringLiteral("Choose Date Format"));
        QCOMPARE(systemApplet()->dateFormat(), QStringLiteral("M/d/yy"));
        // One pick has to reach three places: the applet that stores the format, the clock in the
        // status bar and the field on the form.
        QCOMPARE(m_ui->statusBar()->systemTray()->clock()->dateFormat(), QStringLiteral("M/d/yy"));
        QCOMPARE(settings->dateField()->format(), QStringLiteral("M/d/yy"));
    }

    // The style pick list has a title, as every dialog does.
    void stylePickHasATitle()
    {
        install({});
        SystemSettingsScreen* settings = form();
        QVERIFY(settings->showScreen());
        settings->styleField()->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(settings->styleField()->hasFocus());
        QString title;
        m_ui->runNested([&] { m_ui->press(Qt::Key_Return); return 0; }, [&] {
            // The wait covers the time between the key press and the dialog appearing. The title
            // is copied out and compared later, because a failed check in here would leave this
            // function alone and the dialog open.
            QTRY_VERIFY(m_ui->topDialog());
            title = m_ui->topDialog()->title();
            m_ui->render(QStringLiteral("choose-style"));
            m_ui->press(Qt::Key_Escape);
        });
        QVERIFY(!m_ui->watchdogFired());
        QCOMPARE(title, QStringLiteral("Choose Style"));
    }

    // The time shown follows the clock, as the status bar's does: at the
    // clock's minute while shown, and when shown again later; following it
    // sets nothing on the applet.
    void timeFollowsTheClock()
    {
        install({});
        SystemSettingsScreen* settings = form();
        Corvane::AbstractApplet* system = systemApplet();
        QVERIFY(settings->showScreen());
        // The applet's record of clock settings is kept for the last comparison: if following the
        // clock ever set it, the list would have grown.
        const QStringList calls = system->property("clockCalls").toStringList();
        QVERIFY(QMetaObject::invokeMethod(system, "moveClock", Q_ARG(QTime, QTime(9, 41, 30))));
        // The status bar's clock is refreshed by hand, so the case need not wait for a real minute
        // to pass. The form is expected to have followed by the time the call returns; the 30
        // seconds are dropped from the comparison.
        QVERIFY(QMetaObject::invokeMethod(m_ui->statusBar()->systemTray()->clock(), "refresh"));
        QCOMPARE(settings->timeField()->time().toString(QStringLiteral("hh:mm")), QStringLiteral("09:41"));

        m_ui->controller()->showHome();
        // The clock moves while the form is hidden and nothing is refreshed, so showing the form
        // again must itself bring the time up to date.
        QVERIFY(QMetaObject::invokeMethod(system, "moveClock", Q_ARG(QTime, QTime(10, 2))));
        QVERIFY(settings->showScreen());
        QCOMPARE(settings->timeField()->time().toString(QStringLiteral("hh:mm")), QStringLiteral("10:02"));
        QCOMPARE(system->property("clockCalls").toStringList(), calls);
        m_ui->render(QStringLiteral("settings-time-followed"));
    }

    void dateWithoutEcho()
    {
        install({});
        SystemSettingsScreen* settings = form();
        QVERIFY(settings->showScreen());
        Tessary::DateView* field = settings->dateField();
        QSignalSpy fieldChanges(field, SIGNAL(dateChanged(QDate)));
        // Setting the date once gives one call to the applet and one change signal. A second
        // signal would mean that the applet's answer had been written back into the field.
        field->setDate(QDate(2024, 3, 5));
        QCOMPARE(systemApplet()->property("clockCalls").toStringList(), QStringList{"date 2024-03-05"});
        // The applet's answer does not come back into the field.
        QCOMPARE(fieldChanges.count(), 1);

        // The focus is moved away first, so that the last check of this block shows that a date
        // changed elsewhere brings it to the date field.
        settings->companyField()->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(settings->companyField()->hasFocus());
        QVERIFY(QMetaObject::invokeMethod(systemApplet(), "changeDateElsewhere", Q_ARG(QDate, QDate(2030, 1, 2))));
        QCOMPARE(field->date(), QDate(2030, 1, 2));
        // The list still has its single entry: a date that came from the applet is shown but not
        // sent back to it.
        QCOMPARE(systemApplet()->property("clockCalls").toStringList(), QStringList{"date 2024-03-05"});
        QTRY_VERIFY(field->isAncestorOf(QApplication::focusWidget()) || field->hasFocus());

        settings->timeField()->setTime(QTime(14, 7));
        QCOMPARE(systemApplet()->property("clockCalls").toStringList(), (QStringList{"date 2024-03-05", "time 14:07:00"}));
    }

    // A change the clock refuses is said with its reason, and the field
    // goes back to the clock as it is.
    void refusedClockChangeGoesBack_data()
    {
        QTest::addColumn<bool>("date");
        QTest::newRow("date") << true;
        QTest::newRow("time") << false;
    }

    void refusedClockChangeGoesBack()
    {
        QFETCH(bool, date);
        install({});
        SystemSettingsScreen* settings = form();
        QVERIFY(settings->showScreen());
        Corvane::AbstractApplet* system = systemApplet();
        // The clock is put at a known time, so that the time field has a value to return to that
        // differs from the 14:07 tried below.
        QVERIFY(QMetaObject::invokeMethod(system, "moveClock", Q_ARG(QTime, QTime(9, 41))));
        QVERIFY(QMetaObject::invokeMethod(system, "refuseClock",
                                          Q_ARG(QString, QStringLiteral("/bin/date exited with status 1"))));
        const QDate today = settings->dateField()->date();
        // Forty days on is certain to be another date, so the field really changes and the applet
        // is asked.
        if (date)
            settings->dateField()->setDate(today.addDays(40));
        else
            settings->timeField()->setTime(QTime(14, 7));
        // One call in all: the attempt itself. Putting the field back to the old value must not be
        // sent to the clock as a second change.
        QCOMPARE(system->property("clockCalls").toStringList().size(), 1);
        QCOMPARE(settings->dateField()->date(), today);
        QCOMPARE(settings->timeField()->time().toString(QStringLiteral("hh:mm")), QStringLiteral("09:41"));
        // The notice has a heading that names the field and, on a new line, the reason given to
        // refuseClock() unchanged.
        const QString said = (date ? QStringLiteral("Failed To Set The Date") : QStringLiteral("Failed To Set The Time"))
                             + QStringLiteral("\n/bin/date exited with status 1");
        Corvane::NotificationShade* shade = m_ui->controller()->notificationShade();
        QTRY_VERIFY(shade->newestPanel() && shade->newestPanel()->text() == said);
        // Working again, the field's change stays.
        QVERIFY(QMetaObject::invokeMethod(system, "refuseClock", Q_ARG(QString, QString())));
        settings->timeField()->setTime(QTime(14, 7));
        QCOMPARE(settings->timeField()->time().toString(QStringLiteral("hh:mm")), QStringLiteral("14:07"));
    }

    void calendarImage()
    {
        install({});
        SystemSettingsScreen* settings = form();
        QVERIFY(settings->showScreen());
        Tessary::DateView* field = settings->dateField();
        // A fixed date keeps the calendar's picture the same on whatever day the test runs.
        field->setDate(QDate(2011, 3, 5));
        QString title;
        QImage image;
        // The key goes straight to a widget, so the proxy that really takes the field's focus is
        // addressed where there is one.
        m_ui->runNested([&] { QTest::keyClick(field->focusProxy() ? field->focusProxy() : field, Qt::Key_Return); return 0; },
                        [&] {
                            QVERIFY(field->editor()->dialog());
                            // The title the user reads: the calendar takes the whole screen.
                            title = m_ui->titleBar()->isVisible() ? m_ui->titleBar()->text() : QString();
                            image = Corvane::Test::renderImage(m_ui->window(), QStringLiteral("set-system-date"));
                            // F2 presses the calendar's second soft key, which must close it; if
                            // it did not, the watchdog check below would fail.
                            m_ui->press(Qt::Key_F2);
                        });
        QVERIFY(!m_ui->watchdogFired());
        QCOMPARE(title, QStringLiteral("Set System Date"));
        QVERIFY(!image.isNull());
    }

    // The jog wheel moves the focus on from the date and the time field as
    // from every other field: the wheel's event goes to the focus widget,
    // the line edit that shows the field's text.
    void wheelLeavesDateAndTime_data()
    {
        QTest::addColumn<bool>("date");
        QTest::newRow("date") << true;
        QTest::newRow("time") << false;
    }

    void wheelLeavesDateAndTime()
    {
        QFETCH(bool, date);
        install({});
        SystemSettingsScreen* settings = form();
        QVERIFY(settings->showScreen());
        QWidget* field = date ? static_cast<QWidget*>(settings->dateField()) : settings->timeField();
        Corvane::Navigator* navigator = settings->navigator();
        QVERIFY(navigator);
        // The navigator may list either the field or the inner widget that takes the focus for it,
        // so both are accepted.
        QTRY_VERIFY(navigator->widgets().contains(field) || navigator->widgets().contains(field->focusProxy()));
        // Qt counts 120 for one notch of a wheel, so this is one notch each way. The focus is set
        // back on the field before each turn, because the turn before moved it away.
        for (int delta : {120, -120}) {
            field->setFocus(Qt::OtherFocusReason);
            QTRY_VERIFY(field->hasFocus());
            UiHarness::turnWheel(QApplication::focusWidget(), delta);
            QVERIFY2(!field->hasFocus(), qPrintable(QStringLiteral("wheel %1 left the focus on %2")
                                                        .arg(delta)
                                                        .arg(QApplication::focusWidget()->metaObject()->className())));
        }
    }

    void brightnessOnTheDisplay()
    {
        // The display is reached over the simulated bus, so without it there is nothing to check.
        if (!m_busStarted)
            QSKIP(qPrintable(m_bus.error()));
        install({});
        SystemSettingsScreen* settings = form();
        Tessary::Slider* slider = settings->brightnessField();

        // No display before the platform installs: the slider keeps its value.
        QVERIFY(settings->showScreen());
        slider->setValue(60);
        // The slot is called directly instead of waiting for the form's own delay. With no display
        // it must leave the slider at 60 and send nothing over the bus.
        QVERIFY(QMetaObject::invokeMethod(settings, "finishCommitingBrightness"));
        QVERIFY(QMetaObject::invokeMethod(settings, "updateBrightness"));
        QCOMPARE(slider->value(), 60);
        QCOMPARE(m_bus.calls().filter(QStringLiteral("brightness")), QStringList());

        DisplayPlatform platform;
        platform.install();
        QVERIFY(platform.display());
        // The platform is a local object, so the application must be told to forget it before this
        // case returns, as the last line does.
        UiHarness::application()->setPlatform(&platform);
        platform.display()->setBrightness(0.456f);
        QVERIFY(QMetaObject::invokeMethod(settings, "updateBrightness"));
        // The brightness runs from 0 to 1 and the slider shows whole percent, cut off and not
        // rounded: 0.456 is 45.6 percent and gives 45.
        QCOMPARE(slider->value(), 45);
        // The read-out beside the slider follows the display's brightness
        // as the slider does (the render holds every read-out to its control).
        platform.display()->setBrightness(0.8f);
        QVERIFY(QMetaObject::invokeMethod(settings, "updateBrightness"));
        QCOMPARE(slider->value(), 80);
        m_ui->render(QStringLiteral("issue112-after/system-settings"));
        auto* readOut = settings->findChild<QLabel*>(QStringLiteral("brightnessValue"));
        QVERIFY(readOut);
        QCOMPARE(readOut->text(), QStringLiteral("80 %"));

        // The calls made so far include the brightness set by the case itself. They are dropped so
        // that the count below covers the slider's moves alone.
        m_bus.clearCalls();
        slider->setValue(46);
        slider->setValue(47);
        slider->setValue(49);
        // Three quick moves end in one call on the bus. The brightness compared next shows that it
        // carried the last value, 49, and not the first.
        QTRY_COMPARE(m_bus.calls().filter(QStringLiteral("Set brightness")).size(), 1);
        // The value is a float, so it is compared within a small margin.
        QVERIFY(qAbs(platform.display()->brightness() - 0.49f) < 1e-6f);
        UiHarness::application()->setPlatform(nullptr);
    }

    void leavingSaves()
    {
        install({});
        SystemSettingsScreen* settings = form();
        QVERIFY(settings->showScreen());
        settings->companyField()->setText(QStringLiteral("Vexo Labs"));
        // Setting the text from code does not end an edit as leaving the field does, so the signal
        // is sent by hand. The applet takes the new name on it.
        QVERIFY(QMetaObject::invokeMethod(settings->companyField(), "editingFinished"));
        QCOMPARE(systemApplet()->company(), QStringLiteral("Vexo Labs"));
        QFile file(appletFolder() + QStringLiteral("/system.settings"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The applet already has the name, but the file must not: storing it is left until the
        // user leaves the form.
        QVERIFY(!file.readAll().contains("Vexo Labs"));
        // The same QFile is opened again below, and open() fails on a file already open. For that
        // reason the retry also closes it after a try that did not find the name.
        file.close();
        m_ui->press(Qt::Key_F12);
        QCOMPARE(m_ui->stackPaths().last(), QStringLiteral("/system/mainmenu"));
        // The settings file is written once the event loop turns.
        QTRY_VERIFY(file.open(QIODevice::ReadOnly) && file.readAll().contains("Vexo Labs") ? true : (file.close(), false));
    }

    // Leaving the form with nothing changed writes nothing: the settings
    // file stays the same file with the same time and bytes, and a settings
    // folder that takes no new file (read-only storage) tells no failure.
    // A change is still written.
    void leavingUnchangedWritesNothing()
    {
        install({});
        SystemSettingsScreen* settings = form();
        const QString path = appletFolder() + QStringLiteral("/system.settings");
        // One visit is showing the form and going home with F12. It returns a bool so that each
        // use can be verified where it stands and fail with its own line.
        auto visit = [&] {
            if (!settings->showScreen())
                return false;
            m_ui->press(Qt::Key_F12);
            return m_ui->stackPaths().last() == QLatin1String("/system/mainmenu");
        };
        // The first visit writes what the applet keeps beyond the fixture's
        // keys.
        QVERIFY(visit());
        QCOMPARE(systemApplet()->settingsSaveFailure(), QString());
        // The state is taken after the first visit, so that the comparison is not upset by the
        // keys which that visit adds.
        const Corvane::Test::FileState before = Corvane::Test::FileState::of(path);
        QVERIFY(before.exists);
        {
            // The folder is read-only for this block. A visit that tried to write would report a
            // failure here, even if the file's contents ended up the same.
            Corvane::Test::ReadOnlyFolder readOnly(appletFolder());
            if (!readOnly.isActive())
                QSKIP("this file system cannot make a folder read-only");
            QVERIFY(visit());
            QCOMPARE(systemApplet()->settingsSaveFailure(), QString());
        }
        // A further visit with the folder writable again shows that the form does not write when
        // it could, either.
        QVERIFY(visit());
        const Corvane::Test::FileState after = Corvane::Test::FileState::of(path);
        QVERIFY2(after == before, qPrintable(after.describe() + QStringLiteral(", was ") + before.describe()));

        QVERIFY(settings->showScreen());
        settings->companyField()->setText(QStringLiteral("Vexo Labs"));
        QVERIFY(QMetaObject::invokeMethod(settings->companyField(), "editingFinished"));
        m_ui->press(Qt::Key_F12);
        QVERIFY(Corvane::Test::FileState::of(path).bytes.contains("company=Vexo Labs"));
    }

    // The box that tells of a failed save when the form is left has Okay
    // alone: Return and Escape answer it too, and go no further. The popup
    // is framed as the program frames it; the keys go, as the keyboard
    // sends them, to the window that has the system's focus.
    void saveFailureBoxAnsweredByKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("result");
        // Both keys close the box, but with different results, so the table checks that each key
        // is told apart and not just that the box goes away.
        QTest::newRow("Return") << int(Qt::Key_Return) << int(Corvane::AbstractDialog::Accepted);
        QTest::newRow("Escape") << int(Qt::Key_Escape) << int(Corvane::AbstractDialog::Canceled);
    }

    void saveFailureBoxAnsweredByKeys()
    {
        QFETCH(int, key);
        QFETCH(int, result);
        install({});
        // The form is left for the file manager, whose title the box shows.
        QVERIFY(screen(QStringLiteral("/system/fileManager"))->showScreen());
        SystemSettingsScreen* settings = form();
        QVERIFY(settings->showScreen());
        settings->companyField()->setText(QStringLiteral("Vexo Labs"));
        QVERIFY(QMetaObject::invokeMethod(settings->companyField(), "editingFinished"));
        // The folder is closed after the edit and before the form is left, so the failure comes
        // from the save on leaving. It stays read-only until the case ends.
        Corvane::Test::ReadOnlyFolder readOnly(appletFolder());
        if (!readOnly.isActive())
            QSKIP("this file system cannot make a folder read-only");
        Tessary::TessaryDecoration decoration;
        Tessary::DecorationFramer framer(&decoration);
        QString message;
        // The start value -2 remains if no box was ever finished, and -3 is what the case itself
        // passes when the focus did not settle, so a failed comparison tells the two apart.
        int answer = -2;
        bool answered = false;
        bool settled = false;
        QWindow* focused = nullptr;
        const auto look = [&](Corvane::AbstractDialog* box) {
            if (auto* shown = qobject_cast<Tessary::MessageBox*>(box))
                message = shown->messageWidget()->text();
            // The result is taken from the box's own signal, since the box is opened by the form
            // and its return value does not come to this case.
            connect(box, &Corvane::AbstractDialog::finished, this, [&](int code) { answer = code; });
            answered = true;
            QTRY_VERIFY(framer.frameOf(box) && framer.frameOf(box)->isVisible());
            m_ui->render(QStringLiteral("settings-save-failure"));
            // Shown and framed, the box keeps the system's focus, also when
            // the main window is activated then (as when the screen below
            // it is shown).
            settled = QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == box->windowHandle(); });
            if (settled) {
                // The watch is in place before the main window is activated. The wait that follows
                // makes sure the activation really arrived; without it, the focus check could pass
                // before anything had tried to take the focus away.
                ActivationWatch main(m_ui->window());
                QApplication::setActiveWindow(m_ui->window());
                QTRY_VERIFY(main.activations > 0);
                settled = QTest::qWaitFor([&] {
                    return QGuiApplication::focusWindow() == box->windowHandle() && box->isActiveWindow();
                });
            }
            // Without the focus the key would go to another window and the box would stay open. It
            // is finished here instead, and the window that had the focus is kept for the failure
            // message.
            if (!settled) {
                focused = QGuiApplication::focusWindow();
                box->finish(-3);
                return;
            }
            // The key goes to the box's window and not to a widget in it, so it takes the same way
            // inside as a key from the keyboard.
            QTest::keyClick(box->windowHandle(), Qt::Key(key));
        };
        const QList<UiHarness::DialogStep> steps{{QString(), look}};
        const int waited = m_ui->answerDialogs(
            [&] {
                // Escape leaves the form for the file manager below it. The function then has to
                // wait, up to a minute, until the box has come and has been answered; a 1 in the
                // result means that it never was.
                m_ui->press(Qt::Key_Escape);
                // The box comes once the screen has been left.
                return QTest::qWaitFor([&] { return answered && !m_ui->topDialog(); }, 60000) ? 0 : 1;
            },
            steps);
        QVERIFY(!m_ui->watchdogFired());
        QCOMPARE(waited, 0);
        QVERIFY2(settled, focused ? qPrintable(QStringLiteral("the focus stays with ") + focused->objectName())
                                  : "no window has the focus");
        QVERIFY2(message.startsWith(QStringLiteral("Failed To Save Settings")), qPrintable(message));
        QCOMPARE(answer, result);
        // Shows that the key went no further than the box: a key passed on to the screen below
        // could have opened or left something there.
        QCOMPARE(m_ui->stackPaths().last(), QStringLiteral("/system/fileManager"));
    }

    // A field's editor opening over the form does not leave it: nothing is
    // written until the user leaves the screen.
    void anEditorOverTheFormDoesNotSave()
    {
        install({});
        SystemSettingsScreen* settings = form();
        QVERIFY(settings->showScreen());
        settings->companyField()->setText(QStringLiteral("Vexo Labs"));
        QVERIFY(QMetaObject::invokeMethod(settings->companyField(), "editingFinished"));
        // Each call opens the file anew, so it reads what is stored at that moment.
        auto written = [this] {
            QFile file(appletFolder() + QStringLiteral("/system.settings"));
            return file.open(QIODevice::ReadOnly) && file.readAll().contains("Vexo Labs");
        };
        QVERIFY(!written());
        settings->distanceUnitsField()->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(settings->distanceUnitsField()->hasFocus());
        // Starts as true so that the check below also fails if the function meant to look at the
        // file never ran.
        bool writtenUnder = true;
        m_ui->runNested([&] { m_ui->press(Qt::Key_Return); return 0; }, [&] {
            QTRY_VERIFY(m_ui->topDialog());
            writtenUnder = written();
            m_ui->press(Qt::Key_Escape);
        });
        QVERIFY(!m_ui->watchdogFired());
        QVERIFY2(!writtenUnder, "written when the editor opened");
        // Closing the editor with Escape brings the form back, which is not leaving it either, so
        // the file must still be without the name.
        QVERIFY(!written());
        m_ui->press(Qt::Key_F12);
        QCOMPARE(m_ui->stackPaths().last(), QStringLiteral("/system/mainmenu"));
        QVERIFY(written());
    }

    // The settings menu.

    void settingsMenu()
    {
        install({"alpha", "beta"});
        SystemSettingsScreen* settings = form();
        QCOMPARE(switcherTexts(settings->actions(AbstractScreen::SoftKeyTable)->column(0)),
                 (QStringList{"alpha Settings", "beta Settings"}));
        AbstractScreen* alphaSettings = screen(QStringLiteral("/alpha/settings"));
        // The link runs both ways: the form has a key to alpha's settings, and alpha's settings
        // screen has the form's own switcher.
        QVERIFY(alphaSettings->actions(AbstractScreen::SoftKeyTable)->contains(settings->switcher()));
        QCOMPARE(settings->switcher()->text(), QStringLiteral("System Settings"));
        QVERIFY(settings->showScreen());
        // The switchers take the first two soft keys as shown to the user, in the applets' order.
        QCOMPARE(m_ui->softKeys().mid(0, 2), (QStringList{"alpha Settings", "beta Settings"}));

        Corvane::AbstractApplet* beta = UiHarness::applet(QStringLiteral("beta"));
        QVERIFY(UiHarness::application()->uninstallApplet(beta));
        // The key of an uninstalled applet goes at once, and after the applet is installed again
        // it returns to its old place behind alpha.
        QCOMPARE(switcherTexts(settings->actions(AbstractScreen::SoftKeyTable)->column(0)),
                 QStringList{"alpha Settings"});
        QVERIFY(UiHarness::application()->installApplet(beta));
        QCOMPARE(switcherTexts(settings->actions(AbstractScreen::SoftKeyTable)->column(0)),
                 (QStringList{"alpha Settings", "beta Settings"}));
    }

    void images()
    {
        install({"alpha", "beta"});
        const QStringList shown = m_ui->renderScreens();
        QVERIFY(shown.contains(QStringLiteral("/system/mainmenu")));
        QVERIFY(shown.contains(QStringLiteral("/system/settings")));
        GridMenu* grid = home()->grid();
        QCOMPARE(grid->count(), 3);
        // Three buttons give 2 columns and so 2 rows, with the second row half empty.
        QCOMPARE(grid->rowCount(), 2);
        QCOMPARE(grid->columnCount(), 2);
        // The buttons share the screen: side by side in the first row.
        QVERIFY(home()->showScreen());
        // Positions are set when the layout runs, so pending events are handled before any
        // coordinate is read.
        QCoreApplication::processEvents();
        QCOMPARE(grid->button(0)->y(), grid->button(1)->y());
        QVERIFY(grid->button(0)->x() < grid->button(1)->x());
        QVERIFY(grid->button(2)->y() > grid->button(0)->y());
        QVERIFY(!m_ui->render(QStringLiteral("home")).isNull());
    }
};

TESSARY_UI_TEST_MAIN(TestSystemScreens)

#include "tst_systemscreens.moc"
