// The soft-key menu bar: pages and paging buttons by scroll mode, following
// table changes, the frame stack, keys, geometry and how a button paints.

#include "UiTestMain.h"

#include "corvane/lib/ui/ActionTable.h"
#include "corvane/lib/ui/widget/menubar/MenuBar.h"
#include "corvane/lib/ui/widget/menubar/MenuBarButton.h"

#include <QAction>
#include <QLayout>
#include <QPainter>
#include <QRegularExpression>

using Corvane::ActionTable;
using Corvane::MenuBar;
using Corvane::MenuBarButton;

namespace {

// The buttons as the user reads them: each command, "–" for an empty button.
QString buttonTexts(const MenuBar& bar)
{
    QStringList texts;
    for (int i = 0; i < bar.numberOfButtons(); ++i) {
        const MenuBarButton* button = bar.button(i);
        // A null action marks an empty button. The paging buttons appear as "Prev" and "More" in
        // the expected texts, so they carry an action too.
        texts << (button->action() ? button->command() : QStringLiteral("–"));
    }
    return texts.join(QLatin1Char(' '));
}

// Numbers run from 1, so prefix "a" and count 3 give a1 a2 a3. Missing columns are added up to and
// including the one asked for, and those before it stay empty unless they were filled earlier.
void fillColumn(ActionTable& table, int column, const QString& prefix, int count)
{
    while (table.columnCount() <= column)
        table.appendColumn();
    for (int i = 1; i <= count; ++i)
        table.append(column, prefix + QString::number(i));
}

// A bar as on the instrument: six buttons beside a 640x480 screen.
struct Bar
{
    // The size is fixed here because the tests compare button positions and colours in rendered
    // images. The filled background gives those images a plain ground behind the keys.
    explicit Bar(MenuBar::ScrollMode mode)
        : bar(6, mode)
    {
        bar.resize(110, 370);
        bar.setAutoFillBackground(true);
        bar.setDisplayMode(MenuBar::IconAndText);
    }
    MenuBar bar;
};

bool hasColour(const QImage& image, const QRect& rect, bool (*match)(QRgb))
{
    // bottom() and right() are the last row and column inside a QRect, so the loops need <= to
    // cover it all. The search ends at the first match.
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            if (match(image.pixel(x, y)))
                return true;
        }
    }
    return false;
}

// The limits leave out the pale pixels at the edge of smoothed text: half red on white is about
// (255, 128, 128), and its green and blue are too high.
bool isRed(QRgb p)
{
    return qRed(p) > 180 && qGreen(p) < 90 && qBlue(p) < 90;
}

// All three channels must be low. Mid grey, at 128 each, does not count, and neither does strong
// red.
bool isDark(QRgb p)
{
    return qRed(p) < 90 && qGreen(p) < 90 && qBlue(p) < 90;
}

// The height of the first run of rows with dark ink in @p key: the first
// line of its label.
int firstLineHeight(const QImage& image, const QRect& key)
{
    // -1 means no dark row has been met. With ink in rows 10 to 21 and a clear row 22, the result
    // is 22 - 10 = 12.
    int top = -1;
    for (int y = key.top(); y <= key.bottom(); ++y) {
        const bool dark = hasColour(image, QRect(key.left(), y, key.width(), 1), isDark);
        if (dark && top < 0)
            top = y;
        else if (!dark && top >= 0)
            return y - top;
    }
    // Reached when the key has no dark ink, which gives 0, or when the ink runs down to the last
    // row, which is then counted in.
    return top < 0 ? 0 : key.bottom() + 1 - top;
}

bool isBlue(QRgb p)
{
    return qBlue(p) > 200 && qRed(p) < 40 && qGreen(p) < 40;
}

// One solid colour, so any part of the icon that gets painted is recognised by isBlue(), whatever
// the style draws around it.
QIcon blueIcon()
{
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::blue);
    return QIcon(pixmap);
}

} // namespace

