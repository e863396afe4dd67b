/*
 * Runs the applet UI inside one widget: it hangs the active screen or dialog in itself, fits it to
 * its size and sets the title, menu and status bars to what that screen or dialog asks for. A
 * screen's activation replaces the soft-key and hard-key actions, while a dialog's pushes its own
 * on top and its deactivation pops them. Function keys run from a shortcut through a signal mapper
 * to clickSoftKey() or clickHardKey(). Messages of all three kinds end in notify() and the shade.
 * The bars are handed in before setup(), which wires them up; teardown() undoes that wiring so
 * that setup() can run again.
 */
#include "tessary/lib/ui/UiController.h"

#include "tessary/lib/ui/Dialog.h"
#include "tessary/lib/ui/HardKeyController.h"
#include "tessary/lib/ui/Screen.h"
#include "tessary/lib/ui/StatusBar.h"
#include "tessary/lib/ui/keyboard/OnScreenKeyboardFactory.h"
#include "tessary/lib/ui/navigator/TessaryNavigatorFactory.h"

#include "corvane/lib/core/Log.h"
#include "corvane/lib/ui/AbstractEditor.h"
#include "corvane/lib/ui/EditorEventMapper.h"
#include "corvane/lib/ui/IndicatorBar.h"
#include "corvane/lib/ui/NotificationShade.h"
#include "corvane/lib/ui/widget/menubar/MenuBar.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QShortcut>
#include <QSignalMapper>

#include <utility>

namespace Tessary {

namespace UiControllerInternal {

MenuBarEventFilter::MenuBarEventFilter(QObject* softKeys, QObject* parent)
    : QObject(parent), m_softKeys(softKeys)
{
}

// While the watched widget is disabled, the mapper's signals are blocked, so the function keys
// mapped through it do nothing, just like the buttons on the bar. The widget already has its new
// state when EnabledChange arrives.
bool MenuBarEventFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::EnabledChange) {
        if (auto* widget = qobject_cast<QWidget*>(watched))
            m_softKeys->blockSignals(!widget->isEnabled());
    }
    // The event is only observed: the menu bar must still get it to redraw itself.
    return false;
}

} // namespace UiControllerInternal

namespace {

// Function keys F7 to F17 and the hard keys they press; 7 has none.
const struct
{
    Qt::Key key;
    int hardKey;
} hardKeyShortcuts[] = {
    {Qt::Key_F7, 0},  {Qt::Key_F8, 1},  {Qt::Key_F9, 2},   {Qt::Key_F10, 3},  {Qt::Key_F11, 4},  {Qt::Key_F12, 5},
    {Qt::Key_F13, 6}, {Qt::Key_F14, 8}, {Qt::Key_F15, 9},  {Qt::Key_F16, 10}, {Qt::Key_F17, 11},
};

Screen* productScreen(Corvane::AbstractScreen* screen)
{
    return qobject_cast<Screen*>(screen);
}

Dialog* productDialog(Corvane::AbstractDialog* dialog)
{
    return qobject_cast<Dialog*>(dialog);
}

} // namespace

// The factories have no parent and are deleted in the destructor; the mappers and the hard-key
// controller are given this object. The keyboard and navigator factories are not linked here but
// in setup().
UiController::UiController(const QString& name, const Corvane::Settings& settings, QWidget* parent)
    : AbstractUiController(new Screen(name, settings.rootedAt(name)), settings, parent)
    , m_shade(new Corvane::NotificationShade)
    , m_hardKeys(new HardKeyController(this))
    , m_hardKeyMapper(new QSignalMapper(this))
    , m_softKeyMapper(new QSignalMapper(this))
    , m_navigatorFactory(new TessaryNavigatorFactory)
    , m_editorFactory(new Corvane::EditorEventMapperFactory)
    , m_keyboardFactory(new OnScreenKeyboardFactory)
{
    setObjectName(name);
}

