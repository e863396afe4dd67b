/*
 * Works out which run of a table's cells fills the bar for each page, and keeps the shown page in
 * place while the table changes. Page counts, page sizes and the page-to-cell mapping are computed
 * from the bar's button count and scroll mode, so they have to agree with each other. A table
 * change passes through in two steps: a prepare slot stores a pending page from the old layout,
 * then refreshPage() recounts and loads it.
 */
#include "MenuBarFrame.h"

#include "MenuBar.h"
#include "corvane/lib/ui/ActionTable.h"

namespace Corvane {

MenuBarFrame::MenuBarFrame(MenuBar* bar, ActionTable* table)
    : m_menuBar(bar)
    , m_actionTable(table)
{
    // The aboutTo signals must arrive while the table still has its old counts, since the prepare
    // slots work from them. No page is loaded here: the current page stays -1 until loadPage() or
    // a table change.
    if (table) {
        connect(table, SIGNAL(aboutToInsertAction(int,int)), this, SLOT(prepareForInsertAction(int,int)));
        connect(table, SIGNAL(insertedAction(int,int)), this, SLOT(refreshPage()));
        connect(table, SIGNAL(aboutToRemoveAction(int,int)), this, SLOT(prepareForRemoveAction(int,int)));
        connect(table, SIGNAL(removedAction(int,int)), this, SLOT(refreshPage()));
        connect(table, SIGNAL(aboutToInsertColumn(int)), this, SLOT(prepareForInsertColumn(int)));
        connect(table, SIGNAL(insertedColumn(int)), this, SLOT(refreshPage()));
        connect(table, SIGNAL(aboutToRemoveColumn(int)), this, SLOT(prepareForRemoveColumn(int)));
        connect(table, SIGNAL(removedColumn(int)), this, SLOT(refreshPage()));
        connect(table, SIGNAL(contentsChanged(int,int)), this, SLOT(refreshPage()));
        connect(table, SIGNAL(destroyed()), this, SLOT(tableDestroyed()));
    }
    recalculateNumberOfPages();
}

MenuBarFrame::~MenuBarFrame() = default;

ActionTable* MenuBarFrame::actionTable() const
{
    return m_actionTable;
}

int MenuBarFrame::numberOfPages() const
{
    return m_numberOfPages;
}

int MenuBarFrame::currentPage() const
{
    return m_currentPage;
}

// Counts button slots, so a column's last page may have fewer actions than this. Relies on an
// up-to-date m_numberOfPages to recognise the last page.
int MenuBarFrame::pageSize(int page) const
{
    const int n = m_menuBar->numberOfButtons();
    const bool singleShortColumn = m_actionTable && m_actionTable->columnCount() == 1
        && m_actionTable->rowCount(0) <= n;
    const bool lastPage = page > 0 && page == m_numberOfPages - 1;
    switch (m_menuBar->scrollMode()) {
    case MenuBar::ForwardOnly:
    case MenuBar::BackwardOnly:
        return page == 0 && singleShortColumn ? n : n - 1;
    case MenuBar::BothWays:
        if (page == 0)
            return singleShortColumn ? n : n - 1;
        return lastPage ? n - 1 : n - 2;
    case MenuBar::BothWaysWrapping:
        return page == 0 && singleShortColumn ? n : n - 2;
    }
    return n;
}

int MenuBarFrame::numberOfPagesInColumn(int column, int count) const
{
    const int n = m_menuBar->numberOfButtons();
    const int columns = m_actionTable ? m_actionTable->columnCount() : 0;
    // Must match the singleShortColumn case in pageSize(): a lone column that fits needs no paging
    // buttons.
    if (columns == 1 && count <= n)
        return 1;
    const MenuBar::ScrollMode mode = m_menuBar->scrollMode();
    const int perPage = mode == MenuBar::ForwardOnly || mode == MenuBar::BackwardOnly ? n - 1 : n - 2;
    // The table's first and last pages hold n - 1 actions instead of n - 2. With 8 buttons and 13
    // actions in the first of two columns, 12 / 6 gives 2 pages (7 + 6); without this it would be
    // 3.
    if (mode == MenuBar::BothWays && (column == 0 || column == columns - 1))
        --count;
    // An empty column still takes one page, and too few buttons must not lead to a division by
    // zero.
    if (count <= 0 || perPage <= 0)
        return 1;
    return (count + perPage - 1) / perPage;
}

void MenuBarFrame::recalculateNumberOfPages()
{
    int pages = 0;
    if (m_actionTable) {
        for (int column = 0; column < m_actionTable->columnCount(); ++column)
            pages += numberOfPagesInColumn(column, m_actionTable->rowCount(column));
    }
    m_numberOfPages = pages;
}

void MenuBarFrame::mapPageToIndex(int page, int& column, int& row) const
{
    column = 0;
    row = 0;
    if (!m_actionTable)
        return;
    // With 8 buttons, ForwardOnly and columns of 10 and 3 actions, pages 0, 1 and 2 start at
    // (0,0), (0,7) and (1,0): 14 is past the first column's 10 rows.
    for (int i = 0; i < page; ++i) {
        row += pageSize(i);
        if (row >= m_actionTable->rowCount(column)) {
            ++column;
            row = 0;
        }
    }
}

int MenuBarFrame::mapIndexToPage(int column, int row) const
{
    for (int page = 0; page < m_numberOfPages; ++page) {
        int pageColumn = 0;
        int firstRow = 0;
        mapPageToIndex(page, pageColumn, firstRow);
        if (pageColumn == column && row >= firstRow && row < firstRow + pageSize(page))
            return page;
    }
    return -1;
}

int MenuBarFrame::columnOfPage(int page) const
{
    int column = 0;
    int row = 0;
    mapPageToIndex(page, column, row);
    return column;
}

void MenuBarFrame::loadPage(int page)
{
    if (page < 0 || page >= m_numberOfPages)
        return;
    // Stored before the top-frame check, so a covered frame remembers its page too.
    m_currentPage = page;
    if (!m_menuBar->isTopFrame(this))
        return;
    int column = 0;
    int row = 0;
    mapPageToIndex(page, column, row);
    m_menuBar->loadActions(column, row, pageSize(page));
}

void MenuBarFrame::loadNextPage(bool wrap)
{
    if (m_currentPage + 1 < m_numberOfPages)
        loadPage(m_currentPage + 1);
    else if (wrap)
        loadPage(0);
}

void MenuBarFrame::loadPreviousPage(bool wrap)
{
    if (m_currentPage > 0)
        loadPage(m_currentPage - 1);
    else if (wrap)
        loadPage(m_numberOfPages - 1);
}

void MenuBarFrame::prepareForCellChange(int column, int delta)
{
    m_pendingPage = m_currentPage;
    if (!m_actionTable || m_currentPage < 0)
        return;
    // Pages added or lost in a column further left shift the current one. With 8 buttons and
    // ForwardOnly, growing the first of two columns from 7 to 8 actions makes page 1 into page 2.
    if (columnOfPage(m_currentPage) > column || m_actionTable->columnCount() == 1) {
        const int rows = m_actionTable->rowCount(column);
        m_pendingPage += numberOfPagesInColumn(column, rows + delta) - numberOfPagesInColumn(column, rows);
        m_pendingPage = qMax(0, m_pendingPage);
    }
}

void MenuBarFrame::prepareForInsertAction(int insertRow, int insertColumn)
{
    Q_UNUSED(insertRow)
    prepareForCellChange(insertColumn, +1);
}

void MenuBarFrame::prepareForRemoveAction(int removeRow, int removeColumn)
{
    Q_UNUSED(removeRow)
    prepareForCellChange(removeColumn, -1);
}

void MenuBarFrame::prepareForInsertColumn(int column)
{
    m_pendingPage = m_currentPage;
    if (m_currentPage >= 0 && columnOfPage(m_currentPage) >= column)
        ++m_pendingPage;
}

void MenuBarFrame::prepareForRemoveColumn(int column)
{
    m_pendingPage = m_currentPage;
    if (m_currentPage >= 0 && columnOfPage(m_currentPage) >= column)
        m_pendingPage = qMax(0, m_pendingPage - 1);
}

void MenuBarFrame::refreshPage()
{
    // Count first, so that the page to load and the paging buttons are
    // judged on the table as it is now.
    int page = m_pendingPage >= 0 ? m_pendingPage : m_currentPage;
    // Used once, or a later contentsChanged() would jump back to a stale page.
    m_pendingPage = -1;
    recalculateNumberOfPages();
    if (m_numberOfPages <= 0) {
        m_currentPage = -1;
        if (m_menuBar->isTopFrame(this))
            m_menuBar->clearButtons();
        return;
    }
    // The wanted page may be gone after a removal, and is -1 if none was loaded yet; both end on
    // an existing page.
    loadPage(qBound(0, page, m_numberOfPages - 1));
}

void MenuBarFrame::tableDestroyed()
{
    m_numberOfPages = 0;
    m_currentPage = -1;
    m_pendingPage = -1;
    if (m_menuBar->isTopFrame(this))
        m_menuBar->clearButtons();
}

} // namespace Corvane
