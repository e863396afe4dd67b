#pragma once
// Thread: GUI thread. Implemented by serializer plug-ins; the host only calls.

#include "corvane/CorvaneExport.h"

#include <QDataStream>
#include <QIODevice>
#include <QObject>
#include <QSet>
#include <QString>

namespace Corvane {

class AbstractReader;
class AbstractWriter;

/**
 * The factory a serializer plug-in offers (its root object answers the cast to
 * "com.vexo.SerializerFactoryInterface"). The factory belongs to its plug-in;
 * the host never deletes it. Readers and writers it creates belong to the
 * caller, which deletes them through their base classes.
 */
class CORVANE_EXPORT ISerializerFactory
{
public:
    virtual ~ISerializerFactory();

    /// A new reader for the format type and version, or null.
    virtual AbstractReader* createReader(const QString& formatType, const QString& formatVersion,
                                         const QString& libraryVersion) = 0;
    /// A new writer for the format type and version, or null.
    virtual AbstractWriter* createWriter(const QString& formatType, const QString& formatVersion,
                                         const QString& libraryVersion) = 0;
    /// The format types this factory can describe (not called by the host).
    virtual QStringList describedFormatTypes() const { return QStringList(); }
    /// The format version of the data at the stream's position, or "" when the
    /// data is not recognised. May move the stream's device; the caller restores it.
    virtual QString formatVersionOf(QDataStream& stream, const QString& formatType) = 0;
    /// A human-readable name of a format type (not called by the host).
    virtual QString formatName(const QString& formatType) const { return formatType; }
    /// The same as the stream form, on a device.
    virtual QString formatVersionOf(QIODevice* device, const QString& formatType) = 0;
    /// The format version written for the format type and library version; "" for none.
    virtual QString newestFormatVersion(const QString& formatType, const QString& libraryVersion) const = 0;
    /// Among the factories of one format type, higher comes first.
    virtual int priority() const = 0;
    virtual QSet<QString> formatTypes() const = 0;
    /// The kind of object the formats hold; trace formats answer "Trace".
    virtual QString objectType() const = 0;
};

} // namespace Corvane

#define CORVANE_SERIALIZER_FACTORY_IID "com.vexo.SerializerFactoryInterface"
Q_DECLARE_INTERFACE(Corvane::ISerializerFactory, CORVANE_SERIALIZER_FACTORY_IID)