UiController::~UiController()
{
    // The tree comes down while this class still answers the hooks; the
    // stacks are forgotten first, so no screen is activated on the way.
    clearStacks();
    uninstall();
    // The shade may hang in the parent widget instead of this one, so it is deleted explicitly.
    delete m_shade.data();
    // Keyboards hold navigators that come from the navigator factory, so the keyboard factory goes
    // first.
    delete m_keyboardFactory;
    delete m_navigatorFactory;
    // TessaryUi::install() puts this factory into the editors' static slot. The slot is emptied
    // only if it still holds ours; a factory set by someone else stays.
    if (Corvane::AbstractEditor::eventMapperFactory() == m_editorFactory)
        Corvane::AbstractEditor::setEventMapperFactory(nullptr);
    delete m_editorFactory;
}

// Set the bar before setup(), which puts the enabled-state filter on the bar it finds then. Null
// is accepted, and the other methods check for it.
void UiController::setMenuBar(Corvane::MenuBar* menuBar)
{
    m_menuBar = menuBar;
    if (menuBar)
        menuBar->setFixedHeight(370);
}

Corvane::MenuBar* UiController::menuBar() const
{
    return m_menuBar;
}

// Set before setup() as well, since the message handler is registered there on this bar's
// indicators.
void UiController::setStatusBar(StatusBar* statusBar)
{
    m_statusBar = statusBar;
}

StatusBar* UiController::statusBar() const
{
    return m_statusBar;
}

void UiController::setTitleBar(QLabel* titleBar)
{
    m_titleBar = titleBar;
}

QLabel* UiController::titleBar() const
{
    return m_titleBar;
}

Corvane::NotificationShade* UiController::notificationShade() const
{
    return m_shade;
}

void UiController::setNavigatorFactory(Corvane::NavigatorFactory* factory)
{
    // Setting the same factory again must stop here, or the one in use would be deleted below.
    if (factory == m_navigatorFactory)
        return;
    // The keyboards' navigators come from the factory: they get new ones
    // before the old factory goes.
    if (m_keyboardFactory)
        m_keyboardFactory->setNavigatorFactory(factory);
    delete m_navigatorFactory;
    m_navigatorFactory = factory;
}

// Takes ownership of the new factory and deletes the old one. The new one is given the current
// navigator factory at once, so this also works after setup(). Null leaves the controller without
// keyboards.
void UiController::setKeyboardFactory(OnScreenKeyboardFactory* factory)
{
    if (factory == m_keyboardFactory)
        return;
    delete m_keyboardFactory;
    m_keyboardFactory = factory;
    if (m_keyboardFactory)
        m_keyboardFactory->setNavigatorFactory(m_navigatorFactory);
}

void UiController::setEditorEventMapperFactory(Corvane::EditorEventMapperFactory* factory)
{
    if (factory == m_editorFactory)
        return;
    // Editors made from now on must not reach a deleted factory.
    if (Corvane::AbstractEditor::eventMapperFactory() == m_editorFactory)
        Corvane::AbstractEditor::setEventMapperFactory(factory);
    delete m_editorFactory;
    m_editorFactory = factory;
}

// Receives the indicators' messages, registered by name in setup(). Category 1 is a warning and 2
// an error; any other value, 0 or 7 alike, is shown as a plain message.
void UiController::post(const QString& message, int category, int msecs, bool allowRepeat)
{
    switch (category) {
    case 1:
        postWarning(message, msecs, allowRepeat);
        break;
    case 2:
        postError(message, msecs, allowRepeat);
        break;
    default:
        postMessage(message, msecs, allowRepeat);
        break;
    }
}

void UiController::notify(int type, const QString& message, int msecs, bool allowRepeat)
{
    // An empty text is dropped here, for all three kinds of message.
    if (message.isEmpty() || !m_shade)
        return;
    // Widgets hung into the same parent later would lie over the shade, so it is brought to the
    // front before each message.
    m_shade->raise();
    m_shade->showNotification(type, message, msecs, allowRepeat);
}

void UiController::postMessage(const QString& message, int msecs, bool allowRepeat)
{
    notify(0, message, msecs, allowRepeat);
}

void UiController::postWarning(const QString& message, int msecs, bool allowRepeat)
{
    notify(1, message, msecs, allowRepeat);
}

void UiController::postError(const QString& message, int msecs, bool allowRepeat)
{
    notify(2, message, msecs, allowRepeat);
}

// The index counts from 0: F3 arrives here as 2.
void UiController::clickSoftKey(int i)
{
    if (m_menuBar)
        m_menuBar->click(i);
}

