/*
 * Keeps a screen's wishes for the shared bars and passes them on while the screen is active. The
 * setters store first and then go through activeMenuBar() or an isActivated() test, so an inactive
 * screen does not disturb the bars of the one shown. Messages, default hard keys and bindings need
 * just a controller, active or not. The screen's own hard keys go into its table even without one.
 * The free function at the end orders screens for sorted lists.
 */
#include "tessary/lib/ui/Screen.h"

#include "tessary/lib/ui/HardKeyController.h"
#include "tessary/lib/ui/StatusBar.h"

#include "corvane/lib/applet/AbstractApplet.h"
#include "corvane/lib/core/navigator/Navigator.h"
#include "corvane/lib/core/navigator/NavigatorFactory.h"
#include "corvane/lib/ui/ActionTable.h"

#include <QAction>
#include <QEvent>
#include <QLabel>

namespace Tessary {

Screen::Screen(const QString& name, const Corvane::Settings& settings)
    : AbstractScreen(name, settings)
{
    initiliaze();
}

Screen::Screen(const QString& name, Corvane::AbstractApplet* applet, const Corvane::Settings& settings, int roles)
    : AbstractScreen(name, applet, settings, roles)
{
    initiliaze();
}

Screen::Screen(const QString& name, Corvane::AbstractScreen* parent, int roles)
    : AbstractScreen(name, parent, roles)
{
    initiliaze();
}

Screen::~Screen() = default;

void Screen::initiliaze()
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
}

UiController* Screen::controller() const
{
    // The cast is unchecked: the screen must run under a UiController. A null controller stays
    // null.
    return static_cast<UiController*>(AbstractScreen::controller());
}

Corvane::MenuBar* Screen::activeMenuBar() const
{
    // The gate for the menu bar calls below. An activated screen is taken to have a controller,
    // which is not tested here; the bar itself may be null, so callers test the result.
    return isActivated() ? controller()->menuBar() : nullptr;
}

void Screen::setTitle(const QString& title)
{
    AbstractScreen::setTitle(title);
    if (isActivated() && controller()->titleBar())
        controller()->titleBar()->setText(title);
}

void Screen::setMenuBarVisible(bool visible)
{
    m_menuBarVisible = visible;
    if (Corvane::MenuBar* bar = activeMenuBar())
        bar->setVisible(visible);
}

void Screen::setTitleVisible(bool visible)
{
    m_titleVisible = visible;
    if (isActivated() && controller()->titleBar())
        controller()->titleBar()->setVisible(visible);
}

void Screen::setStatusBarVisible(bool visible)
{
    m_statusBarVisible = visible;
    if (isActivated() && controller()->statusBar())
        controller()->statusBar()->setVisible(visible);
}

void Screen::setMenuBarEnabled(bool enabled)
{
    m_menuBarEnabled = enabled;
    if (Corvane::MenuBar* bar = activeMenuBar())
        bar->setEnabled(enabled);
}

void Screen::setMenuBarDisplayMode(Corvane::MenuBar::DisplayMode mode)
{
    m_menuBarDisplayMode = mode;
    if (Corvane::MenuBar* bar = activeMenuBar())
        bar->setDisplayMode(mode);
}

bool Screen::isMenuBarVisible() const
{
    return m_menuBarVisible && isVisible() && controller() && controller()->menuBar()
        && controller()->menuBar()->isVisible();
}

bool Screen::isTitleVisible() const
{
    return m_titleVisible && isVisible() && controller() && controller()->titleBar()
        && controller()->titleBar()->isVisible();
}

bool Screen::isStatusBarVisible() const
{
    return m_statusBarVisible && isVisible() && controller() && controller()->statusBar()
        && controller()->statusBar()->isVisible();
}

bool Screen::isMenuBarEnabled() const
{
    Corvane::MenuBar* bar = activeMenuBar();
    return m_menuBarEnabled && bar && bar->isEnabled();
}

Corvane::ActionTable* Screen::menuItems() const
{
    Corvane::MenuBar* bar = activeMenuBar();
    return bar ? bar->items() : nullptr;
}

int Screen::currentMenuPage() const
{
    // Unlike menuItems(), this does not ask whether the screen is active: it gives the page of the
    // shared bar whichever screen is shown, and 0 without a bar.
    Corvane::MenuBar* bar = controller() ? controller()->menuBar() : nullptr;
    return bar ? bar->currentPage() : 0;
}

void Screen::setMenuItems(Corvane::ActionTable* table)
{
    if (Corvane::MenuBar* bar = activeMenuBar())
        bar->setItems(table);
}

void Screen::setMenuItems(int role)
{
    // Tested before actions(role), so an inactive screen does not look up a table it could not
    // show.
    if (isActivated())
        setMenuItems(actions(role));
}

void Screen::pushMenuItems(Corvane::ActionTable* table)
{
    if (Corvane::MenuBar* bar = activeMenuBar())
        bar->pushItems(table);
}

void Screen::pushMenuItems(int role)
{
    if (isActivated())
        pushMenuItems(actions(role));
}

void Screen::popMenuItems()
{
    if (Corvane::MenuBar* bar = activeMenuBar())
        bar->popItems();
}

void Screen::showPrevious()
{
    // Without this test a screen in the background could send away the one shown.
    if (isActivated())
        controller()->showPrevious();
}

