// The icon made when first used: nothing is made before, and from then on
// it answers and draws as the made icon.

#include "UiTestMain.h"

#include "tessary/lib/ui/DeferredIcon.h"

#include <QPainter>
#include <QPixmap>

using Tessary::deferredIcon;

namespace {

// Compares an icon from deferredIcon, which takes a function that makes the real icon, with one
// made directly by the same function. One test counts how often the maker runs, another compares
// sizes, pixmaps and painted images, and the rest cover a maker that returns a null icon and
// changes to a copy. The pixmaps are plain squares, each size in its own colour, so a wrong choice
// shows up in the images.
QPixmap filled(int size, const QColor& colour)
{
    QPixmap pixmap(size, size);
    pixmap.fill(colour);
    return pixmap;
}

// Two sizes for the normal state, one for the selected "on" state.
QIcon madeIcon()
{
    QIcon icon;
    icon.addPixmap(filled(16, Qt::red));
    icon.addPixmap(filled(32, Qt::blue));
    icon.addPixmap(filled(24, Qt::green), QIcon::Selected, QIcon::On);
    return icon;
}

QImage drawn(const QIcon& icon, const QSize& size, QIcon::Mode mode, QIcon::State state)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents; without the fill, two equal icons could give different
    // images.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    icon.paint(&painter, image.rect(), Qt::AlignCenter, mode, state);
    return image;
}

} // namespace

class TestDeferredIcon : public QObject
{
    Q_OBJECT

private slots:
    void madeOnFirstUse_data()
    {
        QTest::addColumn<int>("use");
        QTest::newRow("drawn") << 0;
        QTest::newRow("pixmap") << 1;
        QTest::newRow("actual size") << 2;
        QTest::newRow("available sizes") << 3;
        QTest::newRow("null or not") << 4;
        QTest::newRow("name") << 5;
    }

    void madeOnFirstUse()
    {
        QFETCH(int, use);
        int made = 0;
        // The counter is captured by reference and is declared before the icon, so it outlives the
        // stored function.
        const QIcon icon = deferredIcon([&made] {
            ++made;
            return madeIcon();
        });
        // Copying must not count as a use. The uses below go through the copy.
        const QIcon copy = icon;
        QCOMPARE(made, 0);
        // The first round has to run the maker and the second must not run it again, so the count
        // is 1 after both.
        for (int twice = 0; twice < 2; ++twice) {
            switch (use) {
            case 0:
                drawn(copy, QSize(16, 16), QIcon::Normal, QIcon::Off);
                break;
            case 1:
                copy.pixmap(16);
                break;
            case 2:
                copy.actualSize(QSize(16, 16));
                break;
            case 3:
                copy.availableSizes();
                break;
            case 4:
                // Even this question needs the maker, since only the made icon can tell whether it
                // is null.
                copy.isNull();
                break;
            default:
                copy.name();
                break;
            }
            QCOMPARE(made, 1);
        }
    }

    void answersAsTheMadeIcon_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("state");
        QTest::newRow("normal, its size") << QSize(16, 16) << int(QIcon::Normal) << int(QIcon::Off);
        // 20 lies between the pixmaps of 16 and 32, so neither fits exactly and both icons must
        // settle on the same one.
        QTest::newRow("normal, between") << QSize(20, 20) << int(QIcon::Normal) << int(QIcon::Off);
        QTest::newRow("normal, larger") << QSize(48, 40) << int(QIcon::Normal) << int(QIcon::Off);
        QTest::newRow("disabled") << QSize(32, 32) << int(QIcon::Disabled) << int(QIcon::Off);
        QTest::newRow("selected on") << QSize(24, 24) << int(QIcon::Selected) << int(QIcon::On);
        // No pixmap was added for this mode and state, so the icon has to fall back on another
        // one.
        QTest::newRow("active on") << QSize(16, 16) << int(QIcon::Active) << int(QIcon::On);
    }

    void answersAsTheMadeIcon()
    {
        QFETCH(QSize, size);
        QFETCH(int, mode);
        QFETCH(int, state);
        const auto m = QIcon::Mode(mode);
        const auto s = QIcon::State(state);
        const QIcon made = madeIcon();
        const QIcon icon = deferredIcon(madeIcon);
        QVERIFY(!icon.isNull());
        // The expected values come from the directly made icon, so the test does not depend on
        // which fallback QIcon picks.
        QCOMPARE(icon.availableSizes(m, s), made.availableSizes(m, s));
        QCOMPARE(icon.actualSize(size, m, s), made.actualSize(size, m, s));
        QCOMPARE(icon.pixmap(size, m, s).toImage(), made.pixmap(size, m, s).toImage());
        QCOMPARE(drawn(icon, size, m, s), drawn(made, size, m, s));
    }

    void nullWhenMadeNull()
    {
        const QIcon icon = deferredIcon([] { return QIcon(); });
        QVERIFY(icon.isNull());
        QVERIFY(icon.availableSizes().isEmpty());
        QVERIFY(icon.pixmap(16).isNull());
    }

    // What is added to a copy stays with the copy.
    void addingChangesTheCopyOnly()
    {
        const QIcon icon = deferredIcon(madeIcon);
        QIcon copy = icon;
        copy.addPixmap(filled(64, Qt::yellow));
        // The 24 pixel pixmap is missing from both lists because it belongs to Selected and On,
        // while the default query asks for Normal and Off.
        QCOMPARE(copy.availableSizes(), (QList<QSize>{QSize(16, 16), QSize(32, 32), QSize(64, 64)}));
        QCOMPARE(icon.availableSizes(), (QList<QSize>{QSize(16, 16), QSize(32, 32)}));
    }
};

CORVANE_UI_TEST_MAIN(TestDeferredIcon)
#include "tst_deferredicon.moc"
