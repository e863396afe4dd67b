// The one-second wait of the main screen's keys: it ends as soon as the
// application quits, and leaves no timer behind.

#include "TestMain.h"

#include "tessary/plugins/otdrapplet/OtdrMainScreen.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

class TestKeyWait : public QObject
{
    Q_OBJECT

private slots:
    // Quit comes while a key waits, then another key waits after it: both
    // waits end at once, far within their second. A timer id is taken from
    // the top of the dispatcher's free ids and handed back; a new timer
    // gets that same id back only when every timer the waits started has
    // been handed back too.
    void aWaitEndsWhenTheApplicationQuits()
    {
        qint64 duringWait = -1;
        qint64 afterQuit = -1;
        int freeId = -1;
        int idAfterwards = -2;
        QMetaObject::invokeMethod(
            qApp,
            [&] {
                QTimer probe;
                probe.start(60000);
                freeId = probe.timerId();
                probe.stop();
                QMetaObject::invokeMethod(qApp, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
                QElapsedTimer clock;
                clock.start();
                Tessary::delay();
                duringWait = clock.restart();
                Tessary::delay();
                afterQuit = clock.elapsed();
                probe.start(60000);
                idAfterwards = probe.timerId();
                probe.stop();
            },
            Qt::QueuedConnection);
        QCoreApplication::exec();
        QVERIFY(freeId > 0);
        QVERIFY2(duringWait >= 0 && duringWait < 500, qPrintable(QString::number(duringWait)));
        QVERIFY2(afterQuit >= 0 && afterQuit < 500, qPrintable(QString::number(afterQuit)));
        QCOMPARE(idAfterwards, freeId);
    }

    // Without a quit the wait lasts its second, with events delivered.
    void aWaitDeliversEventsForOneSecond()
    {
        bool delivered = false;
        QMetaObject::invokeMethod(qApp, [&] { delivered = true; }, Qt::QueuedConnection);
        QElapsedTimer clock;
        clock.start();
        Tessary::delay();
        QVERIFY(delivered);
        QVERIFY2(clock.elapsed() >= 950, qPrintable(QString::number(clock.elapsed())));
    }
};

CORVANE_TEST_MAIN(TestKeyWait)
#include "tst_keywait.moc"
