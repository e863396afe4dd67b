/*
 * Drives InterruptMonitor over two kinds of GPIO line: a tree of plain files in the sysfs layout,
 * and a simulated line fetched by number. A case prepares the line first and then constructs the
 * monitor, because construction alone does the exporting and edge setup. Where the wait loop
 * matters, RunningMonitor runs start() in a second thread, and Receiver collects the queued
 * signals on the test's thread. The simulated line also counts value reads, which shows that a
 * wake was handled even when no signal came of it.
 */
#include "corvane/lib/hal/InterruptMonitor.h"
#include "corvane/lib/core/SystemPath.h"
#include "stand-ins/sim/SimGpio.h"

#include "LogCapture.h"
#include "TestMain.h"

#include <QThread>

using Corvane::InterruptMonitor;

namespace {

// Counts interrupts on the test's thread (the monitor emits from its own).
class Receiver : public QObject
{
    Q_OBJECT
public:
    // Changed only while the test's thread handles events, since the connection is queued, so the
    // cases read it without a lock.
    QList<int> identifiers;
public slots:
    void onInterrupt(int identifier) { identifiers.append(identifier); }
};

// A monitor running its wait loop in a thread of its own, as a channel runs it.
class RunningMonitor
{
public:
    // Needs a monitor without a parent, since moveToThread() refuses an object that has one. The
    // thread starts last, when both connections already exist; otherwise started() could pass
    // unheard.
    explicit RunningMonitor(InterruptMonitor* monitor, Receiver* receiver)
        : m_monitor(monitor)
    {
        m_monitor->moveToThread(&m_thread);
        QObject::connect(m_monitor, SIGNAL(interrupted(int)), receiver, SLOT(onInterrupt(int)), Qt::QueuedConnection);
        // started() is emitted in the new thread, where the monitor now lives, so start() runs
        // there directly and holds that thread until its loop ends.
        QObject::connect(&m_thread, SIGNAL(started()), m_monitor, SLOT(start()));
        m_thread.start();
    }
    // Joins the thread even when a failed check leaves the case early; destroying a running
    // QThread would abort the program. Declare this object after the monitor and the receiver, so
    // that it is destroyed before them.
    ~RunningMonitor() { stop(); }

    /// Stops the loop and joins the thread; false when it did not end in time.
    bool stop()
    {
        // Called directly from the test's thread: a queued call would wait behind the very loop it
        // should end.
        m_monitor->stop();
        m_thread.quit();
        // The join comes before the last event pass, so once it succeeds no further signal can be
        // queued and the receiver's count is final.
        const bool ended = m_thread.wait(10000);
        QCoreApplication::processEvents(); // deliver what was queued before the end
        return ended;
    }
    QThread& thread() { return m_thread; }

private:
    InterruptMonitor* m_monitor;
    QThread m_thread;
};

// The marker text keeps an absent file apart from an empty one, which compares equal to QString()
// in the unexport check.
QString readFile(const QString& name)
{
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<missing>");
    return QString::fromLatin1(file.readAll());
}

// The directory must exist already. A failed QVERIFY leaves only this helper: the case is marked
// failed, but its caller runs on.
void writeFile(const QString& name, const QByteArray& content)
{
    QFile file(name);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

} // namespace

class TestInterruptMonitor : public QObject
{
    Q_OBJECT

private:
    QString m_gpioRoot;

    // A sysfs GPIO tree as the kernel shows it, under the test's TESSARY_ROOT.
    void makeSysfs(int gpio, bool withValue)
    {
        QDir().mkpath(m_gpioRoot + QStringLiteral("/gpio%1").arg(gpio));
        writeFile(m_gpioRoot + QStringLiteral("/export"), QByteArray());
        writeFile(m_gpioRoot + QStringLiteral("/unexport"), QByteArray());
        // Starts as "out", so an "in" read back later can only have been written by the monitor.
        writeFile(m_gpioRoot + QStringLiteral("/gpio%1/direction").arg(gpio), "out");
        writeFile(m_gpioRoot + QStringLiteral("/gpio%1/edge").arg(gpio), "none");
        if (withValue)
            writeFile(m_gpioRoot + QStringLiteral("/gpio%1/value").arg(gpio), "0\n");
    }

private slots:
    void init()
    {
        m_gpioRoot = Corvane::systemPath(QStringLiteral("/sys/class/gpio"));
        QDir(Corvane::systemPath(QStringLiteral("/sys"))).removeRecursively();
        QVERIFY(m_gpioRoot.startsWith(Corvane::systemRoot() + QLatin1Char('/')));
    }

