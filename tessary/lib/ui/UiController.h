#pragma once
// Thread: GUI thread only.

#include "tessary/TessaryExport.h"

#include "corvane/lib/ui/screen/AbstractUiController.h"

#include <QList>
#include <QPointer>

class QAction;
class QLabel;
class QShortcut;
class QSignalMapper;

namespace Corvane {
class EditorEventMapperFactory;
class MenuBar;
class NavigatorFactory;
class NotificationShade;
} // namespace Corvane

namespace Tessary {

class HardKeyController;
class OnScreenKeyboardFactory;
class StatusBar;

namespace UiControllerInternal {

/// Blocks the soft keys F1 to F6 while the menu bar is disabled; never
/// swallows an event.
class MenuBarEventFilter : public QObject
{
    Q_OBJECT

public:
    MenuBarEventFilter(QObject* softKeys, QObject* parent);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QObject* m_softKeys;
};

} // namespace UiControllerInternal

/**
 * The program's UI controller: the content area of the main window between
 * the title bar and the status bar, beside the soft-key column.
 *
 * On every activation it loads the shown screen's or dialog's soft keys
 * into the menu bar and hard keys into the hard-key controller, sets the
 * title bar and the bars' visibility, and sizes the screen or dialog (a
 * popup dialog becomes a non-modal dialog window centred on the screen, so
 * the function keys still reach the controller's shortcuts). F1 to F6 click
 * the soft keys, F7 to F17 the hard keys, Escape goes back; hard key 7 is
 * back, 3 toggles the settings and 5 shows home, all three dead while a
 * dialog is open.
 *
 * It owns the navigator, keyboard and editor-event-mapper factories that
 * screens, dialogs, keyboards and editors use; a factory replaced or
 * deleted while the editors use it is first replaced there too.
 *
 * The menu bar, status bar and title bar are given before install() and
 * belong to the main window.
 */
class TESSARY_EXPORT UiController : public Corvane::AbstractUiController
{
    Q_OBJECT

public:
    enum HardKey { BackKey = 7, SettingsKey = 3, HelpKey = 4, HomeKey = 5 };

    UiController(const QString& name, const Corvane::Settings& settings, QWidget* parent = nullptr);
    ~UiController() override;

    void setMenuBar(Corvane::MenuBar* menuBar);
    Corvane::MenuBar* menuBar() const;
    void setStatusBar(StatusBar* statusBar);
    StatusBar* statusBar() const;
    void setTitleBar(QLabel* titleBar);
    QLabel* titleBar() const;
    HardKeyController* hardKeys() const { return m_hardKeys; }
    Corvane::NotificationShade* notificationShade() const;

    Corvane::NavigatorFactory* navigatorFactory() const { return m_navigatorFactory; }
    OnScreenKeyboardFactory* keyboardFactory() const { return m_keyboardFactory; }
    Corvane::EditorEventMapperFactory* editorEventMapperFactory() const { return m_editorFactory; }
    void setNavigatorFactory(Corvane::NavigatorFactory* factory);
    void setKeyboardFactory(OnScreenKeyboardFactory* factory);
    void setEditorEventMapperFactory(Corvane::EditorEventMapperFactory* factory);

    QAction* homeAction() const { return m_homeAction; }
    QAction* backAction() const { return m_backAction; }
    QAction* settingsAction() const { return m_settingsAction; }

    QSize maximumPopupDialogSize() const;
    QPoint popupDialogCenter() const;
    void updateScreenGeometry(Corvane::AbstractScreen* screen);
    void updateDialogGeometry(Corvane::AbstractDialog* dialog);

public slots:
    void post(const QString& message, int category, int msecs = 0, bool allowRepeat = false);
    void postMessage(const QString& message, int msecs = 0, bool allowRepeat = false);
    void postWarning(const QString& message, int msecs = 0, bool allowRepeat = false);
    void postError(const QString& message, int msecs = 0, bool allowRepeat = false);
    void clickSoftKey(int i);
    void clickHardKey(int keyIndex);
    void showHome();
    void toggleSettings();
    void showPrevious();

protected:
    void beginActivatation(Corvane::AbstractScreen* screen) override;
    void endActivation(Corvane::AbstractScreen* screen) override;
    void beginDeactivation(Corvane::AbstractScreen* screen) override;
    void endDeactivation(Corvane::AbstractScreen* screen) override;
    void beginActivatation(Corvane::AbstractDialog* dialog) override;
    void endActivation(Corvane::AbstractDialog* dialog) override;
    void beginDeactivation(Corvane::AbstractDialog* dialog) override;
    void endDeactivation(Corvane::AbstractDialog* dialog) override;
    void setup() override;
    void teardown() override;
    void releaseActivation() override;

    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    /// Types 0 information, 1 warning, 2 error; an empty message is dropped.
    void notify(int type, const QString& message, int msecs, bool allowRepeat);
    void setStackActionsEnabled(bool enabled);
    void applyDialogBars(Corvane::AbstractDialog* dialog);
    void placeNotificationShade();
    Corvane::AbstractScreen* findHome(Corvane::AbstractScreen* screen) const;
    /// A function-key shortcut that the mapper turns into @p index.
    void addKeyShortcut(Qt::Key key, QSignalMapper* mapper, int index);

    QPointer<Corvane::MenuBar> m_menuBar;
    QPointer<StatusBar> m_statusBar;
    QPointer<QLabel> m_titleBar;
    QPointer<Corvane::NotificationShade> m_shade;
    HardKeyController* m_hardKeys;
    QSignalMapper* m_hardKeyMapper;
    QSignalMapper* m_softKeyMapper;
    Corvane::NavigatorFactory* m_navigatorFactory;
    Corvane::EditorEventMapperFactory* m_editorFactory;
    QAction* m_homeAction = nullptr;
    QAction* m_backAction = nullptr;
    QAction* m_settingsAction = nullptr;
    QPointer<Corvane::AbstractScreen> m_homeScreen;
    OnScreenKeyboardFactory* m_keyboardFactory;
    /// What setup() makes and teardown() removes again.
    QList<QShortcut*> m_keyShortcuts;
    QPointer<UiControllerInternal::MenuBarEventFilter> m_menuBarFilter;
};

} // namespace Tessary
