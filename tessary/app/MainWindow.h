#pragma once
// Thread: GUI thread only.

#include "tessary/lib/ui/UiController.h"

#include <QPointer>
#include <QWidget>

class QLabel;

namespace Corvane {
class MenuBar;
class PowerIndicator;
} // namespace Corvane

namespace Tessary {

class StatusBar;

/**
 * The instrument's one top-level window, full screen and frameless (on a
 * screen larger than the instrument's 640 x 480, such as a desktop running
 * the simulated instrument, a frameless window of that size): the
 * title bar above the UI controller, the six soft keys in a column at the
 * right of both, and the status bar with the power indicator along the
 * bottom. Ctrl+Q anywhere in the application quits. Closing the window
 * uninstalls the controller's screens.
 */
class MainWindow : public QWidget
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    /// Lays out and installs @p controller with the window's bars; a null
    /// controller is only stored.
    void setController(UiController* controller);
    UiController* controller() const { return m_controller; }

    StatusBar* statusBar() const { return m_statusBar; }
    Corvane::MenuBar* menuBar() const { return m_menuBar; }
    QLabel* titleBar() const { return m_titleBar; }
    Corvane::PowerIndicator* powerIndicator() const;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QPointer<UiController> m_controller;
    Corvane::PowerIndicator* m_powerIndicator;
    StatusBar* m_statusBar;
    Corvane::MenuBar* m_menuBar;
    QLabel* m_titleBar;
};

} // namespace Tessary
