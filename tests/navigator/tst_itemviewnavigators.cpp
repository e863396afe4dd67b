// List, tree and table navigators on real views between four buttons, by
// key events and wheel turns: the view's own steps, the edges where focus
// leaves, and the current item chosen when focus arrives.
//
//            [   Top    ]
//   [Left]   [    V     ]   [Right]
//            [  Bottom  ]

#include "Factories.h"
#include "NavigatorFixture.h"
#include "UiTestMain.h"

#include "corvane/lib/core/navigator/widget/TableViewNavigator.h"
#include "corvane/lib/core/navigator/widget/TreeViewNavigator.h"

#include <QListWidget>
#include <QPushButton>
#include <QHeaderView>
#include <QTableWidget>
#include <QTreeWidget>

using Corvane::Navigator;
using NavigatorTest::Form;
using NavigatorTest::factory;

namespace {

/// The form around a view named "V".
struct ViewForm : Form
{
    // Looks widgets up by the names the data rows use, so a row can say "Bottom" and the test can
    // focus that button before pressing a key towards the view.
    QHash<QString, QWidget*> named;

    // The view covers x 200 to 440 and y 100 to 300. Top and Bottom share its x range, Left and
    // Right its y range, so each button lies straight across one edge and a key that leaves by
    // that edge has one obvious target.
    explicit ViewForm(QWidget* view)
    {
        named.insert(QStringLiteral("V"), add(view, QStringLiteral("V"), QRect(200, 100, 240, 200)));
        addButton(QStringLiteral("Top"), QRect(200, 0, 240, 40));
        addButton(QStringLiteral("Left"), QRect(0, 100, 100, 200));
        addButton(QStringLiteral("Right"), QRect(540, 100, 100, 200));
        addButton(QStringLiteral("Bottom"), QRect(200, 400, 240, 40));
    }
    void addButton(const QString& name, const QRect& geometry)
    {
        named.insert(name, add(new QPushButton(name), name, geometry));
    }
    /// Presses @p key on the focus widget.
    static void press(int key) { QTest::keyClick(QApplication::focusWidget(), Qt::Key(key)); }
    // The receiver is looked up at the moment of the call. Once a turn has moved focus out of the
    // view, the next turn goes to the button that got it, so a test must count its turns up to the
    // edge. The same holds for press().
    static void turn(int delta) { NavigatorTest::sendWheel(QApplication::focusWidget(), delta); }
};

// Gives four rows, 0 to 3, with nothing hidden. The tests hide rows themselves to move the first
// or last visible row away from the ends of the model.
QListWidget* makeList(QListView::Flow flow)
{
    auto* list = new QListWidget;
    list->setFlow(flow);
    list->addItems({QStringLiteral("zero"), QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
    return list;
}

// Builds A with the children A1 and A2, followed by B. With A expanded the visual order is A, A1,
// A2, B, and the expected items in treeKeys and treeWheel follow that order.
QTreeWidget* makeTree()
{
    auto* tree = new QTreeWidget;
    tree->setHeaderHidden(true);
    auto* a = new QTreeWidgetItem(tree, {QStringLiteral("A")});
    new QTreeWidgetItem(a, {QStringLiteral("A1")});
    new QTreeWidgetItem(a, {QStringLiteral("A2")});
    new QTreeWidgetItem(tree, {QStringLiteral("B")});
    // Without this the children would be hidden: a step from A would not reach A1, and the Left
    // key would have nothing to collapse.
    tree->expandAll();
    return tree;
}

QTreeWidgetItem* treeItem(QTreeWidget* tree, const QString& text)
{
    // The recursive flag is needed because findItems otherwise looks at top-level items alone and
    // would miss A1 and A2. The exact match keeps "A" from also finding "A1". An unknown text
    // gives a null pointer through value(0).
    const QList<QTreeWidgetItem*> items = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return items.value(0);
}

// Each cell gets an item, so the tests can change the flags of a single cell through item(r, c)
// without a null check. Three columns of 60 pixels take 180 of the 240 available.
QTableWidget* makeTable(int rows, int columns)
{
    auto* table = new QTableWidget(rows, columns);
    // Columns narrow enough that all of them show in the form's 240 pixels.
    table->horizontalHeader()->setDefaultSectionSize(60);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c)
            table->setItem(r, c, new QTableWidgetItem(QStringLiteral("%1,%2").arg(r).arg(c)));
    }
    return table;
}

// Packs a cell as a point with the row in x and the column in y, the reverse of screen
// coordinates. The data rows use the same order, so QPoint(1, 2) is row 1, column 2. An invalid
// index becomes (-1, -1), which no real cell can equal.
QPoint cellOf(const QModelIndex& index)
{
    return index.isValid() ? QPoint(index.row(), index.column()) : QPoint(-1, -1);
}

} // namespace

