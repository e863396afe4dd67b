// How well the analysis finds events, in two figures: precision (of the
// events it reports, the share that stand where a true event lies) and
// recall (of the true events it should see, the share it finds). On the
// public sample traces of other instruments the truth is each file's own
// key events; on generated traces it is the scenario's events that the
// noise leaves visible. The table goes to the log; the figures are held
// against floors the analysis reaches.

#include "AnalysisFixture.h"
#include "SorSample.h"
#include "stand-ins/analysis/OtdrEventAnalyzer.h"
#include "stand-ins/tracegen/ScenarioTrace.h"

#include "TestMain.h"

#include <cmath>
#include <cstdio>

using Corvane::TraceEvent;

namespace {

struct Figures
{
    int reported = 0;
    int trueReported = 0;
    int truth = 0;
    int found = 0;
    double precision() const { return reported > 0 ? double(trueReported) / double(reported) : 1.0; }
    double recall() const { return truth > 0 ? double(found) / double(truth) : 1.0; }
    QString text() const
    {
        return QStringLiteral("precision %1 (%2 of %3), recall %4 (%5 of %6)")
            .arg(precision(), 0, 'f', 3).arg(trueReported).arg(reported)
            .arg(recall(), 0, 'f', 3).arg(found).arg(truth);
    }
};

// The analysis of a public sample against the file's key events: an event
// within two pulse lengths (and three samples) of a key event matches it,
// each at most once.
Figures sampleFigures(const QString& name, QString* table)
{
    Figures f;
    Corvane::Trace trace;
    SorSample::KeyEvents keys;
    QString error;
    if (!SorSample::read(QStringLiteral(ANALYSIS_TEST_DATA "/") + name + QStringLiteral(".sor"), &trace, &error, &keys)) {
        *table += name + QStringLiteral(": ") + error + QLatin1Char('\n');
        return f;
    }
    Tessary::Analysis::OtdrEventAnalyzer analyzer;
    AnalysisFixture::applyInstrumentThresholds(&analyzer);
    if (!AnalysisFixture::analyze(&analyzer, &trace))
        return f;
    const double pulseKm = trace.pulseWidth() * 299792.458e-9 / trace.ior() / 2.0;
    const double tolerance = std::max(2.0 * pulseKm, 3.0 * trace.resolution());
    QList<TraceEvent*> unmatched = trace.eventTable()->toList();
    f.reported = unmatched.size();
    f.truth = keys.events.size();
    for (const SorSample::KeyEvent& k : keys.events) {
        // The file's distances count from its user offset, the trace's from
        // the same zero.
        if (TraceEvent* e = AnalysisFixture::nearest(unmatched, k.km, tolerance)) {
            unmatched.removeOne(e);
            ++f.found;
        }
    }
    f.trueReported = f.found;
    for (TraceEvent* e : unmatched)
        *table += QStringLiteral("    extra %1\n").arg(e->toString());
    return f;
}

Figures syntheticFigures(const Tessary::Sim::FiberScenario& s)
{
    Corvane::Trace trace;
    Tessary::Sim::fillTrace(s, &trace);
    Tessary::Analysis::OtdrEventAnalyzer analyzer;
    AnalysisFixture::applyInstrumentThresholds(&analyzer);
    Figures f;
    if (!AnalysisFixture::analyze(&analyzer, &trace))
        return f;
    const AnalysisFixture::Score score = AnalysisFixture::score(s, trace.eventTable()->toList());
    f.reported = score.found;
    f.trueReported = score.found - score.falseEvents;
    f.truth = score.required;
    f.found = score.required - score.missed;
    return f;
}

} // namespace

class TestAnalysisScores : public QObject
{
    Q_OBJECT

private slots:
    void publicSamples()
    {
        Figures total;
        QString table;
        for (const char* name : {"sample-01", "sample-02", "sample-03"}) {
            QString extras;
            const Figures f = sampleFigures(QString::fromLatin1(name), &extras);
            table += QStringLiteral("  %1: %2\n%3").arg(QLatin1String(name), f.text(), extras);
            total.reported += f.reported;
            total.trueReported += f.trueReported;
            total.truth += f.truth;
            total.found += f.found;
        }
        table += QStringLiteral("  public samples: %1\n").arg(total.text());
        // Past the analyzer's own messages, which can exhaust the test's log limit.
        std::fputs(qPrintable(QLatin1Char('\n') + table), stdout);
        QVERIFY2(total.recall() >= 1.0, qPrintable(total.text()));
        QVERIFY2(total.precision() >= 0.85, qPrintable(total.text()));
    }

