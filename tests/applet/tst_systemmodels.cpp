// The recent-string and distance-unit models of the system applet.

#include "corvane/lib/applet/system/DistanceUnitsListModel.h"
#include "corvane/lib/applet/system/RecentStringListModel.h"

#include "TestMain.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

using Corvane::DistanceUnitsListModel;
using Corvane::RecentStringListModel;

namespace {

// Gives "L0" up to "L" followed by n-1. Passed to the model's constructor, L0 is the newest text
// and sits in row 0.
QStringList texts(int n)
{
    QStringList list;
    for (int i = 0; i < n; ++i)
        list.append(QStringLiteral("L%1").arg(i));
    return list;
}

// Every model notification as one line: "kind first-last".
class Notifications : public QObject
{
public:
    // Records only what happens after its construction, so it is created once the model is filled.
    // Using this object as the context ends the connections when it is destroyed.
    explicit Notifications(QAbstractItemModel* model)
    {
        connect(model, &QAbstractItemModel::rowsInserted, this,
                [this](const QModelIndex&, int a, int b) { lines << QStringLiteral("inserted %1-%2").arg(a).arg(b); });
        connect(model, &QAbstractItemModel::rowsRemoved, this,
                [this](const QModelIndex&, int a, int b) { lines << QStringLiteral("removed %1-%2").arg(a).arg(b); });
        // The target is the row before which the block is placed, so a text moving from row 1 to
        // the top reads "moved 1-1 to 0".
        connect(model, &QAbstractItemModel::rowsMoved, this, [this](const QModelIndex&, int a, int b, const QModelIndex&, int to) {
            lines << QStringLiteral("moved %1-%2 to %3").arg(a).arg(b).arg(to);
        });
        connect(model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& a, const QModelIndex& b) {
            lines << QStringLiteral("changed %1-%2").arg(a.row()).arg(b.row());
        });
        connect(model, &QAbstractItemModel::modelReset, this, [this] { lines << QStringLiteral("reset"); });
    }
    QStringList lines;
};

} // namespace

// The recent-string tests rest on one distinction: the model keeps all its texts but shows only
// the newest ones as rows, ten unless told otherwise. Notifications must describe the visible rows
// alone.
class TestSystemModels : public QObject
{
    Q_OBJECT

private slots:
    void recentStrings_data()
    {
        // The argument depends on the operation: a text for insert and remove, a number for count,
        // and "row,count" for removeRows.
        QTest::addColumn<QStringList>("initial");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QStringList>("notifications");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("first");
        QTest::newRow("insert into room") << QStringList{"B"} << "insert" << "A" << true << QStringList{"inserted 0-0"} << 2 << "A";
        // insert() returns true only for a text that is new to the list. A known one moves to the
        // front and gives false.
        QTest::newRow("insert shown again") << QStringList{"B", "A"} << "insert" << "A" << false
                                            << QStringList{"moved 1-1 to 0"} << 2 << "A";
        QTest::newRow("insert the newest again") << QStringList{"A", "B"} << "insert" << "A" << false << QStringList() << 2 << "A";
        // The window already has ten rows and keeps ten, so each visible row gets a new text and
        // no row is inserted. L9 slips out of sight.
        QTest::newRow("insert into a full window") << texts(10) << "insert" << "X" << true << QStringList{"changed 0-9"} << 10 << "X";
        // L10 is stored but hidden below row 9. It counts as known, yet the whole window shifts.
        QTest::newRow("insert hidden again") << texts(12) << "insert" << "L10" << false << QStringList{"changed 0-9"} << 10 << "L10";
        QTest::newRow("window of three") << texts(12) << "count" << "3" << true << QStringList{"removed 3-9"} << 3 << "L0";
        // Eleven texts remain, enough to fill ten rows, so the texts move up and no row
        // disappears.
        QTest::newRow("remove row 0 of twelve") << texts(12) << "removeRows" << "0,1" << true << QStringList{"changed 0-9"} << 10 << "L1";
        // Nine texts remain for ten rows: the last row is removed first, and the other nine then
        // change their text.
        QTest::newRow("remove rows 0-2 of twelve") << texts(12) << "removeRows" << "0,3" << true
                                                   << QStringList{"removed 9-9", "changed 0-8"} << 9 << "L3";
        QTest::newRow("remove rows of a short list") << texts(4) << "removeRows" << "1,2" << true << QStringList{"removed 1-2"} << 2 << "L0";
        // The request covers rows 9 and 10, but row 10 is hidden, so the call is refused as a
        // whole.
        QTest::newRow("remove rows past the window") << texts(12) << "removeRows" << "9,2" << false << QStringList() << 10 << "L0";
        // The text is really removed, but no visible row changes, so there is nothing to announce.
        QTest::newRow("remove hidden text") << texts(12) << "remove" << "L11" << true << QStringList() << 10 << "L0";
        QTest::newRow("remove absent text") << texts(3) << "remove" << "X" << false << QStringList() << 3 << "L0";
    }
    void recentStrings()
    {
        QFETCH(QStringList, initial);
        QFETCH(QString, operation);
        QFETCH(QString, argument);
        QFETCH(bool, result);
        QFETCH(QStringList, notifications);
        QFETCH(int, rows);
        QFETCH(QString, first);
        // Newest first: the list is given in display order.
        RecentStringListModel model(initial);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        Notifications seen(&model);
        // setMostRecentCount() is called without using a result, so the "count" case keeps this
        // true.
        bool done = true;
        if (operation == QLatin1String("insert"))
            done = model.insert(argument);
        else if (operation == QLatin1String("remove"))
            done = model.remove(argument);
        else if (operation == QLatin1String("count"))
            model.setMostRecentCount(argument.toInt());
        else
            done = model.removeRows(argument.section(QLatin1Char(','), 0, 0).toInt(), argument.section(QLatin1Char(','), 1, 1).toInt());
        QCOMPARE(done, result);
        QCOMPARE(seen.lines, notifications);
        QCOMPARE(model.rowCount(), rows);
        QCOMPARE(model.index(0).data().toString(), first);
    }

