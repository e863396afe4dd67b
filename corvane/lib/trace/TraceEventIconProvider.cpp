/*
 * Leads every icon() overload into the one virtual createIcon(), so a provider has a single method
 * to implement. What an overload does not take is filled in as UnknownCause or as no anomalies.
 * The argument order changes on the way: the overloads take placement after the anomalies,
 * createIcon() takes it right after the type.
 */
#include "corvane/lib/trace/TraceEventIconProvider.h"

namespace Corvane {

AbstractTraceEventIconProvider::AbstractTraceEventIconProvider(QObject* parent)
    : QObject(parent)
{
}

AbstractTraceEventIconProvider::~AbstractTraceEventIconProvider() = default;

// A null event gives an empty icon without asking the provider.
QIcon AbstractTraceEventIconProvider::icon(const TraceEvent* event, bool flag) const
{
    if (!event)
        return QIcon();
    return createIcon(event->type(), event->placement(), event->cause(), event->anomalies(), flag);
}

QIcon AbstractTraceEventIconProvider::icon(TraceEvent::Type type, TraceEvent::Placement placement, bool flag) const
{
    return createIcon(type, placement, TraceEvent::UnknownCause, TraceEvent::Anomalies(), flag);
}

QIcon AbstractTraceEventIconProvider::icon(TraceEvent::Type type, TraceEvent::Anomalies anomalies,
                                           TraceEvent::Placement placement, bool flag) const
{
    return createIcon(type, placement, TraceEvent::UnknownCause, anomalies, flag);
}

QIcon AbstractTraceEventIconProvider::icon(TraceEvent::Type type, TraceEvent::Cause cause,
                                           TraceEvent::Anomalies anomalies, TraceEvent::Placement placement,
                                           bool flag) const
{
    return createIcon(type, placement, cause, anomalies, flag);
}

AbstractTraceEventIconProviderFactory::AbstractTraceEventIconProviderFactory(QObject* parent)
    : QObject(parent)
{
}

AbstractTraceEventIconProviderFactory::~AbstractTraceEventIconProviderFactory() = default;

} // namespace Corvane
