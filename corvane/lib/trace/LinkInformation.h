#pragma once
// Thread: lives on the thread that owns its trace (the GUI thread); no lock.

#include "corvane/CorvaneExport.h"
#include "corvane/lib/trace/Span.h"

#include <QObject>
#include <QPointer>

#include <limits>

namespace Corvane {

class Trace;
class TraceEvent;

/**
 * End-to-end figures of the link in one trace: it starts at the initial
 * event and ends at the end-of-fibre event. Follows the samples, the event
 * table and the distance mapping by itself and announces every figure.
 */
class CORVANE_EXPORT LinkInformation : public QObject
{
    Q_OBJECT
    Q_PROPERTY(float distance READ distance NOTIFY distanceChanged)
    Q_PROPERTY(float loss READ loss NOTIFY lossChanged)
    Q_PROPERTY(float orl READ orl NOTIFY orlChanged)
    Q_PROPERTY(bool acceptable READ isAcceptable NOTIFY acceptableChanged)

public:
    explicit LinkInformation(Trace* trace);
    LinkInformation(Trace* trace, QObject* parent);
    ~LinkInformation() override;

    Trace* trace() const { return m_trace; }
    TraceEvent* initialEvent() const { return m_initialEvent; }
    TraceEvent* endOfFiberEvent() const { return m_endOfFiberEvent; }
    float distance() const { return m_distance; }
    float loss() const { return m_loss; }
    float orl() const { return m_orl; }
    /// Whether orl() is an upper bound rather than a measurement: a
    /// reflection of the link saturated the receiver, so the link returns
    /// more light than its trace shows. Announced with orlChanged().
    bool isOrlBound() const { return m_orlBound; }
    float initialPower() const { return m_initialPower; }
    float initialLocation() const { return m_initialLocation; }
    float finalPower() const { return m_finalPower; }
    float finalLocation() const { return m_finalLocation; }
    float endOfHeadReflection() const { return m_endOfHeadReflection; }
    /// No acceptance criteria are defined: always false.
    bool isAcceptable() const { return false; }
    /// The backscatter power that reaches @p event: the line over a few
    /// pulse lengths of backscatter just before it carried to its location
    /// (on a clean backscatter the trace's power there), or the trace's
    /// power at the location where no such stretch exists. NaN without a
    /// trace.
    float powerReaching(const TraceEvent* event) const;
    /// The trace's power at @p event's location, the figure its cumulative
    /// loss is read from; where that sample stands on the rise of the
    /// event's own reflection, above the backscatter before it by more than
    /// the noise there, powerReaching() instead. NaN without a trace or
    /// where the trace does not reach the location.
    float powerAtEvent(const TraceEvent* event) const;

    float calculateInitialLocation() const;
    float calculateInitialPower() const;
    float calculateFinalLocation() const;
    float calculateFinalPower() const;
    float calculateDistance() const;
    float calculateLoss() const;
    float calculateOrl() const;
    /// Whether an event of the link, from its initial event to its end,
    /// is flagged clipped.
    bool calculateOrlBound() const;

    void updateInitialParameters();
    void updateFinalParameters();
    void updateDistance();
    void updateLoss();
    void updateOrl();
    void updateAllParameters();
    void updateEndOfHeadReflection();

    void setInitialEvent(TraceEvent* event);
    void setEndOfFiberEvent(TraceEvent* event);

signals:
    void initialLocationChanged(float location);
    void initialPowerChanged(float power);
    void finalLocationChanged(float location);
    void finalPowerChanged(float power);
    void distanceChanged(float distance);
    void lossChanged(float loss);
    void orlChanged(float orl);
    void acceptableChanged(bool acceptable);

private slots:
    void onTraceDataChanged();
    void prepareForDistanceTransformation();
    void onDistanceTransformation(float scale, float offset, float previousScale, float previousOffset);
    void handleTraceDestroyed();
    void onEventInsertedOrRemoved(int i, Corvane::TraceEvent* event);
    void skipUpdateParameters();
    void onEventMoved(int before, int after, Corvane::TraceEvent* event);
    // Another event of the table moved or changed its dead zone: the end's
    // power, read after the event before it, again.
    void onOtherEventChanged();
    void cleared();
    void onInitialEventChanged(Corvane::TraceEvent* event);
    void onEndOfFiberEventChanged(Corvane::TraceEvent* event);
    void initialLocationChanged();
    void handleInitialEventDestroyed();
    void endOfFiberLocationChanged();
    void handleEndOfFiberEventDestroyed();
    // An event's anomalies changed: whether the ORL is a bound, again.
    void onAnomaliesChanged();
    void beginEventBatch();
    void endEventBatch();

private:
    void setup();
    bool hasSamples() const;
    // Where the light the link returns ends: past the end's own reflection.
    float orlEnd() const;
    // Stores v in *field and emits unless both are NaN; true when stored.
    bool store(float* field, float v, void (LinkInformation::*notify)(float));
    // The least-squares line over @p span carried to @p location; NaN for
    // a span without two samples.
    float lineValue(const Span& span, float location) const;
    // A few pulse lengths of backscatter ending clear of @p event, after the
    // dead zone of the event before it (or within its own leading span);
    // an empty span where none fits (see closeStretchBefore()).
    Span stretchBefore(const TraceEvent* event) const;
    // Where no such stretch fits: the backscatter from @p limit up to the
    // samples just before @p location, when it falls like fibre.
    Span closeStretchBefore(float location, float limit, const Span& leading) const;
    // The standard error of the line over @p span carried to @p location,
    // from the samples' spread about it.
    // @p spread, when given, receives the samples' spread about the line.
    float uncertaintyAt(const Span& span, float location, float* spread = nullptr) const;
    // Follows @p event, when the table holds it, for onOtherEventChanged().
    void followAsNeighbour(TraceEvent* event);

    static constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

    Trace* m_trace;
    TraceEvent* m_endOfFiberEvent = nullptr;
    TraceEvent* m_initialEvent = nullptr;
    float m_distance = NaN;
    float m_loss = NaN;
    float m_orl = NaN;
    bool m_orlBound = false;
    float m_initialPower = NaN;
    float m_initialLocation = NaN;
    float m_finalPower = NaN;
    float m_finalLocation = NaN;
    float m_endOfHeadReflection = NaN;
    bool m_skipUpdate = false;
    bool m_transformationPending = false;
    /// Inside a batch insert of the event table: figures wait for its end.
    bool m_inEventBatch = false;
    // A followed marker changed while an insert or removal was in progress;
    // the figures are recomputed when that insert or removal is done.
    bool m_initialChangedDuringSkip = false;
    bool m_finalChangedDuringSkip = false;

    /// The optical return loss last computed and what it was computed from:
    /// one change of a trace updates the figures several times (every marker
    /// the event table moves, the end of a batch), and the ORL is a pass over
    /// the samples.
    struct OrlInputs
    {
        quint64 dataRevision = 0;
        float from = NaN;
        float to = NaN;
        float ior = NaN;
        float backscatter = NaN;
        float scale = NaN;
        float offset = NaN;
    };
    mutable OrlInputs m_orlInputs;
    mutable float m_orlComputed = NaN;
    mutable bool m_orlKnown = false;
};

} // namespace Corvane
