#pragma once
// Thread: GUI thread.

#include "corvane/CorvaneExport.h"

#include <QObject>
#include <QPointer>

namespace Corvane {

class ActionTable;
class MenuBar;

/**
 * One action table on the menu bar's stack, cut into pages. A column never
 * shares a page with another. The frame follows its table's change signals:
 * the page shown stays on the same actions where it can. Only the top frame
 * fills the buttons; a covered frame keeps its page and count up to date.
 *
 * The table is not owned and may be destroyed while the frame lives: the
 * frame then has no page and, on top, leaves the buttons empty.
 */
class CORVANE_EXPORT MenuBarFrame : public QObject
{
    Q_OBJECT
public:
    MenuBarFrame(MenuBar* bar, ActionTable* table);
    ~MenuBarFrame() override;

    ActionTable* actionTable() const;
    int numberOfPages() const;
    int currentPage() const;

    /// The number of actions page @p page shows.
    int pageSize(int page) const;
    /// The pages a column @p column of @p count actions takes.
    int numberOfPagesInColumn(int column, int count) const;
    /// The first cell of @p page.
    void mapPageToIndex(int page, int& column, int& row) const;
    /// The page showing the cell; -1 when none.
    int mapIndexToPage(int column, int row) const;
    void recalculateNumberOfPages();

    void loadPage(int page);
    void loadNextPage(bool wrap);
    void loadPreviousPage(bool wrap);

protected slots:
    void prepareForInsertAction(int insertRow, int insertColumn);
    void prepareForRemoveAction(int removeRow, int removeColumn);
    void prepareForInsertColumn(int column);
    void prepareForRemoveColumn(int column);
    void refreshPage();

private slots:
    void tableDestroyed();

private:
    void prepareForCellChange(int column, int delta);
    int columnOfPage(int page) const;

    MenuBar* m_menuBar;
    QPointer<ActionTable> m_actionTable;
    int m_numberOfPages = -1;
    int m_currentPage = -1;
    int m_pendingPage = -1;
};

} // namespace Corvane
