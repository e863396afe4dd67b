#pragma once
// Thread: lives on the GUI thread; the detection runs on a pool thread over a
// copy of the samples and reports back to the GUI thread.

#include "corvane/lib/trace/EventFactory.h"
#include "corvane/lib/trace/TraceAnalyzer.h"
#include "stand-ins/analysis/EventDetector.h"

#include <QFutureWatcher>

#include <atomic>
#include <memory>

namespace Tessary {
namespace Analysis {

/**
 * The event-detection analyzer of the analysis plug-in: detects on a worker
 * (EventDetector), then builds and measures the events with its event
 * factory (LSA losses, automatic creation) on the GUI thread and finishes
 * once. abort() cancels the worker; the analysis then finishes with false.
 */
class OtdrEventAnalyzer : public Corvane::TraceAnalyzer
{
    Q_OBJECT

public:
    explicit OtdrEventAnalyzer(QObject* parent = nullptr);
    ~OtdrEventAnalyzer() override;

protected:
    void run() override;
    void quit() override;

private:
    void onDetected();
    void buildEvents(const DetectionResult& result);
    void setReflection(Corvane::TraceEvent* event, const DetectedEvent& e) const;

    Corvane::EventFactory m_factory;
    QFutureWatcher<DetectionResult> m_watcher;
    std::shared_ptr<std::atomic_bool> m_cancel;
    std::shared_ptr<const std::vector<float>> m_samples; // the copy the worker reads
    float m_reflectionHeight = 0.0f;
    QString m_tooFewSamples; // the notice should the trace show too little
};

} // namespace Analysis
} // namespace Tessary
