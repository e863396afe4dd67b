// The fibre views: the delegates' composed texts, the pick list's columns
// and current index, the pick dialog and the one-line fibre field picking
// by keys inside the dialog's nested loop.

#include "../platform/LogCapture.h"
#include "UiHarness.h"

#include "tessary/lib/ui/UiController.h"
#include "tessary/lib/ui/widget/fiberbox/FiberListView.h"

#include "corvane/lib/trace/FiberListModel.h"

#include <QAbstractItemModelTester>
#include <QIdentityProxyModel>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>

using Corvane::Fiber;
using Corvane::FiberListModel;
using Tessary::FiberListView;
using Tessary::Test::UiHarness;

namespace {

// Mode and cladding are the same for all fibres here; type, manufacturer and core are enough to
// tell the rows apart.
Fiber fiber(const QString& type, const QString& manufacturer, float core)
{
    Fiber f(Corvane::Singlemode, type, manufacturer, core, 125.0f);
    f.setIor(1310, 1.4677f);
    f.setBackscatter(1310, 79.0f);
    return f;
}

QList<Fiber> threeFibers()
{
    return {fiber(QStringLiteral("G.652.D"), QStringLiteral("Generic"), 9.0f),
            fiber(QStringLiteral("G.657.A1"), QStringLiteral("Bendy"), 8.6f),
            fiber(QStringLiteral("G.655"), QStringLiteral("Long Haul"), 9.5f)};
}

const QString ModelWarning =
    QStringLiteral("model is not a Corvane::FiberListModel or a proxy of a Corvane::FiberListModel");

} // namespace

// All tests share one list of three fibres, whose model columns are mode 0, type 1, manufacturer
// 2, core 3, cladding 4 and parameters 5. FiberListView shows only columns 1 to 3, which is why
// indexes set on a hidden column are expected back in column 1. The picking tests check the way
// from FiberLineView through its editor to the dialog and back to the field.
class TestFiberViews : public QObject
{
    Q_OBJECT

private:
    QScopedPointer<UiHarness> m_ui;
    QScopedPointer<FiberListModel> m_fibers;

private slots:
    void init()
    {
        m_ui.reset(new UiHarness);
        m_fibers.reset(new FiberListModel);
        m_fibers->setFibers(threeFibers());
    }

    void cleanup()
    {
        // The fibres go before the harness. The views that displayed them were locals of the test
        // and no longer exist at this point.
        m_fibers.reset();
        m_ui.reset();
    }

    void delegatesComposeTheirTexts_data()
    {
        QTest::addColumn<bool>("dimensions");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("text");
        QTest::newRow("dimensions, core column") << true << 3 << "9/125\u00b5m";
        QTest::newRow("dimensions, mode column") << true << 0 << "9/125\u00b5m";
        QTest::newRow("display, type column") << false << 1 << "G.652.D Generic 9/125\u00b5m";
        QTest::newRow("display, cladding column") << false << 4 << "G.652.D Generic 9/125\u00b5m";
        QTest::newRow("display, no index") << false << -1 << "";
    }

    void delegatesComposeTheirTexts()
    {
        QFETCH(bool, dimensions);
        QFETCH(int, column);
        QFETCH(QString, text);
        // initStyleOption is protected: the text reaches what the delegate
        // paints, here read through a subclass.
        struct Dimensions : Tessary::FiberDimensionsRoleDelegate
        {
            using FiberDimensionsRoleDelegate::initStyleOption;
        };
        struct Display : Tessary::FiberDisplayRoleDelegate
        {
            using FiberDisplayRoleDelegate::initStyleOption;
        };
        Dimensions dims;
        Display display;
        const QModelIndex index = column < 0 ? QModelIndex() : m_fibers->index(0, column);
        QStyleOptionViewItem option;
        if (dimensions)
            dims.initStyleOption(&option, index);
        else
            display.initStyleOption(&option, index);
        QCOMPARE(option.text, text);
    }

    // layers is the number of proxies put around the base model. The views have to look through
    // all of them, two deep in these rows, to decide whether a fibre list lies at the bottom.
    void modelsThatAreNoFiberList_data()
    {
        QTest::addColumn<int>("layers");
        QTest::addColumn<bool>("fiberListInside");
        QTest::addColumn<bool>("warned");
        QTest::newRow("fibre list") << 0 << true << false;
        QTest::newRow("one proxy") << 1 << true << false;
        QTest::newRow("two proxies") << 2 << true << false;
        QTest::newRow("other model") << 0 << false << true;
        QTest::newRow("proxy of another model") << 2 << false << true;
    }