class TestMenuBar : public QObject
{
    Q_OBJECT

private slots:
    void layouts_data()
    {
        // Each string is one page of six buttons. Mode 0 pages with "More" alone, mode 1 with
        // "Prev" alone, mode 2 shows each just where there is a page to go to, and mode 3 has both
        // on every page.
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("actions");
        QTest::addColumn<QStringList>("pages");
        // Six actions fill the six buttons exactly, so no paging button is needed. A seventh
        // action costs one place on every page.
        QTest::newRow("mode 0, 6") << 0 << 6 << QStringList{"a1 a2 a3 a4 a5 a6"};
        QTest::newRow("mode 0, 7") << 0 << 7 << QStringList{"a1 a2 a3 a4 a5 More", "a6 a7 – – – More"};
        QTest::newRow("mode 1, 7") << 1 << 7 << QStringList{"Prev a1 a2 a3 a4 a5", "Prev a6 a7 – – –"};
        QTest::newRow("mode 2, 7") << 2 << 7 << QStringList{"a1 a2 a3 a4 a5 More", "Prev a6 a7 – – –"};
        // Page sizes differ in mode 2: five actions beside "More", four between both paging
        // buttons, and then one left for the last page, 5 + 4 + 1 = 10.
        QTest::newRow("mode 2, 10") << 2 << 10
                                    << QStringList{"a1 a2 a3 a4 a5 More", "Prev a6 a7 a8 a9 More", "Prev a10 – – – –"};
        QTest::newRow("mode 3, 7") << 3 << 7 << QStringList{"Prev a1 a2 a3 a4 More", "Prev a5 a6 a7 – More"};
    }

    void layouts()
    {
        QFETCH(int, mode);
        QFETCH(int, actions);
        QFETCH(QStringList, pages);
        // The braces matter: with round brackets this line would declare a function named b that
        // takes a parameter called mode.
        Bar b{MenuBar::ScrollMode(mode)};
        ActionTable table;
        fillColumn(table, 0, QStringLiteral("a"), actions);
        b.bar.setItems(&table);
        for (int page = 0; page < pages.size(); ++page) {
            b.bar.scrollToPage(page);
            QCOMPARE(b.bar.currentPage(), page);
            QCOMPARE(buttonTexts(b.bar), pages.at(page));
            Corvane::Test::renderImage(&b.bar, QStringLiteral("mode%1-%2-actions-page%3").arg(mode).arg(actions).arg(page));
        }
        // Page numbers count from 0, so pages.size() is one past the end. Asking for it leaves the
        // last page shown.
        b.bar.scrollToPage(pages.size());
        QCOMPARE(b.bar.currentPage(), pages.size() - 1);
    }

    void pagingButtons()
    {
        // Seven actions make two pages in both modes used below. Each block has a bar of its own,
        // so it starts on page 0.
        ActionTable table;
        fillColumn(table, 0, QStringLiteral("a"), 7);
        {
            // "More" on the last page of mode 0 wraps to page 0, by key.
            Bar b(MenuBar::ForwardOnly);
            b.bar.setItems(&table);
            // Control with digit n presses button n - 1, so this is the same button as click(5)
            // below.
            QTest::keyClick(&b.bar, Qt::Key_6, Qt::ControlModifier);
            QCOMPARE(b.bar.currentPage(), 1);
            b.bar.click(5);
            QCOMPARE(b.bar.currentPage(), 0);
            // Going forward wraps round from the last page, but going back from page 0 stays
            // there.
            b.bar.scrollBackward();
            QCOMPARE(b.bar.currentPage(), 0);
        }
        {
            // No "Prev" on page 0 of mode 2, and no scrolling back from it.
            Bar b(MenuBar::BothWays);
            b.bar.setItems(&table);
            b.bar.scrollBackward();
            QCOMPARE(b.bar.currentPage(), 0);
            b.bar.scrollForward();
            // The second call finds no further page: mode 2 stops at the last one where mode 0
            // would wrap.
            b.bar.scrollForward();
            QCOMPARE(b.bar.currentPage(), 1);
            b.bar.click(0);
            QCOMPARE(b.bar.currentPage(), 0);
        }
    }

