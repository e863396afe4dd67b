/*
 * Sets the limits and number format for typed fibre parameters. The four validators differ only in
 * range and decimals, and share one setup function for notation and fixup, so a change there
 * affects them all.
 */
#include "tessary/lib/ui/widget/fiberbox/FiberValidators.h"

#include <limits>

namespace Tessary {

namespace {

// On fixup, "1.4680" becomes "1.468" and "+5" becomes "5".
void configure(Corvane::RealValidator* validator, double bottom, double top, int decimals)
{
    validator->setRange(bottom, top, decimals);
    validator->setNotation(QDoubleValidator::StandardNotation);
    validator->setDecimalsFixup(Corvane::RealValidator::RemoveTrailingZeros);
    validator->setSignFixup(Corvane::RealValidator::RemovePositiveSign);
}

} // namespace

IorValidator::IorValidator(QObject* parent)
    : RealValidator(parent)
{
    // The top has five decimals but six may be typed: 1.999985 is within range, while 1.999995 is
    // above it.
    configure(this, 1.0, 1.99999, 6);
    setDecimals(6);
}

IorValidator::~IorValidator() = default;

BackscatterValidator::BackscatterValidator(QObject* parent)
    : RealValidator(parent)
{
    configure(this, 0.0, 100.0, 2);
}

BackscatterValidator::~BackscatterValidator() = default;

HelixFactorValidator::HelixFactorValidator(QObject* parent)
    : RealValidator(parent)
{
    configure(this, 0.0, 100.0, 3);
}

HelixFactorValidator::~HelixFactorValidator() = default;

LaunchOffsetValidator::LaunchOffsetValidator(QObject* parent)
    : RealValidator(parent)
{
    // An infinite top leaves the offset without an upper limit.
    configure(this, 0.0, std::numeric_limits<double>::infinity(), 4);
}

LaunchOffsetValidator::~LaunchOffsetValidator() = default;

} // namespace Tessary
