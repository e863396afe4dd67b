/*
 * Drives a trace post-processor base through a recording subclass, and the trend filter built on
 * it through synthetic fibre traces. The base tests fix how process(), processQuietly() and
 * abort() order the signals, run() and the processing state, including calls that arrive in the
 * middle of a run. The filter tests put samples into a Trace, call process() and then compare the
 * samples read back, the signals and the log. LogLines gathers log output in static storage shared
 * by the tests, so init() has to empty it before a test may draw conclusions from it.
 */
#include "corvane/lib/applet/otdr/TracePostProcessor.h"
#include "corvane/lib/applet/otdr/TrendFilterTraceProcessor.h"
#include "corvane/lib/core/Log.h"
#include "corvane/lib/trace/EventTable.h"
#include "corvane/lib/trace/Trace.h"
#include "stand-ins/tracegen/TraceGenerator.h"

#include "TestMain.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <vector>

// Lets the sample vectors travel in a QVariant, which addColumn() and QFETCH need. It has to stand
// at global scope, ahead of the first use of the type in a data table.
Q_DECLARE_METATYPE(std::vector<float>)

using Corvane::Trace;
using Corvane::TracePostProcessor;
using Corvane::TrendFilterTraceProcessor;
using Tessary::Sim::FiberEvent;
using Tessary::Sim::FiberScenario;

namespace {

// Keeps the lines written to one logger.
class LogLines : public el::LogDispatchCallback
{
public:
    // Without this between tests, failures() would still count the lines of an earlier data row
    // and lastPassCount() could answer with an earlier run.
    static void clear()
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        s_lines.clear();
    }
    /// The pass count of the last exit line of the trend filter, -1 without one.
    static int lastPassCount()
    {
        // A message containing "runtime ms = 12 iters = 17" yields 17. The sign is accepted too,
        // so a negative count is captured as it stands.
        static const QRegularExpression exitLine(QStringLiteral("runtime ms =\\s*\\d+\\s+iters =\\s*(-?\\d+)"));
        std::lock_guard<std::mutex> lock(s_mutex);
        // Searched from the newest line backwards, so that the latest run wins when the filter has
        // logged several exit lines.
        for (int i = s_lines.size() - 1; i >= 0; --i) {
            const QRegularExpressionMatch match = exitLine.match(s_lines.at(i).second);
            if (s_lines.at(i).first == QLatin1String("core-trend") && match.hasMatch())
                return match.captured(1).toInt();
        }
        // Callers must test for this before comparing with a limit: -1 would pass a plain "less
        // than the maximum" check.
        return -1;
    }
    // Counts a message only when FAILED stands at its very start. The result is a copy, so the
    // caller can read it without holding the mutex.
    static QStringList failures(const char* logger)
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        QStringList out;
        for (const auto& line : s_lines)
            if (line.first == QLatin1String(logger) && line.second.startsWith(QLatin1String("FAILED")))
                out.append(line.second);
        return out;
    }

protected:
    // The logging library calls this for the messages it dispatches, on whichever thread logs;
    // hence the lock shared with the readers.
    void handle(const el::LogDispatchData* data) override
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        // Keeps the bare message and not the formatted line, so no timestamp or level gets in
        // front of the FAILED that failures() looks for.
        s_lines.append({QString::fromStdString(data->logMessage()->logger()->id()),
                        QString::fromStdString(data->logMessage()->message())});
    }

private:
    static std::mutex s_mutex; // guards s_lines
    // Logger id first, message second. Static because the logging library creates the callback
    // object itself, which leaves the tests no instance to ask.
    static QList<QPair<QString, QString>> s_lines;
};
std::mutex LogLines::s_mutex;
QList<QPair<QString, QString>> LogLines::s_lines;

// A post-processor whose run() records what it saw and does what the test
// asks of it in the middle of the run.
class RecordingProcessor : public TracePostProcessor
{
    Q_OBJECT

public:
    using TracePostProcessor::TracePostProcessor;