// The tests share no state: each builds its own view and ViewForm on the stack. A slot ending in
// _data fills the table for the test of the same name, which then runs once for each row.
class TestItemViewNavigators : public QObject
{
    Q_OBJECT

private slots:
    // The before and after columns name the buttons reached by stepping off the first and the last
    // visible row. They change with the flow, because the keys that step through the rows are also
    // the ones that leave.
    void listKeysStepAlongTheFlow_data()
    {
        QTest::addColumn<int>("flow");
        QTest::addColumn<int>("backKey");
        QTest::addColumn<int>("forwardKey");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("top to bottom") << int(QListView::TopToBottom) << int(Qt::Key_Up) << int(Qt::Key_Down) << "Top"
                                       << "Bottom";
        QTest::newRow("left to right") << int(QListView::LeftToRight) << int(Qt::Key_Left) << int(Qt::Key_Right)
                                       << "Left" << "Right";
    }

    void listKeysStepAlongTheFlow()
    {
        QFETCH(int, flow);
        QFETCH(int, backKey);
        QFETCH(int, forwardKey);
        QFETCH(QString, before);
        QFETCH(QString, after);

        QListWidget* list = makeList(QListView::Flow(flow));
        ViewForm form(list);
        list->setRowHidden(3, true); // the last visible row is 2
        QVERIFY(form.start(factory(false)));
        // A current row is set before focus arrives, so the test starts from a known row and does
        // not depend on the choice the navigator makes on entry, which listEntered covers.
        list->setCurrentRow(0);
        QVERIFY(form.focus(list));

        // Two steps go from row 0 to 1 to 2. Row 3 is hidden, so row 2 is the edge, and the third
        // press below moves focus out while the current row stays 2.
        ViewForm::press(forwardKey);
        ViewForm::press(forwardKey);
        QCOMPARE(Form::focusName(), QStringLiteral("V"));
        QCOMPARE(list->currentRow(), 2);
        Corvane::Test::renderImage(&form.root, QStringLiteral("list-last-visible-row-%1").arg(flow));
        ViewForm::press(forwardKey);
        QCOMPARE(Form::focusName(), after);
        QCOMPARE(list->currentRow(), 2);

        // The backward half starts from row 1, so one press proves a step inside the list (1 to 0)
        // and the second proves the exit, with row 0 still current.
        list->setCurrentRow(1);
        QVERIFY(form.focus(list));
        ViewForm::press(backKey);
        QCOMPARE(list->currentRow(), 0);
        QCOMPARE(Form::focusName(), QStringLiteral("V"));
        ViewForm::press(backKey);
        QCOMPARE(Form::focusName(), before);
        QCOMPARE(list->currentRow(), 0);
    }

    // The flag is handed to factory(). Both settings walk the rows alike and differ only in a turn
    // past the last row: with true focus stays on the list, with false it goes to Right.
    void listWheel_data()
    {
        QTest::addColumn<bool>("product");
        QTest::addColumn<QString>("pastTheEnd");
        QTest::newRow("product: the list keeps the wheel") << true << "V";
        QTest::newRow("framework: the wheel moves on") << false << "Right";
    }

