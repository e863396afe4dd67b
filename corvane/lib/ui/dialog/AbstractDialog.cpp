/*
 * Shows a dialog by turning a nested event loop inside run(), which exec() and popup() share.
 * accept(), reject(), cancel() and finish(), also reached by key or by closing the window, store
 * the result, emit their signals and leave the loop; run() then takes the dialog off the
 * controller, emits closed() and calls tearDown(). The two sides meet in a Run on the stack, which
 * m_run points to during the run. Receivers of the signals may delete the dialog, so QPointer
 * guards and Run::destroyed decide what may still be touched.
 */
#include "corvane/lib/ui/dialog/AbstractDialog.h"

#include "corvane/lib/core/Log.h"
#include "corvane/lib/ui/ActionTable.h"
#include "corvane/lib/ui/screen/AbstractUiController.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>

namespace Corvane {

// What one run keeps on the stack of exec() or popup(): it outlives the
// dialog when the dialog is deleted inside its own loop.
struct AbstractDialog::Run
{
    QEventLoop loop;
    bool left = false;
    bool destroyed = false;
    int result = AbstractDialog::Rejected;
};

AbstractDialog::AbstractDialog(AbstractUiController* controller)
    : QFrame(nullptr), m_controller(controller)
{
}

AbstractDialog::~AbstractDialog()
{
    // Deleted during its run: the result moves to the Run on the stack, as run() can no longer
    // read the members.
    if (m_run) {
        m_run->result = m_result;
        m_run->destroyed = true;
        m_run->left = true;
        m_run->loop.exit();
        m_run = nullptr;
    }
    if (m_controller)
        m_controller->forgetDialog(this);
    // The tables are given this dialog as parent; deleting them here, ahead of the base class
    // destructors, keeps QObject from deleting them a second time.
    qDeleteAll(m_actions);
    m_actions.clear();
}

bool AbstractDialog::isActive() const
{
    return m_controller && m_controller->topDialog() == this;
}

QString AbstractDialog::title() const
{
    return windowTitle();
}

void AbstractDialog::setTitle(const QString& title)
{
    setWindowTitle(title);
    emit titleChanged(title);
}

QIcon AbstractDialog::icon() const
{
    return windowIcon();
}

void AbstractDialog::setIcon(const QIcon& icon)
{
    setWindowIcon(icon);
    emit iconChanged(icon);
}

QString AbstractDialog::iconText() const
{
    return windowIconText();
}

void AbstractDialog::setIconText(const QString& iconText)
{
    setWindowIconText(iconText);
    emit iconTextChanged(iconText);
}

ActionTable* AbstractDialog::actions(int key)
{
    ActionTable* table = m_actions.value(key);
    if (!table) {
        table = new ActionTable(this);
        m_actions.insert(key, table);
    }
    return table;
}

AbstractUiController* AbstractDialog::controller() const
{
    return m_controller;
}

void AbstractDialog::accept()
{
    end(Accepted, &AbstractDialog::accepted);
}

void AbstractDialog::reject()
{
    end(Rejected, &AbstractDialog::rejected);
}

void AbstractDialog::cancel()
{
    end(Canceled, &AbstractDialog::canceled);
}

void AbstractDialog::end(int result, void (AbstractDialog::*signal)())
{
    // Set before the signal so that receivers can read it. leaveLoop() reads it afresh, so a
    // receiver's setResult() changes what finished() reports.
    m_result = result;
    // A receiver may delete the dialog.
    QPointer<AbstractDialog> self(this);
    emit(this->*signal)();
    if (self)
        leaveLoop();
}

void AbstractDialog::finish(int result)
{
    // The named results go through the virtual slots, so a subclass's override also sees an end
    // that comes by key.
    switch (result) {
    case Canceled:
        cancel();
        return;
    case Accepted:
        accept();
        return;
    case Rejected:
        reject();
        return;
    default:
        m_result = result;
        leaveLoop();
    }
}

void AbstractDialog::leaveLoop()
{
    // The signal's receivers may delete the dialog.
    QPointer<AbstractDialog> self(this);
    emit finished(m_result);
    if (self && m_run) {
        m_run->left = true;
        m_run->loop.exit();
    }
}

int AbstractDialog::exec()
{
    // run() refuses the second call, and m_popup must go on describing the run in progress.
    if (m_run)
        return run();
    m_popup = false;
    return run();
}

int AbstractDialog::popup()
{
    if (m_run)
        return run();
    m_popup = true;
    // Set before the dialog is opened, since Qt ignores a change of modality while a window is
    // visible.
    setWindowModality(Qt::WindowModal);
    return run();
}

int AbstractDialog::run()
{
    if (m_run) {
        CLOG(WARNING, "ui") << "recursive call detected";
        return Rejected;
    }
    const bool deleteOnClose = testAttribute(Qt::WA_DeleteOnClose);
    if (!m_setUp) {
        setup();
        m_setUp = true;
    }

    Run run;
    m_run = &run;
    const QPointer<AbstractDialog> self(this);
    const QPointer<AbstractUiController> controller(m_controller);
    if (controller)
        controller->openDialog(this);
    // If opening deleted the dialog, the destructor has set left and destroyed, so the loop is
    // skipped and the saved result returned.
    if (self)
        emit opened(this);
    // A result given before the loop turns (from opened(), say) ends the run
    // at once: an exit() before exec() would be lost.
    if (!run.left)
        run.loop.exec(QEventLoop::AllEvents);
    if (run.destroyed)
        return run.result;

    m_run = nullptr;
    if (controller) {
        // closeDialog() is told no dialog, so it is used only while this one is on top; another
        // may lie over it.
        if (controller->topDialog() == this)
            controller->closeDialog();
        else
            controller->forgetDialog(this);
    }
    const int result = m_result;
    emit closed(this);
    if (!self)
        return result;
    tearDown();
    // The pointer is tested again because tearDown() may delete the dialog. The deletion is
    // deferred, as callers up the stack may still be using it.
    if (deleteOnClose && self)
        deleteLater();
    return result;
}

bool AbstractDialog::isKeyResult(int result)
{
    return result == Canceled || result == Accepted || result == Rejected;
}


bool AbstractDialog::event(QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Only the three plain results end the run by key; any other value
        // lets the key go on to the frame.
        const bool mapped = key == Qt::Key_Escape || key == Qt::Key_Return;
        const int result = key == Qt::Key_Escape ? m_escapeKeyResult : m_returnKeyResult;
        if (mapped && isKeyResult(result)) {
            event->accept();
            finish(result);
            // finish() may have led to the deletion of the dialog, so none of its members is
            // touched after it.
            return true;
        }
    }
    return QFrame::event(event);
}

void AbstractDialog::closeEvent(QCloseEvent* event)
{
    // Closing the window during a run counts as cancelling, so it ends the loop as well.
    cancel();
    QFrame::closeEvent(event);
}

} // namespace Corvane
