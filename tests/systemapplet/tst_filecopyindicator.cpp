// The status-bar indicator of a background copy or move, driven through its
// slots as a transfer drives it, in a status bar on screen: its states, the
// progress bar and the status texts with their durations.

#include "UiTestMain.h"

#include "corvane/lib/ui/IndicatorBar.h"
#include "tessary/lib/ui/StatusBar.h"
#include "tessary/plugins/systemapplet/FileCopyIndicator.h"

#include <QPointer>
#include <QProgressBar>
#include <QSignalSpy>
#include <QVBoxLayout>

using Tessary::FileCopyIndicator;

namespace {

QString stateOf(FileCopyIndicator* indicator)
{
    const QSet<Corvane::AbstractIndicatorState*> states = indicator->currentStates();
    return states.size() == 1 ? (*states.begin())->objectName() : QString();
}

} // namespace

class TestFileCopyIndicator : public QObject
{
    Q_OBJECT

private:
    QScopedPointer<QWidget> m_window;
    Tessary::StatusBar* m_bar = nullptr;
    FileCopyIndicator* m_indicator = nullptr;

    // Lets the indicator's machine take every posted transition.
    void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    // Calls the indicator's slots as a row of runs_data() names them,
    // letting the machine take each step first when @p settleEach.
    void perform(const QStringList& calls, bool settleEach)
    {
        int started = 0;
        for (const QString& call : calls) {
            if (call == QLatin1String("p"))
                m_indicator->onPreparingStarted();
            else if (call == QLatin1String("pf"))
                m_indicator->onPreparingFailed();
            else if (call.startsWith(QLatin1Char('c')))
                m_indicator->onPreparingCompleted(call.mid(1).toInt());
            else if (call == QLatin1String("s"))
                m_indicator->onFileStarted(QStringLiteral("/media/mmc/data/%1.sor").arg(++started));
            else if (call == QLatin1String("f"))
                m_indicator->onFinished();
            else if (call == QLatin1String("x"))
                m_indicator->onFailed();
            else if (call == QLatin1String("k"))
                m_indicator->onCancelled();
            if (settleEach)
                settle();
        }
    }

private slots:
    void init()
    {
        m_window.reset(new QWidget);
        auto* layout = new QVBoxLayout(m_window.data());
        layout->addStretch();
        m_bar = new Tessary::StatusBar;
        layout->addWidget(m_bar);
        m_window->resize(640, 120);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.data()));
        m_indicator = new FileCopyIndicator;
        m_bar->systemTray()->indicators()->prepend(m_indicator);
        m_indicator->start();
        m_indicator->show();
        QCOMPARE(stateOf(m_indicator), QStringLiteral("_initialState"));
    }

    void cleanup()
    {
        // Inserted without a parent, the indicator stays the test's: the bar
        // gives it back (parentless) when it goes.
        m_window.reset();
        delete m_indicator;
        m_indicator = nullptr;
    }

    // Each row is a run of the indicator's slots: "p" preparing started,
    // "pf" preparing failed, "c<n>" preparing completed with n, "s" a file
    // started ("/media/mmc/data/<k>.sor", k counting from 1), "f" finished,
    // "x" failed, "k" cancelled.
    void runs_data()
    {
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("progress");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("duration");
        QTest::addColumn<bool>("barShown");

        QTest::newRow("preparing") << QStringList{"p"} << "_preparingState" << ""
                                   << "Preparing To Transfer Files..." << 0 << true;
        QTest::newRow("second preparing start changes nothing")
            << QStringList{"p", "p"} << "_preparingState" << "" << "Preparing To Transfer Files..." << 0 << true;
        QTest::newRow("preparing then failing shows no text")
            << QStringList{"p", "pf"} << "_preparingFailedState" << "" << "" << 0 << false;
        QTest::newRow("file started while preparing is dropped")
            << QStringList{"p", "s"} << "_preparingState" << "" << "Preparing To Transfer Files..." << 0 << true;
        QTest::newRow("5 announced, 3 started")
            << QStringList{"p", "c5", "s", "s", "s"} << "_copyingState" << "60% (3 of 5)"
            << "Transfering: /media/mmc/data/3.sor" << 0 << true;
        QTest::newRow("finished after 7 announced")
            << QStringList{"p", "c7", "s", "s", "f"} << "_finishedState" << ""
            << "Successfully Transfered 7 Files" << 6000 << false;
        QTest::newRow("failed") << QStringList{"p", "c2", "s", "s", "x"} << "_failedState" << ""
                                << "File Transfer Failed" << 6000 << false;
        QTest::newRow("cancelled") << QStringList{"p", "c4", "s", "k"} << "_cancelledState" << ""
                                   << "File Transfer Cancelled" << 6000 << false;
        QTest::newRow("finish before any announcement is dropped")
            << QStringList{"p", "f"} << "_preparingState" << "" << "Preparing To Transfer Files..." << 0 << true;
    }

    void runs()
    {
        QFETCH(QStringList, calls);
        QFETCH(QString, state);
        QFETCH(QString, progress);
        QFETCH(QString, status);
        QFETCH(int, duration);
        QFETCH(bool, barShown);

        QSignalSpy statuses(m_indicator, SIGNAL(statusChanged(QString,int)));
        // Each step is taken before the next call, as from the worker.
        perform(calls, true);
        QTRY_COMPARE(stateOf(m_indicator), state);
        QVERIFY(!statuses.isEmpty());
        QCOMPARE(statuses.last().at(0).toString(), status);
        QCOMPARE(statuses.last().at(1).toInt(), duration);
        QCOMPARE(m_bar->currentMessage(), status);
        QCOMPARE(m_indicator->progressBar()->isVisible(), barShown);
        if (!progress.isEmpty())
            QCOMPARE(m_indicator->progressBar()->text(), progress);
        if (calls.size() == 2 && calls.at(1) == QLatin1String("p")) {
            // The second start neither restarted the state nor announced again.
            QCOMPARE(statuses.count(), 1);
            QCOMPARE(m_indicator->progressBar()->maximum(), 0);
        }
    }

    // The calls come as from the worker, queued one after the other, and a
    // deferred deletion of the indicator is carried out before its machine
    // takes them: a closing text triggered still reaches the status bar,
    // and nothing else is announced on the way out.
    void closingTextOutlivesAnEarlyDeletion_data()
    {
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QString>("status");

        QTest::newRow("finished") << QStringList{"p", "c7", "s", "s", "f"} << "Successfully Transfered 7 Files";
        QTest::newRow("failed") << QStringList{"p", "c2", "s", "x"} << "File Transfer Failed";
        QTest::newRow("cancelled") << QStringList{"p", "c4", "k"} << "File Transfer Cancelled";
        QTest::newRow("still copying") << QStringList{"p", "c3", "s"} << "";
        QTest::newRow("finish before any announcement") << QStringList{"p", "f"} << "";
        QTest::newRow("preparing failed") << QStringList{"p", "pf"} << "";
    }

    void closingTextOutlivesAnEarlyDeletion()
    {
        QFETCH(QStringList, calls);
        QFETCH(QString, status);

        QSignalSpy statuses(m_indicator, SIGNAL(statusChanged(QString,int)));
        perform(calls, false);
        const QPointer<FileCopyIndicator> indicator(m_indicator);
        m_indicator->deleteLater();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(indicator.isNull());
        m_indicator = nullptr;

        QCOMPARE(m_bar->currentMessage(), status);
        if (status.isEmpty()) {
            QVERIFY(statuses.isEmpty());
        } else {
            QCOMPARE(statuses.count(), 1);
            QCOMPARE(statuses.last().at(0).toString(), status);
            QCOMPARE(statuses.last().at(1).toInt(), 6000);
        }
    }

    void image()
    {
        m_indicator->onPreparingStarted();
        m_indicator->onPreparingCompleted(5);
        for (int i = 1; i <= 3; ++i)
            m_indicator->onFileStarted(QStringLiteral("/media/mmc/data/%1.sor").arg(i));
        QTRY_COMPARE(m_indicator->progressBar()->value(), 3);
        const QImage shot = Corvane::Test::renderImage(m_window.data(), QStringLiteral("copying"));
        QVERIFY(!shot.isNull());
        // The bar sits inside the status bar, at the indicator's place.
        const QRect bar(m_indicator->progressBar()->mapTo(m_window.data(), QPoint(0, 0)),
                        m_indicator->progressBar()->size());
        QVERIFY(m_bar->geometry().contains(bar));
        QVERIFY(bar.width() > 20);
    }
};

CORVANE_UI_TEST_MAIN(TestFileCopyIndicator)
#include "tst_filecopyindicator.moc"
