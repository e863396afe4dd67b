/*
 * Implements a tree of named widgets that are installed, activated and refreshed along their
 * parent and child links. add() records a screen under its name; install() takes settings and
 * controller from the parent and runs setup() before the children follow, while uninstall()
 * finishes the children before teardown(). Showing goes through the controller, and setActive()
 * works on the whole line from the root to the screen. The tree is kept in m_parentScreen,
 * m_children and m_adopted, apart from the widget parents, which can differ while a screen is
 * shown.
 */
#include "corvane/lib/ui/screen/AbstractScreen.h"

#include "corvane/lib/applet/AbstractApplet.h"
#include "corvane/lib/core/CorvaneEvent.h"
#include "corvane/lib/core/Log.h"
#include "corvane/lib/ui/ActionTable.h"
#include "corvane/lib/ui/screen/AbstractUiController.h"

#include <QApplication>
#include <QMetaMethod>
#include <QPainter>
#include <QStyleOption>

namespace Corvane {

AbstractScreen::AbstractScreen(const QString& name, const Settings& settings)
    : QFrame(nullptr), m_name(name), m_roles(ControllerRootRole), m_settings(settings)
{
}

AbstractScreen::AbstractScreen(const QString& name, AbstractApplet* applet, const Settings& settings, int roles)
    : QFrame(nullptr), m_name(name), m_applet(applet), m_roles(roles), m_settings(settings)
{
}

AbstractScreen::AbstractScreen(const QString& name, AbstractScreen* parent, int roles)
    : QFrame(parent), m_name(name), m_roles(roles)
{
    if (parent) {
        m_applet = parent->m_applet;
        m_controller = parent->m_controller;
        // Tells add() that the call comes from a constructor, so that it puts off the install.
        m_constructing = true;
        parent->add(this);
        m_constructing = false;
    }
    // Qt does not show an explicitly hidden child along with its parent, so the screen stays out
    // of sight until it is shown itself.
    hide();
}

AbstractScreen::~AbstractScreen()
{
    if (m_installed) {
        // The subclass is gone already: neither teardown() nor deactivate()
        // may run. The screen and what lies below it only leave the stack.
        CLOG(WARNING, "ui-screen") << "screen destroyed while installed:" << qUtf8Printable(path());
        if (m_controller)
            m_controller->forgetScreens(subtree());
        // A child shown on top lives under the controller; it goes with
        // this screen as it would have after an uninstall.
        for (AbstractScreen* child : qAsConst(m_children)) {
            if (child->parentWidget() != this)
                child->setParent(this);
        }
    }
    // Children outlive this part of the object only as widgets being
    // deleted by QWidget; they must not call back into it.
    for (AbstractScreen* child : qAsConst(m_adopted)) {
        // The loop takes m_adopted, not m_children: a screen that was removed, or displaced by
        // another of the same name, has left the map but still points here.
        disconnect(child, nullptr, this, nullptr);
        child->m_parentScreen = nullptr;
    }
    m_adopted.clear();
    m_children.clear();
    if (m_parentScreen) {
        m_parentScreen->forgetChild(this);
        disconnect(this, nullptr, m_parentScreen, nullptr);
        m_parentScreen = nullptr;
    }
    for (auto it = m_related.cbegin(); it != m_related.cend(); ++it) {
        if (it.value())
            disconnect(it.value(), nullptr, this, nullptr);
    }
    m_related.clear();
    qDeleteAll(m_actions);
    m_actions.clear();
}

// The root's own name does not appear: the root reads "/", and a screen b under a under the root
// reads "/a/b".
QString AbstractScreen::path() const
{
    if (!m_parentScreen)
        return QStringLiteral("/");
    QStringList names;
    for (const AbstractScreen* screen = this; screen->m_parentScreen; screen = screen->m_parentScreen)
        names.prepend(screen->m_name);
    return QLatin1Char('/') + names.join(QLatin1Char('/'));
}

// A leading slash starts at the root, anything else at this screen. Empty parts are skipped, so
// "/" gives the root and "a//b" equals "a/b". An unknown name, or ".." above the root, gives null.
AbstractScreen* AbstractScreen::screenAt(const QString& path)
{
    if (path.isEmpty())
        return nullptr;
    AbstractScreen* screen = path.startsWith(QLatin1Char('/')) ? root() : this;
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        screen = part == QLatin1String("..") ? screen->m_parentScreen : screen->childScreen(part);
        if (!screen)
            return nullptr;
    }
    return screen;
}

AbstractScreen* AbstractScreen::childScreen(const QString& name) const
{
    return m_children.value(name);
}

QList<AbstractScreen*> AbstractScreen::childScreens() const
{
    return m_children.values();
}

