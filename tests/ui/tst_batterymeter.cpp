// The battery meter: outline geometry, blink rate, state changes at the ends
// of the range, the charging band, labels, and images of its looks.

#include "UiTestMain.h"

#include "tessary/lib/ui/BatteryMeter.h"

#include <QStyleOptionProgressBar>

using Tessary::BatteryMeter;

// Checks the meter mostly through what it answers, and at the end through sampled pixels. Geometry
// comes from calculateBorderRects, the fill, label and font from paintOption, and the charging
// band from the state of its animation. Each test builds its own meter, so no state carries over,
// and a function with a _data partner runs once per row. States are plain numbers from 0 to 6;
// setValue can move the state at 0 and 100, so the order of setState and setValue matters.
class TestBatteryMeter : public QObject
{
    Q_OBJECT

private slots:
    void outline()
    {
        BatteryMeter meter;
        meter.resize(40, 10);
        QRect body;
        QRect tip;
        meter.calculateBorderRects(body, tip);
        // The corners are inclusive: the body is 36 by 9 pixels and the tip, starting in the very
        // next column, is 3 by 5. The last column (39) and the last row (9) stay outside both
        // rectangles, which leaves room for the outline.
        QCOMPARE(body, QRect(QPoint(0, 0), QPoint(35, 8)));
        QCOMPARE(tip, QRect(QPoint(36, 2), QPoint(38, 6)));
        QCOMPARE(meter.sizeHint(), QSize(40, 10));
    }

    void blinkRate_data()
    {
        QTest::addColumn<qreal>("rate");
        QTest::addColumn<qreal>("readBack");
        QTest::newRow("2.5") << 2.5 << 2.5;
        // The read-back matches a period in whole milliseconds: 1000 / 3 is cut to 333, which
        // gives about 3.003. A rate of 2.5 has a period of exactly 400 ms and comes back
        // unchanged.
        QTest::newRow("3") << 3.0 << 1000.0 / 333;
        // 1.25 is the rate a new meter starts with, so this row shows that the call changed
        // nothing.
        QTest::newRow("zero is ignored") << 0.0 << 1.25;
        QTest::newRow("negative is ignored") << -4.0 << 1.25;
    }

    void blinkRate()
    {
        QFETCH(qreal, rate);
        QFETCH(qreal, readBack);
        BatteryMeter meter;
        meter.setBlinkRate(rate);
        QCOMPARE(meter.blinkRate(), readBack);
    }

    void freshMeter()
    {
        BatteryMeter meter;
        QCOMPARE(meter.state(), 0);
        QCOMPARE(meter.value(), 20);
        QVERIFY(!meter.isChargingDrawn());
        // paintOption changes the font it is given, so the test passes a copy and reads the result
        // from it.
        QFont font = meter.font();
        const QStyleOptionProgressBar option = meter.paintOption(&font);
        QCOMPARE(option.text, QStringLiteral("?"));
        QVERIFY(option.textVisible);
        // A new meter has the value 20, but in the unknown state none of it is drawn as progress.
        QCOMPARE(option.progress, 0);
        // 75 is QFont::Bold on the Qt 5 weight scale.
        QCOMPARE(font.weight(), 75);
        // Unknown stays unknown at the ends of the range.
        meter.setValue(100);
        QCOMPARE(meter.state(), 0);
        meter.setValue(0);
        QCOMPARE(meter.state(), 0);
    }

    void endsOfTheRange()
    {
        BatteryMeter meter;
        // The state has to be known first: from state 0 the ends of the range would change
        // nothing.
        meter.setState(4);
        meter.setCharging(true);
        meter.setValue(99);
        QCOMPARE(meter.state(), 4);
        QCOMPARE(meter.chargingAnimation()->state(), QAbstractAnimation::Running);
        meter.setValue(100);
        QCOMPARE(meter.state(), 5);
        QCOMPARE(meter.chargingAnimation()->state(), QAbstractAnimation::Stopped);
        // The value is still 100 here. Setting the state does not apply the end-of-range rule
        // again, so state 4 holds, and the band restarts because charging was never switched off.
        meter.setState(4);
        QCOMPARE(meter.chargingAnimation()->state(), QAbstractAnimation::Running);
        meter.setValue(0);
        QCOMPARE(meter.state(), 1);
        // Dead and charging: the band goes on.
        QCOMPARE(meter.chargingAnimation()->state(), QAbstractAnimation::Running);
    }

