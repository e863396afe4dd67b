// The OTDR applet's event icons: which icon an event gets, icons set by
// theme name, by file and directly, and the signals that make the trace
// list redraw its icons.

#include "TestEnvironment.h"
#include "TestMain.h"

#include "tessary/lib/ui/widget/otdr/TraceEventIconProvider.h"

#include "corvane/lib/trace/EventTable.h"
#include "corvane/lib/trace/Trace.h"
#include "corvane/lib/trace/TraceEvent.h"
#include "corvane/lib/trace/TraceListModel.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>

using Corvane::TraceEvent;
using Tessary::TraceEventIconProvider;

// The data tables in iconByEvent_data() keep their cells as QVariant, so both enums need a
// metatype before addColumn() and QFETCH can use them. The macro specialises a template and has to
// stand at global scope, ahead of the first use.
Q_DECLARE_METATYPE(TraceEvent::Type)
Q_DECLARE_METATYPE(TraceEvent::Placement)

namespace {

// The order counts: startsWithTheThemeIcons() compares this list with the provider's names read as
// reflective, nonreflective, macrobend, start, end.
const QStringList DefaultNames = {QStringLiteral("otdr-event-reflective"), QStringLiteral("otdr-event-nonreflective"),
                                  QStringLiteral("otdr-event-macrobend"), QStringLiteral("otdr-event-startfiber"),
                                  QStringLiteral("otdr-event-endfiber")};

// A theme of its own in @p folder with the given icons, drawn as small PNGs.
bool writeTheme(const QString& folder, const QString& name, const QStringList& icons)
{
    // The subfolder has to match the Directories entry written to index.theme below, since icon
    // lookup goes by that entry. Creating it also creates the theme folder that index.theme is
    // opened in, so this comes first.
    const QString dir = folder + QLatin1Char('/') + name + QStringLiteral("/16x16/actions");
    if (!QDir().mkpath(dir))
        return false;
    QFile index(folder + QLatin1Char('/') + name + QStringLiteral("/index.theme"));
    if (!index.open(QIODevice::WriteOnly))
        return false;
    // The text may sit in the file's buffer until index is destroyed at the return, so a theme is
    // complete only once this function has returned.
    index.write("[Icon Theme]\nName=" + name.toUtf8()
                + "\nDirectories=16x16/actions\n\n[16x16/actions]\nSize=16\nType=Fixed\n");
    for (const QString& icon : icons) {
        // A new QImage has undefined pixels; the fill gives each icon a defined, opaque picture.
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(Qt::darkGreen);
        if (!image.save(dir + QLatin1Char('/') + icon + QStringLiteral(".png")))
            return false;
    }
    return true;
}

// QIcon has no comparison operator, so icons are told apart by cacheKey(), which copies of one
// icon share. Null icons are answered first because they have equal keys: without that, a null
// result would match a slot that is empty too. "unknown" means an icon that is in none of the
// provider's five slots.
QString nameOf(const TraceEventIconProvider& provider, const QIcon& icon)
{
    if (icon.isNull())
        return QStringLiteral("none");
    const QList<QPair<QIcon, const char*>> icons = {
        {provider.reflectiveIcon(), "reflective"},   {provider.nonreflectiveIcon(), "nonreflective"},
        {provider.macrobendIcon(), "macrobend"},     {provider.startOfFiberIcon(), "start"},
        {provider.endOfFiberIcon(), "end"},
    };
    for (const auto& entry : icons) {
        if (entry.first.cacheKey() == icon.cacheKey())
            return QLatin1String(entry.second);
    }
    return QStringLiteral("unknown");
}

} // namespace

