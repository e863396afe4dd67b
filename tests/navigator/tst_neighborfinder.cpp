// The five finders and the lookup's edge handling on drawn grids:
// each letter of a layout is a widget owning that cell, "." an empty cell,
// "/" ends a row.

#include "NavigatorFixture.h"
#include "TestMain.h"

#include <QWidget>

using Corvane::Navigator;
using Corvane::NavigationIndex;

namespace {

/// A grid drawn as text instead of cut from widget rectangles.
class DrawnGrid : public Corvane::NavigatorPartitioner
{
public:
    QString layout;
    QList<int> columnWidths; // empty: 30 pixels each
    // Has to be filled before partition() runs: a letter missing here would be assigned as a null
    // widget.
    QHash<QChar, QWidget*> named;

    // Ignores the widget list and builds the grid from the layout, so setWidgets() with an empty
    // list is enough to trigger it.
    void partition(const QList<QWidget*>&) override
    {
        reset();
        const QStringList rows = layout.split(QLatin1Char('/'));
        int y = 0;
        // Runs one step past the last row to add the closing boundary: three rows give 0, 30, 60,
        // 90.
        for (int r = 0; r <= rows.size(); ++r) {
            m_rowBoundaries << y;
            y += 30;
        }
        int x = 0;
        // The first row sets the column count, so a layout's rows need the same length; cells of a
        // longer row would lie beyond the last boundary.
        const int columns = rows.value(0).size();
        for (int c = 0; c <= columns; ++c) {
            m_columnBoundaries << x;
            // Widths 30, 10, 30 give the boundaries 0, 30, 40, 70. A column without an entry falls
            // back to 30.
            x += columnWidths.value(c, 30);
        }
        for (int r = 0; r < rows.size(); ++r) {
            for (int c = 0; c < rows.at(r).size(); ++c) {
                const QChar name = rows.at(r).at(c);
                // A letter used in several cells assigns the same widget to each of them, which is
                // how a layout draws a spanning widget.
                if (name != QLatin1Char('.'))
                    assign(NavigationIndex(r, c), named.value(name));
            }
        }
    }
};

} // namespace

