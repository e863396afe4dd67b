// The action table: shape, lookup, the signals around each change and the
// automatic removal of destroyed actions.

#include "UiTestMain.h"

#include "corvane/lib/ui/ActionTable.h"

#include "../platform/LogCapture.h"

#include <QAction>

using Corvane::ActionTable;

namespace {

// Writes every change signal of a table as one line, in emission order.
class Recorder : public QObject
{
public:
    // Declare the recorder after its table: it is then destroyed first, which cuts the
    // connections, and nothing the table emits while being destroyed reaches the log.
    explicit Recorder(ActionTable* table)
    {
        // Builds one slot per signal. The returned lambda keeps the name as a bare pointer, which
        // is sound because the callers below pass string literals. Cells are logged row first,
        // then column.
        auto cell = [this](const char* name) {
            return [this, name](int row, int column) { log << QStringLiteral("%1(%2,%3)").arg(name).arg(row).arg(column); };
        };
        auto col = [this](const char* name) {
            return [this, name](int column) { log << QStringLiteral("%1(%2)").arg(name).arg(column); };
        };
        connect(table, &ActionTable::aboutToInsertAction, this, cell("aboutToInsertAction"));
        connect(table, &ActionTable::insertedAction, this, cell("insertedAction"));
        connect(table, &ActionTable::aboutToRemoveAction, this, cell("aboutToRemoveAction"));
        connect(table, &ActionTable::removedAction, this, cell("removedAction"));
        connect(table, &ActionTable::contentsChanged, this, cell("contentsChanged"));
        connect(table, &ActionTable::aboutToInsertColumn, this, col("aboutToInsertColumn"));
        connect(table, &ActionTable::insertedColumn, this, col("insertedColumn"));
        connect(table, &ActionTable::aboutToRemoveColumn, this, col("aboutToRemoveColumn"));
        connect(table, &ActionTable::removedColumn, this, col("removedColumn"));
    }
    QStringList take()
    {
        // Empties the log as well, so each comparison covers just the signals since the previous
        // take().
        QStringList taken = log;
        log.clear();
        return taken;
    }
    QStringList log;
};

// Builds a table from columns written as cells separated by blanks: "a" is
// the action under test, "b" another action, "-" a hole.
void fill(ActionTable& table, const QStringList& columns, QAction* a, QAction* b)
{
    // An empty string still appends a column, but SkipEmptyParts leaves it without cells. A word
    // other than "a" or "b" becomes a hole, not an error.
    for (int c = 0; c < columns.size(); ++c) {
        table.appendColumn();
        for (const QString& cell : columns.at(c).split(QLatin1Char(' '), Qt::SkipEmptyParts))
            table.append(c, cell == QLatin1String("a") ? a : cell == QLatin1String("b") ? b : nullptr);
    }
}

// The reverse of fill(), so expected tables can be written in the same notation. A column without
// cells reads "", a single hole reads "-", and "?" exposes an action that is neither of the two.
QStringList layout(const ActionTable& table, QAction* a, QAction* b)
{
    QStringList columns;
    for (int c = 0; c < table.columnCount(); ++c) {
        QStringList cells;
        for (QAction* cell : table.column(c))
            cells << (cell == a ? "a" : cell == b ? "b" : cell ? "?" : "-");
        columns << cells.join(QLatin1Char(' '));
    }
    return columns;
}

} // namespace

class TestActionTable : public QObject
{
    Q_OBJECT

private slots:
    // insert() needs an existing column and emits nothing when it refuses, whereas add() makes
    // column 0 itself and announces it before the cell.
    void newTableRefusesCellsUntilAColumnExists()
    {
        ActionTable table;
        Recorder recorder(&table);
        QCOMPARE(table.columnCount(), 0);
        QVERIFY(table.isEmpty());
        QCOMPARE(table.size(), 0);
        QCOMPARE(table.rowCount(0), -1);
        // Destroyed before the table and the recorder, being declared later, so the table is still
        // alive when its action goes.
        QAction action(QStringLiteral("x"), nullptr);
        QCOMPARE(table.insert(0, 0, &action), static_cast<QAction*>(nullptr));
        QVERIFY(recorder.take().isEmpty());

        QCOMPARE(table.add(&action), &action);
        QCOMPARE(recorder.take(), QStringList({"aboutToInsertColumn(0)", "insertedColumn(0)",
                                               "aboutToInsertAction(0,0)", "insertedAction(0,0)"}));
        QCOMPARE(table.at(0, 0), &action);
        QVERIFY(!table.contains(static_cast<QAction*>(nullptr)));
    }

