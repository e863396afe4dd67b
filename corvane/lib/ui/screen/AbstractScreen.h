#pragma once
// Thread: GUI thread only.

#include "corvane/CorvaneExport.h"
#include "corvane/lib/core/Settings.h"

#include <QFrame>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>

namespace Corvane {

class AbstractApplet;
class AbstractUiController;
class ActionTable;
class CorvaneEvent;

/**
 * One node of the tree of named screens that fills the content area.
 *
 * A screen is addressed by the slash path of the names from the root down
 * ("/system/mainmenu"); the controller's root screen is "/". Child screens
 * register with their parent when constructed; the tree is installed and
 * uninstalled as a whole (install() pre-order: setup() first; uninstall()
 * post-order: teardown() last). The controller activates a screen when it
 * comes on top of its stack and deactivates it when it leaves; ancestors are
 * activated (and refreshed when pending) with it.
 *
 * Framework events (types 1000 and above) that a screen does not accept go
 * on to its parent screen. A subclass handles the events it knows first,
 * accepts them, and calls this base for the rest.
 *
 * Ownership: child screens are widget children of their parent (a child
 * shown on top lives under the controller until its parent uninstalls).
 * Action tables are children of the screen. Owners uninstall a tree before
 * they delete it, so that teardown() runs while the subclass exists; a
 * screen destroyed while installed only leaves the controller's stack and
 * its parent's map, with a warning, and calls no hook.
 */
class CORVANE_EXPORT AbstractScreen : public QFrame
{
    Q_OBJECT
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(QIcon icon READ icon WRITE setIcon NOTIFY iconChanged)
    Q_PROPERTY(QString iconText READ iconText WRITE setIconText NOTIFY iconTextChanged)
    Q_PROPERTY(bool enabled READ isEnabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(bool activated READ isActivated NOTIFY activatedChanged)

public:
    /// Role flags; a screen may carry several. The same numbers key the
    /// related-screen table.
    enum Role {
        ControllerRootRole = 1,
        AppletRootRole = 2,
        MainRole = 4,
        SettingsRole = 8,
        HomeRole = 16,
    };
    /// Keys of the action tables: 0 the soft keys, 1 the hard keys (row =
    /// hard-key number, column 0), 2 and up further soft-key pages.
    enum ActionTableKey { SoftKeyTable = 0, HardKeyTable = 1 };

    /// A top-level screen (the controller's root): roles 1.
    AbstractScreen(const QString& name, const Settings& settings);
    /// An applet's root screen: no parent and no controller yet.
    AbstractScreen(const QString& name, AbstractApplet* applet, const Settings& settings, int roles);
    /// A child screen: added to @p parent (when not null) and hidden.
    AbstractScreen(const QString& name, AbstractScreen* parent, int roles);
    ~AbstractScreen() override;

    QString name() const { return m_name; }
    /// "/" for a screen without parent; else the parent's path, "/" and the
    /// name, a top-level screen contributing nothing.
    QString path() const;
    /// The screen @p path leads to from here ("/" first: from the root);
    /// null for an empty path or a step that finds nothing.
    AbstractScreen* screenAt(const QString& path);
    AbstractScreen* childScreen(const QString& name) const;
    /// The children in ascending name order.
    QList<AbstractScreen*> childScreens() const;
    AbstractScreen* parentScreen() const { return m_parentScreen; }
    AbstractScreen* root();

    /// Makes @p child a child of this screen (replacing a sibling of the same
    /// name in the map) and installs it at once when this screen is installed;
    /// a child that calls this from its constructor (the child constructor
    /// does) is installed from the event loop, once it is whole.
    AbstractScreen* add(AbstractScreen* child);
    /// Uninstalls @p child and takes it out of the map; it is neither
    /// deleted nor given another parent.
    void remove(AbstractScreen* child);
    void remove(const QString& name);
    void setParentScreen(AbstractScreen* parent);

    void install();
    void uninstall();
    bool isInstalled() const { return m_installed; }

    /// True while the controller reports this screen active: the top of
    /// its stack with no dialog open.
    bool isActivated() const;
    int roles() const { return m_roles; }
    bool hasRole(int role) const { return (m_roles & role) == role; }
    Settings settings() const { return m_settings; }

    virtual AbstractApplet* applet() const;
    virtual AbstractUiController* controller() const;

    QString title() const;
    QIcon icon() const;
    QString iconText() const;
    virtual void setTitle(const QString& title);
    virtual void setIcon(const QIcon& icon);
    virtual void setIconText(const QString& iconText);

    void setFocusTrackingEnabled(bool enabled);
    bool focusTrackingEnabled() const { return m_focusTracking; }
    /// The widget that had focus inside the screen when it was deactivated.
    QWidget* rememberedFocusWidget() const { return m_focusWidget; }

    // Related screens, by role.
    void addRelated(int role, AbstractScreen* screen);
    AbstractScreen* relatedScreen(int role) const;
    bool hasRelatedScreen(int role) const;
    QList<int> relatedRoles() const;
    void removeRelated(int role);
    void removeRelated(AbstractScreen* screen);

    /// The table of @p key, made on first use; never null.
    ActionTable* actions(int key);

    void setRefreshingEnabled(bool enabled) { m_refreshingEnabled = enabled; }
    bool isRefreshingEnabled() const { return m_refreshingEnabled; }
    bool isRefreshPending() const { return m_refreshPending; }

public slots:
    /// False without controller or while disabled; otherwise the
    /// controller's push.
    bool showScreen();
    bool showRelated(int screenRole);
    /// Marks this subtree pending and refreshes the top screen's chain at
    /// once when it belongs to this screen's applet and is active.
    void scheduleRefresh();

signals:
    void installed(const QString& path);
    void uninstalled(const QString& path);
    void screenAdded(const QString& path);
    void screenRemoved(const QString& path);
    void titleChanged(const QString& title);
    void iconChanged(const QIcon& icon);
    void iconTextChanged(const QString& iconText);
    void enabledChanged(bool enabled);
    void activatedChanged(bool activated);

protected:
    virtual void setup() = 0;
    virtual void teardown() = 0;
    virtual void activate();
    virtual void deactivate();
    virtual void refresh();
    /// Not called by the framework; subclasses may route their events here.
    virtual bool corvaneEvent(Corvane::CorvaneEvent* event);

    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private slots:
    void discard(QObject* child);
    void cleanupRelatedScreens();

private:
    friend class AbstractUiController;

    /// Called by the controller only, when the screen reaches or leaves the
    /// top of its stack.
    void setActive(bool active);
    void performRefresh();
    void refreshRecursively();
    void scheduleRefreshRecursively();
    void forgetChild(AbstractScreen* child);
    /// This screen and every descendant, pre-order.
    QList<AbstractScreen*> subtree();

    QString m_name;
    AbstractScreen* m_parentScreen = nullptr;
    QMap<QString, AbstractScreen*> m_children;
    // Every screen that named this one its parent, in the map or replaced
    // there by a namesake; they are told when this screen goes.
    QList<AbstractScreen*> m_adopted;
    bool m_installed = false;
    // True while the child constructor adds the screen to its parent.
    bool m_constructing = false;
    AbstractApplet* m_applet = nullptr;
    QPointer<AbstractUiController> m_controller;
    int m_roles = 0;
    Settings m_settings;
    QHash<int, QPointer<AbstractScreen>> m_related;
    QHash<int, ActionTable*> m_actions;
    bool m_refreshPending = true;
    bool m_refreshingEnabled = true;
    QPointer<QWidget> m_focusWidget;
    bool m_focusTracking = true;
};

} // namespace Corvane
