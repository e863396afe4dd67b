// The analysis plug-in's analyzer on synthetic traces with known events.

#include "AnalysisFixture.h"
#include "stand-ins/analysis/OtdrEventAnalyzer.h"

#include "corvane/lib/trace/IOtdrAnalysis.h"
#include "corvane/lib/trace/LinkInformation.h"

#include "TestMain.h"

#include <QPluginLoader>

using Corvane::TraceEvent;
using Tessary::Sim::FiberScenario;

Q_DECLARE_METATYPE(FiberScenario)

class TestEventDetection : public QObject
{
    Q_OBJECT

private:
    static void fillTwentyKilometres(Corvane::Trace* trace)
    {
        Tessary::Sim::fillTrace(AnalysisFixture::twentyKilometres(-30.0, -14.0, 1), trace);
    }

    // Analyses @p fibre into @p trace (its events into @p table): an end,
    // nothing after it, a loss that is a number at every event before it
    // but one out of range, and no event false or missed.
    // A fibre of @p lengthKm (0: nothing connected) on a receiver with a
    // quiet noise floor.
    static FiberScenario quietScenario(double lengthKm, double pulseWidth, double spacing, int samples, quint64 seed)
    {
        FiberScenario s;
        s.lengthKm = lengthKm;
        s.pulseWidthNs = pulseWidth;
        s.sampleSpacingM = spacing;
        s.sampleCount = samples;
        s.noiseRmsDb = -20.0;
        s.darkLevelDb = -30.0;
        s.seed = seed;
        return s;
    }

    static void analyseToTheEnd(const FiberScenario& fibre, Corvane::Trace* trace, QString* table)
    {
        Tessary::Sim::fillTrace(fibre, trace);
        Tessary::Analysis::OtdrEventAnalyzer analyzer;
        AnalysisFixture::applyInstrumentThresholds(&analyzer);
        QVERIFY(AnalysisFixture::analyze(&analyzer, trace));
        const QList<TraceEvent*> found = trace->eventTable()->toList();
        const AnalysisFixture::Score score = AnalysisFixture::score(fibre, found);
        for (TraceEvent* e : found)
            *table += QStringLiteral("  %1\n").arg(e->toString());
        const TraceEvent* end = trace->eventTable()->endOfFiber();
        QVERIFY2(end, qPrintable(*table));
        for (const TraceEvent* e : found) {
            QVERIFY2(e->location() <= end->location(), qPrintable(QStringLiteral("after the end:\n") + *table));
            if (e != end && e->placement() != TraceEvent::OutOfRange)
                QVERIFY2(!std::isnan(e->loss()), qPrintable(QStringLiteral("a loss that is no number:\n") + *table));
        }
        QCOMPARE(score.beyondEnd, 0);
        QVERIFY2(score.falseEvents == 0, qPrintable(score.table));
        QVERIFY2(score.missed == 0, qPrintable(score.table));
    }

private slots:
    // The plug-in as the system loads it: by file, cast by the identifier.
    void pluginMakesAnalyzers()
    {
        QPluginLoader loader(QStringLiteral(OTDR_ANALYSIS_PLUGIN));
        loader.setLoadHints(QLibrary::PreventUnloadHint);
        QVERIFY2(loader.load(), qPrintable(loader.errorString()));
        auto* analysis = qobject_cast<Corvane::IOtdrAnalysis*>(loader.instance());
        QVERIFY(analysis);
        el::base::type::StoragePointer before = el::Helpers::storage();
        analysis->setLoggingStorage(before);
        QCOMPARE(el::Helpers::storage(), before);
        std::unique_ptr<Corvane::TraceAnalyzer> analyzer(analysis->createAnalyzer());
        QVERIFY(analyzer);
        QVERIFY(analyzer->eventFactory()); // manual insertion builds with it
        QVERIFY(!analyzer->parent());
        Corvane::Trace trace;
        fillTwentyKilometres(&trace);
        QVERIFY(AnalysisFixture::analyze(analyzer.get(), &trace));
        QCOMPARE(trace.eventTable()->size(), 7);
    }

    void abortEndsOnceWithoutEvents()
    {
        Corvane::Trace trace;
        fillTwentyKilometres(&trace);
        Tessary::Analysis::OtdrEventAnalyzer analyzer;
        QSignalSpy started(&analyzer, &Corvane::TraceAnalyzer::started);
        QSignalSpy finished(&analyzer, &Corvane::TraceAnalyzer::finished);
        analyzer.analyze(&trace);
        QCOMPARE(started.count(), 1);
        QVERIFY(analyzer.isAnalyzing());
        analyzer.abort();
        analyzer.abort(); // a second abort changes nothing
        if (finished.isEmpty())
            QVERIFY(finished.wait(30000));
        // Let any late report of the worker arrive: still one finish.
        QCoreApplication::processEvents();
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().at(0).value<Corvane::Trace*>(), &trace);
        QCOMPARE(finished.first().at(1).toBool(), false);
        QVERIFY(trace.eventTable()->isEmpty());
        QVERIFY(analyzer.isAborted());
        QVERIFY(!analyzer.isAnalyzing());