    void chargingBand_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("drawn");
        // One row for each state; only 1, 3 and 4 show the band.
        for (int state = 0; state <= 6; ++state)
            QTest::addRow("state %d", state) << state << (state == 1 || state == 3 || state == 4);
    }

    void chargingBand()
    {
        QFETCH(int, state);
        QFETCH(bool, drawn);
        BatteryMeter meter;
        meter.setState(state);
        // Checked before charging is switched on, so that the state alone is shown not to bring up
        // the band.
        QVERIFY(!meter.isChargingDrawn());
        meter.setCharging(true);
        QCOMPARE(meter.isChargingDrawn(), drawn);
        QCOMPARE(meter.chargingAnimation()->state() == QAbstractAnimation::Running, drawn);
        QCOMPARE(meter.chargingAnimation()->duration(), 1420);
        // A loop count of -1 repeats until stopped. Duration and count hold in each row, also
        // where the animation does not run.
        QCOMPARE(meter.chargingAnimation()->loopCount(), -1);
        meter.setCharging(false);
        QCOMPARE(meter.chargingAnimation()->state(), QAbstractAnimation::Stopped);
    }

    void blinking()
    {
        BatteryMeter meter;
        meter.setState(4);
        meter.setValue(60);
        meter.setBlinking(true);
        QVERIFY(meter.isBlinking());
        QVERIFY(meter.blinkState());
        // Calling the method by name steps the phase at once, without waiting for a timer.
        // invokeMethod returns false if no such method can be found, hence the check.
        QVERIFY(QMetaObject::invokeMethod(&meter, "blink"));
        QVERIFY(!meter.blinkState());
        QFont font = meter.font();
        QCOMPARE(meter.paintOption(&font).progress, 0);
        // The band keeps the body drawn in the off phase.
        meter.setCharging(true);
        QCOMPARE(meter.paintOption(&font).progress, 60);
        // Charging goes off before blinking does, so that the 60 below can come only from the end
        // of blinking and not from the band.
        meter.setCharging(false);
        meter.setBlinking(false);
        QVERIFY(!meter.isBlinking());
        // The meter was in the off phase; ending the blinking must bring it back to the on phase,
        // or it would stay empty.
        QVERIFY(meter.blinkState());
        QCOMPARE(meter.paintOption(&font).progress, 60);
    }

    void labels_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("visible");
        QTest::newRow("charge") << 4 << 0 << 5400 << "60%" << true;
        // 5400 s is 90 minutes, so one hour and 30 minutes.
        QTest::newRow("an hour and a half") << 4 << 1 << 5400 << "1:30" << true;
        // 90000 / 3600 is 25: hours run on past 24 and are not split into days.
        QTest::newRow("a day and an hour") << 4 << 1 << 90000 << "25:00" << true;
        QTest::newRow("none") << 3 << 1 << 0 << "0:00" << true;
        QTest::newRow("unknown whatever the mode") << 0 << 1 << 5400 << "?" << true;
        QTest::newRow("error has no label") << 6 << 1 << 5400 << QString() << false;
        QTest::newRow("error in charge mode") << 6 << 0 << 0 << QString() << false;
    }

    void labels()
    {
        QFETCH(int, state);
        QFETCH(int, mode);
        QFETCH(int, seconds);
        QFETCH(QString, text);
        QFETCH(bool, visible);
        BatteryMeter meter;
        meter.setValue(60);
        meter.setState(state);
        meter.setTextMode(Corvane::AbstractBatteryMeter::TextMode(mode));
        meter.setRemainingTime(seconds);
        QFont font = meter.font();
        const QStyleOptionProgressBar option = meter.paintOption(&font);
        QCOMPARE(option.textVisible, visible);
        // Without a visible label the text is not compared, so the empty strings in the error rows
        // are only placeholders.
        if (visible)
            QCOMPARE(option.text, text);
        // A remaining time is set one point smaller than the widget's font. States 0 and 6 are
        // left out because they show no time.
        if (mode == 1 && state != 0 && state != 6)
            QCOMPARE(font.pointSizeF(), meter.font().pointSizeF() - 1);
    }

    void images_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<bool>("blinkedOff");
        QTest::newRow("state0") << 0 << 0 << 0 << false;
        QTest::newRow("state1") << 1 << 0 << 0 << false;
        QTest::newRow("state3") << 3 << 0 << 0 << false;
        QTest::newRow("state5") << 5 << 0 << 0 << false;
        QTest::newRow("state6") << 6 << 0 << 0 << false;
        QTest::newRow("time-5400") << 4 << 1 << 5400 << false;
        QTest::newRow("time-90000") << 4 << 1 << 90000 << false;
        QTest::newRow("blinked-off") << 4 << 0 << 0 << true;
    }

    void images()
    {
        QFETCH(int, state);
        QFETCH(int, mode);
        QFETCH(int, seconds);
        QFETCH(bool, blinkedOff);
        BatteryMeter meter;
        // The pixel positions below hold for this size only.
        meter.resize(80, 24);
        meter.setState(state);
        meter.setValue(state == 5 ? 100 : 60);
        // Set a second time because setValue may have moved the state; the row's state must be the
        // one drawn.
        meter.setState(state);
        meter.setTextMode(Corvane::AbstractBatteryMeter::TextMode(mode));
        meter.setRemainingTime(seconds);
        if (blinkedOff) {
            meter.setBlinking(true);
            // Blinking starts in the on phase, so a single step reaches the off phase.
            QVERIFY(QMetaObject::invokeMethod(&meter, "blink"));
            QVERIFY(!meter.blinkState());
        }
        const QImage image = Corvane::Test::renderImage(&meter, QStringLiteral("meter-%1").arg(QTest::currentDataTag()));
        QCOMPARE(image.size(), QSize(80, 24));
        // The outline: black on the body's top edge and the tip's right
        // edge (body (0, 0)-(72, 22), tip (73, 6)-(78, 16)); beside the tip
        // the background.
        QCOMPARE(image.pixelColor(20, 0), QColor(Qt::black));
        // The tip's rectangle ends at column 78, but QPainter strokes the right edge one column
        // further, at 79.
        QCOMPARE(image.pixelColor(79, 12), QColor(Qt::black));
        QVERIFY(image.pixelColor(76, 2) != QColor(Qt::black));
        // One point lies above the tip and one below it (the tip covers rows 6 to 16), so both
        // must show the same background.
        QCOMPARE(image.pixelColor(76, 2), image.pixelColor(76, 21));
        // The chunk fills the body from the left when drawn; the warning
        // icon is the one yellow thing in the error state.
        const QColor highlight = meter.palette().color(QPalette::Highlight);
        // Charging is off in these rows, so nothing keeps the fill visible in the off phase.
        const bool chunk = state != 0 && state != 6 && !blinkedOff;
        QCOMPARE(image.pixelColor(4, 6) == highlight, chunk);
        bool yellow = false;
        for (int x = 0; x < image.width(); ++x) {
            for (int y = 0; y < image.height(); ++y) {
                const QColor c = image.pixelColor(x, y);
                // Limits instead of one exact colour, so that blended edge pixels and other shades
                // of yellow count too.
                yellow = yellow || (c.red() > 180 && c.green() > 150 && c.blue() < 80);
            }
        }
        QCOMPARE(yellow, state == 6);
    }
};

CORVANE_UI_TEST_MAIN(TestBatteryMeter)
#include "tst_batterymeter.moc"
