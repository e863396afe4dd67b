#pragma once
// Thread: GUI thread.

#include <QObject>

namespace Tessary {

/**
 * Defers the polish of widgets whose window is not shown, while the program
 * starts.
 *
 * Qt asks each new widget to be polished at the next event processing, and
 * the start-up processes events between its steps while the applets build
 * their screens in windows that are not shown yet. Each widget was so
 * polished by the application style sheet there, and again each time it
 * moved under another parent (an applet's screens into the UI controller,
 * the controller into the main window), as Qt polishes a moved widget anew.
 * Installed on the application, the filter drops those early requests for
 * widgets whose window is hidden: Qt polishes every widget before it is
 * shown, and whenever something asks for its style (the style-sheet
 * adapters ask at once), so each widget is polished once, in its place.
 * Requests of widgets in shown windows pass.
 */
class DeferredPolish : public QObject
{
    Q_OBJECT
public:
    explicit DeferredPolish(QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace Tessary
