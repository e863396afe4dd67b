// The header table over the trace list: one row per trace, one column per
// header property, cells that are the source's items, and the changes of
// the source announced as resets (traces) and cell changes (properties).

#include "corvane/lib/trace/Trace.h"
#include "corvane/lib/trace/TraceHeader.h"
#include "corvane/lib/trace/TraceHeaderListModel.h"
#include "corvane/lib/trace/TraceListModel.h"

#include "../platform/LogCapture.h"
#include "TestMain.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QStringListModel>

using namespace Corvane;

namespace {

// The trace comes back without a parent. Appending it hands it to the source, which then owns it.
// The wavelength is in nanometres, so 1550 reads as "1550 nm" in the table.
Trace* traceAt(int wavelength)
{
    auto* trace = new Trace;
    trace->header()->setWavelength(wavelength);
    return trace;
}

} // namespace

class TestTraceHeaderListModel : public QObject
{
    Q_OBJECT

private slots:
    void tableOfHeaders()
    {
        TraceListModel source;
        TraceHeaderListModel table;
        QAbstractItemModelTester tester(&table, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(table.columnOf("wavelength"), -1);
        table.setSourceModel(&source);
        QCOMPARE(table.rowCount(), 0);
        QCOMPARE(table.columnCount(), 0);

        // Set up after the source is attached, so the count holds only the resets of the two
        // appends, one each.
        QSignalSpy resets(&table, SIGNAL(modelReset()));
        source.append(traceAt(1310));
        source.append(traceAt(1550));
        QCOMPARE(resets.count(), 2);
        QCOMPARE(table.rowCount(), 2);
        QCOMPARE(table.columnCount(), source.rowCount(source.headerRoot(0)));
        const int column = table.columnOf("wavelength");
        QCOMPARE(column, TraceListModel::headerRow("wavelength"));
        const QModelIndex cell = table.index(1, column);
        QCOMPARE(cell.data().toString(), QStringLiteral("1550 nm"));
        // Rows and columns swap between the models: the cell in row 1 of the table lies under the
        // header root of trace 1 in the source, where the table's column is the row and the column
        // is 0.
        QCOMPARE(table.mapToSource(cell), source.index(column, 0, source.headerRoot(1)));
        QCOMPARE(table.mapFromSource(source.index(column, 0, source.headerRoot(1))), cell);
        // A trace row is no header property, so it maps to no cell.
        QVERIFY(!table.mapFromSource(source.index(1, 0)).isValid());
        QVERIFY(!table.index(0, 0, cell).isValid());
        QVERIFY(!table.parent(cell).isValid());

        // A property change is the change of its cell.
        QSignalSpy changed(&table, SIGNAL(dataChanged(QModelIndex,QModelIndex,QVector<int>)));
        source.at(1)->header()->setWavelength(1625);
        QVERIFY(changed.count() >= 1);
        // One property change may be announced more than once; only the last announcement is
        // checked against the cell.
        QCOMPARE(changed.last().at(0).toModelIndex(), cell);
        QCOMPARE(cell.data().toString(), QStringLiteral("1625 nm"));

        // A trace that goes resets the table.
        QVERIFY(source.remove(source.at(0)));
        QCOMPARE(resets.count(), 3);
        QCOMPARE(table.rowCount(), 1);
        // A reset invalidates indexes taken earlier, so the cell is fetched anew. The trace at
        // 1625 nm has moved from row 1 to row 0.
        QCOMPARE(table.index(0, column).data().toString(), QStringLiteral("1625 nm"));
    }

    void otherSourceIsRefused()
    {
        // The list has one row, so zero rows in the table below show that nothing of it was taken
        // over.
        QStringListModel strings({QStringLiteral("a")});
        TraceHeaderListModel table;
        LogCapture log;
        table.setSourceModel(&strings);
        QCOMPARE(log.startingWith(QStringLiteral("attempting to set source model to model that is not a TraceListModel")).size(), 1);
        QCOMPARE(table.sourceModel(), nullptr);
        QCOMPARE(table.rowCount(), 0);
        QCOMPARE(table.columnCount(), 0);
    }
};

CORVANE_TEST_MAIN(TestTraceHeaderListModel)
#include "tst_traceheaderlistmodel.moc"
