#pragma once
// Thread: GUI thread.

#include "corvane/CorvaneExport.h"

#include <QIcon>
#include <QList>
#include <QObject>
#include <QString>

class QAction;

namespace Corvane {

/**
 * The commands of a screen or dialog, as QActions in columns of rows. A cell
 * may be empty (a hole). The soft-key menu bar pages a table column by column;
 * the hard-key controller reads its table by flat position.
 *
 * Every change is announced before and after, synchronously. The table never
 * deletes an action it was handed; an action it created (the overloads taking
 * a text, a text and an icon, or only a receiver) is its child. An action that
 * is destroyed while it sits in the table leaves every cell it held.
 *
 * Operations that take an index refuse one out of range: null, false, an empty
 * list or (-1, -1), and nothing is emitted.
 */
class CORVANE_EXPORT ActionTable : public QObject
{
    Q_OBJECT
public:
    /// A cell position: row, then column. (-1, -1) means no position.
    struct Index
    {
        int row = -1;
        int column = -1;
        Index() = default;
        Index(int r, int c) : row(r), column(c) {}
        bool isValid() const { return row >= 0 && column >= 0; }
        bool operator==(const Index& other) const { return row == other.row && column == other.column; }
        bool operator!=(const Index& other) const { return !(*this == other); }
    };

    explicit ActionTable(QObject* parent = nullptr);
    ~ActionTable() override;

    // Shape
    int columnCount() const;
    /// Cells of @p column, holes included; -1 for a column that does not exist.
    int rowCount(int column) const;
    /// Cells of all columns, holes included.
    int size() const;
    /// True when the table has no column (one empty column is not empty).
    bool isEmpty() const;
    bool isColumnIndexInRange(int column) const;
    bool isIndexInRange(int row, int column) const;
    bool isIndexInRange(const Index& index) const;
    /// A cell may go in front of any row of an existing column or after its last.
    bool canInsertAtIndex(int row, int column) const;
    /// The index of a flat position (cells counted column after column).
    Index indexOf(int position) const;
    /// A copy of one column; empty for a column that does not exist.
    QList<QAction*> column(int column) const;

    // Lookup
    QAction* at(int row, int column) const;
    QAction* action(int row, int column) const;
    QAction* action(const Index& index) const;
    QAction* action(int position) const;
    /// The first action of @p column (from row 0) whose text is @p text.
    QAction* action(const QString& text, int column) const;
    QAction* action(const QString& text) const;
    /// The first matching cell at or after @p start: columns from start's
    /// column, and in each of them rows from start's row.
    Index find(const QString& text, const Index& start = Index(0, 0)) const;
    Index find(const QAction* action, const Index& start = Index(0, 0)) const;
    int count(const QAction* action) const;
    bool contains(const QAction* action) const;

    // Columns
    bool insertColumn(int column);
    void appendColumn();
    void prependColumn();
    void appendColumns(int n);
    void prependColumns(int n);
    bool clearColumn(int column);
    bool removeColumn(int column);
    void clear();
    /// Removes every column without a cell.
    void collapse();
    /// Adds columns and holes until the cell (row, column) exists.
    void grow(int row, int column);
    /// Takes the holes off the end of every column.
    void trim();
    /// trim(), then collapse().
    void shrink();

    // Insertion: the action placed, or null when the place does not exist.
    QAction* insert(int row, int column, QAction* action, QObject* receiver = nullptr, const char* member = nullptr);
    QAction* insert(int row, int column, const QString& text, QObject* receiver = nullptr, const char* member = nullptr);
    QAction* insert(int row, int column, const QString& text, const QIcon& icon, QObject* receiver = nullptr,
                    const char* member = nullptr);
    QAction* insert(int row, int column, QObject* receiver, const char* member);

    QAction* append(int column, QAction* action, QObject* receiver = nullptr, const char* member = nullptr);
    QAction* append(int column, const QString& text, QObject* receiver = nullptr, const char* member = nullptr);
    QAction* append(int column, const QString& text, const QIcon& icon, QObject* receiver = nullptr,
                    const char* member = nullptr);
    QAction* append(int column, QObject* receiver, const char* member);

    QAction* prepend(int column, QAction* action, QObject* receiver = nullptr, const char* member = nullptr);
    QAction* prepend(int column, const QString& text, QObject* receiver = nullptr, const char* member = nullptr);
    QAction* prepend(int column, const QString& text, const QIcon& icon, QObject* receiver = nullptr,
                     const char* member = nullptr);
    QAction* prepend(int column, QObject* receiver, const char* member);

    QAction* add(QAction* action, QObject* receiver = nullptr, const char* member = nullptr);
    QAction* add(const QString& text, QObject* receiver = nullptr, const char* member = nullptr);
    QAction* add(const QString& text, const QIcon& icon, QObject* receiver = nullptr, const char* member = nullptr);
    QAction* add(QObject* receiver, const char* member);

    // Replacement of an existing cell; null for a cell that does not exist.
    QAction* replace(int row, int column, QAction* action, QObject* receiver = nullptr, const char* member = nullptr);
    QAction* replace(int row, int column, QObject* receiver, const char* member);
    QAction* replace(int row, int column, const QString& text, QObject* receiver, const char* member);
    QAction* replace(int row, int column, const QString& text, const QIcon& icon, QObject* receiver,
                     const char* member);

    // Removal
    bool remove(int row, int column);
    bool remove(const Index& index);
    /// Removes every cell holding @p action; returns how many.
    int remove(const QAction* action);

    // Swapping: false when either cell does not exist.
    bool swap(int row1, int column1, int row2, int column2);
    bool swap(const Index& first, const Index& second);
    bool swap(int position1, int position2);

signals:
    void insertedAction(int row, int col);
    void aboutToInsertAction(int row, int col);
    void insertedColumn(int col);
    void aboutToInsertColumn(int col);
    void aboutToRemoveColumn(int column);
    void removedColumn(int column);
    void aboutToRemoveAction(int row, int col);
    void removedAction(int row, int col);
    void contentsChanged(int row, int col);

private slots:
    int remove(QObject* action);

private:
    void connectAction(QAction* action, QObject* receiver, const char* member);
    void unwatchIfGone(QAction* action);
    QAction* createAction(const QString& text, const QIcon& icon);

    QList<QList<QAction*>> m_columns;
};

} // namespace Corvane

Q_DECLARE_METATYPE(Corvane::ActionTable::Index)
