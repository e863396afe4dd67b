#pragma once
// Traces of the trace generator, analysed by the event-detection plug-in, for
// the tests of the OTDR widget and its read-outs.

#include "corvane/lib/applet/otdr/OtdrAnalysisPluginLoader.h"
#include "corvane/lib/trace/IOtdrAnalysis.h"
#include "corvane/lib/trace/Trace.h"
#include "corvane/lib/trace/TraceAnalyzer.h"
#include "stand-ins/tracegen/ScenarioTrace.h"

#include <QSignalSpy>

#include <memory>

/// The analysis plug-in's analyzer with the thresholds of the UI tests.
class AnalysedTraces
{
public:
    explicit AnalysedTraces(const QString& pluginPath)
        : m_loader(pluginPath)
    {
        if (Corvane::IOtdrAnalysis* analysis = m_loader.instance())
            m_analyzer.reset(analysis->createAnalyzer());
        if (m_analyzer) {
            m_analyzer->setReflectanceThreshold(-65.0f);
            m_analyzer->setReflectiveLossThreshold(0.002f);
            m_analyzer->setNonreflectiveLossThreshold(0.008f);
        }
    }

    QString errorString() const { return m_loader.errorString(); }
    Corvane::TraceAnalyzer* analyzer() const { return m_analyzer.get(); }

    /// A fibre of @p lengthKm with a connector and a splice per entry of
    /// @p eventsKm (alternating, the connector first), analysed; null when
    /// the analysis failed.
    Corvane::Trace* trace(const QList<double>& eventsKm, double lengthKm = 10.0) const
    {
        Tessary::Sim::FiberScenario scenario;
        scenario.lengthKm = lengthKm;
        scenario.pulseWidthNs = 100.0;
        scenario.noiseRmsDb = -30.0;
        scenario.darkLevelDb = -40.0;
        scenario.endReflectanceDb = -14.0;
        bool connector = true;
        for (double km : eventsKm) {
            scenario.events.append(connector ? Tessary::Sim::FiberEvent{km, 0.3, -45.0}
                                             : Tessary::Sim::FiberEvent{km, 0.2});
            connector = !connector;
        }
        auto trace = std::make_unique<Corvane::Trace>();
        Tessary::Sim::fillTrace(scenario, trace.get());
        if (!m_analyzer)
            return nullptr;
        QSignalSpy finished(m_analyzer.get(), SIGNAL(finished(Corvane::Trace*,bool)));
        m_analyzer->analyze(trace.get());
        if (finished.isEmpty() && !finished.wait(60000))
            return nullptr;
        return finished.first().at(1).toBool() ? trace.release() : nullptr;
    }

private:
    Corvane::OtdrAnalysisPluginLoader m_loader;
    std::unique_ptr<Corvane::TraceAnalyzer> m_analyzer;
};
