#include "tessary/lib/ui/TessaryUi.h"

#include "tessary/lib/TessaryApplication.h"
#include "tessary/lib/ui/Screen.h"
#include "tessary/lib/ui/UiController.h"

#include "corvane/lib/applet/AbstractApplet.h"
#include "corvane/lib/core/Log.h"
#include "corvane/lib/ui/AbstractEditor.h"

#include <QCoreApplication>
#include <QLabel>

namespace Tessary {

namespace {

UiController* controller()
{
    auto* app = qobject_cast<TessaryApplication*>(QCoreApplication::instance());
    return app ? app->controller() : nullptr;
}

QString appletName(const Corvane::AbstractScreen* screen)
{
    return screen && screen->applet() ? screen->applet()->name() : QString();
}

// Each new widget asks to be polished on the next pass of the event loop.
// A screen tree not yet in the controller's window would be polished there
// as a window of its own, and all of it again when it is hung in: its
// requests wait until it is in place. Widgets polished meanwhile for
// another reason stay as they are.
void holdPolishRequests(QWidget* root)
{
    QCoreApplication::removePostedEvents(root, QEvent::PolishRequest);
    const QList<QWidget*> widgets = root->findChildren<QWidget*>();
    for (QWidget* widget : widgets)
        QCoreApplication::removePostedEvents(widget, QEvent::PolishRequest);
}

void requestPolish(QWidget* root)
{
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* widget : qAsConst(widgets)) {
        if (!widget->testAttribute(Qt::WA_WState_Polished))
            QCoreApplication::postEvent(widget, new QEvent(QEvent::PolishRequest));
    }
}

} // namespace

TessaryUi::TessaryUi(Corvane::AbstractApplet* applet, Screen* rootScreen)
    : AbstractUi(applet), m_rootScreen(rootScreen)
{
    if (rootScreen && !rootScreen->parentWidget()) {
        holdPolishRequests(rootScreen);
        m_polishHeld = true;
    }
}

TessaryUi::~TessaryUi()
{
    if (m_installed)
        uninstall();
    delete m_rootScreen.data();
}

Screen* TessaryUi::rootScreen() const
{
    return m_rootScreen;
}

void TessaryUi::install()
{
    if (m_installed)
        return;
    UiController* ui = controller();
    if (ui) {
        // Editors take their mappers from the controller's factory. The one
        // in use before is not deleted here: it belongs to whoever set it.
        Corvane::AbstractEditor::setEventMapperFactory(ui->editorEventMapperFactory());
    }
    if (m_rootScreen && ui) {
        CVLOG(1, "ui") << "Installing " << qUtf8Printable(appletName(m_rootScreen)) << " Screens...";
        ui->addScreens(m_rootScreen);
    }
    m_installed = true;
    if (m_polishHeld && ui)
        releasePolishRequests(ui);
}

void TessaryUi::releasePolishRequests(UiController* ui)
{
    // A controller not yet in its window is a window of its own too: the
    // tree waits until the controller is in place.
    if (!ui->parentWidget()) {
        if (m_polishPlace != ui) {
            if (m_polishPlace)
                m_polishPlace->removeEventFilter(this);
            m_polishPlace = ui;
            ui->installEventFilter(this);
        }
        return;
    }
    if (m_polishPlace) {
        m_polishPlace->removeEventFilter(this);
        m_polishPlace = nullptr;
    }
    m_polishHeld = false;
    if (m_rootScreen)
        requestPolish(m_rootScreen);
}

bool TessaryUi::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ParentChange && watched == m_polishPlace) {
        if (m_installed) {
            releasePolishRequests(m_polishPlace);
        } else {
            // Taken out again meanwhile: the next install decides.
            m_polishPlace->removeEventFilter(this);
            m_polishPlace = nullptr;
        }
    }
    return AbstractUi::eventFilter(watched, event);
}

void TessaryUi::uninstall()
{
    if (!m_installed)
        return;
    UiController* ui = controller();
    if (m_rootScreen && ui) {
        CVLOG(1, "ui") << "Uninstalling " << qUtf8Printable(appletName(m_rootScreen)) << " Screens...";
        ui->removeScreens(m_rootScreen);
    }
    m_installed = false;
}

bool TessaryUi::isVisible() const
{
    UiController* ui = controller();
    if (!m_installed || !m_rootScreen || !ui || !ui->topScreen())
        return false;
    Corvane::AbstractApplet* applet = ui->topScreen()->applet();
    return applet && applet->ui() == this;
}

bool TessaryUi::isEnabled() const
{
    return m_installed && m_rootScreen && m_rootScreen->isEnabled();
}

void TessaryUi::setVisible(bool visible)
{
    if (!m_installed)
        return;
    if (visible) {
        if (Corvane::AbstractScreen* screen = mainScreen())
            screen->showScreen();
        return;
    }
    if (isVisible())
        controller()->showHome();
}

void TessaryUi::setEnabled(bool enabled)
{
    if (m_installed && m_rootScreen)
        m_rootScreen->setEnabled(enabled);
}

void TessaryUi::update()
{
    if (m_installed && m_rootScreen)
        m_rootScreen->scheduleRefresh();
}

void TessaryUi::postMessage(const QString& text, int msecs, bool allowRepeat)
{
    UiController* ui = controller();
    if (m_installed && ui)
        ui->postMessage(text, msecs, allowRepeat);
}

void TessaryUi::postWarning(const QString& text, int msecs, bool allowRepeat)
{
    UiController* ui = controller();
    if (m_installed && ui)
        ui->postWarning(text, msecs, allowRepeat);
}

void TessaryUi::postError(const QString& text, int msecs, bool allowRepeat)
{
    UiController* ui = controller();
    if (m_installed && ui)
        ui->postError(text, msecs, allowRepeat);
}

bool TessaryUi::canDeliver() const
{
    return m_installed && m_rootScreen && isVisible();
}

bool TessaryUi::sendEvent(QEvent* event)
{
    if (!event || !canDeliver())
        return false;
    return QCoreApplication::sendEvent(controller()->topScreen(), event);
}

void TessaryUi::postEvent(QEvent* event)
{
    if (!event)
        return;
    if (!canDeliver()) {
        // Posting would have handed the event over; nobody else keeps it.
        delete event;
        return;
    }
    QCoreApplication::postEvent(controller()->topScreen(), event);
}

Corvane::AbstractScreen* TessaryUi::mainScreen() const
{
    return findMainScreen(m_rootScreen);
}

Corvane::AbstractScreen* TessaryUi::findMainScreen(Corvane::AbstractScreen* screen)
{
    if (!screen)
        return nullptr;
    if (screen->roles() & Corvane::AbstractScreen::MainRole)
        return screen;
    const QList<Corvane::AbstractScreen*> children = screen->childScreens();
    for (Corvane::AbstractScreen* child : children) {
        if (Corvane::AbstractScreen* found = findMainScreen(child))
            return found;
    }
    return nullptr;
}

QLabel* TessaryUi::createLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    return label;
}

} // namespace Tessary
