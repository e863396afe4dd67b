#include "corvane/lib/applet/AbstractApplet.h"

#include "corvane/lib/applet/AppletEvents.h"

namespace Corvane {

AbstractApplet::AbstractApplet(const Settings& settings, QObject* parent)
    : QObject(parent), m_settings(settings)
{
    m_settings.protect(QStringLiteral("name"));
    m_settings.protect(QStringLiteral("group"));
    setObjectName(group() + QLatin1Char('-') + name());
}

AbstractApplet::~AbstractApplet() = default;

QString AbstractApplet::name() const
{
    return m_settings.value(QStringLiteral("name")).toString();
}

QString AbstractApplet::group() const
{
    return m_settings.value(QStringLiteral("group")).toString();
}

QUrl AbstractApplet::helpUrl() const
{
    return m_settings.value(QStringLiteral("helpUrl")).toUrl();
}

AbstractUi* AbstractApplet::ui() const
{
    if (m_ui)
        return m_ui.data();
    return const_cast<EmptyUi*>(&m_emptyUi);
}

void AbstractApplet::setUi(AbstractUi* ui)
{
    AbstractUi* current = this->ui();
    if (ui == current || (ui == nullptr && current == &m_emptyUi))
        return;

    if (current != &m_emptyUi) {
        // The old root's screens must leave the controller's tree before the
        // root goes, or the tree would keep screens of a deleted root.
        if (current->isInstalled())
            current->uninstall();
        current->deleteLater();
    }

    m_ui = (ui == &m_emptyUi) ? nullptr : ui;
    AbstractUi* next = this->ui();
    if (next != &m_emptyUi)
        next->setParent(this);

    if (!m_installed)
        return;
    if (!next->m_constructing) {
        next->install();
        return;
    }
    // Called from the AbstractUi constructor: the derived UI does not exist
    // yet, so its install() runs once control is back in the event loop.
    QPointer<AbstractApplet> applet(this);
    QPointer<AbstractUi> root(next);
    QMetaObject::invokeMethod(
        next,
        [applet, root]() {
            if (applet && root && applet->ui() == root && applet->isInstalled() && !root->isInstalled())
                root->install();
        },
        Qt::QueuedConnection);
}

void AbstractApplet::install()
{
    if (m_installed)
        return;
    setup();
    // The caller reports what the UI root throws; what setup() built is
    // taken down first, so a failed install leaves nothing half made.
    try {
        ui()->install();
    } catch (...) {
        teardown();
        throw;
    }
    m_installed = true;
}

void AbstractApplet::uninstall()
{
    if (!m_installed)
        return;
    ui()->uninstall();
    teardown();
    m_installed = false;
}

bool AbstractApplet::open()
{
    if (m_open)
        return true;
    AppletAboutToOpenEvent aboutToOpen(this);
    ui()->sendEvent(&aboutToOpen);
    if (!aboutToOpen.isAllowed())
        return false;
    m_open = openApplet();
    if (m_open) {
        AppletOpenEvent opened(this);
        ui()->sendEvent(&opened);
    }
    return m_open;
}

bool AbstractApplet::close()
{
    if (!m_open)
        return true;
    AppletAboutToCloseEvent aboutToClose(this);
    ui()->sendEvent(&aboutToClose);
    if (!aboutToClose.isAllowed())
        return false;
    const bool closed = closeApplet();
    m_open = !closed;
    if (closed) {
        AppletCloseEvent done(this);
        ui()->sendEvent(&done);
    }
    return closed;
}

bool AbstractApplet::save()
{
    AppletAboutToSaveEvent aboutToSave(this);
    ui()->sendEvent(&aboutToSave);
    if (!aboutToSave.isAllowed())
        return false;
    const bool ok = m_saver ? m_saver->save() : saveApplet();
    if (ok) {
        AppletSaveEvent saved(this);
        ui()->sendEvent(&saved);
    }
    return ok;
}

bool AbstractApplet::restore()
{
    AppletAboutToRestoreEvent aboutToRestore(this);
    ui()->sendEvent(&aboutToRestore);
    if (!aboutToRestore.isAllowed())
        return false;
    const bool ok = m_saver ? m_saver->restore() : restoreApplet();
    if (ok) {
        AppletRestoreEvent restored(this);
        ui()->sendEvent(&restored);
    }
    return ok;
}

bool AbstractApplet::canSleep() const { return true; }
void AbstractApplet::reset() {}
void AbstractApplet::sleep() {}
void AbstractApplet::wakeup() {}
void AbstractApplet::kill() {}

void AbstractApplet::shutdown()
{
    close();
    save();
}

void AbstractApplet::handleDeviceInstalled(AbstractDevice*) {}
void AbstractApplet::handleDeviceUninstalled(AbstractDevice*) {}
void AbstractApplet::handleApplicationDataInserted(const QString&, const QVariant&) {}
void AbstractApplet::handleApplicationDataRemoved(const QString&) {}
void AbstractApplet::handleApplicationDataChanged(const QString&, const QVariant&) {}

bool AbstractApplet::openApplet() { return true; }
bool AbstractApplet::closeApplet() { return true; }
bool AbstractApplet::saveApplet() { return true; }
bool AbstractApplet::restoreApplet() { return true; }

} // namespace Corvane