void UiController::clickHardKey(int keyIndex)
{
    m_hardKeys->trigger(keyIndex);
}

void UiController::showPrevious()
{
    popActiveScreen();
}

// Depth first, a screen before its children: the first screen with the home role wins, in the
// order of childScreens(). Null when the tree has none.
Corvane::AbstractScreen* UiController::findHome(Corvane::AbstractScreen* screen) const
{
    if (!screen)
        return nullptr;
    if (screen->roles() & Corvane::AbstractScreen::HomeRole)
        return screen;
    const QList<Corvane::AbstractScreen*> children = screen->childScreens();
    for (Corvane::AbstractScreen* child : children) {
        if (Corvane::AbstractScreen* found = findHome(child))
            return found;
    }
    return nullptr;
}

void UiController::showHome()
{
    // The search runs until it has found a screen once; after that the stored one is used.
    if (!m_homeScreen)
        m_homeScreen = findHome(rootScreen());
    if (m_homeScreen)
        m_homeScreen->showScreen();
}

// Leaves the settings when the top screen is one of them, otherwise opens the settings nearest to
// the top screen.
void UiController::toggleSettings()
{
    Corvane::AbstractScreen* top = topScreen();
    if (!top)
        return;
    const int settingsRole = Corvane::AbstractScreen::SettingsRole;
    if (top->roles() & settingsRole) {
        // Pops the whole run of settings screens, not just one. With Home, S1 and S2 stacked and
        // both S screens in the settings role, S2 goes, then S1, and the loop stops at Home. It
        // also ends when nothing more can be popped.
        while (popActiveScreen()) {
            Corvane::AbstractScreen* next = topScreen();
            if (!next || !(next->roles() & settingsRole))
                break;
        }
        return;
    }
    // Asks the top screen first, then its parents upwards, so the most specific settings win.
    Corvane::AbstractScreen* related = nullptr;
    for (Corvane::AbstractScreen* screen = top; screen && !related; screen = screen->parentScreen())
        related = screen->relatedScreen(settingsRole);
    // With no settings on the way up, those of the "/system" screen serve; if there are none
    // either, nothing happens.
    if (!related) {
        Corvane::AbstractScreen* system = rootScreen()->screenAt(QStringLiteral("/system"));
        related = system ? system->relatedScreen(settingsRole) : nullptr;
    }
    if (related)
        related->showScreen();
}

void UiController::setStackActionsEnabled(bool enabled)
{
    // teardown() leaves these actions null, hence the check.
    for (QAction* action : {m_homeAction, m_backAction, m_settingsAction}) {
        if (action)
            action->setEnabled(enabled);
    }
}

void UiController::beginActivatation(Corvane::AbstractScreen* abstractScreen)
{
    // A screen that is not a Tessary Screen has no wishes of its own: all bars are shown, and the
    // menu bar with icons and text.
    Screen* screen = productScreen(abstractScreen);
    const bool menuVisible = screen ? screen->wantsMenuBarVisible() : true;
    const bool statusVisible = screen ? screen->wantsStatusBarVisible() : true;
    const bool titleVisible = screen ? screen->wantsTitleVisible() : true;
    const bool menuEnabled = screen ? screen->wantsMenuBarEnabled() : true;
    if (m_menuBar) {
        m_menuBar->setVisible(menuVisible);
        m_menuBar->setDisplayMode(screen ? screen->menuBarDisplayMode() : Corvane::MenuBar::IconAndText);
        // A disabled screen disables the bar whatever it wants; through the event filter this
        // silences F1 to F6 too.
        m_menuBar->setEnabled(menuEnabled && abstractScreen->isEnabled());
    }
    if (m_statusBar)
        m_statusBar->setVisible(statusVisible);
    if (m_titleBar) {
        m_titleBar->setText(abstractScreen->title());
        m_titleBar->setVisible(titleVisible);
    }
    if (abstractScreen->parentWidget() != this)
        abstractScreen->setParent(this);
    // Replaces the base set of actions, where a dialog pushes onto it.
    if (m_menuBar)
        m_menuBar->setItems(abstractScreen->actions(Corvane::AbstractScreen::SoftKeyTable));
    m_hardKeys->setActions(abstractScreen->actions(Corvane::AbstractScreen::HardKeyTable));
    setStackActionsEnabled(true);
}

