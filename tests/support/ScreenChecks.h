#pragma once
// Thread: GUI thread of the test program.

#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

namespace Corvane {
namespace Test {

/**
 * The screen checks that renderImage() runs on every shown window holding a
 * screen, a dialog or an on-screen keyboard (the window and the windows
 * painted over it), besides the fit and focus checks. Each returns one line
 * per fault; empty when the screen passes.
 */

/**
 * A read-out beside a control shows the control's value: a label laid out
 * next to a slider or a progress bar (the neighbouring item of the same box
 * layout, or the neighbouring column of the same grid row) whose text is a
 * number, with or without a unit, must show that control's value; a number
 * followed by "%" may also show the value as a percentage of the control's
 * range.
 */
QStringList describeReadoutFaults(const QList<QWidget*>& windows);

/**
 * Every running dialog has a title: a dialog shown in place of the screen
 * its own, a popup the one of the dialog or screen under it, which the
 * title bar shows while the popup is up (a popup over no screen at all,
 * on a test's bare controller, is left alone).
 */
QStringList describeTitleFaults(const QList<QWidget*>& windows);

/**
 * Escape leaves every screen and dialog that has somewhere to go: the top
 * running dialog when Escape ends its run, else the top screen when the
 * screen stack holds one under it. The check presses Escape on the focus
 * widget and stops the key where it would leave (at the dialog, or at the
 * screen, whose parent goes back on it unless the screen uses the key to
 * stop its own work first), so nothing changes; a control that took the
 * key on its way there is the fault. A control in its editing mode (its
 * "editable" property is true) keeps Escape to leave that mode, and is
 * not probed.
 */
QStringList describeEscapeFaults(const QList<QWidget*>& windows);

} // namespace Test
} // namespace Corvane
