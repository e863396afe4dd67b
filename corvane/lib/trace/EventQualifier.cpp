#include "corvane/lib/trace/EventQualifier.h"

#include "corvane/lib/trace/TraceEvent.h"

namespace Corvane {

EventQualifier::EventQualifier(QObject* parent)
    : QObject(parent)
{
}

EventQualifier::~EventQualifier() = default;

bool EventQualifier::isCompliant(TraceEvent* event) const
{
    if (!event)
        return true;
    return event->isValid();
}

} // namespace Corvane
