#pragma once
// Thread: GUI thread only.

#include "tessary/TessaryExport.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QAction;

namespace Corvane {
class AbstractApplet;
}

namespace Tessary {

class HardKeyController;
class UiController;

/**
 * One hard key that starts an applet. Its action is what the key triggers:
 * while enabled it calls the target slot, while disabled it posts the
 * disabled message ("Not Installed" unless changed). Every switch cuts all
 * connections of the action and makes exactly one.
 */
class TESSARY_EXPORT Launcher : public QObject
{
    Q_OBJECT

public:
    Launcher(int key, QObject* parent = nullptr);
    ~Launcher() override;

    int key() const { return m_key; }
    bool isEnabled() const { return m_enabled; }
    QAction* action() const { return m_action; }
    QString disabledMessage() const { return m_disabledMessage; }
    void setDisabledMessage(const QString& message) { m_disabledMessage = message; }
    const QObject* targetObject() const { return m_targetObject; }
    const char* targetMethod() const { return m_targetMethod.isEmpty() ? nullptr : m_targetMethod.constData(); }

    void setEnabled(bool enabled);
    /**
     * @p method in the connect form with its code character ("1show()").
     * A target without that method disables the launcher; otherwise an
     * enabled launcher calls the new target and a disabled one stays so.
     */
    void setTarget(const QObject* object, const char* method);
    void setTargetObject(const QObject* object);
    void setTargetMethod(const char* method);

    bool bind(HardKeyController* keys);
    bool unbind(HardKeyController* keys);

signals:
    void messagePosted(const QString& message, int msecs);

private slots:
    void postMessage();

private:
    void reconnect();
    bool hasTargetMethod() const;

    int m_key;
    QPointer<const QObject> m_targetObject;
    QByteArray m_targetMethod;
    QAction* m_action;
    QString m_disabledMessage;
    bool m_enabled = false;
};

/**
 * The launchers of the applet keys, bound to the UI controller's hard keys.
 * A disabled launcher's message becomes an information notification. The
 * two applet hooks are empty here: a subclass connects them to the
 * application's appletInstalled and appletUninstalled signals and targets
 * and enables, or disables, the launcher of the applet's key.
 */
class TESSARY_EXPORT QuickLauncher : public QObject
{
    Q_OBJECT

public:
    explicit QuickLauncher(QObject* parent = nullptr);
    ~QuickLauncher() override;

    /// Moves every launcher's binding from the previous controller to
    /// @p controller.
    void setController(Tessary::UiController* controller);
    UiController* controller() const;

    /// A new launcher for @p key, replacing one the key had.
    void insert(int key);
    /// Unbinds and deletes (later) the launcher of @p key.
    void remove(int key);
    bool contains(int key) const;
    Launcher* launcher(int key) const;
    QList<Launcher*> launchers() const { return m_launchers; }

public slots:
    virtual void onAppletInstalled(Corvane::AbstractApplet* applet);
    virtual void onAppletUninstalled(Corvane::AbstractApplet* applet);

protected:
    void bindLauncher(Launcher* launcher);
    void unbindLauncher(Launcher* launcher);

private:
    QPointer<UiController> m_controller;
    QList<Launcher*> m_launchers;
};

} // namespace Tessary
