// The item views for keys and the jog wheel: running selection, Return,
// the wheel that moves the current item, and the table's height and cell
// editing in the keyboard dialog.

#include "../platform/LogCapture.h"
#include "UiHarness.h"

#include "tessary/lib/ui/UiController.h"
#include "tessary/lib/ui/dialog/KeyboardDialog.h"
#include "tessary/lib/ui/widget/listview/ListView.h"
#include "tessary/lib/ui/widget/listview/TableView.h"
#include "tessary/lib/ui/widget/treeview/TreeView.h"

#include "corvane/lib/ui/keyboard/AbstractOnScreenKeyboard.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStringListModel>
#include <QVBoxLayout>

using Tessary::ListView;
using Tessary::Test::UiHarness;
using Tessary::TreeView;

namespace {


// Fills a one-column model with "Row 0" to "Row count-1". The parent owns the model; the tests
// pass the view itself, so each model lives as long as the view that shows it.
QStandardItemModel* rows(int count, QObject* parent)
{
    auto* model = new QStandardItemModel(parent);
    for (int row = 0; row < count; ++row)
        model->appendRow(new QStandardItem(QStringLiteral("Row %1").arg(row)));
    return model;
}

// Reduces a selection to its row numbers, in ascending order and without repeats, so that it can
// be compared with a plain list.
QList<int> selectedRows(QAbstractItemView* view)
{
    QList<int> result;
    for (const QModelIndex& index : view->selectionModel()->selectedIndexes())
        result.append(index.row());
    // The selection model gives no fixed order and one index for each cell. Sorting has to come
    // first because std::unique drops only neighbours that are equal: 2, 0, 2 becomes 0, 2, 2 and
    // then 0, 2.
    std::sort(result.begin(), result.end());
    result.erase(std::unique(result.begin(), result.end()), result.end());
    return result;
}

// An index as the views' focus lines write it.
QString described(const QModelIndex& index)
{
    // Each arg() call fills the lowest marker still open, so the item's text comes last, where a
    // percent sign in it can no longer be taken for a marker. The pointer is written in
    // hexadecimal after the literal 0x.
    return QStringLiteral("QModelIndex(%1, %2, 0x%3, %4)")
        .arg(index.row())
        .arg(index.column())
        .arg(quintptr(index.internalPointer()), 0, 16)
        .arg(index.data().toString());
}

} // namespace

// Drives list, tree and table views with real focus, key clicks and wheel turns, then reads back
// the current index and the selection. A slot ending in _data supplies the rows for the test of
// the same name. Most tests build their own view on the stack and need from the harness only its
// static wheel helper; the table's cell editing also needs the controller and the nested run of
// the harness object.
class TestItemViews : public QObject
{
    Q_OBJECT

private:
    // Made anew before each test and destroyed after it, so dialogs and controller state do not
    // carry over from one test to the next.
    QScopedPointer<UiHarness> m_ui;

    // Shows @p view alone in a window and gives it the focus.
    static bool focus(QWidget* view)
    {
        // The order matters: the window has to be exposed before it is activated, and a widget
        // reports the focus only while its window is active. A false result makes the caller's
        // QVERIFY end the test.
        view->resize(200, 240);
        view->show();
        if (!QTest::qWaitForWindowExposed(view))
            return false;
        view->activateWindow();
        view->setFocus();
        // hasFocus() is read only after the wait for the active window has succeeded; earlier it
        // would be false even for the right widget.
        return QTest::qWaitForWindowActive(view) && view->hasFocus();
    }

private slots:
    void init() { m_ui.reset(new UiHarness); }
    void cleanup() { m_ui.reset(); }

