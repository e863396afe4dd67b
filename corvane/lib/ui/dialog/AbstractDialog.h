#pragma once
// Thread: GUI thread only.

#include "corvane/CorvaneExport.h"

#include <QFrame>
#include <QHash>
#include <QIcon>
#include <QPointer>

namespace Corvane {

class AbstractUiController;
class ActionTable;

/**
 * A question put to the user while the caller waits: exec() shows it in
 * place of the screen, popup() over it, and both turn a nested event loop
 * until accept(), reject(), cancel() or finish() ends it, then return the
 * result (1 accepted, 0 canceled, -1 rejected, or what finish() was given).
 *
 * setup() runs once before the first run, tearDown() after every run. The
 * controller puts the dialog on its dialog stack for the run and makes it
 * its child the first time it comes on top. Return and Escape end the run
 * with the results assigned to them (1 and 0 unless changed).
 *
 * A dialog with Qt::WA_DeleteOnClose deletes itself after its run. A dialog
 * deleted while its loop turns ends the loop; its run returns the result it
 * had then and touches nothing of it afterwards.
 */
class CORVANE_EXPORT AbstractDialog : public QFrame
{
    Q_OBJECT
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(QIcon icon READ icon WRITE setIcon NOTIFY iconChanged)
    Q_PROPERTY(QString iconText READ iconText WRITE setIconText NOTIFY iconTextChanged)

public:
    enum Result { Canceled = 0, Rejected = -1, Accepted = 1 };

    explicit AbstractDialog(AbstractUiController* controller);
    ~AbstractDialog() override;

    int result() const { return m_result; }
    void setResult(int result) { m_result = result; }
    bool isAccepted() const { return m_result > 0; }
    bool isCanceled() const { return m_result == 0; }
    bool isRejected() const { return m_result < 0; }
    bool isPopup() const { return m_popup; }
    /// True while the dialog's loop turns.
    bool isRunning() const { return m_run != nullptr; }
    /// The controller's top dialog is this one.
    bool isActive() const;

    void assignReturnKeyResult(int result) { m_returnKeyResult = result; }
    int returnKeyResult() const { return m_returnKeyResult; }
    void assignEscapeKeyResult(int result) { m_escapeKeyResult = result; }
    int escapeKeyResult() const { return m_escapeKeyResult; }

    QString title() const;
    void setTitle(const QString& title);
    QIcon icon() const;
    void setIcon(const QIcon& icon);
    QString iconText() const;
    void setIconText(const QString& iconText);

    /// The table of @p key, made on first use; never null.
    ActionTable* actions(int key);

    virtual AbstractUiController* controller() const;

public slots:
    virtual void accept();
    virtual void reject();
    virtual void cancel();
    /// 0, 1 and -1 as cancel(), accept() and reject(); any other value is
    /// the result and only finished() is emitted.
    void finish(int result);
    int exec();
    int popup();

signals:
    void opened(Corvane::AbstractDialog* dialog);
    void closed(Corvane::AbstractDialog* dialog);
    void accepted();
    void rejected();
    void canceled();
    void finished(int result);
    void titleChanged(const QString& title);
    void iconChanged(const QIcon& icon);
    void iconTextChanged(const QString& iconText);

protected:
    virtual void setup() = 0;
    virtual void tearDown() = 0;
    virtual void activate() = 0;
    virtual void deactivate() = 0;

    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    friend class AbstractUiController;
    struct Run;

    int run();
    void end(int result, void (AbstractDialog::*signal)());
    void leaveLoop();
    static bool isKeyResult(int result);

    QPointer<AbstractUiController> m_controller;
    Run* m_run = nullptr;
    QHash<int, ActionTable*> m_actions;
    int m_result = Rejected;
    bool m_popup = false;
    int m_returnKeyResult = Accepted;
    int m_escapeKeyResult = Canceled;
    bool m_setUp = false;
};

} // namespace Corvane