void UiController::endActivation(Corvane::AbstractScreen* screen)
{
    updateScreenGeometry(screen);
}

void UiController::beginDeactivation(Corvane::AbstractScreen*) {}
void UiController::endDeactivation(Corvane::AbstractScreen*) {}

// Takes the screen's actions off the menu bar and the hard keys, so that neither triggers them
// once no screen is active.
void UiController::releaseActivation()
{
    if (m_menuBar)
        m_menuBar->setItems(nullptr);
    m_hardKeys->clear();
}

// Sets the bars for a dialog: a full one brings its own title, a popup keeps the one beneath it.
// Menu and status bar are shown even if the screen below had hidden them.
void UiController::applyDialogBars(Corvane::AbstractDialog* dialog)
{
    Dialog* product = productDialog(dialog);
    QString title;
    bool titleVisible = false;
    if (!dialog->isPopup()) {
        title = dialog->title();
        titleVisible = product ? product->wantsTitleVisible() : false;
    } else {
        // A popup leaves the title to what lies under it.
        const QVector<Corvane::AbstractDialog*> stack = dialogStack();
        bool found = false;
        // Walks down from just below the dialog to the nearest one that is not a popup. In a stack
        // of full dialog A and popups B and C, the search for C starts at index 1, skips B and
        // takes A's title. A dialog not in the stack gives a start of -2, so the loop is skipped
        // and the top screen's title is used.
        for (int i = stack.lastIndexOf(dialog) - 1; i >= 0 && !found; --i) {
            if (stack.at(i)->isPopup())
                continue;
            found = true;
            title = stack.at(i)->title();
            Dialog* below = productDialog(stack.at(i));
            titleVisible = below ? below->wantsTitleVisible() : false;
        }
        if (!found) {
            if (Corvane::AbstractScreen* top = topScreen()) {
                title = top->title();
                Screen* screen = productScreen(top);
                titleVisible = screen ? screen->wantsTitleVisible() : true;
            }
        }
    }
    if (m_titleBar) {
        m_titleBar->setText(title);
        m_titleBar->setVisible(titleVisible);
    }
    if (m_menuBar) {
        // A dialog covered by another must not change the mode or enabled state that the top one
        // has set.
        if (topDialog() == dialog) {
            m_menuBar->setDisplayMode(product ? product->menuBarDisplayMode() : Corvane::MenuBar::IconAndText);
            m_menuBar->setEnabled(dialog->isEnabled());
        }
        m_menuBar->show();
    }
    if (m_statusBar)
        m_statusBar->show();
}

void UiController::beginActivatation(Corvane::AbstractDialog* dialog)
{
    applyDialogBars(dialog);
    // A popup becomes a window of its own above the controller, a full dialog a plain child
    // filling it. Parent and window state are both checked, so a dialog that comes with the wrong
    // one is hung in anew.
    if (dialog->isPopup()) {
        if (dialog->parentWidget() != this || !dialog->isWindow())
            dialog->setParent(this, Qt::Dialog);
        // A modal popup would keep input from the window the controller sits in.
        dialog->setWindowModality(Qt::NonModal);
        dialog->setAutoFillBackground(true);
    } else if (dialog->parentWidget() != this || dialog->isWindow()) {
        dialog->setParent(this, Qt::Widget);
    }
    // Each push here is matched by one pop in endDeactivation(); otherwise the actions of a closed
    // dialog would stay on top.
    if (m_menuBar)
        m_menuBar->pushItems(dialog->actions(Corvane::AbstractScreen::SoftKeyTable));
    m_hardKeys->pushActions(dialog->actions(Corvane::AbstractScreen::HardKeyTable));
    // Back, Settings and Home act on the screen stack, which must not change under an open dialog;
    // the next screen activation enables them again.
    setStackActionsEnabled(false);
}

void UiController::endActivation(Corvane::AbstractDialog* dialog)
{
    updateDialogGeometry(dialog);
}

void UiController::beginDeactivation(Corvane::AbstractDialog*) {}

void UiController::endDeactivation(Corvane::AbstractDialog*)
{
    if (m_menuBar)
        m_menuBar->popItems();
    m_hardKeys->popActions();
}

