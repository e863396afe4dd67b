// Notifications: display times, repeats, the queue of animations, the order
// of panels on the shade, and the message box widget's layout.

#include "UiTestMain.h"

#include "corvane/lib/ui/MessageBoxWidget.h"
#include "corvane/lib/ui/NotificationPanel.h"
#include "corvane/lib/ui/NotificationShade.h"

using Corvane::MessageBoxWidget;
using Corvane::NotificationPanel;
using Corvane::NotificationShade;

namespace {

// Qt style sheets write the namespace separator as two dashes, hence Corvane--NotificationPanel.
// Category 0 has no rule of its own and takes the first background, while 1 and 2 override it by
// matching the panel's category property. shadeImage compares rendered pixels with these three
// colours, so the two places must change together.
const char* const shadeStyle =
    "Corvane--NotificationPanel { background: #f4f4f4; border: 1px solid #808080; padding: 2px; }"
    "Corvane--NotificationPanel[category=\"1\"] { background: #fff0c0; }"
    "Corvane--NotificationPanel[category=\"2\"] { background: #ffd0d0; }";

// Direct children only, so widgets nested inside a panel are not searched. A panel still waiting
// for its turn to open is already a child and is counted too.
QList<NotificationPanel*> panels(const NotificationShade& shade)
{
    return shade.findChildren<NotificationPanel*>(QString(), Qt::FindDirectChildrenOnly);
}

// The first column, from the left, holding a pixel darker than mid grey.
int firstDarkColumn(const QImage& image)
{
    // Columns form the outer loop, so the first hit is the leftmost dark pixel at any height.
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (qGray(image.pixel(x, y)) < 128)
                return x;
        }
    }
    // An image without dark pixels gives -1, which fails the lower bound in
    // messageBoxReservesTheIconRoom instead of passing as a real column.
    return -1;
}

} // namespace

// Qt Test runs the private slots, and a slot with a _data partner runs once per row of it. Each
// test builds its own shade or box, so no panels or remembered texts carry over from one to the
// next.
class TestNotifications : public QObject
{
    Q_OBJECT

private slots:
    void displayTime_data()
    {
        QTest::addColumn<int>("posted");
        QTest::addColumn<int>("shown");
        // Without a time of its own a notice stays long enough to be read.
        QTest::newRow("zero") << 0 << 5000;
        // Zero and negative times both fall back to the shade's display duration, whose default of
        // 5000 is checked in displayDurationIsAtLeastOne.
        QTest::newRow("negative") << -20 << 5000;
        QTest::newRow("own time") << 4000 << 4000;
    }

    void displayTime()
    {
        QFETCH(int, posted);
        QFETCH(int, shown);
        NotificationShade shade;
        shade.resize(500, 370);
        // A short animation brings the panel to Displaying well within the time QTRY_COMPARE
        // waits.
        shade.setAnimationDuration(10);
        shade.showNotification(0, QStringLiteral("Scan finished"), posted, false);
        NotificationPanel* panel = shade.newestPanel();
        QVERIFY(panel);
        QTRY_COMPARE(panel->state(), int(NotificationPanel::Displaying));
        QCOMPARE(panel->duration(), shown);
        // The time is fixed once the panel is displaying. 3000 differs from both expected values,
        // 5000 and 4000, so a change that got through would show up in the next comparison.
        panel->setDuration(3000);
        QCOMPARE(panel->duration(), shown);
    }

    void panelClosesWhateverTheAnimationTime_data()
    {
        QTest::addColumn<int>("animation");
        // With no animation at all the panel must still go through opening and closing, or the
        // queue behind it would never move on.
        QTest::newRow("none") << 0;
        QTest::newRow("1 ms") << 1;
        QTest::newRow("2 ms") << 2;
        QTest::newRow("7 ms") << 7;
    }