// Runs the provider against three themes: "complete" with all five default icons, "partial"
// without the macrobend one, and the shipped "corvane". The theme is chosen before a provider is
// built, because the provider starts out with the icons of the current theme.
class TestTraceEventIconProvider : public QObject
{
    Q_OBJECT

private:
    QString m_themes;

private slots:
    // Runs once, ahead of all tests. Setting the search paths replaces the platform's default
    // ones, so themes are looked up in the test folder and the built tree instead of those.
    void initTestCase()
    {
        m_themes = Corvane::Test::Environment::instance()->root() + QStringLiteral("/themes");
        QVERIFY(writeTheme(m_themes, QStringLiteral("complete"), DefaultNames));
        // The copy detaches when the name is removed, so DefaultNames keeps its five entries and
        // "partial" gets four icons.
        QStringList partial = DefaultNames;
        partial.removeAll(QStringLiteral("otdr-event-macrobend"));
        QVERIFY(writeTheme(m_themes, QStringLiteral("partial"), partial));
        QIcon::setThemeSearchPaths({m_themes, Corvane::Test::Environment::builtTree()
                                                  + QStringLiteral("/usr/share/tessary/icons")});
    }

    // The theme name is application-wide state. Setting it again before each test, and each data
    // row, keeps a test that switched to "corvane" or "partial" from affecting the next one.
    void init() { QIcon::setThemeName(QStringLiteral("complete")); }

    void shippedThemeHasEveryIcon()
    {
        QIcon::setThemeName(QStringLiteral("corvane"));
        // "applets-otdr" is not one of the provider's defaults, so it is added to the list here.
        // The failure message gives the name of the icon that was not found.
        for (const QString& name : DefaultNames + QStringList{QStringLiteral("applets-otdr")})
            QVERIFY2(QIcon::hasThemeIcon(name), qPrintable(name));
        TraceEventIconProvider provider;
        QCOMPARE(provider.endOfFiberIconName(), QStringLiteral("otdr-event-endfiber"));
        // Finding a name in the theme does not show that its image can be loaded; asking for a
        // pixmap does.
        QVERIFY(!provider.endOfFiberIcon().pixmap(16, 16).isNull());
    }

