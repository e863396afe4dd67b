#pragma once
// Thread: GUI thread only.

#include "tessary/TessaryExport.h"
#include "tessary/lib/ui/UiController.h"

#include "corvane/lib/ui/dialog/AbstractDialog.h"
#include "corvane/lib/ui/widget/menubar/MenuBar.h"

class QAction;

namespace Corvane {
class Navigator;
}

namespace Tessary {

/**
 * The product dialog every dialog of the system derives from, made on the
 * application's UI controller. Its button flags become soft keys with fixed
 * labels and the style's standard icons, from the top: one button of the
 * accept group (Accept, Okay, Yes, Apply, Open, Save, Save As; the first
 * asked for), one of the reject group (No, Close, Discard) and Cancel; what
 * a subclass adds comes after them. It keeps the title and menu-bar wishes
 * that the controller applies while the dialog is on top; a full dialog
 * hides the title bar unless it asks for it.
 */
class TESSARY_EXPORT Dialog : public Corvane::AbstractDialog
{
    Q_OBJECT

public:
    enum DialogButton {
        NoButtons = 0,
        Accept = 1,
        Okay = 2,
        Yes = 4,
        Apply = 8,
        Open = 16,
        Save = 32,
        SaveAs = 64,
        No = 256,
        Close = 512,
        Discard = 1024,
        Cancel = 65536,
    };
    Q_DECLARE_FLAGS(DialogButtons, DialogButton)
    Q_FLAG(DialogButtons)

    static constexpr int AcceptCancel = 0x10001;
    static constexpr int YesNo = 0x104;
    static constexpr int YesNoCancel = 0x10104;
    static constexpr int OkayCancel = 0x10002;
    static constexpr int ApplyCancel = 0x10008;
    static constexpr int OpenCancel = 0x10010;
    static constexpr int SaveCancel = 0x10020;
    static constexpr int SaveAsCancel = 0x10040;

    explicit Dialog(int buttons = NoButtons);
    ~Dialog() override;

    UiController* controller() const override;

    int buttons() const { return m_buttons; }
    /// The action made for @p button's group; null when not asked for.
    QAction* action(DialogButton button) const;
    QAction* acceptAction() const { return m_acceptAction; }
    QAction* rejectAction() const { return m_rejectAction; }
    QAction* cancelAction() const { return m_cancelAction; }

    /// A soft key for exactly one flag, appended to column 0 of table 0;
    /// null for any other value.
    QAction* addButton(DialogButton button, QObject* receiver = nullptr, const char* member = nullptr);
    QAction* insertButton(int row, int column, DialogButton button, QObject* receiver = nullptr,
                          const char* member = nullptr);

    void setHardKey(int key, QAction* action);
    void setHardKey(int key, QObject* receiver, const char* member);
    void clearHardKey(int key);

    void setTitleVisible(bool visible);
    void showTitle() { setTitleVisible(true); }
    void hideTitle() { setTitleVisible(false); }
    /// The wish, the dialog shown and the title bar shown.
    bool isTitleVisible() const;
    bool wantsTitleVisible() const { return m_titleVisible; }

    void setMenuBarDisplayMode(Corvane::MenuBar::DisplayMode mode);
    Corvane::MenuBar::DisplayMode menuBarDisplayMode() const { return m_menuBarDisplayMode; }
    /// While active: pushes onto the menu bar and counts the table.
    void pushMenuItems(Corvane::ActionTable* table);
    void pushMenuItems(int key);
    /// While active: pops only what this dialog pushed itself.
    void popMenuItems();

    /// Made on first call, without root widget; the dialog sets its root.
    Corvane::Navigator* navigator();

    void post(const QString& message, int category, int msecs = 0, bool allowRepeat = false) const;
    void postMessage(const QString& message, int msecs = 0, bool allowRepeat = false) const;
    void postWarning(const QString& message, int msecs = 0, bool allowRepeat = false) const;
    void postError(const QString& message, int msecs = 0, bool allowRepeat = false) const;

    /// The soft-key label of one flag; empty for any other value.
    static QString buttonText(DialogButton button);

protected:
    void setup() override;
    void tearDown() override;
    void activate() override;
    void deactivate() override;

private:
    QAction* createButton(DialogButton button);

    bool m_titleVisible = false;
    QAction* m_acceptAction = nullptr;
    QAction* m_rejectAction = nullptr;
    QAction* m_cancelAction = nullptr;
    int m_buttons;
    Corvane::MenuBar::DisplayMode m_menuBarDisplayMode = Corvane::MenuBar::IconAndText;
    int m_pushedTables = 0;
    Corvane::Navigator* m_navigator = nullptr;
};

} // namespace Tessary

Q_DECLARE_OPERATORS_FOR_FLAGS(Tessary::Dialog::DialogButtons)
