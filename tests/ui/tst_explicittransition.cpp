// Transitions taken only when triggered: event 1021 carries the transition
// to its machine, which takes it only while the source state is active.

#include "TestMain.h"

#include "corvane/lib/core/CorvaneEvent.h"
#include "corvane/lib/ui/ExplicitTransition.h"

#include <QSignalSpy>
#include <QStateMachine>

using Corvane::ExplicitTransition;

class TestExplicitTransition : public QObject
{
    Q_OBJECT

private:
    QStateMachine* m_machine = nullptr;
    QState* m_a = nullptr;
    QState* m_b = nullptr;
    QState* m_c = nullptr;
    ExplicitTransition* m_toB = nullptr;
    ExplicitTransition* m_toC = nullptr;

    bool in(QState* state) const { return m_machine->configuration().contains(state); }

    // Lets the machine process what was posted to it.
    void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

private slots:
    void init()
    {
        // a -> b -> c, each step its own explicit transition.
        m_machine = new QStateMachine;
        m_a = new QState(m_machine);
        m_b = new QState(m_machine);
        m_c = new QState(m_machine);
        m_toB = new ExplicitTransition(m_a);
        m_toB->setTargetState(m_b);
        m_toC = new ExplicitTransition;
        m_toC->setTargetState(m_c);
        m_b->addTransition(m_toC);
        m_machine->setInitialState(m_a);
        m_machine->start();
        QTRY_VERIFY(in(m_a));
    }

    void cleanup()
    {
        delete m_machine;
        m_machine = nullptr;
    }

    void triggerTakesTransition()
    {
        QSignalSpy taken(m_toB, SIGNAL(triggered()));
        m_toB->trigger();
        // Posted, not taken at once.
        QVERIFY(in(m_a));
        QTRY_VERIFY(in(m_b));
        QCOMPARE(taken.count(), 1);
        m_toC->trigger();
        QTRY_VERIFY(in(m_c));
    }

    // Requests that the machine cannot honour when it processes them.
    void requestsDropped_data()
    {
        QTest::addColumn<QString>("request");
        QTest::newRow("source not active") << "inactive";
        QTest::newRow("plain event of the number") << "plain";
        QTest::newRow("event of another transition") << "other";
    }

    void requestsDropped()
    {
        QFETCH(QString, request);
        QSignalSpy taken(m_toB, SIGNAL(triggered()));
        if (request == QLatin1String("inactive")) {
            m_toC->trigger();
        } else if (request == QLatin1String("plain")) {
            m_machine->postEvent(new QEvent(QEvent::Type(Corvane::CorvaneEvent::ExplicitTransition)));
        } else {
            ExplicitTransition stray;
            m_machine->postEvent(new Corvane::ExplicitTransitionEvent(&stray));
        }
        settle();
        QVERIFY(in(m_a));
        QCOMPARE(taken.count(), 0);
        // The machine still answers a proper request afterwards.
        m_toB->trigger();
        QTRY_VERIFY(in(m_b));
    }

    void eventIsOurs()
    {
        Corvane::ExplicitTransitionEvent event(m_toB);
        QCOMPARE(int(event.type()), 1021);
        QVERIFY(Corvane::CorvaneEvent::cast(&event));
        QCOMPARE(event.transition(), m_toB);
    }

    void withoutMachine()
    {
        ExplicitTransition loose;
        loose.trigger();
        QState alone;
        auto* fromAlone = new ExplicitTransition(&alone);
        fromAlone->trigger();
        settle();
        QCOMPARE(fromAlone->machine(), nullptr);
        // A request outliving its transition carries null and takes nothing.
        auto* doomed = new ExplicitTransition(m_a);
        doomed->setTargetState(m_c);
        doomed->trigger();
        delete doomed;
        settle();
        QVERIFY(in(m_a));
    }
};

CORVANE_TEST_MAIN(TestExplicitTransition)
#include "tst_explicittransition.moc"
