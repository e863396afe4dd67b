#pragma once
// Thread: the caller's. A reader serves one call: made by a factory, given a
// target, called once and deleted.

#include "corvane/CorvaneExport.h"

#include <QDataStream>
#include <QIODevice>
#include <QString>
#include <QTextStream>

namespace Corvane {

class CORVANE_EXPORT AbstractReader
{
public:
    virtual ~AbstractReader();

    virtual bool supportsTextStream() const = 0;
    virtual bool supportsDataStream() const = 0;

    bool read(QDataStream& stream);
    bool read(QTextStream& stream);
    bool read(QIODevice* device);

    QString libraryVersion() const;

    /// The object the read fills (a Corvane::Trace, a list of Corvane::Fiber).
    void* target = nullptr;

protected:
    virtual bool readDataStream(QDataStream& stream);
    virtual bool readTextStream(QTextStream& stream);
    virtual bool readDevice(QIODevice* device) = 0;
};

} // namespace Corvane
