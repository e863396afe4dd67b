#pragma once
// Thread: the thread that created it (the GUI thread for the platform's clients).

#include "tessary/TessaryExport.h"

#include <QDBusAbstractInterface>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariant>

namespace Tessary {

/**
 * A proxy on one object and interface of a platform daemon, addressed by
 * the daemon's well-known service name. It needs no introspection, so it
 * works whether the daemon runs when the proxy is made or appears later, and
 * it keeps working when the daemon is restarted. Properties are read and
 * written anew on every call through org.freedesktop.DBus.Properties.
 * Every call blocks until the daemon answers or the D-Bus time-out passes.
 */
class TESSARY_EXPORT DaemonProxy : public QDBusAbstractInterface
{
    Q_OBJECT
public:
    DaemonProxy(const QString& service, const QString& path, const char* interface,
                const QDBusConnection& connection, QObject* parent = nullptr);
    ~DaemonProxy() override;

    /// Blocking method call; the answer is a reply or an error message.
    QDBusMessage callMethod(const QString& method, const QList<QVariant>& arguments = {});
    /// The property's value; invalid when it cannot be read.
    QVariant readProperty(const QString& name) const;
    /// Writes the property; false (with the reason in @p error) when the daemon refused or is gone.
    bool writeProperty(const QString& name, const QVariant& value, QString* error = nullptr);
};

} // namespace Tessary