AbstractScreen* AbstractScreen::root()
{
    AbstractScreen* screen = this;
    while (screen->m_parentScreen)
        screen = screen->m_parentScreen;
    return screen;
}

// Lists this screen first, then the subtree of each child. It follows m_children, so a child that
// currently has another widget parent is included.
QList<AbstractScreen*> AbstractScreen::subtree()
{
    QList<AbstractScreen*> result{this};
    for (AbstractScreen* child : qAsConst(m_children))
        result += child->subtree();
    return result;
}

// Records the child under its name, taking the place of an entry with the same name. If this
// screen is not installed yet, that is all: its own install() reaches the child later.
AbstractScreen* AbstractScreen::add(AbstractScreen* child)
{
    if (!child || child == this)
        return child;
    child->setParentScreen(this);
    m_children.insert(child->m_name, child);
    if (!m_installed)
        return child;
    if (!child->m_constructing) {
        child->install();
        return child;
    }
    // Called from the child's constructor: its subclass, whose setup() the
    // install runs, does not exist yet. The install follows from the event
    // loop, when the child is whole.
    const QPointer<AbstractScreen> parent(this);
    const QPointer<AbstractScreen> guarded(child);
    // Things may have changed by the time the call runs, so the lambda asks again whether both
    // screens live, the parent is still installed, and the child is not yet installed and still
    // holds its name. With the child as context object, Qt drops the call if the child is deleted.
    QMetaObject::invokeMethod(
        child,
        [parent, guarded]() {
            if (parent && guarded && parent->m_installed && !guarded->m_installed
                && parent->m_children.value(guarded->m_name) == guarded)
                guarded->install();
        },
        Qt::QueuedConnection);
    return child;
}

// The child is not deleted. It stays in m_adopted and keeps its m_parentScreen, so path() still
// works for it and the destructor still detaches it.
void AbstractScreen::remove(AbstractScreen* child)
{
    if (!child)
        return;
    child->uninstall();
    // A newer screen may hold the name by now; its entry must stay.
    if (m_children.value(child->m_name) == child)
        m_children.remove(child->m_name);
}

void AbstractScreen::remove(const QString& name)
{
    remove(childScreen(name));
}

void AbstractScreen::setParentScreen(AbstractScreen* parent)
{
    if (m_parentScreen) {
        // Cuts the connections to the old parent, which would otherwise go on relaying this
        // screen's signals.
        disconnect(this, nullptr, m_parentScreen, nullptr);
        m_parentScreen->m_adopted.removeAll(this);
    }
    m_parentScreen = parent;
    setParent(parent);
    if (!parent)
        return;
    parent->m_adopted.append(this);
    connect(this, SIGNAL(destroyed(QObject*)), parent, SLOT(discard(QObject*)));
    // Signal to signal: each level passes it on, so an install deep in the tree is also heard at
    // the root.
    connect(this, SIGNAL(installed(QString)), parent, SIGNAL(installed(QString)));
    connect(this, SIGNAL(uninstalled(QString)), parent, SIGNAL(uninstalled(QString)));
}

// The object may be partly destroyed, so its address is compared and nothing is read through it.
void AbstractScreen::discard(QObject* child)
{
    for (auto it = m_children.begin(); it != m_children.end();) {
        if (it.value() == child)
            it = m_children.erase(it);
        else
            ++it;
    }
    m_adopted.removeAll(static_cast<AbstractScreen*>(child));
}

void AbstractScreen::forgetChild(AbstractScreen* child)
{
    discard(child);
}

void AbstractScreen::install()
{
    CLOG(TRACE, "ui-screen") << "isInstalled =" << m_installed << " path =" << qUtf8Printable(path());
    if (m_installed)
        return;
    // Read from the parent at install time, so a controller it received after this screen was
    // constructed is picked up. Settings that are already valid are kept, and a root keeps what it
    // has.
    if (m_parentScreen) {
        if (!m_settings.isValid())
            m_settings = m_parentScreen->m_settings.rootedAt(m_name);
        m_controller = m_parentScreen->m_controller;
    }
    // setup() may add children. m_installed is still false, so add() only records them, and the
    // list copied afterwards installs them.
    setup();
    setObjectName(path());
    const QList<AbstractScreen*> children = m_children.values();
    for (AbstractScreen* child : children)
        child->install();
    emit installed(path());
    m_installed = true;
}

