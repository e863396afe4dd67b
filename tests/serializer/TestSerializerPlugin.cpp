// A serializer plug-in for the registry tests, built several times with other
// priorities, format types and versions. Its files are text: a first line
// "TESTSER <version>" and the payload (a QString target). Its data-stream
// form is three QStrings: "TESTSER", the version, the payload.

#include "corvane/lib/core/serializer/AbstractReader.h"
#include "corvane/lib/core/serializer/AbstractWriter.h"
#include "corvane/lib/core/serializer/ISerializerFactory.h"

#include <QObject>
#include <QtPlugin>

namespace {

// First word of the text form and first string of the data-stream form. Reading and recognising
// both depend on it.
const QString kMagic = QStringLiteral("TESTSER");

// The name given to this build. It goes into what is written, so the output shows which of the
// builds was picked.
QString writtenBy()
{
    return QStringLiteral(TS_NAME);
}

// The caller must have set target to a QString, as both read methods cast to it unchecked. On
// failure they return before touching it.
class Reader : public Corvane::AbstractReader
{
public:
    explicit Reader(bool dataStream) : m_dataStream(dataStream) {}
    bool supportsTextStream() const override { return false; }
    bool supportsDataStream() const override { return m_dataStream; }

protected:
    bool readDevice(QIODevice* device) override
    {
        // Takes the header line off the device, which leaves just the payload for readAll(). The
        // version in it is not compared.
        const QByteArray first = device->readLine();
        if (!first.startsWith(kMagic.toLatin1()))
            return false;
        *static_cast<QString*>(target) = QString::fromUtf8(device->readAll());
        return true;
    }
    bool readDataStream(QDataStream& stream) override
    {
        QString magic, version, payload;
        // A stream that ends early sets a status other than Ok, so a partly read payload is never
        // handed out.
        stream >> magic >> version >> payload;
        if (stream.status() != QDataStream::Ok || magic != kMagic)
            return false;
        *static_cast<QString*>(target) = payload;
        return true;
    }

private:
    bool m_dataStream;
};

// Takes target as a QString, like Reader, and writes the version the factory was asked for.
class Writer : public Corvane::AbstractWriter
{
public:
    Writer(const QString& version, bool dataStream) : m_version(version), m_dataStream(dataStream) {}
    bool supportsTextStream() const override { return false; }
    bool supportsDataStream() const override { return m_dataStream; }

protected:
    bool writeDevice(QIODevice* device) override
    {
        // With version 2.0, name low and payload abc this gives "TESTSER 2.0 low", a line feed and
        // "abc".
        const QByteArray text = (kMagic + QLatin1Char(' ') + m_version + QLatin1Char(' ') + writtenBy()
                                 + QLatin1Char('\n') + *static_cast<QString*>(target))
                                    .toUtf8();
        // A short write counts as failure, and so does the -1 that write() returns on an error.
        return device->write(text) == text.size();
    }
    bool writeDataStream(QDataStream& stream) override
    {
        // Here the name is part of the payload: "abc" written by low reads back as "low:abc",
        // whereas the text form keeps it in the header.
        stream << kMagic << m_version << (writtenBy() + QLatin1Char(':') + *static_cast<QString*>(target));
        return stream.status() == QDataStream::Ok;
    }

private:
    QString m_version;
    bool m_dataStream;
};

} // namespace

class TestSerializerFactory : public QObject, public Corvane::ISerializerFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID CORVANE_SERIALIZER_FACTORY_IID)
    Q_INTERFACES(Corvane::ISerializerFactory)

public:
    Corvane::AbstractReader* createReader(const QString& formatType, const QString& formatVersion,
                                          const QString&) override
    {
        // A reader needs a known version; createWriter() has no such condition.
        return formatTypes().contains(formatType) && !formatVersion.isEmpty() ? new Reader(TS_DATASTREAM) : nullptr;
    }
    Corvane::AbstractWriter* createWriter(const QString& formatType, const QString& formatVersion,
                                          const QString&) override
    {
        return formatTypes().contains(formatType) ? new Writer(formatVersion, TS_DATASTREAM) : nullptr;
    }
    QString formatVersionOf(QDataStream& stream, const QString&) override
    {
        QString magic, version;
        // On a short or foreign stream the strings stay empty or differ, and the empty result
        // means not recognised.
        stream >> magic >> version;
        return magic == kMagic ? version : QString();
    }
    QString formatVersionOf(QIODevice* device, const QString&) override
    {
        // The limit keeps a foreign file without line feeds from being read whole. "TESTSER 2.0
        // low" splits into three parts, of which the second is the version.
        const QByteArray first = device->readLine(256);
        const QList<QByteArray> parts = first.trimmed().split(' ');
        return parts.size() >= 2 && parts.at(0) == kMagic.toLatin1() ? QString::fromLatin1(parts.at(1)) : QString();
    }
    QString newestFormatVersion(const QString& formatType, const QString&) const override
    {
        return formatTypes().contains(formatType) ? QStringLiteral(TS_VERSION) : QString();
    }
    int priority() const override { return TS_PRIORITY; }
    QSet<QString> formatTypes() const override
    {
        // TS_TYPES is a comma-separated list, so "a,b" makes one build serve two format types.
        const QStringList types = QStringLiteral(TS_TYPES).split(QLatin1Char(','));
        return QSet<QString>(types.begin(), types.end());
    }
    QString objectType() const override { return QStringLiteral(TS_OBJECT); }
};

#include "TestSerializerPlugin.moc"
