// The order of the file browsers: names compared as read (digit runs by
// their value, letters without regard to case), and the tree model that
// shows a file system model's folders first, in that order, without the
// files its name filters leave out, on a real folder.

#include "TestFiles.h"
#include "TestMain.h"

#include "tessary/lib/ui/dialog/filedialog/FileSystemModel.h"
#include "tessary/lib/ui/dialog/filedialog/FileTreeModel.h"

#include <QTemporaryDir>

#include <algorithm>

using Corvane::Test::writeFile;
using Tessary::compareFileNames;

namespace {

int sign(int value)
{
    return value < 0 ? -1 : value > 0 ? 1 : 0;
}

// The names shown under @p parent, row by row.
QStringList shownNames(const QAbstractItemModel& model, const QModelIndex& parent)
{
    QStringList names;
    for (int row = 0; row < model.rowCount(parent); ++row)
        names.append(model.index(row, 0, parent).data().toString());
    return names;
}

} // namespace

class TestFileTreeModel : public QObject
{
    Q_OBJECT

private slots:
    void compareNames_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("order");
        const QString digits29 = QStringLiteral("12345678901234567890123456789");
        QTest::newRow("same") << "trace.sor" << "trace.sor" << 0;
        QTest::newRow("empty") << "" << "" << 0;
        QTest::newRow("empty first") << "" << "a" << -1;
        QTest::newRow("pulse widths 100 1000") << "100ns" << "1000ns" << -1;
        QTest::newRow("pulse widths 1000 10000") << "1000ns" << "10000ns" << -1;
        QTest::newRow("pulse widths 20 100") << "20ns" << "100ns" << -1;
        QTest::newRow("number inside") << "fibre-2.sor" << "fibre-10.sor" << -1;
        QTest::newRow("several runs") << "a1b2" << "a1b10" << -1;
        QTest::newRow("first run decides") << "a10b1" << "a9b2" << 1;
        QTest::newRow("version") << "v1.10" << "v1.9" << 1;
        QTest::newRow("run against its prefix") << "trace" << "trace1" << -1;
        QTest::newRow("longer after equal run") << "trace1" << "trace1a" << -1;
        QTest::newRow("leading zeros by value") << "x010" << "x9" << 1;
        QTest::newRow("leading zeros, then the rest") << "a007b" << "a7c" << -1;
        QTest::newRow("leading zeros, rest the other way") << "a007c" << "a7b" << 1;
        QTest::newRow("equal value, more zeros first") << "a007" << "a7" << -1;
        QTest::newRow("zero runs") << "n000" << "n0" << 1;
        QTest::newRow("zero against one") << "n000" << "n1" << -1;
        QTest::newRow("case ignored") << "a.sor" << "B.sor" << -1;
        QTest::newRow("case ignored the other way") << "B.sor" << "c.sor" << -1;
        QTest::newRow("only case differs") << "Trace.sor" << "trace.sor" << -1;
        QTest::newRow("only case differs, later") << "traceA" << "tracea" << -1;
        QTest::newRow("case beside a number") << "Fibre10" << "fibre9" << 1;
        QTest::newRow("accented case") << QString::fromUtf8("\xc3\x89tape2") << QString::fromUtf8("\xc3\xa9tape10")
                                       << -1;
        QTest::newRow("digit before letter") << "1a" << "a1" << -1;
        QTest::newRow("dash before digit") << "a-1" << "a1" << -1;
        QTest::newRow("underscore after digit") << "a1" << "a_1" << -1;
        QTest::newRow("long runs, one digit apart") << "r" + digits29 << "r" + digits29.left(27) + "90" << -1;
        const QString nines(20, QLatin1Char('9'));
        const QString zeros(20, QLatin1Char('0'));
        QTest::newRow("long runs, one longer") << "r" + nines << "r1" + zeros << -1;
        QTest::newRow("long run with zeros") << "r" + QString(40, QLatin1Char('0')) + "2" << "r" + digits29 << -1;
        QTest::newRow("long run against a short one") << "r" + digits29 + "x" << "r7x" << 1;
    }

    // Each case both ways: the order is antisymmetric, and names that read
    // the same are still told apart.
    void compareNames()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, order);
        QCOMPARE(sign(compareFileNames(a, b)), order);
        QCOMPARE(sign(compareFileNames(b, a)), -order);
    }

    // A whole listing sorted by it, from a shuffled start.
    void sortsAListing()
    {
        const QStringList expected{"1ns",         "5ns",         "20ns",         "100ns",       "1000ns",
                                   "10000ns",     "20000ns",     "a.sor",        "B.sor",       "fibre-2.sor",
                                   "Fibre-3.sor", "fibre-3.sor", "fibre-10.sor", "fibre-010a.sor"};
        QStringList names = expected;
        std::reverse(names.begin(), names.end());
        std::swap(names[2], names[9]);
        std::sort(names.begin(), names.end(),
                  [](const QString& a, const QString& b) { return compareFileNames(a, b) < 0; });
        QCOMPARE(names, expected);
    }

    // The tree's rows: folders first, then files, each by their names as
    // read; files left out by the name filters are not shown, and a file
    // written later or a change of the filters shows in place.
    // (QAbstractItemModelTester would walk the whole file system: the model
    // reaches up to "/", and the tester reads every folder it can fetch.)
    void treeOrder()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString top = dir.path();
        for (const char* folder : {"100ns", "1000ns", "10000ns", "20ns", "Beta"})
            QVERIFY(QDir(top).mkdir(QLatin1String(folder)));
        for (const char* file : {"fibre-10.sor", "fibre-2.sor", "notes.txt", "a.sor"})
            QVERIFY(writeFile(top + QLatin1Char('/') + QLatin1String(file)));

        Tessary::FileSystemModel files;
        files.setEntryNameFilters({QStringLiteral("*.sor")});
        files.setRootPath(top);
        Tessary::FileTreeModel tree(&files);
        // Held across the model's changes: a plain index would point into a
        // mapping the proxy has since dropped.
        const QPersistentModelIndex shown = tree.mapFromSource(files.index(top));
        QVERIFY(shown.isValid());
        const QStringList folders{"20ns", "100ns", "1000ns", "10000ns", "Beta"};
        const QStringList sors{"a.sor", "fibre-2.sor", "fibre-10.sor"};
        QTRY_COMPARE(shownNames(tree, shown), folders + sors);

        QVERIFY(writeFile(top + QStringLiteral("/fibre-3.sor")));
        const QStringList moreSors{"a.sor", "fibre-2.sor", "fibre-3.sor", "fibre-10.sor"};
        QTRY_COMPARE(shownNames(tree, shown), folders + moreSors);
        QVERIFY(QDir(top).mkdir(QStringLiteral("500ns")));
        const QStringList moreFolders{"20ns", "100ns", "500ns", "1000ns", "10000ns", "Beta"};
        QTRY_COMPARE(shownNames(tree, shown), moreFolders + moreSors);

        files.setEntryNameFilters({});
        QCOMPARE(shownNames(tree, shown).mid(6), (QStringList{"a.sor", "fibre-2.sor", "fibre-3.sor", "fibre-10.sor",
                                                              "notes.txt"}));
        files.setEntryNameFilters({QStringLiteral("*.txt")});
        QCOMPARE(shownNames(tree, shown).mid(6), QStringList{"notes.txt"});
    }
};

CORVANE_TEST_MAIN(TestFileTreeModel)
#include "tst_filetreemodel.moc"