    void columnsNeverSharePages()
    {
        Bar b(MenuBar::ForwardOnly);
        ActionTable table;
        // Beside "More" a page holds five actions, so column 0 takes one page and column 1 takes
        // two, 5 + 3. The two places left on page 0 stay empty and are not filled with b1 and b2.
        fillColumn(table, 0, QStringLiteral("a"), 3);
        fillColumn(table, 1, QStringLiteral("b"), 8);
        b.bar.setItems(&table);
        QStringList shown;
        for (int page = 0; page < 3; ++page) {
            b.bar.scrollToPage(page);
            shown << buttonTexts(b.bar);
        }
        QCOMPARE(shown, QStringList({"a1 a2 a3 – – More", "b1 b2 b3 b4 b5 More", "b6 b7 b8 – – More"}));
        Corvane::Test::renderImage(&b.bar, QStringLiteral("columns-3-8-page2"));

        ActionTable emptyFirst;
        emptyFirst.appendColumn();
        fillColumn(emptyFirst, 1, QStringLiteral("b"), 2);
        // An empty column still takes a page while there is another column to page to. The bar was
        // on page 2, so this also shows that setItems() goes back to page 0.
        b.bar.setItems(&emptyFirst);
        QCOMPARE(buttonTexts(b.bar), QStringLiteral("– – – – – More"));
    }

    void shownPageFollowsTableChanges()
    {
        Bar b(MenuBar::ForwardOnly);
        ActionTable table;
        fillColumn(table, 0, QStringLiteral("a"), 6);
        fillColumn(table, 1, QStringLiteral("b"), 3);
        b.bar.setItems(&table);
        // The second column makes "More" necessary, so the six actions of column 0 need two pages
        // and column 1 starts at page 2.
        b.bar.scrollToPage(2);
        QCOMPARE(buttonTexts(b.bar), QStringLiteral("b1 b2 b3 – – More"));

        // Row comes first here and column second, unlike append(), which starts with the column.
        // Removing a2 leaves five actions on one page, so column 1 moves from page 2 to page 1 and
        // the same buttons stay shown.
        QVERIFY(table.remove(1, 0));
        QCOMPARE(b.bar.currentPage(), 1);
        QCOMPARE(buttonTexts(b.bar), QStringLiteral("b1 b2 b3 – – More"));

        table.replace(1, 1, QStringLiteral("B2"), nullptr, nullptr);
        QCOMPARE(buttonTexts(b.bar), QStringLiteral("b1 B2 b3 – – More"));

        // Growing column 0 back to two pages keeps column 1 shown.
        table.append(0, QStringLiteral("a7"));
        QCOMPARE(b.bar.currentPage(), 2);
        QCOMPARE(buttonTexts(b.bar), QStringLiteral("b1 B2 b3 – – More"));

        // The shown column removed: column 0 alone fits one page.
        table.removeColumn(1);
        QCOMPARE(b.bar.currentPage(), 0);
        QCOMPARE(buttonTexts(b.bar), QStringLiteral("a1 a3 a4 a5 a6 a7"));
        table.clear();
        QCOMPARE(buttonTexts(b.bar), QStringLiteral("– – – – – –"));
    }

