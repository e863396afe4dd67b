// The status bar: status texts of indicators on the message line, the tray
// with the indicator bar and the clock, and the clock's formats under a faked
// wall clock (libfaketime from 2026-12-11 15:07:00 UTC, monotonic clock real).

#include "FakePower.h"
#include "UiTestMain.h"

#include "corvane/lib/ui/IndicatorBar.h"
#include "tessary/lib/ui/BatteryMeter.h"
#include "tessary/lib/ui/StatusBar.h"
#include "tessary/lib/ui/widget/battery/PowerIndicator.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTime>

using Tessary::Clock;
using Tessary::StatusBar;

namespace {

bool fakedClock()
{
    return !qEnvironmentVariableIsEmpty("FAKETIME");
}

// The first pixel of @p image inside @p area whose colour is near @p colour.
QPoint findColour(const QImage& image, const QRect& area, const QColor& colour)
{
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (qAbs(c.red() - colour.red()) < 24 && qAbs(c.green() - colour.green()) < 24
                && qAbs(c.blue() - colour.blue()) < 24)
                return QPoint(x, y);
        }
    }
    return QPoint(-1, -1);
}

} // namespace

class TestStatusBar : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        FakePower::useInstrumentIcons(Corvane::Test::Environment::builtTree());
    }

    void clockFormats()
    {
        if (!fakedClock())
            QSKIP("needs libfaketime (Debian package libfaketime) preloaded by CTest");
        Clock clock;
        QCOMPARE(clock.timeFormat(), QStringLiteral("h:mm ap"));
        QCOMPARE(clock.dateFormat(), QStringLiteral("MM/d/yy"));
        QCOMPARE(clock.timeText(), QStringLiteral("3:07 pm"));
        QCOMPARE(clock.dateText(), QStringLiteral("12/11/26"));
        // A new format shows at once, without waiting for the minute's refresh.
        clock.setTimeFormat(QStringLiteral("H:mm"));
        QCOMPARE(clock.timeText(), QStringLiteral("15:07"));
        clock.setDateFormat(QStringLiteral("yyyy-MM-dd"));
        QCOMPARE(clock.dateText(), QStringLiteral("2026-12-11"));
        auto* timer = clock.findChild<QTimer*>();
        QVERIFY(timer);
        // The next refresh comes as the wall clock's minute turns.
        QVERIFY(timer->isActive());
        QVERIFY(timer->interval() > 0 && timer->interval() <= 60050);
        QCOMPARE(QTime::currentTime().addMSecs(timer->remainingTime()).second(), 0);
        QCOMPARE(clock.alignment(), Qt::AlignRight | Qt::AlignVCenter);
    }

    void statusTextLeavesAfterItsDuration()
    {
        StatusBar bar;
        bar.showMessage(QStringLiteral("Scanning"), 3000);
        QCOMPARE(bar.currentMessage(), QStringLiteral("Scanning"));
        // The status bar's own timer takes it off after 3 s. Qt deletes that
        // timer when a message without duration comes.
        QPointer<QTimer> timer;
        for (QTimer* candidate : bar.findChildren<QTimer*>()) {
            if (candidate->parent() == &bar && candidate->interval() == 3000)
                timer = candidate;
        }
        QVERIFY(timer);
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), 3000);
        QTRY_COMPARE_WITH_TIMEOUT(bar.currentMessage(), QString(), 10000);
        // Duration 0: until the next message.
        bar.showMessage(QStringLiteral("Ready"), 0);
        QVERIFY(!timer || !timer->isActive());
        QCOMPARE(bar.currentMessage(), QStringLiteral("Ready"));
    }

    // A short notice from an indicator (the charger plugged in) during a
    // state that lasts (a scan) gives the line back to that state.
    void lastingMessageComesBackAfterATimedOne()
    {
        StatusBar bar;
        auto* indicator = new Corvane::Indicator;
        auto* state = new Corvane::IndicatorState;
        state->setStatus(QStringLiteral("Scanning (Press Test To Abort)"), 0);
        indicator->setInitialState(state);
        indicator->addState(state);
        bar.systemTray()->indicators()->prepend(indicator);
        bar.show();
        indicator->start();
        QCOMPARE(bar.currentMessage(), QStringLiteral("Scanning (Press Test To Abort)"));
        emit indicator->statusChanged(QStringLiteral("Charging"), 50);
        QCOMPARE(bar.currentMessage(), QStringLiteral("Charging"));
        QTRY_COMPARE(bar.currentMessage(), QStringLiteral("Scanning (Press Test To Abort)"));
        // Cleared, nothing comes back.
        bar.clearMessage();
        bar.showMessage(QStringLiteral("Trace saved"), 50);
        QTRY_COMPARE(bar.currentMessage(), QString());
        bar.systemTray()->indicators()->remove(indicator);
        delete indicator;
    }

    // The lasting text of an indicator's state goes with the indicator: a
    // finished transfer's "Transfering: ..." does not come back once its
    // closing text is over.
    void lastingTextGoesWithItsIndicator_data()
    {
        QTest::addColumn<bool>("timedFirst");
        QTest::newRow("under a timed text") << true;
        QTest::newRow("on the line") << false;
    }

    void lastingTextGoesWithItsIndicator()
    {
        QFETCH(bool, timedFirst);
        StatusBar bar;
        auto* indicator = new Corvane::Indicator;
        auto* state = new Corvane::IndicatorState;
        state->setStatus(QStringLiteral("Transfering: a.sor"), 0);
        indicator->setInitialState(state);
        indicator->addState(state);
        bar.systemTray()->indicators()->prepend(indicator);
        bar.show();
        indicator->start();
        QCOMPARE(bar.currentMessage(), QStringLiteral("Transfering: a.sor"));
        if (timedFirst) {
            emit indicator->statusChanged(QStringLiteral("Successfully Transfered 1 Files"), 50);
            delete indicator;
            QCOMPARE(bar.currentMessage(), QStringLiteral("Successfully Transfered 1 Files"));
            QTRY_VERIFY(bar.currentMessage() != QStringLiteral("Successfully Transfered 1 Files"));
        } else {
            delete indicator;
        }
        QCOMPARE(bar.currentMessage(), QString());
        // A text that no signal brought lasts on.
        bar.showMessage(QStringLiteral("Scanning"));
        bar.showMessage(QStringLiteral("Charging"), 50);
        QTRY_COMPARE(bar.currentMessage(), QStringLiteral("Scanning"));
    }

    void indicatorStatusReachesTheLine()
    {
        StatusBar bar;
        auto* indicator = new Corvane::Indicator;
        auto* busy = new Corvane::IndicatorState;
        busy->setStatus(QStringLiteral("Copying files"), 0);
        indicator->setInitialState(busy);
        indicator->addState(busy);
        bar.systemTray()->indicators()->prepend(indicator);
        bar.show();
        indicator->start();
        QCOMPARE(bar.currentMessage(), QStringLiteral("Copying files"));
        // Removed, it no longer reaches the line.
        bar.systemTray()->indicators()->remove(indicator);
        bar.clearMessage();
        emit indicator->statusChanged(QStringLiteral("Copying files"), 0);
        QCOMPARE(bar.currentMessage(), QString());
        QCOMPARE(indicator->parent(), nullptr);
        delete indicator;
    }

    void trayLayout()
    {
        StatusBar bar;
        Tessary::SystemTray* tray = bar.systemTray();
        QCOMPARE(tray->parentWidget(), &bar);
        QCOMPARE(tray->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        auto* layout = static_cast<QBoxLayout*>(tray->layout());
        QCOMPARE(layout->count(), 3);
        QCOMPARE(layout->stretch(0), 100);
        QCOMPARE(layout->itemAt(1)->widget(), static_cast<QWidget*>(tray->indicators()));
        QCOMPARE(layout->itemAt(2)->widget(), static_cast<QWidget*>(tray->clock()));
    }

    void image()
    {
        FakePower::Manager manager;
        manager.battery->charge = 80.0;
        manager.battery->charging = true;
        StatusBar bar;
        bar.resize(640, bar.sizeHint().height());
        auto* meter = new Tessary::BatteryMeter;
        auto* power = new Corvane::PowerIndicator(meter);
        bar.systemTray()->indicators()->append(power);
        bar.show();
        power->setPowerManager(&manager);
        power->start();
        QTRY_VERIFY(power->isCurrentState(qobject_cast<Corvane::AbstractIndicatorState*>(power->state("batteryNormal"))));
        QTRY_VERIFY(power->isCurrentState(qobject_cast<Corvane::AbstractIndicatorState*>(power->state("wallInserted"))));
        QCOMPARE(meter->value(), 80);
        QVERIFY(meter->isChargingDrawn());
        bar.showMessage(QStringLiteral("Trace saved"));

        const QImage image = Corvane::Test::renderImage(&bar, QStringLiteral("statusbar-wall-battery-charging"));
        QCOMPARE(image.width(), 640);
        // Tray on the right: indicators, then the clock ending near the right edge.
        const QRect clock(tray(bar)->clock()->mapTo(&bar, QPoint(0, 0)), tray(bar)->clock()->size());
        const QRect indicators(tray(bar)->indicators()->mapTo(&bar, QPoint(0, 0)), tray(bar)->indicators()->size());
        QVERIFY(clock.right() > 600);
        QVERIFY(indicators.right() < clock.left());
        QVERIFY(indicators.left() > 320);
        // The green arrow of wall power lies in the indicators, the meter's chunk too.
        QVERIFY(findColour(image, indicators, QColor(0x2f, 0x9e, 0x44)).x() >= 0);
        QVERIFY(findColour(image, indicators, bar.palette().color(QPalette::Highlight)).x() >= 0);
        if (fakedClock())
            QCOMPARE(tray(bar)->clock()->timeText(), QStringLiteral("3:07 pm"));
    }

    // An application style sheet re-resolves every widget's font from its
    // parent's: the line of the main window's 20 pixels keeps its smaller
    // font all the same, or the clock's "pm" loses its descender.
    void lineFontUnderAStyleSheet_data()
    {
        QTest::addColumn<QString>("sheet");
        QTest::newRow("sheet set before the bar") << QStringLiteral("QLabel { color: black; }");
        QTest::newRow("sheet set after the bar") << QStringLiteral("QWidget { }");
    }

    void lineFontUnderAStyleSheet()
    {
        QFETCH(QString, sheet);
        const bool before = QTest::currentDataTag() == QLatin1String("sheet set before the bar");
        struct Sheet
        {
            ~Sheet() { qApp->setStyleSheet(QString()); }
        } restore;
        if (before)
            qApp->setStyleSheet(sheet);
        QWidget window;
        window.resize(640, 480);
        auto* bar = new StatusBar(&window);
        bar->setGeometry(0, 460, 640, 20);
        bar->showMessage(QStringLiteral("Scanning (Press Test To Abort)"));
        window.show();
        if (!before)
            qApp->setStyleSheet(sheet);
        const auto labels = bar->findChildren<QLabel*>();
        QVERIFY(!labels.isEmpty());
        for (QLabel* label : labels)
            QVERIFY2(label->font().pointSizeF() <= 10.0, qPrintable(label->text()));
        Corvane::Test::renderImage(&window, QStringLiteral("statusbar-style-sheet-") + (before ? "before" : "after"));
    }

private:
    static Tessary::SystemTray* tray(StatusBar& bar) { return bar.systemTray(); }
};

CORVANE_UI_TEST_MAIN(TestStatusBar)
#include "tst_statusbar.moc"
