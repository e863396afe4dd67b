// The time zone picker: the zone table filtered by country, and the tree
// pick dialog with the zone's comment that the time zone editor opens.

#include "UiHarness.h"
#include "UiTestMain.h"

#include "../applet/ZoneInfoFixture.h"

#include "corvane/lib/applet/system/CountryListModel.h"
#include "corvane/lib/applet/system/TimezoneListModel.h"
#include "tessary/plugins/systemapplet/TimezoneDialog.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QTreeView>

using Corvane::CountryListModel;
using Corvane::TimezoneListModel;
using Tessary::TimezoneDialog;
using Tessary::TimezoneEditor;
using Tessary::TimezoneProxyModel;
using Tessary::Test::UiHarness;

namespace {

// An icon theme in the test's root holding only the flag "flags-AR".
QString writeFlagTheme()
{
    // The returned directory is the search path, not the theme: Qt looks for a subdirectory named
    // like the theme, so "flags" here must match the setThemeName() call in
    // proxyFiltersByCountry(). An empty string means that the index could not be written.
    const QString dir = Corvane::Test::Environment::instance()->root() + QStringLiteral("/flagicons");
    QDir().mkpath(dir + QStringLiteral("/flags/16x16"));
    QFile index(dir + QStringLiteral("/flags/index.theme"));
    if (!index.open(QIODevice::WriteOnly))
        return QString();
    // The 16x16 directory is declared as Fixed at 16 pixels, so a 16-pixel request gets the
    // picture unscaled.
    index.write("[Icon Theme]\nName=flags\nDirectories=16x16\n\n[16x16]\nSize=16\nType=Fixed\n");
    index.close();
    QImage flag(16, 16, QImage::Format_RGB32);
    flag.fill(Qt::cyan);
    flag.save(dir + QStringLiteral("/flags/16x16/flags-AR.png"));
    return dir;
}

} // namespace

// Drives the zone picker through real models built from the system's zone tables. Every test gets
// a fresh harness window, while the country code mapper is static and lives from initTestCase() to
// cleanupTestCase().
class TestTimezoneDialog : public QObject
{
    Q_OBJECT

private:
    QScopedPointer<UiHarness> m_ui;

private slots:
    void initTestCase()
    {
        // Both tables are needed, one for the zones and one for the country names. A skip in
        // initTestCase() skips all the tests of the class.
        if (!ZoneInfoFixture::copyRealTable(QStringLiteral("zone.tab"))
            || !ZoneInfoFixture::copyRealTable(QStringLiteral("iso3166.tab")))
            QSKIP("the built tree has no time-zone tables (Debian package tzdata)");
        CountryListModel::setCountryCodeMapper(new Corvane::CountryCodeMapper);
    }

    void cleanupTestCase() { CountryListModel::deleteMapper(); }

    // The harness is rebuilt for each test, so a window or dialog left by one cannot show up in
    // the next one's check of top-level widgets.
    void init() { m_ui.reset(new UiHarness); }
    void cleanup() { m_ui.reset(); }

    void proxyFiltersByCountry()
    {
        TimezoneProxyModel proxy;
        // Attached before the filter is set, so that it also checks the row removals that the
        // filter causes.
        QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
        TimezoneListModel* zones = proxy.timezones();
        int argentine = 0;
        // Counts the expected rows in the unfiltered source, so the test holds no number that
        // depends on the installed tables.
        for (int row = 0; row < zones->rowCount(); ++row)
            argentine += zones->countryAt(row) == QLatin1String("AR");
        // With several matches and at least one other zone, a filter that passes everything or
        // only one row cannot succeed by chance.
        QVERIFY(argentine > 1);
        QVERIFY(zones->rowCount() > argentine);

        proxy.setFilterFixedString(QStringLiteral("AR"));
        QCOMPARE(proxy.rowCount(), argentine);
        for (int row = 0; row < proxy.rowCount(); ++row) {
            // The same cell gives the country code under TimeZoneRole and the readable name under
            // the display role.
            QCOMPARE(proxy.index(row, 2).data(TimezoneListModel::TimeZoneRole).toString(), QStringLiteral("AR"));
            QCOMPARE(proxy.index(row, 2).data().toString(), QStringLiteral("Argentina"));
        }

        // Column 1 shows the flag of the zone's country.
        const QStringList searchPaths = QIcon::themeSearchPaths();
        const QString theme = QIcon::themeName();
        // Search paths and theme name are global to the process. They are put back before the
        // comparisons, because a failing QCOMPARE returns at once and would leave the test theme
        // set.
        QIcon::setThemeSearchPaths({writeFlagTheme()});
        QIcon::setThemeName(QStringLiteral("flags"));
        // A theme icon looks itself up again under another theme: read it first.
        const QIcon flag = proxy.index(0, 1).data(Qt::DecorationRole).value<QIcon>();
        const QString flagName = flag.name();
        // Row 0 of the filtered proxy is some other row of the source, hence mapToSource() before
        // asking the source's vertical header for the same flag.
        const QString sourceFlagName = zones->headerData(proxy.mapToSource(proxy.index(0, 1)).row(), Qt::Vertical,
                                                         Qt::DecorationRole).value<QIcon>().name();
        const QImage pixels = flag.pixmap(16, 16).toImage();
        QIcon::setThemeSearchPaths(searchPaths);
        QIcon::setThemeName(theme);
        QCOMPARE(flagName, QStringLiteral("flags-AR"));
        QCOMPARE(sourceFlagName, QStringLiteral("flags-AR"));
        // The name alone would also match an icon with no picture; the cyan pixel shows that the
        // image was really loaded from the theme.
        QCOMPARE(pixels.pixelColor(8, 8), QColor(Qt::cyan));
        QVERIFY(!proxy.index(0, 3).data(Qt::DecorationRole).isValid());
    }