    void oneEmptyColumnIsNotEmptyAndCollapses()
    {
        ActionTable table;
        // Column 0 stays empty and the only cell goes into column 1. After collapse() that column
        // has moved down to index 0, which is why rowCount(0) is 1.
        table.appendColumns(2);
        table.append(1, QStringLiteral("x"));
        QVERIFY(!table.isEmpty());
        table.collapse();
        QCOMPARE(table.columnCount(), 1);
        QCOMPARE(table.rowCount(0), 1);
    }

    void insertAtRowCountAppendsAndOneFurtherIsRefused()
    {
        ActionTable table;
        QAction* first = table.add(QStringLiteral("first"));
        // Row 1 equals the row count at this point, so the insert acts as an append.
        QAction* second = table.insert(1, 0, QStringLiteral("second"));
        QVERIFY(second);
        QCOMPARE(table.column(0), QList<QAction*>({first, second}));
        // The column has two rows by now: row 2 would be the next free place, and row 3 would
        // leave a gap.
        QAction* refused = table.insert(3, 0, QStringLiteral("refused"));
        QVERIFY(!refused);
        QCOMPARE(table.rowCount(0), 2);
    }

    void refusedCellsAreLogged_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<int>("column");
        QTest::newRow("append text to a missing column") << "append text" << 1;
        QTest::newRow("append action to a missing column") << "append action" << 1;
        QTest::newRow("append text to a negative column") << "append text" << -1;
        QTest::newRow("insert text past the end") << "insert text" << 0;
        QTest::newRow("insert receiver past the end") << "insert receiver" << 0;
        QTest::newRow("insert icon past the end") << "insert icon" << 0;
    }

    void refusedCellsAreLogged()
    {
        QFETCH(QString, call);
        QFETCH(int, column);
        ActionTable table;
        // Leaves one column with one row. Column 1 is therefore missing, and row 5 lies past the
        // end of column 0.
        table.add(QStringLiteral("a"));
        QAction own(QStringLiteral("own"), nullptr);
        LogCapture log;
        QAction* made = nullptr;
        // The receiver and slot are there to select the overload. The action is refused and never
        // triggered, so deleteLater() does not run on the test object.
        if (call == QLatin1String("append text"))
            made = table.append(column, QStringLiteral("Header"), this, SLOT(deleteLater()));
        else if (call == QLatin1String("append action"))
            made = table.append(column, &own);
        else if (call == QLatin1String("insert text"))
            made = table.insert(5, column, QStringLiteral("Header"));
        else if (call == QLatin1String("insert receiver"))
            made = table.insert(5, column, this, SLOT(deleteLater()));
        else
            made = table.insert(5, column, QStringLiteral("Header"), QIcon());
        QVERIFY(!made);
        QCOMPARE(log.startingWith(QStringLiteral("FAILED to insert the action")).size(), 1);
        // Limited to the calls whose name ends in "text"; for the others just the common start of
        // the message is checked.
        if (call.endsWith(QLatin1String("text")))
            QVERIFY2(log.contains(QStringLiteral("FAILED to insert the action \"Header\"")), qPrintable(log.messages().join('|')));
        QCOMPARE(table.size(), 1);
        // A refused action must not be adopted: this one lives on the stack, and a parent would
        // delete it a second time.
        QCOMPARE(own.parent(), static_cast<QObject*>(nullptr));
    }

    void growMakesHolesWithTheirSignals()
    {
        ActionTable table;
        Recorder recorder(&table);
        // The arguments name the cell that must exist, not a count: row 3 needs four cells, rows 0
        // to 3, and the missing column is made first.
        table.grow(3, 0);
        QStringList expected{"aboutToInsertColumn(0)", "insertedColumn(0)"};
        for (int r = 0; r <= 3; ++r)
            expected << QStringLiteral("aboutToInsertAction(%1,0)").arg(r) << QStringLiteral("insertedAction(%1,0)").arg(r);
        QCOMPARE(recorder.take(), expected);
        QCOMPARE(table.size(), 4);
        QCOMPARE(table.action(3, 0), static_cast<QAction*>(nullptr));
        // The cell exists now, so a repeated call changes nothing and stays silent.
        table.grow(3, 0);
        QVERIFY(recorder.take().isEmpty());
    }

    void swapReplacesFirstThenSecond()
    {
        ActionTable table;
        QAction* a = table.add(QStringLiteral("a"));
        QAction* b = table.add(QStringLiteral("b"));
        Recorder recorder(&table);
        // A swap is reported as two content changes, in the order of the arguments, without any
        // insert or remove signal.
        QVERIFY(table.swap(0, 0, 1, 0));
        QCOMPARE(recorder.take(), QStringList({"contentsChanged(0,0)", "contentsChanged(1,0)"}));
        QCOMPARE(table.column(0), QList<QAction*>({b, a}));
        // Both stay watched.
        delete a;
        QCOMPARE(table.column(0), QList<QAction*>({b}));
    }

    void destroyedActionLeavesEveryCell()
    {
        ActionTable table;
        auto* doomed = new QAction(QStringLiteral("doomed"), nullptr);
        table.add(QStringLiteral("keep"));
        table.add(doomed);
        table.add(doomed);
        table.appendColumn();
        table.append(1, doomed);
        Recorder recorder(&table);
        delete doomed;
        // Cells below a removed one move up. The doomed action stood in rows 1 and 2 of column 0;
        // once row 1 is gone the second occurrence is in row 1 too, so the same position is
        // reported twice. Column 1 loses its only cell, yet no column signal follows.
        QCOMPARE(recorder.take(), QStringList({"aboutToRemoveAction(1,0)", "removedAction(1,0)",
                                               "aboutToRemoveAction(1,0)", "removedAction(1,0)",
                                               "aboutToRemoveAction(0,1)", "removedAction(0,1)"}));
        QCOMPARE(table.size(), 1);
    }

    void watchingFollowsTheLastCell()
    {
        ActionTable table;
        auto* action = new QAction(QStringLiteral("twice"), nullptr);
        table.add(action);
        table.add(action);
        // Takes away one of two occurrences. The table must go on watching the action, or the
        // delete below would leave a dangling pointer in the remaining cell.
        QVERIFY(table.remove(0, 0));
        Recorder recorder(&table);
        delete action;
        QCOMPARE(recorder.take(), QStringList({"aboutToRemoveAction(0,0)", "removedAction(0,0)"}));

        auto* gone = new QAction(QStringLiteral("gone"), nullptr);
        table.add(gone);
        table.add(gone);
        QCOMPARE(table.remove(gone), 2);
        // Drops the signals of the two adds and of the removal, so that the next check sees only
        // what the delete causes.
        recorder.take();
        delete gone;
        QVERIFY(recorder.take().isEmpty());

        // A replaced action leaves the table's watch; the same action put back
        // in its own cell stays watched.
        QAction* first = table.add(QStringLiteral("first"));
        QAction* second = new QAction(QStringLiteral("second"), &table);
        QCOMPARE(table.replace(0, 0, first), first);
        // No column signal appears before the insert: column 0 outlived the loss of its last cell.
        // Putting the same action back still reports a content change.
        QCOMPARE(recorder.take(), QStringList({"aboutToInsertAction(0,0)", "insertedAction(0,0)", "contentsChanged(0,0)"}));
        table.replace(0, 0, second);
        recorder.take();
        delete first;
        QVERIFY(recorder.take().isEmpty());
        // The replacement must be watched in its turn; its cell disappears with it and the table
        // ends up with no cells.
        delete second;
        QCOMPARE(table.size(), 0);
    }

    void removeTakesEveryOccurrence_data()
    {
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<int>("removed");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("one column") << QStringList{"a b a a"} << 3 << QStringList{"b"};
        // An occurrence in a later column above the row of the last hit.
        QTest::newRow("later column, higher row") << QStringList{"b b a", "a b", "b a"} << 3
                                                  << QStringList{"b b", "b", "b"};
        // Removal closes up the cells of the action but keeps the holes around it, and a column
        // that loses its last cell remains as an empty one.
        QTest::newRow("beside holes") << QStringList{"- a -", "a"} << 2 << QStringList{"- -", ""};
        QTest::newRow("absent") << QStringList{"b", "- b"} << 0 << QStringList{"b", "- b"};
    }

    void removeTakesEveryOccurrence()
    {
        QFETCH(QStringList, columns);
        QFETCH(int, removed);
        QFETCH(QStringList, left);
        ActionTable table;
        // Both actions live on the stack without a parent, so the table may drop its cells but
        // must not delete them.
        QAction a(QStringLiteral("a"), nullptr);
        QAction b(QStringLiteral("b"), nullptr);
        fill(table, columns, &a, &b);
        QCOMPARE(table.remove(&a), removed);
        QCOMPARE(layout(table, &a, &b), left);
        QVERIFY(!table.contains(&a));
    }

    void removeColumn()
    {
        ActionTable table;
        table.appendColumns(2);
        for (int i = 0; i < 3; ++i)
            table.append(1, QStringLiteral("x%1").arg(i));
        Recorder recorder(&table);
        // With two columns the valid indexes are 0 and 1. A refused call must emit nothing, not
        // even an about-to signal.
        QVERIFY(!table.removeColumn(5));
        QVERIFY(!table.removeColumn(-1));
        QVERIFY(recorder.take().isEmpty());
        QCOMPARE(table.columnCount(), 2);

        // The cells go first, one by one from the top. Each following cell moves up to row 0, so
        // x0, x1 and x2 are all reported at (0,1), and the column's own signals come last.
        QVERIFY(table.removeColumn(1));
        QStringList expected;
        for (int i = 0; i < 3; ++i)
            expected << "aboutToRemoveAction(0,1)" << "removedAction(0,1)";
        expected << "aboutToRemoveColumn(1)" << "removedColumn(1)";
        QCOMPARE(recorder.take(), expected);
        QCOMPARE(table.columnCount(), 1);
    }

    void outOfRangeIndexesAreRefused_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        // Chosen for a table with two rows in column 0 and an empty column 1, so row 2 and column
        // 2 are the first indexes past the end.
        QTest::newRow("row past the end") << 2 << 0;
        QTest::newRow("negative row") << -1 << 0;
        QTest::newRow("missing column") << 0 << 2;
        QTest::newRow("negative column") << 0 << -1;
    }

    void outOfRangeIndexesAreRefused()
    {
        QFETCH(int, row);
        QFETCH(int, column);
        ActionTable table;
        table.add(QStringLiteral("a"));
        table.add(QStringLiteral("b"));
        table.appendColumn();
        Recorder recorder(&table);
        QAction spare(QStringLiteral("spare"), nullptr);
        QVERIFY(!table.at(row, column));
        QVERIFY(!table.action(row, column));
        QVERIFY(!table.replace(row, column, &spare));
        QVERIFY(!table.replace(row, column, QStringLiteral("new"), nullptr, nullptr));
        // The bad position is tried as the second and as the first argument, since a swap that
        // checked late could already have changed the valid cell.
        QVERIFY(!table.swap(0, 0, row, column));
        QVERIFY(!table.swap(row, column, 0, 0));
        QVERIFY(!table.remove(row, column));
        if (!table.isColumnIndexInRange(column))
            QVERIFY(table.column(column).isEmpty());
        QVERIFY(!table.insertColumn(3));
        QVERIFY(!table.insertColumn(-1));
        QVERIFY(recorder.take().isEmpty());
        QCOMPARE(table.size(), 2);
        // Just the two actions added above: the refused replace() with a text has left no new
        // action behind in the table, and spare was not adopted.
        QCOMPARE(table.findChildren<QAction*>().size(), 2);
    }

    void flatPositions_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        // Columns of 2 (with a hole), 0 and 3 cells.
        QTest::newRow("first") << 0 << 0 << 0;
        QTest::newRow("hole counts") << 1 << 1 << 0;
        QTest::newRow("skips the empty column") << 2 << 0 << 2;
        // Positions count through the columns in order. For 4, the two cells of column 0 are taken
        // off, the empty column 1 takes none, and row 2 of column 2 remains.
        QTest::newRow("last") << 4 << 2 << 2;
        QTest::newRow("size()") << 5 << -1 << -1;
        QTest::newRow("negative") << -1 << -1 << -1;
    }

    void flatPositions()
    {
        QFETCH(int, position);
        QFETCH(int, row);
        QFETCH(int, column);
        ActionTable table;
        table.appendColumns(3);
        table.append(0, QStringLiteral("p0"));
        table.append(0, static_cast<QAction*>(nullptr));
        for (int i = 0; i < 3; ++i)
            table.append(2, QStringLiteral("q%1").arg(i));
        QCOMPARE(table.size(), 5);
        QCOMPARE(table.indexOf(position), ActionTable::Index(row, column));
        // A null result has two causes here: a position out of range, and position 1, which is
        // valid but holds a hole.
        QCOMPARE(table.action(position), row < 0 ? nullptr : table.at(row, column));
    }

    void findAppliesTheStartRowToEveryColumn()
    {
        ActionTable table;
        table.appendColumns(2);
        QAction target(QStringLiteral("Save"), nullptr);
        table.append(0, &target);
        table.append(0, QStringLiteral("other"));
        table.append(0, QStringLiteral("other"));
        table.append(1, static_cast<QAction*>(nullptr));
        table.append(1, &target);
        table.append(1, QStringLiteral("Save"));
        // The start row counts in each column, not just the first. The target is in (0,0) and
        // (1,1), both above row 2, so the search from row 2 finds nothing.
        QCOMPARE(table.find(&target, ActionTable::Index(2, 0)), ActionTable::Index(-1, -1));
        // Searching by text from the same start does succeed, because another action named "Save"
        // stands in (2,1).
        QCOMPARE(table.find(QStringLiteral("Save"), ActionTable::Index(2, 0)), ActionTable::Index(2, 1));
        QCOMPARE(table.find(&target, ActionTable::Index(5, 0)), ActionTable::Index());
        // Row 0 of column 0 is skipped, and row 1 of column 1 is the first match at or below the
        // start row.
        QCOMPARE(table.find(&target, ActionTable::Index(1, 0)), ActionTable::Index(1, 1));
        QCOMPARE(table.action(QStringLiteral("Save")), &target);
        QCOMPARE(table.action(QStringLiteral("Save"), 1), &target);
        QCOMPARE(table.count(&target), 2);
    }

    void receiversAndOwnership()
    {
        QAction handed(QStringLiteral("handed"), nullptr);
        QPointer<QAction> created;
        int triggered = 0;
        // Serves as the receiver: its trigger() slot emits triggered(), which the lambda counts,
        // so each action wired to it adds one.
        QAction counter;
        connect(&counter, &QAction::triggered, [&triggered] { ++triggered; });
        {
            // The inner scope ends the table's life while handed and the created pointer are still
            // there to be examined.
            ActionTable table;
            created = table.add(QStringLiteral("made"), &counter, SLOT(trigger()));
            table.add(&handed, &counter, SLOT(trigger()));
            QCOMPARE(created->parent(), &table);
            created->trigger();
            handed.trigger();
            QCOMPARE(triggered, 2);
            // A refused place leaves the made action a child of the table.
            QVERIFY(!table.insert(5, 0, QStringLiteral("refused")));
            // The two children are "made" and "refused". The handed action is not among them,
            // because add() does not take ownership of an action given to it.
            QCOMPARE(table.findChildren<QAction*>().size(), 2);
        }
        // The table deleted the action it had made, which clears the QPointer, while the handed
        // action can still be read afterwards.
        QVERIFY(created.isNull());
        QCOMPARE(handed.text(), QStringLiteral("handed"));
    }
};

CORVANE_UI_TEST_MAIN(TestActionTable)
#include "tst_actiontable.moc"
