#pragma once
// Helpers shared by the analysis tests: running an analyzer to its end, and
// the fibre scenarios with known events.

#include "corvane/lib/trace/EventTable.h"
#include "corvane/lib/trace/Trace.h"
#include "corvane/lib/trace/TraceEvent.h"
#include "corvane/lib/trace/TraceAnalyzer.h"
#include "stand-ins/tracegen/ScenarioTrace.h"

#include "RecordedReceiver.h"

#include <QSignalSpy>
#include <QVector>
#include <QtTest>

namespace AnalysisFixture {

/// Analyses @p trace and waits (bounded) for the one finished signal; returns
/// the success flag, or false when nothing finished in time.
inline bool analyze(Corvane::TraceAnalyzer* analyzer, Corvane::Trace* trace, int timeoutMs = 60000)
{
    QSignalSpy finished(analyzer, &Corvane::TraceAnalyzer::finished);
    analyzer->analyze(trace);
    if (finished.isEmpty() && !finished.wait(timeoutMs))
        return false;
    return finished.count() == 1 && finished.first().at(1).toBool();
}

/// The events of @p trace, one line each, for a failure's message.
inline QString eventList(const Corvane::Trace& trace)
{
    QString table;
    for (Corvane::TraceEvent* e : trace.eventTable()->toList())
        table += QStringLiteral("  %1\n").arg(e->toString());
    return table;
}

/// The thresholds the OTDR applet gives its analyzer.
inline void applyInstrumentThresholds(Corvane::TraceAnalyzer* analyzer)
{
    analyzer->setReflectanceThreshold(-65.0f);
    analyzer->setReflectiveLossThreshold(0.002f);
    analyzer->setNonreflectiveLossThreshold(0.008f);
}

/// 20 km of fibre with three fusion splices (0.05 to 0.5 dB), two connectors
/// of -45 dB reflectance and the end at 20 km.
inline Tessary::Sim::FiberScenario twentyKilometres(double noiseRmsDb, double endReflectanceDb, quint64 seed)
{
    Tessary::Sim::FiberScenario s;
    s.lengthKm = 20.0;
    s.attenuationDbPerKm = 0.33;
    s.pulseWidthNs = 100.0;
    s.sampleSpacingM = 1.0;
    s.noiseRmsDb = noiseRmsDb;
    s.darkLevelDb = -40.0;
    s.endReflectanceDb = endReflectanceDb;
    s.frontReflectanceDb = -45.0;
    s.seed = seed;
    s.events = {
        Tessary::Sim::FiberEvent{3.0, 0.05},
        Tessary::Sim::FiberEvent{5.2, 0.5, -45.0},
        Tessary::Sim::FiberEvent{8.7, 0.2},
        Tessary::Sim::FiberEvent{12.4, 0.5},
        Tessary::Sim::FiberEvent{15.9, 0.3, -45.0},
    };
    return s;
}

/// 50 km of fibre in 65536 samples with splices of 0.05 to 0.2 dB,
/// connectors of -45 and -50 dB and an open end of -14 dB: at noise levels
/// of -16 dB and more the trace's last kilometres lie in the noise.
inline Tessary::Sim::FiberScenario fiftyKilometres(double noiseRmsDb, quint64 seed)
{
    Tessary::Sim::FiberScenario s;
    s.lengthKm = 50.0;
    s.sampleSpacingM = 1.0;
    s.sampleCount = 65536;
    s.pulseWidthNs = 100.0;
    s.noiseRmsDb = noiseRmsDb;
    s.darkLevelDb = -40.0;
    s.endReflectanceDb = -14.0;
    s.seed = seed;
    s.events = {
        Tessary::Sim::FiberEvent{5.0, 0.1},
        Tessary::Sim::FiberEvent{12.0, 0.5, -45.0},
        Tessary::Sim::FiberEvent{20.0, 0.2},
        Tessary::Sim::FiberEvent{31.0, 0.05},
        Tessary::Sim::FiberEvent{40.0, 0.3, -50.0},
    };
    return s;
}

/// The event of @p events nearest to @p km when it lies within @p tolerance
/// of it; null otherwise.
/**
 * A fibre at 10 ns ending in a reflection of @p endReflectanceDb that drives
 * the receiver past its limit: the receiver recovers over some 2 us, as
 * another instrument's file of a 537 m fibre with a -21 dB end shows it.
 * Against the backscatter before that end the trace stands some 5.5 dB
 * above it 8 m past the peak, 4 dB at 23 m, 3 at 43 m, 2 at 63 m and near it
 * at 103 m (a fast part), then falls some 45 dB/km into the noise (a slow
 * one), its level wandering by about half a dB on the way: the more and the
 * longer the stronger the end. @p lengthKm of 1 km or less is
 * sampled every 0.08 m, a longer fibre every 0.16 m, unless
 * @p sampleSpacingM gives the spacing.
 */
inline Tessary::Sim::FiberScenario receiverRecovery(double lengthKm, double endReflectanceDb, double noiseRmsDb,
                                                    quint64 seed, double sampleSpacingM = 0.0)
{
    Tessary::Sim::FiberScenario s;
    s.pulseWidthNs = 10.0;
    s.attenuationDbPerKm = 0.35;
    RecordedReceiver::apply(s);
    s.overdriveWanderDb = 0.5;
    s.endReflectanceDb = endReflectanceDb;
    s.noiseRmsDb = noiseRmsDb;
    s.darkLevelDb = -40.0;
    s.seed = seed;
    s.lengthKm = lengthKm;
    s.sampleSpacingM = sampleSpacingM > 0.0 ? sampleSpacingM : lengthKm <= 1.0 ? 0.08 : 0.16;
    // The fibre and some 700 m past its end.
    s.sampleCount = int(std::ceil((lengthKm + 0.7) * 1000.0 / s.sampleSpacingM));
    return s;
}

inline Corvane::TraceEvent* nearest(const QList<Corvane::TraceEvent*>& events, double km, double tolerance)
{
    Corvane::TraceEvent* best = nullptr;
    for (Corvane::TraceEvent* e : events)
        if (!best || std::fabs(e->location() - km) < std::fabs(best->location() - km))
            best = e;
    return best && std::fabs(best->location() - km) <= tolerance ? best : nullptr;
}

/// The receiver's conditions on traces of other instruments, one scenario
/// each; noise is the rms noise level at the start of the fibre.
enum class Condition {
    RecoveryTail,   ///< strong reflections saturate the receiver, which recovers slowly; a weak one follows
    ClippedFloor,   ///< a coarse converter: the floor is clipped at one step and quantised
    GrowingNoise,   ///< the noise rises along the fibre; a gainer mid-way
    ShortPulse,     ///< 10 ns at 0.08 m per sample, a receiver slower than the pulse, a tail
    Ghosts,         ///< strong connectors echo inside the fibre and beyond its end
    LongPulse,      ///< 1 us at 2 m per sample with a small gainer at 30 km
};

inline Tessary::Sim::FiberScenario scenario(Condition condition, double noiseRmsDb, quint64 seed)
{
    using Tessary::Sim::FiberEvent;
    Tessary::Sim::FiberScenario s;
    s.noiseRmsDb = noiseRmsDb;
    s.darkLevelDb = -40.0;
    s.seed = seed;
    s.pulseWidthNs = 100.0;
    s.sampleSpacingM = 1.0;
    switch (condition) {
    case Condition::RecoveryTail:
        s.lengthKm = 12.0;
        s.frontReflectanceDb = -40.0;
        s.endReflectanceDb = -14.0;
        s.recoveryTailFraction = 0.05;
        s.recoveryTailM = 30.0;
        s.saturationDb = 6.0;
        s.events = {FiberEvent{2.0, 0.3, -30.0}, FiberEvent{2.35, 0.2, -48.0}, FiberEvent{5.0, 0.1},
                    FiberEvent{8.0, 0.3, -45.0}};
        break;
    case Condition::ClippedFloor:
        s.lengthKm = 30.0;
        s.quantumDb = noiseRmsDb - 4.0;
        s.events = {FiberEvent{4.0, 0.15}, FiberEvent{9.0, 0.4, -45.0}, FiberEvent{15.0, 0.2},
                    FiberEvent{21.0, 0.3, -50.0}};
        break;
    case Condition::GrowingNoise:
        s.lengthKm = 40.0;
        s.sampleCount = 50000;
        s.noiseGrowthDbPerKm = 0.3;
        s.endReflectanceDb = -14.0;
        s.events = {FiberEvent{6.0, 0.2}, FiberEvent{14.0, 0.4, -45.0}, FiberEvent{22.0, -0.15},
                    FiberEvent{30.0, 0.3}};
        break;
    case Condition::ShortPulse:
        s.lengthKm = 2.5;
        s.pulseWidthNs = 10.0;
        s.sampleSpacingM = 0.08;
        s.attenuationDbPerKm = 0.35;
        s.receiverResponseM = 0.4;
        s.recoveryTailFraction = 0.05;
        s.recoveryTailM = 3.0;
        s.endReflectanceDb = -14.0;
        s.events = {FiberEvent{0.05, 0.3, -45.0}, FiberEvent{0.6, 0.15}, FiberEvent{1.3, 0.4, -40.0},
                    FiberEvent{1.9, 0.1}};
        break;
    case Condition::Ghosts:
        s.lengthKm = 10.0;
        s.ghostDb = 12.0;
        s.events = {FiberEvent{2.0, 0.3, -30.0}, FiberEvent{5.5, 0.4, -32.0}, FiberEvent{7.0, 0.1}};
        break;
    case Condition::LongPulse:
        s.lengthKm = 45.0;
        s.pulseWidthNs = 1000.0;
        s.sampleSpacingM = 2.0;
        s.endReflectanceDb = -14.0;
        s.events = {FiberEvent{10.0, 0.1}, FiberEvent{18.0, 0.4, -45.0}, FiberEvent{30.0, -0.15},
                    FiberEvent{37.0, 0.2}};
        break;
    }
    return s;
}

/// How an analysis of a generated trace compares with the scenario's events.
struct Score
{
    int required = 0;       ///< true events the noise leaves visible
    int missed = 0;         ///< of those, none found within two pulse lengths
    int found = 0;          ///< events reported (flagged ghosts at ghost positions aside)
    int falseEvents = 0;    ///< reported events that match no true one
    int beyondEnd = 0;      ///< reported events past the fibre end
    int impossibleLoss = 0; ///< losses above 3 dB either way on events other than the end
    int lossErrors = 0;     ///< losses of splices and connectors outside their tolerance
    QString table;          ///< what was expected and found, for the log

