#pragma once
// Thread: GUI thread.

#include "corvane/CorvaneExport.h"

#include <QFrame>
#include <QIcon>
#include <QList>
#include <QVector>

class QAction;
class QVBoxLayout;

namespace Corvane {

class ActionTable;
class MenuBarButton;
class MenuBarFrame;

/**
 * The soft-key column: a fixed number of buttons showing one page of the
 * action table on top of a stack of frames. A screen replaces the stack with
 * its table (setItems), a dialog pushes its own on top and pops it again, so
 * the covered table comes back at the page it was left on. When the shown
 * table needs more than one page, one or two buttons become the paging
 * buttons ("More", "Prev") by the scroll mode.
 *
 * Ctrl+1 to Ctrl+N click the buttons; every other key press stops here.
 */
class CORVANE_EXPORT MenuBar : public QFrame
{
    Q_OBJECT
public:
    enum ScrollMode { ForwardOnly = 0, BackwardOnly = 1, BothWays = 2, BothWaysWrapping = 3 };
    Q_ENUM(ScrollMode)
    enum DisplayMode { IconAndText = 0, TextOnly = 1, IconOnly = 2, PreferText = 3, PreferIcon = 4 };
    Q_ENUM(DisplayMode)

    MenuBar(int numberOfButtons, ScrollMode mode, QWidget* parent = nullptr);
    ~MenuBar() override;

    int numberOfButtons() const;
    ScrollMode scrollMode() const;
    DisplayMode displayMode() const;
    void setDisplayMode(DisplayMode mode);

    /// Replaces the whole stack by @p table (null leaves the bar empty);
    /// nothing happens when @p table already is the only frame's table.
    void setItems(ActionTable* table);
    /// The top frame's table; null with an empty stack.
    ActionTable* items() const;
    /// The top frame's current page; 0 with an empty stack.
    int currentPage() const;

    MenuBarButton* button(int index) const;

    void setScrollForwardText(const QString& text);
    void setScrollForwardIcon(const QIcon& icon);
    void setScrollBackwardText(const QString& text);
    void setScrollBackwardIcon(const QIcon& icon);

    /// Fills the buttons with @p count cells of @p column from @p firstRow,
    /// placing the paging buttons for the top frame. Called by the top frame.
    void loadActions(int column, int firstRow, int count);

    /// True when @p frame is the one the buttons show.
    bool isTopFrame(const MenuBarFrame* frame) const;
    /// Every button loses its action.
    void clearButtons();

public slots:
    void pushItems(Corvane::ActionTable* actions);
    void popItems();
    void click(int buttonIndex);
    void scrollForward();
    void scrollBackward();
    void scrollToPage(int page);

protected:
    virtual MenuBarButton* createButton(int index);
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    MenuBarFrame* topFrame() const;

    int m_numberOfButtons;
    QVector<MenuBarFrame*> m_frames;
    ScrollMode m_scrollMode;
    DisplayMode m_displayMode = PreferText;
    QVBoxLayout* m_layout;
    QList<MenuBarButton*> m_buttons;
    QAction* m_forwardAction;
    QAction* m_backwardAction;
};

} // namespace Corvane
