#pragma once
// Thread: GUI thread only.

#include "corvane/CorvaneExport.h"
#include "corvane/lib/trace/TraceEvent.h"

#include <QHash>
#include <QObject>

namespace Corvane {

/**
 * The pass/fail limits for the events of an analysed trace, and the verdict
 * for one event: a maximum loss per event type and per cause (the cause's
 * limit comes first), a maximum reflectance overall and per cause. Every
 * comparison is strict: a value equal to its limit fails. An unset limit
 * (NaN) lets everything pass; setting a limit to NaN removes it, so a cause
 * without a limit falls back on its type's. A loss limit at or below 0 dB
 * and a reflectance limit at or above 0 dB are no limits either (the one
 * would fail every event, the other pass every reflection). A figure the event does not
 * have (NaN loss or reflectance) is judged by nothing: it never fails. A
 * disabled qualifier passes every event.
 *
 * Location and attenuation-coefficient rules hold no limits yet and always
 * pass; loadParameters() and saveParameters() store nothing.
 */
class CORVANE_EXPORT EventQualifier : public QObject
{
    Q_OBJECT

public:
    explicit EventQualifier(QObject* parent = nullptr);
    ~EventQualifier() override;

    bool isEnabled() const { return m_enabled; }
    /// Stores and emits enabledChanged, also when unchanged.
    void setEnabled(bool enabled);

    /// dB; NaN when there is no limit.
    float maximumLoss(TraceEvent::Type type) const;
    float maximumLoss(TraceEvent::Cause cause) const;
    void setMaximumLoss(float loss, TraceEvent::Type type);
    void setMaximumLoss(float loss, TraceEvent::Cause cause);
    /// The overall limit; NaN when there is none.
    float maximumReflectance() const { return m_maximumReflectance; }
    float maximumReflectance(TraceEvent::Cause cause) const;
    void setMaximumReflectance(float reflectance);
    void setMaximumReflectance(float reflectance, TraceEvent::Cause cause);
    /// Stores nothing; emits parametersChanged().
    void setMaximumDistance(float distance, TraceEvent::Placement placement);
    /// The largest float for every placement.
    float maximumDistance(TraceEvent::Placement placement) const;

    /// True when disabled and for a null event; false for an invalid event;
    /// otherwise loss, reflectance, attenuation coefficient and location in
    /// that order. A NaN loss or reflectance is not judged.
    virtual bool isCompliant(TraceEvent* event) const;
    virtual bool testLocation(TraceEvent* event) const;
    /// As isCompliant for the loss alone.
    virtual bool testLoss(TraceEvent* event) const;
    /// Passes events that are not reflective and NaN reflectances.
    virtual bool testReflectance(TraceEvent* event) const;
    virtual bool testAttenuationCoeff(TraceEvent* event) const;
    virtual bool loadParameters(const QString& path);
    virtual bool saveParameters(const QString& path) const;

    bool compareLoss(const TraceEvent* event) const;
    bool compareReflectance(const TraceEvent* event) const;
    bool compareAttenuationCoeff(const TraceEvent* event) const;
    bool compareLocation(const TraceEvent* event) const;

signals:
    void parametersChanged();
    void maximumLossChanged(qreal loss, Corvane::TraceEvent::Type type);
    void maximumLossChanged(qreal loss, Corvane::TraceEvent::Cause cause);
    void maximumReflectanceChanged(qreal reflectance);
    void maximumReflectanceChanged(qreal reflectance, Corvane::TraceEvent::Cause cause);
    void enabledChanged(bool enabled);

private:
    // Where the event's own checks come before the limits: true and
    // *verdict set when the answer is known without a limit.
    bool decidedWithoutLimits(const TraceEvent* event, bool* verdict) const;

    QHash<int, float> m_lossByType;
    QHash<int, float> m_lossByCause;
    QHash<int, float> m_reflectanceByCause;
    float m_maximumReflectance;
    bool m_enabled = true;
};

} // namespace Corvane