    void stackKeepsTheCoveredPage()
    {
        Bar b(MenuBar::ForwardOnly);
        ActionTable screen;
        fillColumn(screen, 0, QStringLiteral("a"), 7);
        ActionTable dialog;
        fillColumn(dialog, 0, QStringLiteral("d"), 2);
        b.bar.setItems(&screen);
        b.bar.scrollForward();
        b.bar.pushItems(&dialog);
        QCOMPARE(b.bar.items(), &dialog);
        QCOMPARE(buttonTexts(b.bar), QStringLiteral("d1 d2 – – – –"));

        // A covered table that changes leaves the buttons alone.
        screen.insert(0, 0, QStringLiteral("a0"));
        QCOMPARE(buttonTexts(b.bar), QStringLiteral("d1 d2 – – – –"));

        b.bar.popItems();
        QCOMPARE(b.bar.items(), &screen);
        QCOMPARE(b.bar.currentPage(), 1);
        QCOMPARE(buttonTexts(b.bar), QStringLiteral("a5 a6 a7 – – More"));

        // Pushing null empties the buttons, yet items() still answers the table of the screen.
        b.bar.pushItems(nullptr);
        QCOMPARE(buttonTexts(b.bar), QStringLiteral("– – – – – –"));
        QCOMPARE(b.bar.items(), &screen);
        b.bar.setItems(nullptr);
        QVERIFY(!b.bar.items());
        QCOMPARE(b.bar.currentPage(), 0);

        ActionTable noColumns;
        b.bar.setItems(&noColumns);
        QCOMPARE(buttonTexts(b.bar), QStringLiteral("– – – – – –"));
        // A single empty column needs no paging, so there is no "More" here, unlike the empty
        // column that has a second one after it.
        ActionTable oneEmptyColumn;
        oneEmptyColumn.appendColumn();
        b.bar.setItems(&oneEmptyColumn);
        QCOMPARE(buttonTexts(b.bar), QStringLiteral("– – – – – –"));
    }

    void destroyedTableLeavesEmptyButtons()
    {
        Bar b(MenuBar::ForwardOnly);
        ActionTable screen;
        fillColumn(screen, 0, QStringLiteral("a"), 3);
        auto* dialog = new ActionTable;
        fillColumn(*dialog, 0, QStringLiteral("d"), 8);
        b.bar.setItems(&screen);
        b.bar.pushItems(dialog);
        // The frame stays on the stack without its table: items() is null and the buttons are
        // empty until popItems() brings the screen back. Scrolling and clicking in between must do
        // no harm.
        delete dialog;
        QCOMPARE(buttonTexts(b.bar), QStringLiteral("– – – – – –"));
        QVERIFY(!b.bar.items());
        b.bar.scrollForward();
        b.bar.click(0);
        b.bar.popItems();
        QCOMPARE(buttonTexts(b.bar), QStringLiteral("a1 a2 a3 – – –"));

        // Destroyed while covered: the frame comes back empty.
        auto* covered = new ActionTable;
        fillColumn(*covered, 0, QStringLiteral("c"), 2);
        b.bar.setItems(covered);
        b.bar.pushItems(&screen);
        delete covered;
        QCOMPARE(buttonTexts(b.bar), QStringLiteral("a1 a2 a3 – – –"));
        b.bar.popItems();
        QCOMPARE(buttonTexts(b.bar), QStringLiteral("– – – – – –"));
    }

    void destroyedActionInTwoShownCells()
    {
        Bar b(MenuBar::ForwardOnly);
        ActionTable table;
        fillColumn(table, 0, QStringLiteral("a"), 2);
        // The action has no parent, so the test owns it and can delete it while two cells still
        // refer to it.
        auto* twice = new QAction(QStringLiteral("twice"), nullptr);
        table.insert(1, 0, twice);
        table.insert(2, 0, twice);
        b.bar.setItems(&table);
        QCOMPARE(buttonTexts(b.bar), QStringLiteral("a1 twice twice a2 – –"));
        // Both cells must go and a2 must move up behind a1. The rows are neighbours, so removing
        // one shifts the other while the table is still being changed.
        delete twice;
        QCOMPARE(buttonTexts(b.bar), QStringLiteral("a1 a2 – – – –"));
        QCOMPARE(table.size(), 2);
    }