// Leaves 32 pixels of the width free: a content area of 800 by 600 allows popups up to 768 by 600.
QSize UiController::maximumPopupDialogSize() const
{
    const QRect area = contentsRect();
    return QSize(area.width() - 32, area.height());
}

QPoint UiController::popupDialogCenter() const
{
    // In the controller's coordinates. QRect::right() is left + width - 1, so a screen 800 wide at
    // 0 gives (0 + 799) / 2 = 399, the same as the fallback below for that width.
    if (Corvane::AbstractScreen* top = topScreen()) {
        const QRect frame = top->frameGeometry();
        return QPoint((frame.left() + frame.right()) / 2, (frame.top() + frame.bottom()) / 2);
    }
    return QPoint((width() - 1) / 2, (height() - 1) / 2);
}

void UiController::updateScreenGeometry(Corvane::AbstractScreen* screen)
{
    if (screen)
        screen->resize(size());
}

void UiController::updateDialogGeometry(Corvane::AbstractDialog* dialog)
{
    if (!dialog)
        return;
    if (!dialog->isPopup()) {
        dialog->resize(size());
        dialog->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        return;
    }
    const QSize limit = maximumPopupDialogSize();
    // The minimum is cut down first, because resize() never goes below it and a large minimum
    // would push the popup past the limit again.
    dialog->setMinimumSize(dialog->minimumSize().boundedTo(limit));
    dialog->resize(dialog->size().boundedTo(limit));
    const QPoint center = popupDialogCenter();
    // With the centre at x = 399 and a popup 301 wide, left is 399 - 150 = 249, and the popup
    // covers 249 to 549.
    const QPoint topLeft(center.x() - (dialog->width() - 1) / 2, center.y() - (dialog->height() - 1) / 2);
    // The popup's own area, not its window frame, is centred.
    dialog->setGeometry(QRect(mapToGlobal(topLeft), dialog->size()));
}

void UiController::setup()
{
    if (m_menuBar)
        m_menuBar->show();
    if (m_statusBar)
        m_statusBar->show();

    // The index given to setMapping() comes back through mappedInt(), so one slot serves all keys
    // of a kind.
    connect(m_softKeyMapper, SIGNAL(mappedInt(int)), this, SLOT(clickSoftKey(int)));
    connect(m_hardKeyMapper, SIGNAL(mappedInt(int)), this, SLOT(clickHardKey(int)));

    const Qt::Key softKeys[] = {Qt::Key_F1, Qt::Key_F2, Qt::Key_F3, Qt::Key_F4, Qt::Key_F5, Qt::Key_F6};
    for (int i = 0; i < 6; ++i)
        addKeyShortcut(softKeys[i], m_softKeyMapper, i);
    for (const auto& entry : hardKeyShortcuts)
        addKeyShortcut(entry.key, m_hardKeyMapper, entry.hardKey);

    m_backAction = new QAction(QStringLiteral("Back"), this);
    connect(m_backAction, SIGNAL(triggered()), this, SLOT(showPrevious()));
    m_hardKeys->bindKey(BackKey, this, m_backAction);
    m_settingsAction = new QAction(QStringLiteral("Settings"), this);
    connect(m_settingsAction, SIGNAL(triggered()), this, SLOT(toggleSettings()));
    m_hardKeys->bindKey(SettingsKey, this, m_settingsAction);
    m_homeAction = new QAction(QStringLiteral("Home"), this);
    connect(m_homeAction, SIGNAL(triggered()), this, SLOT(showHome()));
    m_hardKeys->bindKey(HomeKey, this, m_homeAction);

    if (m_titleBar) {
        m_titleBar->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
        m_titleBar->setMinimumHeight(20);
    }
    if (m_statusBar) {
        // The text is what SLOT(post(QString,int,int)) expands to; teardown() must pass the same
        // text to take the handler off.
        m_statusBar->systemTray()->indicators()->insertMessageHandler(this, "1post(QString,int,int)");
        m_statusBar->setMaximumHeight(20);
    }
    if (m_menuBar) {
        m_menuBarFilter = new UiControllerInternal::MenuBarEventFilter(m_softKeyMapper, this);
        m_menuBar->installEventFilter(m_menuBarFilter);
        // The filter sees only changes, so the state the bar has now is applied by hand.
        m_softKeyMapper->blockSignals(!m_menuBar->isEnabled());
    }
    placeNotificationShade();
    if (m_shade)
        m_shade->show();
    if (m_keyboardFactory)
        m_keyboardFactory->setNavigatorFactory(m_navigatorFactory);
}