    // Plain addresses in the order of the runs. They are for comparing, not for dereferencing: a
    // test may delete the trace during its run.
    QList<Trace*> runs;
    QList<bool> processingDuringRun;
    int quits = 0;
    // May stay empty; run() then only records.
    std::function<void()> duringRun;

protected:
    void run() override
    {
        // Recorded ahead of duringRun, which may abort the run or delete the trace; after either,
        // trace() is null and isProcessing() false.
        runs.append(trace());
        processingDuringRun.append(isProcessing());
        if (duringRun)
            duringRun();
    }
    // Counts the requests and stops nothing, so after an abort() run() still goes on to its normal
    // return.
    void quit() override { ++quits; }
};

// The container gets its full size first, because std::copy overwrites existing elements and does
// not append.
Trace::Data toData(const std::vector<float>& v)
{
    Trace::Data d(int(v.size()));
    std::copy(v.begin(), v.end(), d.begin());
    return d;
}

// Returns an independent copy, so a later change of the trace does not alter samples already taken
// for comparison.
std::vector<float> samplesOf(const Trace& trace)
{
    const Trace::Data& d = trace.data();
    return std::vector<float>(d.constBegin(), d.constEnd());
}

// Bitwise, so that NaN samples compare equal to themselves.
bool sameSamples(const std::vector<float>& a, const std::vector<float>& b)
{
    // The empty case is answered before memcmp, since data() of an empty vector may be null and
    // memcmp must not be given null even for zero bytes. Being bitwise, the comparison also tells
    // 0.0 from -0.0.
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

// Takes the argument list of one recorded emission, which must hold at least one argument, and
// unpacks the first as a trace.
Trace* pointerArgument(const QList<QVariant>& arguments)
{
    return arguments.at(0).value<Trace*>();
}

} // namespace