        // Restart: the next analysis runs in full.
        QVERIFY(AnalysisFixture::analyze(&analyzer, &trace));
        QVERIFY(!analyzer.isAborted());
        QCOMPARE(trace.eventTable()->size(), 7);
    }

    void secondRequestDuringAnalysisIsIgnored()
    {
        Corvane::Trace first;
        Corvane::Trace second;
        fillTwentyKilometres(&first);
        fillTwentyKilometres(&second);
        Tessary::Analysis::OtdrEventAnalyzer analyzer;
        QSignalSpy finished(&analyzer, &Corvane::TraceAnalyzer::finished);
        analyzer.analyze(&first);
        analyzer.analyze(&second);
        QVERIFY(finished.wait(30000));
        QCoreApplication::processEvents();
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().at(0).value<Corvane::Trace*>(), &first);
        QVERIFY(second.eventTable()->isEmpty());
    }

    void tooShortTraceFails_data()
    {
        QTest::addColumn<int>("samples");
        QTest::newRow("empty") << 0;
        QTest::newRow("ten samples") << 10;
        QTest::newRow("one pulse") << 11;
    }

    void tooShortTraceFails()
    {
        QFETCH(int, samples);
        Corvane::Trace trace;
        fillTwentyKilometres(&trace);
        Corvane::Trace::Data d = trace.data();
        d.resize(samples);
        trace.setData(d);
        auto* old = new TraceEvent;
        old->setLocation(0.001f);
        trace.eventTable()->insert(old);
        Tessary::Analysis::OtdrEventAnalyzer analyzer;
        QSignalSpy started(&analyzer, &Corvane::TraceAnalyzer::started);
        QSignalSpy finished(&analyzer, &Corvane::TraceAnalyzer::finished);
        analyzer.analyze(&trace);
        QCOMPARE(started.count(), 1);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().at(1).toBool(), false);
        QVERIFY(trace.eventTable()->isEmpty());
        QVERIFY(!analyzer.isAnalyzing());
    }

    void traceDestroyedDuringAnalysis()
    {
        auto* trace = new Corvane::Trace;
        fillTwentyKilometres(trace);
        Tessary::Analysis::OtdrEventAnalyzer analyzer;
        QSignalSpy finished(&analyzer, &Corvane::TraceAnalyzer::finished);
        analyzer.analyze(trace);
        delete trace;
        if (finished.isEmpty())
            QVERIFY(finished.wait(30000));
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().at(0).value<Corvane::Trace*>(), static_cast<Corvane::Trace*>(nullptr));
        QCOMPARE(finished.first().at(1).toBool(), false);
    }

    // Destroying the analyzer while its worker runs neither crashes nor
    // reports.
    void destroyedWhileRunning()
    {
        Corvane::Trace trace;
        fillTwentyKilometres(&trace);
        auto* analyzer = new Tessary::Analysis::OtdrEventAnalyzer;
        analyzer->analyze(&trace);
        delete analyzer;
        QCoreApplication::processEvents();
        QVERIFY(trace.eventTable()->isEmpty());
    }

    void knownEvents_data()
    {
        QTest::addColumn<int>("lengthKm");
        QTest::addColumn<double>("noise");
        QTest::addColumn<double>("endReflectance");
        QTest::addColumn<quint64>("seed");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        for (quint64 seed : {1u, 2u, 3u}) {
            QTest::addRow("low noise, reflective end, seed %d", int(seed)) << 20 << -30.0 << -14.0 << seed;
            QTest::addRow("low noise, gel end, seed %d", int(seed)) << 20 << -30.0 << nan << seed;
            QTest::addRow("high noise, reflective end, seed %d", int(seed)) << 20 << -14.0 << -14.0 << seed;
            QTest::addRow("high noise, gel end, seed %d", int(seed)) << 20 << -14.0 << nan << seed;
        }
        // 50 km: the last 10 to 20 km lie in the noise.
        for (double noise : {-24.0, -20.0, -18.0, -16.0, -14.0})
            for (quint64 seed : {1u, 2u, 3u})
                QTest::addRow("50 km, noise %g dB, seed %d", noise, int(seed)) << 50 << noise << -14.0 << seed;
    }

    void knownEvents()
    {
        QFETCH(int, lengthKm);
        QFETCH(double, noise);
        QFETCH(double, endReflectance);
        QFETCH(quint64, seed);
        const FiberScenario s = lengthKm == 50 ? AnalysisFixture::fiftyKilometres(noise, seed)
                                               : AnalysisFixture::twentyKilometres(noise, endReflectance, seed);
        Corvane::Trace trace;
        Tessary::Sim::fillTrace(s, &trace);
        Tessary::Analysis::OtdrEventAnalyzer analyzer;
        AnalysisFixture::applyInstrumentThresholds(&analyzer);
        QVERIFY(AnalysisFixture::analyze(&analyzer, &trace));

        const double tolerance = 2.0 * s.pulseLengthM() / 1000.0;
        // What the noise leaves visible, from the clean trace: the backscatter
        // level around an event against the noise level gives the linear
        // signal-to-noise ratio and the noise of one sample in dB.
        const std::vector<float> clean = Tessary::Sim::generateCleanTrace(s);
        const int pulse = int(std::ceil(s.pulseLengthM() / s.sampleSpacingM));
        auto levelAt = [&](double km) {
            const int i = qBound(0, int(std::lround(km * 1000.0 / s.sampleSpacingM)), int(clean.size()) - 1);
            return double(clean[size_t(i)]);
        };
        auto snrAt = [&](double level) { return std::pow(10.0, (level - noise) / 5.0); };
        // A step of loss is required when it is ten times the noise of a step
        // measured between two lines of 200 samples, where the trace is at
        // least four noise spreads above the noise; a reflection when its peak
        // is ten noise spreads above it. Losses are held to 0.05 dB plus five
        // spreads of a loss measured over 1000-sample spans.
        auto stepNoise = [](double sampleNoise, double m, double gap) {
            return sampleNoise * std::sqrt(2.0 / m + 6.0 * (m + gap) * (m + gap) / (m * (m * m - 1.0)));
        };
        struct Truth { double km; double loss; bool reflective; bool required; double lossTolerance; };
        QVector<Truth> truth{{0.0, 0.0, true, true, 0.05}};
        for (const auto& e : s.events) {
            const double level = std::min(levelAt(e.distanceKm - 3 * pulse / 1000.0),
                                          levelAt(e.distanceKm + 3 * pulse / 1000.0));
            const double sampleNoise = 5.0 / std::log(10.0) / snrAt(level);
            const bool reflective = !std::isnan(e.reflectanceDb);
            const bool measurable = snrAt(level) >= 4.0;
            const bool required = reflective ? snrAt(level + s.reflectionHeightDb(e.reflectanceDb)) >= 10.0
                                             : measurable && e.lossDb >= 10.0 * stepNoise(sampleNoise, 200, pulse);
            const double lossTolerance = measurable ? 0.05 + 5.0 * stepNoise(sampleNoise, 1000, pulse)
                                                    : std::numeric_limits<double>::infinity();
            truth.append({e.distanceKm, e.lossDb, reflective, required, lossTolerance});
        }
        truth.append({s.lengthKm, std::numeric_limits<double>::quiet_NaN(), !std::isnan(endReflectance), true, 0.0});

        int missed = 0;
        int lossErrors = 0;
        const QList<TraceEvent*> found = trace.eventTable()->toList();
        QList<TraceEvent*> unmatched = found;
        QString table;
        for (const Truth& t : truth) {
            TraceEvent* best = AnalysisFixture::nearest(unmatched, t.km, tolerance);
            const bool near = best != nullptr;
            table += QStringLiteral("  true %1 km loss %2 %3 | found %4 km loss %5 refl %6 %7\n")
                         .arg(t.km, 7, 'f', 3)
                         .arg(t.loss, 5, 'f', 3)
                         .arg(t.required ? QStringLiteral("required") : QStringLiteral("in noise"))
                         .arg(near ? best->location() : qQNaN(), 7, 'f', 4)
                         .arg(near ? best->loss() : qQNaN(), 6, 'f', 3)
                         .arg(near ? best->reflectance() : qQNaN(), 6, 'f', 1)
                         .arg(near ? QString::number(int(best->placement())) : QStringLiteral("MISSED"));
            if (near)
                unmatched.removeOne(best);
            else if (t.required)
                ++missed;
            // Where the noise leaves the loss unmeasurable (no tolerance),
            // any value goes, NaN included.
            if (near && t.required && !std::isnan(t.loss) && std::isfinite(t.lossTolerance)
                && !(std::fabs(best->loss() - t.loss) <= t.lossTolerance))
                ++lossErrors;
        }
        for (TraceEvent* e : unmatched)
            table += QStringLiteral("  EXTRA %1\n").arg(e->toString());
        qInfo().noquote() << "\n" << table;
        QCOMPARE(missed, 0);
        QCOMPARE(lossErrors, 0);
        QVERIFY2(unmatched.isEmpty(), "false events");
        // Kinds: launch, connectors reflective with their reflectance, splices
        // non-reflective, the end last.
        QCOMPARE(trace.eventTable()->initial(), found.first());
        QCOMPARE(trace.eventTable()->endOfFiber(), found.last());
        QCOMPARE(found.at(2)->type(), TraceEvent::Reflective);
        QVERIFY(std::fabs(found.at(2)->reflectance() - (-45.0f)) < 1.0f);
        QCOMPARE(found.at(1)->type(), TraceEvent::Nonreflective);
        QCOMPARE(found.at(1)->cause(), TraceEvent::FusionSplice);
        QVERIFY(std::isnan(found.at(1)->reflectance()));
        QCOMPARE(found.last()->type(), std::isnan(endReflectance) ? TraceEvent::Nonreflective : TraceEvent::Reflective);
        for (TraceEvent* e : found)
            QCOMPARE(e->creationMethod(), TraceEvent::Automatic);
    }

    // Fibres unlike the tuned ones, each with what must come out of it. The
    // processor's marks (a -35 dB first sample, a 0 dB and a -35 dB last
    // pair) where a row asks for them; an end of NaN is a fibre longer than
    // the trace. Required: every event within two pulse lengths with its
    // loss within 0.1 dB, reflectances within 2 dB or, where the peak
    // saturated, flagged clipped and no higher than the truth, the end
    // within two samples, or none and the last event out
    // of range; the link loss within 0.1 dB; nothing else.
    void unfamiliarFibres_data()
    {
        QTest::addColumn<FiberScenario>("fibre");
        QTest::addColumn<bool>("marks");
        QTest::addColumn<double>("endKm");
        QTest::addColumn<QVector<bool>>("saturated"); // per event of the fibre
        const double nan = std::numeric_limits<double>::quiet_NaN();
        using Tessary::Sim::FiberEvent;
        for (quint64 seed : {1u, 2u}) {
            FiberScenario s;
            s.seed = seed;
            s.lengthKm = 0.64;
            s.pulseWidthNs = 10.0;
            s.sampleSpacingM = 1.022;
            s.sampleCount = 1000;
            s.attenuationDbPerKm = 0.38;
            s.noiseRmsDb = -22.0;
            s.frontReflectanceDb = -40.0;
            s.endReflectanceDb = -45.0;
            s.events = {FiberEvent{0.118, 0.35, -52.0}, FiberEvent{0.205, 0.24}, FiberEvent{0.412, 0.18, -57.0}};
            QTest::addRow("short link at 10 ns with the processor's marks, seed %d", int(seed))
                << s << true << s.lengthKm << QVector<bool>{false, false, false};

            FiberScenario l;
            l.seed = seed;
            l.lengthKm = 71.0;
            l.pulseWidthNs = 10000.0;
            l.sampleSpacingM = 64.0;
            l.attenuationDbPerKm = 0.2;
            l.noiseRmsDb = -26.0;
            l.saturationDb = -1.5; // the first 7 km at the receiver's limit
            l.endReflectanceDb = -14.0;
            l.events = {FiberEvent{21.0, 0.2}, FiberEvent{43.5, 0.4, -45.0}, FiberEvent{60.0, 0.25}};
            QTest::addRow("long pulse saturating the start, seed %d", int(seed))
                << l << true << l.lengthKm << QVector<bool>{false, false, false};

            FiberScenario b;
            b.seed = seed;
            b.lengthKm = 31.0;
            b.pulseWidthNs = 100.0;
            b.sampleSpacingM = 2.0;
            b.sampleCount = 2500; // 5 km
            b.noiseRmsDb = -24.0;
            b.endReflectanceDb = -14.0;
            b.events = {FiberEvent{1.72, 0.22}, FiberEvent{3.35, 0.38, -47.0}, FiberEvent{12.6, 0.15}};
            QTest::addRow("fibre longer than the trace, seed %d", int(seed))
                << b << true << nan << QVector<bool>{false, false, false};

            FiberScenario g;
            g.seed = seed;
            g.lengthKm = 9.3;
            g.pulseWidthNs = 100.0;
            g.sampleSpacingM = 1.0;
            g.noiseRmsDb = -28.0;
            g.events = {FiberEvent{2.4, 0.3}, FiberEvent{6.1, 0.5, -50.0}};
            QTest::addRow("end in gel well above the noise, seed %d", int(seed))
                << g << false << g.lengthKm << QVector<bool>{false, false};

            FiberScenario r;
            r.seed = seed;
            r.lengthKm = 6.0;
            r.pulseWidthNs = 100.0;
            r.sampleSpacingM = 1.0;
            r.noiseRmsDb = -26.0;
            r.launchLevelDb = -8.0;
            r.saturationDb = 0.0; // the processor's full scale
            r.frontReflectanceDb = -50.0;
            r.endReflectanceDb = -14.0;
            r.events = {FiberEvent{1.5, 0.5, -25.0}, FiberEvent{3.2, 0.3, -58.0}, FiberEvent{4.4, 0.2, -40.0}};
            QTest::addRow("saturated and faint reflections, seed %d", int(seed))
                << r << false << r.lengthKm << QVector<bool>{true, false, false};

            FiberScenario f;
            f.seed = seed;
            f.lengthKm = 1.2;
            f.pulseWidthNs = 10.0;
            f.sampleSpacingM = 0.5;
            f.noiseRmsDb = -22.0;
            f.endReflectanceDb = -30.0;
            f.events = {FiberEvent{0.3, 0.3, -45.0}, FiberEvent{0.7, 0.2, -55.0}};
            QTest::addRow("reflections at 10 ns, two samples a pulse, seed %d", int(seed))
                << f << false << f.lengthKm << QVector<bool>{false, false};

            // A launch and a connector at the receiver's limit, and a
            // connector whose peak stands 0.7 dB below it at 10 ns, where the
            // pulse fills two samples: only the peaks that reached the limit
            // are bounds.
            FiberScenario v;
            v.seed = seed;
            v.lengthKm = 1.2;
            v.pulseWidthNs = 10.0;
            v.sampleSpacingM = 0.5;
            v.noiseRmsDb = -30.0;
            v.launchLevelDb = -12.0;
            v.saturationDb = 0.0;
            v.frontReflectanceDb = -20.0;
            v.events = {FiberEvent{0.3, 0.2, -46.4}, FiberEvent{0.7, 0.2, -30.0}};
            QTest::addRow("a peak just below the receiver's limit at 10 ns, seed %d", int(seed))
                << v << false << v.lengthKm << QVector<bool>{false, true};

            // The highest point of the trace is a connector that stands well
            // below the receiver's limit: it is measured, not a bound.
            FiberScenario h;
            h.seed = seed;
            h.lengthKm = 7.5;
            h.pulseWidthNs = 100.0;
            h.sampleSpacingM = 4.0;
            h.noiseRmsDb = -26.0;
            h.frontReflectanceDb = -55.0;
            h.endReflectanceDb = -50.0;
            h.events = {FiberEvent{4.9, 0.3, -41.0}};
            QTest::addRow("a connector above the launch, unsaturated, seed %d", int(seed))
                << h << false << h.lengthKm << QVector<bool>{false};

            // Plain backscatter seen through a slow receiver: neighbouring
            // samples share their noise, which the steps' noise must hold.
            FiberScenario p;
            p.seed = seed;
            p.lengthKm = 24.0;
            p.pulseWidthNs = 1000.0;
            p.sampleSpacingM = 2.0;
            p.noiseRmsDb = -24.0;
            p.receiverResponseM = 40.0;
            p.endReflectanceDb = -14.0;
            QTest::addRow("plain backscatter, slow receiver, seed %d", int(seed))
                << p << false << p.lengthKm << QVector<bool>{};

            // Plain backscatter, little noise, a coarse converter: the
            // readings climb down in stairs of about 0.01 dB that neighbour
            // differences do not see.
            FiberScenario q = p;
            q.receiverResponseM = 0.0;
            q.pulseWidthNs = 100.0;
            q.sampleSpacingM = 1.0;
            q.lengthKm = 12.0;
            q.noiseRmsDb = -40.0;
            q.quantumDb = -11.7;
            QTest::addRow("plain backscatter, coarse converter, seed %d", int(seed))
                << q << false << q.lengthKm << QVector<bool>{};
        }
    }

    void unfamiliarFibres()
    {
        QFETCH(FiberScenario, fibre);
        QFETCH(bool, marks);
        QFETCH(double, endKm);
        QFETCH(QVector<bool>, saturated);
        Corvane::Trace trace;
        Tessary::Sim::fillTrace(fibre, &trace);
        if (marks) {
            Corvane::Trace::Data data;
            {
                Corvane::Trace::Iterator lock(&trace);
                data = Corvane::Trace::Data(lock.begin(), lock.end());
            }
            data[0] = -35.0f;
            data[data.size() - 2] = 0.0f;
            data[data.size() - 1] = -35.0f;
            trace.setData(data);
        }
        Tessary::Analysis::OtdrEventAnalyzer analyzer;
        AnalysisFixture::applyInstrumentThresholds(&analyzer);
        QVERIFY(AnalysisFixture::analyze(&analyzer, &trace));

        const double pulseKm = fibre.pulseLengthM() / 1000.0;
        const double sampleKm = fibre.sampleSpacingM / 1000.0;
        QList<TraceEvent*> unmatched = trace.eventTable()->toList();
        QString table;
        for (TraceEvent* e : unmatched)
            table += QStringLiteral("  %1\n").arg(e->toString());
        qInfo().noquote() << "\n" << table;
        QVERIFY(!unmatched.isEmpty());
        QCOMPARE(unmatched.first()->placement(), TraceEvent::Initial);
        unmatched.removeFirst();
        const double traceKm = sampleKm * double(trace.size());
        for (int k = 0; k < fibre.events.size(); ++k) {
            const Tessary::Sim::FiberEvent& t = fibre.events.at(k);
            if (t.distanceKm > traceKm)
                continue;
            TraceEvent* e = AnalysisFixture::nearest(unmatched, t.distanceKm, 2.0 * pulseKm);
            QVERIFY2(e, qPrintable(QStringLiteral("missed %1 km").arg(t.distanceKm)));
            unmatched.removeOne(e);
            QVERIFY2(std::fabs(e->loss() - t.lossDb) <= 0.1,
                     qPrintable(QStringLiteral("loss %1 dB at %2 km").arg(e->loss()).arg(t.distanceKm)));
            const bool clipped = e->anomalies().testFlag(TraceEvent::Clipped);
            QCOMPARE(clipped, saturated.at(k));
            if (std::isnan(t.reflectanceDb))
                continue;
            QCOMPARE(e->type(), TraceEvent::Reflective);
            if (clipped)
                QVERIFY2(e->reflectance() <= t.reflectanceDb + 0.5,
                         qPrintable(QStringLiteral("bound %1 dB at %2 km").arg(e->reflectance()).arg(t.distanceKm)));
            else
                QVERIFY2(std::fabs(e->reflectance() - t.reflectanceDb) <= 2.0,
                         qPrintable(QStringLiteral("reflectance %1 dB at %2 km").arg(e->reflectance()).arg(t.distanceKm)));
        }
        QVERIFY(!unmatched.isEmpty());
        TraceEvent* last = unmatched.takeLast();
        QVERIFY2(unmatched.isEmpty(), "events the fibre does not have");
        if (std::isnan(endKm)) {
            // No end in the trace: no end event, no length, the last
            // backscatter marked out of range.
            QVERIFY(!trace.eventTable()->endOfFiber());
            QCOMPARE(last->placement(), TraceEvent::OutOfRange);
            QVERIFY(last->location() > traceKm - 0.1);
            QVERIFY(std::isnan(last->loss()));
            return;
        }
        QCOMPARE(last->placement(), TraceEvent::EndOfFiber);
        // Where the trace leaves the backscatter: within two samples.
        QVERIFY2(std::fabs(last->location() - endKm) <= 2.0 * sampleKm,
                 qPrintable(QStringLiteral("end at %1 km").arg(last->location())));
        double trueLoss = fibre.attenuationDbPerKm * fibre.lengthKm;
        for (const Tessary::Sim::FiberEvent& t : fibre.events)
            trueLoss += t.lossDb;
        QVERIFY2(std::fabs(trace.linkInfo()->loss() - trueLoss) <= 0.1,
                 qPrintable(QStringLiteral("link loss %1 dB, true %2 dB").arg(trace.linkInfo()->loss()).arg(trueLoss)));
    }

    // A fibre end and what lies past it: a short fibre measured at 10 ns
    // (a receiver slower than the pulse, a recovery tail after the end's
    // reflection, a coarse converter), and long fibres whose backscatter
    // nears the noise before the end, or sinks into it kilometres before an
    // end at 10 ns on a range eight times the fibre's length (150 km of
    // noise whose readings below zero the receiver reports at its lowest
    // level). Nothing is reported after the end, no event carries a loss
    // that is not a number, and every event the fibre does not have stays
    // away: the thresholds follow the noise where the events are.
    void nothingPastTheEnd_data()
    {
        QTest::addColumn<FiberScenario>("fibre");
        using Tessary::Sim::FiberEvent;
        for (quint64 seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
            for (double noise : {-14.0, -10.0, -6.0}) {
                FiberScenario s;
                s.lengthKm = 0.54;
                s.sampleCount = 12000;
                s.pulseWidthNs = 10.0;
                s.sampleSpacingM = 0.08;
                s.attenuationDbPerKm = 0.35;
                s.receiverResponseM = 0.4;
                s.recoveryTailFraction = 0.05;
                s.recoveryTailM = 3.0;
                s.endReflectanceDb = -20.0;
                s.noiseRmsDb = noise;
                s.darkLevelDb = -40.0;
                s.seed = seed;
                QTest::addRow("short fibre at 10 ns, noise %g dB, seed %d", noise, int(seed)) << s;
                s.quantumDb = noise - 4.0;
                QTest::addRow("short fibre at 10 ns, coarse converter, noise %g dB, seed %d", noise, int(seed)) << s;
                // A strong end that saturates the receiver, which recovers
                // slowly into the noise.
                s.quantumDb = std::numeric_limits<double>::quiet_NaN();
                s.endReflectanceDb = -14.0;
                s.saturationDb = 8.0;
                s.recoveryTailFraction = 0.002;
                s.recoveryTailM = 8.0;
                QTest::addRow("short fibre at 10 ns, saturated end, noise %g dB, seed %d", noise, int(seed)) << s;
                s.ghostDb = 10.0;
                QTest::addRow("short fibre at 10 ns, saturated end and echo, noise %g dB, seed %d", noise, int(seed)) << s;
            }
            // Another instrument's short fibre at 10 ns: past the end its
            // readings settle on a floor that stands far above their own
            // noise (a receiver offset its processing kept).
            for (double floor : {-30.0, -24.0, -18.0}) {
                FiberScenario f;
                f.lengthKm = 0.54;
                f.sampleCount = 7500;
                f.pulseWidthNs = 10.0;
                f.sampleSpacingM = 0.1;
                f.attenuationDbPerKm = 0.35;
                f.receiverResponseM = 0.4;
                f.recoveryTailFraction = 0.01;
                f.recoveryTailM = 5.0;
                f.endReflectanceDb = -14.0;
                f.noiseRmsDb = floor - 12.0;
                f.darkLevelDb = floor;
                f.seed = seed;
                QTest::addRow("short fibre at 10 ns, floor %g dB above its noise, seed %d", floor, int(seed)) << f;
                // The same fibre ending in gel, without a reflection.
                f.endReflectanceDb = std::numeric_limits<double>::quiet_NaN();
                QTest::addRow("short fibre at 10 ns, gel end, floor %g dB above its noise, seed %d", floor, int(seed)) << f;
            }
            FiberScenario l;
            l.lengthKm = 82.0;
            l.sampleCount = 50000;
            l.sampleSpacingM = 4.0;
            l.pulseWidthNs = 1000.0;
            l.attenuationDbPerKm = 0.21;
            l.noiseRmsDb = -24.0;
            l.darkLevelDb = -40.0;
            l.endReflectanceDb = -14.0;
            l.seed = seed;
            l.events = {FiberEvent{17.4, 0.16}, FiberEvent{36.2, 0.45, -42.0}, FiberEvent{49.8, 0.28},
                        FiberEvent{58.6, 0.19}};
            QTest::addRow("long fibre at 1000 ns, seed %d", int(seed)) << l;
        }
        for (quint64 seed = 1; seed <= 8; ++seed) {
            FiberScenario b;
            b.lengthKm = 25.0;
            b.sampleSpacingM = 2.04;
            b.sampleCount = 100000;
            b.pulseWidthNs = 10.0;
            b.noiseRmsDb = -8.0;
            b.darkLevelDb = -40.0;
            b.endReflectanceDb = -14.0;
            b.saturationDb = 8.0;
            b.seed = seed;
            b.events = {FiberEvent{5.0, 0.1}, FiberEvent{12.0, 0.5, -45.0}, FiberEvent{18.0, 0.2}};
            QTest::addRow("end beyond the backscatter at 10 ns, seed %d", int(seed)) << b;
        }
    }

    void nothingPastTheEnd()
    {
        QFETCH(FiberScenario, fibre);
        Corvane::Trace trace;
        QString table;
        analyseToTheEnd(fibre, &trace, &table);
    }

    // Nothing on the port: the front connector's reflection, then the
    // receiver's noise alone. The fibre ends at the launch; nothing runs
    // past the range, and a link of no length loses nothing.
    void nothingConnectedEndsAtTheLaunch_data()
    {
        QTest::addColumn<double>("pulseWidth");
        QTest::addColumn<double>("spacing");
        QTest::addColumn<quint64>("seed");
        for (quint64 seed : {1u, 2u, 3u}) {
            QTest::addRow("10 ns, seed %d", int(seed)) << 10.0 << 0.5 << seed;
            QTest::addRow("100 ns, seed %d", int(seed)) << 100.0 << 1.0 << seed;
            QTest::addRow("1000 ns, seed %d", int(seed)) << 1000.0 << 4.0 << seed;
            QTest::addRow("20000 ns, seed %d", int(seed)) << 20000.0 << 16.0 << seed;
        }
    }

    void nothingConnectedEndsAtTheLaunch()
    {
        QFETCH(double, pulseWidth);
        QFETCH(double, spacing);
        QFETCH(quint64, seed);
        const FiberScenario s = quietScenario(0.0, pulseWidth, spacing, 4000, seed);
        Corvane::Trace trace;
        Tessary::Sim::fillTrace(s, &trace);
        Tessary::Analysis::OtdrEventAnalyzer analyzer;
        AnalysisFixture::applyInstrumentThresholds(&analyzer);
        QVERIFY(AnalysisFixture::analyze(&analyzer, &trace));
        const QString table = AnalysisFixture::eventList(trace);
        const TraceEvent* end = trace.eventTable()->endOfFiber();
        QVERIFY2(end, qPrintable(table));
        QVERIFY2(end->location() <= s.pulseLengthM() / 1000.0 + spacing / 1000.0, qPrintable(table));
        for (TraceEvent* e : trace.eventTable()->toList())
            QVERIFY2(e->placement() != TraceEvent::OutOfRange, qPrintable(table));
        QCOMPARE(trace.linkInfo()->loss(), 0.0f);
    }

    // A long pulse on a short range: fewer samples than a fibre's end needs
    // (three pulse lengths), but the launch's pulse and the noise after it.
    // With nothing connected the trace falls into the noise at the pulse's
    // end, and reads as the launch and the end at its place; a fibre holds
    // the signal up past it, and the trace is refused with the notice that
    // says what to change. So is a trace with too little noise after the
    // pulse to tell. (The link's figures on the module's traces: the grid.)
    void aShortTraceTellsOnlyThatNothingIsConnected_data()
    {
        QTest::addColumn<double>("pulseWidth");
        QTest::addColumn<int>("samples");
        QTest::addColumn<double>("lengthKm");
        QTest::addColumn<bool>("nothingConnected");
        QTest::addColumn<quint64>("seed");
        for (quint64 seed : {1u, 2u}) {
            const int s = int(seed);
            QTest::addRow("10 us, 118 samples, nothing, seed %d", s) << 10000.0 << 118 << 0.0 << true << seed;
            QTest::addRow("20 us, 240 samples, nothing, seed %d", s) << 20000.0 << 240 << 0.0 << true << seed;
            QTest::addRow("20 us, 300 samples, nothing, seed %d", s) << 20000.0 << 300 << 0.0 << true << seed;
            QTest::addRow("20 us, 240 samples, 1.5 km, seed %d", s) << 20000.0 << 240 << 1.5 << false << seed;
            QTest::addRow("20 us, 300 samples, 1.6 km, seed %d", s) << 20000.0 << 300 << 1.6 << false << seed;
            QTest::addRow("10 us, 150 samples, 0.8 km, seed %d", s) << 10000.0 << 150 << 0.8 << false << seed;
            QTest::addRow("10 us, 118 samples, 20 km, seed %d", s) << 10000.0 << 118 << 20.0 << false << seed;
            QTest::addRow("20 us, 150 samples, nothing, seed %d", s) << 20000.0 << 150 << 0.0 << false << seed;
        }
    }

    void aShortTraceTellsOnlyThatNothingIsConnected()
    {
        QFETCH(double, pulseWidth);
        QFETCH(int, samples);
        QFETCH(double, lengthKm);
        QFETCH(bool, nothingConnected);
        QFETCH(quint64, seed);
        const FiberScenario s = quietScenario(lengthKm, pulseWidth, 16.0, samples, seed);
        Corvane::Trace trace;
        Tessary::Sim::fillTrace(s, &trace);
        Tessary::Analysis::OtdrEventAnalyzer analyzer;
        AnalysisFixture::applyInstrumentThresholds(&analyzer);
        const bool analysed = AnalysisFixture::analyze(&analyzer, &trace);
        const QString table = AnalysisFixture::eventList(trace);
        if (!nothingConnected) {
            QVERIFY2(!analysed, qPrintable(table));
            QVERIFY(trace.eventTable()->isEmpty());
            const QStringList notice = analyzer.failureReason().split(QLatin1Char('\n'));
            QCOMPARE(notice.size(), 2);
            QVERIFY2(notice.at(0).startsWith(QStringLiteral("No Events: Too Few Samples (")), qPrintable(notice.at(0)));
            QCOMPARE(notice.at(1), QStringLiteral("Choose a longer range or a shorter pulse width."));
            return;
        }
        QVERIFY2(analysed, qPrintable(analyzer.failureReason()));
        QCOMPARE(trace.eventTable()->size(), 2);
        const TraceEvent* end = trace.eventTable()->endOfFiber();
        QVERIFY2(end, qPrintable(table));
        QVERIFY2(end->location() <= s.sampleSpacingM / 1000.0, qPrintable(table));
    }

    // After a strong end reflection the receiver recovers slowly: the trace
    // stays a few dB above the backscatter the fibre had and falls by some
    // 45 dB/km into the noise, a tail the further the reflection drove the
    // receiver past its limit the larger and the longer; its level wanders
    // by about a dB, climbing back here and there. At 10 ns on short and long
    // fibres sampled every 0.08 and 0.16 m, with ends of -14 to -30 dB, that
    // tail is no fibre: the end stands at its reflection (an end, with no
    // loss stated, not a connector with a gain behind it), no event lies
    // after it, and every event before it has a loss that is a number and no
    // gain where none is.
    void theReceiversRecoveryIsNoFibre_data()
    {
        QTest::addColumn<FiberScenario>("fibre");
        for (quint64 seed : {1u, 2u, 3u}) {
            for (double noise : {-10.0, -6.0}) {
                for (double end : {-14.0, -21.0, -30.0}) {
                    for (double km : {0.537, 3.78}) {
                        for (double spacing : {0.08, 0.16})
                            QTest::addRow("%g km, %g m, %g dB end, noise %g dB, seed %d", km, spacing, end, noise,
                                          int(seed))
                                << AnalysisFixture::receiverRecovery(km, end, noise, seed, spacing);
                    }
                }
            }
        }
        // A recovery that wanders half as far again: between two of the
        // stretches the end test weighs it climbs back by a dB. Only the end
        // drives the receiver past its limit here (a front connector that
        // does not), so that the end's recovery alone wanders that far.
        for (quint64 seed : {1u, 2u, 3u, 4u}) {
            for (double end : {-14.0, -21.0, -30.0}) {
                for (double km : {0.537, 3.78}) {
                    FiberScenario s = AnalysisFixture::receiverRecovery(km, end, -10.0, seed);
                    s.overdriveWanderDb *= 1.5;
                    s.frontReflectanceDb = -55.0;
                    QTest::addRow("%g km, %g dB end, climbing tail, seed %d", km, end, int(seed)) << s;
                }
            }
        }
        // 10 us on a short fibre whose backscatter stands within a dB of the
        // receiver's limit (the launch holds it for kilometres), the end's
        // echo beyond it: the end's recovery falls by tens of dB over a few
        // pulse lengths into the noise, which is no noise of the fibre
        // before it.
        for (quint64 seed : {1u, 2u, 3u}) {
            FiberScenario s;
            s.lengthKm = 7.4;
            s.attenuationDbPerKm = 0.2;
            s.pulseWidthNs = 10000.0;
            s.sampleSpacingM = 16.3;
            s.sampleCount = int(20000.0 / s.sampleSpacingM);
            s.saturationDb = -0.8;
            s.overdriveTailFraction = 0.02;
            s.overdriveRecoveryM = 2.0;
            s.overdriveSlowFraction = 0.0065;
            s.overdriveSlowRecoveryM = 23.5;
            s.overdriveWanderDb = 0.5;
            s.endReflectanceDb = -14.0;
            s.frontReflectanceDb = -30.0;
            s.echoes = true;
            s.noiseRmsDb = -32.0;
            s.darkLevelDb = -40.0;
            s.seed = seed;
            QTest::addRow("7.4 km, 10 us, backscatter near the limit, seed %d", int(seed)) << s;
        }
    }
    void theReceiversRecoveryIsNoFibre()
    {
        QFETCH(FiberScenario, fibre);
        Corvane::Trace trace;
        QString table;
        analyseToTheEnd(fibre, &trace, &table);
        if (QTest::currentTestFailed())
            return;
        const TraceEvent* end = trace.eventTable()->endOfFiber();
        const double tolerance = std::max(2.0 * fibre.pulseLengthM(), 3.0 * fibre.sampleSpacingM) / 1000.0;
        QVERIFY2(std::fabs(end->location() - fibre.lengthKm) <= tolerance,
                 qPrintable(QStringLiteral("the end is not at its reflection:\n") + table));
        QCOMPARE(end->type(), TraceEvent::Reflective);
        // An end states no loss: nothing lies beyond it to measure one against.
        QCOMPARE(end->lossMethod(), Corvane::NoMeasurement);
        for (const TraceEvent* e : trace.eventTable()->toList()) {
            if (e != end && e->placement() != TraceEvent::Initial)
                QVERIFY2(std::isfinite(e->loss()) && e->loss() >= 0.0f,
                         qPrintable(QStringLiteral("a loss that is no number or a gain:\n") + table));
        }
    }

    // A long pulse on the longest range: far along the fibre the noise of
    // one sample grows past the small losses that long spans still resolve.
    // No non-reflective event smaller than the noise where it stands (the
    // spread of the generated noise there, from the noisy and the clean
    // trace) is reported, and the losses well out of the noise are found.
    void noStepSmallerThanTheNoise_data()
    {
        QTest::addColumn<FiberScenario>("fibre");
        using Tessary::Sim::FiberEvent;
        for (quint64 seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
            for (double noise : {-25.0, -24.5, -24.0, -23.5}) {
                FiberScenario s;
                s.lengthKm = 110.0;
                s.sampleSpacingM = 8.0;
                s.sampleCount = 25000; // 200 km
                s.pulseWidthNs = 1000.0;
                s.attenuationDbPerKm = 0.2;
                s.noiseRmsDb = noise;
                s.darkLevelDb = -40.0;
                s.endReflectanceDb = -14.0;
                s.seed = seed;
                // A splice of 0.05 dB at 77.4 km, where one sample's noise is
                // several times as large.
                s.events = {FiberEvent{24.0, 0.3}, FiberEvent{51.0, 0.5, -45.0}, FiberEvent{77.4, 0.05},
                            FiberEvent{93.0, 0.6}};
                QTest::addRow("200 km range at 1000 ns, noise %g dB, seed %d", noise, int(seed)) << s;
            }
        }
    }

    void noStepSmallerThanTheNoise()
    {
        QFETCH(FiberScenario, fibre);
        Corvane::Trace trace;
        Tessary::Sim::fillTrace(fibre, &trace);
        Tessary::Analysis::OtdrEventAnalyzer analyzer;
        AnalysisFixture::applyInstrumentThresholds(&analyzer);
        QVERIFY(AnalysisFixture::analyze(&analyzer, &trace));
        const std::vector<float> noisy = Tessary::Sim::generateTrace(fibre);
        const std::vector<float> clean = Tessary::Sim::generateCleanTrace(fibre);
        const int half = int(std::ceil(4.0 * fibre.pulseLengthM() / fibre.sampleSpacingM));
        const auto noiseAt = [&](double km) {
            const int at = int(std::lround(km * 1000.0 / fibre.sampleSpacingM));
            double sum = 0.0;
            int count = 0;
            for (int i = std::max(0, at - half); i < std::min(int(noisy.size()), at + half); ++i, ++count)
                sum += double(noisy[size_t(i)] - clean[size_t(i)]) * double(noisy[size_t(i)] - clean[size_t(i)]);
            return count > 0 ? std::sqrt(sum / count) : 0.0;
        };
        const QList<TraceEvent*> found = trace.eventTable()->toList();
        QString table;
        for (TraceEvent* e : found)
            table += QStringLiteral("  %1 (noise %2 dB)\n").arg(e->toString()).arg(noiseAt(e->location()), 0, 'f', 4);
        for (const TraceEvent* e : found) {
            if (e->type() != TraceEvent::Nonreflective || e->placement() != TraceEvent::Internal)
                continue;
            QVERIFY2(std::fabs(e->loss()) >= noiseAt(e->location()),
                     qPrintable(QStringLiteral("a step smaller than the noise there:\n") + table));
        }
        // The losses that stand well out of the noise are still found.
        for (double km : {24.0, 51.0}) {
            const TraceEvent* e = AnalysisFixture::nearest(found, km, 2.0 * fibre.pulseLengthM() / 1000.0);
            QVERIFY2(e, qPrintable(QStringLiteral("missed %1 km:\n").arg(km) + table));
        }
        QCOMPARE(AnalysisFixture::score(fibre, found).beyondEnd, 0);
    }

    // Traces with the receiver conditions of other instruments, several
    // seeds a row, noise from low to high: every visible event found within
    // two pulse lengths, nothing past the fibre end, no loss beyond 3 dB
    // either way but the end's, precision of at least 0.95, and at low and
    // moderate noise splice and connector losses within 0.05 dB.
    void conditions_data()
    {
        using AnalysisFixture::Condition;
        QTest::addColumn<int>("condition");
        QTest::addColumn<double>("noise");
        QTest::addColumn<bool>("moderate");
        struct Row { const char* name; Condition condition; double low, moderate, high; };
        const Row rows[] = {
            {"recovery tail", Condition::RecoveryTail, -30.0, -24.0, -18.0},
            {"clipped floor", Condition::ClippedFloor, -26.0, -22.0, -18.0},
            {"growing noise", Condition::GrowingNoise, -34.0, -30.0, -26.0},
            {"short pulse", Condition::ShortPulse, -14.0, -10.0, -6.0},
            {"ghosts", Condition::Ghosts, -30.0, -24.0, -18.0},
            {"long pulse", Condition::LongPulse, -26.0, -22.0, -18.0},
        };
        for (const Row& r : rows) {
            QTest::addRow("%s, low noise", r.name) << int(r.condition) << r.low << true;
            QTest::addRow("%s, moderate noise", r.name) << int(r.condition) << r.moderate << true;
            QTest::addRow("%s, high noise", r.name) << int(r.condition) << r.high << false;
        }
    }

    void conditions()
    {
        QFETCH(int, condition);
        QFETCH(double, noise);
        QFETCH(bool, moderate);
        AnalysisFixture::Score total;
        for (quint64 seed : {1u, 2u, 3u, 4u}) {
            const FiberScenario s = AnalysisFixture::scenario(AnalysisFixture::Condition(condition), noise, seed);
            Corvane::Trace trace;
            Tessary::Sim::fillTrace(s, &trace);
            Tessary::Analysis::OtdrEventAnalyzer analyzer;
            AnalysisFixture::applyInstrumentThresholds(&analyzer);
            QVERIFY(AnalysisFixture::analyze(&analyzer, &trace));
            const QList<TraceEvent*> found = trace.eventTable()->toList();
            QVERIFY(trace.eventTable()->initial());
            QCOMPARE(trace.eventTable()->initial(), found.first());
            AnalysisFixture::Score score =
                AnalysisFixture::score(s, found, moderate ? 0.05 : std::numeric_limits<double>::quiet_NaN());
            score.table.prepend(QStringLiteral(" seed %1\n").arg(seed));
            total += score;
        }
        qInfo().noquote() << "\n" << total.table;
        QCOMPARE(total.missed, 0);
        QCOMPARE(total.beyondEnd, 0);
        QCOMPARE(total.impossibleLoss, 0);
        QCOMPARE(total.lossErrors, 0);
        QVERIFY2(total.precision() >= 0.95,
                 qPrintable(QStringLiteral("precision %1: %2 false of %3").arg(total.precision())
                                .arg(total.falseEvents).arg(total.found)));
    }
};

CORVANE_TEST_MAIN(TestEventDetection)
#include "tst_eventdetection.moc"
