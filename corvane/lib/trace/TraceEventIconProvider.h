#pragma once
// Thread: GUI thread only.

#include "corvane/CorvaneExport.h"
#include "corvane/lib/trace/TraceEvent.h"

#include <QIcon>
#include <QObject>

namespace Corvane {

/**
 * Source of the icons that mark events by type, placement, cause and
 * anomalies. A provider emits invalidated() whenever its icons change; the
 * trace list model then announces the type column of every event table.
 * The meaning of @p flag is the provider's; the trace list model passes true.
 */
class CORVANE_EXPORT AbstractTraceEventIconProvider : public QObject
{
    Q_OBJECT

public:
    explicit AbstractTraceEventIconProvider(QObject* parent = nullptr);
    ~AbstractTraceEventIconProvider() override;

    virtual QIcon createIcon(TraceEvent::Type type, TraceEvent::Placement placement, TraceEvent::Cause cause,
                             TraceEvent::Anomalies anomalies, bool flag) const = 0;

    QIcon icon(const TraceEvent* event, bool flag) const;
    QIcon icon(TraceEvent::Type type, TraceEvent::Placement placement, bool flag) const;
    QIcon icon(TraceEvent::Type type, TraceEvent::Anomalies anomalies, TraceEvent::Placement placement,
               bool flag) const;
    QIcon icon(TraceEvent::Type type, TraceEvent::Cause cause, TraceEvent::Anomalies anomalies,
               TraceEvent::Placement placement, bool flag) const;

signals:
    void invalidated();
};

/// Makes icon providers; supplied by the OTDR applet plug-in.
class CORVANE_EXPORT AbstractTraceEventIconProviderFactory : public QObject
{
    Q_OBJECT

public:
    explicit AbstractTraceEventIconProviderFactory(QObject* parent = nullptr);
    ~AbstractTraceEventIconProviderFactory() override;

    /// A new provider with @p parent as its QObject parent; the caller owns it
    /// when @p parent is null.
    virtual AbstractTraceEventIconProvider* create(QObject* parent) const = 0;
};

} // namespace Corvane