void AbstractScreen::uninstall()
{
    CLOG(TRACE, "ui-screen") << "isInstalled =" << m_installed;
    if (!m_installed)
        return;
    // Leaves the stack before anything is taken down.
    if (m_controller)
        m_controller->removeFromStack(this);
    const QList<AbstractScreen*> children = m_children.values();
    for (AbstractScreen* child : children) {
        // Takes back a child that was moved under another widget, so that it is deleted along with
        // this screen again.
        if (child->parentWidget() != this)
            child->setParent(this);
        child->uninstall();
    }
    teardown();
    // Cleared first: the signal's receivers ask (a screen related to this
    // one lets go of it only when it reads uninstalled).
    m_installed = false;
    emit uninstalled(path());
}

bool AbstractScreen::isActivated() const
{
    return m_controller && m_controller->isActive(this);
}

AbstractApplet* AbstractScreen::applet() const
{
    return m_applet;
}

AbstractUiController* AbstractScreen::controller() const
{
    return m_controller;
}

QString AbstractScreen::title() const
{
    return windowTitle();
}

QIcon AbstractScreen::icon() const
{
    return windowIcon();
}

QString AbstractScreen::iconText() const
{
    return windowIconText();
}

// Title, icon and icon text live in QWidget's window properties. The three setters emit their
// signal even when the value is unchanged.
void AbstractScreen::setTitle(const QString& title)
{
    setWindowTitle(title);
    emit titleChanged(title);
}

void AbstractScreen::setIcon(const QIcon& icon)
{
    setWindowIcon(icon);
    emit iconChanged(icon);
}

void AbstractScreen::setIconText(const QString& iconText)
{
    setWindowIconText(iconText);
    emit iconTextChanged(iconText);
}

void AbstractScreen::setFocusTrackingEnabled(bool enabled)
{
    m_focusTracking = enabled;
    // Otherwise switching tracking on again could bring back an outdated focus.
    if (!enabled)
        m_focusWidget = nullptr;
}

// A role holds one screen, while one screen may fill several roles. The former holder of the role
// is released first, and adding the same pair again changes nothing.
void AbstractScreen::addRelated(int role, AbstractScreen* screen)
{
    if (!screen || m_related.value(role) == screen)
        return;
    removeRelated(role);
    m_related.insert(role, screen);
    // A screen with several roles still gets one connection per signal, so the cleanup does not
    // run once for each role.
    connect(screen, SIGNAL(destroyed()), this, SLOT(cleanupRelatedScreens()), Qt::UniqueConnection);
    connect(screen, SIGNAL(uninstalled(QString)), this, SLOT(cleanupRelatedScreens()), Qt::UniqueConnection);
}

AbstractScreen* AbstractScreen::relatedScreen(int role) const
{
    return m_related.value(role);
}

bool AbstractScreen::hasRelatedScreen(int role) const
{
    return relatedScreen(role) != nullptr;
}

// Leaves out roles whose screen has been destroyed; sorting makes the order independent of the
// container.
QList<int> AbstractScreen::relatedRoles() const
{
    QList<int> roles;
    for (auto it = m_related.cbegin(); it != m_related.cend(); ++it) {
        if (it.value())
            roles.append(it.key());
    }
    std::sort(roles.begin(), roles.end());
    return roles;
}

void AbstractScreen::removeRelated(int role)
{
    const QPointer<AbstractScreen> screen = m_related.take(role);
    if (!screen)
        return;
    // The connections serve all roles of a screen, so they are cut only when no other role holds
    // it. take() has already removed this role from the search.
    for (auto it = m_related.cbegin(); it != m_related.cend(); ++it) {
        if (it.value() == screen)
            return;
    }
    disconnect(screen, nullptr, this, SLOT(cleanupRelatedScreens()));
}

void AbstractScreen::removeRelated(AbstractScreen* screen)
{
    // A copy of the keys, because removeRelated(role) changes m_related during the loop.
    const QList<int> roles = m_related.keys();
    for (int role : roles) {
        if (m_related.value(role) == screen)
            removeRelated(role);
    }
}

void AbstractScreen::cleanupRelatedScreens()
{
    // From a widget's destructor the sender is no AbstractScreen any more,
    // yet its guarded pointers read null only once QObject's destructor has
    // run: nothing here may look at it. Its entries go as soon as they read
    // null (below on the next call; every reader skips them until then).
    static const int destroyedIndex = QMetaMethod::fromSignal(&QObject::destroyed).methodIndex();
    // The connection names destroyed() without its argument, but senderSignalIndex() reports the
    // full signature, so the two indexes match.
    if (sender() && senderSignalIndex() == destroyedIndex)
        return;
    const QList<int> roles = m_related.keys();
    for (int role : roles) {
        const QPointer<AbstractScreen> screen = m_related.value(role);
        // uninstalled() also arrives from screens below a related one, since each screen relays
        // its children's signals. So the state of each entry decides, not the sender.
        if (!screen || !screen->isInstalled())
            removeRelated(role);
    }
    // Entries of screens destroyed earlier read null and go without a look.
    for (auto it = m_related.begin(); it != m_related.end();) {
        if (!it.value())
            it = m_related.erase(it);
        else
            ++it;
    }
}

