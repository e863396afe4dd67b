/*
 * Checks how a manager passes scan samples through a registered processor into a trace and then
 * announces the outcome, for three occasions: an update, a finished scan and an aborted one. A
 * test registers a processor, places signal spies, hands over samples and then compares what the
 * processor recorded, what the trace holds and what the spy caught. The processor used here
 * doubles its input, so a processed result can be told from raw samples by its values. Helpers
 * keyed by the occasion let one test body cover the three paths. The test class has no members, so
 * nothing carries over between rows.
 */
#include "corvane/lib/device/otdr/processor/AbstractOtdrProcessor.h"
#include "corvane/lib/device/otdr/processor/OtdrProcessorManager.h"
#include "corvane/lib/trace/Trace.h"

#include "TestMain.h"

#include <QSignalSpy>

using Corvane::AbstractOtdrProcessor;
using Corvane::OtdrProcessorManager;
using Corvane::Trace;

namespace {

Trace::Data samples(std::initializer_list<float> values)
{
    Trace::Data data;
    for (float v : values)
        data.append(v);
    return data;
}

// Copies the samples into a plain QVector, so that the expected values can be written as a braced
// list and the comparison is by content, not by shared storage.
QVector<float> toVector(const Trace::Data& data)
{
    return QVector<float>(data.constBegin(), data.constEnd());
}

// Doubles every input sample into the output and remembers what it found.
class DoublingProcessor : public AbstractOtdrProcessor
{
public:
    // Expects both buffers to be set and the output to be at least as long as the input: the loop
    // runs over the input's size and writes to the output without checking its length. Sizing the
    // output is left to the manager.
    void process(Trace* trace) override
    {
        ++calls;
        lastTrace = trace;
        // Taken before the loop overwrites the output. This snapshot is how
        // outputKeepsItsValuesBetweenRuns() sees what the previous run left behind.
        outputOnEntry = QVector<float>(output.data, output.data + output.array->size());
        for (int i = 0; i < input.array->size(); ++i)
            output.data[i] = 2.0f * input.data[i];
    }

    int calls = 0;
    Trace* lastTrace = nullptr;
    QVector<float> outputOnEntry;
};

// Emits what a scanner emits, so the string connections are checked.
class ScannerStandIn : public QObject
{
    Q_OBJECT
signals:
    // The spelling of the parameter types matters. Moc keeps them as text, and SIGNAL() and SLOT()
    // strings are matched against that text, so Corvane::Trace::Data stays qualified and Trace*
    // stays unqualified here and in the connect calls.
    void updateAvailable(const Corvane::Trace::Data& data, Trace* trace, int current, int total);
    void scanningFinished(const Corvane::Trace::Data& data, Trace* trace);
    void scanningAborted(const Corvane::Trace::Data& data, Trace* trace);
};

enum Occasion { Update, Finish, Abort };

void registerFor(OtdrProcessorManager& manager, Occasion occasion, AbstractOtdrProcessor* processor)
{
    switch (occasion) {
    case Update: manager.setUpdateProcessor(processor); break;
    case Finish: manager.setFinishProcessor(processor); break;
    case Abort: manager.setAbortProcessor(processor); break;
    }
}

// An update needs a progress pair that the other two occasions lack; 0 of 1 is a filler, as
// progress has its own test in progressPassesThrough().
void runFor(OtdrProcessorManager& manager, Occasion occasion, const Trace::Data& data, Trace* trace)
{
    switch (occasion) {
    case Update: manager.processUpdate(data, trace, 0, 1); break;
    case Finish: manager.processFinish(data, trace); break;
    case Abort: manager.processAbort(data, trace); break;
    }
}

// Gives the signature as a string, so that one QSignalSpy line serves the three signals. Abort
// leaves the switch and returns below it, which gives every path a return value.
const char* signalFor(Occasion occasion)
{
    switch (occasion) {
    case Update: return SIGNAL(updateProcessed(Trace*,int,int));
    case Finish: return SIGNAL(finishProcessed(Trace*));
    case Abort: break;
    }
    return SIGNAL(abortProcessed(Trace*));
}

} // namespace

// Needed for Occasion to be a test data column and to be read by QFETCH. It stands outside the
// unnamed namespace because the macro specializes a template of the global namespace.
Q_DECLARE_METATYPE(Occasion)

class TestOtdrProcessorManager : public QObject
{
    Q_OBJECT

private slots:
    void occasions_data()
    {
        // Rows shared by the tests that differ by occasion alone; their own _data slots call this
        // one. Qt Test does not run a slot whose name ends in _data as a test.
        QTest::addColumn<Occasion>("occasion");
        QTest::newRow("update") << Update;
        QTest::newRow("finish") << Finish;
        QTest::newRow("abort") << Abort;
    }

