// The grid cut from widget rectangles: boundaries, cell owners and ranges
// on real widgets, for the list orders that decide ownership.

#include "NavigatorFixture.h"
#include "TestMain.h"

#include <QWidget>

using Corvane::IndexRange;
using Corvane::NavigationIndex;
using Corvane::NavigatorPartitioner;

Q_DECLARE_METATYPE(IndexRange)

class TestNavigatorGrid : public QObject
{
    Q_OBJECT

private slots:
    // Boundaries are the distinct left and right, or top and bottom, edges of the widgets in
    // ascending order, so n bands have n + 1 boundaries.
    void partition_data()
    {
        // Widgets as "name:x,y,w,h" in list order; expected ranges as
        // "name:firstRow,firstColumn,lastRow,lastColumn".
        QTest::addColumn<QStringList>("widgets");
        QTest::addColumn<QList<int>>("columnBoundaries");
        QTest::addColumn<QList<int>>("rowBoundaries");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QStringList>("ranges");

        // A's right edge and B's left edge are both 100 and count once: three boundaries, two
        // columns.
        QTest::newRow("side by side, A first")
            << QStringList{"A:0,0,100,30", "B:100,0,100,30"} << QList<int>{0, 100, 200} << QList<int>{0, 30} << 1
            << 2 << QStringList{"A:0,0,0,0", "B:0,1,0,1"};
        // B covers just column 1 but, being first, also takes the free column 0. Nothing is left
        // for A, whose range stays the empty one, 2000,2000,-1,-1.
        QTest::newRow("side by side, B first: B owns both columns")
            << QStringList{"B:100,0,100,30", "A:0,0,100,30"} << QList<int>{0, 100, 200} << QList<int>{0, 30} << 1
            << 2 << QStringList{"B:0,0,0,1", "A:2000,2000,-1,-1"};
        // The gap from 100 to 110 becomes a column of its own, 10 pixels wide. E owns it along
        // with its own column, so a cell's owner need not cover that cell on screen.
        QTest::newRow("gap band goes to the widget after it")
            << QStringList{"A:0,0,100,30", "E:110,0,90,30"} << QList<int>{0, 100, 110, 200} << QList<int>{0, 30}
            << 1 << 3 << QStringList{"A:0,0,0,0", "E:0,1,0,2"};
        // The grid starts at the widget's edge and not at 0: columns run from 10 to 10 + 50, rows
        // from 20 to 20 + 40.
        QTest::newRow("one widget") << QStringList{"A:10,20,50,40"} << QList<int>{10, 60} << QList<int>{20, 60} << 1
                                    << 1 << QStringList{"A:0,0,0,0"};
        QTest::newRow("empty list") << QStringList{} << QList<int>{} << QList<int>{} << 0 << 0 << QStringList{};
        QTest::newRow("a spanning row above two")
            << QStringList{"T:0,0,200,30", "A:0,30,100,30", "B:100,30,100,30"} << QList<int>{0, 100, 200}
            << QList<int>{0, 30, 60} << 2 << 2 << QStringList{"T:0,0,0,1", "A:1,0,1,0", "B:1,1,1,1"};
    }

    void partition()
    {
        QFETCH(QStringList, widgets);
        QFETCH(QList<int>, columnBoundaries);
        QFETCH(QList<int>, rowBoundaries);
        QFETCH(int, rows);
        QFETCH(int, columns);
        QFETCH(QStringList, ranges);

        QWidget window;
        window.resize(640, 480);
        QHash<QString, QWidget*> byName;
        // Keeps the order of the row, which decides ownership; the hash beside it has no order and
        // serves the lookup by name.
        QList<QWidget*> list;
        for (const QString& entry : widgets) {
            const QStringList parts = entry.split(QLatin1Char(':'));
            const QStringList g = parts.at(1).split(QLatin1Char(','));
            auto* widget = new QWidget(&window);
            widget->setGeometry(g.at(0).toInt(), g.at(1).toInt(), g.at(2).toInt(), g.at(3).toInt());
            byName.insert(parts.at(0), widget);
            list << widget;
        }

        NavigatorPartitioner grid;
        grid.setWidgets(list);
        QCOMPARE(grid.columnBoundaries(), columnBoundaries);
        QCOMPARE(grid.rowBoundaries(), rowBoundaries);
        QCOMPARE(grid.rowCount(), rows);
        QCOMPARE(grid.columnCount(), columns);
        int owners = 0;
        for (const QString& entry : ranges) {
            const QStringList parts = entry.split(QLatin1Char(':'));
            const QStringList r = parts.at(1).split(QLatin1Char(','));
            const IndexRange expected(r.at(0).toInt(), r.at(1).toInt(), r.at(2).toInt(), r.at(3).toInt());
            QCOMPARE(grid.rangeOf(byName.value(parts.at(0))), expected);
            // An empty range has no first cell to look up: its first row of 2000 lies outside the
            // grid.
            if (!expected.isEmpty()) {
                ++owners;
                QCOMPARE(grid.widgetAt(NavigationIndex(expected.firstRow, expected.firstColumn)),
                         byName.value(parts.at(0)));
            }
        }
        // Widgets without a cell drop out of the grid's list. With B first, two widgets go in and
        // one remains.
        QCOMPARE(grid.widgets().size(), owners);
        // Outside the grid: no band, no owner.
        QCOMPARE(grid.rowHeight(-1), 0);
        QCOMPARE(grid.rowHeight(rows), 0);
        QCOMPARE(grid.columnWidth(columns), 0);
        // Rows count from 0, so this is one past the last. For the empty list it is cell 0,0,
        // which has no owner either.
        QVERIFY(!grid.widgetAt(NavigationIndex(rows, 0)));
        for (int c = 0; c < columns; ++c)
            QCOMPARE(grid.columnWidth(c), columnBoundaries.at(c + 1) - columnBoundaries.at(c));
    }

    // The frame's offset is added to the inner position: 50 + 10 = 60 and 40 + 20 = 60, then 30
    // wide to 90 and 40 high to 100.
    void nestedWidgetsUseWindowCoordinates()
    {
        QWidget window;
        window.resize(640, 480);
        auto* frame = new QWidget(&window);
        frame->setGeometry(50, 40, 300, 200);
        auto* inner = new QWidget(frame);
        inner->setGeometry(10, 20, 30, 40);
        NavigatorPartitioner grid;
        grid.setWidgets({inner});
        QCOMPARE(grid.columnBoundaries(), (QList<int>{60, 90}));
        QCOMPARE(grid.rowBoundaries(), (QList<int>{60, 100}));
    }

    // The row is rotated by 16 bits and combined with the column by exclusive or. Row 0x10000
    // comes round to 1, giving 1 ^ 3 = 2; a plain shift would lose that bit and give 3.
    void indexHashRotatesTheRow()
    {
        QCOMPARE(Corvane::qHash(NavigationIndex(1, 0)), uint(0x10000));
        QCOMPARE(Corvane::qHash(NavigationIndex(0x10000, 3)), uint(1 ^ 3));
        // A default range equals the one expected for a widget that owns no cell.
        QCOMPARE(IndexRange(), IndexRange(2000, 2000, -1, -1));
    }
};

CORVANE_TEST_MAIN(TestNavigatorGrid)
#include "tst_navigatorgrid.moc"
