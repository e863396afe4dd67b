/*
 * Checks how events are recognised by type number and turned back into their own class, and how
 * applet events let a receiver refuse a step. Numbers 1001 to 5199 count as castable, but a cast
 * succeeds just for an object that really is of the class. The remaining tests cover reserving
 * those numbers with Qt, the separate accepted and allowed flags, and the fixed numbers of the
 * applet events.
 */
#include "corvane/lib/applet/AppletEvents.h"
#include "corvane/lib/core/CorvaneEvent.h"

#include "TestMain.h"

#include <memory>

using Corvane::CorvaneEvent;

class TestCorvaneEvent : public QObject
{
    Q_OBJECT

private slots:
    // The rows sit on both edges of the range: 1000 and 5200 fall just outside, 1001 and 5199 just
    // inside.
    void canCast_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("castable");
        QTest::newRow("1000") << 1000 << false;
        QTest::newRow("1001") << 1001 << true;
        QTest::newRow("1007") << 1007 << true;
        QTest::newRow("5199") << 5199 << true;
        QTest::newRow("5200") << 5200 << false;
        QTest::newRow("Qt event") << int(QEvent::KeyPress) << false;
    }

    void canCast()
    {
        QFETCH(int, type);
        QFETCH(bool, castable);
        QEvent plain(static_cast<QEvent::Type>(type));
        // canCast() goes by the number alone, so a plain QEvent numbered 1001 passes here and
        // still gets null from cast() below.
        QCOMPARE(CorvaneEvent::canCast(&plain), castable);
        // A plain QEvent is never handed out as a CorvaneEvent, whatever its
        // number (treating it as one would read past the object).
        QCOMPARE(CorvaneEvent::cast(&plain), static_cast<CorvaneEvent*>(nullptr));
        if (castable) {
            CorvaneEvent event(type);
            QCOMPARE(CorvaneEvent::cast(&event), &event);
            QCOMPARE(int(event.type()), type);
        }
    }

    void nullEventIsNotCast()
    {
        QVERIFY(!CorvaneEvent::canCast(nullptr));
        QCOMPARE(CorvaneEvent::cast(nullptr), static_cast<CorvaneEvent*>(nullptr));
    }

    // Qt makes a plain QEvent with its accept flag set. These start cleared, so isAccepted() is
    // true only after a receiver has called accept().
    void madeWithAcceptFlagCleared()
    {
        CorvaneEvent event(CorvaneEvent::OtdrStateChange);
        QVERIFY(!event.isAccepted());
        event.accept();
        QVERIFY(event.isAccepted());
        Corvane::AppletOpenEvent open(nullptr);
        QVERIFY(!open.isAccepted());
    }

    void registerTypesReservesTheRange()
    {
        CorvaneEvent::registerTypes();
        for (int hint : {1001, 1500, 5199}) {
            // Qt grants the hinted number if it is free and another one otherwise, so getting a
            // different number shows that the hint was already taken.
            const int granted = QEvent::registerEventType(hint);
            QVERIFY2(granted != hint, qPrintable(QString::number(granted)));
            // The substitute must also lie outside the range, or a foreign event could pass
            // canCast().
            QVERIFY2(granted < CorvaneEvent::FirstType || granted > CorvaneEvent::LastType, qPrintable(QString::number(granted)));
        }
        // A second call is harmless.
        CorvaneEvent::registerTypes();
    }

    void aboutToEventsCarryAllowedFlag_data()
    {
        QTest::addColumn<int>("type");
        QTest::newRow("about to open") << int(CorvaneEvent::AppletAboutToOpen);
        QTest::newRow("about to close") << int(CorvaneEvent::AppletAboutToClose);
        QTest::newRow("about to save") << int(CorvaneEvent::AppletAboutToSave);
        QTest::newRow("about to restore") << int(CorvaneEvent::AppletAboutToRestore);
    }

    void aboutToEventsCarryAllowedFlag()
    {
        QFETCH(int, type);
        std::unique_ptr<Corvane::AppletVetoEvent> event;
        switch (type) {
        // The event is built by its own class but held as the veto base, so the checks below go
        // through the shared interface. A type without a case would leave the pointer null, which
        // the check after the switch catches.
        case Corvane::AppletAboutToOpenEvent::Type: event.reset(new Corvane::AppletAboutToOpenEvent(nullptr)); break;
        case Corvane::AppletAboutToCloseEvent::Type: event.reset(new Corvane::AppletAboutToCloseEvent(nullptr)); break;
        case Corvane::AppletAboutToSaveEvent::Type: event.reset(new Corvane::AppletAboutToSaveEvent(nullptr)); break;
        case Corvane::AppletAboutToRestoreEvent::Type: event.reset(new Corvane::AppletAboutToRestoreEvent(nullptr)); break;
        }
        QVERIFY(event);
        QCOMPARE(int(event->type()), type);
        QVERIFY(event->isAllowed());
        QVERIFY(!event->isAccepted());

        // A receiver refuses by clearing the flag; accepting plays no part.
        event->accept();
        QVERIFY(event->isAllowed());
        event->setAllowed(false);
        QVERIFY(!event->isAllowed());

        // Follows the path of a receiver that is handed a bare QEvent*: test the number, cast,
        // then ask by dynamic_cast whether the event can be refused.
        QEvent* asQEvent = event.get();
        QVERIFY(CorvaneEvent::canCast(asQEvent));
        QCOMPARE(dynamic_cast<Corvane::AppletVetoEvent*>(CorvaneEvent::cast(asQEvent)), event.get());
    }

    // Spelled out as literals so that renumbering the enum fails here. Each about-to event comes
    // directly before its step, as 1009 before 1010.
    void appletEventNumbers()
    {
        QCOMPARE(int(Corvane::AppletAboutToOpenEvent::Type), 1009);
        QCOMPARE(int(Corvane::AppletOpenEvent::Type), 1010);
        QCOMPARE(int(Corvane::AppletAboutToCloseEvent::Type), 1011);
        QCOMPARE(int(Corvane::AppletCloseEvent::Type), 1012);
        QCOMPARE(int(Corvane::AppletAboutToSaveEvent::Type), 1013);
        QCOMPARE(int(Corvane::AppletSaveEvent::Type), 1014);
        QCOMPARE(int(Corvane::AppletAboutToRestoreEvent::Type), 1015);
        QCOMPARE(int(Corvane::AppletRestoreEvent::Type), 1016);
        // The other steps carry no veto.
        Corvane::AppletSaveEvent save(nullptr);
        // Starts from the common applet base, so the answer depends on the object's real class;
        // null means a save event has no allowed flag to clear.
        QVERIFY(!dynamic_cast<Corvane::AppletVetoEvent*>(static_cast<Corvane::AppletEvent*>(&save)));
    }
};

CORVANE_TEST_MAIN(TestCorvaneEvent)
#include "tst_corvaneevent.moc"