    void panelClosesWhateverTheAnimationTime()
    {
        QFETCH(int, animation);
        NotificationShade shade;
        shade.resize(500, 370);
        shade.show();
        shade.setAnimationDuration(animation);
        // Both notices are posted with time 0 and so take this value. Left at the default 5000 ms,
        // the first panel would outlast the wait below.
        shade.setDisplayDuration(5);
        shade.showNotification(0, QStringLiteral("Trace saved"), 0, false);
        // QPointer turns null when the panel is deleted, which lets the test wait for the deletion
        // without touching a dangling pointer.
        QPointer<NotificationPanel> first = shade.newestPanel();
        QVERIFY(first);
        QStringList closed;
        connect(first, &NotificationPanel::closingFinished, this, [&closed] { closed << QStringLiteral("first"); });
        // The one after it waits in the queue until the first has closed.
        shade.showNotification(0, QStringLiteral("Battery low"), 0, false);
        QPointer<NotificationPanel> second = shade.newestPanel();
        // newestPanel gives the latest posted panel even while that one is still queued behind the
        // first.
        QVERIFY(second && second != first);
        QTRY_VERIFY(first.isNull());
        QTRY_VERIFY(second.isNull());
        // Only the first panel is connected, so a single entry shows that closingFinished came
        // exactly once for it.
        QCOMPARE(closed, QStringList({"first"}));
        QVERIFY(!shade.newestPanel());
        QVERIFY(!shade.isBusy());
    }

    void displayDurationIsAtLeastOne()
    {
        NotificationShade shade;
        QCOMPARE(shade.displayDuration(), 5000);
        QCOMPARE(shade.animationDuration(), 420);
        // Zero is raised to 1, while 250 below is kept as given.
        shade.setDisplayDuration(0);
        QCOMPARE(shade.displayDuration(), 1);
        shade.setDisplayDuration(250);
        QCOMPARE(shade.displayDuration(), 250);
    }

    void repeatedTexts_data()
    {
        // The last column is the number of panels expected after the second post of the same text:
        // 1 when it is dropped, 2 when it is allowed.
        QTest::addColumn<bool>("allowRepeat");
        QTest::addColumn<int>("secondType");
        QTest::addColumn<int>("panels");
        QTest::newRow("dropped") << false << 0 << 1;
        QTest::newRow("dropped whatever its type") << false << 2 << 1;
        QTest::newRow("allowed") << true << 0 << 2;
    }

    void repeatedTexts()
    {
        QFETCH(bool, allowRepeat);
        QFETCH(int, secondType);
        QFETCH(int, panels);
        NotificationShade shade;
        shade.resize(500, 370);
        shade.setAnimationDuration(10);
        // One minute keeps the panels from expiring while they are counted.
        shade.showNotification(0, QStringLiteral("Fibre end"), 60000, false);
        shade.showNotification(secondType, QStringLiteral("Fibre end"), 60000, allowRepeat);
        // The fetched variable panels hides the helper of the same name, so the helper needs the
        // leading colons.
        QCOMPARE(::panels(shade).size(), panels);
        // Texts are compared with case: the lower-case f makes this a new text, and one more panel
        // opens although repeats are not allowed.
        shade.showNotification(0, QStringLiteral("fibre end"), 60000, false);
        QCOMPARE(::panels(shade).size(), panels + 1);
    }

    void textOfADeletedPanelOpensAgain()
    {
        NotificationShade shade;
        shade.resize(500, 370);
        shade.setAnimationDuration(5);
        shade.setDisplayDuration(1);
        shade.showNotification(1, QStringLiteral("Battery low"), 0, false);
        QPointer<NotificationPanel> first = shade.newestPanel();
        // The text counts as a repeat only while its panel exists. Waiting for the deletion, not
        // just for the closing, makes the second post a fresh one.
        QTRY_VERIFY(first.isNull());
        shade.showNotification(1, QStringLiteral("Battery low"), 0, false);
        QCOMPARE(::panels(shade).size(), 1);
    }

