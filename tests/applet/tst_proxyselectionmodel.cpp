// Selections and current indexes carried between a proxy's selection model
// and its source's, through a filtering proxy and through the OTDR model.

#include "TestMain.h"

#include "corvane/lib/applet/otdr/OtdrModel.h"
#include "corvane/lib/applet/otdr/ProxySelectionModel.h"
#include "corvane/lib/trace/Trace.h"
#include "corvane/lib/trace/TraceListModel.h"

#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>

#include <memory>

using Corvane::ProxySelectionModel;

namespace {

/// Rows "a" to "e" in two columns; the proxy hides row "c".
struct Filtered
{
    // Declared first, so it is destroyed last: the proxy and the selection model below both refer
    // to it.
    QStandardItemModel source{5, 2};
    QSortFilterProxyModel proxy;
    QItemSelectionModel sourceSelection{&source};

    Filtered()
    {
        const QStringList names{"a", "b", "c", "d", "e"};
        for (int row = 0; row < 5; ++row) {
            // setItem hands the item to the model, which deletes it.
            source.setItem(row, 0, new QStandardItem(names.at(row)));
            source.setItem(row, 1, new QStandardItem(names.at(row) + QStringLiteral("2")));
        }
        proxy.setSourceModel(&source);
        // The filter reads column 0 by default, so the two-character texts of column 1 are never
        // matched against this one-character pattern. Source rows 0, 1, 3 and 4 become proxy rows
        // 0 to 3.
        proxy.setFilterRegularExpression(QStringLiteral("^[^c]$"));
    }
};

} // namespace

// Qt Test runs each slot once per row of the slot with the same name plus "_data", or once if
// there is none. The tests that go through the filtering proxy each build their own Filtered, so
// no selection leaks from one to the next.
class TestProxySelectionModel : public QObject
{
    Q_OBJECT

private slots:
    void carriedSelection_data()
    {
        QTest::addColumn<int>("proxyToSource");
        QTest::addColumn<int>("command");
        // Source cells, not proxy cells: "d" is source row 3, so its two columns are 30 and 31.
        QTest::addColumn<QList<int>>("selectedSourceCells"); // row * 10 + column

        const int select = QItemSelectionModel::Select;
        QTest::newRow("items: the caller's Rows flag is dropped")
            << int(ProxySelectionModel::MapItems) << int(select | QItemSelectionModel::Rows) << QList<int>{30};
        // The expected cells are the whole of source column 0, including 20, the row the proxy
        // hides. So the widening happens on the source's side, not among the proxy's visible rows.
        QTest::newRow("rows as columns: Columns added")
            << int(ProxySelectionModel::MapRows | ProxySelectionModel::MapRowsToColumns) << select
            << QList<int>{0, 10, 20, 30, 40};
        // The command is a plain Select, so cell 31 can only come from the MapRows behaviour.
        QTest::newRow("rows: whole row") << int(ProxySelectionModel::MapRows) << select << QList<int>{30, 31};
    }

    void carriedSelection()
    {
        QFETCH(int, proxyToSource);
        QFETCH(int, command);
        QFETCH(QList<int>, selectedSourceCells);

        Filtered f;
        // The third argument governs source to proxy and the fourth proxy to source. Only the
        // latter varies here.
        ProxySelectionModel selection(&f.proxy, &f.sourceSelection, ProxySelectionModel::MapItems,
                                      ProxySelectionModel::MapBehavior(proxyToSource));
        // Proxy row 2 is source row 3 ("d").
        selection.select(f.proxy.index(2, 0), QItemSelectionModel::SelectionFlags(command));
        QList<int> cells;
        for (const QModelIndex& index : f.sourceSelection.selectedIndexes())
            cells << index.row() * 10 + index.column();
        // selectedIndexes() promises no order, so the cells are sorted before they are compared
        // with the ascending list.
        std::sort(cells.begin(), cells.end());
        QCOMPARE(cells, selectedSourceCells);
        // This side keeps the caller's own command.
        QVERIFY(selection.isSelected(f.proxy.index(2, 0)));
    }

    void selectionFromSource()
    {
        Filtered f;
        ProxySelectionModel selection(&f.proxy, &f.sourceSelection);
        // Source row 4 is proxy row 3, because hidden row 2 takes no place in the proxy. The
        // column carries over unchanged.
        f.sourceSelection.select(f.source.index(4, 1), QItemSelectionModel::Select);
        QVERIFY(selection.isSelected(f.proxy.index(3, 1)));
        f.sourceSelection.select(f.source.index(4, 1), QItemSelectionModel::Deselect);
        QVERIFY(!selection.hasSelection());

        selection.select(f.proxy.index(0, 0), QItemSelectionModel::Select);
        // By now the source holds one cell chosen from each side, (0, 0) and (1, 0). Clearing the
        // proxy's selection must remove both.
        f.sourceSelection.select(f.source.index(1, 0), QItemSelectionModel::Select);
        selection.clear();
        QVERIFY(!selection.hasSelection());
        QVERIFY(!f.sourceSelection.hasSelection());
    }

    void currentWithoutCounterpart_data()
    {
        QTest::addColumn<int>("sourceToProxy");
        QTest::addColumn<bool>("cleared");
        QTest::newRow("kept") << int(ProxySelectionModel::MapItems) << false;
        QTest::newRow("made invalid") << int(ProxySelectionModel::MapInvalidCurrent) << true;
    }