void UiController::addKeyShortcut(Qt::Key key, QSignalMapper* mapper, int index)
{
    auto* shortcut = new QShortcut(QKeySequence(key), this);
    // Works in whichever window of the application is active, popups included. Without auto-repeat
    // a key held down counts as one press.
    shortcut->setContext(Qt::ApplicationShortcut);
    shortcut->setAutoRepeat(false);
    connect(shortcut, SIGNAL(activated()), mapper, SLOT(map()));
    mapper->setMapping(shortcut, index);
    m_keyShortcuts.append(shortcut);
}

// Takes back what setup() made, so that an install after an uninstall
// starts afresh: a second set of shortcuts for the same keys would make Qt
// find every function key ambiguous and no key would work.
void UiController::teardown()
{
    // setup() connects anew each time; a connection left over would run every click twice.
    disconnect(m_softKeyMapper, SIGNAL(mappedInt(int)), this, SLOT(clickSoftKey(int)));
    disconnect(m_hardKeyMapper, SIGNAL(mappedInt(int)), this, SLOT(clickHardKey(int)));
    // The mappers forget a shortcut as it goes.
    qDeleteAll(m_keyShortcuts);
    m_keyShortcuts.clear();

    // Holds the addresses of the members, so that the loop can delete each action and null its
    // member as well. The key is unbound first, so the hard keys never hold a deleted action.
    const std::pair<int, QAction**> bindings[] = {
        {BackKey, &m_backAction}, {SettingsKey, &m_settingsAction}, {HomeKey, &m_homeAction}};
    for (const auto& binding : bindings) {
        m_hardKeys->unbindKey(binding.first, this);
        delete *binding.second;
        *binding.second = nullptr;
    }

    if (m_statusBar)
        m_statusBar->systemTray()->indicators()->removeMessageHandler(this, "1post(QString,int,int)");
    if (m_menuBar && m_menuBarFilter)
        m_menuBar->removeEventFilter(m_menuBarFilter);
    delete m_menuBarFilter.data();
}

// Hangs the shade beside the controller in its parent, or in the controller itself while it has
// none. A controller at (0, 100) sized 800 by 500 gives the shade that same rectangle; without a
// parent it is (0, 0) with the same size.
void UiController::placeNotificationShade()
{
    if (!m_shade)
        return;
    QWidget* host = parentWidget() ? parentWidget() : this;
    if (m_shade->parentWidget() != host) {
        // setParent() hides a widget, so its visibility is read beforehand and restored. Once
        // installed, the shade is meant to be shown in any case.
        const bool visible = isInstalled() || m_shade->isVisible();
        m_shade->setParent(host);
        if (visible)
            m_shade->show();
    }
    // Over the content area: where the controller lies in its parent.
    m_shade->setGeometry(host == this ? rect() : geometry());
    m_shade->raise();
}

bool UiController::event(QEvent* event)
{
    const bool result = AbstractUiController::event(event);
    // The parent has already changed when this event comes, so the shade can move to the new one.
    // Before the install there is no need: setup() places it.
    if (event->type() == QEvent::ParentChange && isInstalled())
        placeNotificationShade();
    return result;
}

void UiController::keyPressEvent(QKeyEvent* event)
{
    // Escape does the same as the Back action's slot.
    if (event->key() == Qt::Key_Escape)
        showPrevious();
    // Nothing goes further than the controller.
    event->accept();
}

void UiController::resizeEvent(QResizeEvent* event)
{
    AbstractUiController::resizeEvent(event);
    // With a dialog open only that dialog is fitted; a screen gets its size in endActivation().
    if (Corvane::AbstractDialog* dialog = topDialog())
        updateDialogGeometry(dialog);
    else if (Corvane::AbstractScreen* screen = topScreen())
        updateScreenGeometry(screen);
    placeNotificationShade();
}

void UiController::moveEvent(QMoveEvent* event)
{
    AbstractUiController::moveEvent(event);
    // The shade is a sibling in the parent's coordinates and does not move along by itself.
    placeNotificationShade();
}

} // namespace Tessary
