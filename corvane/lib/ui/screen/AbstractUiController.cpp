#include "corvane/lib/ui/screen/AbstractUiController.h"

#include "corvane/lib/applet/AbstractApplet.h"
#include "corvane/lib/core/Log.h"
#include "corvane/lib/ui/dialog/AbstractDialog.h"
#include "corvane/lib/ui/screen/AbstractScreen.h"
#include "corvane/lib/ui/screen/DialogCover.h"

#include <QApplication>
#include <QPointer>
#include <QWindow>

namespace Corvane {

namespace {

// The top screen while openDialog() deactivates it under a new dialog.
const AbstractScreen* coveredScreen = nullptr;

// Keys go to the focus widget and travel up to the controller from there:
// a screen or dialog that comes on top without the focus inside it takes it,
// so Escape, Return and the navigator's keys reach it.
// A window of its own (a popup) asks for activation itself: Qt counts the
// window it stands on as active already and would not ask for it.
void requestActivation(QWidget* widget)
{
    QWidget* window = widget->window();
    if (QWindow* handle = window->windowHandle())
        handle->requestActivate();
    // Without a window manager the request may come after the hidden popup
    // has left no window active; the widgets' side is told at once.
    QApplication::setActiveWindow(window);
}

// The first control of @p widget: the first widget after it in its
// window's focus chain that lies inside it, is shown and enabled and takes
// the focus from the keys. A widget whose focus goes to a proxy is passed
// over: the proxy stands in the chain on its own.
QWidget* firstControl(QWidget* widget)
{
    // The chain is a ring through every widget of the window; the bound
    // only guards against a ring broken while widgets are being deleted.
    int steps = 0;
    for (QWidget* w = widget->nextInFocusChain(); w && w != widget && steps < 100000;
         w = w->nextInFocusChain(), ++steps) {
        if (!widget->isAncestorOf(w) || w->focusProxy() || !w->isEnabled() || !w->isVisibleTo(widget))
            continue;
        if (w->focusPolicy() & Qt::TabFocus)
            return w;
    }
    return nullptr;
}

// A screen or dialog shown without a control of its own in focus hands the
// focus to a control: the one it chose, else its first control: keys and wheel steps reach a control at once,
// whatever the screen gave the focus to while it was hidden. A control that
// has the focus already (the one focus tracking restored, or one that
// activate() chose) keeps it; a screen that takes keys itself keeps them.
void takeFocus(QWidget* widget)
{
    // Every focus change on the instrument comes from a key: styles that
    // draw the focus only after a keyboard change draw it from the start.
    widget->window()->setAttribute(Qt::WA_KeyboardFocusChange, true);
    QWidget* focus = widget->window()->focusWidget();
    const bool inside = focus && (focus == widget || widget->isAncestorOf(focus)) && focus->isVisible();
    if (inside && (focus != widget || (widget->focusPolicy() & Qt::TabFocus)))
        return;
    // A control the screen chose while it was hidden (Qt keeps it as the
    // screen's focus child) goes first; else the first of the chain.
    QWidget* chosen = widget->focusWidget();
    if (!chosen || chosen == widget || !widget->isAncestorOf(chosen) || !chosen->isVisible() || !chosen->isEnabled()
        || !(chosen->focusPolicy() & Qt::TabFocus))
        chosen = firstControl(widget);
    if (chosen)
        chosen->setFocus(Qt::OtherFocusReason);
    else if (!inside)
        widget->setFocus(Qt::OtherFocusReason);
}

} // namespace

AbstractUiController::AbstractUiController(AbstractScreen* root, const Settings& settings, QWidget* parent)
    : QWidget(parent), m_root(root), m_settings(settings), m_readOnlySettings(settings.toReadOnly())
{
    if (m_root) {
        m_root->m_controller = this;
        m_root->setParent(this);
        m_root->hide();
        connect(m_root, SIGNAL(installed(QString)), this, SIGNAL(screenAdded(QString)));
        connect(m_root, SIGNAL(uninstalled(QString)), this, SIGNAL(screenRemoved(QString)));
    }
}

AbstractUiController::~AbstractUiController()
{
    // The subclass is gone: nothing may reach its hooks from here on.
    clearStacks();
    // Screens and dialogs that are still children go down with QWidget,
    // after this part of the controller: they must not call back into it.
    const QList<AbstractScreen*> screens = findChildren<AbstractScreen*>();
    for (AbstractScreen* screen : screens)
        screen->m_controller = nullptr;
    const QList<AbstractDialog*> dialogs = findChildren<AbstractDialog*>();
    for (AbstractDialog* dialog : dialogs)
        dialog->m_controller = nullptr;
}

void AbstractUiController::clearStacks()
{
    m_screenStack.clear();
    m_dialogStack.clear();
}

AbstractScreen* AbstractUiController::topScreen() const
{
    return m_screenStack.isEmpty() ? nullptr : m_screenStack.last();
}

AbstractDialog* AbstractUiController::topDialog() const
{
    return m_dialogStack.isEmpty() ? nullptr : m_dialogStack.last();
}

AbstractApplet* AbstractUiController::activeApplet() const
{
    AbstractScreen* top = topScreen();
    return top ? top->applet() : nullptr;
}

QString AbstractUiController::activeScreenPath() const
{
    AbstractScreen* top = topScreen();
    return top ? top->path() : QString();
}

bool AbstractUiController::isActive(const AbstractScreen* screen) const
{
    return screen && screen == topScreen() && m_dialogStack.isEmpty();
}

bool AbstractUiController::isActive(const AbstractDialog* dialog) const
{
    return dialog && dialog == topDialog();
}

void AbstractUiController::showScreen(const QString& path)
{
    if (AbstractScreen* screen = m_root ? m_root->screenAt(path) : nullptr)
        screen->showScreen();
}

bool AbstractUiController::containsScreen(const QString& path) const
{
    return m_root && m_root->screenAt(path);
}

void AbstractUiController::install()
{
    if (m_installed)
        return;
    setup();
    if (m_root)
        m_root->install();
    m_installed = true;
}

void AbstractUiController::uninstall()
{
    if (!m_installed)
        return;
    if (m_root)
        m_root->uninstall();
    teardown();
    m_installed = false;
}

bool isCoveredByOpeningDialog(const AbstractScreen* screen)
{
    return screen && screen == coveredScreen;
}

void AbstractUiController::setup() {}
void AbstractUiController::teardown() {}
void AbstractUiController::releaseActivation() {}

void AbstractUiController::addScreens(AbstractScreen* screen)
{
    if (!screen || !m_root)
        return;
    screen->hide();
    connect(screen, SIGNAL(installed(QString)), this, SIGNAL(screenAdded(QString)));
    connect(screen, SIGNAL(uninstalled(QString)), this, SIGNAL(screenRemoved(QString)));
    CLOG(DEBUG, "ui-screen") << "screens =" << qUtf8Printable(screen->path()) << qUtf8Printable(screen->name())
                             << screen->isInstalled() << m_root->isInstalled();
    m_root->add(screen);
}

void AbstractUiController::removeScreens(AbstractScreen* screen)
{
    if (!screen)
        return;
    screen->hide();
    const QList<AbstractScreen*> children = screen->childScreens();
    for (AbstractScreen* child : children)
        removeFromStack(child);
    removeFromStack(screen);
    if (m_root)
        m_root->remove(screen);
    disconnect(screen, nullptr, this, nullptr);
    update();
}

bool AbstractUiController::openScreen(AbstractScreen* screen)
{
    if (!screen)
        return false;
    AbstractApplet* next = screen->applet();
    // The controller's root screen belongs to no applet: no switch then.
    if (!next)
        return true;
    AbstractScreen* top = topScreen();
    AbstractApplet* current = top ? top->applet() : nullptr;
    if (!current)
        return next->open();
    if (current != next) {
        if (!current->close())
            return false;
        if (!next->open()) {
            current->open();
            return false;
        }
    }
    return next->isOpen();
}

bool AbstractUiController::pushActiveScreen(AbstractScreen* screen)
{
    if (!screen || !screen->isInstalled())
        return false;
    if (screen == topScreen())
        return true;
    if (!m_dialogStack.isEmpty())
        return false;
    if (m_screenStack.size() >= 2 && m_screenStack.at(m_screenStack.size() - 2) == screen)
        return popActiveScreen();
    if (!openScreen(screen))
        return false;
    if (AbstractScreen* top = topScreen()) {
        deactivateScreen(top);
        top->hide();
    }
    m_screenStack.append(screen);
    activateScreen(screen);
    screen->show();
    return true;
}

bool AbstractUiController::popActiveScreen()
{
    if (m_screenStack.size() < 2 || !m_dialogStack.isEmpty())
        return false;
    AbstractScreen* below = m_screenStack.at(m_screenStack.size() - 2);
    if (!openScreen(below))
        return false;
    AbstractScreen* top = m_screenStack.last();
    deactivateScreen(top);
    top->hide();
    m_screenStack.removeLast();
    activateScreen(below);
    below->show();
    return true;
}

void AbstractUiController::removeFromStack(AbstractScreen* screen)
{
    if (!screen)
        return;
    if (isActive(screen) && !popActiveScreen()) {
        // Going back was refused: the screen leaves all the same, and
        // nothing of it may stay on the bars.
        deactivateScreen(screen);
        screen->hide();
        m_screenStack.removeAll(screen);
        releaseActivation();
        return;
    }
    for (int i = m_screenStack.size() - 1; i >= 0; --i) {
        if (m_screenStack.at(i) == screen)
            m_screenStack.remove(i);
    }
}

void AbstractUiController::forgetScreens(const QList<AbstractScreen*>& screens)
{
    const bool wasActive = !m_screenStack.isEmpty() && m_dialogStack.isEmpty() && screens.contains(topScreen());
    for (int i = m_screenStack.size() - 1; i >= 0; --i) {
        if (screens.contains(m_screenStack.at(i)))
            m_screenStack.remove(i);
    }
    if (wasActive)
        releaseActivation();
}

void AbstractUiController::activateScreen(AbstractScreen* screen)
{
    screen->activateWindow();
    beginActivatation(screen);
    screen->show();
    screen->setActive(true);
    takeFocus(screen);
    endActivation(screen);
}

void AbstractUiController::deactivateScreen(AbstractScreen* screen)
{
    beginDeactivation(screen);
    screen->setActive(false);
    endDeactivation(screen);
}

void AbstractUiController::openDialog(AbstractDialog* dialog)
{
    if (!dialog)
        return;
    if (AbstractDialog* top = topDialog()) {
        deactivateDialog(top);
    } else if (AbstractScreen* screen = topScreen()) {
        coveredScreen = screen;
        deactivateScreen(screen);
        coveredScreen = nullptr;
    }
    m_dialogStack.append(dialog);
    showLayersBelowTop();
    activateDialog(dialog);
    dialog->show();
}

void AbstractUiController::closeDialog()
{
    CORVANE_CHECK(!m_dialogStack.isEmpty(), "ui-screen", return);
    AbstractDialog* dialog = m_dialogStack.last();
    deactivateDialog(dialog);
    dialog->hide();
    m_dialogStack.removeLast();
    // The window under a popup gets the keys back.
    if (dialog->isWindow())
        requestActivation(this);
    activateTop();
}

void AbstractUiController::showLayersBelowTop()
{
    // A popup leaves what lies under it in sight; a full dialog takes the
    // place of everything under it, popups and the screen below them
    // included, whichever of them was on top when it opened.
    bool covered = false;
    bool hidWindow = false;
    for (int i = m_dialogStack.size() - 1; i >= 0; --i) {
        AbstractDialog* dialog = m_dialogStack.at(i);
        if (i < m_dialogStack.size() - 1) {
            if (!covered) {
                dialog->show();
            } else if (dialog->isVisible()) {
                dialog->hide();
                hidWindow = hidWindow || dialog->isWindow();
            }
        }
        covered = covered || !dialog->isPopup();
    }
    if (AbstractScreen* screen = topScreen()) {
        if (covered)
            screen->hide();
        else if (!m_dialogStack.isEmpty())
            screen->show();
    }
    // A hidden popup window leaves no window active, and the soft keys
    // would reach nobody.
    if (hidWindow)
        requestActivation(this);
}

void AbstractUiController::activateTop()
{
    if (AbstractDialog* top = topDialog()) {
        // What lies under a popup comes back first: the popup stays above it.
        showLayersBelowTop();
        activateDialog(top);
        top->show();
    } else if (AbstractScreen* screen = topScreen()) {
        activateScreen(screen);
        screen->show();
    }
}

void AbstractUiController::forgetDialog(AbstractDialog* dialog)
{
    const int index = m_dialogStack.lastIndexOf(dialog);
    if (index < 0)
        return;
    const bool wasTop = index == m_dialogStack.size() - 1;
    m_dialogStack.remove(index);
    if (!wasTop) {
        // A full dialog below the top covered what lay under it.
        if (!dialog->isPopup()) {
            showLayersBelowTop();
            if (AbstractDialog* top = topDialog())
                top->raise();
        }
        return;
    }
    if (dialog->isWindow())
        requestActivation(this);
    // Only the controller's own hook runs: the dialog is not asked anything.
    endDeactivation(dialog);
    activateTop();
}

bool AbstractUiController::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate)
        keepPopupActive();
    return QWidget::event(event);
}

void AbstractUiController::keepPopupActive()
{
    // A popup is a window of its own over this one: whatever activates
    // this window (the window system, a screen's activation, a pointer)
    // would take the keys from the popup, an on-screen keyboard or a
    // question, which has nothing but keys to answer with.
    AbstractDialog* top = topDialog();
    if (!top || !top->isPopup() || !top->isWindow() || !top->isVisible())
        return;
    const QPointer<AbstractDialog> popup(top);
    QMetaObject::invokeMethod(
        this,
        [this, popup] {
            if (popup && popup == topDialog() && popup->isWindow() && popup->isVisible() && !popup->isActiveWindow())
                requestActivation(popup);
        },
        Qt::QueuedConnection);
}

void AbstractUiController::activateDialog(AbstractDialog* dialog)
{
    dialog->activateWindow();
    beginActivatation(dialog);
    dialog->show();
    if (dialog->isWindow())
        requestActivation(dialog);
    dialog->activate();
    takeFocus(dialog);
    endActivation(dialog);
}

void AbstractUiController::deactivateDialog(AbstractDialog* dialog)
{
    beginDeactivation(dialog);
    dialog->deactivate();
    endDeactivation(dialog);
}

} // namespace Corvane