    // The event table marks a qualified event with these two: drawn, and
    // told apart by colour (green pass, red fail).
    void shippedThemeHasThePassAndFailMarks_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("green");
        QTest::newRow("pass") << QStringLiteral("status-pass") << true;
        QTest::newRow("fail") << QStringLiteral("status-fail") << false;
    }

    void shippedThemeHasThePassAndFailMarks()
    {
        QFETCH(QString, name);
        QFETCH(bool, green);
        QIcon::setThemeName(QStringLiteral("corvane"));
        QVERIFY2(QIcon::hasThemeIcon(name), qPrintable(name));
        const QImage image = QIcon::fromTheme(name).pixmap(16, 16).toImage();
        QVERIFY(!image.isNull());
        // Off the white sign in the middle: the mark's own colour.
        const QColor colour = image.pixelColor(8, 2);
        // A see-through pixel would say nothing about the colour: transparent black has green 0
        // and red 0, so "green > red" is false and the "fail" row would pass without any mark
        // drawn.
        QVERIFY2(colour.alpha() > 200, qPrintable(colour.name(QColor::HexArgb)));
        // One comparison serves both rows: it must come out true for the pass mark and false for
        // the fail mark.
        QCOMPARE(colour.green() > colour.red(), green);
    }

    void startsWithTheThemeIcons()
    {
        TraceEventIconProvider provider;
        QCOMPARE(QStringList({provider.reflectiveIconName(), provider.nonreflectiveIconName(),
                              provider.macrobendIconName(), provider.startOfFiberIconName(),
                              provider.endOfFiberIconName()}),
                 DefaultNames);
        // Reads through the meta-object, so the property's registered name is tested as well; an
        // unknown property would give an empty string.
        QCOMPARE(provider.property("macrobendIconName").toString(), QStringLiteral("otdr-event-macrobend"));
        QVERIFY(!provider.macrobendIcon().isNull());
    }

    void missingThemeIconStaysNull()
    {
        QIcon::setThemeName(QStringLiteral("partial"));
        TraceEventIconProvider provider;
        QVERIFY(provider.macrobendIcon().isNull());
        // The name follows the icon that was found, not the one asked for: without an icon it is
        // empty.
        QVERIFY(provider.macrobendIconName().isEmpty());
        QVERIFY(!provider.reflectiveIcon().isNull());

        // A name that is neither a theme icon nor a file changes nothing.
        QSignalSpy changed(&provider, SIGNAL(macrobendIconChanged(QIcon)));
        QSignalSpy invalidated(&provider, SIGNAL(invalidated()));
        // The first call meets an empty slot and the second a filled one. The empty slot has to
        // stay null, and the filled one has to keep both its icon and its old name.
        provider.setMacrobendIcon(QStringLiteral("otdr-event-macrobend"));
        provider.setProperty("reflectiveIconName", QStringLiteral("no-such-icon"));
        QCOMPARE(changed.count(), 0);
        QCOMPARE(invalidated.count(), 0);
        QVERIFY(provider.macrobendIcon().isNull());
        QCOMPARE(provider.reflectiveIconName(), QStringLiteral("otdr-event-reflective"));
    }

    void iconFromFile()
    {
        const QString file = Corvane::Test::Environment::instance()->root() + QStringLiteral("/bend.png");
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(file));

        TraceEventIconProvider provider;
        QSignalSpy changed(&provider, SIGNAL(macrobendIconChanged(QIcon)));
        QSignalSpy invalidated(&provider, SIGNAL(invalidated()));
        QList<QByteArray> order;
        // The spies count signals but cannot show which of the two came first, so both lambdas
        // append to one list.
        connect(&provider, &TraceEventIconProvider::macrobendIconChanged, this, [&] { order << "changed"; });
        connect(&provider, &TraceEventIconProvider::invalidated, this, [&] { order << "invalidated"; });

        // The name property takes a file path too. An icon loaded that way has no theme name, so
        // the name reads back empty although the icon is set.
        provider.setProperty("macrobendIconName", file);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(invalidated.count(), 1);
        QCOMPARE(order, QList<QByteArray>({"changed", "invalidated"}));
        QVERIFY(provider.macrobendIconName().isEmpty());
        QCOMPARE(provider.macrobendIcon().pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::red));
        // The signal has to carry the very icon the getter returns, which the shared cache key
        // shows.
        QCOMPARE(changed.first().first().value<QIcon>().cacheKey(), provider.macrobendIcon().cacheKey());
    }

    // The rows fix the precedence: the ghost flag beats everything and gives no icon, then the end
    // or start placement decides, then the type. So a reflective ghost at the end gets "none",
    // while an invalid type at the end still gets "end". OutOfRange has no icon of its own and
    // falls through to the type. The anomalies travel as a plain int and become flags again in the
    // test.
    void iconByEvent_data()
    {
        QTest::addColumn<TraceEvent::Type>("type");
        QTest::addColumn<TraceEvent::Placement>("placement");
        QTest::addColumn<int>("anomalies");
        QTest::addColumn<QString>("icon");

        QTest::newRow("reflective") << TraceEvent::Reflective << TraceEvent::Internal << 0 << "reflective";
        QTest::newRow("nonreflective") << TraceEvent::Nonreflective << TraceEvent::Internal << 0 << "nonreflective";
        QTest::newRow("macrobend") << TraceEvent::Macrobend << TraceEvent::Internal << 0 << "macrobend";
        QTest::newRow("out of range") << TraceEvent::Reflective << TraceEvent::OutOfRange << 0 << "reflective";
        QTest::newRow("end wins over type") << TraceEvent::Nonreflective << TraceEvent::EndOfFiber << 0 << "end";
        QTest::newRow("start wins over type") << TraceEvent::Macrobend << TraceEvent::Initial << 0 << "start";
        QTest::newRow("ghost") << TraceEvent::Reflective << TraceEvent::Internal << int(TraceEvent::Ghost) << "none";
        QTest::newRow("ghost at the end") << TraceEvent::Reflective << TraceEvent::EndOfFiber
                                          << int(TraceEvent::Ghost | TraceEvent::Gainer) << "none";
        QTest::newRow("other anomalies") << TraceEvent::Nonreflective << TraceEvent::Internal
                                         << int(TraceEvent::Gainer | TraceEvent::Grouped | TraceEvent::Clipped)
                                         << "nonreflective";
        QTest::newRow("invalid type") << TraceEvent::InvalidType << TraceEvent::Internal << 0 << "none";
        QTest::newRow("invalid type at the end") << TraceEvent::InvalidType << TraceEvent::EndOfFiber << 0 << "end";
    }

    void iconByEvent()
    {
        QFETCH(TraceEvent::Type, type);
        QFETCH(TraceEvent::Placement, placement);
        QFETCH(int, anomalies);
        QFETCH(QString, icon);

        TraceEventIconProvider provider;
        const TraceEvent::Anomalies flags(anomalies);
        // Two causes times two flag values make four calls with one expected icon: neither
        // argument may influence the choice.
        for (int cause : {0, 3}) {
            for (bool flag : {false, true})
                QCOMPARE(nameOf(provider, provider.createIcon(type, placement, TraceEvent::Cause(cause), flags, flag)),
                         icon);
        }
        // icon() has to agree with createIcon(), but takes the anomalies before the placement.
        QCOMPARE(nameOf(provider, provider.icon(type, flags, placement, true)), icon);
    }

    void traceListRedrawsOnChange()
    {
        Corvane::TraceListModel traces;
        auto* trace = new Corvane::Trace(nullptr);
        auto* event = new TraceEvent;
        event->setType(TraceEvent::Nonreflective);
        event->setPlacement(TraceEvent::Internal);
        trace->eventTable()->insert(event);
        traces.append(trace);

        Tessary::TraceEventIconProviderFactory factory;
        // The model is passed as the parent and so deletes the provider; the test must not.
        auto* provider = qobject_cast<TraceEventIconProvider*>(factory.create(&traces));
        QVERIFY(provider);
        QCOMPARE(provider->parent(), &traces);
        traces.setEventIconProvider(provider);

        QModelIndex row;
        // An event sits two levels below its trace: trace, event table root, event. The table's
        // position among the trace's children is not assumed, so the loop searches for it and
        // stops at the first table that has a row.
        for (int i = 0; i < traces.rowCount(traces.index(0, 0)) && !row.isValid(); ++i) {
            const QModelIndex child = traces.index(i, 0, traces.index(0, 0));
            if (traces.isEventTableRoot(child) && traces.rowCount(child) > 0)
                row = traces.index(0, 0, child);
        }
        QVERIFY(row.isValid());
        QCOMPARE(traces.data(row, Qt::DecorationRole).value<QIcon>().cacheKey(),
                 provider->nonreflectiveIcon().cacheKey());

        // The spy is attached after the provider is installed, so only the icon change is counted.
        QSignalSpy changed(&traces, SIGNAL(dataChanged(QModelIndex, QModelIndex, QVector<int>)));
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(Qt::blue);
        const QIcon blue(QPixmap::fromImage(image));
        // The icon is set directly, without a name. The model must announce the change through
        // dataChanged and then hand out the new icon for the same row.
        provider->setNonreflectiveIcon(blue);
        QVERIFY(changed.count() > 0);
        QCOMPARE(traces.data(row, Qt::DecorationRole).value<QIcon>().cacheKey(), blue.cacheKey());
    }
};

// The test class is declared in a .cpp file, so its moc output has to be included below it.
CORVANE_TEST_MAIN(TestTraceEventIconProvider)
#include "tst_traceeventiconprovider.moc"