    void listWheel()
    {
        QFETCH(bool, product);
        QFETCH(QString, pastTheEnd);

        QListWidget* list = makeList(QListView::TopToBottom);
        ViewForm form(list);
        list->setRowHidden(1, true);
        QVERIFY(form.start(factory(product)));
        list->setCurrentRow(0);
        QVERIFY(form.focus(list));

        ViewForm::turn(120);
        QCOMPARE(list->currentRow(), 2); // the hidden row is stepped over
        ViewForm::turn(120);
        QCOMPARE(list->currentRow(), 3);
        ViewForm::turn(-120);
        QCOMPARE(list->currentRow(), 2);
        // From row 2 the first of these turns reaches row 3, the last one, and the second goes
        // past the end. Row 3 stays current in both cases, so the focus name alone tells the two
        // settings apart.
        ViewForm::turn(120);
        ViewForm::turn(120);
        QCOMPARE(Form::focusName(), pastTheEnd);
        QCOMPARE(list->currentRow(), 3);
    }

    // Rows 0 and 3 are hidden in the test, which leaves 1 as the first and 2 as the last visible
    // row. A startRow of -1 means no current row. An empty from stands for focus given by the
    // mouse, where key is not used.
    void listEntered_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("startRow");
        QTest::addColumn<int>("row");
        QTest::newRow("moving up: last visible row") << "Bottom" << int(Qt::Key_Up) << -1 << 2;
        QTest::newRow("moving left: last visible row") << "Right" << int(Qt::Key_Left) << -1 << 2;
        QTest::newRow("moving down: first visible row") << "Top" << int(Qt::Key_Down) << -1 << 1;
        QTest::newRow("moving right: first visible row") << "Left" << int(Qt::Key_Right) << -1 << 1;
        QTest::newRow("a current row stays") << "Bottom" << int(Qt::Key_Up) << 2 << 2;
        QTest::newRow("a click changes nothing") << "" << 0 << -1 << -1;
    }

    void listEntered()
    {
        QFETCH(QString, from);
        QFETCH(int, key);
        QFETCH(int, startRow);
        QFETCH(int, row);

        QListWidget* list = makeList(QListView::TopToBottom);
        ViewForm form(list);
        list->setRowHidden(0, true);
        list->setRowHidden(3, true);
        QVERIFY(form.start(factory(true)));
        // For -1 this clears the current row, so whatever row is current afterwards was chosen on
        // entry. It has to happen before focus reaches the list.
        list->setCurrentRow(startRow);
        if (from.isEmpty()) {
            QVERIFY(form.focus(list, Qt::MouseFocusReason));
        } else {
            QVERIFY(form.focus(form.named.value(from)));
            ViewForm::press(key);
        }
        QCOMPARE(Form::focusName(), QStringLiteral("V"));
        QCOMPARE(list->currentRow(), row);
    }

    // The nibble applies to the Up key alone; the rows with other keys show that they do not
    // depend on it. In the visual order A, A1, A2, B, the edges are A at the top and B at the
    // bottom.
    void treeKeys_data()
    {
        QTest::addColumn<uint>("upNibble");
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QString>("current");

        QTest::newRow("Left collapses, never leaves") << 6u << "A" << int(Qt::Key_Left) << "V" << "A";
        QTest::newRow("Right on the bottom item stays") << 6u << "B" << int(Qt::Key_Right) << "V" << "B";
        QTest::newRow("Up on the top item leaves") << 6u << "A" << int(Qt::Key_Up) << "Top" << "A";
        QTest::newRow("Down inside") << 6u << "A2" << int(Qt::Key_Down) << "V" << "B";
        QTest::newRow("Down on the bottom item leaves") << 6u << "B" << int(Qt::Key_Down) << "Bottom" << "B";
        // A1 lies above A2, so with nibble 6 Up would have a step to make inside the tree. With 2
        // the key leaves at once, and A2 remains the current item.
        QTest::newRow("Up 2 leaves from inside") << 2u << "A2" << int(Qt::Key_Up) << "Top" << "A2";
        QTest::newRow("Up 2, Down stays inside") << 2u << "A1" << int(Qt::Key_Down) << "V" << "A2";
    }

    void treeKeys()
    {
        QFETCH(uint, upNibble);
        QFETCH(QString, start);
        QFETCH(int, key);
        QFETCH(QString, focus);
        QFETCH(QString, current);

        QTreeWidget* tree = makeTree();
        ViewForm form(tree);
        QVERIFY(form.start(factory(false)));
        form.navigator->setKeyPressPolicy(tree, Navigator::Up, upNibble);
        tree->setCurrentItem(treeItem(tree, start));
        QVERIFY(form.focus(tree));

        ViewForm::press(key);
        QCOMPARE(Form::focusName(), focus);
        QCOMPARE(tree->currentItem()->text(0), current);
        // An unchanged focus and current item would also result if Left did nothing, so the
        // collapse is checked separately. The one row with this key starts on A, the item that has
        // children.
        if (key == Qt::Key_Left)
            QVERIFY(!treeItem(tree, QStringLiteral("A"))->isExpanded());
    }

    // The same nibble is set for all four wheel directions. With 6 a turn past either end leaves
    // the tree; with 0 turns still walk the items but the edge holds the focus.
    void treeWheel_data()
    {
        QTest::addColumn<uint>("nibble");
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("delta");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QString>("current");

        QTest::newRow("forward into the children") << 6u << "A" << 120 << "V" << "A1";
        QTest::newRow("forward out of the children") << 6u << "A2" << 120 << "V" << "B";
        // A delta of 0 counts as forward: from A1 it goes to A2, not back to A.
        QTest::newRow("zero delta forward") << 6u << "A1" << 0 << "V" << "A2";
        QTest::newRow("backward") << 6u << "B" << -120 << "V" << "A2";
        QTest::newRow("past the last item leaves") << 6u << "B" << 120 << "Right" << "B";
        QTest::newRow("before the first item leaves") << 6u << "A" << -120 << "Left" << "A";
        QTest::newRow("nibbles 0 still walk") << 0u << "A" << 120 << "V" << "A1";
        QTest::newRow("nibbles 0 keep the edge") << 0u << "B" << 120 << "V" << "B";
    }

    void treeWheel()
    {
        QFETCH(uint, nibble);
        QFETCH(QString, start);
        QFETCH(int, delta);
        QFETCH(QString, focus);
        QFETCH(QString, current);

        QTreeWidget* tree = makeTree();
        ViewForm form(tree);
        QVERIFY(form.start(factory(false)));
        form.navigator->setWheelPolicies(tree, nibble, nibble, nibble, nibble);
        tree->setCurrentItem(treeItem(tree, start));
        QVERIFY(form.focus(tree));

        ViewForm::turn(delta);
        QCOMPARE(Form::focusName(), focus);
        QCOMPARE(tree->currentItem()->text(0), current);
    }

    // Compares the node's idea of the visible ends with rectangles measured here, and its idea of
    // the whole tree's ends with rows 0 and 39. Forty items are more than the view can show, so
    // the two pairs differ.
    void treeEnds()
    {
        auto* tree = new QTreeWidget;
        tree->setHeaderHidden(true);
        for (int i = 0; i < 40; ++i)
            new QTreeWidgetItem(tree, {QStringLiteral("item %1").arg(i)});
        ViewForm form(tree);
        QVERIFY(form.start(factory(true)));
        // The cast fails with a null pointer if the graph made some other kind of node for the
        // tree, and the next check then stops the test before the node is used.
        auto* node = dynamic_cast<Corvane::TreeViewNavigator*>(form.navigator->graph()->nodeOf(tree));
        QVERIFY(node);
        // Puts item 10 at the top of the viewport so that the top visible row (10) cannot be
        // confused with the first row of the tree (0).
        tree->scrollToItem(tree->topLevelItem(10), QAbstractItemView::PositionAtTop);

        // The lowest item wholly inside the viewport, found by its rectangle.
        const int height = tree->viewport()->height();
        QModelIndex lowest;
        // QRect::bottom() is the last pixel row inside the rectangle, so it must be less than the
        // height. An item cut off at the lower edge is therefore not counted. Later matches
        // replace earlier ones, which leaves the lowest.
        for (int i = 0; i < 40; ++i) {
            const QModelIndex index = tree->model()->index(i, 0);
            const QRect rect = tree->visualRect(index);
            if (rect.top() >= 0 && rect.bottom() < height)
                lowest = index;
        }
        QVERIFY(lowest.isValid());
        QCOMPARE(node->topVisibleIndex().row(), 10);
        QCOMPARE(node->bottomVisibleIndex(), lowest);
        QCOMPARE(node->topIndex().row(), 0);
        QCOMPARE(node->bottomIndex().row(), 39);
        QVERIFY(node->isTopIndex(node->topIndex()));
        QVERIFY(node->isBottomIndex(node->bottomIndex()));
    }

    // The column named left holds the button that focus goes to, not a direction. The restored
    // cell equals the start cell in each row, and the start cells lie in the middle of the edge
    // being crossed, so a default corner would not pass.
    void tableRemembersItsCell_data()
    {
        QTest::addColumn<QPoint>("start");
        QTest::addColumn<int>("leaveKey");
        QTest::addColumn<QString>("left");
        QTest::addColumn<int>("returnKey");
        QTest::addColumn<QPoint>("restored");

        QTest::newRow("out right, back left") << QPoint(1, 2) << int(Qt::Key_Right) << "Right" << int(Qt::Key_Left)
                                              << QPoint(1, 2);
        QTest::newRow("out left, back right") << QPoint(1, 0) << int(Qt::Key_Left) << "Left" << int(Qt::Key_Right)
                                              << QPoint(1, 0);
        QTest::newRow("out down, back up") << QPoint(2, 1) << int(Qt::Key_Down) << "Bottom" << int(Qt::Key_Up)
                                           << QPoint(2, 1);
        QTest::newRow("out up, back down") << QPoint(0, 1) << int(Qt::Key_Up) << "Top" << int(Qt::Key_Down)
                                           << QPoint(0, 1);
    }

    void tableRemembersItsCell()
    {
        QFETCH(QPoint, start);
        QFETCH(int, leaveKey);
        QFETCH(QString, left);
        QFETCH(int, returnKey);
        QFETCH(QPoint, restored);

        QTableWidget* table = makeTable(3, 3);
        ViewForm form(table);
        QVERIFY(form.start(factory(false)));
        QVERIFY(form.navigator->isBackTrackingEnabled());
        table->setCurrentCell(start.x(), start.y());
        QVERIFY(form.focus(table));

        ViewForm::press(leaveKey);
        QCOMPARE(Form::focusName(), left);
        // The table drops its current cell when focus leaves. The right cell after the return can
        // thus only come from what was remembered, not from a selection that was never cleared.
        QVERIFY(!table->currentIndex().isValid());
        ViewForm::press(returnKey);
        QCOMPARE(Form::focusName(), QStringLiteral("V"));
        QCOMPARE(cellOf(table->currentIndex()), restored);
    }

    // Entering by Left or Up lands in the last row, first column, which is (2, 0) for three rows.
    // Entering by Right or Down lands on (0, 0).
    void tableEnteredWithoutBackTracking_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<QPoint>("cell");
        QTest::newRow("moving left") << "Right" << int(Qt::Key_Left) << QPoint(2, 0);
        QTest::newRow("moving up") << "Bottom" << int(Qt::Key_Up) << QPoint(2, 0);
        QTest::newRow("moving right") << "Left" << int(Qt::Key_Right) << QPoint(0, 0);
        QTest::newRow("moving down") << "Top" << int(Qt::Key_Down) << QPoint(0, 0);
    }

    void tableEnteredWithoutBackTracking()
    {
        QFETCH(QString, from);
        QFETCH(int, key);
        QFETCH(QPoint, cell);

        QTableWidget* table = makeTable(3, 3);
        ViewForm form(table);
        QVERIFY(form.start(factory(true)));
        // Leaving from the middle of the last column is not remembered.
        table->setCurrentCell(1, 2);
        QVERIFY(form.focus(table));
        // The table is left from (1, 2) first, so there is a cell that could be restored. None of
        // the expected cells is (1, 2), so a restored cell would fail the test.
        ViewForm::press(Qt::Key_Right);
        QCOMPARE(Form::focusName(), QStringLiteral("Right"));

        QVERIFY(form.focus(form.named.value(from)));
        ViewForm::press(key);
        QCOMPARE(Form::focusName(), QStringLiteral("V"));
        QCOMPARE(cellOf(table->currentIndex()), cell);
    }

    // A cell qualifies only when it is both enabled and selectable. Cell (0, 1) is selectable but
    // not enabled and (1, 0) is enabled but not selectable, which leaves (0, 0), (0, 2), (1, 1)
    // and (1, 2), walked row by row.
    void tableWheelWalksQualifyingCells()
    {
        QTableWidget* table = makeTable(2, 3);
        table->item(0, 1)->setFlags(Qt::ItemIsSelectable);
        table->item(1, 0)->setFlags(Qt::ItemIsEnabled);
        ViewForm form(table);
        QVERIFY(form.start(factory(true)));
        table->setCurrentCell(0, 0);
        QVERIFY(form.focus(table));

        QList<QPoint> walked;
        for (int i = 0; i < 3; ++i) {
            ViewForm::turn(120);
            walked << cellOf(table->currentIndex());
        }
        QCOMPARE(walked, (QList<QPoint>{{0, 2}, {1, 1}, {1, 2}}));
        QCOMPARE(Form::focusName(), QStringLiteral("V"));
        Corvane::Test::renderImage(&form.root, QStringLiteral("table-last-cell"));

        // The walk has ended on (1, 2), the last qualifying cell, so this fourth turn leaves to
        // the right and the table gives up its current cell.
        ViewForm::turn(120);
        QCOMPARE(Form::focusName(), QStringLiteral("Right"));
        QVERIFY(!table->currentIndex().isValid());

        // Backward, and past the first cell to the left.
        table->setCurrentCell(1, 2);
        QVERIFY(form.focus(table));
        walked.clear();
        for (int i = 0; i < 3; ++i) {
            ViewForm::turn(-120);
            walked << cellOf(table->currentIndex());
        }
        QCOMPARE(walked, (QList<QPoint>{{1, 1}, {0, 2}, {0, 0}}));
        ViewForm::turn(-120);
        QCOMPARE(Form::focusName(), QStringLiteral("Left"));
    }

    // With no cell to step to, a turn neither moves nor leaves, in either direction: the cell
    // stays (0, 1) and focus stays on the table, unlike a turn past the last qualifying cell.
    void tableWithoutQualifyingCellsKeepsItsCell()
    {
        QTableWidget* table = makeTable(2, 2);
        for (int r = 0; r < 2; ++r) {
            for (int c = 0; c < 2; ++c)
                table->item(r, c)->setFlags(Qt::ItemIsEnabled); // not selectable
        }
        ViewForm form(table);
        QVERIFY(form.start(factory(true)));
        table->setCurrentCell(0, 1);
        QVERIFY(form.focus(table));
        ViewForm::turn(120);
        ViewForm::turn(-120);
        QCOMPARE(cellOf(table->currentIndex()), QPoint(0, 1));
        QCOMPARE(Form::focusName(), QStringLiteral("V"));

        // Without a current cell a turn is consumed and changes nothing.
        table->setCurrentIndex(QModelIndex());
        ViewForm::turn(120);
        QCOMPARE(Form::focusName(), QStringLiteral("V"));
        QVERIFY(!table->currentIndex().isValid());
    }
};

// The moc output has to be included after this, since the class with Q_OBJECT is defined in a
// source file and not in a header.
CORVANE_UI_TEST_MAIN(TestItemViewNavigators)
#include "tst_itemviewnavigators.moc"