    void buttonsShareTheContentsHeight()
    {
        MenuBar bar(6, MenuBar::ForwardOnly);
        bar.resize(110, 370);
        bar.show();
        QCOMPARE(bar.contentsRect().height(), 370);
        // Layouts normally wait for the event loop. activate() sets the button geometry now,
        // before the heights are read.
        bar.layout()->activate();
        for (int i = 0; i < 6; ++i) {
            // 370 / 6 is 61 with 4 pixels over. Every button gets 61, so all keys are equally high
            // and the rest is not shared out.
            QCOMPARE(bar.button(i)->height(), 61);
            QCOMPARE(bar.button(i)->objectName(), QStringLiteral("softkey%1").arg(i));
            // Without focus of their own the buttons cannot take it from another widget when they
            // are pressed.
            QCOMPARE(bar.button(i)->focusPolicy(), Qt::NoFocus);
        }
    }

    void controlDigitsClickEnabledButtons()
    {
        Bar b(MenuBar::ForwardOnly);
        ActionTable table;
        fillColumn(table, 0, QStringLiteral("a"), 4);
        QAction* third = table.at(2, 0);
        // The status tip of an action is the value its button shows below the command.
        third->setStatusTip(QStringLiteral("1550 nm"));
        table.at(1, 0)->setStatusTip(QStringLiteral("30 s"));
        b.bar.setItems(&table);
        QSignalSpy triggered(third, SIGNAL(triggered(bool)));
        QSignalSpy other(table.at(1, 0), SIGNAL(triggered(bool)));
        QTest::keyClick(&b.bar, Qt::Key_3, Qt::ControlModifier);
        QCOMPARE(triggered.count(), 1);
        QTest::keyClick(&b.bar, Qt::Key_3);
        // Control has to be the only modifier: neither the plain digit nor Control with Shift may
        // raise the count.
        QTest::keyClick(&b.bar, Qt::Key_3, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(triggered.count(), 1);

        third->setEnabled(false);
        QVERIFY(!b.bar.button(2)->isEnabled());
        QTest::keyClick(&b.bar, Qt::Key_3, Qt::ControlModifier);
        // click() obeys the disabled state just as the key does, so code that presses a button
        // cannot trigger a disabled action.
        b.bar.click(2);
        QCOMPARE(triggered.count(), 1);
        QCOMPARE(other.count(), 0);

        const QImage image = Corvane::Test::renderImage(&b.bar, QStringLiteral("disabled-key"));
        const QRect enabledKey = b.bar.button(1)->geometry();
        const QRect disabledKey = b.bar.button(2)->geometry();
        // The value is the second line, in red, while the key is enabled.
        const QRect upper(enabledKey.left(), enabledKey.top(), enabledKey.width(), enabledKey.height() / 2);
        // For a key 61 pixels high the centre is row 30, so the upper part is rows 0 to 29 and the
        // lower part rows 30 to 59, with no overlap.
        const QRect lower(enabledKey.left(), enabledKey.center().y(), enabledKey.width(), enabledKey.height() / 2);
        QVERIFY(hasColour(image, lower, isRed));
        QVERIFY(!hasColour(image, upper, isRed));
        QVERIFY(hasColour(image, upper, isDark));
        QVERIFY(!hasColour(image, disabledKey, isRed));
        // This key has a command and a value like the enabled one, so the missing red and dark
        // pixels come from how a disabled key is painted.
        QVERIFY(!hasColour(image, disabledKey, isDark));
    }

    // The OTDR screen's longest keys: each word whole on one line and the
    // value's unit on the key (the fit check of the image); a key that fits
    // keeps the button's own font.
    void longLabelsFitTheKey_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("value");
        // True for labels that need no smaller font. Their first line is then measured against a
        // plain key.
        QTest::addColumn<bool>("ownFont");
        QTest::newRow("parameters") << "Range & Pulse Width" << "20 km / 100 ns" << false;
        QTest::newRow("long parameters") << "Range & Pulse Width" << "100 km / 20000 ns" << false;
        QTest::newRow("macrobend") << "MacroBend Test\n1310/1550nm" << QString() << false;
        QTest::newRow("switch") << "SWITCH\nDual|1310|1550" << QString() << false;
        QTest::newRow("clear") << "CLEAR\nTest" << QString() << true;
        QTest::newRow("wavelength") << "Wavelength" << "1550 nm" << true;
    }