// Creates the table on first use, so the result is not null; the destructor deletes it.
ActionTable* AbstractScreen::actions(int key)
{
    ActionTable* table = m_actions.value(key);
    if (!table) {
        table = new ActionTable(this);
        m_actions.insert(key, table);
    }
    return table;
}

bool AbstractScreen::showScreen()
{
    // A disabled screen refuses to be shown, as does one without a controller.
    if (!m_controller || !isEnabled())
        return false;
    return m_controller->pushActiveScreen(this);
}

bool AbstractScreen::showRelated(int screenRole)
{
    AbstractScreen* screen = relatedScreen(screenRole);
    return screen ? screen->showScreen() : false;
}

// For "/a/b" activation runs on the root, a and b in this order, each refreshed before its
// activate(); deactivation goes from b back to the root. activatedChanged() comes from this screen
// alone.
void AbstractScreen::setActive(bool active)
{
    if (active) {
        if (m_focusTracking && m_focusWidget)
            m_focusWidget->setFocus(Qt::OtherFocusReason);
        QList<AbstractScreen*> chain;
        for (AbstractScreen* screen = this; screen; screen = screen->m_parentScreen)
            chain.prepend(screen);
        for (AbstractScreen* screen : qAsConst(chain)) {
            screen->performRefresh();
            screen->activate();
        }
        emit activatedChanged(true);
        return;
    }
    for (AbstractScreen* screen = this; screen; screen = screen->m_parentScreen)
        screen->deactivate();
    if (m_focusTracking) {
        QWidget* focus = QApplication::focusWidget();
        // If the focus lies outside this screen, the widget remembered earlier is kept.
        if (focus && (focus == this || isAncestorOf(focus)))
            m_focusWidget = focus;
    }
    emit activatedChanged(false);
}

void AbstractScreen::performRefresh()
{
    // While refreshing is disabled the pending mark stays, so a call after it is enabled makes up
    // for the refresh.
    if (!m_refreshPending || !m_refreshingEnabled)
        return;
    refresh();
    m_refreshPending = false;
}

// Goes up first, so the root is refreshed before the screens below it.
void AbstractScreen::refreshRecursively()
{
    if (m_parentScreen)
        m_parentScreen->refreshRecursively();
    performRefresh();
}

void AbstractScreen::scheduleRefreshRecursively()
{
    // A screen that is already marked ends the walk, and its children are not visited.
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    for (AbstractScreen* child : qAsConst(m_children))
        child->scheduleRefreshRecursively();
}

// Marks this subtree, then refreshes at once only along the line of the top screen, provided that
// it is active and belongs to the same applet. Other marked screens wait until setActive() reaches
// them.
void AbstractScreen::scheduleRefresh()
{
    scheduleRefreshRecursively();
    if (!m_controller)
        return;
    AbstractScreen* top = m_controller->topScreen();
    if (top && top->applet() == applet() && top->isActivated())
        top->refreshRecursively();
}

// Empty hooks for subclasses. activate() and deactivate() run on the ancestors of the shown screen
// as well, so an override must not assume that its own screen is the one on top.
void AbstractScreen::activate() {}
void AbstractScreen::deactivate() {}
void AbstractScreen::refresh() {}

bool AbstractScreen::corvaneEvent(CorvaneEvent*)
{
    return false;
}

// Custom events bypass QFrame. An accepted one ends here, while an ignored one climbs through
// m_parentScreen, not the widget parents, and yields false if it passes the root still ignored.
bool AbstractScreen::event(QEvent* event)
{
    if (event->type() < QEvent::User)
        return QFrame::event(event);
    if (event->isAccepted())
        return true;
    return m_parentScreen ? m_parentScreen->event(event) : false;
}

void AbstractScreen::changeEvent(QEvent* event)
{
    QFrame::changeEvent(event);
    if (event->type() != QEvent::EnabledChange)
        return;
    const bool enabled = isEnabled();
    // Qt hands the enabled state down by widget parent, which misses a child that currently sits
    // under another widget; this loop reaches it.
    for (AbstractScreen* child : qAsConst(m_children))
        child->setEnabled(enabled);
    emit enabledChanged(enabled);
}

// Draws through PE_Widget, the element behind style sheet backgrounds and borders. QFrame's own
// painting is not called, so a frame set with setFrameStyle() is not drawn by it.
void AbstractScreen::paintEvent(QPaintEvent*)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

} // namespace Corvane
