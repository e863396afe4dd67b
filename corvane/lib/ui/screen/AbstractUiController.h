#pragma once
// Thread: GUI thread only.

#include "corvane/CorvaneExport.h"
#include "corvane/lib/core/Settings.h"

#include <QVector>
#include <QWidget>

namespace Corvane {

class AbstractApplet;
class AbstractDialog;
class AbstractScreen;

/**
 * The content area: owns the root of the screen tree and keeps a stack of
 * screens (the top one is shown) and a stack of dialogs over it.
 *
 * Showing a screen of another applet switches the open applet first: the
 * applet of the top screen is closed, then the new one opened; a refusal on
 * either side leaves the stack as it was (the old applet is opened again
 * when the new one refuses). A screen without applet on either side means
 * no switch.
 *
 * While a dialog is open the screen stack does not move. Subclasses load the
 * bars in the ten activation hooks; every activation of a screen replaces
 * what the previous one loaded, every dialog adds to it and takes it off
 * again.
 *
 * The root screen is a widget child of the controller and dies with it.
 */
class CORVANE_EXPORT AbstractUiController : public QWidget
{
    Q_OBJECT

public:
    AbstractUiController(AbstractScreen* root, const Settings& settings, QWidget* parent);
    ~AbstractUiController() override;

    AbstractScreen* rootScreen() const { return m_root; }
    AbstractScreen* topScreen() const;
    AbstractDialog* topDialog() const;
    int dialogCount() const { return m_dialogStack.size(); }
    QVector<AbstractScreen*> screenStack() const { return m_screenStack; }
    QVector<AbstractDialog*> dialogStack() const { return m_dialogStack; }
    AbstractApplet* activeApplet() const;
    QString activeScreenPath() const;

    /// The screen is the top screen and no dialog is open.
    bool isActive(const AbstractScreen* screen) const;
    /// The dialog is the top dialog.
    bool isActive(const AbstractDialog* dialog) const;

    /// showScreen() of the screen at @p path; nothing when there is none.
    void showScreen(const QString& path);
    bool containsScreen(const QString& path) const;

    /// The read-only handle.
    Settings settings() const { return m_readOnlySettings; }
    /// The writable handle.
    Settings settings() { return m_settings; }

    bool isInstalled() const { return m_installed; }
    void install();
    void uninstall();

    virtual void addScreens(Corvane::AbstractScreen* screen);
    virtual void removeScreens(Corvane::AbstractScreen* screen);

    /// What showScreen() of a screen does: false for a null or uninstalled
    /// screen, while a dialog is open or when the applet switch fails; the
    /// screen directly below the top is shown by going back.
    bool pushActiveScreen(Corvane::AbstractScreen* screen);
    /// Going back: false with fewer than two screens, while a dialog is
    /// open or when the applet switch fails.
    bool popActiveScreen();
    /// The applet switch before @p screen comes on top; whether its applet
    /// is open now (true when either side has no applet).
    bool openScreen(Corvane::AbstractScreen* screen);
    /// Takes every occurrence of @p screen out of the stack, going back
    /// first when it is active. When going back is refused the screen is
    /// deactivated and erased and nothing comes in its place.
    void removeFromStack(Corvane::AbstractScreen* screen);
    void activateScreen(Corvane::AbstractScreen* screen);
    void deactivateScreen(Corvane::AbstractScreen* screen);

    /// Puts @p dialog on top: what was on top is deactivated; a dialog that
    /// is no popup hides everything under it (the popups and the screen
    /// below them too).
    void openDialog(Corvane::AbstractDialog* dialog);
    /// Takes the top dialog off and activates what lies below. The dialog is
    /// not deleted. Nothing without an open dialog.
    void closeDialog();
    void activateDialog(Corvane::AbstractDialog* dialog);
    void deactivateDialog(Corvane::AbstractDialog* dialog);

signals:
    void screenAdded(const QString& path);
    void screenRemoved(const QString& path);

protected:
    virtual void beginActivatation(Corvane::AbstractScreen* screen) = 0;
    virtual void endActivation(Corvane::AbstractScreen* screen) = 0;
    virtual void beginDeactivation(Corvane::AbstractScreen* screen) = 0;
    virtual void endDeactivation(Corvane::AbstractScreen* screen) = 0;
    virtual void beginActivatation(Corvane::AbstractDialog* dialog) = 0;
    virtual void endActivation(Corvane::AbstractDialog* dialog) = 0;
    virtual void beginDeactivation(Corvane::AbstractDialog* dialog) = 0;
    virtual void endDeactivation(Corvane::AbstractDialog* dialog) = 0;
    virtual void setup();
    virtual void teardown();
    /**
     * A screen left the top and nothing was activated in its place (a
     * refused pop while it was removed, or a screen destroyed on top):
     * whatever the bars still hold of it must go. Empty here.
     */
    virtual void releaseActivation();

    /// Forgets both stacks without a call to any screen or dialog; for the
    /// destructor of a subclass, before it takes the tree down.
    void clearStacks();

    /// An activation of the controller's window while a popup window is the
    /// top dialog hands the activation back to the popup.
    bool event(QEvent* event) override;

private:
    friend class AbstractScreen;
    friend class AbstractDialog;

    /// From the destructor of an installed screen: every occurrence of the
    /// screen and its descendants leaves the stack; no hook of theirs runs.
    void forgetScreens(const QList<AbstractScreen*>& screens);
    /// From a dialog that is destroyed, or that finds itself below the top
    /// when its loop ends: it leaves the stack; nothing of it is called.
    void forgetDialog(AbstractDialog* dialog);
    void activateTop();
    /// Shows what lies under the top dialog down to the first full dialog
    /// (the screen when there is none) and hides everything below that.
    void showLayersBelowTop();
    /// Once the activation of the controller's window has run its course,
    /// gives it back to the popup window on top, if any.
    void keepPopupActive();

    AbstractScreen* m_root;
    QVector<AbstractScreen*> m_screenStack;
    QVector<AbstractDialog*> m_dialogStack;
    bool m_installed = false;
    Settings m_settings;
    Settings m_readOnlySettings;
};

} // namespace Corvane
