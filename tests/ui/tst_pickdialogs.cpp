// Pick dialogs and the list view editor, driven by keys inside their nested
// loops on the harness.

#include "UiHarness.h"

#include "tessary/lib/ui/UiController.h"
#include "tessary/lib/ui/dialog/ItemViewDialog.h"
#include "tessary/lib/ui/editor/ItemViewEditor.h"
#include "tessary/lib/ui/widget/listview/ListView.h"
#include "tessary/lib/ui/widget/treeview/TreeView.h"

#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QSignalSpy>
#include <QStandardItemModel>

using Tessary::ListViewDialog;
using Tessary::Test::UiHarness;

namespace {

// Rows of a fixed 20-pixel height.
class FixedRows : public QStandardItemModel
{
public:
    // Row n reads "0 s", "15 s", "30 s" and so on in the first column. The second column's header,
    // "Unit", gives titleColumn() a name other than "Duration" to look for.
    FixedRows(int count, QObject* parent) : QStandardItemModel(parent)
    {
        setHorizontalHeaderLabels({QStringLiteral("Duration"), QStringLiteral("Unit")});
        for (int row = 0; row < count; ++row)
            appendRow({new QStandardItem(QStringLiteral("%1 s").arg(row * 15)), new QStandardItem(QStringLiteral("s"))});
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // A fixed hint keeps row heights free of font and style, so a list's height can be worked
        // out from its row count alone.
        if (role == Qt::SizeHintRole)
            return QSize(60, 20);
        return QStandardItemModel::data(index, role);
    }
};

} // namespace

// The harness is made anew for every test function and data row, so no open dialog or sent key
// carries over. Because the class has Q_OBJECT in a .cpp file, the .moc include at the end is
// needed for it to link.
class TestPickDialogs : public QObject
{
    Q_OBJECT

private:
    QScopedPointer<UiHarness> m_ui;

private slots:
    void init() { m_ui.reset(new UiHarness); }
    void cleanup() { m_ui.reset(); }

    void listDialogSize()
    {
        FixedRows model(3, nullptr);
        ListViewDialog dialog(&model, Tessary::Dialog::AcceptCancel);
        dialog.setTitle(QStringLiteral("Duration"));
        // The guarded pointer shows that setLabel(nullptr) deletes the built-in label at once, not
        // just detaches it.
        const QPointer<QLabel> builtIn = dialog.label();
        QVERIFY(builtIn);
        dialog.setLabel(nullptr);
        QVERIFY(!dialog.label());
        QVERIFY(!builtIn);
        // Frame, margins and scroll bars would each add to the size, so they are all taken out
        // before it is measured.
        dialog.view()->setFrameShape(QFrame::NoFrame);
        dialog.view()->setContentsMargins(0, 0, 0, 0);
        // Not the scroll area's own minimum: the rows alone decide.
        dialog.view()->setMinimumSize(1, 1);
        dialog.view()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        dialog.view()->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        dialog.layout()->setContentsMargins(0, 0, 0, 0);
        QSize size;
        // The first lambda blocks in the dialog's nested loop and the second runs while it is
        // open. The size is therefore read there, and F2 ends the popup with 0.
        const int result = m_ui->runNested([&] { return dialog.popup(); }, [&] {
            size = dialog.size();
            m_ui->press(Qt::Key_F2);
        });
        QCOMPARE(result, 0);
        // Three rows of 20 pixels account for 60 of the 66; the other 6 do not come from the rows.
        QCOMPARE(size.height(), 66);
        const int column = dialog.view()->sizeHintForColumn(0);
        const int title = QFontMetrics(QApplication::font()).horizontalAdvance(QStringLiteral("Duration"));
        // The wider of column and title decides, so a long title is not cut off by narrow rows.
        QCOMPARE(size.width(), 20 + qMax(column, title));
    }

    void titleColumn()
    {
        FixedRows model(2, nullptr);
        ListViewDialog dialog(1, &model, Tessary::Dialog::AcceptCancel);
        QCOMPARE(dialog.title(), QStringLiteral("Unit"));
        // The model has columns 0 and 1 only. A column past the end leaves the title as it was,
        // while -1 below clears it.
        dialog.setTitleColumn(5);
        QCOMPARE(dialog.title(), QStringLiteral("Unit"));
        dialog.setTitleColumn(-1);
        QCOMPARE(dialog.title(), QString(""));
    }

