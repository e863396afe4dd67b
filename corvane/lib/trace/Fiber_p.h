#pragma once
// Thread: any; a block is shared read-only and copied before it is changed.

#include "corvane/lib/trace/Fiber.h"

#include <QMap>
#include <QSharedData>

namespace Corvane {

class FiberData : public QSharedData
{
public:
    FiberMode mode = InvalidFiberMode;
    QString type;
    QString manufacturer;
    float core = 0.0f;
    float cladding = 0.0f;
    QMap<int, FiberParameters> parameters; ///< by wavelength in nm, ascending
    bool readonly = false;
};

} // namespace Corvane
