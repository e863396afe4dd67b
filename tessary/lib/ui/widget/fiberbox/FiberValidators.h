#pragma once
// Thread: GUI thread (as any validator of a widget).

#include "tessary/TessaryExport.h"

#include "corvane/lib/ui/keyboard/RealValidator.h"

namespace Tessary {

// Each validator takes standard notation, calls a text with trailing zeros
// after the point intermediate until fixed up, and drops a leading plus
// sign on fixup.

/// Group index of refraction: 1 to 1.99999, up to 6 decimals, no unit.
class TESSARY_EXPORT IorValidator : public Corvane::RealValidator
{
    Q_OBJECT

public:
    explicit IorValidator(QObject* parent = nullptr);
    ~IorValidator() override;
};

/// Backscatter coefficient in dB: 0 to 100 with up to 2 decimals (no sign
/// can be typed).
class TESSARY_EXPORT BackscatterValidator : public Corvane::RealValidator
{
    Q_OBJECT

public:
    explicit BackscatterValidator(QObject* parent = nullptr);
    ~BackscatterValidator() override;
};

/// Helix factor in percent: 0 to 100 with up to 3 decimals.
class TESSARY_EXPORT HelixFactorValidator : public Corvane::RealValidator
{
    Q_OBJECT

public:
    explicit HelixFactorValidator(QObject* parent = nullptr);
    ~HelixFactorValidator() override;
};

/// Launch offset in the distance unit shown: from 0 up, up to 4 decimals.
class TESSARY_EXPORT LaunchOffsetValidator : public Corvane::RealValidator
{
    Q_OBJECT

public:
    explicit LaunchOffsetValidator(QObject* parent = nullptr);
    ~LaunchOffsetValidator() override;
};

} // namespace Tessary