    void recentStringsKeepHiddenTexts()
    {
        RecentStringListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(model.insert(QStringLiteral("A")));
        QVERIFY(model.insert(QStringLiteral("B")));
        // Inserting A again puts it before B without storing it twice.
        QVERIFY(!model.insert(QStringLiteral("A")));
        QCOMPARE(model.stringList(), (QStringList{"A", "B"}));
        for (const QString& text : texts(12))
            model.insert(text);
        // Two texts plus twelve new ones are stored. The last one inserted is the newest, so the
        // window shows L11 down to L2, and L9 is in row 2.
        QCOMPARE(model.allStringsCount(), 14);
        QCOMPARE(model.rowCount(), 10);
        QCOMPARE(model.index(0).data().toString(), QStringLiteral("L11"));
        // contains() searches the hidden texts too, while indexOf() finds visible rows only.
        QVERIFY(model.contains(QStringLiteral("A")));
        QVERIFY(!model.indexOf(QStringLiteral("A")).isValid());
        QCOMPARE(model.indexOf(QStringLiteral("L9")).row(), 2);
        Notifications seen(&model);
        // Narrowing the window hides texts without dropping them, so widening it brings rows 3 to
        // 9 back.
        model.setMostRecentCount(3);
        model.setMostRecentCount(10);
        QCOMPARE(seen.lines, (QStringList{"removed 3-9", "inserted 3-9"}));
        // Duplicates in a new list are dropped, and the first occurrence keeps its place.
        model.setStringList({QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("X")});
        QCOMPARE(model.stringList(), (QStringList{"X", "Y"}));
    }

    void distanceUnits()
    {
        DistanceUnitsListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(model.append(QStringLiteral("meters"), QStringLiteral("m")));
        QVERIFY(model.append(QStringLiteral("kilometers"), QStringLiteral("km")));
        QVERIFY(model.prepend(QStringLiteral("feet"), QStringLiteral("ft")));
        // Name and symbol must each be unique: the first call repeats a symbol under a new name,
        // the second a name under a new symbol.
        QVERIFY(!model.append(QStringLiteral("kilometres"), QStringLiteral("km")));
        QVERIFY(!model.append(QStringLiteral("kilometers"), QStringLiteral("k")));
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.columnCount(), 2);
        // The rows are feet, meters, kilometers. Names are in column 0 and symbols in column 1, so
        // each lookup returns an index in its own column.
        const QModelIndex km = model.symbolIndex(QStringLiteral("km"));
        QCOMPARE(km.row(), 2);
        QCOMPARE(km.column(), 1);
        QCOMPARE(model.nameIndex(QStringLiteral("feet")), model.index(0, 0));
        QCOMPARE(model.index(2, 0).data().toString(), QStringLiteral("kilometers"));
        QVERIFY(!model.index(2, 0).data(Qt::EditRole).isValid());
        QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Distance Units"));
        QSignalSpy header(&model, &QAbstractItemModel::headerDataChanged);
        QVERIFY(model.setHeaderData(0, Qt::Horizontal, QStringLiteral("Units"), Qt::DisplayRole));
        // Section 1 is refused without a signal, so the spy counts one change only.
        QVERIFY(!model.setHeaderData(1, Qt::Horizontal, QStringLiteral("x"), Qt::DisplayRole));
        QCOMPARE(header.count(), 1);
        QVERIFY(!model.removeSymbol(QStringLiteral("mi")));
        QVERIFY(model.removeSymbol(QStringLiteral("km")));
        QVERIFY(model.removeName(QStringLiteral("feet")));
        QCOMPARE(model.names(), QStringList{QStringLiteral("meters")});
        // Only meters is left. A range reaching past the end is refused and not shortened, so the
        // row is still there for the next call.
        QVERIFY(!model.removeRows(0, 2));
        QVERIFY(model.removeRows(0, 1));
        QCOMPARE(model.rowCount(), 0);
    }
};

// As a class defined in a .cpp file, this one needs the .moc include below for its meta-object
// code.
CORVANE_TEST_MAIN(TestSystemModels)
#include "tst_systemmodels.moc"
