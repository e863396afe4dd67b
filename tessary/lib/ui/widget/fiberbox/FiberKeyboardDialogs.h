#pragma once
// Thread: GUI thread only.

#include "tessary/TessaryExport.h"
#include "tessary/lib/ui/dialog/KeyboardDialog.h"

namespace Tessary {

/**
 * The "numeric" keyboard for an index of refraction ("IOR"), with an
 * IorValidator of its own. Without a value the input starts empty; with
 * one, it starts with the value as the validator formats it. Made for one
 * use.
 */
class TESSARY_EXPORT IorDialog : public RealNumericKeyboardDialog
{
    Q_OBJECT

public:
    IorDialog();
    explicit IorDialog(float value);
    ~IorDialog() override;
};

/// The "numeric" keyboard for a backscatter coefficient ("Backscatter",
/// suffix "dB"), with a BackscatterValidator of its own.
class TESSARY_EXPORT BackscatterDialog : public RealNumericKeyboardDialog
{
    Q_OBJECT

public:
    BackscatterDialog();
    explicit BackscatterDialog(float value);
    ~BackscatterDialog() override;
};

} // namespace Tessary
