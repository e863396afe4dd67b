#pragma once
// The long trace of the trace view's tests and benchmark: 50 km in 262,144
// samples, a connector at 12 km, a splice at 30 km and an open end.

#include "stand-ins/tracegen/TraceGenerator.h"

inline Tessary::Sim::FiberScenario longTraceScenario()
{
    Tessary::Sim::FiberScenario scenario;
    scenario.lengthKm = 50.0;
    scenario.sampleSpacingM = 0.25;
    scenario.sampleCount = 262144;
    scenario.pulseWidthNs = 100.0;
    scenario.noiseRmsDb = -30.0;
    scenario.darkLevelDb = -40.0;
    scenario.endReflectanceDb = -14.0;
    scenario.events = {Tessary::Sim::FiberEvent{12.0, 0.5, -45.0}, Tessary::Sim::FiberEvent{30.0, 0.3}};
    return scenario;
}
