/*
 * Registers a UI root with its applet from the base constructor, and supplies the inert root that
 * answers every call when no real one is registered.
 */
#include "corvane/lib/applet/AbstractUi.h"

#include "corvane/lib/applet/AbstractApplet.h"

#include <QEvent>

namespace Corvane {

AbstractUi::AbstractUi(AbstractApplet* applet)
    : QObject(applet)
{
    if (applet) {
        // The flag must span the whole setUi() call, since the applet receives a pointer to a
        // half-built object. EmptyUi passes null and so never registers.
        m_constructing = true;
        applet->setUi(this);
        m_constructing = false;
    }
}

AbstractUi::~AbstractUi() = default;

QIcon AbstractUi::icon() const
{
    return QIcon();
}

EmptyUi::EmptyUi()
    : AbstractUi(nullptr)
{
}

EmptyUi::~EmptyUi() = default;

void EmptyUi::install() {}
void EmptyUi::uninstall() {}
bool EmptyUi::isInstalled() const { return true; }
bool EmptyUi::isVisible() const { return false; }
bool EmptyUi::isEnabled() const { return false; }
void EmptyUi::setVisible(bool) {}
void EmptyUi::setEnabled(bool) {}
void EmptyUi::update() {}
void EmptyUi::postMessage(const QString&, int, bool) {}
void EmptyUi::postWarning(const QString&, int, bool) {}
void EmptyUi::postError(const QString&, int, bool) {}

bool EmptyUi::sendEvent(QEvent*)
{
    return false;
}

void EmptyUi::postEvent(QEvent* event)
{
    // A posted event belongs to the receiver; nothing here receives it.
    delete event;
}

} // namespace Corvane
