/*
 * Sends blocking calls to one object of a daemon, either as methods of its own interface or as
 * property reads and writes. Property access builds its messages by hand, because Get and Set
 * belong to the standard properties interface and not to the one the proxy was made for. Values
 * are wrapped in a D-Bus variant on the way out and unwrapped on the way in, so callers handle
 * plain QVariants.
 */
#include "tessary/lib/platform/DaemonProxy.h"

#include <QDBusVariant>

namespace Tessary {

namespace {
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
}

DaemonProxy::DaemonProxy(const QString& service, const QString& path, const char* interface,
                         const QDBusConnection& connection, QObject* parent)
    : QDBusAbstractInterface(service, path, interface, connection, parent)
{
}

DaemonProxy::~DaemonProxy() = default;

QDBusMessage DaemonProxy::callMethod(const QString& method, const QList<QVariant>& arguments)
{
    return callWithArgumentList(QDBus::Block, method, arguments);
}

QVariant DaemonProxy::readProperty(const QString& name) const
{
    QDBusMessage message = QDBusMessage::createMethodCall(service(), path(), propertiesInterface,
                                                          QStringLiteral("Get"));
    // Get expects the interface that owns the property first, then the property's name.
    message << interface() << name;
    const QDBusMessage reply = connection().call(message, QDBus::Block, timeout());
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return QVariant();
    const QVariant value = reply.arguments().constFirst();
    // Get answers with a variant: an int32 5 arrives as a QDBusVariant around 5 and is returned as
    // a plain 5. Any other reply type counts as unreadable.
    if (value.userType() == qMetaTypeId<QDBusVariant>())
        return value.value<QDBusVariant>().variant();
    return QVariant();
}

bool DaemonProxy::writeProperty(const QString& name, const QVariant& value, QString* error)
{
    QDBusMessage message = QDBusMessage::createMethodCall(service(), path(), propertiesInterface,
                                                          QStringLiteral("Set"));
    // The wrapper gives the signature "ssv" that Set requires; the bare value would be sent under
    // its own type.
    message << interface() << name << QVariant::fromValue(QDBusVariant(value));
    const QDBusMessage reply = connection().call(message, QDBus::Block, timeout());
    if (reply.type() == QDBusMessage::ReplyMessage)
        return true;
    // The text is written on failure only, so after a success the caller's string is unchanged.
    if (error)
        *error = reply.errorName() + QStringLiteral(": ") + reply.errorMessage();
    return false;
}

} // namespace Tessary
