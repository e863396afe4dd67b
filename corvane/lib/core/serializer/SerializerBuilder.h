#pragma once
// Thread: GUI thread (the registry's plug-ins are loaded and unloaded there).

#include "corvane/CorvaneExport.h"
#include "corvane/lib/core/serializer/AbstractReader.h"
#include "corvane/lib/core/serializer/AbstractWriter.h"
#include "corvane/lib/core/serializer/ISerializerFactory.h"
#include "corvane/lib/core/serializer/SerializerFactoryManager.h"

#include <QDataStream>
#include <QIODevice>
#include <QString>

#include <algorithm>
#include <memory>

namespace Corvane {

/**
 * Stateless operations that pick a serializer factory for a file and run one
 * read or write. A read or write fails (false) when nothing can serve it; the
 * callers report to the user.
 */
class CORVANE_EXPORT SerializerBuilder
{
public:
    /// "1.0".
    static QString libraryVersion();
    /// Dotted versions compared part by part as integers: -1, 0 or 1.
    static int versionCompare(const QString& a, const QString& b);
    static QString selectNewerVersion(const QString& a, const QString& b);
    static QString selectOlderVersion(const QString& a, const QString& b);
    static QString newestFormatVersion(const QString& formatType, const SerializerFactoryManager& registry);
    /// The same on the application's registry; "" without a CorvaneApplication.
    static QString newestFormatVersion(const QString& formatType);
    /// The suffix of a QFile's name; "" for any other device.
    static QString formatTypeOf(QIODevice* device);

    template<typename T>
    static bool read(QIODevice* device, T* object, const SerializerFactoryManager& registry)
    {
        if (!device || !object)
            return false;
        std::unique_ptr<AbstractReader> reader = findReader(device, nullptr, registry);
        if (!reader)
            return false;
        reader->target = object;
        return reader->read(device);
    }

    template<typename T>
    static bool read(QDataStream& stream, T* object, const SerializerFactoryManager& registry)
    {
        if (!stream.device() || !object)
            return false;
        std::unique_ptr<AbstractReader> reader = findReader(stream.device(), &stream, registry);
        if (!reader)
            return false;
        reader->target = object;
        return reader->read(stream);
    }

    template<typename T>
    static bool write(QIODevice* device, T* object, const QString& formatType,
                      const SerializerFactoryManager& registry)
    {
        if (!device || !object)
            return false;
        std::unique_ptr<AbstractWriter> writer = findWriter(device, nullptr, formatType, registry);
        if (!writer)
            return false;
        writer->target = object;
        return writer->write(device);
    }

    template<typename T>
    static bool write(QDataStream& stream, T* object, const QString& formatType,
                      const SerializerFactoryManager& registry)
    {
        if (!stream.device() || !object)
            return false;
        std::unique_ptr<AbstractWriter> writer = findWriter(stream.device(), &stream, formatType, registry);
        if (!writer)
            return false;
        writer->target = object;
        return writer->write(stream);
    }

private:
    /// The first reader a factory of the device's format type offers for the
    /// data found at the device's position; with a stream, only readers that
    /// read data streams count.
    static std::unique_ptr<AbstractReader> findReader(QIODevice* device, QDataStream* stream,
                                                      const SerializerFactoryManager& registry);
    /// A writer for the format already in the device, else for the newest
    /// format version any factory writes.
    static std::unique_ptr<AbstractWriter> findWriter(QIODevice* device, QDataStream* stream,
                                                      const QString& formatType,
                                                      const SerializerFactoryManager& registry);
};

} // namespace Corvane
