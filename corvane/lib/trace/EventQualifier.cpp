#include "corvane/lib/trace/EventQualifier.h"

#include <cmath>
#include <limits>

namespace Corvane {

namespace {

constexpr float unset = std::numeric_limits<float>::quiet_NaN();

// Strict: a value equal to its limit fails. An unset limit lets it pass,
// and so does a value that is not known (NaN): a figure the analysis could
// not measure gets no verdict, never a fail.
bool below(float value, float limit)
{
    return std::isnan(limit) || std::isnan(value) || value < limit;
}

// A loss limit at or below 0 dB would fail every event that loses light,
// and a reflectance limit at or above 0 dB passes every reflection: neither
// is a limit anyone sets, and 0 is what a limit never set was once stored
// as. Both mean no limit.
float lossLimit(float loss)
{
    return loss > 0.0f ? loss : unset;
}

float reflectanceLimit(float reflectance)
{
    return reflectance < 0.0f ? reflectance : unset;
}

// A NaN limit is no limit: its entry goes, so that a cause without a limit
// falls through to its type's.
void store(QHash<int, float>& table, int key, float limit)
{
    if (std::isnan(limit))
        table.remove(key);
    else
        table.insert(key, limit);
}

} // namespace

EventQualifier::EventQualifier(QObject* parent)
    : QObject(parent)
    , m_maximumReflectance(unset)
{
}

EventQualifier::~EventQualifier() = default;

void EventQualifier::setEnabled(bool enabled)
{
    m_enabled = enabled;
    emit enabledChanged(enabled);
}

float EventQualifier::maximumLoss(TraceEvent::Type type) const
{
    return m_lossByType.value(int(type), unset);
}

float EventQualifier::maximumLoss(TraceEvent::Cause cause) const
{
    return m_lossByCause.value(int(cause), unset);
}

void EventQualifier::setMaximumLoss(float loss, TraceEvent::Type type)
{
    loss = lossLimit(loss);
    store(m_lossByType, int(type), loss);
    emit parametersChanged();
    emit maximumLossChanged(loss, type);
}

void EventQualifier::setMaximumLoss(float loss, TraceEvent::Cause cause)
{
    loss = lossLimit(loss);
    store(m_lossByCause, int(cause), loss);
    emit parametersChanged();
    emit maximumLossChanged(loss, cause);
}

float EventQualifier::maximumReflectance(TraceEvent::Cause cause) const
{
    return m_reflectanceByCause.value(int(cause), unset);
}

void EventQualifier::setMaximumReflectance(float reflectance)
{
    reflectance = reflectanceLimit(reflectance);
    m_maximumReflectance = reflectance;
    emit parametersChanged();
    emit maximumReflectanceChanged(reflectance);
}

void EventQualifier::setMaximumReflectance(float reflectance, TraceEvent::Cause cause)
{
    reflectance = reflectanceLimit(reflectance);
    store(m_reflectanceByCause, int(cause), reflectance);
    emit parametersChanged();
    emit maximumReflectanceChanged(reflectance, cause);
}

void EventQualifier::setMaximumDistance(float, TraceEvent::Placement)
{
    emit parametersChanged();
}

float EventQualifier::maximumDistance(TraceEvent::Placement) const
{
    return std::numeric_limits<float>::max();
}

bool EventQualifier::compareLoss(const TraceEvent* event) const
{
    const auto byCause = m_lossByCause.constFind(int(event->cause()));
    if (byCause != m_lossByCause.constEnd())
        return below(event->loss(), byCause.value());
    const auto byType = m_lossByType.constFind(int(event->type()));
    if (byType != m_lossByType.constEnd())
        return below(event->loss(), byType.value());
    return true;
}

bool EventQualifier::compareReflectance(const TraceEvent* event) const
{
    if (event->type() != TraceEvent::Reflective)
        return true;
    const float limit = m_reflectanceByCause.value(int(event->cause()), m_maximumReflectance);
    return below(event->reflectance(), limit);
}

bool EventQualifier::compareAttenuationCoeff(const TraceEvent*) const
{
    return true;
}

bool EventQualifier::compareLocation(const TraceEvent*) const
{
    return true;
}

bool EventQualifier::decidedWithoutLimits(const TraceEvent* event, bool* verdict) const
{
    if (!m_enabled || !event) {
        *verdict = true;
        return true;
    }
    if (!event->isValid()) {
        *verdict = false;
        return true;
    }
    return false;
}

bool EventQualifier::isCompliant(TraceEvent* event) const
{
    bool verdict = true;
    if (decidedWithoutLimits(event, &verdict))
        return verdict;
    return compareLoss(event) && compareReflectance(event) && compareAttenuationCoeff(event)
        && compareLocation(event);
}

bool EventQualifier::testLoss(TraceEvent* event) const
{
    if (!m_enabled || !event || std::isnan(event->loss()))
        return true;
    bool verdict = true;
    if (decidedWithoutLimits(event, &verdict))
        return verdict;
    return compareLoss(event);
}

bool EventQualifier::testReflectance(TraceEvent* event) const
{
    if (!m_enabled || !event || event->type() != TraceEvent::Reflective || std::isnan(event->reflectance()))
        return true;
    bool verdict = true;
    if (decidedWithoutLimits(event, &verdict))
        return verdict;
    return compareReflectance(event);
}

bool EventQualifier::testAttenuationCoeff(TraceEvent* event) const
{
    bool verdict = true;
    if (decidedWithoutLimits(event, &verdict))
        return verdict;
    return compareAttenuationCoeff(event);
}

bool EventQualifier::testLocation(TraceEvent* event) const
{
    bool verdict = true;
    if (decidedWithoutLimits(event, &verdict))
        return verdict;
    return compareLocation(event);
}

bool EventQualifier::loadParameters(const QString&)
{
    return true;
}

bool EventQualifier::saveParameters(const QString&) const
{
    return true;
}

} // namespace Corvane
