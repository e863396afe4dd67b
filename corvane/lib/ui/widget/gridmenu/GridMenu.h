#pragma once
// Thread: GUI thread only.

#include "corvane/CorvaneExport.h"

#include <QFrame>
#include <QList>

class QGridLayout;

namespace Corvane {

class GridMenu;
class MainMenuButton;

namespace GridMenuPrivate {

/// Makes every button that gains the focus the grid's focus proxy, so that
/// focusing the grid returns to the button last focused.
class GridMenuFocusEventFilter : public QObject
{
    Q_OBJECT

public:
    explicit GridMenuFocusEventFilter(GridMenu* grid);

    /// Before @p button leaves the grid: hands the proxy and the focus on
    /// to the next button.
    void release(MainMenuButton* button);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    GridMenu* m_grid;
};

} // namespace GridMenuPrivate

/**
 * Buttons in a square-ish grid: n buttons take round(sqrt(n)) rows (halves
 * up) and as many columns as needed, filled row by row. The grid owns its
 * buttons; removed ones are deleted later.
 */
class CORVANE_EXPORT GridMenu : public QFrame
{
    Q_OBJECT

public:
    explicit GridMenu(QWidget* parent = nullptr);
    ~GridMenu() override;

    int count() const { return m_buttons.size(); }
    /// Null outside the list.
    MainMenuButton* button(int index) const { return m_buttons.value(index); }
    MainMenuButton* button(int row, int column) const { return button(row * m_columns + column); }
    int rowCount() const { return m_rows; }
    int columnCount() const { return m_columns; }
    int indexOf(MainMenuButton* button) const { return m_buttons.indexOf(button); }

    /// The focus proxy when it is a button of the menu, else null.
    MainMenuButton* focusedButton() const;
    void setFocusedButton(MainMenuButton* button);

    /// Ignores a null button and one already in the grid.
    void insert(int position, MainMenuButton* button);
    void append(MainMenuButton* button) { insert(count(), button); }
    /// Ignores equal or out-of-range indexes.
    void swap(int i, int j);
    void remove(MainMenuButton* button);
    void remove(int index);

public slots:
    void clear();

private:
    void calculateGridSize();
    void layoutButtons();

    QList<MainMenuButton*> m_buttons;
    int m_rows = 0;
    int m_columns = 0;
    GridMenuPrivate::GridMenuFocusEventFilter* m_filter;
    QGridLayout* m_layout;
};

} // namespace Corvane
