/*
 * Sets up the system applet's screens under one root and keeps the home menu's buttons in step
 * with the whole screen tree. The root makes the model and passes itself as parent to its
 * children, so that they can share it. The home menu stores no list of screens: a button's
 * switcher is the link to its screen, and lookups, duplicate checks and sorting go through
 * screenForButton. Its setup connects to the tree's installed and uninstalled signals, then walks
 * the tree for the screens already there.
 */
#include "tessary/plugins/systemapplet/SystemScreens.h"

#include "tessary/lib/ui/StatusBar.h"
#include "tessary/plugins/systemapplet/FileManagerScreen.h"
#include "tessary/plugins/systemapplet/SystemAppletModel.h"
#include "tessary/plugins/systemapplet/SystemSettingsScreen.h"

#include "corvane/lib/applet/system/DateTimeFormatList.h"
#include "corvane/lib/core/navigator/Navigator.h"
#include "corvane/lib/ui/screen/ScreenSwitcher.h"
#include "corvane/lib/ui/widget/gridmenu/GridMenu.h"
#include "corvane/lib/ui/widget/gridmenu/MainMenuButton.h"

#include <QGridLayout>
#include <QIcon>

namespace Tessary {

namespace {

QStringList textList(const Corvane::Settings& settings, const QString& key)
{
    const QVariant value = settings.value(key);
    return value.isValid() ? value.toStringList() : QStringList();
}

} // namespace

// Base.

SystemScreen::SystemScreen(const QString& name, Corvane::AbstractApplet* applet, const Corvane::Settings& settings,
                           int roles)
    : Screen(name, applet, settings, roles), m_model(new SystemAppletModel(this))
{
}

// The parent must not be null: its model is read here, and no second one is made.
SystemScreen::SystemScreen(const QString& name, SystemScreen* parent, int roles)
    : Screen(name, parent, roles), m_model(parent->model())
{
}

SystemScreen::~SystemScreen() = default;

Corvane::CorvaneSystemApplet* SystemScreen::applet() const
{
    // The qualified call reaches the base class; an unqualified one would call this override again
    // without end.
    return qobject_cast<Corvane::CorvaneSystemApplet*>(Screen::applet());
}

// Root.

SystemRootScreen::SystemRootScreen(Corvane::AbstractApplet* applet, const Corvane::Settings& uiSettings)
    : SystemScreen(applet->name(), applet, uiSettings, AppletRootRole)
    , m_mainScreen(new SystemMainScreen(QStringLiteral("mainmenu"), this))
    , m_fileManagerScreen(new SystemFileManagerScreen(QStringLiteral("fileManager"), this))
    , m_settingsScreen(new SystemSettingsScreen(QStringLiteral("settings"), this))
{
}

SystemRootScreen::~SystemRootScreen() = default;

void SystemRootScreen::setup()
{
    addRelated(SettingsRole, m_settingsScreen);
    m_mainScreen->addRelated(SettingsRole, m_settingsScreen);
    m_settingsScreen->setIcon(QIcon::fromTheme(QStringLiteral("applets-system-settings"), QIcon()));
    model()->setApplet(applet());
    model()->dateFormatList()->setFormats(textList(settings(), QStringLiteral("date/formats")));
    model()->timeFormatList()->setFormats(textList(settings(), QStringLiteral("time/formats")));
    setDefaultHardKey(2, m_fileManagerScreen, SLOT(showScreen()));
    Corvane::CorvaneSystemApplet* system = applet();
    StatusBar* bar = statusBar();
    if (system && bar) {
        Clock* clock = bar->systemTray()->clock();
        // Unique connections let setup run again without the clock refreshing twice for one
        // signal.
        connect(system, SIGNAL(dateChanged(QDate)), clock, SLOT(refresh()), Qt::UniqueConnection);
        connect(system, SIGNAL(timeChanged(QTime)), clock, SLOT(refresh()), Qt::UniqueConnection);
    }
}

// Home menu.

SystemMainScreen::SystemMainScreen(const QString& name, SystemScreen* parent)
    : SystemScreen(name, parent, HomeRole), m_grid(new Corvane::GridMenu(this))
{
    m_grid->setObjectName(QStringLiteral("mainMenu"));
}

SystemMainScreen::~SystemMainScreen() = default;

void SystemMainScreen::setup()
{
    setTitleVisible(false);
    setMenuBarVisible(false);
    // A widget takes one layout, so a second setup keeps the grid it already has.
    if (!layout()) {
        auto* grid = new QGridLayout(this);
        grid->addWidget(m_grid, 0, 0);
    }
    Corvane::AbstractScreen* top = root();
    connect(top, SIGNAL(installed(QString)), this, SLOT(insert(QString)), Qt::UniqueConnection);
    connect(top, SIGNAL(uninstalled(QString)), this, SLOT(remove(QString)), Qt::UniqueConnection);
    if (Corvane::Navigator* focus = navigator()) {
        focus->setRootWidget(m_grid);
        focus->assignFinders(0, 0, 3, 3);
        // An arrow at the grid's edge stays on the button it is on: a wrap
        // to the far side would make a blind Return open another applet.
        focus->setEdgeBehaviors(Corvane::Navigator::Stay, Corvane::Navigator::Stay, Corvane::Navigator::Stay,
                                Corvane::Navigator::Stay);
    }
    // The signals cover only screens installed from now on; those already in the tree are picked
    // up here.
    rebuild();
}

void SystemMainScreen::activate()
{
    m_grid->setFocus(Qt::OtherFocusReason);
}

void SystemMainScreen::clear()
{
    m_grid->clear();
}

void SystemMainScreen::addButton(Corvane::AbstractScreen* screen)
{
    auto* button = new Corvane::MainMenuButton(m_grid);
    // The switcher goes with its button.
    button->setAction(new Corvane::ScreenSwitcher(screen, button));
    m_grid->append(button);
}

void SystemMainScreen::insert(const QString& path)
{
    Corvane::AbstractScreen* screen = screenAt(path);
    // A path that leads to no screen, a screen without MainRole and one that already has a button
    // are all passed over, so a repeated signal adds nothing.
    if (!screen || !screen->hasRole(MainRole) || buttonForScreen(screen))
        return;
    addButton(screen);
    sortMenu();
}

void SystemMainScreen::remove(const QString& path)
{
    if (Corvane::MainMenuButton* button = buttonForScreen(screenAt(path)))
        m_grid->remove(button);
    // A screen deleted without being uninstalled leaves a switcher of nothing.
    for (int i = m_grid->count() - 1; i >= 0; --i) {
        // Counting down keeps the indexes still to be visited valid when a button goes.
        if (!screenForButton(m_grid->button(i)))
            m_grid->remove(i);
    }
}

void SystemMainScreen::rebuild()
{
    clear();
    addMenuButtonsRecursively(root());
    sortMenu();
}

Corvane::MainMenuButton* SystemMainScreen::buttonForScreen(Corvane::AbstractScreen* screen) const
{
    if (!screen)
        return nullptr;
    for (int i = 0; i < m_grid->count(); ++i) {
        if (screenForButton(m_grid->button(i)) == screen)
            return m_grid->button(i);
    }
    return nullptr;
}

Corvane::AbstractScreen* SystemMainScreen::screenForButton(Corvane::MainMenuButton* button)
{
    // A null button, or one whose action is not a ScreenSwitcher, gives null.
    auto* switcher = button ? qobject_cast<Corvane::ScreenSwitcher*>(button->action()) : nullptr;
    return switcher ? switcher->screen() : nullptr;
}

// Walks depth first and goes below every child, even one without MainRole, since main screens may
// lie deeper. The screen passed in gets no button itself; rebuild passes the root.
void SystemMainScreen::addMenuButtonsRecursively(Corvane::AbstractScreen* screen)
{
    const QList<Corvane::AbstractScreen*> children = screen->childScreens();
    for (Corvane::AbstractScreen* child : children) {
        if (child->hasRole(MainRole) && !buttonForScreen(child))
            addButton(child);
        addMenuButtonsRecursively(child);
    }
}

void SystemMainScreen::sortMenu()
{
    const int focused = m_grid->indexOf(m_grid->focusedButton());
    quickSort(0, m_grid->count());
    if (focused >= 0)
        m_grid->setFocusedButton(m_grid->button(focused));
}

// Sorts the buttons low to high by their screens; high may be one past the
// last button, whose null screen orders after all and never moves.
void SystemMainScreen::quickSort(int low, int high)
{
    // Each pass partitions the range, recurses into the lower part and loops on the upper one.
    // With buttons B, A and the empty place at 2, quickSort(0, 2) takes A at index 1 as pivot; j
    // steps from 2 to 1, the swap gives A, B, and the next pass handles 1 to 2 and ends with i at
    // 2.
    for (;;) {
        // The pivot is kept as a screen, not an index, because the swaps below may move its
        // button. The midpoint rounds down, so while low is less than high it is never the place
        // at high.
        Corvane::AbstractScreen* pivot = screenForButton(m_grid->button((low + high) / 2));
        int i = low;
        int j = high;
        while (i <= j) {
            while (screenOrdering(screenForButton(m_grid->button(i)), pivot) < 0 && i < high)
                ++i;
            while (screenOrdering(screenForButton(m_grid->button(j)), pivot) > 0 && j > low)
                --j;
            if (i <= j) {
                m_grid->swap(i, j);
                ++i;
                --j;
            }
        }
        if (low < j)
            quickSort(low, j);
        if (i >= high)
            return;
        low = i;
    }
}

} // namespace Tessary