    void editorPicksAZone()
    {
        TimezoneListModel zones;
        zones.setTimezones(Corvane::TimezoneListBuilder().zones());
        // The model's names have a space where the tz database identifier has an underscore.
        const QModelIndex start = zones.indexOf(QStringLiteral("America/Argentina/Buenos Aires"));
        const QModelIndex wanted = zones.indexOf(QStringLiteral("America/Argentina/Cordoba"));
        QVERIFY(start.isValid() && wanted.isValid());

        // The owner view stays hidden: the image shows the dialog alone.
        QTreeView owner(m_ui->window());
        owner.setModel(&zones);
        owner.setCurrentIndex(start);
        TimezoneEditor editor(&owner);
        QSignalSpy committed(&editor, SIGNAL(currentCommitted(QModelIndex)));

        // Findings are stored here and mostly checked after the dialog has closed: a failing check
        // inside the lambda leaves only the lambda, before the key press that ends the dialog.
        QString title;
        QStringList hidden;
        QString startComment;
        QString movedComment;
        QRect viewArea;
        QRect commentArea;
        bool widestFit = false;
        QImage image;
        // The first function opens the dialog and blocks; the second works on it while it is open.
        m_ui->runNested([&] { editor.open(); return 0; }, [&] {
            auto* dialog = qobject_cast<TimezoneDialog*>(editor.dialog());
            QVERIFY(dialog);
            title = dialog->title();
            QTreeView* tree = dialog->view();
            for (int c = 0; c < zones.columnCount(); ++c) {
                if (tree->isColumnHidden(c))
                    hidden.append(zones.headerData(c, Qt::Horizontal).toString());
            }
            QVERIFY(!tree->header()->sectionsMovable());
            QVERIFY(!tree->rootIsDecorated());
            startComment = dialog->commentLabel()->text();
            // The label is read right after the move, so it must follow the current row directly,
            // without waiting for the event loop.
            tree->setCurrentIndex(wanted);
            movedComment = dialog->commentLabel()->text();
            // Both areas are mapped to the harness window, since positions relative to different
            // parents could not be compared.
            viewArea = QRect(tree->mapTo(m_ui->window(), QPoint()), tree->size());
            // The longest names of the whole list, not only the rows in view.
            const QAbstractItemView* items = tree;
            // The base class pointer is needed because QTreeView declares sizeHintForColumn()
            // protected. The header length check rules out sideways scrolling.
            widestFit = tree->columnWidth(2) >= items->sizeHintForColumn(2)
                && tree->columnWidth(3) >= items->sizeHintForColumn(3)
                && tree->header()->length() <= tree->viewport()->width();
            commentArea = QRect(dialog->commentLabel()->mapTo(m_ui->window(), QPoint()),
                                dialog->commentLabel()->size());
            image = Corvane::Test::renderImage(m_ui->window(), QStringLiteral("timezone-dialog"));
            // F1 accepts the current row; noCurrentZoneNoComment() uses F2, which leaves without a
            // commit.
            m_ui->press(Qt::Key_F1);
        });
        QVERIFY(!m_ui->watchdogFired());
        // Nothing of the dialog stays on screen: the lent view is hidden
        // again and no window but the harness's is shown.
        QVERIFY(!editor.view()->isVisible());
        for (QWidget* top : QApplication::topLevelWidgets())
            QVERIFY2(top == m_ui->window() || !top->isVisible(), top->metaObject()->className());
        const QImage closed = Corvane::Test::renderImage(m_ui->window(), QStringLiteral("timezone-dialog-closed"));
        QVERIFY(!closed.isNull());
        QCOMPARE(title, QStringLiteral("Timezone"));
        QCOMPARE(hidden, (QStringList{"Timezone", "Region", "Comment"}));
        // This text comes from the copied zone table, so a table with another wording for this
        // zone changes the expected value.
        QCOMPARE(startComment, QStringLiteral("Buenos Aires (BA, CF)"));
        QCOMPARE(movedComment, zones.index(wanted.row(), 4).data().toString());
        QVERIFY(!movedComment.isEmpty());
        // QRect::bottom() is the last row inside the rectangle, so a label directly under the view
        // has a top of bottom() + 1.
        QVERIFY(commentArea.top() >= viewArea.bottom());
        QVERIFY(widestFit);
        QVERIFY(!image.isNull());
        // One commit for one key press, and the choice has been carried back to the owner view.
        QCOMPARE(committed.count(), 1);
        QCOMPARE(owner.currentIndex().row(), wanted.row());
    }

    void noCurrentZoneNoComment()
    {
        TimezoneListModel zones;
        zones.setTimezones(Corvane::TimezoneListBuilder().zones());
        // Built on a bare model instead of a view, the editor has no current index to start from.
        TimezoneEditor editor(m_ui->window(), &zones);
        QSignalSpy committed(&editor, SIGNAL(currentCommitted(QModelIndex)));
        // The marker text shows that the label was really read: had the lambda not run, the
        // comparison with an empty string would fail.
        QString comment = QStringLiteral("unset");
        QString title;
        m_ui->runNested([&] { editor.open(); return 0; }, [&] {
            auto* dialog = qobject_cast<TimezoneDialog*>(editor.dialog());
            QVERIFY(dialog);
            title = dialog->title();
            comment = dialog->commentLabel()->text();
            m_ui->press(Qt::Key_F2);
        });
        QVERIFY(!m_ui->watchdogFired());
        QCOMPARE(title, QStringLiteral("Timezone"));
        QCOMPARE(comment, QString());
        QCOMPARE(committed.count(), 0);
    }
};

TESSARY_UI_TEST_MAIN(TestTimezoneDialog)

#include "tst_timezonedialog.moc"
