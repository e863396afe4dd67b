/*
 * Checks that AppletSorter arranges applets by a list of names without losing or doubling one, and
 * that it behaves as a value. A table of rows feeds one data-driven test, which builds a small
 * applet for each installed name, sorts the list and compares the names by position. A second test
 * covers the empty default, copying and replacing the order.
 */
#include "corvane/lib/applet/AbstractApplet.h"
#include "corvane/lib/application/AppletSorter.h"

#include "TestMain.h"

using Corvane::AbstractApplet;
using Corvane::AppletSorter;

namespace {

class NamedApplet : public AbstractApplet
{
public:
    explicit NamedApplet(const QString& fileName, const QString& name)
        : AbstractApplet(settingsNamed(fileName, name))
    {
    }

protected:
    void setup() override {}
    void teardown() override {}

private:
    // The name reaches the applet only through the settings handed to the base class, so they must
    // be filled before the base is constructed; a static function can do that while no object
    // exists yet.
    static Corvane::Settings settingsNamed(const QString& fileName, const QString& name)
    {
        Corvane::Settings settings(fileName);
        settings.setValue(QStringLiteral("name"), name);
        return settings;
    }
};

} // namespace

// The applet order: applets by the position of their name in the order
// list, unlisted ones after all listed ones.
class TestAppletSorter : public QObject
{
    Q_OBJECT

private slots:
    void sort_data()
    {
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QStringList>("sorted"); // "*" stands for any unlisted name

        QTest::newRow("otdr, then system; vfl unlisted")
            << QStringList{"otdr", "system"} << QStringList{"system", "otdr", "vfl"}
            << QStringList{"otdr", "system", "vfl"};
        QTest::newRow("names compare exactly")
            << QStringList{"OTDR", "system"} << QStringList{"otdr", "system"} << QStringList{"system", "otdr"};
        QTest::newRow("empty order keeps every applet")
            << QStringList() << QStringList{"a", "b", "c"} << QStringList{"*", "*", "*"};
        QTest::newRow("unlisted applets come last")
            << QStringList{"c"} << QStringList{"a", "b", "c"} << QStringList{"c", "*", "*"};
        QTest::newRow("listed names that are not installed are skipped")
            << QStringList{"x", "b", "y", "a"} << QStringList{"a", "b"} << QStringList{"b", "a"};
        QTest::newRow("nothing installed") << QStringList{"a"} << QStringList() << QStringList();
    }

    void sort()
    {
        QFETCH(QStringList, order);
        QFETCH(QStringList, installed);
        QFETCH(QStringList, sorted);

        QList<AbstractApplet*> applets;
        for (int i = 0; i < installed.size(); ++i)
            applets.append(new NamedApplet(QStringLiteral("applet%1.settings").arg(i), installed.at(i)));

        const AppletSorter sorter(order);
        const QList<AbstractApplet*> result = sorter.sort(applets);
        // The size is compared first because the last loop indexes result by the positions of
        // sorted.
        QCOMPARE(result.size(), applets.size());
        QStringList names;
        for (AbstractApplet* applet : result) {
            QVERIFY(applets.contains(applet));
            names.append(applet->name());
        }
        names.sort();
        QStringList expectedSet = installed;
        expectedSet.sort();
        QCOMPARE(names, expectedSet); // the same applets, none lost or doubled
        // With the order c and a, b, c installed, position 0 must be c, while positions 1 and 2
        // accept a and b either way round, since neither is in the order.
        for (int i = 0; i < sorted.size(); ++i) {
            if (sorted.at(i) != QLatin1String("*"))
                QCOMPARE(result.at(i)->name(), sorted.at(i));
            else
                QVERIFY(!order.contains(result.at(i)->name()));
        }
        qDeleteAll(applets);
    }

    void valueType()
    {
        AppletSorter empty;
        QVERIFY(empty.appletOrder().isEmpty());
        AppletSorter first(QStringList{"a", "b"});
        AppletSorter copy(first);
        // Changing first after the copy was taken shows that the two share no visible state: copy
        // still reports a, b while first reports c.
        first.setAppletOrder(QStringList{"c"});
        QCOMPARE(copy.appletOrder(), (QStringList{"a", "b"}));
        QCOMPARE(first.appletOrder(), QStringList{"c"});
    }
};

CORVANE_TEST_MAIN(TestAppletSorter)
#include "tst_appletsorter.moc"