    void processedResultReachesTheTrace_data() { occasions_data(); }
    void processedResultReachesTheTrace()
    {
        QFETCH(Occasion, occasion);
        OtdrProcessorManager manager;
        DoublingProcessor processor;
        DoublingProcessor other;
        // Only the processor of the occasion runs.
        manager.setUpdateProcessor(&other);
        manager.setFinishProcessor(&other);
        manager.setAbortProcessor(&other);
        // Must follow the three setters above: it replaces the other processor for the tested
        // occasion and leaves it in place for the remaining two, where a wrong dispatch would
        // raise other.calls.
        registerFor(manager, occasion, &processor);
        Trace trace;
        QSignalSpy changed(&trace, SIGNAL(dataChanged()));
        QSignalSpy processed(&manager, signalFor(occasion));

        runFor(manager, occasion, samples({1, 2, 3}), &trace);

        QCOMPARE(processor.calls, 1);
        QCOMPARE(other.calls, 0);
        QCOMPARE(processor.lastTrace, &trace);
        QCOMPARE(toVector(trace.data()), QVector<float>({2, 4, 6}));
        // One run changes the trace's data once, so a listener does not see the raw samples first
        // and the doubled ones after.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(processed.count(), 1);
        QCOMPARE(processed.first().first().value<Trace*>(), &trace);
    }

    void missingOrDisabledProcessorStoresRawValues_data()
    {
        QTest::addColumn<Occasion>("occasion");
        QTest::addColumn<bool>("registered");
        // Gives six rows, two for each occasion: without a processor, and with one that is
        // registered but disabled.
        for (Occasion occasion : {Update, Finish, Abort}) {
            const char* name = occasion == Update ? "update" : occasion == Finish ? "finish" : "abort";
            QTest::addRow("%s, none", name) << occasion << false;
            QTest::addRow("%s, disabled", name) << occasion << true;
        }
    }
    void missingOrDisabledProcessorStoresRawValues()
    {
        QFETCH(Occasion, occasion);
        QFETCH(bool, registered);
        OtdrProcessorManager manager;
        DoublingProcessor processor;
        processor.setEnabled(false);
        if (registered)
            registerFor(manager, occasion, &processor);
        Trace trace;
        QSignalSpy processed(&manager, signalFor(occasion));

        runFor(manager, occasion, samples({1000, 2000, 3000}), &trace);

        QCOMPARE(processor.calls, 0);
        // Unchanged input shows that the processor was passed over; a run would have left 2000,
        // 4000 and 6000. The signal is still sent once, so receivers need not know whether a
        // processor took part.
        QCOMPARE(toVector(trace.data()), QVector<float>({1000, 2000, 3000}));
        QCOMPARE(processed.count(), 1);
    }

    void nullTraceIsNotProcessedButAnnounced_data() { occasions_data(); }
    void nullTraceIsNotProcessedButAnnounced()
    {
        QFETCH(Occasion, occasion);
        OtdrProcessorManager manager;
        DoublingProcessor processor;
        registerFor(manager, occasion, &processor);
        QSignalSpy processed(&manager, signalFor(occasion));

        // The processor is registered and enabled, so the null trace is the one reason for it not
        // to run. The signal still arrives and carries the null pointer, which means receivers
        // have to expect it.
        runFor(manager, occasion, samples({1, 2}), nullptr);

        QCOMPARE(processor.calls, 0);
        QCOMPARE(processed.count(), 1);
        QCOMPARE(processed.first().first().value<Trace*>(), static_cast<Trace*>(nullptr));
    }

    void progressPassesThrough_data()
    {
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("total");
        QTest::newRow("first of ten") << 0 << 10;
        QTest::newRow("last of ten") << 9 << 10;
        // A total of -1 stands for a scan without a known end, so the manager has to hand it on as
        // it is and not treat it as a count.
        QTest::newRow("real time") << 41 << -1;
    }
    void progressPassesThrough()
    {
        QFETCH(int, current);
        QFETCH(int, total);
        OtdrProcessorManager manager;
        Trace trace;
        QSignalSpy processed(&manager, SIGNAL(updateProcessed(Trace*,int,int)));
        manager.processUpdate(samples({1}), &trace, current, total);
        QCOMPARE(processed.count(), 1);
        QCOMPARE(processed.first().at(1).toInt(), current);
        QCOMPARE(processed.first().at(2).toInt(), total);
    }

