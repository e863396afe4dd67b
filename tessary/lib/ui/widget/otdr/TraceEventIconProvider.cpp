/*
 * Picks the icon for an OTDR trace event from a set of stored icons. A setter that takes a name
 * has setByName() resolve it and call the QIcon setter of the same icon, and that one stores the
 * icon and sends the signals through assign(). Both ways of setting an icon thus end in the same
 * place, and createIcon() only reads what was stored there.
 */
#include "tessary/lib/ui/widget/otdr/TraceEventIconProvider.h"

#include <QFile>

namespace Tessary {

using Corvane::TraceEvent;

TraceEventIconProvider::TraceEventIconProvider(QObject* parent)
    : AbstractTraceEventIconProvider(parent)
{
    // A name that neither the theme nor a file provides leaves its icon null, and createIcon()
    // then returns a null icon for those events.
    setReflectiveIcon(QStringLiteral("otdr-event-reflective"));
    setNonreflectiveIcon(QStringLiteral("otdr-event-nonreflective"));
    setMacrobendIcon(QStringLiteral("otdr-event-macrobend"));
    setStartOfFiberIcon(QStringLiteral("otdr-event-startfiber"));
    setEndOfFiberIcon(QStringLiteral("otdr-event-endfiber"));
}

TraceEventIconProvider::~TraceEventIconProvider() = default;

void TraceEventIconProvider::setByName(const QString& name, Setter setter)
{
    // The name is checked before the setter runs, so an unknown name keeps the icon set earlier
    // and sends no signal.
    if (QIcon::hasThemeIcon(name))
        (this->*setter)(QIcon::fromTheme(name, QIcon()));
    else if (!name.isEmpty() && QFile::exists(name))
        (this->*setter)(QIcon(name));
}

void TraceEventIconProvider::assign(QIcon& icon, const QIcon& value, Notifier notify)
{
    // Stored before the signals, so that a slot which reads the icon back gets the new one. The
    // old value is not compared: setting the same icon twice sends the signals twice.
    icon = value;
    emit(this->*notify)(value);
    emit invalidated();
}

QIcon TraceEventIconProvider::createIcon(TraceEvent::Type type, TraceEvent::Placement placement, TraceEvent::Cause,
                                         TraceEvent::Anomalies anomalies, bool) const
{
    // The order of the tests decides: a reflective event at the fibre's end gets the end icon, not
    // the reflective one, and with the Ghost flag as well it gets the null icon.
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
    setByName(name, QOverload<const QIcon&>::of(&TraceEventIconProvider::setReflectiveIcon));
}

void TraceEventIconProvider::setReflectiveIcon(const QIcon& icon)
{
    assign(m_reflective, icon, &TraceEventIconProvider::reflectiveIconChanged);
}

void TraceEventIconProvider::setNonreflectiveIcon(const QString& name)
{
    setByName(name, QOverload<const QIcon&>::of(&TraceEventIconProvider::setNonreflectiveIcon));
}

void TraceEventIconProvider::setNonreflectiveIcon(const QIcon& icon)
{
    assign(m_nonreflective, icon, &TraceEventIconProvider::nonreflectiveIconChanged);
}

void TraceEventIconProvider::setMacrobendIcon(const QString& name)
{
    setByName(name, QOverload<const QIcon&>::of(&TraceEventIconProvider::setMacrobendIcon));
}

void TraceEventIconProvider::setMacrobendIcon(const QIcon& icon)
{
    assign(m_macrobend, icon, &TraceEventIconProvider::macrobendIconChanged);
}

void TraceEventIconProvider::setStartOfFiberIcon(const QString& name)
{
    setByName(name, QOverload<const QIcon&>::of(&TraceEventIconProvider::setStartOfFiberIcon));
}

void TraceEventIconProvider::setStartOfFiberIcon(const QIcon& icon)
{
    assign(m_startOfFiber, icon, &TraceEventIconProvider::startOfFiberIconChanged);
}

void TraceEventIconProvider::setEndOfFiberIcon(const QString& name)
{
    setByName(name, QOverload<const QIcon&>::of(&TraceEventIconProvider::setEndOfFiberIcon));
}

void TraceEventIconProvider::setEndOfFiberIcon(const QIcon& icon)
{
    assign(m_endOfFiber, icon, &TraceEventIconProvider::endOfFiberIconChanged);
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