    void cleanup()
    {
        Sim::SimulatedGpioLine::clear();
    }

    void sysfsPreparesLine_data()
    {
        // The edges are bits: 1 is rising, 2 is falling, and 1 | 2 = 3 is both.
        QTest::addColumn<int>("edges");
        QTest::addColumn<QString>("edgeFile");
        QTest::newRow("rising") << 1 << QStringLiteral("rising");
        QTest::newRow("falling") << 2 << QStringLiteral("falling");
        QTest::newRow("both") << 3 << QStringLiteral("both");
        QTest::newRow("no edge leaves the file") << 0 << QStringLiteral("none");
    }

    void sysfsPreparesLine()
    {
        QFETCH(int, edges);
        QFETCH(QString, edgeFile);
        makeSysfs(170, true);
        LogCapture log;
        {
            // The inner block ends the monitor's life before the case does, so unexport can be
            // seen empty while it lives and holding "170" afterwards.
            InterruptMonitor monitor(170, InterruptMonitor::Edges(edges));
            QCOMPARE(readFile(m_gpioRoot + QStringLiteral("/export")), QStringLiteral("170"));
            QCOMPARE(readFile(m_gpioRoot + QStringLiteral("/gpio170/direction")), QStringLiteral("in"));
            QCOMPARE(readFile(m_gpioRoot + QStringLiteral("/gpio170/edge")), edgeFile);
            QCOMPARE(monitor.gpioPath(), QFile::encodeName(m_gpioRoot) + "/gpio170");
            QCOMPARE(readFile(m_gpioRoot + QStringLiteral("/unexport")), QString());
            QVERIFY(!log.contains(QStringLiteral("FAILED")));
            QVERIFY(!monitor.isRunning());
        }
        QCOMPARE(readFile(m_gpioRoot + QStringLiteral("/unexport")), QStringLiteral("170"));
    }

    void sysfsDefaultEdgeIsRising()
    {
        makeSysfs(143, true);
        InterruptMonitor monitor(143);
        QCOMPARE(readFile(m_gpioRoot + QStringLiteral("/gpio143/edge")), QStringLiteral("rising"));
    }

    void sysfsValueFileMissing()
    {
        makeSysfs(170, false);
        LogCapture log;
        {
            InterruptMonitor monitor(170, InterruptMonitor::Edges(3));
            const QStringList failures = log.startingWith(QStringLiteral("FAILED to initialize interrupt monitor -"));
            QCOMPARE(failures.size(), 1);
            QCOMPARE(failures.first(), QStringLiteral("FAILED to initialize interrupt monitor - gpio = 170 identifier = 0 edges = 3"));

            // The loop still runs and stop() still ends it.
            Receiver receiver;
            RunningMonitor running(&monitor, &receiver);
            // start() runs at an unknown moment in the other thread. Waiting here makes sure
            // stop() ends a running loop instead of arriving ahead of it.
            QTRY_VERIFY(monitor.isRunning());
            QVERIFY(running.stop());
            QVERIFY(!monitor.isRunning());
            QVERIFY(receiver.identifiers.isEmpty());
        }
        // Destruction unexports the line even though its value never opened.
        QCOMPARE(readFile(m_gpioRoot + QStringLiteral("/unexport")), QStringLiteral("170"));
    }

    void sysfsStopEndsBlockedWait()
    {
        makeSysfs(170, true);
        // The level is high from the outset, so the empty list at the end also shows that a high
        // level alone gives no signal.
        writeFile(m_gpioRoot + QStringLiteral("/gpio170/value"), "1\n");
        InterruptMonitor monitor(170);
        Receiver receiver;
        RunningMonitor running(&monitor, &receiver);
        QTRY_VERIFY(monitor.isRunning());
        // A plain file never reports priority data: the loop blocks until stopped.
        QVERIFY(running.stop());
        QVERIFY(!monitor.isRunning());
        QVERIFY(receiver.identifiers.isEmpty());
    }