void Screen::scrollMenuForward()
{
    if (Corvane::MenuBar* bar = activeMenuBar())
        bar->scrollForward();
}

void Screen::scrollMenuBackward()
{
    if (Corvane::MenuBar* bar = activeMenuBar())
        bar->scrollBackward();
}

void Screen::scrollMenuToPage(int page)
{
    if (Corvane::MenuBar* bar = activeMenuBar())
        bar->scrollToPage(page);
}

StatusBar* Screen::statusBar() const
{
    return controller() ? controller()->statusBar() : nullptr;
}

void Screen::post(const QString& text, int category, int msecs, bool allowRepeat) const
{
    // No activation test: a screen in the background may post too. Without a controller the text
    // is dropped.
    if (controller())
        controller()->post(text, category, msecs, allowRepeat);
}

void Screen::postMessage(const QString& text, int msecs, bool allowRepeat) const
{
    if (controller())
        controller()->postMessage(text, msecs, allowRepeat);
}

void Screen::postWarning(const QString& text, int msecs, bool allowRepeat) const
{
    if (controller())
        controller()->postWarning(text, msecs, allowRepeat);
}

void Screen::postError(const QString& text, int msecs, bool allowRepeat) const
{
    if (controller())
        controller()->postError(text, msecs, allowRepeat);
}

void Screen::setHardKey(int key, QAction* action)
{
    if (key < 0)
        return;
    Corvane::ActionTable* table = actions(HardKeyTable);
    // The row is grown before the cell is replaced: the action for key 7 goes to row 7, column 0,
    // the cell the key is looked up in.
    table->grow(key, 0);
    table->replace(key, 0, action);
}

void Screen::setHardKey(int key, QObject* receiver, const char* member)
{
    if (!receiver || !member)
        return;
    // As a child of the screen the action goes with it at the latest.
    auto* action = new QAction(this);
    connect(action, SIGNAL(triggered()), receiver, member, Qt::UniqueConnection);
    setHardKey(key, action);
}

void Screen::clearHardKey(int key)
{
    if (key < 0)
        return;
    Corvane::ActionTable* table = actions(HardKeyTable);
    table->grow(key, 0);
    // The cell is emptied and the row stays, so the key falls back to its default. The other rows
    // keep their numbers and thus their keys.
    table->replace(key, 0, static_cast<QAction*>(nullptr));
}

void Screen::setDefaultHardKey(int key, QAction* action)
{
    if (controller())
        controller()->hardKeys()->setDefaultAction(key, action);
}

void Screen::setDefaultHardKey(int key, QObject* receiver, const char* member)
{
    if (!receiver || !member)
        return;
    // The default serves the whole program but its action is a child of this screen. The
    // controller holds it by a guarded pointer, so the default ends when the screen is destroyed.
    auto* action = new QAction(this);
    connect(action, SIGNAL(triggered()), receiver, member);
    setDefaultHardKey(key, action);
}

bool Screen::bindHardKey(int key, QAction* action)
{
    // The screen is the owner, so the binding holds while it is inactive and ends with it. A key
    // already bound, even to this screen, gives false.
    return controller() && controller()->hardKeys()->bindKey(key, this, action);
}

bool Screen::unbindHardKey(int key)
{
    return controller() && controller()->hardKeys()->unbindKey(key, this);
}

Corvane::Navigator* Screen::navigator()
{
    // A null result is not final: a call made before the controller or its factory exists leaves
    // the member null, and the next call tries again.
    if (!m_navigator && controller() && controller()->navigatorFactory())
        m_navigator = controller()->navigatorFactory()->create(this, this);
    return m_navigator;
}

void Screen::setup() {}
void Screen::teardown() {}

bool Screen::event(QEvent* event)
{
    return AbstractScreen::event(event);
}

void Screen::changeEvent(QEvent* event)
{
    AbstractScreen::changeEvent(event);
    if (event->type() != QEvent::EnabledChange)
        return;
    // Both must agree. With the wish true, disabling the screen disables the bar and enabling it
    // brings the bar back; with the wish false the bar stays disabled through both.
    if (Corvane::MenuBar* bar = activeMenuBar())
        bar->setEnabled(m_menuBarEnabled && isEnabled());
}

int screenOrdering(Corvane::AbstractScreen* a, Corvane::AbstractScreen* b)
{
    if (a == b)
        return 0;
    const auto indexOf = [](Corvane::AbstractScreen* screen) {
        return screen && screen->applet() ? screen->applet()->index() : -1;
    };
    // Two null screens were already found equal above, so here just one can be null, and it goes
    // last.
    if (!a)
        return 1;
    if (!b)
        return -1;
    // Screens of no (installed) applet come after the others, among
    // themselves by path.
    const int first = indexOf(a);
    const int second = indexOf(b);
    // Handles the case of exactly one negative index. With first = -1 and second = 3 the result is
    // 1, so a goes after b; the plain comparison below would put -1 in front.
    if ((first < 0) != (second < 0))
        return first < 0 ? 1 : -1;
    if (first != second)
        return first < second ? -1 : 1;
    // Reached with equal indexes, including -1 for both. Different screens with the same path
    // compare as 0.
    const QString pathA = a->path();
    const QString pathB = b->path();
    if (pathA < pathB)
        return -1;
    if (pathB < pathA)
        return 1;
    return 0;
}

} // namespace Tessary