    void syntheticTraces()
    {
        using AnalysisFixture::Condition;
        struct Row { const char* name; Condition condition; double noise[3]; };
        const Row rows[] = {
            {"recovery tail", Condition::RecoveryTail, {-30.0, -24.0, -18.0}},
            {"clipped floor", Condition::ClippedFloor, {-26.0, -22.0, -18.0}},
            {"growing noise", Condition::GrowingNoise, {-34.0, -30.0, -26.0}},
            {"short pulse", Condition::ShortPulse, {-14.0, -10.0, -6.0}},
            {"ghosts", Condition::Ghosts, {-30.0, -24.0, -18.0}},
            {"long pulse", Condition::LongPulse, {-26.0, -22.0, -18.0}},
        };
        Figures total;
        QString table;
        auto add = [&](const QString& name, const Figures& f) {
            table += QStringLiteral("  %1: %2\n").arg(name, f.text());
            total.reported += f.reported;
            total.trueReported += f.trueReported;
            total.truth += f.truth;
            total.found += f.found;
        };
        for (const Row& r : rows) {
            for (double noise : r.noise) {
                Figures f;
                for (quint64 seed : {1u, 2u, 3u, 4u}) {
                    const Figures one = syntheticFigures(AnalysisFixture::scenario(r.condition, noise, seed));
                    f.reported += one.reported;
                    f.trueReported += one.trueReported;
                    f.truth += one.truth;
                    f.found += one.found;
                }
                add(QStringLiteral("%1, noise %2 dB").arg(QLatin1String(r.name)).arg(noise), f);
            }
        }
        for (double noise : {-30.0, -20.0})
            add(QStringLiteral("20 km, noise %1 dB").arg(noise),
                syntheticFigures(AnalysisFixture::twentyKilometres(noise, -14.0, 7)));
        for (double noise : {-24.0, -16.0})
            add(QStringLiteral("50 km, noise %1 dB").arg(noise), syntheticFigures(AnalysisFixture::fiftyKilometres(noise, 7)));
        // A short fibre at 10 ns whose strong end saturates the receiver,
        // which recovers slowly into the noise.
        for (double noise : {-14.0, -10.0, -6.0}) {
            Figures f;
            for (quint64 seed : {1u, 2u, 3u, 4u}) {
                Tessary::Sim::FiberScenario s;
                s.lengthKm = 0.54;
                s.sampleCount = 12000;
                s.pulseWidthNs = 10.0;
                s.sampleSpacingM = 0.08;
                s.attenuationDbPerKm = 0.35;
                s.receiverResponseM = 0.4;
                s.endReflectanceDb = -14.0;
                s.saturationDb = 8.0;
                s.recoveryTailFraction = 0.002;
                s.recoveryTailM = 8.0;
                s.noiseRmsDb = noise;
                s.darkLevelDb = -40.0;
                s.seed = seed;
                const Figures one = syntheticFigures(s);
                f.reported += one.reported;
                f.trueReported += one.trueReported;
                f.truth += one.truth;
                f.found += one.found;
            }
            add(QStringLiteral("short fibre, saturated end, noise %1 dB").arg(noise), f);
        }
        // The same fibre as another instrument records it: past the end the
        // readings settle on a floor far above their own noise.
        for (double floor : {-30.0, -24.0, -18.0}) {
            Figures f;
            for (quint64 seed : {1u, 2u, 3u, 4u}) {
                Tessary::Sim::FiberScenario s;
                s.lengthKm = 0.54;
                s.sampleCount = 7500;
                s.pulseWidthNs = 10.0;
                s.sampleSpacingM = 0.1;
                s.attenuationDbPerKm = 0.35;
                s.receiverResponseM = 0.4;
                s.recoveryTailFraction = 0.01;
                s.recoveryTailM = 5.0;
                s.endReflectanceDb = -14.0;
                s.noiseRmsDb = floor - 12.0;
                s.darkLevelDb = floor;
                s.seed = seed;
                const Figures one = syntheticFigures(s);
                f.reported += one.reported;
                f.trueReported += one.trueReported;
                f.truth += one.truth;
                f.found += one.found;
            }
            add(QStringLiteral("short fibre, floor at %1 dB above its noise").arg(floor), f);
        }
        // Short and long fibres at 10 ns whose strong end drives the
        // receiver past its limit: it recovers slowly into the noise.
        for (double km : {0.537, 3.78}) {
            for (double end : {-14.0, -21.0, -30.0}) {
                Figures f;
                for (quint64 seed : {1u, 2u, 3u, 4u}) {
                    const Figures one = syntheticFigures(AnalysisFixture::receiverRecovery(km, end, -8.0, seed));
                    f.reported += one.reported;
                    f.trueReported += one.trueReported;
                    f.truth += one.truth;
                    f.found += one.found;
                }
                add(QStringLiteral("%1 km, %2 dB end, receiver recovering").arg(km).arg(end), f);
            }
        }
        // The same, sampled every 0.08 and 0.16 m, the recovery's wander and
        // the trace's noise larger.
        for (double km : {0.537, 3.78}) {
            for (double spacing : {0.08, 0.16}) {
                Figures f;
                for (double end : {-14.0, -21.0, -30.0}) {
                    for (quint64 seed : {1u, 2u, 3u, 4u}) {
                        const Figures one
                            = syntheticFigures(AnalysisFixture::receiverRecovery(km, end, -6.0, seed, spacing));
                        f.reported += one.reported;
                        f.trueReported += one.trueReported;
                        f.truth += one.truth;
                        f.found += one.found;
                    }
                }
                add(QStringLiteral("%1 km, %2 m samples, receiver recovering, noise -6 dB").arg(km).arg(spacing), f);
            }
        }
        table += QStringLiteral("  generated traces: %1\n").arg(total.text());
        // Past the analyzer's own messages, which can exhaust the test's log limit.
        std::fputs(qPrintable(QLatin1Char('\n') + table), stdout);
        QVERIFY2(total.recall() >= 0.99, qPrintable(total.text()));
        QVERIFY2(total.precision() >= 0.95, qPrintable(total.text()));
    }
};

CORVANE_TEST_MAIN(TestAnalysisScores)
#include "tst_analysisscores.moc"