    Score& operator+=(const Score& o)
    {
        required += o.required;
        missed += o.missed;
        found += o.found;
        falseEvents += o.falseEvents;
        beyondEnd += o.beyondEnd;
        impossibleLoss += o.impossibleLoss;
        lossErrors += o.lossErrors;
        table += o.table;
        return *this;
    }
    double precision() const { return found > 0 ? double(found - falseEvents) / double(found) : 1.0; }
};

/**
 * Scores @p found against the true events of @p s. Which events the noise
 * leaves visible comes from the clean trace: the backscatter level around an
 * event against the local noise level gives the linear signal-to-noise ratio
 * and the noise of one sample in dB (raised by the receiver's bandwidth,
 * which makes neighbouring samples move together). A step of loss is
 * required when it is ten times the noise of a step measured between two
 * lines of 200 samples, where the trace is at least four noise spreads above
 * the noise; a reflection when its peak is ten noise spreads above it. Loss
 * errors are held to @p fixedLossTolerance when it is given, otherwise to
 * 0.05 dB plus five spreads of a loss measured over 1000-sample spans.
 */
inline Score score(const Tessary::Sim::FiberScenario& s, const QList<Corvane::TraceEvent*>& found,
                   double fixedLossTolerance = std::numeric_limits<double>::quiet_NaN())
{
    using Corvane::TraceEvent;
    Score result;
    // Within two pulse lengths, and one reading more: each reading holds a
    // stretch of fibre, and an event's place is the last reading before it.
    const double tolerance = (2.0 * s.pulseLengthM() + s.sampleSpacingM) / 1000.0;
    const std::vector<float> clean = Tessary::Sim::generateCleanTrace(s);
    const double pulseKm = s.pulseLengthM() / 1000.0;
    const double pulse = std::ceil(s.pulseLengthM() / s.sampleSpacingM);
    auto levelAt = [&](double km) {
        const int i = qBound(0, int(std::lround(km * 1000.0 / s.sampleSpacingM)), int(clean.size()) - 1);
        return double(clean[size_t(i)]);
    };
    const double a = s.receiverResponseM > 0.0 ? 1.0 - std::exp(-s.sampleSpacingM / s.receiverResponseM) : 1.0;
    const double correlation = std::sqrt((2.0 - a) / a);
    auto snrAt = [&](double level, double km) {
        return std::pow(10.0, (level - (s.noiseRmsDb + s.noiseGrowthDbPerKm * km)) / 5.0);
    };
    auto stepNoise = [&](double sampleNoise, double m) {
        return correlation * sampleNoise * std::sqrt(2.0 / m + 6.0 * (m + pulse) * (m + pulse) / (m * (m * m - 1.0)));
    };
    struct Truth { double km; double loss; bool required; double lossTolerance; };
    QVector<Truth> truth{{0.0, 0.0, true, 0.0}};
    for (const auto& e : s.events) {
        const double level = std::min(levelAt(e.distanceKm - 3 * pulseKm), levelAt(e.distanceKm + 3 * pulseKm));
        const double snr = snrAt(level, e.distanceKm);
        const double sampleNoise = 5.0 / std::log(10.0) / snr;
        const bool reflective = !std::isnan(e.reflectanceDb);
        const bool measurable = snr >= 4.0;
        const bool required = reflective
            ? snrAt(level + s.reflectionHeightDb(e.reflectanceDb), e.distanceKm) >= 10.0
            : measurable && std::fabs(e.lossDb) >= 10.0 * stepNoise(sampleNoise, 200);
        const double lossTolerance = !measurable ? std::numeric_limits<double>::infinity()
            : std::isnan(fixedLossTolerance) ? 0.05 + 5.0 * stepNoise(sampleNoise, 1000)
                                             : fixedLossTolerance;
        truth.append({e.distanceKm, e.lossDb, required, lossTolerance});
    }
    // The end: required where the backscatter before it or its reflection
    // stands out of the noise.
    const double endLevel = levelAt(s.lengthKm - 3 * pulseKm);
    const bool endVisible = snrAt(endLevel, s.lengthKm) >= 4.0
        || (!std::isnan(s.endReflectanceDb)
            && snrAt(endLevel + s.reflectionHeightDb(s.endReflectanceDb), s.lengthKm) >= 10.0);
    truth.append({s.lengthKm, std::numeric_limits<double>::quiet_NaN(), endVisible, 0.0});

    QList<TraceEvent*> unmatched = found;
    // Flagged ghosts where the scenario's ghosts lie are the analysis telling
    // them apart: neither found events nor false ones.
    for (double g : Tessary::Sim::ghostDistances(s)) {
        for (TraceEvent* e : unmatched) {
            if ((e->anomalies() & TraceEvent::Ghost) && std::fabs(e->location() - g) <= tolerance) {
                unmatched.removeOne(e);
                result.table += QStringLiteral("  ghost %1 km flagged\n").arg(g, 7, 'f', 3);
                break;
            }
        }
    }
    result.found = unmatched.size();
    for (TraceEvent* e : unmatched) {
        if (e->location() > s.lengthKm + tolerance)
            ++result.beyondEnd;
        if (e->placement() != TraceEvent::EndOfFiber && std::fabs(e->loss()) > 3.0f)
            ++result.impossibleLoss;
    }
    for (const Truth& t : truth) {
        TraceEvent* best = nearest(unmatched, t.km, tolerance);
        const bool near = best != nullptr;
        const bool lossWrong = near && t.required && !std::isnan(t.loss) && std::isfinite(t.lossTolerance)
            && !(std::fabs(best->loss() - t.loss) <= t.lossTolerance);
        result.table += QStringLiteral("  true %1 km loss %2 %3 | found %4 km loss %5 refl %6 %7%8\n")
                            .arg(t.km, 7, 'f', 3)
                            .arg(t.loss, 6, 'f', 3)
                            .arg(t.required ? QStringLiteral("required") : QStringLiteral("in noise"))
                            .arg(near ? best->location() : qQNaN(), 8, 'f', 4)
                            .arg(near ? best->loss() : qQNaN(), 6, 'f', 3)
                            .arg(near ? best->reflectance() : qQNaN(), 6, 'f', 1)
                            .arg(near ? QString::number(int(best->placement())) : QStringLiteral("MISSED"))
                            .arg(lossWrong ? QStringLiteral(" LOSS ERROR") : QString());
        result.required += t.required ? 1 : 0;
        if (near)
            unmatched.removeOne(best);
        else if (t.required)
            ++result.missed;
        if (lossWrong)
            ++result.lossErrors;
    }
    result.falseEvents = unmatched.size();
    for (TraceEvent* e : unmatched)
        result.table += QStringLiteral("  EXTRA %1\n").arg(e->toString());
    return result;
}

} // namespace AnalysisFixture
