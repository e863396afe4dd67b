/*
 * Binds numeric line edits to the validators of the fibre parameters, which fix the range and
 * decimals that can be entered. Each constructor creates its validator for the base and then takes
 * it over as a child. The launch distance differs in building on the measurement edit and in
 * leaving its suffix unset.
 */
#include "tessary/lib/ui/widget/fiberbox/FiberLineEdits.h"

#include "tessary/lib/ui/dialog/KeyboardDialog.h"
#include "tessary/lib/ui/editor/KeyboardEditor.h"
#include "tessary/lib/ui/widget/fiberbox/FiberValidators.h"

namespace Tessary {

// The validator is made before the base (which installs it) and adopted
// once the edit exists.

IorLineEdit::IorLineEdit(QWidget* parent)
    : RealNumericLineEdit(new IorValidator, parent)
{
    realValidator()->setParent(this);
}

IorLineEdit::~IorLineEdit() = default;

BackscatterLineEdit::BackscatterLineEdit(QWidget* parent)
    : RealNumericLineEdit(new BackscatterValidator, parent)
{
    realValidator()->setParent(this);
    setSuffix(QStringLiteral("dB"));
}

BackscatterLineEdit::~BackscatterLineEdit() = default;

HelixFactorEdit::HelixFactorEdit(QWidget* parent)
    : RealNumericLineEdit(new HelixFactorValidator, parent)
{
    realValidator()->setParent(this);
    setSuffix(QStringLiteral("%"));
}

HelixFactorEdit::~HelixFactorEdit() = default;

void HelixFactorEdit::onEditorOpened()
{
    // The base runs first, then the title is set on the dialog. Either the editor or its dialog
    // may be null here, in which case no title is set.
    RealNumericLineEdit::onEditorOpened();
    if (KeyboardDialog* dialog = keyboardEditor() ? keyboardEditor()->dialog() : nullptr)
        dialog->setTitle(QStringLiteral("Helix Factor"));
}

LaunchDistanceEdit::LaunchDistanceEdit(QWidget* parent)
    : MeasurementLineEdit(new LaunchOffsetValidator, parent)
{
    realValidator()->setParent(this);
}

LaunchDistanceEdit::~LaunchDistanceEdit() = default;

} // namespace Tessary
