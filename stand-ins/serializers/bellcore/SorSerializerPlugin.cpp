// Serializer plug-in for ".sor" trace files (the standard OTDR record).
// Readers and writers work on a device or on a data stream's device; the
// data stream adds nothing of its own to the file.

#include "stand-ins/serializers/bellcore/SorFormat.h"

#include "corvane/lib/core/Log.h"
#include "corvane/lib/core/serializer/AbstractReader.h"
#include "corvane/lib/core/serializer/AbstractWriter.h"
#include "corvane/lib/core/serializer/ISerializerFactory.h"
#include "corvane/lib/trace/Trace.h"

#include <QFileDevice>
#include <QObject>
#include <QtPlugin>

namespace {

// Connects the SOR format code to the application's serializer interface. The factory checks the
// format type and major version and hands out a reader or writer; these move the bytes, while
// Bellcore::read and Bellcore::write parse and build whole files in memory. Calls on a data stream
// are passed on to its device, so both routes share one path. A failed read or write returns false
// and logs the reason.
const QString kSuffix = QStringLiteral("sor");
// The major number has to stay one that createWriter accepts, since newestFormatVersion hands out
// this text.
const QString kWrittenVersion = QStringLiteral("2.00");

/// The rest of the device, refused without reading on when it grows past
/// what a trace file can be.
bool readRest(QIODevice* device, QByteArray* out, QString* error)
{
    if (!device || !device->isReadable()) {
        *error = QStringLiteral("the device is not open for reading");
        return false;
    }
    QByteArray data;
    // A random-access device tells its size: one read straight into place.
    if (!device->isSequential()) {
        // Counted from the current position, so a partly read device gives only its remainder.
        // Exactly 67108864 bytes still pass; one more is refused before the buffer is sized.
        const qint64 available = device->bytesAvailable();
        if (available > Bellcore::kMaximumFileSize) {
            *error = QStringLiteral("more than %1 bytes: not a trace file").arg(Bellcore::kMaximumFileSize);
            return false;
        }
        data.resize(int(available));
        const qint64 n = available > 0 ? device->read(data.data(), available) : 0;
        if (n < 0) {
            *error = QStringLiteral("read error: %1").arg(device->errorString());
            return false;
        }
        // A read may deliver less than asked. Of 1000 bytes announced and 900 delivered, the 100
        // uninitialised ones are cut off here, and the loop below asks for more.
        data.resize(int(n));
    }
    // Fetches everything from a sequential device. After the direct read above it normally meets
    // the end at once, but it still picks up bytes that the announced size did not cover.
    char chunk[64 * 1024];
    for (;;) {
        const qint64 n = device->read(chunk, sizeof chunk);
        if (n < 0) {
            *error = QStringLiteral("read error: %1").arg(device->errorString());
            return false;
        }
        if (n == 0)
            break;
        // Tested before appending, so the buffer stays within the limit and its size fits an int.
        if (data.size() + n > Bellcore::kMaximumFileSize) {
            *error = QStringLiteral("more than %1 bytes: not a trace file").arg(Bellcore::kMaximumFileSize);
            return false;
        }
        data.append(chunk, int(n));
    }
    *out = data;
    return true;
}

class SorReader : public Corvane::AbstractReader
{
public:
    bool supportsTextStream() const override { return false; }
    bool supportsDataStream() const override { return true; }

protected:
    bool readDataStream(QDataStream& stream) override
    {
        if (!readDevice(stream.device())) {
            // Tells users of the stream about the failure, whatever its cause; the reason itself
            // goes to the log.
            stream.setStatus(QDataStream::ReadCorruptData);
            return false;
        }
        return true;
    }

