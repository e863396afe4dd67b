// A valid Qt plug-in whose root object offers no factory interface: the
// loader must refuse it without using it as a factory.

#include <QObject>
#include <QtPlugin>

class TestNotAFactory : public QObject
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "com.vexo.test.NotAFactory")
};

#include "TestNotAFactory.moc"
