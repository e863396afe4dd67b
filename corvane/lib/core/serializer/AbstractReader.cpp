/*
 * Puts a support check in front of the stream reads and writes: the public overloads ask
 * supportsDataStream() or supportsTextStream() and only then call the protected virtual of that
 * kind. The device overloads ask nothing and go straight to readDevice() or writeDevice(), which a
 * concrete class must provide.
 */
#include "corvane/lib/core/serializer/AbstractReader.h"
#include "corvane/lib/core/serializer/AbstractWriter.h"
#include "corvane/lib/core/serializer/ISerializerFactory.h"
#include "corvane/lib/core/serializer/SerializerBuilder.h"

namespace Corvane {

ISerializerFactory::~ISerializerFactory() = default;

AbstractReader::~AbstractReader() = default;

bool AbstractReader::read(QDataStream& stream)
{
    return supportsDataStream() ? readDataStream(stream) : false;
}

bool AbstractReader::read(QTextStream& stream)
{
    return supportsTextStream() ? readTextStream(stream) : false;
}

bool AbstractReader::read(QIODevice* device)
{
    return readDevice(device);
}

QString AbstractReader::libraryVersion() const
{
    return SerializerBuilder::libraryVersion();
}

// Reached from read() when a subclass reports data stream support but does not override this; the
// read then simply fails.
bool AbstractReader::readDataStream(QDataStream&)
{
    return false;
}

bool AbstractReader::readTextStream(QTextStream&)
{
    return false;
}

AbstractWriter::~AbstractWriter() = default;

bool AbstractWriter::write(QDataStream& stream)
{
    return supportsDataStream() ? writeDataStream(stream) : false;
}

bool AbstractWriter::write(QTextStream& stream)
{
    return supportsTextStream() ? writeTextStream(stream) : false;
}

bool AbstractWriter::write(QIODevice* device)
{
    return writeDevice(device);
}

QString AbstractWriter::libraryVersion() const
{
    return SerializerBuilder::libraryVersion();
}

bool AbstractWriter::writeDataStream(QDataStream&)
{
    return false;
}

bool AbstractWriter::writeTextStream(QTextStream&)
{
    return false;
}

} // namespace Corvane
