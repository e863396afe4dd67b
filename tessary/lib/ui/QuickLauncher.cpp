/*
 * Routes a hard key to an applet's slot or to a message. Each launcher owns one action, and
 * reconnect() decides where its triggered() signal leads. The container keeps one launcher per
 * key, binds them to the controller's hard keys and passes their messages on to that controller.
 * Binding and unbinding both use the current m_controller, so it changes between the two steps.
 */
#include "tessary/lib/ui/QuickLauncher.h"

#include "tessary/lib/ui/HardKeyController.h"
#include "tessary/lib/ui/UiController.h"

#include <QAction>
#include <QMetaMethod>

namespace Tessary {

Launcher::Launcher(int key, QObject* parent)
    : QObject(parent), m_key(key), m_action(new QAction(this)), m_disabledMessage(QStringLiteral("Not Installed"))
{
    // A launcher starts disabled, so this is the connection reconnect() would make;
    // setEnabled(false) on a new launcher returns early and relies on it.
    connect(m_action, SIGNAL(triggered()), this, SLOT(postMessage()));
}

Launcher::~Launcher() = default;

bool Launcher::hasTargetMethod() const
{
    if (!m_targetObject || m_targetMethod.size() < 2)
        return false;
    // The code character is skipped and the rest normalized before the lookup: "1show()" is
    // searched as "show()". A string of one character has no signature left, hence the size test.
    const QByteArray signature = QMetaObject::normalizedSignature(m_targetMethod.constData() + 1);
    return m_targetObject->metaObject()->indexOfMethod(signature.constData()) >= 0;
}

void Launcher::reconnect()
{
    // Connections made elsewhere through action() are cut as well and have to be made again after
    // a switch.
    disconnect(m_action, nullptr, nullptr, nullptr);
    if (m_enabled && hasTargetMethod())
        connect(m_action, SIGNAL(triggered()), m_targetObject.data(), m_targetMethod.constData(), Qt::UniqueConnection);
    else
        connect(m_action, SIGNAL(triggered()), this, SLOT(postMessage()), Qt::UniqueConnection);
}

void Launcher::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    reconnect();
}

void Launcher::setTarget(const QObject* object, const char* method)
{
    m_targetObject = object;
    m_targetMethod = method ? QByteArray(method) : QByteArray();
    if (hasTargetMethod()) {
        // A disabled launcher just stores the target; setEnabled(true) connects it later.
        if (m_enabled)
            reconnect();
        return;
    }
    setEnabled(false);
}

void Launcher::setTargetObject(const QObject* object)
{
    // The copy keeps the characters alive while setTarget() overwrites m_targetMethod, the array
    // they come from.
    const QByteArray method = m_targetMethod;
    setTarget(object, method.isEmpty() ? nullptr : method.constData());
}

void Launcher::setTargetMethod(const char* method)
{
    setTarget(m_targetObject, method);
}

void Launcher::postMessage()
{
    emit messagePosted(m_disabledMessage, 0);
}

bool Launcher::bind(HardKeyController* keys)
{
    // The launcher itself is the owner, so its destruction frees the key.
    return keys && keys->bindKey(m_key, this, m_action);
}

bool Launcher::unbind(HardKeyController* keys)
{
    return keys && keys->unbindKey(m_key, this);
}

QuickLauncher::QuickLauncher(QObject* parent)
    : QObject(parent)
{
}

QuickLauncher::~QuickLauncher() = default;

void QuickLauncher::setController(UiController* controller)
{
    if (controller == m_controller)
        return;
    // The old controller must still be in m_controller here, as unbindLauncher() reads it. A
    // destroyed one has already turned null and is skipped.
    if (m_controller) {
        for (Launcher* launcher : qAsConst(m_launchers))
            unbindLauncher(launcher);
    }
    m_controller = controller;
    if (m_controller) {
        for (Launcher* launcher : qAsConst(m_launchers))
            bindLauncher(launcher);
    }
}

UiController* QuickLauncher::controller() const
{
    return m_controller;
}

void QuickLauncher::insert(int key)
{
    // The old launcher gives up the key at once, though it is deleted later; bindKey() would
    // otherwise refuse the new one.
    remove(key);
    auto* launcher = new Launcher(key, this);
    m_launchers.append(launcher);
    if (m_controller)
        bindLauncher(launcher);
}

void QuickLauncher::remove(int key)
{
    Launcher* found = launcher(key);
    if (!found)
        return;
    if (m_controller)
        unbindLauncher(found);
    m_launchers.removeAll(found);
    // Deferred, so a slot called by this launcher's own action may remove it.
    found->deleteLater();
}

bool QuickLauncher::contains(int key) const
{
    return launcher(key) != nullptr;
}

Launcher* QuickLauncher::launcher(int key) const
{
    for (Launcher* launcher : m_launchers) {
        if (launcher->key() == key)
            return launcher;
    }
    return nullptr;
}

void QuickLauncher::bindLauncher(Launcher* launcher)
{
    launcher->bind(m_controller->hardKeys());
    connect(launcher, SIGNAL(messagePosted(QString,int)), m_controller.data(), SLOT(postMessage(QString,int)),
            Qt::UniqueConnection);
}

void QuickLauncher::unbindLauncher(Launcher* launcher)
{
    launcher->unbind(m_controller->hardKeys());
    disconnect(launcher, nullptr, m_controller.data(), nullptr);
}

void QuickLauncher::onAppletInstalled(Corvane::AbstractApplet*) {}
void QuickLauncher::onAppletUninstalled(Corvane::AbstractApplet*) {}

} // namespace Tessary
