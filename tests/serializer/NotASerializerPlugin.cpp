// A Qt plug-in whose root object offers no serializer factory.
#include <QObject>
#include <QtPlugin>

class NotASerializer : public QObject
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.example.Unrelated")
};

#include "NotASerializerPlugin.moc"