    void fivePanelsOpenInTurn()
    {
        NotificationShade shade;
        shade.resize(500, 370);
        shade.show();
        shade.setAnimationDuration(15);
        QStringList log;
        // These plain pointers are followed only while the panels exist: in the handler of the
        // fifth opening and in the state checks right after posting. Later the panels delete
        // themselves and the list must not be dereferenced.
        QList<NotificationPanel*> posted;
        QList<int> heldOrder;
        for (int i = 1; i <= 5; ++i) {
            shade.showNotification(0, QStringLiteral("Message %1").arg(i), 0, false);
            NotificationPanel* panel = shade.newestPanel();
            posted << panel;
            connect(panel, &NotificationPanel::openingFinished, this, [&log, &posted, &heldOrder, i] {
                log << QStringLiteral("opened %1").arg(i);
                // The positions are measured when the fifth panel has opened, before any has
                // closed. Four gaps between neighbours and the top of the newest panel make the
                // five zeros expected in heldOrder.
                if (i != 5)
                    return;
                // All five open: newest at the top, each older one below it.
                for (int k = 4; k > 0; --k)
                    heldOrder << posted.at(k)->y() + posted.at(k)->height() - posted.at(k - 1)->y();
                heldOrder << posted.at(4)->y();
            });
            connect(panel, &NotificationPanel::closingFinished, this,
                    [&log, i] { log << QStringLiteral("closed %1").arg(i); });
        }
        // Only the first animates; the others wait.
        QCOMPARE(posted.first()->state(), int(NotificationPanel::Opening));
        // No events have been processed since posting, so the queue is seen exactly as
        // showNotification left it.
        for (int i = 1; i < 5; ++i)
            QCOMPARE(posted.at(i)->state(), int(NotificationPanel::ReadyToOpen));
        // Five openings and five closings make ten entries. The panels display for the default
        // 5000 ms, which is also the usual QTRY limit, so the wait is given 10 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(log.size(), 10, 10000);
        // Just the first six entries are compared: all openings come before the first closing. The
        // order of the remaining closings is left open.
        QCOMPARE(log.mid(0, 6), QStringList({"opened 1", "opened 2", "opened 3", "opened 4", "opened 5", "closed 1"}));
        QCOMPARE(heldOrder, QList<int>({0, 0, 0, 0, 0}));
        // closingFinished is emitted before the panel is gone, so a full log does not yet mean an
        // empty shade.
        QTRY_VERIFY(::panels(shade).isEmpty());
        QVERIFY(!shade.newestPanel());
    }

    void resizingTheShadeResizesPanels()
    {
        NotificationShade shade;
        shade.resize(500, 370);
        shade.show();
        shade.setAnimationDuration(5);
        shade.showNotification(2, QStringLiteral("Laser fault"), 60000, false);
        NotificationPanel* panel = shade.newestPanel();
        QTRY_COMPARE(panel->state(), int(NotificationPanel::Displaying));
        // Taken once the opening is over, so that the height compared after the resize is the
        // settled one.
        const int height = panel->height();
        QVERIFY(height >= shade.iconSize().height());
        shade.resize(300, 370);
        // The width follows the shade from 500 to 300, while the height stays as it was.
        QCOMPARE(panel->size(), QSize(300, height));
    }

    void shadeImage()
    {
        QWidget screen;
        screen.resize(530, 370);
        // Set on the parent, the style sheet reaches the shade and its panels by inheritance.
        screen.setStyleSheet(QLatin1String(shadeStyle));
        screen.show();
        auto* shade = new NotificationShade(&screen);
        shade->resize(screen.size());
        shade->show();
        shade->setAnimationDuration(5);
        shade->showNotification(0, QStringLiteral("Trace saved as \"trace0001.sor\""), 60000, false);
        shade->showNotification(1, QStringLiteral("Battery low: connect the charger"), 60000, false);
        shade->showNotification(2, QStringLiteral("The OTDR module does not answer. Restart the instrument."),
                                60000, false);
        // All three panels must have finished opening before the image is taken, or positions and
        // colours would be caught in mid-animation.
        QTRY_VERIFY(!shade->isBusy() && shade->newestPanel()->state() == NotificationPanel::Displaying);
        const QImage image = Corvane::Test::renderImage(&screen, QStringLiteral("shade-three-panels"));
        const QList<NotificationPanel*> all = panels(*shade);
        QCOMPARE(all.size(), 3);
        for (NotificationPanel* panel : all) {
            // Three pixels in from the right and top edges lies just past the 1 px border and 2 px
            // padding, clear of the text. The shade sits at the origin of the screen, so panel
            // geometry can be used as image coordinates.
            const QPoint inside = panel->geometry().topRight() + QPoint(-3, 3);
            const QRgb pixel = image.pixel(inside);
            switch (panel->category()) {
            case 0:
                QCOMPARE(QColor(pixel), QColor(0xf4, 0xf4, 0xf4));
                break;
            case 1:
                QCOMPARE(QColor(pixel), QColor(0xff, 0xf0, 0xc0));
                break;
            case 2:
                QCOMPARE(QColor(pixel), QColor(0xff, 0xd0, 0xd0));
                // The category 2 notice was posted last and so must be at the top.
                QCOMPARE(panel->y(), 0);
                break;
            }
        }
    }