    void outputKeepsItsValuesBetweenRuns()
    {
        OtdrProcessorManager manager;
        DoublingProcessor processor;
        manager.setUpdateProcessor(&processor);
        Trace trace;

        manager.processUpdate(samples({1, 2, 3}), &trace, 0, 2);
        manager.processUpdate(samples({5, 6, 7}), &trace, 1, 2);
        // The second run finds 2, 4, 6, the doubled first input. A processor may therefore build
        // on its last result, and clearing the output between runs would break that.
        QCOMPARE(processor.outputOnEntry, QVector<float>({2, 4, 6}));

        // A longer input keeps the earlier values in front.
        manager.processUpdate(samples({1, 1, 1, 1, 1}), &trace, 0, 1);
        // The output grew from 3 to 5 values before the processor ran. The first three are the
        // doubled 5, 6, 7 of the second run; what the two new places hold is left unchecked.
        QCOMPARE(processor.outputOnEntry.size(), 5);
        QCOMPARE(processor.outputOnEntry.mid(0, 3), QVector<float>({10, 12, 14}));
        QCOMPARE(toVector(trace.data()), QVector<float>({2, 2, 2, 2, 2}));
    }

    void ownInputIsNotCopied()
    {
        OtdrProcessorManager manager;
        Trace trace;
        manager.prepareForProcessing(samples({4, 5, 6}), &trace);
        const float* before = manager.input().constData();
        // Passes the manager a reference to its own input. The unchanged data pointer below shows
        // that the samples were neither copied nor reallocated, and constData() itself does not
        // detach shared data.
        manager.prepareForProcessing(manager.input(), &trace);
        QCOMPARE(manager.input().constData(), before);
        QCOMPARE(toVector(manager.input()), QVector<float>({4, 5, 6}));
        QCOMPARE(manager.output().size(), 3);
    }

    void scannerSignalsReachTheSlotsAndResultsArriveQueued()
    {
        OtdrProcessorManager manager;
        DoublingProcessor processor;
        manager.setUpdateProcessor(&processor);
        manager.setFinishProcessor(&processor);
        manager.setAbortProcessor(&processor);
        ScannerStandIn scanner;
        // A string connection is matched at run time, so a misspelled or changed signature still
        // compiles; the check of the return value is what catches it.
        QVERIFY(connect(&scanner, SIGNAL(updateAvailable(Corvane::Trace::Data,Trace*,int,int)), &manager,
                        SLOT(processUpdate(Corvane::Trace::Data,Trace*,int,int))));
        QVERIFY(connect(&scanner, SIGNAL(scanningFinished(Corvane::Trace::Data,Trace*)), &manager,
                        SLOT(processFinish(Corvane::Trace::Data,Trace*))));
        QVERIFY(connect(&scanner, SIGNAL(scanningAborted(Corvane::Trace::Data,Trace*)), &manager,
                        SLOT(processAbort(Corvane::Trace::Data,Trace*))));
        QSignalSpy update(&manager, SIGNAL(updateProcessed(Trace*,int,int)));
        QSignalSpy finish(&manager, SIGNAL(finishProcessed(Trace*)));
        QSignalSpy abort(&manager, SIGNAL(abortProcessed(Trace*)));
        // The device receives the results queued on its own thread.
        QObject device;
        int queued = 0;
        connect(&manager, &OtdrProcessorManager::updateProcessed, &device, [&] { ++queued; }, Qt::QueuedConnection);

        Trace trace;
        emit scanner.updateAvailable(samples({1}), &trace, 0, -1);
        emit scanner.scanningFinished(samples({2}), &trace);
        emit scanner.scanningAborted(samples({3}), &trace);

        // Sender and manager live in the same thread, so each emit ran its slot before returning
        // and the three runs are already done.
        QCOMPARE(processor.calls, 3);
        QCOMPARE(update.count(), 1);
        QCOMPARE(finish.count(), 1);
        QCOMPARE(abort.count(), 1);
        // The three occasions write to the same trace, so the last one, the abort with 3, decides
        // its contents.
        QCOMPARE(toVector(trace.data()), QVector<float>({6}));
        // The queued call waits for the event loop, which has not run since the emit. QTRY_COMPARE
        // then spins the loop and lets it arrive.
        QCOMPARE(queued, 0);
        QTRY_COMPARE(queued, 1);
    }

    // A new processor has no buffers but is already enabled. After swap() the two pointers have
    // changed places, which the addresses show; the vectors themselves stay where they are.
    void bufferFollowsItsVectorWhenSet()
    {
        DoublingProcessor processor;
        QVERIFY(!processor.inputData());
        QVERIFY(!processor.outputData());
        QVERIFY(processor.isEnabled());
        Trace::Data in = samples({1, 2});
        Trace::Data out = samples({0});
        processor.setInputData(&in);
        processor.setOutputData(&out);
        processor.swap();
        QCOMPARE(processor.inputData(), &out);
        QCOMPARE(processor.outputData(), &in);
    }
};

CORVANE_TEST_MAIN(TestOtdrProcessorManager)
#include "tst_otdrprocessormanager.moc"