    void runningSelection_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QList<int>>("selected");
        // The wheel takes the current row from 0 to 5 in each case. Selecting on the way leaves 0
        // to 5 selected; deselecting from a full selection leaves 6 to 9; without a running
        // selection the prepared rows stay as they were.
        QTest::newRow("select") << int(ListView::RunningSelect) << QList<int>{0, 1, 2, 3, 4, 5};
        QTest::newRow("deselect") << int(ListView::RunningDeselect) << QList<int>{6, 7, 8, 9};
        QTest::newRow("none") << int(ListView::NoRunningSelection) << QList<int>{1, 3, 6, 7, 8, 9};
    }

    // Takes the same five wheel steps in each mode; only the selection prepared beforehand
    // differs.
    void runningSelection()
    {
        QFETCH(int, mode);
        QFETCH(QList<int>, selected);
        ListView list;
        list.setModel(rows(10, &list));
        list.setSelectionMode(QAbstractItemView::MultiSelection);
        QVERIFY(focus(&list));
        // NoUpdate makes the row current without selecting it, which setCurrentIndex() on the view
        // itself could do.
        list.selectionModel()->setCurrentIndex(list.model()->index(0, 0), QItemSelectionModel::NoUpdate);
        const bool deselect = mode == ListView::RunningDeselect;
        const bool none = mode == ListView::NoRunningSelection;
        if (deselect)
            list.selectAll();
        if (none) {
            // A pattern with gaps on both sides of row 5 shows a change in either direction, be it
            // a row added or a row lost.
            for (int row : {1, 3, 6, 7, 8, 9})
                list.selectionModel()->select(list.model()->index(row, 0), QItemSelectionModel::Select);
        }
        // Row 0 is made current once more after the selection was prepared, so the five steps are
        // counted from it whichever branch ran.
        list.selectionModel()->setCurrentIndex(list.model()->index(0, 0), QItemSelectionModel::NoUpdate);
        // Row 0 must start out unselected here. It belongs to the expected result, so it can only
        // have been added by the running selection.
        if (!deselect && !none)
            QVERIFY(!list.selectionModel()->isSelected(list.model()->index(0, 0)));
        // The expected rows include row 0, which the wheel leaves but never reaches. The mode
        // therefore has to act on the row that is already current, not just on those that follow.
        list.setRunningSelectionMode(ListView::RunningSelectionMode(mode));
        for (int step = 0; step < 5; ++step)
            UiHarness::turnWheel(&list, 120);
        QCOMPARE(list.currentIndex().row(), 5);
        QCOMPARE(selectedRows(&list), selected);
    }

    // Checks the ends of the list: the first row stops a backward turn, and a disabled last row
    // stops both the wheel and the Down key.
    void wheelAndKeysMoveOnlyToEnabledItems()
    {
        ListView list;
        QStandardItemModel* model = rows(4, &list);
        // With row 3 disabled, row 2 is the last one that can become current.
        model->item(3)->setEnabled(false);
        list.setModel(model);
        QVERIFY(focus(&list));
        // In the default single selection this call selects the row as well, hence the expected
        // {0} below.
        list.setCurrentIndex(model->index(0, 0));
        // Backward on the first row: nothing moves, nothing is selected anew.
        UiHarness::turnWheel(&list, -120);
        QCOMPARE(list.currentIndex().row(), 0);
        QCOMPARE(selectedRows(&list), QList<int>{0});
        // A delta of zero counts as a step forward, just as 120 does: the row goes from 0 to 1
        // here and from 1 to 2 with the next turn.
        UiHarness::turnWheel(&list, 0);
        QCOMPARE(list.currentIndex().row(), 1);
        UiHarness::turnWheel(&list, 120);
        QCOMPARE(list.currentIndex().row(), 2);
        // The disabled last row never becomes current.
        UiHarness::turnWheel(&list, 120);
        // Both ways of moving on are tried from row 2, and both must leave it current.
        QTest::keyClick(&list, Qt::Key_Down);
        QCOMPARE(list.currentIndex().row(), 2);
        // The wheel never scrolls.
        QCOMPARE(list.verticalScrollBar()->value(), 0);
    }

    // Two trees are set up alike except for the focus. Setting the mode selects the current row at
    // once in the tree that has the focus and leaves the other one alone.
    void treeRunningSelectionOnFocus()
    {
        TreeView focused;
        focused.setModel(rows(4, &focused));
        focused.setSelectionMode(QAbstractItemView::MultiSelection);
        QVERIFY(focus(&focused));
        focused.selectionModel()->setCurrentIndex(focused.model()->index(1, 0), QItemSelectionModel::NoUpdate);
        focused.setRunningSelectionMode(TreeView::RunningSelect);
        QCOMPARE(selectedRows(&focused), QList<int>{1});

        TreeView unfocused;
        unfocused.setModel(rows(4, &unfocused));
        unfocused.setSelectionMode(QAbstractItemView::MultiSelection);
        unfocused.selectionModel()->setCurrentIndex(unfocused.model()->index(1, 0), QItemSelectionModel::NoUpdate);
        // This tree was never shown and so has no focus; its current row 1 must stay unselected.
        unfocused.setRunningSelectionMode(TreeView::RunningSelect);
        QVERIFY(selectedRows(&unfocused).isEmpty());
        // In the tree, too, a delta of zero steps forward, from row 1 to row 2.
        UiHarness::turnWheel(&focused, 0);
        QCOMPARE(focused.currentIndex().row(), 2);
    }

    // The focus coming in is logged before the view's own handling and
    // again once the running selection has taken the current item.
    void focusLines_data()
    {
        QTest::addColumn<bool>("tree");
        QTest::newRow("list") << false;
        QTest::newRow("tree") << true;
    }

    // Keeps the focus in a line edit while the running selection is switched on, then moves it to
    // the view. The selection and the log lines can then only come from the focus change.
    void focusLines()
    {
        QFETCH(bool, tree);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* other = new QLineEdit(&window);
        layout->addWidget(other);
        // The casts give both branches one type; pointers to the two view classes do not convert
        // to each other.
        QAbstractItemView* view = tree ? static_cast<QAbstractItemView*>(new TreeView(&window))
                                       : static_cast<QAbstractItemView*>(new ListView(&window));
        layout->addWidget(view);
        view->setModel(rows(4, view));
        view->setSelectionMode(QAbstractItemView::MultiSelection);
        view->selectionModel()->setCurrentIndex(view->model()->index(2, 0), QItemSelectionModel::NoUpdate);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        other->setFocus(Qt::OtherFocusReason);
        // The line edit must really hold the focus before the mode is set. With the focus in the
        // view, the current row would be selected right away and the check for an empty selection
        // would fail.
        QTRY_VERIFY(other->hasFocus());
        // The mode is not part of QAbstractItemView, so each class is called by its own type. The
        // static cast holds because a view that is no ListView was created above as a TreeView.
        if (auto* list = qobject_cast<ListView*>(view))
            list->setRunningSelectionMode(ListView::RunningSelect);
        else
            static_cast<TreeView*>(view)->setRunningSelectionMode(TreeView::RunningSelect);
        QVERIFY(selectedRows(view).isEmpty());

        // Created after the setup, right before the focus change it is meant to record; the
        // comparisons below expect exactly one line of each kind.
        LogCapture log;
        view->setFocus(Qt::TabFocusReason);
        QVERIFY(view->hasFocus());
        QCOMPARE(selectedRows(view), QList<int>{2});
        const QString current = described(view->model()->index(2, 0));
        const QStringList in = log.startingWith(QStringLiteral("in  current ="));
        const QStringList out = log.startingWith(QStringLiteral("out current ="));
        // The selection is still empty in the first line and holds row 2 in the second. There the
        // single arg() call fills both %1 markers with the same index.
        QCOMPARE(in, QStringList{QStringLiteral("in  current = %1  selected = ()").arg(current)});
        QCOMPARE(out, QStringList{QStringLiteral("out current = %1  selected = (%1)").arg(current)});
        QVERIFY(log.contains(QStringLiteral("ui"), QStringLiteral("in  current =")));
        QVERIFY(log.contains(QStringLiteral("ui"), QStringLiteral("out current =")));
        // The two lists were filtered separately, so their order can only be seen in the complete
        // message list.
        QVERIFY(log.messages().indexOf(in.first()) < log.messages().indexOf(out.first()));
    }

    void returnKey_data()
    {
        QTest::addColumn<bool>("tree");
        QTest::addColumn<int>("selection");
        QTest::addColumn<QList<int>>("afterTwo");
        QTest::addColumn<int>("activations");
        // In single selection a second Return leaves row 2 selected; in multi selection it takes
        // row 2 off again, which gives the empty lists. Each Return also activates the row, except
        // in the tree with multi selection, where no activation is expected.
        QTest::newRow("single list") << false << int(QAbstractItemView::SingleSelection) << QList<int>{2} << 2;
        QTest::newRow("multi list") << false << int(QAbstractItemView::MultiSelection) << QList<int>{} << 2;
        QTest::newRow("multi tree") << true << int(QAbstractItemView::MultiSelection) << QList<int>{} << 0;
        QTest::newRow("single tree") << true << int(QAbstractItemView::SingleSelection) << QList<int>{2} << 2;
    }

    // Presses Return twice on current row 2 while row 0 is the selected one, and checks the
    // selection after each press.
    void returnKey()
    {
        QFETCH(bool, tree);
        QFETCH(int, selection);
        QFETCH(QList<int>, afterTwo);
        QFETCH(int, activations);
        QScopedPointer<QAbstractItemView> view(tree ? static_cast<QAbstractItemView*>(new TreeView)
                                                    : static_cast<QAbstractItemView*>(new ListView));
        view->setModel(rows(4, view.data()));
        view->setSelectionMode(QAbstractItemView::SelectionMode(selection));
        QVERIFY(focus(view.data()));
        // Clear makes row 2 current with nothing selected; the next line selects row 0 without
        // moving the current index. With the two apart, the test shows that Return works on the
        // current row.
        view->selectionModel()->setCurrentIndex(view->model()->index(2, 0), QItemSelectionModel::Clear);
        view->selectionModel()->select(view->model()->index(0, 0), QItemSelectionModel::Select);
        QSignalSpy activated(view.data(), SIGNAL(activated(QModelIndex)));
        QTest::keyClick(view.data(), Qt::Key_Return);
        const QList<int> once = selectedRows(view.data());
        QVERIFY(once.contains(2));
        // Multi selection adds row 2 and keeps row 0, while single selection replaces row 0 by row
        // 2.
        QCOMPARE(once.contains(0), selection == QAbstractItemView::MultiSelection);
        QTest::keyClick(view.data(), Qt::Key_Return);
        QList<int> twice = selectedRows(view.data());
        // Row 0 was settled by the check above; the data column describes only what happens to the
        // other rows.
        twice.removeAll(0);
        QCOMPARE(twice, afterTwo);
        QCOMPARE(activated.count(), activations);
    }

    // The height hint is the header plus all rows: 22 + 3 * 20 = 82, and 22 + 4 * 20 = 102 with a
    // fourth row. It has to follow rows being added and removed.
    void tableHeight()
    {
        Tessary::TableView table;
        // Frame and margins are taken to zero so that they add nothing to the sums.
        table.setFrameShape(QFrame::NoFrame);
        table.setContentsMargins(0, 0, 0, 0);
        table.horizontalHeader()->setFixedHeight(22);
        // The minimum is set along with the default size, so that a larger minimum from the style
        // cannot stand against rows of 20.
        table.verticalHeader()->setMinimumSectionSize(20);
        table.verticalHeader()->setDefaultSectionSize(20);
        auto* model = new QStandardItemModel(3, 2, &table);
        table.setModel(model);
        QCOMPARE(table.sizeHint().height(), 82);
        model->appendRow({new QStandardItem(QStringLiteral("a")), new QStandardItem(QStringLiteral("b"))});
        QCOMPARE(table.sizeHint().height(), 102);
        model->removeRow(3);
        QCOMPARE(table.sizeHint().height(), 82);
        // Without the adjustment the standard hint is back.
        table.setAutoAdjustHeight(false);
        // The qualified call bypasses the override and gives the hint of the base class for
        // comparison.
        QCOMPARE(table.sizeHint(), table.QTableView::sizeHint());
        table.setAutoAdjustHeight(true);
        QCOMPARE(table.sizeHint().height(), 82);
        table.resize(table.sizeHint());
        Corvane::Test::renderImage(&table, QStringLiteral("table/rows"));
    }

    // Moves through the rows by key and wheel, then presses Return on an editable and on a fixed
    // cell.
    void tableKeysAndWheel()
    {
        Tessary::TableView table;
        auto* model = new QStandardItemModel(3, 2, &table);
        for (int row = 0; row < 3; ++row) {
            model->setItem(row, 0, new QStandardItem(QStringLiteral("name %1").arg(row)));
            auto* fixed = new QStandardItem(QStringLiteral("fixed %1").arg(row));
            fixed->setEditable(false);
            model->setItem(row, 1, fixed);
        }
        table.setModel(model);
        table.setSelectionBehavior(QAbstractItemView::SelectRows);
        QVERIFY(focus(&table));
        table.setCurrentIndex(model->index(2, 0));
        // Row 2 is the last one, so neither Down nor a forward turn may leave it or wrap round to
        // the top; the backward turn then goes to row 1.
        QTest::keyClick(&table, Qt::Key_Down);
        QCOMPARE(table.currentIndex(), model->index(2, 0));
        UiHarness::turnWheel(&table, 0);
        QCOMPARE(table.currentIndex(), model->index(2, 0));
        UiHarness::turnWheel(&table, -120);
        QCOMPARE(table.currentIndex(), model->index(1, 0));

        // Return on an editable cell: the keyboard dialog writes the text.
        table.setCurrentIndex(model->index(1, 0));
        // The key click comes back only when the dialog has closed, so the steps to take in the
        // dialog are passed as a second function that runs in the meantime.
        m_ui->runNested([&] { QTest::keyClick(&table, Qt::Key_Return); return 0; }, [&] {
            auto* dialog = qobject_cast<Tessary::KeyboardDialog*>(m_ui->controller()->topDialog());
            // A failing check leaves only this lambda, not the test, and F1 is then not pressed.
            QVERIFY(dialog);
            QCOMPARE(dialog->keyboard()->text(), QStringLiteral("name 1"));
            dialog->keyboard()->setText(QStringLiteral("renamed"));
            m_ui->press(Qt::Key_F1);
        });
        // Makes sure that F1 ended the nested run and not the watchdog.
        QVERIFY(!m_ui->watchdogFired());
        QCOMPARE(model->item(1, 0)->text(), QStringLiteral("renamed"));
        // On a cell that is not editable nothing opens.
        table.setCurrentIndex(model->index(1, 1));
        // Sent without runNested(), since no dialog is expected that would need steps of its own.
        QTest::keyClick(&table, Qt::Key_Return);
        QCOMPARE(m_ui->controller()->dialogCount(), 0);
        QCOMPARE(model->item(1, 1)->text(), QStringLiteral("fixed 1"));
    }
};

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// here as well.
TESSARY_UI_TEST_MAIN(TestItemViews)

#include "tst_itemviews.moc"
