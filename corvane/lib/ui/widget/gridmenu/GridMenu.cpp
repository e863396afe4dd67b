/*
 * Keeps an ordered button list and derives a near-square grid from it, so the list alone decides
 * the positions. An insertion or removal updates the list, recomputes rows and columns, then lays
 * out the buttons again; a swap needs only the last step. An event filter on each button records
 * the last focused one as the grid's focus proxy, and it must let go of a button before that
 * button leaves the list.
 */
#include "corvane/lib/ui/widget/gridmenu/GridMenu.h"

#include "corvane/lib/ui/widget/gridmenu/MainMenuButton.h"

#include <QEvent>
#include <QGridLayout>

#include <cmath>

namespace Corvane {

namespace GridMenuPrivate {

GridMenuFocusEventFilter::GridMenuFocusEventFilter(GridMenu* grid)
    : QObject(grid), m_grid(grid)
{
}

void GridMenuFocusEventFilter::release(MainMenuButton* button)
{
    // The button must still be in the list here, because its index picks the successor: with three
    // buttons, index 2 hands over to (2 + 1) % 3 = 0.
    const int index = m_grid->indexOf(button);
    if (index < 0)
        return;
    if (m_grid->count() == 1) {
        m_grid->setFocusProxy(nullptr);
        return;
    }
    MainMenuButton* next = m_grid->button((index + 1) % m_grid->count());
    const bool hadFocus = button->hasFocus();
    if (m_grid->focusProxy() == button)
        m_grid->setFocusProxy(next);
    if (hadFocus)
        next->setFocus(Qt::OtherFocusReason);
}

bool GridMenuFocusEventFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        auto* button = qobject_cast<MainMenuButton*>(watched);
        if (button && m_grid->indexOf(button) >= 0)
            m_grid->setFocusProxy(button);
    }
    // The event is only observed; returning false lets the button handle its own focus change.
    return false;
}

} // namespace GridMenuPrivate

GridMenu::GridMenu(QWidget* parent)
    : QFrame(parent), m_filter(new GridMenuPrivate::GridMenuFocusEventFilter(this)), m_layout(new QGridLayout(this))
{
}

GridMenu::~GridMenu() = default;

MainMenuButton* GridMenu::focusedButton() const
{
    return qobject_cast<MainMenuButton*>(focusProxy());
}

void GridMenu::setFocusedButton(MainMenuButton* button)
{
    setFocusProxy(button);
    if (button)
        button->setFocus(Qt::OtherFocusReason);
}

void GridMenu::insert(int position, MainMenuButton* button)
{
    if (!button || m_buttons.contains(button))
        return;
    const bool wasEmpty = m_buttons.isEmpty();
    position = qBound(0, position, int(m_buttons.size()));
    m_buttons.insert(position, button);
    button->setParent(this);
    button->installEventFilter(m_filter);
    if (wasEmpty)
        setFocusProxy(button);
    button->show();
    calculateGridSize();
    layoutButtons();
}

void GridMenu::swap(int i, int j)
{
    if (i == j || i < 0 || j < 0 || i >= count() || j >= count())
        return;
    m_buttons.swapItemsAt(i, j);
    layoutButtons();
}

void GridMenu::remove(MainMenuButton* button)
{
    if (!button || !m_buttons.contains(button))
        return;
    m_filter->release(button);
    button->removeEventFilter(m_filter);
    m_buttons.removeOne(button);
    m_layout->removeWidget(button);
    button->hide();
    calculateGridSize();
    layoutButtons();
    // Deletion waits for the event loop, so a removal started from the button's own click does not
    // destroy it in the middle of its signal.
    button->deleteLater();
}

void GridMenu::remove(int index)
{
    remove(button(index));
}

void GridMenu::clear()
{
    // Row and column counts stay until the next insertion; the focus proxy
    // goes with its button rather than pointing at a deleted widget.
    if (m_buttons.contains(focusedButton()))
        setFocusProxy(nullptr);
    for (MainMenuButton* button : qAsConst(m_buttons)) {
        button->removeEventFilter(m_filter);
        m_layout->removeWidget(button);
        button->hide();
        button->deleteLater();
    }
    m_buttons.clear();
    layoutButtons();
}

void GridMenu::calculateGridSize()
{
    const int n = count();
    if (n == 0) {
        m_rows = 0;
        m_columns = 0;
        return;
    }
    // For five buttons the root is 2.24, plus 0.5 floors to 2 rows, and (5 + 1) / 2 gives 3
    // columns; rounding the columns up leaves no button without a cell.
    m_rows = int(std::floor(std::sqrt(double(n)) + 0.5));
    m_columns = (n + m_rows - 1) / m_rows;
}

void GridMenu::layoutButtons()
{
    for (MainMenuButton* button : qAsConst(m_buttons))
        m_layout->removeWidget(button);
    // Guards the division below when the grid has no columns, as after the last removal.
    if (m_columns <= 0)
        return;
    for (int i = 0; i < m_buttons.size(); ++i)
        m_layout->addWidget(m_buttons.at(i), i / m_columns, i % m_columns);
}

} // namespace Corvane