    void messageBoxReservesTheIconRoom()
    {
        MessageBoxWidget box(QStringLiteral("Name already in use"), QMessageBox::NoIcon);
        box.setAutoFillBackground(true);
        QPalette palette = box.palette();
        // Black on white makes the text the only thing that firstDarkColumn can find.
        palette.setColor(QPalette::Window, Qt::white);
        palette.setColor(QPalette::WindowText, Qt::black);
        box.setPalette(palette);
        box.resize(box.sizeHint());
        const int iconWidth = box.iconSize().width();
        const QImage image = Corvane::Test::renderImage(&box, QStringLiteral("messagebox-no-icon"));
        const int textStart = firstDarkColumn(image);
        // Even with NoIcon the text starts past the icon width plus 14. With an icon width of 32,
        // for example, columns 46 to 49 are accepted; the 3 pixels of slack allow for the blank
        // edge of the first letter. On failure the measured column is printed.
        QVERIFY2(textStart >= iconWidth + 14, qPrintable(QString::number(textStart)));
        QVERIFY(textStart <= iconWidth + 14 + 3);
    }

    void messageBoxSizes()
    {
        MessageBoxWidget box;
        QVERIFY(box.sizePolicy().hasHeightForWidth());
        box.setText(QStringLiteral("one two three four five six seven eight nine ten"));
        const int iconWidth = box.iconSize().width();
        const QFontMetrics metrics = box.fontMetrics();
        // The rectangle is wide enough for the ten words to stay on one line, so this is the
        // height of a single line.
        const int line = metrics.boundingRect(QRect(0, 0, 10000, 10000), box.textFlags(), box.text()).height();
        QCOMPARE(box.sizeHint().width(),
                 metrics.boundingRect(QRect(0, 0, QWIDGETSIZE_MAX, QWIDGETSIZE_MAX), box.textFlags(), box.text()).width()
                     + iconWidth + 14);
        // At 2000 pixels the text does not wrap, and the taller of line and icon decides the
        // height.
        QCOMPARE(box.heightForWidth(2000), qMax(line, box.iconSize().height()));
        // Taking off the icon room leaves 60 pixels for the text, so ten words need more than
        // three lines.
        QVERIFY(box.heightForWidth(iconWidth + 14 + 60) > 3 * line);
        MessageBoxWidget plain(QStringLiteral("x"), QMessageBox::Warning);
        // Built from a text and an icon, the box does not announce height-for-width, unlike the
        // default-constructed one above.
        QVERIFY(!plain.sizePolicy().hasHeightForWidth());
    }

    void messageBoxImages_data()
    {
        QTest::addColumn<int>("icon");
        QTest::newRow("none") << int(QMessageBox::NoIcon);
        QTest::newRow("information") << int(QMessageBox::Information);
        QTest::newRow("warning") << int(QMessageBox::Warning);
        QTest::newRow("critical") << int(QMessageBox::Critical);
        QTest::newRow("question") << int(QMessageBox::Question);
    }

    void messageBoxImages()
    {
        QFETCH(int, icon);
        MessageBoxWidget box(QStringLiteral("The file \"trace0001.sor\" already exists. Replace it?"),
                             QMessageBox::Icon(icon));
        box.setAutoFillBackground(true);
        // The height is asked for explicitly at the chosen width, so that the wrapped text fits
        // the image.
        box.resize(300, box.heightForWidth(300));
        const QImage image = Corvane::Test::renderImage(&box, QStringLiteral("messagebox-%1").arg(QTest::currentDataTag()));
        // The icon column holds coloured pixels exactly when there is an icon.
        bool coloured = false;
        for (int y = 0; y < image.height() && !coloured; ++y) {
            for (int x = 0; x < box.iconSize().width() && !coloured; ++x) {
                const QColor c(image.pixel(x, y));
                // Either strong colour or a dark tone counts as icon. A light grey background,
                // such as 240 in all channels, has saturation 0 and value 240 and meets neither
                // condition.
                coloured = c.saturation() > 60 || c.value() < 100;
            }
        }
        QCOMPARE(coloured, icon != int(QMessageBox::NoIcon));
    }
};

CORVANE_UI_TEST_MAIN(TestNotifications)
#include "tst_notifications.moc"
