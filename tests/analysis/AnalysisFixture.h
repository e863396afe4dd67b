#pragma once
// Helpers shared by the analysis tests: running an analyzer to its end, and
// the fibre scenarios with known events.

#include "corvane/lib/trace/EventTable.h"
#include "corvane/lib/trace/Trace.h"
#include "corvane/lib/trace/TraceAnalyzer.h"
#include "stand-ins/tracegen/ScenarioTrace.h"

#include <QSignalSpy>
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

} // namespace AnalysisFixture
