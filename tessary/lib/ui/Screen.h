#pragma once
// Thread: GUI thread only.

#include "tessary/TessaryExport.h"
#include "tessary/lib/ui/UiController.h"

#include "corvane/lib/ui/screen/AbstractScreen.h"
#include "corvane/lib/ui/widget/menubar/MenuBar.h"

class QAction;

namespace Corvane {
class Navigator;
}

namespace Tessary {

class StatusBar;

/**
 * The product screen every applet screen derives from. It keeps what it
 * wishes of the bars while it is shown (title, menu bar visible and
 * enabled, its display mode, status bar) and the controller applies the
 * wishes on every activation; while the screen is active a changed wish
 * shows at once. Soft-key pages and hard keys of its own act on the bars
 * only while it is active; each activation loads its table 0 afresh.
 */
class TESSARY_EXPORT Screen : public Corvane::AbstractScreen
{
    Q_OBJECT

public:
    Screen(const QString& name, const Corvane::Settings& settings);
    Screen(const QString& name, Corvane::AbstractApplet* applet, const Corvane::Settings& settings, int roles);
    Screen(const QString& name, Corvane::AbstractScreen* parent, int roles);
    ~Screen() override;

    UiController* controller() const override;
    void setTitle(const QString& title) override;

    void setMenuBarVisible(bool visible);
    void setTitleVisible(bool visible);
    void setStatusBarVisible(bool visible);
    void setMenuBarEnabled(bool enabled);
    void setMenuBarDisplayMode(Corvane::MenuBar::DisplayMode mode);
    Corvane::MenuBar::DisplayMode menuBarDisplayMode() const { return m_menuBarDisplayMode; }

    /// The wish, the screen shown and the bar shown.
    bool isMenuBarVisible() const;
    bool isTitleVisible() const;
    bool isStatusBarVisible() const;
    /// The wish, the screen active and the menu bar enabled.
    bool isMenuBarEnabled() const;
    // The wishes alone, as the controller applies them.
    bool wantsMenuBarVisible() const { return m_menuBarVisible; }
    bool wantsTitleVisible() const { return m_titleVisible; }
    bool wantsStatusBarVisible() const { return m_statusBarVisible; }
    bool wantsMenuBarEnabled() const { return m_menuBarEnabled; }

    /// While active, the menu bar's current table; otherwise null.
    Corvane::ActionTable* menuItems() const;
    int currentMenuPage() const;

    StatusBar* statusBar() const;

    void post(const QString& text, int category, int msecs = 0, bool allowRepeat = false) const;
    void postMessage(const QString& text, int msecs = 0, bool allowRepeat = false) const;
    void postWarning(const QString& text, int msecs = 0, bool allowRepeat = false) const;
    void postError(const QString& text, int msecs = 0, bool allowRepeat = false) const;

    // The screen's own hard-key table (row = key).
    void setHardKey(int key, QAction* action);
    void setHardKey(int key, QObject* receiver, const char* member);
    void clearHardKey(int key);
    // Program-wide defaults.
    void setDefaultHardKey(int key, QAction* action);
    void setDefaultHardKey(int key, QObject* receiver, const char* member);
    // Bindings owned by the screen; false without controller.
    bool bindHardKey(int key, QAction* action);
    bool unbindHardKey(int key);

    /// Made on first use by the controller's navigator factory, with the
    /// screen as root; null without controller.
    Corvane::Navigator* navigator();

public slots:
    void setMenuItems(Corvane::ActionTable* table);
    void setMenuItems(int role);
    void pushMenuItems(Corvane::ActionTable* table);
    void pushMenuItems(int role);
    void popMenuItems();
    void showPrevious();
    void scrollMenuForward();
    void scrollMenuBackward();
    void scrollMenuToPage(int page);

protected:
    void setup() override;
    void teardown() override;
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void initiliaze();
    Corvane::MenuBar* activeMenuBar() const;

    bool m_menuBarEnabled = true;
    bool m_menuBarVisible = true;
    bool m_statusBarVisible = true;
    bool m_titleVisible = true;
    Corvane::MenuBar::DisplayMode m_menuBarDisplayMode = Corvane::MenuBar::IconAndText;
    Corvane::Navigator* m_navigator = nullptr;
};

/**
 * Order of two screens for sorted lists: screens of applets earlier in the
 * application's order first, screens without applet (or of an applet not
 * installed) after them, a null screen last; equal applets, and screens of
 * no applet among themselves, by path. -1, 0 or 1.
 */
TESSARY_EXPORT int screenOrdering(Corvane::AbstractScreen* a, Corvane::AbstractScreen* b);

} // namespace Tessary
