/*
 * Picks the reader or writer for a device from the registered factories. findReader() takes the
 * format type from the file name and lets the factories probe the data in the registry's order;
 * findWriter() is given the type, and turns to the newest writable version when no factory that
 * recognises the data yields a usable writer. Both return null when nothing fits, and otherwise
 * the caller owns the result.
 */
#include "corvane/lib/core/serializer/SerializerBuilder.h"

#include "corvane/lib/core/DottedVersion.h"
#include "corvane/lib/core/serializer/SerializerFactoryManager.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QVector>

namespace Corvane {

namespace {

// Asks the factory what version the data at the device's position has, and
// puts the position back whatever the factory did with it.
QString probeVersion(ISerializerFactory* factory, QIODevice* device, QDataStream* stream,
                     const QString& formatType)
{
    // Only the device's position is saved, so a stream passed along must work on this same device.
    const qint64 position = device->pos();
    const QString version = stream ? factory->formatVersionOf(*stream, formatType)
                                   : factory->formatVersionOf(device, formatType);
    // A probe that ran past the end leaves an error status on the stream, which would spoil the
    // next factory's probe and the real read.
    if (stream)
        stream->resetStatus();
    device->seek(position);
    return version;
}

} // namespace

QString SerializerBuilder::libraryVersion()
{
    return QStringLiteral("1.0");
}

int SerializerBuilder::versionCompare(const QString& a, const QString& b)
{
    return compareDottedVersions(a, b);
}

QString SerializerBuilder::selectNewerVersion(const QString& a, const QString& b)
{
    // On a tie the first argument is returned, here and in selectOlderVersion().
    return versionCompare(a, b) < 0 ? b : a;
}

QString SerializerBuilder::selectOlderVersion(const QString& a, const QString& b)
{
    return versionCompare(a, b) <= 0 ? a : b;
}

QString SerializerBuilder::newestFormatVersion(const QString& formatType, const SerializerFactoryManager& registry)
{
    // Stays empty when no factory is registered for the format type.
    QString newest;
    const QList<ISerializerFactory*> factories = registry.factories(formatType);
    for (ISerializerFactory* factory : factories)
        newest = selectNewerVersion(newest, factory->newestFormatVersion(formatType, libraryVersion()));
    return newest;
}

QString SerializerBuilder::newestFormatVersion(const QString& formatType)
{
    const SerializerFactoryManager* registry = SerializerFactoryManager::applicationRegistry();
    return registry ? newestFormatVersion(formatType, *registry) : QString();
}

QString SerializerBuilder::formatTypeOf(QIODevice* device)
{
    // Subclasses of QFile match too. The suffix is what follows the last dot, so "run.tar.gz"
    // gives "gz"; a QBuffer gives an empty type, for which findReader() returns null.
    auto* file = qobject_cast<QFile*>(device);
    return file ? QFileInfo(file->fileName()).suffix() : QString();
}

std::unique_ptr<AbstractReader> SerializerBuilder::findReader(QIODevice* device, QDataStream* stream,
                                                              const SerializerFactoryManager& registry)
{
    const QString formatType = formatTypeOf(device);
    if (formatType.isEmpty())
        return nullptr;
    const QList<ISerializerFactory*> factories = registry.factories(formatType);
    for (ISerializerFactory* factory : factories) {
        const QString version = probeVersion(factory, device, stream, formatType);
        // An empty version means this factory does not recognise the data, so the next one is
        // asked.
        if (version.isEmpty())
            continue;
        std::unique_ptr<AbstractReader> reader(factory->createReader(formatType, version, libraryVersion()));
        if (!reader)
            continue;
        // A reader that cannot serve the stream is deleted as the loop goes on; without a stream
        // this is not asked.
        if (stream && !reader->supportsDataStream())
            continue;
        return reader;
    }
    return nullptr;
}

std::unique_ptr<AbstractWriter> SerializerBuilder::findWriter(QIODevice* device, QDataStream* stream,
                                                              const QString& formatType,
                                                              const SerializerFactoryManager& registry)
{
    if (formatType.isEmpty())
        return nullptr;
    const QList<ISerializerFactory*> factories = registry.factories(formatType);

    // Keep the format of what the device already holds.
    for (ISerializerFactory* factory : factories) {
        const QString version = probeVersion(factory, device, stream, formatType);
        if (version.isEmpty())
            continue;
        std::unique_ptr<AbstractWriter> writer(factory->createWriter(formatType, version, libraryVersion()));
        if (!writer || (stream && !writer->supportsDataStream()))
            continue;
        return writer;
    }

    // Otherwise the newest format version any factory writes.
    struct Candidate
    {
        ISerializerFactory* factory;
        QString version;
    };
    QVector<Candidate> candidates;
    for (ISerializerFactory* factory : factories)
        candidates.append({factory, factory->newestFormatVersion(formatType, libraryVersion())});
    // Newest first. The sort is stable, so equal versions keep the registry's order: factories A,
    // B and C with versions 1, 3 and 3 are tried as B, C, A.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        return versionCompare(a.version, b.version) > 0;
    });
    for (const Candidate& candidate : candidates) {
        // An empty version means the factory writes none for this format type, so it is not asked
        // for a writer.
        if (candidate.version.isEmpty())
            continue;
        std::unique_ptr<AbstractWriter> writer(
            candidate.factory->createWriter(formatType, candidate.version, libraryVersion()));
        if (!writer || (stream && !writer->supportsDataStream()))
            continue;
        return writer;
    }
    return nullptr;
}

} // namespace Corvane
