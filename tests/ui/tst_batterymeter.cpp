// The battery meter: outline geometry, blink rate, state changes at the ends
// of the range, the charging band, labels, and images of its looks.

#include "UiTestMain.h"

#include "tessary/lib/ui/BatteryMeter.h"

using Tessary::BatteryMeter;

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
        QCOMPARE(body, QRect(QPoint(0, 0), QPoint(35, 8)));
        QCOMPARE(tip, QRect(QPoint(36, 2), QPoint(38, 6)));
        QCOMPARE(meter.sizeHint(), QSize(40, 10));
    }

    void blinkRate_data()
    {
        QTest::addColumn<qreal>("rate");
        QTest::addColumn<qreal>("readBack");
        QTest::newRow("2.5") << 2.5 << 2.5;
        QTest::newRow("3") << 3.0 << 1000.0 / 333;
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
        meter.setValue(100);
        QCOMPARE(meter.state(), 0);
    }

    void endsOfTheRange()
    {
        BatteryMeter meter;
        meter.setState(4);
        meter.setCharging(true);
        meter.setValue(99);
        QVERIFY(meter.chargingAnimation()->state() == QAbstractAnimation::Running);
        meter.setValue(100);
        QCOMPARE(meter.state(), 5);
        QVERIFY(meter.chargingAnimation()->state() != QAbstractAnimation::Running);
        meter.setState(4);
        meter.setValue(0);
        QCOMPARE(meter.state(), 1);
    }

    void chargingBand_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("drawn");
        for (int state = 0; state <= 6; ++state)
            QTest::addRow("state %d", state) << state << (state == 1 || state == 3 || state == 4);
    }

    void chargingBand()
    {
        QFETCH(int, state);
        QFETCH(bool, drawn);
        BatteryMeter meter;
        meter.setCharging(true);
        meter.setState(state);
        QCOMPARE(meter.isChargingDrawn(), drawn);
    }

    void remainingTime_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("an hour and a half") << 5400 << "1:30";
        QTest::newRow("a day and an hour") << 90000 << "25:00";
        QTest::newRow("none") << 0 << "0:00";
    }

    void remainingTime()
    {
        QFETCH(int, seconds);
        QFETCH(QString, text);
        QCOMPARE(Corvane::AbstractBatteryMeter::formatRemainingTime(seconds), text);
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
        meter.resize(80, 24);
        meter.setState(state);
        meter.setValue(state == 5 ? 100 : 60);
        meter.setState(state);
        meter.setTextMode(Corvane::AbstractBatteryMeter::TextMode(mode));
        meter.setRemainingTime(seconds);
        if (blinkedOff) {
            meter.setBlinking(true);
            QVERIFY(QMetaObject::invokeMethod(&meter, "blink"));
            QVERIFY(!meter.blinkState());
        }
        const QImage image = Corvane::Test::renderImage(&meter, QStringLiteral("meter-%1").arg(QTest::currentDataTag()));
        QCOMPARE(image.size(), QSize(80, 24));
    }
};

CORVANE_UI_TEST_MAIN(TestBatteryMeter)
#include "tst_batterymeter.moc"