class TestTrendPostProcessor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        el::Helpers::installLogDispatchCallback<LogLines>("tst-trendpostprocessor");
        // Queued calls copy their arguments by registered type, looked up by name, so this
        // spelling has to match the one in the Q_ARG further down.
        qRegisterMetaType<Corvane::Trace*>("Corvane::Trace*");
    }
    // Qt Test calls this before every test function and again before every data row.
    void init() { LogLines::clear(); }

    // --- The post-processor base ---------------------------------------------

    void processRunsBetweenStartedAndFinished()
    {
        RecordingProcessor p;
        Trace trace;
        QStringList order;
        // The lambdas are called directly from inside process(), so the list shows the true order
        // of events. A failing QCOMPARE here leaves only the lambda, but the failure is still
        // recorded.
        connect(&p, &TracePostProcessor::started, this, [&](Trace* t) {
            order << QStringLiteral("started");
            QCOMPARE(t, &trace);
            QCOMPARE(p.trace(), &trace);
        });
        connect(&p, &TracePostProcessor::finished, this, [&](Trace* t) {
            order << QStringLiteral("finished");
            QCOMPARE(t, &trace);
        });
        p.duringRun = [&] { order << QStringLiteral("run"); };
        QSignalSpy aborted(&p, &TracePostProcessor::aborted);

        QVERIFY(!p.isProcessing());
        QCOMPARE(p.trace(), nullptr);
        p.process(&trace);
        QCOMPARE(order, QStringList({"started", "run", "finished"}));
        QCOMPARE(p.runs, QList<Trace*>({&trace}));
        QCOMPARE(p.processingDuringRun, QList<bool>({true}));
        QCOMPARE(aborted.count(), 0);
        // State and trace are reset by the time process() returns, which leaves the processor
        // ready for another trace.
        QVERIFY(!p.isProcessing());
        QCOMPARE(p.trace(), nullptr);
    }

    // Null still produces the started/finished pair, both with a null argument, so listeners see
    // one finished per call here too; only run() is skipped.
    void processNullRunsNothing()
    {
        RecordingProcessor p;
        QSignalSpy started(&p, &TracePostProcessor::started);
        QSignalSpy finished(&p, &TracePostProcessor::finished);
        p.process(nullptr);
        QCOMPARE(started.count(), 1);
        QCOMPARE(pointerArgument(started.at(0)), nullptr);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(pointerArgument(finished.at(0)), nullptr);
        QVERIFY(p.runs.isEmpty());
        QVERIFY(!p.isProcessing());
    }

    void processQuietlyEmitsNothing_data()
    {
        QTest::addColumn<bool>("withTrace");
        QTest::newRow("trace") << true;
        QTest::newRow("null") << false;
    }
    // The quiet variant drops the signals and nothing else: a real trace still reaches run(), and
    // null still does not.
    void processQuietlyEmitsNothing()
    {
        QFETCH(bool, withTrace);
        RecordingProcessor p;
        Trace trace;
        QSignalSpy started(&p, &TracePostProcessor::started);
        QSignalSpy finished(&p, &TracePostProcessor::finished);
        p.processQuietly(withTrace ? &trace : nullptr);
        QCOMPARE(started.count(), 0);
        QCOMPARE(finished.count(), 0);
        QCOMPARE(p.runs, withTrace ? QList<Trace*>({&trace}) : QList<Trace*>());
        QVERIFY(!p.isProcessing());
    }

    void secondProcessDuringRunDoesNothing_data()
    {
        QTest::addColumn<bool>("quietly");
        QTest::newRow("process") << false;
        QTest::newRow("processQuietly") << true;
    }
    // The call that arrives during a run is dropped, not postponed: it gives neither a run of its
    // own nor a second pair of signals.
    void secondProcessDuringRunDoesNothing()
    {
        QFETCH(bool, quietly);
        RecordingProcessor p;
        Trace first, second;
        QSignalSpy started(&p, &TracePostProcessor::started);
        QSignalSpy finished(&p, &TracePostProcessor::finished);
        // The second call arrives through a nested event loop, as a queued
        // call delivered while the first trace is processed.
        p.duringRun = [&] {
            // Invoked by name, so both functions must be known to the meta-object. The queued
            // connection posts the call as an event instead of making it here.
            QMetaObject::invokeMethod(&p, quietly ? "processQuietly" : "process", Qt::QueuedConnection,
                                      Q_ARG(Corvane::Trace*, &second));
            // Delivers the posted call at once, while run() is still on the stack. Left in the
            // queue, it would not arrive during the run and the test would prove nothing.
            QCoreApplication::sendPostedEvents(&p, QEvent::MetaCall);
        };
        p.process(&first);
        QCOMPARE(p.runs, QList<Trace*>({&first}));
        QCOMPARE(started.count(), 1);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(pointerArgument(finished.at(0)), &first);
    }

    void abortWhenIdleEmitsNothing()
    {
        RecordingProcessor p;
        QSignalSpy aborted(&p, &TracePostProcessor::aborted);
        p.abort();
        QCOMPARE(aborted.count(), 0);
        QCOMPARE(p.quits, 0);
    }

    void abortDuringRun()
    {
        RecordingProcessor p;
        Trace trace;
        QSignalSpy aborted(&p, &TracePostProcessor::aborted);
        QSignalSpy finished(&p, &TracePostProcessor::finished);
        bool clearedAtOnce = false;
        p.duringRun = [&] {
            p.abort();
            // The empty finished spy shows that abort() itself cleared the state, and not the end
            // of the surrounding process() call.
            clearedAtOnce = !p.isProcessing() && p.trace() == nullptr && finished.isEmpty();
        };
        p.process(&trace);
        QCOMPARE(p.quits, 1);
        QCOMPARE(aborted.count(), 1);
        // The signal names the trace that was being processed, although trace() is null once
        // abort() has returned.
        QCOMPARE(pointerArgument(aborted.at(0)), &trace);
        QVERIFY(clearedAtOnce);
        // The process call still running reports its own trace when run returns.
        QCOMPARE(finished.count(), 1);
        QCOMPARE(pointerArgument(finished.at(0)), &trace);
        QVERIFY(!p.isProcessing());
    }

    void traceDestroyedDuringRunIsNotHandedOn()
    {
        RecordingProcessor p;
        // On the heap because duringRun deletes it in the middle of the run; nothing after
        // process() may dereference the pointer or delete it again.
        auto* trace = new Trace;
        QSignalSpy finished(&p, &TracePostProcessor::finished);
        bool letGo = false;
        p.duringRun = [&] {
            delete trace;
            letGo = !p.isProcessing() && p.trace() == nullptr;
        };
        p.process(trace);
        QVERIFY(letGo);
        QCOMPARE(finished.count(), 1);
        // Null here, in contrast to an abort, where finished still carries the trace: that one is
        // alive, while this address would dangle.
        QCOMPARE(pointerArgument(finished.at(0)), nullptr);
        QVERIFY(!p.isProcessing());
    }

    // --- The trend post-processor ---------------------------------------------

    void trendProcessorDefaults()
    {
        QObject parent;
        // Owned by the parent on the stack, which deletes it when the test ends.
        auto* p = new TrendFilterTraceProcessor(&parent);
        QCOMPARE(p->parent(), &parent);
        TrendFilter* f = p->filter();
        QVERIFY(f);
        // These three are pinned to fixed numbers. The remaining settings are compared with a
        // freshly built TrendFilter, so they follow the filter's defaults if those change.
        QCOMPARE(f->lambda, 1.0);
        QCOMPARE(f->lambdaF, 1.0f);
        QCOMPARE(f->maxIterations, 40);
        const TrendFilter defaults;
        QCOMPARE(f->alpha, defaults.alpha);
        QCOMPARE(f->beta, defaults.beta);
        QCOMPARE(f->mu, defaults.mu);
        QCOMPARE(f->maxLineSearchIterations, defaults.maxLineSearchIterations);
        QCOMPARE(f->tolerance, defaults.tolerance);
        QCOMPARE(f->alphaF, defaults.alphaF);
        QCOMPARE(f->betaF, defaults.betaF);
        QCOMPARE(f->muF, defaults.muF);
        QCOMPARE(f->maxIterationsF, defaults.maxIterationsF);
        QCOMPARE(f->maxLineSearchIterationsF, defaults.maxLineSearchIterationsF);
        QCOMPARE(f->toleranceF, defaults.toleranceF);
        // The owner tunes the filter in place.
        f->lambdaF = 0.01f;
        // Same address on a second call: filter() hands out the processor's own object and not a
        // copy, which is why a setting made through it lasts.
        QCOMPARE(p->filter(), f);
        QCOMPARE(p->filter()->lambdaF, 0.01f);
        // Nothing of its own on the meta-object.
        const QMetaObject& base = TracePostProcessor::staticMetaObject;
        QCOMPARE(p->metaObject()->methodCount(), base.methodCount());
        QCOMPARE(p->metaObject()->propertyCount(), base.propertyCount());
    }

    // Inputs that must come back bit for bit, with no allowance for rounding: very short ones, a
    // constant and a straight line.
    void unchangedWhenTheTrendIsTheInput_data()
    {
        QTest::addColumn<std::vector<float>>("samples");
        QTest::newRow("empty") << std::vector<float>();
        QTest::newRow("one sample") << std::vector<float>{-3.5f};
        QTest::newRow("two samples") << std::vector<float>{-3.5f, 7.25f};
        QTest::newRow("three samples") << std::vector<float>{-3.5f, 7.25f, -1.0f};
        QTest::newRow("constant") << std::vector<float>(200, -12.5f);
        // Runs from 40 down to -259 in steps of one. Float holds such whole numbers exactly, so
        // the differences between samples carry no rounding that could disturb the line.
        std::vector<float> line(300);
        for (size_t i = 0; i < line.size(); ++i)
            line[i] = float(40 - int(i));
        QTest::newRow("whole-number line") << line;
    }
    void unchangedWhenTheTrendIsTheInput()
    {
        QFETCH(std::vector<float>, samples);
        Trace trace;
        trace.setData(toData(samples));
        TrendFilterTraceProcessor p;
        QSignalSpy finished(&p, &TracePostProcessor::finished);
        p.process(&trace);
        QCOMPARE(finished.count(), 1);
        QVERIFY(sameSamples(samplesOf(trace), samples));
        QVERIFY(LogLines::failures("applet-otdr").isEmpty());
    }

    void nonFiniteTrendKeepsTheSamples_data()
    {
        QTest::addColumn<float>("bad");
        QTest::addColumn<int>("at");
        QTest::newRow("NaN inside") << std::numeric_limits<float>::quiet_NaN() << 50;
        QTest::newRow("+inf inside") << std::numeric_limits<float>::infinity() << 50;
        QTest::newRow("-inf at the end") << -std::numeric_limits<float>::infinity() << 99;
        QTest::newRow("NaN at the start") << std::numeric_limits<float>::quiet_NaN() << 0;
    }
    // A result that is not finite must be thrown away whole. The trace stays untouched, finished
    // still arrives, and the log gets exactly one failure line.
    void nonFiniteTrendKeepsTheSamples()
    {
        QFETCH(float, bad);
        QFETCH(int, at);
        std::vector<float> samples(100);
        // The ripple on the falling line keeps these samples from being their own trend, so
        // finding them unchanged means the result was discarded.
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = -0.03f * float(i) + 0.05f * float(std::sin(double(i)));
        samples[size_t(at)] = bad;
        Trace trace;
        trace.setData(toData(samples));
        const float launch = trace.initialPower();

        TrendFilterTraceProcessor p;
        QSignalSpy changed(&trace, &Trace::dataChanged);
        QSignalSpy finished(&p, &TracePostProcessor::finished);
        p.process(&trace);
        QCOMPARE(finished.count(), 1);
        // No signal at all, which rules out writing the same samples back as well.
        QCOMPARE(changed.count(), 0);
        QVERIFY(sameSamples(samplesOf(trace), samples));
        const float launchAfter = trace.initialPower();
        // Compared as bytes because a NaN is unequal to itself under ==.
        QVERIFY(std::memcmp(&launch, &launchAfter, sizeof(float)) == 0);
        const QStringList failures = LogLines::failures("applet-otdr");
        QCOMPARE(failures.size(), 1);
        QVERIFY2(failures.first().contains(QLatin1String("is not finite")), qPrintable(failures.first()));
    }

    // Realistic OTDR traces: the trend removes the noise along the fibre and
    // leaves every loss step where it is and as large as it is.
    void syntheticTracesKeepTheirSteps_data()
    {
        QTest::addColumn<double>("attenuation");
        QTest::addColumn<double>("noiseRmsDb");
        // In dB, placed in order at 2.5, 5 and 7.5 km by the test.
        QTest::addColumn<QVector<double>>("stepLosses");
        QTest::addColumn<float>("lambda");
        QTest::addColumn<quint64>("seed");
        QTest::addColumn<double>("noiseLeft");
        // At a launch level of 0 dB a noise level of -12 dB gives about
        // 0.01 dB of noise at the start, growing to about 0.05 dB at the end
        // of 10 km of fibre, and far more beyond the end in the noise floor.
        // noiseLeft bounds the rms error of the trend against the noiseless
        // trace, as a fraction of that of the samples: the applet's own
        // tuning (λ 0.01) smooths far less than λ 1.
        QTest::newRow("0.2 dB/km, small steps, λ 1")
            << 0.2 << -12.0 << QVector<double>{0.1, 0.15, 0.2} << 1.0f << quint64(1) << 0.35;
        QTest::newRow("0.35 dB/km, large steps, λ 1")
            << 0.35 << -12.0 << QVector<double>{0.5, 0.3, 0.4} << 1.0f << quint64(2) << 0.35;
        QTest::newRow("0.28 dB/km, mixed steps, more noise, λ 1")
            << 0.28 << -11.0 << QVector<double>{0.25, 0.1, 0.5} << 1.0f << quint64(3) << 0.35;
        QTest::newRow("0.33 dB/km, applet tuning λ 0.01")
            << 0.33 << -12.0 << QVector<double>{0.3, 0.15, 0.45} << 0.01f << quint64(4) << 0.85;
    }
    void syntheticTracesKeepTheirSteps()
    {
        QFETCH(double, attenuation);
        QFETCH(double, noiseRmsDb);
        QFETCH(QVector<double>, stepLosses);
        QFETCH(float, lambda);
        QFETCH(quint64, seed);
        QFETCH(double, noiseLeft);

        FiberScenario s;
        s.lengthKm = 10;
        s.sampleSpacingM = 2;
        s.pulseWidthNs = 20;
        s.attenuationDbPerKm = attenuation;
        s.launchLevelDb = 0;
        s.noiseRmsDb = noiseRmsDb;
        s.darkLevelDb = -30;
        s.seed = seed;
        // Indexed together with stepLosses, so a data row may name at most three losses.
        const double stepKm[] = {2.5, 5.0, 7.5};
        for (int k = 0; k < stepLosses.size(); ++k)
            s.events.append(FiberEvent{stepKm[k], stepLosses[k]});
        // Both traces come from the same scenario and are compared index by index below; the clean
        // one is the truth that errors are measured against.
        const std::vector<float> noisy = Tessary::Sim::generateTrace(s);
        const std::vector<float> clean = Tessary::Sim::generateCleanTrace(s);
        const int n = int(noisy.size());
        // From kilometres to a sample index: at 2 m spacing, 2.5 km gives 2500 / 2 = 1250 and the
        // fibre end at 10 km gives 5000.
        auto index = [&](double km) { return int(std::lround(km * 1000 / s.sampleSpacingM)); };
        const int fibreEnd = index(s.lengthKm);

        Trace trace;
        // Set to known values so that the checks after the run can show that replacing the samples
        // leaves them alone.
        trace.setWavelength(1550);
        trace.setPulseWidth(20);
        trace.setResolution(0.002f);
        trace.setData(toData(noisy));
        TrendFilterTraceProcessor p;
        // Only the single-precision weight matters for the run under test; the double-precision
        // reference below gets its own.
        p.filter()->lambdaF = lambda;
        // Created after setData(), so the one change counted below is the one made by process().
        QSignalSpy changed(&trace, &Trace::dataChanged);
        p.process(&trace);

        QCOMPARE(changed.count(), 1);
        QVERIFY(LogLines::failures("applet-otdr").isEmpty());
        // The single-precision filter ends its passes without a breakdown.
        const QStringList filterFailures = LogLines::failures("core-trend");
        QVERIFY2(filterFailures.isEmpty(), qPrintable(filterFailures.join(QLatin1Char('\n'))));
        const std::vector<float> x = samplesOf(trace);
        QCOMPARE(int(x.size()), n);
        // Its passes stop before the limit: once the gap is zero as far as
        // float sums can tell, they do no further useful work.
        const int passes = LogLines::lastPassCount();
        QVERIFY2(passes >= 0 && passes < p.filter()->maxIterationsF, qPrintable(QString::number(passes)));
        // The trend is the converged one to within 5e-3 dB (a double-precision
        // run on the same samples, driven far past its tolerance); float
        // rounding of the samples and sums alone leaves about 2e-3 dB at λ 1.
        {
            TrendFilter reference;
            // Widened from the float so that both filters use the very same weight: 0.01f becomes
            // about 0.0099999998, not 0.01.
            reference.lambda = double(lambda);
            reference.tolerance = 1e-9;
            reference.maxIterations = 200;
            const std::vector<double> y(noisy.begin(), noisy.end());
            std::vector<double> converged(y.size());
            reference.filter(n, y.data(), converged.data());
            double deviation = 0;
            // The worst single sample counts, taken over the whole trace including the noise
            // beyond the fibre end.
            for (int i = 0; i < n; ++i)
                deviation = std::max(deviation, std::abs(double(x[size_t(i)]) - converged[size_t(i)]));
            QVERIFY2(deviation < 5e-3, qPrintable(QStringLiteral("deviation %1").arg(deviation)));
        }
        // Not covered by the deviation above: std::max keeps its first argument when the second is
        // NaN, so a NaN sample would slip through there.
        QVERIFY(std::all_of(x.begin(), x.end(), [](float v) { return std::isfinite(v); }));
        QCOMPARE(trace.wavelength(), 1550);
        QCOMPARE(trace.pulseWidth(), 20);
        QCOMPARE(trace.resolution(), 0.002f);
        // The processor replaces samples and enters no events, even where the trace has clear
        // steps.
        QCOMPARE(trace.eventTable()->size(), 0);

        // True within 30 samples either side, both ends included: for the step at 1250 that is
        // 1220 to 1280.
        auto nearStep = [&](int i) {
            for (int k = 0; k < stepLosses.size(); ++k)
                if (std::abs(i - index(stepKm[k])) <= 30)
                    return true;
            return false;
        };
        // Noise along the fibre, away from the front reflection, the steps
        // and the end.
        double before = 0, after = 0;
        for (int i = 40; i < fibreEnd - 30; ++i) {
            if (nearStep(i))
                continue;
            // Widened to double before subtracting. The sums need no division by the count, since
            // both cover the same samples and it cancels in the ratio.
            before += std::pow(double(noisy[size_t(i)]) - clean[size_t(i)], 2);
            after += std::pow(double(x[size_t(i)]) - clean[size_t(i)], 2);
        }
        // For example, before = 4 and after = 0.25 give sqrt(0.0625) = 0.25, which passes a bound
        // of 0.35.
        const double ratio = std::sqrt(after / before);
        QVERIFY2(ratio < noiseLeft, qPrintable(QStringLiteral("rms error left: %1").arg(ratio)));

        // Lines fitted on either side of a step, evaluated at the step.
        auto stepOf = [&](const std::vector<float>& y, int at) {
            // Least-squares line over the samples from "from" up to but not including "to". Its
            // value half a sample past the step is returned, because the drop lies between samples
            // at and at + 1.
            auto lineAt = [&](int from, int to) {
                double sx = 0, sy = 0, sxx = 0, sxy = 0;
                const int k = to - from;
                for (int i = from; i < to; ++i) {
                    sx += i;
                    sy += y[size_t(i)];
                    sxx += double(i) * i;
                    sxy += i * double(y[size_t(i)]);
                }
                const double slope = (k * sxy - sx * sy) / (k * sxx - sx * sx);
                return (sy - slope * sx) / k + slope * (at + 0.5);
            };
            // Left minus right, so a loss is positive. Each side uses 145 samples and leaves out
            // those from at - 5 to at + 5, where the edge is rounded. Extrapolating lines matters:
            // plain means lie 156 samples apart, and a fall of 0.2 dB/km would add about 0.06 dB
            // to a step of 0.1 dB.
            return lineAt(at - 150, at - 5) - lineAt(at + 6, at + 151);
        };
        for (int k = 0; k < stepLosses.size(); ++k) {
            const int at = index(stepKm[k]);
            // Measured on the clean trace by the same fit instead of taken from stepLosses, so any
            // bias of the method affects both numbers alike.
            const double expected = stepOf(clean, at);
            const double measured = stepOf(x, at);
            // A relative part plus a fixed one: a step of 0.1 dB may be off by 0.025 dB, one of
            // 0.5 dB by 0.085 dB.
            QVERIFY2(std::abs(measured - expected) < 0.15 * expected + 0.01,
                     qPrintable(QStringLiteral("step at %1: %2 dB, trend %3 dB").arg(at).arg(expected).arg(measured)));
            // The largest drop of the trend near the step lies at the step.
            int steepest = at - 30;
            for (int i = at - 30; i < at + 30; ++i)
                if (x[size_t(i)] - x[size_t(i + 1)] > x[size_t(steepest)] - x[size_t(steepest + 1)])
                    steepest = i;
            // Three samples are 6 m of fibre at this spacing.
            QVERIFY2(std::abs(steepest - at) <= 3,
                     qPrintable(QStringLiteral("step at %1 found at %2").arg(at).arg(steepest)));
        }
    }
};

// The moc output has to be included after the classes, since they carry Q_OBJECT and are defined
// in this source, one of them in an unnamed namespace.
CORVANE_TEST_MAIN(TestTrendPostProcessor)
#include "tst_trendpostprocessor.moc"
