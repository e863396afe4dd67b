#pragma once
// Thread: value type, any thread.

#include "corvane/CorvaneExport.h"

#include <QMetaType>

#include <limits>

namespace Corvane {

/// A section of fibre from start to end, km; both NaN when the span is not set.
struct CORVANE_EXPORT Span
{
    float start = std::numeric_limits<float>::quiet_NaN();
    float end = std::numeric_limits<float>::quiet_NaN();

    Span() = default;
    Span(float s, float e) : start(s), end(e) {}

    bool isValid() const { return start == start && end == end; }
};

} // namespace Corvane

Q_DECLARE_METATYPE(Corvane::Span)
