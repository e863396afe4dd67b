#pragma once
// Thread: GUI thread of the test program.

#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

namespace Corvane {
namespace Test {

/**
 * The focus checks of the UI tests, run by renderImage() on every shown
 * window that holds a screen, a dialog or an on-screen keyboard (the window
 * and the windows painted over it):
 *
 * - some control has the focus: when the windows hold a control (a shown,
 *   enabled widget that takes the focus from the keys), the application's
 *   focus widget is one of them;
 * - the focused control renders differently from the same control without
 *   the focus. The control is grabbed with the focus and again after the
 *   focus was taken from it; the focus events of that round trip are kept
 *   from every object, so nothing the test drives sees it.
 *
 * One line per fault; empty when the windows are not such a screen.
 */
QStringList describeFocusFaults(const QList<QWidget*>& windows);

/// Whether the focus checks apply to @p window (see describeFocusFaults()).
bool isCheckedScreen(const QWidget* window);

/// Notes that the screen image @p name was checked; the program reports the
/// count of checked images when it ends ("focus and notice checks covered
/// N screen images").
void noteCheckedScreen(const QString& name);
int checkedScreenCount();

/**
 * The notice check of the UI tests: from the first call on, every notice
 * that a UI controller's notification shade shows is timed from the moment
 * it stands fully open to the moment its display ends. A notice is readable
 * for its time when it stays displayed at least its own display time and at
 * least the reading time of its kind (5000 ms for an error, 2000 ms for a
 * message or a warning), or until the user's next key or jog-wheel step.
 * Notices that end sooner are kept; takeUnreadableNotices() hands them out
 * once. renderImage() calls watchNotices() and fails the running test on
 * any kept notice.
 */
void watchNotices();
QStringList takeUnreadableNotices();

/// While set, key presses are a check's probes, not the user's: they do not
/// count as the user's next key for the notice check.
void setKeyProbing(bool probing);

/// The reading time of a notice of @p category (0 message, 1 warning,
/// 2 error), in milliseconds.
int readingMsecs(int category);

} // namespace Test
} // namespace Corvane
