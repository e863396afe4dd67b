#pragma once
// Thread: GUI thread only.

#include "tessary/TessaryExport.h"

#include "corvane/lib/applet/AbstractUi.h"

#include <QIcon>
#include <QPointer>

class QLabel;

namespace Corvane {
class AbstractScreen;
}

namespace Tessary {

class Screen;
class UiController;

/**
 * The product UI root that every applet plug-in's UI derives from: it holds
 * the applet's root screen, hangs the screen tree into the application's UI
 * controller while installed and forwards the applet's notifications and
 * events to it. An event reaches the controller's top screen only while
 * that screen belongs to this applet (a dialog over it does not matter);
 * otherwise sendEvent() answers false and leaves the event as it was.
 *
 * Owns its root screen and deletes it (uninstalling first). The root screen
 * is guarded: a tree taken down with the controller leaves the UI without
 * one.
 *
 * A root screen handed over without a parent has the polish requests of its
 * widgets held until the first install into a controller that is in its
 * window; then those of its widgets still unpolished ask again.
 */
class TESSARY_EXPORT TessaryUi : public Corvane::AbstractUi
{
    Q_OBJECT

public:
    TessaryUi(Corvane::AbstractApplet* applet, Screen* rootScreen);
    ~TessaryUi() override;

    void install() override;
    void uninstall() override;
    bool isInstalled() const override { return m_installed; }
    bool isVisible() const override;
    bool isEnabled() const override;
    QIcon icon() const override { return m_icon; }
    void setIcon(const QIcon& icon) { m_icon = icon; }

    Screen* rootScreen() const;
    /// The first main-role screen of the tree, depth first by name.
    Corvane::AbstractScreen* mainScreen() const;
    static Corvane::AbstractScreen* findMainScreen(Corvane::AbstractScreen* screen);

    /**
     * The modifiers of every jog-wheel event, Shift, Control and Alt
     * together (0x0e000000): the wheel driver gives them to the wheel events
     * it makes, and the focus navigators take them as their wheel modifier,
     * which tells a jog-wheel step from any other wheel event.
     */
    static constexpr Qt::KeyboardModifiers WheelModifier = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;

    /// A label for screens: maximum width, preferred height.
    static QLabel* createLabel(const QString& text, QWidget* parent = nullptr);

public slots:
    void setVisible(bool visible) override;
    void setEnabled(bool enabled) override;
    void update() override;
    void postMessage(const QString& text, int msecs = 0, bool allowRepeat = false) override;
    void postWarning(const QString& text, int msecs = 0, bool allowRepeat = false) override;
    void postError(const QString& text, int msecs = 0, bool allowRepeat = false) override;
    bool sendEvent(QEvent* event) override;
    /// Posts to the top screen under the conditions of sendEvent(); an
    /// event that is not posted is deleted.
    void postEvent(QEvent* event) override;

protected:
    /// Watches the controller for its place while the tree's polish waits.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool canDeliver() const;
    void releasePolishRequests(UiController* ui);

    QPointer<Screen> m_rootScreen;
    bool m_installed = false;
    // The root screen's polish requests wait for the first install into a
    // controller that is in its window.
    bool m_polishHeld = false;
    QPointer<UiController> m_polishPlace;
    QIcon m_icon;
};

} // namespace Tessary