    bool readDevice(QIODevice* device) override
    {
        QString error;
        QByteArray file;
        auto* trace = static_cast<Corvane::Trace*>(target);
        // Parsing starts only once all bytes are in memory. Whichever of the two steps fails
        // leaves its reason in error.
        if (readRest(device, &file, &error) && Bellcore::read(file, trace, &error))
            return true;
        CLOG(ERROR, "core-serializer") << "FAILED to read trace file" << qUtf8Printable(fileName(device)) << "-"
                                       << qUtf8Printable(error);
        return false;
    }

private:
    static QString fileName(QIODevice* device)
    {
        // The cast yields null for a null pointer and for devices such as QBuffer, so the log
        // entry can be built even without a device.
        auto* file = qobject_cast<QFileDevice*>(device);
        return file ? file->fileName() : QStringLiteral("(device)");
    }
};

class SorWriter : public Corvane::AbstractWriter
{
public:
    bool supportsTextStream() const override { return false; }
    bool supportsDataStream() const override { return true; }

protected:
    bool writeDataStream(QDataStream& stream) override
    {
        if (!writeDevice(stream.device())) {
            stream.setStatus(QDataStream::WriteFailed);
            return false;
        }
        return true;
    }

    bool writeDevice(QIODevice* device) override
    {
        // The whole file is built first and handed over in one write, so
        // an error of our own never leaves half a file behind.
        QString error;
        const auto* trace = static_cast<const Corvane::Trace*>(target);
        QByteArray file;
        if (!trace)
            error = QStringLiteral("no trace to write");
        else if (!device || !device->isWritable())
            error = QStringLiteral("the device is not open for writing");
        else
            file = Bellcore::write(*trace, &error);
        // Empty means failure, either from a check above or from Bellcore::write, and error then
        // holds the reason. A file with content proves that the device passed its checks, so it
        // can be used here.
        if (!file.isEmpty()) {
            // Both -1 and a short count are failures.
            if (device->write(file) == file.size())
                return true;
            error = QStringLiteral("write error: %1").arg(device->errorString());
        }
        CLOG(ERROR, "core-serializer") << "FAILED to write trace file -" << qUtf8Printable(error);
        return false;
    }
};

} // namespace

class SorSerializerFactory : public QObject, public Corvane::ISerializerFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID CORVANE_SERIALIZER_FACTORY_IID)
    Q_INTERFACES(Corvane::ISerializerFactory)

public:
    Corvane::AbstractReader* createReader(const QString& formatType, const QString& formatVersion,
                                          const QString&) override
    {
        if (formatType != kSuffix)
            return nullptr;
        // Only the part before the first dot counts: "2.00" gives 2 and "1.00" gives 1. Empty or
        // non-numeric text gives 0 and is refused with a warning, whereas a foreign format type
        // gets null without a log entry.
        const int major = formatVersion.section(QLatin1Char('.'), 0, 0).toInt();
        if (major != 1 && major != 2) {
            CLOG(WARNING, "core-serializer") << "FAILED to read trace file: format version"
                                             << qUtf8Printable(formatVersion) << "is not supported";
            return nullptr;
        }
        // The factory keeps no pointer to the new object, so the caller has to take care of its
        // lifetime.
        return new SorReader;
    }

    Corvane::AbstractWriter* createWriter(const QString& formatType, const QString& formatVersion,
                                          const QString&) override
    {
        // Only version 2 is written; an older file is replaced by one.
        if (formatType != kSuffix || formatVersion.section(QLatin1Char('.'), 0, 0).toInt() != 2)
            return nullptr;
        return new SorWriter;
    }

    QString formatVersionOf(QDataStream& stream, const QString& formatType) override
    {
        return formatVersionOf(stream.device(), formatType);
    }

    QString formatName(const QString& formatType) const override
    {
        return formatType == kSuffix ? QStringLiteral("Standard OTDR record") : formatType;
    }

    QString formatVersionOf(QIODevice* device, const QString& formatType) override
    {
        if (formatType != kSuffix || !device || !device->isReadable())
            return {};
        // This moves the device on by up to 16 bytes and nothing here moves it back. As readRest
        // starts at the current position, the caller has to return to the start before reading the
        // file from the same device.
        return Bellcore::formatVersionOf(device->read(16));
    }

    QString newestFormatVersion(const QString& formatType, const QString&) const override
    {
        return formatType == kSuffix ? kWrittenVersion : QString();
    }

    int priority() const override { return 0; }
    QSet<QString> formatTypes() const override { return {kSuffix}; }
    // Reader and writer cast their target to Corvane::Trace without a runtime check, so this name
    // and those casts belong together.
    QString objectType() const override { return QStringLiteral("Trace"); }
};

#include "SorSerializerPlugin.moc"