    void modelsThatAreNoFiberList()
    {
        QFETCH(int, layers);
        QFETCH(bool, fiberListInside);
        QFETCH(bool, warned);
        // Six columns, as many as the tests use of a fibre list, so the column count does not give
        // this model away and the warning has to come from its type.
        QStandardItemModel other(2, 6);
        QAbstractItemModel* model = fiberListInside ? static_cast<QAbstractItemModel*>(m_fibers.data()) : &other;
        QIdentityProxyModel inner;
        QSortFilterProxyModel outer;
        if (layers >= 1) {
            inner.setSourceModel(model);
            model = &inner;
        }
        if (layers >= 2) {
            // The chain is now outer, inner, base model. The proxies are declared before the
            // views, so they outlive them.
            outer.setSourceModel(model);
            model = &outer;
        }
        // Pass 0 gives the model to the list and pass 1 to the line view. Each pass has its own
        // capture, so a warning from the list cannot count for the line view.
        for (int kind = 0; kind < 2; ++kind) {
            LogCapture log;
            FiberListView list;
            Tessary::FiberLineView line;
            if (kind == 0)
                list.setModel(model);
            else
                line.setModel(model);
            QCOMPARE(log.contains(QStringLiteral("default"), ModelWarning), warned);
            // Shown all the same.
            QCOMPARE(kind == 0 ? list.model() : line.model(), model);
            // The line view passes its model on to the list its editor opens, so the field and the
            // pick list work on the same rows.
            if (kind == 1)
                QCOMPARE(line.editor()->view()->model(), model);
        }
    }

    void columnsAndWidths()
    {
        FiberListView list;
        list.setModel(m_fibers.data());
        QVERIFY(list.isHeaderHidden());
        for (int column : {0, 4, 5})
            QVERIFY2(list.isColumnHidden(column), qPrintable(QString::number(column)));
        for (int column : {1, 2, 3})
            QVERIFY(!list.isColumnHidden(column));
        QCOMPARE(list.typeColumnWidth(), 200);
        QCOMPARE(list.manufacturerColumnWidth(), 120);
        QCOMPARE(list.dimensionsColumnWidth(), 100);
        QCOMPARE(list.property("dimensionsColumnWidth").toInt(), 100);

        // The user's widths stay with the same model and go on to the next.
        list.setTypeColumnWidth(150);
        // One width is set through its setter and one by property name, and both must reach the
        // same stored value that the getters return.
        list.setProperty("manufacturerColumnWidth", 90);
        // Setting the same model again must not bring back the default widths of 200 and 120.
        list.setModel(m_fibers.data());
        QCOMPARE(list.typeColumnWidth(), 150);
        QCOMPARE(list.manufacturerColumnWidth(), 90);
        FiberListModel next;
        next.setFibers(threeFibers());
        list.setModel(&next);
        QCOMPARE(list.typeColumnWidth(), 150);
        QCOMPARE(list.manufacturerColumnWidth(), 90);
        // This width was never changed, so it is still the default after the change of model.
        QCOMPARE(list.dimensionsColumnWidth(), 100);
        for (int column : {0, 4, 5})
            QVERIFY(list.isColumnHidden(column));
    }

