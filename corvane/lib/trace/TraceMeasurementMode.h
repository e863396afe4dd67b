#pragma once
// Thread: value type, any thread.

#include "corvane/CorvaneExport.h"

#include <QMetaType>

namespace Corvane {

/// How a loss is measured and which measurement a view shows.
enum TraceMeasurementMode {
    TwoPointLoss = 0,
    FourPointLoss = 1,
    LsaLoss = 2,
    Reflectance = 3,
    UnknownMeasurement = 4,
    NoMeasurement = 5
};

/// Registers "Corvane::TraceMeasurementMode" (and "Corvane::Span") with the
/// meta-type system; called at start-up and by every trace; idempotent.
CORVANE_EXPORT void registerTraceMetaTypes();

} // namespace Corvane

Q_DECLARE_METATYPE(Corvane::TraceMeasurementMode)
