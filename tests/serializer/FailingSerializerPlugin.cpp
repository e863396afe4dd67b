// A serializer plug-in whose writer fails after writing a few bytes and
// whose reader fails, built for one format type (FS_TYPE) and object type
// (FS_OBJECT). It names the newest format version, so a write with no older
// file to follow picks it; it recognises no file.

#include "corvane/lib/core/serializer/AbstractReader.h"
#include "corvane/lib/core/serializer/AbstractWriter.h"
#include "corvane/lib/core/serializer/ISerializerFactory.h"

#include <QObject>
#include <QtPlugin>

namespace {

class FailingReader : public Corvane::AbstractReader
{
public:
    bool supportsTextStream() const override { return false; }
    bool supportsDataStream() const override { return true; }

protected:
    bool readDevice(QIODevice*) override { return false; }
    bool readDataStream(QDataStream&) override { return false; }
};

class FailingWriter : public Corvane::AbstractWriter
{
public:
    bool supportsTextStream() const override { return false; }
    bool supportsDataStream() const override { return true; }

protected:
    bool writeDevice(QIODevice* device) override
    {
        device->write("partial");
        return false;
    }
    bool writeDataStream(QDataStream& stream) override
    {
        stream << QByteArray("partial");
        return false;
    }
};

} // namespace

class FailingSerializerFactory : public QObject, public Corvane::ISerializerFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID CORVANE_SERIALIZER_FACTORY_IID)
    Q_INTERFACES(Corvane::ISerializerFactory)

public:
    Corvane::AbstractReader* createReader(const QString&, const QString&, const QString&) override
    {
        return new FailingReader;
    }
    Corvane::AbstractWriter* createWriter(const QString&, const QString&, const QString&) override
    {
        return new FailingWriter;
    }
    QString formatVersionOf(QDataStream&, const QString&) override { return QString(); }
    QString formatVersionOf(QIODevice*, const QString&) override { return QString(); }
    QString newestFormatVersion(const QString&, const QString&) const override { return QStringLiteral("99.0"); }
    int priority() const override { return 100; }
    QSet<QString> formatTypes() const override { return {QStringLiteral(FS_TYPE)}; }
    QString objectType() const override { return QStringLiteral(FS_OBJECT); }
};

#include "FailingSerializerPlugin.moc"
