#pragma once
// Thread: GUI thread.

#include "corvane/CorvaneExport.h"

namespace Corvane {

class AbstractScreen;

/**
 * True while @p screen is being deactivated because a dialog opens over it
 * (AbstractUiController::openDialog()): the screen is covered, not left, and
 * stays the top screen. A screen that does something only when the user
 * leaves it (a save) asks this in its deactivate().
 */
CORVANE_EXPORT bool isCoveredByOpeningDialog(const AbstractScreen* screen);

} // namespace Corvane