    void longLabelsFitTheKey()
    {
        QFETCH(QString, command);
        QFETCH(QString, value);
        QFETCH(bool, ownFont);
        // As wide as the main window lets the bar be.
        Bar b(MenuBar::ForwardOnly);
        b.bar.setFixedSize(120, 370);
        ActionTable table;
        table.add(command)->setStatusTip(value);
        // Beside it a key of the first word alone, at the button's font.
        table.add(command.split(QRegularExpression(QStringLiteral("\\s")), Qt::SkipEmptyParts).first());
        b.bar.setItems(&table);
        const QImage image = Corvane::Test::renderImage(&b.bar, QStringLiteral("long-label-") + QTest::currentDataTag());
        // In both keys the first line is the same word, since the split at white space also cuts
        // at a line break. Equal ink heights mean equal fonts, and a reduced font would give a
        // lower line.
        if (ownFont)
            QCOMPARE(firstLineHeight(image, b.bar.button(0)->geometry()), firstLineHeight(image, b.bar.button(1)->geometry()));
    }

    void otherKeysStopAtTheBar()
    {
        // Qt passes a key event that a widget ignores on to its parent. A count of 0 therefore
        // means that the bar accepted all three keys.
        struct Parent : QWidget
        {
            int keys = 0;
            void keyPressEvent(QKeyEvent*) override { ++keys; }
        } parent;
        auto* bar = new MenuBar(6, MenuBar::ForwardOnly, &parent);
        QTest::keyClick(bar, Qt::Key_A);
        QTest::keyClick(bar, Qt::Key_F1);
        // Control with 7 has the form of a button key, but there is no seventh button. It has to
        // stop at the bar all the same.
        QTest::keyClick(bar, Qt::Key_7, Qt::ControlModifier);
        QCOMPARE(parent.keys, 0);
    }

    void displayModes()
    {
        Bar b(MenuBar::ForwardOnly);
        ActionTable table;
        QAction* both = table.add(QStringLiteral("Text"), blueIcon(), nullptr, nullptr);
        table.add(QString(), blueIcon(), nullptr, nullptr);
        b.bar.setItems(&table);
        // The icon is dropped just where there is a text to show instead. The second action has no
        // text, so it keeps its icon and its key is not left blank.
        b.bar.setDisplayMode(MenuBar::PreferText);
        QCOMPARE(b.bar.button(0)->action(), both);
        QVERIFY(b.bar.button(0)->isTextVisible());
        QVERIFY(!b.bar.button(0)->isIconVisible());
        QVERIFY(b.bar.button(1)->isIconVisible());
        QVERIFY(!b.bar.button(1)->isTextVisible());

        const QImage image = Corvane::Test::renderImage(&b.bar, QStringLiteral("prefer-text"));
        QVERIFY(!hasColour(image, b.bar.button(0)->geometry(), isBlue));
        QVERIFY(hasColour(image, b.bar.button(0)->geometry(), isDark));
        QVERIFY(isBlue(image.pixel(b.bar.button(1)->geometry().center())));

        b.bar.setDisplayMode(MenuBar::IconAndText);
        const QImage mixed = Corvane::Test::renderImage(&b.bar, QStringLiteral("icon-and-text"));
        const QRect first = b.bar.button(0)->geometry();
        QVERIFY(hasColour(mixed, first, isBlue));
        QVERIFY(hasColour(mixed, first, isDark));
        // With both shown, the icon leaves the middle of the key to make room for the text. On the
        // key with an icon alone, the centre was blue.
        QVERIFY(!isBlue(mixed.pixel(first.center())));
    }
};

CORVANE_UI_TEST_MAIN(TestMenuBar)
#include "tst_menubar.moc"
