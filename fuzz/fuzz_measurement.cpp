// libFuzzer target: numbers with units as settings and users write them
// ("Range 12.5 km", "-3dB"). A text that parses gives a unit the table knows,
// and the value written back with that unit parses again to the same unit.

#include "FuzzSupport.h"

#include "corvane/lib/core/Measurement.h"

#include <cmath>

using Corvane::Measurement;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::quietLogging();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
    float value = 0;
    QString units;
    const bool parsed = Measurement::parse(text, value, units);
    bool ok = false;
    Measurement::parseValue(text, &ok);
    FUZZ_ASSERT(ok == parsed);
    const QString unitsAlone = Measurement::parseUnits(text, &ok);
    FUZZ_ASSERT(ok == parsed);
    Measurement::fromString(text, &ok);
    FUZZ_ASSERT(ok == parsed);
    Measurement::fromString(text, QStringLiteral("km"), &ok);
    Measurement::lessThan(text, QStringLiteral("1 m"));
    if (!parsed)
        return 0;
    FUZZ_ASSERT(std::isfinite(value));
    FUZZ_ASSERT(unitsAlone == units);
    const QString written = Measurement::toString(value, units, 3, 'f');
    float again = 0;
    QString unitsAgain;
    FUZZ_ASSERT(Measurement::parse(written, again, unitsAgain));
    FUZZ_ASSERT(unitsAgain == units);
    return 0;
}
