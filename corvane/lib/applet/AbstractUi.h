#pragma once
// Thread: GUI thread.

#include "corvane/CorvaneExport.h"

#include <QIcon>
#include <QObject>
#include <QString>

class QEvent;

namespace Corvane {

class AbstractApplet;

/**
 * The UI root of one applet: installs the applet's screens into the UI
 * controller's tree and receives the applet's events and notifications.
 *
 * Made for an applet, the applet becomes its parent and its UI root
 * (AbstractApplet::setUi). The applet calls install() after its setup() and
 * uninstall() before its teardown().
 *
 * sendEvent() delivers an event synchronously (the caller keeps it and reads
 * it afterwards); postEvent() takes the event over: the UI queues it or
 * deletes it, it never leaks.
 */
class CORVANE_EXPORT AbstractUi : public QObject
{
    Q_OBJECT

public:
    explicit AbstractUi(AbstractApplet* applet);
    ~AbstractUi() override;

    virtual void install() = 0;
    virtual void uninstall() = 0;
    virtual bool isInstalled() const = 0;
    virtual bool isVisible() const = 0;
    virtual bool isEnabled() const = 0;
    virtual QIcon icon() const;

public slots:
    virtual void setVisible(bool visible) = 0;
    virtual void setEnabled(bool enabled) = 0;
    void show() { setVisible(true); }
    void hide() { setVisible(false); }
    void enable() { setEnabled(true); }
    void disable() { setEnabled(false); }
    virtual void update() = 0;
    virtual void postMessage(const QString& text, int msecs = 0, bool allowRepeat = false) = 0;
    virtual void postWarning(const QString& text, int msecs = 0, bool allowRepeat = false) = 0;
    virtual void postError(const QString& text, int msecs = 0, bool allowRepeat = false) = 0;
    virtual bool sendEvent(QEvent* event) = 0;
    virtual void postEvent(QEvent* event) = 0;

private:
    friend class AbstractApplet;
    // True while the AbstractUi constructor runs: the derived part does not
    // exist yet, so none of the virtual operations may be called.
    bool m_constructing = false;
};

/**
 * The do-nothing UI root an applet has until a real one registers. Made
 * without parent. Reports itself installed, hidden and disabled; sendEvent()
 * leaves the event untouched and returns false, postEvent() deletes the
 * event it was given.
 */
class CORVANE_EXPORT EmptyUi : public AbstractUi
{
    Q_OBJECT

public:
    EmptyUi();
    ~EmptyUi() override;

    void install() override;
    void uninstall() override;
    bool isInstalled() const override;
    bool isVisible() const override;
    bool isEnabled() const override;

public slots:
    void setVisible(bool visible) override;
    void setEnabled(bool enabled) override;
    void update() override;
    void postMessage(const QString& text, int msecs = 0, bool allowRepeat = false) override;
    void postWarning(const QString& text, int msecs = 0, bool allowRepeat = false) override;
    void postError(const QString& text, int msecs = 0, bool allowRepeat = false) override;
    bool sendEvent(QEvent* event) override;
    void postEvent(QEvent* event) override;
};

} // namespace Corvane