    void returnAcceptsOnlyTheList()
    {
        FixedRows model(4, nullptr);
        ListViewDialog list(&model, Tessary::Dialog::AcceptCancel);
        auto* lent = new QLabel(QStringLiteral("Pick a duration"));
        QWidget owner;
        // The label has a parent before it is lent, which is what lets the test see it handed back
        // after the popup.
        lent->setParent(&owner);
        list.setLabel(lent);
        list.view()->setCurrentIndex(model.index(1, 0));
        const int picked = m_ui->runNested([&] { return list.popup(); }, [&] {
            // A failing check here returns from the lambda only, before the keys that close the
            // dialog are sent.
            QVERIFY(lent->isVisible());
            m_ui->render(QStringLiteral("pick/list"));
            // Down moves from row 1 to row 2, and Return then accepts with result 1 without F1.
            QTest::keyClick(list.view(), Qt::Key_Down);
            QTest::keyClick(list.view(), Qt::Key_Return);
        });
        QCOMPARE(picked, 1);
        QCOMPARE(list.view()->currentIndex().row(), 2);
        // The lent label is back with its owner, hidden.
        QCOMPARE(lent->parentWidget(), &owner);
        QVERIFY(lent->isHidden());

        Tessary::TreeViewDialog tree(Tessary::Dialog::AcceptCancel);
        tree.view()->setModel(&model);
        tree.view()->setCurrentIndex(model.index(0, 0));
        // Recorded inside the loop and checked after it, since the dialog has to be closed by F1
        // before the test can go on.
        bool stillOpen = false;
        const int treeResult = m_ui->runNested([&] { return tree.popup(); }, [&] {
            QTest::keyClick(tree.view(), Qt::Key_Return);
            stillOpen = m_ui->controller()->topDialog() == &tree;
            // No title was set on this dialog; the text is the model's header for column 0.
            QCOMPARE(tree.title(), QStringLiteral("Duration"));
            m_ui->render(QStringLiteral("pick/tree"));
            m_ui->press(Qt::Key_F1);
        });
        QVERIFY(stillOpen);
        QCOMPARE(treeResult, 1);
        QVERIFY(!m_ui->watchdogFired());
    }

    void editor_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("accepted") << true;
        QTest::newRow("cancelled") << false;
    }

    void editor()
    {
        QFETCH(bool, accept);
        FixedRows model(5, nullptr);
        Tessary::ListView source;
        source.setModel(&model);
        source.setCurrentIndex(model.index(1, 0));
        Tessary::ListViewEditor editor(&source);
        // A width of -1 with a fixed height still leaves auto-resize on.
        editor.setDialogSize(QSize(-1, 200));
        QVERIFY(editor.isDialogAutoResizeEnabled());
        editor.setDialogTitle(QStringLiteral("Duration"));
        // With an explicit title, no column supplies it, and the title column reads -1.
        QCOMPARE(editor.dialogTitleColumn(), -1);
        QSignalSpy current(&editor, SIGNAL(currentCommitted(QModelIndex)));
        QSignalSpy selection(&editor, SIGNAL(selectionCommitted(QItemSelection)));
        bool shown = false;
        m_ui->runNested([&] { editor.open(); return 0; }, [&] {
            shown = editor.view()->isVisible();
            QCOMPARE(editor.dialog()->title(), QStringLiteral("Duration"));
            // This moves the current row in the editor's view only. Accepting carries row 3 over
            // to the source and emits each signal once; cancelling leaves the source on row 1 and
            // emits neither.
            editor.view()->setCurrentIndex(model.index(3, 0));
            m_ui->press(accept ? Qt::Key_F1 : Qt::Key_F2);
        });
        QVERIFY(shown);
        QVERIFY(!m_ui->watchdogFired());
        // The dialog is gone after closing but the editor's view is not, so the second opening
        // below can use it again.
        QVERIFY(!editor.dialog());
        QCOMPARE(source.currentIndex().row(), accept ? 3 : 1);
        QCOMPARE(current.count(), accept ? 1 : 0);
        QCOMPARE(selection.count(), accept ? 1 : 0);
        if (accept)
            QCOMPARE(current.first().first().toModelIndex(), model.index(3, 0));

        // A second opening shows the same view again.
        shown = false;
        m_ui->runNested([&] { editor.open(); return 0; }, [&] {
            shown = editor.view()->isVisible();
            m_ui->press(Qt::Key_F2);
        });
        QVERIFY(shown);
    }

    void labelReplacedWhileOpen()
    {
        FixedRows model(3, nullptr);
        Tessary::ListView source;
        source.setModel(&model);
        Tessary::ListViewEditor editor(&source);
        // Guarded pointers tell apart the two fates: the replaced label is deleted immediately,
        // even with the dialog open, while the current one outlives the dialog and stays with the
        // editor.
        QPointer<QLabel> first = new QLabel(QStringLiteral("First"));
        editor.setDialogViewLabel(first);
        QPointer<QLabel> second = new QLabel(QStringLiteral("Second"));
        m_ui->runNested([&] { editor.open(); return 0; }, [&] {
            QCOMPARE(editor.dialog()->label(), first.data());
            editor.setDialogViewLabel(second);
            QVERIFY(!first);
            QCOMPARE(editor.dialog()->label(), second.data());
            m_ui->press(Qt::Key_F2);
        });
        QVERIFY(!m_ui->watchdogFired());
        QVERIFY(second);
        QCOMPARE(editor.dialogViewLabel(), second.data());
    }
};

TESSARY_UI_TEST_MAIN(TestPickDialogs)

#include "tst_pickdialogs.moc"
