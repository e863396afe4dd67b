/*
 * Ties the numeric keyboard dialog to the validator, title and suffix of one fibre quantity. Each
 * constructor passes a new validator to the base and then makes the dialog its parent, so that the
 * validator is deleted along with the dialog.
 */
#include "tessary/lib/ui/widget/fiberbox/FiberKeyboardDialogs.h"

#include "tessary/lib/ui/widget/fiberbox/FiberValidators.h"

namespace Tessary {

// The base keeps the validator without owning it; the dialog adopts it.

IorDialog::IorDialog()
    : RealNumericKeyboardDialog(new IorValidator)
{
    // This waits for the constructor body because the dialog can be a parent only once its base is
    // built.
    validator()->setParent(this);
    setTitle(QStringLiteral("IOR"));
}

IorDialog::IorDialog(float value)
    : RealNumericKeyboardDialog(value, new IorValidator)
{
    validator()->setParent(this);
    setTitle(QStringLiteral("IOR"));
}

IorDialog::~IorDialog() = default;

BackscatterDialog::BackscatterDialog()
    : RealNumericKeyboardDialog(new BackscatterValidator)
{
    validator()->setParent(this);
    setTitle(QStringLiteral("Backscatter"));
    setSuffix(QStringLiteral("dB"));
}

BackscatterDialog::BackscatterDialog(float value)
    : RealNumericKeyboardDialog(value, new BackscatterValidator)
{
    validator()->setParent(this);
    setTitle(QStringLiteral("Backscatter"));
    setSuffix(QStringLiteral("dB"));
}

BackscatterDialog::~BackscatterDialog() = default;

} // namespace Tessary
