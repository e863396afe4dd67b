#pragma once
// Thread: the caller's. A writer serves one call: made by a factory, given a
// target, called once and deleted.

#include "corvane/CorvaneExport.h"

#include <QDataStream>
#include <QIODevice>
#include <QString>
#include <QTextStream>

namespace Corvane {

class CORVANE_EXPORT AbstractWriter
{
public:
    virtual ~AbstractWriter();

    virtual bool supportsTextStream() const = 0;
    virtual bool supportsDataStream() const = 0;

    bool write(QDataStream& stream);
    bool write(QTextStream& stream);
    bool write(QIODevice* device);

    QString libraryVersion() const;

    /// The object to store.
    void* target = nullptr;

protected:
    virtual bool writeDataStream(QDataStream& stream);
    virtual bool writeTextStream(QTextStream& stream);
    virtual bool writeDevice(QIODevice* device) = 0;
};

} // namespace Corvane