class TestNeighborFinder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { NavigatorTest::useFixedLook(); }

    void lookup_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QList<int>>("columnWidths");
        QTest::addColumn<int>("fuzziness");
        QTest::addColumn<bool>("strict");
        // 0 stays on the source, 1 wraps, 2 asks for the edge widget without setting one. 3 exists
        // in this table alone: lookup() turns it into 2 and sets the widget X.
        QTest::addColumn<int>("edgeBehavior");
        QTest::addColumn<int>("finder"); // 0 narrow, 1 wide, 2 perpendicular, 3 parallel, 4 strip
        QTest::addColumn<int>("direction");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("expected"); // "X" is the edge widget

        const QList<int> even;
        const int left = Navigator::Left, right = Navigator::Right, up = Navigator::Up, down = Navigator::Down;

        // Empty cells are crossed: going down from A passes the empty cell in row 1 and ends at D,
        // which spans the whole last row.
        const QString layout1 = QStringLiteral("A.B/.K./DDD");
        QTest::newRow("1: left of B is A") << layout1 << even << 20 << true << 1 << 0 << left << "B" << "A";
        QTest::newRow("1: right of A is B") << layout1 << even << 20 << true << 1 << 0 << right << "A" << "B";
        QTest::newRow("1: below A is D") << layout1 << even << 20 << true << 1 << 0 << down << "A" << "D";
        QTest::newRow("1: above D is K") << layout1 << even << 20 << true << 1 << 0 << up << "D" << "K";
        QTest::newRow("1: above A, stay") << layout1 << even << 20 << true << 0 << 0 << up << "A" << "A";

        // T is 10 pixels wide, less than the fuzziness of 20, so the search passes over it to the
        // widget behind. With fuzziness 0 it counts as a neighbour.
        const QString thin = QStringLiteral("ATB");
        const QList<int> thinWidths{30, 10, 30};
        QTest::newRow("fuzzy: right of A is B") << thin << thinWidths << 20 << true << 0 << 0 << right << "A" << "B";
        QTest::newRow("fuzzy: left of B is A") << thin << thinWidths << 20 << true << 0 << 0 << left << "B" << "A";
        QTest::newRow("fuzziness 0: right of A is T") << thin << thinWidths << 0 << true << 0 << 0 << right << "A"
                                                      << "T";

        // Left and Right wrap in reading order: left of K is B, the end of the row above. Up and
        // Down do the same by columns: up from B, at the top of column 1, leads to E, at the
        // bottom of column 0. The outermost cells A and F lead to each other.
        const QString layout2 = QStringLiteral("AB/KD/EF");
        const struct
        {
            const char* name;
            int direction;
            const char* source;
            const char* wrapped;
        } wraps[] = {
            {"left of K", left, "K", "B"}, {"left of A", left, "A", "F"},  {"right of B", right, "B", "K"},
            {"right of F", right, "F", "A"}, {"up from B", up, "B", "E"},   {"up from A", up, "A", "F"},
            {"down from E", down, "E", "B"}, {"down from F", down, "F", "A"},
        };
        // Each move is run three times. Staying and an edge without a widget both have to give
        // back the source, not null.
        for (const auto& w : wraps) {
            QTest::newRow(qPrintable(QStringLiteral("2 wrap: %1").arg(QLatin1String(w.name))))
                << layout2 << even << 20 << true << 1 << 0 << w.direction << w.source << w.wrapped;
            QTest::newRow(qPrintable(QStringLiteral("2 stay: %1").arg(QLatin1String(w.name))))
                << layout2 << even << 20 << true << 0 << 0 << w.direction << w.source << w.source;
            QTest::newRow(qPrintable(QStringLiteral("2 no edge widget: %1").arg(QLatin1String(w.name))))
                << layout2 << even << 20 << true << 2 << 0 << w.direction << w.source << w.source;
        }
        QTest::newRow("edge widget taken") << layout2 << even << 20 << true << 3 << 0 << left << "A" << "X";

        // T fills column 1 in the three rows, including the source's own. Going back from S, the
        // scan passes T in rows 1 and 0 and takes A.
        QTest::newRow("wrap left passes over a tall widget")
            << "AT/.T/ST" << even << 20 << true << 1 << 0 << left << "S" << "A";
        // T is the sole other widget and also lies in S's column. Leaving spanning widgets out
        // altogether would find nothing, so a second scan accepts it.
        QTest::newRow("wrap down meets the spanning widget in the second scan")
            << "TT/S." << even << 20 << true << 1 << 0 << down << "S" << "T";

        const QString layout3 = QStringLiteral("TTT/A.B/.K.");
        QTest::newRow("3, not strict: narrow left of B is A")
            << layout3 << even << 20 << false << 1 << 0 << left << "B" << "A";
        // K's column is nearer to B than A's, so the wide finder takes K although it is a row
        // lower. T also has a cell in that column but spans B's column too, and is not chosen.
        QTest::newRow("3, not strict: wide left of B is K")
            << layout3 << even << 20 << false << 1 << 1 << left << "B" << "K";
        // With strict search preferred, the same finder takes A, which shares B's row, before the
        // nearer K.
        QTest::newRow("3, strict: wide left of B is A") << layout3 << even << 20 << true << 1 << 1 << left << "B"
                                                        << "A";
        // Nothing lies below B in its own column, so even with strict search preferred the wide
        // finder goes on to K, two columns to the left.
        QTest::newRow("wide below reaches past the source's columns")
            << "A.B/K.." << even << 20 << true << 1 << 1 << down << "B" << "K";
        // Wrapping right leads to the far left: column 0 holds A, so A wins over C in column 1.
        QTest::newRow("wide wrap right: topmost of the farthest column")
            << "..B/A../.C." << even << 20 << true << 1 << 1 << right << "B" << "A";
        QTest::newRow("only widget, narrow wrap down") << "A" << even << 20 << true << 1 << 0 << down << "A" << "A";
        QTest::newRow("only widget, wide wrap left") << "A" << even << 20 << true << 1 << 1 << left << "A" << "A";

        const int perpendicular = Navigator::ExpandingPerpendicularFinderIndex;
        const int parallel = Navigator::ExpandingParallelFinderIndex;
        const int strip = Navigator::StripFinderIndex;
        // S is in column 2. In the row above, B is one column away and A is two, so B is taken.
        QTest::newRow("perpendicular: far probe first in the band")
            << "A..B/..S." << even << 20 << true << 1 << perpendicular << up << "S" << "B";
        QTest::newRow("perpendicular: near probe wins a tie")
            << ".A..B/..S.." << even << 20 << true << 1 << perpendicular << up << "S" << "A";
        // Goes band by band away from the source: K in the next row is found before B, which is a
        // row further down.
        QTest::newRow("perpendicular: nearest band first")
            << ".S./K../..B" << even << 20 << true << 1 << perpendicular << down << "S" << "K";
        // On the same layout, the parallel finder goes column by column beside the source instead.
        // K and B are both one column off, and the higher column wins, however much further down B
        // is.
        QTest::newRow("parallel: nearest line first")
            << ".S./K../..B" << even << 20 << true << 1 << parallel << down << "S" << "B";
        // For Left the lines are rows. B in row 0 and K in row 2 are both one row off, and the
        // higher row wins.
        QTest::newRow("parallel: rows for left")
            << "B../..S/K.." << even << 20 << true << 1 << parallel << left << "S" << "K";
        // For Left the bands are columns: B in column 1 comes before K in column 0.
        QTest::newRow("perpendicular: columns for left")
            << ".B./..S/K.." << even << 20 << true << 1 << perpendicular << left << "S" << "B";
        // Both expanding finders wrap to the far end of the line and pass over the nearer B in the
        // middle.
        for (int finder : {perpendicular, parallel}) {
            const QString name = finder == perpendicular ? QStringLiteral("perpendicular") : QStringLiteral("parallel");
            QTest::newRow(qPrintable(name + QStringLiteral(": down wraps to the top")))
                << "A/B/S" << even << 20 << true << 1 << finder << down << "S" << "A";
            QTest::newRow(qPrintable(name + QStringLiteral(": up wraps to the bottom")))
                << "A/B/S" << even << 20 << true << 1 << finder << up << "A" << "S";
            QTest::newRow(qPrintable(name + QStringLiteral(": right wraps to the left end")))
                << "ABS" << even << 20 << true << 1 << finder << right << "S" << "A";
            QTest::newRow(qPrintable(name + QStringLiteral(": left wraps to the right end")))
                << "SBA" << even << 20 << true << 1 << finder << left << "S" << "A";
        }
        // Drawn so that strip and narrow finder differ: wrapping left from A, the strip finder
        // stays in the row and finds D, while the narrow one goes back through the last row to E.
        const QString strips = QStringLiteral("ABD/E..");
        QTest::newRow("strip: left wraps within the row") << strips << even << 20 << true << 1 << strip << left << "A"
                                                          << "D";
        QTest::newRow("narrow: left wraps in reading order")
            << strips << even << 20 << true << 1 << 0 << left << "A" << "E";
        QTest::newRow("strip: down wraps within the column")
            << strips << even << 20 << true << 1 << strip << down << "E" << "A";
        // E is alone in its row. The strip finder does not move on to another row, so the source
        // comes back although wrapping is on.
        QTest::newRow("strip: right wraps only left of the source")
            << strips << even << 20 << true << 1 << strip << right << "E" << "E";
        QTest::newRow("strip: up wraps to the bottom of the column")
            << "A./.B/S." << even << 20 << true << 1 << strip << up << "A" << "S";
        QTest::newRow("strip, not strict: its own strict search")
            << "A.B" << even << 20 << false << 0 << strip << right << "A" << "B";
    }

    void lookup()
    {
        QFETCH(QString, layout);
        QFETCH(QList<int>, columnWidths);
        QFETCH(int, fuzziness);
        QFETCH(bool, strict);
        QFETCH(int, edgeBehavior);
        QFETCH(int, finder);
        QFETCH(int, direction);
        QFETCH(QString, source);
        QFETCH(QString, expected);

        // Declared before the navigator and so destroyed after it, which keeps the widgets alive
        // for as long as the navigator exists.
        QWidget root;
        Navigator navigator;
        NavigatorTest::wire(&navigator);
        auto* grid = new DrawnGrid;
        grid->layout = layout;
        grid->columnWidths = columnWidths;
        // One widget per distinct letter. Dots and slashes are no letters and are skipped.
        for (QChar name : layout) {
            if (name.isLetter() && !grid->named.contains(name)) {
                auto* widget = new QWidget(&root);
                widget->setObjectName(name);
                grid->named.insert(name, widget);
            }
        }
        // Made for each row but not part of the grid. No layout uses the letter X, so a result of
        // X can come from the edge setting alone.
        auto* edge = new QWidget(&root);
        edge->setObjectName(QStringLiteral("X"));
        navigator.setPartitioner(grid);
        // Triggers DrawnGrid::partition(), so the layout, the widths and the named widgets have to
        // be in place by now.
        grid->setWidgets({});

        navigator.setFuzziness(fuzziness);
        navigator.setPreferStrictSearch(strict);
        const int behavior = edgeBehavior == 3 ? 2 : edgeBehavior;
        navigator.setEdgeBehaviors(Navigator::EdgeBehavior(behavior), Navigator::EdgeBehavior(behavior),
                                   Navigator::EdgeBehavior(behavior), Navigator::EdgeBehavior(behavior));
        if (edgeBehavior == 3) {
            for (int e = Navigator::LeftEdge; e <= Navigator::BottomEdge; ++e)
                navigator.setEdgeWidget(Navigator::Edge(e), edge);
        }
        // The find functions take no finder, so the one under test is set for the four directions
        // alike.
        navigator.assignFinders(finder, finder, finder, finder);

        QWidget* from = grid->named.value(source.at(0));
        QWidget* found = nullptr;
        switch (direction) {
        case Navigator::Left:
            found = navigator.findLeftOf(from);
            break;
        case Navigator::Right:
            found = navigator.findRightOf(from);
            break;
        case Navigator::Up:
            found = navigator.findAbove(from);
            break;
        case Navigator::Down:
            found = navigator.findBelow(from);
            break;
        }
        // Also guards the next line, which dereferences the result. A direction that matches no
        // case leaves it null and fails here.
        QVERIFY(found);
        QCOMPARE(found->objectName(), expected);
    }
};

CORVANE_TEST_MAIN(TestNeighborFinder)
#include "tst_neighborfinder.moc"
