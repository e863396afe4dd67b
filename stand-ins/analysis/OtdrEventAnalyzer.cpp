#include "stand-ins/analysis/OtdrEventAnalyzer.h"

#include "corvane/lib/core/Log.h"
#include "corvane/lib/trace/AnalysisUtilities.h"
#include "corvane/lib/trace/EventTable.h"
#include "corvane/lib/trace/Trace.h"

#include <QtConcurrent>

#include <cmath>
#include <limits>

namespace Tessary {
namespace Analysis {

namespace {

// A reflection threshold for traces whose header cannot convert the
// reflectance threshold (no pulse width or backscatter coefficient).
constexpr float FallbackReflectionHeight = 0.1f;
// Reflective events below this reflectance count as connectors' cousins,
// mechanical splices.
constexpr float ConnectorReflectance = -55.0f;

// The pulse's length along the fibre (half its round trip) in samples, at
// least a hundredth of one; 1 when the header gives no usable pulse width,
// index or resolution.
double pulseLengthInSamples(const Corvane::Trace* trace)
{
    const double samples = double(Corvane::AnalysisUtilities::halfPulseLength(trace)) / double(trace->resolution());
    return std::isfinite(samples) && samples > 0.0 ? std::min(std::max(samples, 0.01), 1.0e6) : 1.0;
}

// The reflectance of a reflection @p height dB above the backscatter (the
// inverse of AnalysisUtilities::reflectionHeight); NaN without a pulse width.
float reflectanceOf(const Corvane::Trace* trace, float height)
{
    const int pulseWidth = trace->pulseWidth();
    if (pulseWidth <= 0 || !(height > 0.0f))
        return std::numeric_limits<float>::quiet_NaN();
    return float(10.0 * std::log10((std::pow(10.0, double(height) / 5.0) - 1.0) * double(pulseWidth))
                 - std::fabs(double(trace->backscatter())));
}

} // namespace

OtdrEventAnalyzer::OtdrEventAnalyzer(QObject* parent)
    : TraceAnalyzer(parent)
    , m_factory(Corvane::TraceEvent::Automatic, Corvane::LsaLoss, Corvane::LsaLoss)
{
    setEventFactory(&m_factory);
    connect(&m_watcher, &QFutureWatcher<DetectionResult>::finished, this, &OtdrEventAnalyzer::onDetected);
}

OtdrEventAnalyzer::~OtdrEventAnalyzer()
{
    // The worker only reads its own copy of the samples; it stops at the
    // next poll of the flag.
    m_watcher.disconnect(this);
    if (m_cancel)
        m_cancel->store(true);
    m_watcher.waitForFinished();
    setEventFactory(nullptr);
}

void OtdrEventAnalyzer::run()
{
    start();
    Corvane::Trace* t = trace();
    DetectorSettings settings;
    settings.pulseSamples = pulseLengthInSamples(t);
    const double resolution = double(t->resolution());
    settings.sampleKm = std::isfinite(resolution) && resolution > 0.0 ? resolution : 0.0;
    // The sample at location 0, the fibre's start.
    const double first = double(t->locationOf(0));
    const double step = double(t->locationOf(1)) - first;
    if (std::isfinite(first) && std::isfinite(step) && step > 0.0 && std::fabs(first / step) < 1.0e6)
        settings.zeroSample = -first / step;
    settings.nonreflectiveLossThreshold = nonreflectiveLossThreshold();
    const float height = Corvane::AnalysisUtilities::reflectionHeight(t, reflectanceThreshold());
    settings.reflectionHeightThreshold = std::isfinite(height) && height > 0.0f ? height : FallbackReflectionHeight;
    m_reflectionHeight = settings.reflectionHeightThreshold;

    {
        // The samples stay still while they are copied: the scan thread may
        // replace them at any time, so they are counted in the copy only.
        Corvane::Trace::Iterator lock(t);
        m_samples = std::make_shared<const std::vector<float>>(lock.begin(), lock.end());
    }
    // Between launchOnlySamples() and minimumSamples() the detector reads
    // only whether anything is connected, and reports too short otherwise.
    const int count = analysedSamples(m_samples->data(), int(m_samples->size()));
    m_tooFewSamples = QStringLiteral("No Events: Too Few Samples (%1 of %2)\n"
                                     "Choose a longer range or a shorter pulse width.")
                          .arg(count)
                          .arg(minimumSamples(settings.pulseSamples));
    if (count < launchOnlySamples(settings.pulseSamples)) {
        CLOG(WARNING, "default") << "FAILED to analyse trace: too short," << count << "samples, at least"
                                 << minimumSamples(settings.pulseSamples) << "needed";
        m_samples.reset();
        fail(m_tooFewSamples);
        return;
    }
    m_cancel = std::make_shared<std::atomic_bool>(false);
    const auto samples = m_samples;
    const auto cancel = m_cancel;
    m_watcher.setFuture(QtConcurrent::run([samples, cancel, settings]() {
        return detectEvents(samples->data(), int(samples->size()), settings, cancel.get());
    }));
}

void OtdrEventAnalyzer::quit()
{
    if (m_cancel && m_watcher.isRunning()) {
        m_cancel->store(true);
        return; // finishes when the worker reports
    }
    if (isAnalyzing())
        finish(false);
}

void OtdrEventAnalyzer::onDetected()
{
    if (!isAnalyzing())
        return;
    const DetectionResult result = m_watcher.result();
    m_samples.reset();
    if (isAborted() || result.status == DetectionResult::Cancelled) {
        CLOG(INFO, "default") << "Trace analysis aborted";
        finish(false);
        return;
    }
    if (!trace()) {
        CLOG(WARNING, "default") << "FAILED to analyse trace: the trace was destroyed during the analysis";
        finish(false);
        return;
    }
    if (result.status == DetectionResult::TooShort) {
        CLOG(WARNING, "default") << "FAILED to analyse trace:" << qUtf8Printable(result.reason);
        fail(m_tooFewSamples);
        return;
    }
    if (result.status != DetectionResult::Success) {
        CLOG(WARNING, "default") << "FAILED to analyse trace:" << qUtf8Printable(result.reason);
        finish(false);
        return;
    }
    buildEvents(result);
    finish(true);
}

// The detector's height of the reflection gives its reflectance (the peak's
// sample alone reads low where smoothing cut it); a saturated reflection's
// is a lower bound, flagged as clipped. Where the detector has no height (a
// reflection beyond the backscatter's reach, where the backscatter cannot be
// told) there is no figure: the trace before it holds only the noise. No
// reflection returns more light than reaches it: a figure above 0 dB says
// that the backscatter it was measured against is wrong, and is none.
void OtdrEventAnalyzer::setReflection(Corvane::TraceEvent* event, const DetectedEvent& e) const
{
    Corvane::Trace* t = trace();
    if (!event || !t)
        return;
    if (eventFactory() && eventFactory()->isCalculateReflectanceEnabled()) {
        const float r = reflectanceOf(t, e.height);
        if (std::isfinite(r) || std::isnan(e.height))
            event->setReflectance(r);
        if (event->reflectance() > 0.0f)
            event->setReflectance(std::numeric_limits<float>::quiet_NaN());
    }
    if (e.clipped)
        event->setAnomalies(event->anomalies() | Corvane::TraceEvent::Clipped);
}

void OtdrEventAnalyzer::buildEvents(const DetectionResult& result)
{
    Corvane::Trace* t = trace();
    Corvane::AbstractEventFactory* factory = eventFactory();
    if (!factory)
        return;
    auto at = [t](int i) { return t->locationOf(i); };
    QList<Corvane::TraceEvent*> events;
    for (const DetectedEvent& e : result.events) {
        Corvane::TraceEvent* event = nullptr;
        switch (e.kind) {
        case DetectedEvent::Initial:
            event = factory->createInitial(at(e.laggingBegin), at(e.laggingEnd), at(e.peak));
            if (e.clipped)
                event->setAnomalies(Corvane::TraceEvent::Clipped);
            // The trace may begin after the front connector's reflection
            // (the processor cuts the start off, or marks its first sample):
            // its highest sample near the start is then the backscatter's
            // noise, whose "reflectance" lies far below the backscatter. A
            // launch reflection fainter than the analysis reports anywhere
            // on the fibre is not seen: it has no figure. Nor has one above
            // 0 dB (see setReflection()): a long pulse holding the receiver
            // at its limit over a short fibre leaves only the noise to
            // measure it against.
            if (event && !(event->reflectance() >= reflectanceThreshold() && event->reflectance() <= 0.0f))
                event->setReflectance(std::numeric_limits<float>::quiet_NaN());
            break;
        case DetectedEvent::Reflective: {
            event = factory->createReflective(at(e.index), at(e.leadingBegin), at(e.leadingEnd), at(e.laggingBegin),
                                              at(e.laggingEnd), at(e.peak));
            // The detector's loss: between the lines over the spans with the
            // fibre's common slope; NaN where a span is too short or in the
            // noise, rather than a number from spans without backscatter.
            event->setLoss(e.step);
            setReflection(event, e);
            const float r = event->reflectance();
            // A reflection beyond the backscatter's reach without a figure
            // stood out of the noise all the same.
            const bool reflects = (std::isfinite(r) && r >= reflectanceThreshold()) || std::isnan(e.height);
            const bool loses = std::isfinite(event->loss()) && std::fabs(event->loss()) >= reflectiveLossThreshold();
            if (!reflects && !loses) {
                delete event;
                event = nullptr;
                break;
            }
            event->setCause(std::isfinite(r) && r < ConnectorReflectance ? Corvane::TraceEvent::MechanicalSplice
                                                                          : Corvane::TraceEvent::Connector);
            if (e.ghost)
                event->setAnomalies(event->anomalies() | Corvane::TraceEvent::Ghost);
            break;
        }
        case DetectedEvent::Nonreflective: {
            event = factory->createNonreflective(at(e.index), at(e.leadingBegin), at(e.leadingEnd),
                                                 at(e.laggingBegin), at(e.laggingEnd));
            // The detector confirmed the step over these spans against their
            // noise.
            event->setLoss(e.step);
            const float loss = event->loss();
            if (!std::isfinite(loss) || std::fabs(loss) < nonreflectiveLossThreshold()) {
                delete event;
                event = nullptr;
                break;
            }
            if (loss < 0.0f)
                event->setAnomalies(Corvane::TraceEvent::Gainer);
            else
                event->setCause(Corvane::TraceEvent::FusionSplice);
            break;
        }
        case DetectedEvent::OpenEnd:
            // The trace shows no end: the fibre goes on beyond this point
            // (beyond the range, or beyond what the pulse reaches). Out of
            // range, it says so; there is no end and no length to state.
            event = factory->create(Corvane::TraceEvent::Nonreflective, Corvane::TraceEvent::OutOfRange, at(e.index),
                                    at(e.leadingBegin), at(e.leadingEnd), at(e.index), at(e.index), at(e.index));
            if (event) {
                event->setLoss(std::numeric_limits<float>::quiet_NaN());
                event->setLossMethod(Corvane::NoMeasurement);
            }
            break;
        case DetectedEvent::End:
            event = e.peak >= 0
                ? factory->createEndOfFiber(at(e.index), at(e.leadingBegin), at(e.leadingEnd), at(e.peak))
                : factory->createEndOfFiber(at(e.index), at(e.leadingBegin), at(e.leadingEnd));
            if (e.peak >= 0)
                setReflection(event, e);
            break;
        }
        if (event)
            events.append(event);
    }
    // The detector reports the events from the near end out. They go into
    // the table from the far end back, each at the top: a view that makes
    // every newly inserted row current ends on the first event, where a
    // look through the results starts. Events at one location keep their
    // order (the table puts an event after those at its own location).
    QList<Corvane::TraceEvent*> farthestFirst;
    farthestFirst.reserve(events.size());
    for (int end = events.size(); end > 0;) {
        int begin = end - 1;
        while (begin > 0 && events.at(begin - 1)->location() == events.at(end - 1)->location())
            --begin;
        for (int i = begin; i < end; ++i)
            farthestFirst.append(events.at(i));
        end = begin;
    }
    t->eventTable()->insert(farthestFirst);
    CLOG(INFO, "default") << "Trace analysis found" << t->eventTable()->size() << "events; noise floor"
                          << result.noiseFloor << "dB";
}

} // namespace Analysis
} // namespace Tessary
