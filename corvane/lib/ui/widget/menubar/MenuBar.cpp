/*
 * Shows one page of an action table on a fixed column of buttons, with a stack of frames
 * remembering table and page. Pushing, popping and scrolling change the stack or ask the top frame
 * for a page; the frame answers by calling loadActions(), which spreads the cells over the buttons
 * and reserves the end buttons for paging. A push or pop first clears the buttons, so no action of
 * the former top frame stays on them.
 */
#include "MenuBar.h"

#include "MenuBarButton.h"
#include "MenuBarFrame.h"
#include "corvane/lib/ui/ActionTable.h"

#include <QAction>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace Corvane {

MenuBar::MenuBar(int numberOfButtons, ScrollMode mode, QWidget* parent)
    : QFrame(parent)
    , m_numberOfButtons(numberOfButtons)
    , m_scrollMode(mode)
    , m_layout(new QVBoxLayout(this))
{
    setContentsMargins(0, 0, 0, 0);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    for (int index = 0; index < m_numberOfButtons; ++index) {
        // Called from the constructor, createButton() resolves to this class's version even when a
        // derived bar overrides it.
        MenuBarButton* button = createButton(index);
        button->setParent(this);
        button->setFocusPolicy(Qt::NoFocus);
        m_buttons.append(button);
        m_layout->addWidget(button);
    }
    m_forwardAction = new QAction(QIcon(), tr("More"), this);
    m_backwardAction = new QAction(QIcon(), tr("Prev"), this);
    connect(m_forwardAction, SIGNAL(triggered(bool)), this, SLOT(scrollForward()));
    connect(m_backwardAction, SIGNAL(triggered(bool)), this, SLOT(scrollBackward()));
}

MenuBar::~MenuBar()
{
    // Frames have no parent; the buttons go with the bar.
    qDeleteAll(m_frames);
}

MenuBarButton* MenuBar::createButton(int index)
{
    auto* button = new MenuBarButton(this);
    button->setObjectName(QStringLiteral("softkey%1").arg(index));
    button->setFlat(true);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    button->setIconSize(QSize(24, 24));
    return button;
}

int MenuBar::numberOfButtons() const
{
    return m_numberOfButtons;
}

MenuBar::ScrollMode MenuBar::scrollMode() const
{
    return m_scrollMode;
}

MenuBar::DisplayMode MenuBar::displayMode() const
{
    return m_displayMode;
}

void MenuBar::setDisplayMode(DisplayMode mode)
{
    m_displayMode = mode;
    // The buttons work out their visible parts and size hints from the mode on demand, so they
    // need a new layout and a repaint but no new actions.
    for (MenuBarButton* button : qAsConst(m_buttons)) {
        button->updateGeometry();
        button->update();
    }
    updateGeometry();
    update();
}

MenuBarButton* MenuBar::button(int index) const
{
    return m_buttons.value(index);
}

MenuBarFrame* MenuBar::topFrame() const
{
    return m_frames.isEmpty() ? nullptr : m_frames.last();
}

bool MenuBar::isTopFrame(const MenuBarFrame* frame) const
{
    return frame && topFrame() == frame;
}

void MenuBar::clearButtons()
{
    for (MenuBarButton* button : qAsConst(m_buttons))
        button->setAction(nullptr);
}

void MenuBar::pushItems(ActionTable* actions)
{
    clearButtons();
    if (!actions)
        return;
    auto* frame = new MenuBarFrame(this, actions);
    // The frame must be on the stack before its page loads, because loadActions() takes the table
    // and the paging state from topFrame().
    m_frames.append(frame);
    frame->loadPage(0);
}

void MenuBar::popItems()
{
    clearButtons();
    if (m_frames.isEmpty())
        return;
    // The frame leaves the list at once, so the destructor cannot delete it a second time, and is
    // destroyed when the event loop runs.
    m_frames.takeLast()->deleteLater();
    if (MenuBarFrame* frame = topFrame())
        frame->loadPage(frame->currentPage());
}

void MenuBar::setItems(ActionTable* table)
{
    // Setting the same table again must not throw the user back to page 0, where pushItems()
    // starts. The null check lets a null table go on and empty the stack.
    if (m_frames.size() == 1 && m_frames.first()->actionTable() == table && table)
        return;
    while (!m_frames.isEmpty())
        popItems();
    pushItems(table);
}

ActionTable* MenuBar::items() const
{
    MenuBarFrame* frame = topFrame();
    return frame ? frame->actionTable() : nullptr;
}

int MenuBar::currentPage() const
{
    MenuBarFrame* frame = topFrame();
    return frame ? frame->currentPage() : 0;
}

