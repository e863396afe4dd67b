#include "tessary/lib/ui/widget/otdr/TraceEventIconProvider.h"

#include <QFile>

namespace Tessary {

using Corvane::TraceEvent;

TraceEventIconProvider::TraceEventIconProvider(QObject* parent)
    : AbstractTraceEventIconProvider(parent)
{
    setReflectiveIcon(QStringLiteral("otdr-event-reflective"));
    setNonreflectiveIcon(QStringLiteral("otdr-event-nonreflective"));
    setMacrobendIcon(QStringLiteral("otdr-event-macrobend"));
    setStartOfFiberIcon(QStringLiteral("otdr-event-startfiber"));
    setEndOfFiberIcon(QStringLiteral("otdr-event-endfiber"));
}

TraceEventIconProvider::~TraceEventIconProvider() = default;

bool TraceEventIconProvider::lookUp(const QString& name, QIcon& icon)
{
    if (QIcon::hasThemeIcon(name)) {
        icon = QIcon::fromTheme(name, QIcon());
        return true;
    }
    if (!name.isEmpty() && QFile::exists(name)) {
        icon = QIcon(name);
        return true;
    }
    return false;
}

QIcon TraceEventIconProvider::createIcon(TraceEvent::Type type, TraceEvent::Placement placement, TraceEvent::Cause,
                                         TraceEvent::Anomalies anomalies, bool) const
{
    if (anomalies.testFlag(TraceEvent::Ghost))
        return m_ghost;
    if (placement == TraceEvent::EndOfFiber)
        return m_endOfFiber;
    if (placement == TraceEvent::Initial)
        return m_startOfFiber;
    switch (type) {
    case TraceEvent::Nonreflective:
        return m_nonreflective;
    case TraceEvent::Macrobend:
        return m_macrobend;
    case TraceEvent::Reflective:
        return m_reflective;
    default:
        return QIcon();
    }
}

void TraceEventIconProvider::setReflectiveIcon(const QString& name)
{
    QIcon icon;
    if (lookUp(name, icon))
        setReflectiveIcon(icon);
}

void TraceEventIconProvider::setReflectiveIcon(const QIcon& icon)
{
    m_reflective = icon;
    emit reflectiveIconChanged(icon);
    emit invalidated();
}

void TraceEventIconProvider::setNonreflectiveIcon(const QString& name)
{
    QIcon icon;
    if (lookUp(name, icon))
        setNonreflectiveIcon(icon);
}

void TraceEventIconProvider::setNonreflectiveIcon(const QIcon& icon)
{
    m_nonreflective = icon;
    emit nonreflectiveIconChanged(icon);
    emit invalidated();
}

void TraceEventIconProvider::setMacrobendIcon(const QString& name)
{
    QIcon icon;
    if (lookUp(name, icon))
        setMacrobendIcon(icon);
}

void TraceEventIconProvider::setMacrobendIcon(const QIcon& icon)
{
    m_macrobend = icon;
    emit macrobendIconChanged(icon);
    emit invalidated();
}

void TraceEventIconProvider::setStartOfFiberIcon(const QString& name)
{
    QIcon icon;
    if (lookUp(name, icon))
        setStartOfFiberIcon(icon);
}

void TraceEventIconProvider::setStartOfFiberIcon(const QIcon& icon)
{
    m_startOfFiber = icon;
    emit startOfFiberIconChanged(icon);
    emit invalidated();
}

void TraceEventIconProvider::setEndOfFiberIcon(const QString& name)
{
    QIcon icon;
    if (lookUp(name, icon))
        setEndOfFiberIcon(icon);
}

void TraceEventIconProvider::setEndOfFiberIcon(const QIcon& icon)
{
    m_endOfFiber = icon;
    emit endOfFiberIconChanged(icon);
    emit invalidated();
}

TraceEventIconProviderFactory::TraceEventIconProviderFactory(QObject* parent)
    : AbstractTraceEventIconProviderFactory(parent)
{
}

TraceEventIconProviderFactory::~TraceEventIconProviderFactory() = default;

Corvane::AbstractTraceEventIconProvider* TraceEventIconProviderFactory::create(QObject* parent) const
{
    return new TraceEventIconProvider(parent);
}

} // namespace Tessary
