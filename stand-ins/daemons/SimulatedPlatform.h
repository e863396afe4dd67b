#pragma once
// Thread: the daemon's main thread.

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QDomDocument>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <QVariantMap>

/**
 * The platform's power, display and module-control daemons in one object,
 * served on every path of the connection. The introspection documents of the
 * services (built in as resources) are the contract: method arguments and
 * property values are checked against them. Every method call and property
 * write on a platform object is recorded for the control interface
 * ("com.vexo.Tessary.Simulation" on "/simulation").
 */
class SimulatedPlatform : public QDBusVirtualObject
{
    Q_OBJECT
public:
    explicit SimulatedPlatform(QObject* parent = nullptr);

    /// Empty when the introspection documents are sound and match the initial values.
    QString loadError() const { return m_loadError; }

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    struct Object
    {
        QString interface;
        QVariantMap properties;
    };

    void loadDocument(const QString& resource);
    void addNodes(const QDomElement& node, const QString& path);
    void addObject(const QString& path, const QString& interface, const QVariantMap& properties);
    QDomElement interfaceElement(const QString& path) const;
    QDomElement memberElement(const QString& path, const QString& tag, const QString& name) const;
    QString inSignature(const QDomElement& method) const;

    QDBusMessage dispatch(const QDBusMessage& message, const QDBusConnection& connection);
    QDBusMessage handleProperties(const QDBusMessage& message);
    QDBusMessage handlePlatformCall(const QDBusMessage& message);
    QDBusMessage handleControlCall(const QDBusMessage& message, const QDBusConnection& connection);
    QString checkValue(const QString& path, const QString& name, const QVariant& value,
                       bool write) const;
    void record(const QDBusMessage& message, const QString& member, const QList<QVariant>& arguments,
                const QString& signature);
    void emitSignal(const QDBusConnection& connection, const QString& path, const QString& name,
                    const QList<QVariant>& arguments = {});

    QString m_loadError;
    QList<QDomDocument> m_documents;
    /// Introspection node of every described path.
    QHash<QString, QDomElement> m_nodes;
    QHash<QString, Object> m_objects;
    QStringList m_sources;
    QSet<QString> m_failing;
    QStringList m_calls;
    QHash<int, int> m_controlBytes;
    int m_powerRails = 0x3;
    quint32 m_nextCookie = 4711;
};