void MenuBar::click(int buttonIndex)
{
    MenuBarButton* button = m_buttons.value(buttonIndex);
    QAction* action = button ? button->action() : nullptr;
    // The checks keep a shortcut from firing an action that is disabled or hidden; activate() then
    // follows the normal trigger path, so a checkable action toggles too.
    if (action && action->isEnabled() && action->isVisible())
        action->activate(QAction::Trigger);
}

void MenuBar::scrollForward()
{
    MenuBarFrame* frame = topFrame();
    if (!frame)
        return;
    // True is passed in the modes whose forward button stays on the last page as well; BothWays
    // passes false, matching loadActions(), which drops that button there.
    switch (m_scrollMode) {
    case ForwardOnly:
    case BothWaysWrapping:
        frame->loadNextPage(true);
        break;
    case BothWays:
        frame->loadNextPage(false);
        break;
    case BackwardOnly:
        break;
    }
}

void MenuBar::scrollBackward()
{
    MenuBarFrame* frame = topFrame();
    if (!frame)
        return;
    switch (m_scrollMode) {
    case BackwardOnly:
    case BothWaysWrapping:
        frame->loadPreviousPage(true);
        break;
    case BothWays:
        frame->loadPreviousPage(false);
        break;
    case ForwardOnly:
        break;
    }
}

void MenuBar::scrollToPage(int page)
{
    if (MenuBarFrame* frame = topFrame())
        frame->loadPage(page);
}

void MenuBar::setScrollForwardText(const QString& text)
{
    m_forwardAction->setText(text);
}

void MenuBar::setScrollForwardIcon(const QIcon& icon)
{
    m_forwardAction->setIcon(icon);
}

void MenuBar::setScrollBackwardText(const QString& text)
{
    m_backwardAction->setText(text);
}

void MenuBar::setScrollBackwardIcon(const QIcon& icon)
{
    m_backwardAction->setIcon(icon);
}

void MenuBar::loadActions(int column, int firstRow, int count)
{
    if (m_buttons.isEmpty())
        return;
    MenuBarFrame* frame = topFrame();
    MenuBarButton* first = m_buttons.first();
    MenuBarButton* last = m_buttons.last();
    first->setAction(nullptr);
    last->setAction(nullptr);

    MenuBarButton* forward = nullptr;
    MenuBarButton* backward = nullptr;
    // Paging buttons appear only for several pages, so a table of one page may use every button
    // for its cells.
    if (frame && frame->numberOfPages() > 1) {
        const int page = frame->currentPage();
        const bool lastPage = page >= frame->numberOfPages() - 1;
        switch (m_scrollMode) {
        case ForwardOnly:
            forward = last;
            break;
        case BackwardOnly:
            backward = first;
            break;
        case BothWays:
            if (!lastPage)
                forward = last;
            if (page > 0)
                backward = first;
            break;
        case BothWaysWrapping:
            forward = last;
            backward = first;
            break;
        }
    }
    if (forward)
        forward->setAction(m_forwardAction);
    if (backward)
        backward->setAction(m_backwardAction);

    ActionTable* table = frame ? frame->actionTable() : nullptr;
    const int rows = table ? table->rowCount(column) : -1;
    int i = 0;
    // The counter i advances only on buttons left for cells, so a paging button shifts the rows
    // instead of swallowing one. With eight buttons, both ends used for paging, firstRow 6 and
    // count 6 put rows 6 to 11 on buttons 1 to 6. Buttons past the count or the table's end get
    // null, which clears what the previous page left there.
    for (MenuBarButton* button : qAsConst(m_buttons)) {
        if (button == forward || button == backward)
            continue;
        const int row = firstRow + i;
        button->setAction(table && i < count && row < rows ? table->action(row, column) : nullptr);
        ++i;
    }
    update();
}

void MenuBar::keyPressEvent(QKeyEvent* event)
{
    // The modifiers must be Ctrl alone, so Ctrl+Shift+1 clicks nothing. Ctrl+1 gives index 0, and
    // buttons beyond the ninth have no shortcut.
    if (event->modifiers() == Qt::ControlModifier && event->key() >= Qt::Key_1 && event->key() <= Qt::Key_9) {
        const int index = event->key() - Qt::Key_1;
        if (index < m_numberOfButtons)
            click(index);
    }
    // The bar is the end of the road for key presses.
    event->accept();
}

void MenuBar::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    if (m_numberOfButtons <= 0)
        return;
    // Integer division gives all buttons the same height: 100 pixels for 8 buttons make 12 each,
    // with 4 left over.
    const int height = contentsRect().height() / m_numberOfButtons;
    for (MenuBarButton* button : qAsConst(m_buttons))
        button->setFixedHeight(height);
}

} // namespace Corvane