    void stopBeforeStartEndsTheNextStart()
    {
        auto line = Sim::SimulatedGpioLine::line(170);
        InterruptMonitor monitor(170);
        // The request must be remembered until start() runs. Were it lost, the direct call below
        // would block the test's own thread.
        monitor.stop();
        monitor.start(); // returns at once on this thread
        QVERIFY(!monitor.isRunning());
    }

    void simulatedEdgeWakesOnce()
    {
        auto line = Sim::SimulatedGpioLine::line(170);
        InterruptMonitor monitor(170);
        QVERIFY(line->isExported());
        QCOMPARE(line->edges(), 1);
        QCOMPARE(monitor.gpioPath(), QByteArray("sim:gpio170"));
        monitor.setIdentifier(4);
        Receiver receiver;
        RunningMonitor running(&monitor, &receiver);
        QTRY_VERIFY(monitor.isRunning());

        line->setLevel(true);
        // Waiting for the first signal keeps the edges apart; rises that come before the value is
        // read would merge into one wake.
        QTRY_COMPARE(receiver.identifiers, QList<int>{4});
        line->setLevel(false); // a falling edge does not wake a rising-edge monitor
        line->setLevel(true);
        QTRY_COMPARE(receiver.identifiers.size(), 2);
        QVERIFY(running.stop());
        QCOMPARE(receiver.identifiers.size(), 2);
        // Two reads for two rises: the fall between them caused none.
        QCOMPARE(line->valueReads(), 2);
    }

    void edgesBeforeTheReadGiveOneSignal()
    {
        auto line = Sim::SimulatedGpioLine::line(170);
        InterruptMonitor monitor(170);
        // Three pulses and the final rise make four rising edges before the loop runs. They leave
        // one pending wake, whose single read finds the line high, hence one signal with the
        // default identifier 0.
        for (int i = 0; i < 3; ++i)
            line->pulse();
        line->setLevel(true);
        Receiver receiver;
        RunningMonitor running(&monitor, &receiver);
        // Waits for the read, not the signal; stop() then joins the thread and delivers a signal
        // queued after that read.
        QTRY_COMPARE(line->valueReads(), 1);
        QVERIFY(running.stop());
        QCOMPARE(receiver.identifiers, QList<int>{0});
        QCOMPARE(line->valueReads(), 1);
    }

    void endedPulseGivesNoSignal_data()
    {
        QTest::addColumn<int>("edges");
        QTest::newRow("rising") << 1;
        QTest::newRow("both") << 3;
    }

    void endedPulseGivesNoSignal()
    {
        QFETCH(int, edges);
        auto line = Sim::SimulatedGpioLine::line(143);
        InterruptMonitor monitor(143, InterruptMonitor::Edges(edges));
        line->pulse();
        Receiver receiver;
        RunningMonitor running(&monitor, &receiver);
        // The pulse left a wake pending, but the read finds the line low again. Waiting for that
        // read proves the wake was handled, so the empty list is not merely early.
        QTRY_COMPARE(line->valueReads(), 1);
        QVERIFY(running.stop());
        QVERIFY(receiver.identifiers.isEmpty());
    }

    void unavailableSimulatedLineIsReported()
    {
        auto line = Sim::SimulatedGpioLine::line(170);
        line->setUnavailable(true);
        LogCapture log;
        InterruptMonitor monitor(170);
        QVERIFY(log.contains(QStringLiteral("FAILED to initialize interrupt monitor -")));
        // A rise that would wake a monitor on an available line. After the failed setup it gives
        // no signal, though the loop still starts and stops.
        line->setLevel(true);
        Receiver receiver;
        RunningMonitor running(&monitor, &receiver);
        QTRY_VERIFY(monitor.isRunning());
        QVERIFY(running.stop());
        QVERIFY(receiver.identifiers.isEmpty());
    }

    void destructionReleasesSimulatedLine()
    {
        auto line = Sim::SimulatedGpioLine::line(170);
        {
            InterruptMonitor monitor(170);
            QVERIFY(line->isExported());
        }
        QVERIFY(!line->isExported());
    }
};

CORVANE_TEST_MAIN(TestInterruptMonitor)
#include "tst_interruptmonitor.moc"