    // The hidden columns 0, 4 and 5 all lead to the type column, while a visible column is kept as
    // it was asked for.
    void currentIndexStaysInSight_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("landsOn");
        QTest::newRow("mode") << 0 << 1;
        QTest::newRow("cladding") << 4 << 1;
        QTest::newRow("parameters") << 5 << 1;
        QTest::newRow("manufacturer") << 2 << 2;
        QTest::newRow("core") << 3 << 3;
    }

    void currentIndexStaysInSight()
    {
        QFETCH(int, column);
        QFETCH(int, landsOn);
        FiberListView list;
        list.setModel(m_fibers.data());
        // Fetched after setModel(), because a view gets a new selection model together with its
        // model and a spy on the earlier one would see nothing.
        QSignalSpy moved(list.selectionModel(), SIGNAL(currentChanged(QModelIndex,QModelIndex)));
        list.setCurrentIndex(m_fibers->index(2, column));
        QCOMPARE(list.currentIndex(), m_fibers->index(2, landsOn));
        // A hidden column takes two changes, for example first to (2, 0) and then on to (2, 1). A
        // visible column is reached in one.
        QCOMPARE(moved.count(), column == landsOn ? 1 : 2);
    }

    void lineViewShowsTheFiber()
    {
        Tessary::FiberLineView line;
        line.setModel(m_fibers.data());
        line.setCurrentIndex(m_fibers->index(0, 1));
        line.resize(320, line.sizeHint().height());
        const QImage image = Corvane::Test::renderImage(&line, QStringLiteral("fiber/line-view"));
        QVERIFY(!image.isNull());
        // The field paints through the display delegate: type, manufacturer
        // and diameters.
        QVERIFY(qobject_cast<Tessary::FiberDisplayRoleDelegate*>(line.itemDelegate()));
        struct Display : Tessary::FiberDisplayRoleDelegate
        {
            using FiberDisplayRoleDelegate::initStyleOption;
        };
        Display display;
        QStyleOptionViewItem option;
        // visibleIndex() is the index that the field displays. The image is only checked for not
        // being null, so the wording is verified by asking the delegate for the text of this
        // index.
        display.initStyleOption(&option, line.visibleIndex());
        QCOMPARE(option.text, QStringLiteral("G.652.D Generic 9/125\u00b5m"));
    }

    void dialogOnItsOwnView()
    {
        Tessary::FiberListDialog dialog;
        QCOMPARE(dialog.title(), QStringLiteral("Fiber"));
        // With -1 no model column supplies the title, so choosing a fibre does not replace
        // "Fiber".
        QCOMPARE(dialog.titleColumn(), -1);
        QVERIFY(qobject_cast<FiberListView*>(dialog.view()));
        dialog.setModel(m_fibers.data());
        QCOMPARE(dialog.model(), m_fibers.data());
        dialog.setCurrentIndex(m_fibers->index(1, 0));
        // The dialog's own view moves the index out of the hidden mode column, just as a
        // FiberListView used alone does.
        QCOMPARE(dialog.currentIndex(), m_fibers->index(1, 1));
        // The title stays when the dialog comes up.
        QString shown;
        m_ui->runNested([&] { return dialog.popup(); }, [&] {
            shown = dialog.title();
            m_ui->press(Qt::Key_F2);
        });
        QVERIFY(!m_ui->watchdogFired());
        QCOMPARE(shown, QStringLiteral("Fiber"));
    }

    // All rows start on fibre 1. The cancelled row also moves down to 2 inside the dialog, so
    // ending on 1 shows that the move was dropped.
    void pickingByKeys_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::addColumn<bool>("wheel");
        QTest::addColumn<int>("picked");
        QTest::newRow("down and accept") << true << false << 2;
        QTest::newRow("wheel and accept") << true << true << 2;
        QTest::newRow("cancel") << false << false << 1;
    }

    void pickingByKeys()
    {
        QFETCH(bool, accept);
        QFETCH(bool, wheel);
        QFETCH(int, picked);
        Tessary::FiberLineView line;
        line.setModel(m_fibers.data());
        line.setCurrentIndex(m_fibers->index(1, 1));
        line.show();
        line.setFocus();
        QSignalSpy activated(&line, SIGNAL(activated(QModelIndex)));
        QSignalSpy committed(line.editor(), SIGNAL(currentCommitted(QModelIndex)));
        QModelIndex openedOn;
        QString title;
        m_ui->runNested([&] { QTest::keyClick(&line, Qt::Key_Return); return 0; }, [&] {
            auto* dialog = qobject_cast<Tessary::FiberListDialog*>(m_ui->topDialog());
            QVERIFY(dialog);
            openedOn = dialog->currentIndex();
            title = dialog->title();
            if (wheel)
                UiHarness::turnWheel(dialog->view()->viewport(), 120);
            else
                m_ui->press(Qt::Key_Down);
            // Only the "down and accept" row gets here, so the picture is rendered once and not
            // again for each row.
            if (!wheel && accept)
                m_ui->render(QStringLiteral("fiber/pick-dialog"));
            m_ui->press(accept ? Qt::Key_F1 : Qt::Key_F2);
        });
        QVERIFY(!m_ui->watchdogFired());
        // The dialog opened on the field's fibre, in a visible column.
        QCOMPARE(openedOn, m_fibers->index(1, 1));
        // The editor sets no title of its own: the dialog keeps its "Fiber".
        QCOMPARE(title, QStringLiteral("Fiber"));
        // Moving inside the dialog does not touch the field; its index changes only when the
        // dialog is accepted.
        QCOMPARE(line.currentIndex().row(), picked);
        // An accepted pick is reported once by the editor and once by the field, and a cancelled
        // one by neither.
        QCOMPARE(committed.count(), accept ? 1 : 0);
        QCOMPARE(activated.count(), accept ? 1 : 0);
    }
};

TESSARY_UI_TEST_MAIN(TestFiberViews)

#include "tst_fiberviews.moc"
