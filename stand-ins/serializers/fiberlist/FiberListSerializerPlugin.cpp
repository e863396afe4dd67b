// Serializer plug-in for fibre lists (".fiberlist"): a list of
// Corvane::Fiber as JSON text, read from and written to a device.

#include "stand-ins/serializers/fiberlist/FiberListFormat.h"

#include "corvane/lib/core/Log.h"
#include "corvane/lib/core/serializer/AbstractReader.h"
#include "corvane/lib/core/serializer/AbstractWriter.h"
#include "corvane/lib/core/serializer/ISerializerFactory.h"

#include <QFileDevice>
#include <QObject>
#include <QtPlugin>

namespace {

// Connects the JSON fibre list code to the application's serializer interface. The factory matches
// format type and major version and creates a reader or writer, which casts its target to a
// FiberList and moves the text between the device and FiberListFormat. Version detection shares
// the size-limited readRest with the reader, because both need the complete document. Nothing is
// kept in the factory between calls.
const QString kSuffix = QStringLiteral("fiberlist");
// Has to agree with the version FiberListFormat::write puts into the document, and its major
// number with the one createWriter accepts.
const QString kWrittenVersion = QStringLiteral("1.0");

using FiberList = QList<Corvane::Fiber>;

QString nameOf(QIODevice* device)
{
    auto* file = qobject_cast<QFileDevice*>(device);
    return file ? file->fileName() : QStringLiteral("(device)");
}

/// The rest of the device, or false when it is unreadable or larger than
/// any fibre list.
bool readRest(QIODevice* device, QByteArray* out)
{
    if (!device || !device->isReadable())
        return false;
    QByteArray data;
    char chunk[16 * 1024];
    for (;;) {
        const qint64 n = device->read(chunk, sizeof chunk);
        // A read error and excess size end the same way, without a reason. The test comes before
        // the append, so the buffer never passes 4194304 bytes.
        if (n < 0 || data.size() + n > FiberListFormat::kMaximumFileSize)
            return false;
        if (n == 0)
            break;
        data.append(chunk, int(n));
    }
    *out = data;
    return true;
}

class FiberListReader : public Corvane::AbstractReader
{
public:
    bool supportsTextStream() const override { return false; }
    // Only the device route is offered for reading, although the version can also be asked for
    // through a data stream.
    bool supportsDataStream() const override { return false; }

protected:
    bool readDevice(QIODevice* device) override
    {
        // Set beforehand because readRest reports no reason of its own; FiberListFormat::read
        // replaces it when parsing fails.
        QString error = QStringLiteral("unreadable or larger than %1 bytes").arg(FiberListFormat::kMaximumFileSize);
        QByteArray file;
        auto* fibers = static_cast<FiberList*>(target);
        // The order matters: without a target the device is left unread, and the parser sees only
        // a completely read text.
        if (fibers && readRest(device, &file) && FiberListFormat::read(file, fibers, &error))
            return true;
        CLOG(ERROR, "core-serializer") << "FAILED to read fibre list" << qUtf8Printable(nameOf(device)) << "-"
                                       << qUtf8Printable(error);
        return false;
    }
};

class FiberListWriter : public Corvane::AbstractWriter
{
public:
    bool supportsTextStream() const override { return false; }
    bool supportsDataStream() const override { return false; }

protected:
    bool writeDevice(QIODevice* device) override
    {
        // A null target is a failure, but an empty list is not: it is written as a document whose
        // "fibers" array is empty.
        const auto* fibers = static_cast<const FiberList*>(target);
        if (fibers && device && device->isWritable()) {
            // One write of the whole text: nothing partial of our making.
            const QByteArray text = FiberListFormat::write(*fibers);
            if (device->write(text) == text.size())
                return true;
        }
        CLOG(ERROR, "core-serializer") << "FAILED to write fibre list" << qUtf8Printable(nameOf(device)) << "-"
                                       << qUtf8Printable(device ? device->errorString() : QStringLiteral("no device"));
        return false;
    }
};

} // namespace

class FiberListSerializerFactory : public QObject, public Corvane::ISerializerFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID CORVANE_SERIALIZER_FACTORY_IID)
    Q_INTERFACES(Corvane::ISerializerFactory)

public:
    // FiberListFormat::read does not look at the version, so it is this test that keeps other
    // versions from the reader. The major part is compared as text: "1.0" and "1.5" pass, while
    // "10.0" and an empty version give null.
    Corvane::AbstractReader* createReader(const QString& formatType, const QString& formatVersion,
                                          const QString&) override
    {
        return formatType == kSuffix && formatVersion.section(QLatin1Char('.'), 0, 0) == QLatin1String("1")
                   ? new FiberListReader
                   : nullptr;
    }

    Corvane::AbstractWriter* createWriter(const QString& formatType, const QString& formatVersion,
                                          const QString&) override
    {
        return formatType == kSuffix && formatVersion.section(QLatin1Char('.'), 0, 0) == QLatin1String("1")
                   ? new FiberListWriter
                   : nullptr;
    }

    QString formatVersionOf(QDataStream& stream, const QString& formatType) override
    {
        return formatVersionOf(stream.device(), formatType);
    }

    QString formatName(const QString& formatType) const override
    {
        return formatType == kSuffix ? QStringLiteral("Fibre list") : formatType;
    }

    QString formatVersionOf(QIODevice* device, const QString& formatType) override
    {
        QByteArray file;
        if (formatType != kSuffix || !readRest(device, &file))
            return {};
        // The whole text is needed, since the version is only found by parsing the complete JSON.
        // The device has then been read to its end, so the caller has to go back to the start
        // before using a reader on it.
        return FiberListFormat::formatVersionOf(file);
    }

    QString newestFormatVersion(const QString& formatType, const QString&) const override
    {
        return formatType == kSuffix ? kWrittenVersion : QString();
    }

    int priority() const override { return 0; }
    QSet<QString> formatTypes() const override { return {kSuffix}; }
    // Stands for the FiberList type to which reader and writer cast their target unchecked; change
    // them together.
    QString objectType() const override { return QStringLiteral("FiberList"); }
};

#include "FiberListSerializerPlugin.moc"
