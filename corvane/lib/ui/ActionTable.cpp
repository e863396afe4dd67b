/*
 * Keeps QAction pointers in a list of columns, where a null pointer is a hole, and reports changes
 * of columns and cells by signals. The overloads of insert, append, prepend and add all end in the
 * one insert() that stores an action, and those of replace in one replace(). An action is watched
 * through its destroyed() signal from the time it enters a cell until its last cell is gone, so
 * that m_columns keeps no pointer to a dead object.
 */
#include "ActionTable.h"

#include "corvane/lib/core/Log.h"

#include <QAction>
#include <QVector>

namespace Corvane {

ActionTable::ActionTable(QObject* parent)
    : QObject(parent)
{
}

// Actions made by createAction() are children, so ~QObject deletes them when m_columns is already
// gone. It drops the table's connections before that, so their destroyed() no longer calls
// remove().
ActionTable::~ActionTable() = default;

int ActionTable::columnCount() const
{
    return m_columns.size();
}

int ActionTable::rowCount(int column) const
{
    // -1 rather than 0 keeps a missing column apart from an empty one. append() passes this value
    // on as the row, and canInsertAtIndex() then refuses it.
    return isColumnIndexInRange(column) ? m_columns.at(column).size() : -1;
}

int ActionTable::size() const
{
    int cells = 0;
    for (const QList<QAction*>& column : m_columns)
        cells += column.size();
    return cells;
}

bool ActionTable::isEmpty() const
{
    return m_columns.isEmpty();
}

bool ActionTable::isColumnIndexInRange(int column) const
{
    return column >= 0 && column < m_columns.size();
}

bool ActionTable::isIndexInRange(int row, int column) const
{
    // The column test has to come before at(column), which requires a valid index.
    return row >= 0 && isColumnIndexInRange(column) && row < m_columns.at(column).size();
}

bool ActionTable::isIndexInRange(const Index& index) const
{
    return isIndexInRange(index.row, index.column);
}

bool ActionTable::canInsertAtIndex(int row, int column) const
{
    // Unlike isIndexInRange(), this lets row equal the column's size: a column of 3 cells takes
    // rows 0 to 3, an empty one only row 0.
    return row >= 0 && isColumnIndexInRange(column) && row <= m_columns.at(column).size();
}

ActionTable::Index ActionTable::indexOf(int position) const
{
    if (position < 0)
        return Index();
    int column = 0;
    // Takes off whole columns until the rest falls inside one. With columns of 2, 0 and 3 cells,
    // position 3 becomes 1 after column 0, passes the empty column 1 unchanged and ends as row 1
    // of column 2.
    while (column < m_columns.size() && position >= m_columns.at(column).size()) {
        position -= m_columns.at(column).size();
        ++column;
    }
    // A position past the last cell leaves column equal to the column count, which the range test
    // turns into the invalid index.
    return isIndexInRange(position, column) ? Index(position, column) : Index();
}

QList<QAction*> ActionTable::column(int column) const
{
    return isColumnIndexInRange(column) ? m_columns.at(column) : QList<QAction*>();
}

QAction* ActionTable::at(int row, int column) const
{
    return action(row, column);
}

QAction* ActionTable::action(int row, int column) const
{
    return isIndexInRange(row, column) ? m_columns.at(column).at(row) : nullptr;
}

QAction* ActionTable::action(const Index& index) const
{
    return action(index.row, index.column);
}

QAction* ActionTable::action(int position) const
{
    return action(indexOf(position));
}

QAction* ActionTable::action(const QString& text, int column) const
{
    if (!isColumnIndexInRange(column))
        return nullptr;
    for (QAction* cell : m_columns.at(column)) {
        // Holes are null and must be skipped before text() is called.
        if (cell && cell->text() == text)
            return cell;
    }
    return nullptr;
}

QAction* ActionTable::action(const QString& text) const
{
    for (int column = 0; column < m_columns.size(); ++column) {
        if (QAction* found = action(text, column))
            return found;
    }
    return nullptr;
}

ActionTable::Index ActionTable::find(const QString& text, const Index& start) const
{
    if (!isIndexInRange(start))
        return Index();
    for (int column = start.column; column < m_columns.size(); ++column) {
        const QList<QAction*>& cells = m_columns.at(column);
        // Every column starts at start.row, not only the first: from (1, 0), a match in row 0 of
        // column 1 is passed over.
        for (int row = start.row; row < cells.size(); ++row) {
            if (cells.at(row) && cells.at(row)->text() == text)
                return Index(row, column);
        }
    }
    return Index();
}

ActionTable::Index ActionTable::find(const QAction* action, const Index& start) const
{
    if (!isIndexInRange(start))
        return Index();
    for (int column = start.column; column < m_columns.size(); ++column) {
        const QList<QAction*>& cells = m_columns.at(column);
        for (int row = start.row; row < cells.size(); ++row) {
            // Only pointers are compared, so a null action finds a hole.
            if (cells.at(row) == action)
                return Index(row, column);
        }
    }
    return Index();
}

int ActionTable::count(const QAction* action) const
{
    int found = 0;
    for (const QList<QAction*>& column : m_columns)
        found += column.count(const_cast<QAction*>(action));
    return found;
}

bool ActionTable::contains(const QAction* action) const
{
    return count(action) > 0;
}

bool ActionTable::insertColumn(int column)
{
    // column may equal the column count, which is how appendColumn() adds at the end.
    if (column < 0 || column > m_columns.size())
        return false;
    emit aboutToInsertColumn(column);
    m_columns.insert(column, QList<QAction*>());
    emit insertedColumn(column);
    return true;
}

void ActionTable::appendColumn()
{
    insertColumn(m_columns.size());
}

void ActionTable::prependColumn()
{
    insertColumn(0);
}

void ActionTable::appendColumns(int n)
{
    for (int i = 0; i < n; ++i)
        appendColumn();
}

void ActionTable::prependColumns(int n)
{
    // Each pass inserts at 0, so the columns already there end up n places further right, one
    // insertedColumn(0) at a time.
    for (int i = 0; i < n; ++i)
        prependColumn();
}

bool ActionTable::clearColumn(int column)
{
    if (!isColumnIndexInRange(column))
        return false;
    // Taking row 0 each time moves the next cell up into its place, so listeners get row 0 for
    // every cell of the column.
    while (!m_columns.at(column).isEmpty())
        remove(0, column);
    return true;
}

bool ActionTable::removeColumn(int column)
{
    // The cells go first, each with its own signals, so the column is already empty when its
    // removal is announced. A missing column is refused here too, before anything is emitted.
    if (!clearColumn(column))
        return false;
    emit aboutToRemoveColumn(column);
    m_columns.removeAt(column);
    emit removedColumn(column);
    return true;
}

void ActionTable::clear()
{
    while (!m_columns.isEmpty())
        removeColumn(0);
}

void ActionTable::collapse()
{
    // Runs backwards because a removal shifts only the columns to its right, which have been
    // visited already.
    for (int column = m_columns.size() - 1; column >= 0; --column) {
        if (m_columns.at(column).isEmpty())
            removeColumn(column);
    }
}

void ActionTable::grow(int row, int column)
{
    if (row < 0 || column < 0)
        return;
    // Columns come first, since the row loop reads m_columns.at(column). On an empty table grow(2,
    // 1) adds two columns and three holes in column 1, while column 0 stays without cells.
    while (m_columns.size() <= column)
        appendColumn();
    while (m_columns.at(column).size() <= row)
        insert(m_columns.at(column).size(), column, static_cast<QAction*>(nullptr));
}

void ActionTable::trim()
{
    for (int column = 0; column < m_columns.size(); ++column) {
        // The emptiness test guards last(), which needs at least one cell. Holes above an action
        // stay, and a column of holes only is left with no cells but not removed.
        while (!m_columns.at(column).isEmpty() && !m_columns.at(column).last())
            remove(m_columns.at(column).size() - 1, column);
    }
}

void ActionTable::shrink()
{
    // Trimming has to come first: a column of holes only becomes empty here, and collapse()
    // removes just the empty ones.
    trim();
    collapse();
}

QAction* ActionTable::createAction(const QString& text, const QIcon& icon)
{
    return new QAction(icon, text, this);
}

namespace {

// A refused cell would otherwise lose the action without a trace: a missing
// soft key is hard to tell from a disabled one.
bool canInsert(const ActionTable* table, int row, int column, const QString& text)
{
    if (table->canInsertAtIndex(row, column))
        return true;
    CLOG(WARNING, "ui") << "FAILED to insert the action" << qUtf8Printable(QLatin1Char('"') + text + QLatin1Char('"'))
                        << "at row" << row << "of column" << column << ": the table has" << table->columnCount()
                        << "columns, that column" << table->rowCount(column) << "rows";
    return false;
}

} // namespace

QAction* ActionTable::insert(int row, int column, QAction* action, QObject* receiver, const char* member)
{
    // A null action is allowed and makes a hole, so a null result can mean either a refusal or a
    // hole placed.
    if (!canInsert(this, row, column, action ? action->text() : QString()))
        return nullptr;
    // During this signal the row still holds its old content; the insertion then moves that cell
    // and those below it down by one.
    emit aboutToInsertAction(row, column);
    m_columns[column].insert(row, action);
    // Connected before insertedAction(), so an action destroyed by a listener of that signal is
    // already being watched.
    connectAction(action, receiver, member);
    emit insertedAction(row, column);
    return action;
}

QAction* ActionTable::insert(int row, int column, const QString& text, QObject* receiver, const char* member)
{
    return insert(row, column, createAction(text, QIcon()), receiver, member);
}

QAction* ActionTable::insert(int row, int column, const QString& text, const QIcon& icon, QObject* receiver,
                             const char* member)
{
    return insert(row, column, createAction(text, icon), receiver, member);
}

QAction* ActionTable::insert(int row, int column, QObject* receiver, const char* member)
{
    return insert(row, column, createAction(QString(), QIcon()), receiver, member);
}

QAction* ActionTable::append(int column, QAction* action, QObject* receiver, const char* member)
{
    return insert(rowCount(column), column, action, receiver, member);
}

QAction* ActionTable::append(int column, const QString& text, QObject* receiver, const char* member)
{
    return insert(rowCount(column), column, text, receiver, member);
}

QAction* ActionTable::append(int column, const QString& text, const QIcon& icon, QObject* receiver,
                             const char* member)
{
    return insert(rowCount(column), column, text, icon, receiver, member);
}

QAction* ActionTable::append(int column, QObject* receiver, const char* member)
{
    return insert(rowCount(column), column, receiver, member);
}

QAction* ActionTable::prepend(int column, QAction* action, QObject* receiver, const char* member)
{
    return insert(0, column, action, receiver, member);
}

QAction* ActionTable::prepend(int column, const QString& text, QObject* receiver, const char* member)
{
    return insert(0, column, text, receiver, member);
}

QAction* ActionTable::prepend(int column, const QString& text, const QIcon& icon, QObject* receiver,
                              const char* member)
{
    return insert(0, column, text, icon, receiver, member);
}

QAction* ActionTable::prepend(int column, QObject* receiver, const char* member)
{
    return insert(0, column, receiver, member);
}

QAction* ActionTable::add(QAction* action, QObject* receiver, const char* member)
{
    // Only a table without columns gets a new one; further actions go to the end of column 0,
    // whatever other columns exist.
    if (m_columns.isEmpty())
        appendColumn();
    return append(0, action, receiver, member);
}

QAction* ActionTable::add(const QString& text, QObject* receiver, const char* member)
{
    return add(createAction(text, QIcon()), receiver, member);
}

QAction* ActionTable::add(const QString& text, const QIcon& icon, QObject* receiver, const char* member)
{
    return add(createAction(text, icon), receiver, member);
}

QAction* ActionTable::add(QObject* receiver, const char* member)
{
    return add(createAction(QString(), QIcon()), receiver, member);
}

QAction* ActionTable::replace(int row, int column, QAction* action, QObject* receiver, const char* member)
{
    // Checked before connectAction(), so a refused call leaves the action without new connections.
    if (!isIndexInRange(row, column))
        return nullptr;
    QAction* displaced = m_columns.at(column).at(row);
    connectAction(action, receiver, member);
    m_columns[column][row] = action;
    // Must follow the assignment: unwatchIfGone() searches the table, and the old cell would still
    // count as an occurrence. Putting an action back into its own cell needs no search.
    if (displaced && displaced != action)
        unwatchIfGone(displaced);
    emit contentsChanged(row, column);
    return action;
}

QAction* ActionTable::replace(int row, int column, QObject* receiver, const char* member)
{
    // Tested here as well as in the final overload, so that no action is created for a cell that
    // does not exist.
    if (!isIndexInRange(row, column))
        return nullptr;
    return replace(row, column, createAction(QString(), QIcon()), receiver, member);
}

QAction* ActionTable::replace(int row, int column, const QString& text, QObject* receiver, const char* member)
{
    if (!isIndexInRange(row, column))
        return nullptr;
    return replace(row, column, createAction(text, QIcon()), receiver, member);
}

QAction* ActionTable::replace(int row, int column, const QString& text, const QIcon& icon, QObject* receiver,
                              const char* member)
{
    if (!isIndexInRange(row, column))
        return nullptr;
    return replace(row, column, createAction(text, icon), receiver, member);
}

bool ActionTable::remove(int row, int column)
{
    if (!isIndexInRange(row, column))
        return false;
    emit aboutToRemoveAction(row, column);
    QAction* removed = m_columns[column].takeAt(row);
    // The cell is out of the list by now, so the search in unwatchIfGone() finds only other
    // occurrences.
    if (removed)
        unwatchIfGone(removed);
    emit removedAction(row, column);
    return true;
}

bool ActionTable::remove(const Index& index)
{
    return remove(index.row, index.column);
}

int ActionTable::remove(const QAction* action)
{
    // Every column is searched from its first row: an occurrence in a later
    // column above the row of the previous hit must go too.
    int removed = 0;
    for (int column = 0; column < m_columns.size(); ++column) {
        int row = 0;
        while (row < m_columns.at(column).size()) {
            if (m_columns.at(column).at(row) == action) {
                // row stays where it is, because the next cell has moved up into it; two
                // occurrences in a row would otherwise lose the second.
                remove(row, column);
                ++removed;
            } else {
                ++row;
            }
        }
    }
    return removed;
}

int ActionTable::remove(QObject* action)
{
    // Called from the action's destruction: compare addresses only, the
    // object is no longer a QAction. Its cells become holes before the first
    // signal, so that no listener reaches the dying action through the table
    // while the cells are taken out one by one.
    QVector<QVector<int>> rows(m_columns.size());
    // Rows are recorded in ascending order for each column, which the shift in the second pass
    // relies on.
    for (int column = 0; column < m_columns.size(); ++column) {
        QList<QAction*>& cells = m_columns[column];
        for (int row = 0; row < cells.size(); ++row) {
            if (static_cast<QObject*>(cells.at(row)) == action) {
                cells[row] = nullptr;
                rows[column].append(row);
            }
        }
    }
    int removed = 0;
    for (int column = 0; column < rows.size(); ++column) {
        int taken = 0;
        for (int original : qAsConst(rows.at(column))) {
            // Every cell already taken from this column has moved the rest up by one: recorded
            // rows 1 and 3 are removed as rows 1 and 2.
            const int row = original - taken++;
            emit aboutToRemoveAction(row, column);
            m_columns[column].removeAt(row);
            emit removedAction(row, column);
            ++removed;
        }
    }
    return removed;
}

bool ActionTable::swap(int row1, int column1, int row2, int column2)
{
    if (!isIndexInRange(row1, column1) || !isIndexInRange(row2, column2))
        return false;
    // Kept aside because the first replace() overwrites this cell. If that was the action's only
    // cell it is unwatched there, and the second replace() connects it again.
    QAction* first = m_columns.at(column1).at(row1);
    replace(row1, column1, m_columns.at(column2).at(row2));
    replace(row2, column2, first);
    return true;
}

bool ActionTable::swap(const Index& first, const Index& second)
{
    return swap(first.row, first.column, second.row, second.column);
}

bool ActionTable::swap(int position1, int position2)
{
    // A position outside the table becomes the invalid index, which the range test in swap()
    // refuses.
    return swap(indexOf(position1), indexOf(position2));
}

void ActionTable::connectAction(QAction* action, QObject* receiver, const char* member)
{
    if (!action)
        return;
    // An action may sit in several cells; the unique connection keeps it to one call of remove(),
    // which clears them all.
    connect(action, SIGNAL(destroyed(QObject*)), this, SLOT(remove(QObject*)), Qt::UniqueConnection);
    if (receiver && member)
        connect(action, SIGNAL(triggered()), receiver, member);
}

void ActionTable::unwatchIfGone(QAction* action)
{
    // Only the destroyed() watch is dropped, and only with the last occurrence. A triggered()
    // connection to a receiver stays, so an action taken out still reaches it.
    if (!contains(action))
        disconnect(action, SIGNAL(destroyed(QObject*)), this, SLOT(remove(QObject*)));
}

} // namespace Corvane