    void currentWithoutCounterpart()
    {
        QFETCH(int, sourceToProxy);
        QFETCH(bool, cleared);

        Filtered f;
        ProxySelectionModel selection(&f.proxy, &f.sourceSelection, ProxySelectionModel::MapBehavior(sourceToProxy),
                                      ProxySelectionModel::MapItems);
        selection.setCurrentIndex(f.proxy.index(1, 0), QItemSelectionModel::Current);
        QCOMPARE(f.sourceSelection.currentIndex(), f.source.index(1, 0));
        // The proxy has no index for this row. With MapItems it stays on "b", set above; with
        // MapInvalidCurrent its current index becomes invalid.
        f.sourceSelection.setCurrentIndex(f.source.index(2, 0), QItemSelectionModel::Current); // hidden "c"
        QCOMPARE(selection.currentIndex().isValid(), !cleared);
        // An invalid source index, unlike a hidden one, clears the proxy's current index under
        // both behaviours.
        f.sourceSelection.setCurrentIndex(QModelIndex(), QItemSelectionModel::Current);
        QVERIFY(!selection.currentIndex().isValid());

        selection.disableMapping(ProxySelectionModel::MapCurrentFromSource);
        // Row 0 is visible and would map to proxy row 0, so an index that stays invalid shows that
        // this direction is off.
        f.sourceSelection.setCurrentIndex(f.source.index(0, 0), QItemSelectionModel::Current);
        QVERIFY(!selection.currentIndex().isValid());
        QVERIFY(!selection.isMappingEnabled(ProxySelectionModel::MapCurrentFromSource));
        QVERIFY(selection.isMappingEnabled(ProxySelectionModel::MapSelectionToSource
                                           | ProxySelectionModel::MapCurrentToSource));
    }

    void rebindingAndSourceDestroyed()
    {
        Filtered f;
        auto* first = new QItemSelectionModel(&f.source);
        ProxySelectionModel selection(&f.proxy, first);
        QItemSelectionModel second(&f.source);
        selection.setSourceSelectionModel(&second);
        QCOMPARE(selection.sourceSelectionModel(), &second);
        // Row 0 has a counterpart in the proxy, so a connection left over from before the
        // rebinding would show up as a valid current index.
        first->setCurrentIndex(f.source.index(0, 0), QItemSelectionModel::Current);
        QVERIFY(!selection.currentIndex().isValid()); // the earlier one is no longer followed
        delete first;

        auto* source = new QItemSelectionModel(&f.source);
        selection.setSourceSelectionModel(source);
        selection.select(f.proxy.index(0, 0), QItemSelectionModel::Select);
        QVERIFY(source->hasSelection());
        // Deleting the model being followed must reset the pointer and also drop the selection
        // mirrored from it. After that, select() and clear() work on this side alone.
        delete source;
        QVERIFY(!selection.sourceSelectionModel());
        QVERIFY(!selection.hasSelection());
        selection.select(f.proxy.index(1, 1), QItemSelectionModel::Select);
        QVERIFY(selection.isSelected(f.proxy.index(1, 1)));
        selection.clear();
        QVERIFY(!selection.hasSelection());
    }

    void currentTraceOnTheOtdrModel()
    {
        Corvane::TraceListModel traces;
        for (int i = 0; i < 3; ++i) {
            auto* trace = new Corvane::Trace;
            trace->setResolution(0.001f);
            traces.append(trace);
        }
        // Held by pointer so that it can be destroyed at the end of the test while the selection
        // models still exist.
        auto model = std::make_unique<Corvane::OtdrModel>(&traces);
        QItemSelectionModel traceSelection(&traces);
        ProxySelectionModel selection(model.get(), &traceSelection);
        QSignalSpy sourceCurrent(&traceSelection, SIGNAL(currentChanged(QModelIndex,QModelIndex)));
        QSignalSpy proxyCurrent(&selection, SIGNAL(currentChanged(QModelIndex,QModelIndex)));

        selection.setCurrentIndex(model->index(1, 0), QItemSelectionModel::Current);
        QCOMPARE(traceSelection.currentIndex(), traces.index(1, 0));
        // One signal on each side per change: the mapped index must not bounce back and be
        // announced again.
        QCOMPARE(sourceCurrent.count(), 1);
        QCOMPARE(proxyCurrent.count(), 1);

        traceSelection.setCurrentIndex(traces.index(2, 0), QItemSelectionModel::Current);
        QCOMPARE(selection.currentIndex(), model->index(2, 0));
        QCOMPARE(sourceCurrent.count(), 2);
        QCOMPARE(proxyCurrent.count(), 2);

        // A cursor cell has no counterpart: the source keeps its trace.
        selection.setCurrentIndex(model->positionA(2), QItemSelectionModel::Current);
        QCOMPARE(traceSelection.currentIndex(), traces.index(2, 0));
        // Selections under a trace reach the source cut to its own rows.
        selection.select(QItemSelection(model->index(0, 0, model->index(0, 0)), model->index(5, 0, model->index(0, 0))),
                         QItemSelectionModel::Select);
        // The range covers rows 0 to 5, six in all, of which the four that exist in the source
        // arrive.
        QCOMPARE(traceSelection.selectedIndexes().size(), 4);
        // A range wholly in the cursor and measurement rows has no source rows.
        traceSelection.clear();
        selection.select(QItemSelection(model->index(4, 0, model->index(1, 0)), model->index(5, 0, model->index(1, 0))),
                         QItemSelectionModel::Select);
        // The proxy's own selection still takes rows that cannot be carried over.
        QVERIFY(selection.isSelected(model->cursorsRoot(1)));
        QVERIFY(!traceSelection.hasSelection());
        // Locals are destroyed in reverse order, so without this the model would outlive the
        // proxy's selection model. Resetting it here makes that selection model go through losing
        // its model first.
        model.reset();
    }
};

// The .moc include after it supplies the meta-object code that Q_OBJECT needs for a class defined
// in a .cpp file.
CORVANE_TEST_MAIN(TestProxySelectionModel)
#include "tst_proxyselectionmodel.moc"
