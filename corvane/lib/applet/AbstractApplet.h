#pragma once
// Thread: GUI thread only.

#include "corvane/CorvaneExport.h"
#include "corvane/lib/applet/AbstractUi.h"
#include "corvane/lib/core/Settings.h"
#include "corvane/lib/device/AbstractDevice.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariant>

namespace Corvane {

/// Takes the place of an applet's saveApplet() and restoreApplet() when set.
class CORVANE_EXPORT AbstractAppletSaver
{
public:
    virtual bool save() = 0;
    virtual bool restore() = 0;

protected:
    ~AbstractAppletSaver() = default;
};

/**
 * Base of every applet: one function of the instrument as the user sees it.
 *
 * Built by an applet plug-in's factory from the plug-in's settings; "name"
 * and "group" are protected in that settings block from then on, and the
 * object name is "group-name". Installed by the application (setup(), then
 * the UI root's install()) and uninstalled in the mirror order.
 *
 * open(), close(), save() and restore() announce the step to the UI root
 * with an about-to event (1009, 1011, 1013, 1015) that the UI may refuse
 * with setAllowed(false); a refused step does not happen and returns false.
 * A step that succeeded is reported with the done event (1010, 1012, 1014,
 * 1016). Events are sent synchronously from the step's stack. With the
 * built-in empty UI (or a hidden UI that delivers nothing) every step
 * proceeds.
 */
class CORVANE_EXPORT AbstractApplet : public QObject
{
    Q_OBJECT

public:
    explicit AbstractApplet(const Settings& settings, QObject* parent = nullptr);
    ~AbstractApplet() override;

    Settings settings() const { return m_settings; }
    QString name() const;
    QString group() const;
    QUrl helpUrl() const;

    int index() const { return m_index; }
    void setIndex(int index) { m_index = index; }

    /// The current UI root; never null (the built-in empty UI when none).
    AbstractUi* ui() const;
    /**
     * Makes @p ui the UI root (null: the built-in empty UI). The previous
     * real UI root is uninstalled when it is installed and then deleted
     * later. When the applet is installed the new root is installed; a root
     * still under construction is installed from the event loop, once it is
     * complete.
     */
    void setUi(AbstractUi* ui);

    AbstractAppletSaver* saver() const { return m_saver; }
    void setSaver(AbstractAppletSaver* saver) { m_saver = saver; }

    bool isInstalled() const { return m_installed; }
    void install();
    void uninstall();
    bool isOpen() const { return m_open; }

    virtual bool canSleep() const;
    virtual void reset();
    virtual void sleep();
    virtual void wakeup();
    /// close(), then save() whatever close() gave.
    virtual void shutdown();
    virtual void kill();

public slots:
    bool open();
    bool close();
    bool save();
    bool restore();

    virtual void handleDeviceInstalled(Corvane::AbstractDevice* device);
    virtual void handleDeviceUninstalled(Corvane::AbstractDevice* device);
    virtual void handleApplicationDataInserted(const QString& key, const QVariant& value);
    virtual void handleApplicationDataRemoved(const QString& key);
    virtual void handleApplicationDataChanged(const QString& key, const QVariant& value);

protected:
    virtual void setup() = 0;
    virtual void teardown() = 0;
    virtual bool openApplet();
    virtual bool closeApplet();
    virtual bool saveApplet();
    virtual bool restoreApplet();

private:
    Settings m_settings;
    bool m_installed = false;
    bool m_open = false;
    // Guarded: a UI root deleted behind the applet's back leaves the applet
    // on its built-in empty UI instead of a dangling pointer.
    QPointer<AbstractUi> m_ui;
    int m_index = -1;
    EmptyUi m_emptyUi;
    AbstractAppletSaver* m_saver = nullptr;
};

} // namespace Corvane
