#pragma once
// Thread: GUI thread of the test program.

#include <QImage>
#include <QString>

class QWidget;

namespace Corvane {
namespace Test {

/**
 * The one look of every UI test: the Fusion style and the program font
 * "DejaVu Sans" at 12 points, so that geometry and sampled pixels do not
 * depend on the machine's desktop settings. Call once after the
 * QApplication exists (CORVANE_UI_TEST_MAIN does). False when the style or
 * the font is not on this machine.
 */
bool useFixedLook();

/**
 * Renders @p widget headless as it would appear on the screen (hidden
 * widgets too: they are polished and laid out first). For a window, the
 * visible top-level windows lying over it (popups, dialogs) are painted on
 * top at their places, parents before their children. The image is saved as
 * "<name>.png" in the folder CTest passes as CORVANE_IMAGE_DIR
 * (test-images/<test program>/ in the build tree) and returned.
 *
 * Each image is checked as it is rendered (findMisfits() on the widget and
 * the windows painted over it): a text that does not fit fails the running
 * test, naming every such text. A shown screen (a window with a screen,
 * dialog or on-screen keyboard) fails it when no control has the focus or
 * the focused one looks the same without it (describeFocusFaults()), and
 * every image fails it on a notice that closed before it could be read
 * (takeUnreadableNotices()). A shown screen also fails it on a read-out
 * that disagrees with its control, a dialog without a title, or an Escape
 * that does not leave for where there is to go (ScreenChecks.h).
 */
QImage renderImage(QWidget* widget, const QString& name);

/// The folder renderImage() writes to.
QString imageDirectory();

} // namespace Test
} // namespace Corvane
