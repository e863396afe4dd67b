/*
 * Builds a dialog's soft keys from button flags and passes title, menu-bar, hard-key and message
 * requests on to the UI controller. Action table 0 holds the soft keys and table 1 the hard keys,
 * with the key number as row. Title and menu-bar display wishes are stored in the dialog and reach
 * the shared bars at once only while it is active. Menu tables are counted as they are pushed, so
 * that the dialog pops no more than it added.
 */
#include "tessary/lib/ui/Dialog.h"

#include "tessary/lib/TessaryApplication.h"
#include "tessary/lib/ui/HardKeyController.h"

#include "corvane/lib/core/navigator/Navigator.h"
#include "corvane/lib/core/navigator/NavigatorFactory.h"
#include "corvane/lib/ui/ActionTable.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QStyle>

namespace Tessary {

namespace {

// Null when the running application is not a TessaryApplication; the dialog then has no
// controller, which the message methods and navigator() allow for.
UiController* applicationController()
{
    auto* app = qobject_cast<TessaryApplication*>(QCoreApplication::instance());
    return app ? app->controller() : nullptr;
}

// Accept and Okay have no case of their own and take the default OK icon.
QStyle::StandardPixmap standardIcon(Dialog::DialogButton button)
{
    switch (button) {
    case Dialog::Yes:
        return QStyle::SP_DialogYesButton;
    case Dialog::Apply:
        return QStyle::SP_DialogApplyButton;
    case Dialog::Open:
        return QStyle::SP_DialogOpenButton;
    case Dialog::Save:
    case Dialog::SaveAs:
        return QStyle::SP_DialogSaveButton;
    case Dialog::No:
        return QStyle::SP_DialogNoButton;
    case Dialog::Close:
        return QStyle::SP_DialogCloseButton;
    case Dialog::Discard:
        return QStyle::SP_DialogDiscardButton;
    case Dialog::Cancel:
        return QStyle::SP_DialogCancelButton;
    default:
        return QStyle::SP_DialogOkButton;
    }
}

// The order is the priority: the constructor takes the first flag it finds and ignores the rest of
// the group, so Accept combined with Save gives just an Accept key.
const Dialog::DialogButton acceptGroup[] = {Dialog::Accept, Dialog::Okay, Dialog::Yes, Dialog::Apply,
                                            Dialog::Open, Dialog::Save, Dialog::SaveAs};
const Dialog::DialogButton rejectGroup[] = {Dialog::No, Dialog::Close, Dialog::Discard};

} // namespace

// Each key is prepended, so the groups are handled in reverse of their final order. YesNoCancel
// (0x10104) puts in Cancel, then No above it, then Yes on top, which reads Yes, No, Cancel.
Dialog::Dialog(int buttons)
    : AbstractDialog(applicationController()), m_buttons(buttons)
{
    Corvane::ActionTable* table = actions(0);
    if (table->columnCount() == 0)
        table->appendColumn();
    if (buttons & Cancel) {
        m_cancelAction = createButton(Cancel);
        table->prepend(0, m_cancelAction, this, SLOT(cancel()));
    }
    for (DialogButton button : rejectGroup) {
        if (buttons & button) {
            m_rejectAction = createButton(button);
            table->prepend(0, m_rejectAction, this, SLOT(reject()));
            break;
        }
    }
    for (DialogButton button : acceptGroup) {
        if (buttons & button) {
            m_acceptAction = createButton(button);
            table->prepend(0, m_acceptAction, this, SLOT(accept()));
            break;
        }
    }
}

Dialog::~Dialog() = default;

// The cast relies on the base class holding the UiController that the constructor handed to it.
UiController* Dialog::controller() const
{
    return static_cast<UiController*>(AbstractDialog::controller());
}

QString Dialog::buttonText(DialogButton button)
{
    switch (button) {
    case Accept:
        return QStringLiteral("Accept");
    case Okay:
        return QStringLiteral("Okay");
    case Yes:
        return QStringLiteral("Yes");
    case Apply:
        return QStringLiteral("Apply");
    case Open:
        return QStringLiteral("Open");
    case Save:
        return QStringLiteral("Save");
    case SaveAs:
        return QStringLiteral("Save As");
    case No:
        return QStringLiteral("No");
    case Close:
        return QStringLiteral("Close");
    case Discard:
        return QStringLiteral("Discard");
    case Cancel:
        return QStringLiteral("Cancel");
    default:
        return QString();
    }
}

// An empty label marks a value that is not exactly one flag, such as NoButtons or a combination,
// and yields no action. The dialog is the action's parent and deletes it with itself.
QAction* Dialog::createButton(DialogButton button)
{
    const QString text = buttonText(button);
    if (text.isEmpty())
        return nullptr;
    return new QAction(QApplication::style()->standardIcon(standardIcon(button)), text, this);
}

QAction* Dialog::action(DialogButton button) const
{
    if (button == NoButtons || !(m_buttons & button))
        return nullptr;
    // The masks cover whole groups: 0x7f is Accept to SaveAs (1 to 64), 0x700 is No, Close and
    // Discard (256 + 512 + 1024). When several flags of one group were requested, each of them
    // returns the one action made for that group.
    if (button & 0x7f)
        return m_acceptAction;
    if (button & 0x700)
        return m_rejectAction;
    if (button == Cancel)
        return m_cancelAction;
    return nullptr;
}

// Leaves m_buttons alone, so action() does not find a key added here. Without both receiver and
// member the action is appended unconnected, and the caller connects it.
QAction* Dialog::addButton(DialogButton button, QObject* receiver, const char* member)
{
    QAction* action = createButton(button);
    if (!action)
        return nullptr;
    Corvane::ActionTable* table = actions(0);
    if (table->columnCount() == 0)
        table->appendColumn();
    if (receiver && member)
        return table->append(0, action, receiver, member);
    return table->append(0, action);
}

QAction* Dialog::insertButton(int row, int column, DialogButton button, QObject* receiver, const char* member)
{
    Corvane::ActionTable* table = actions(0);
    // Both checks come before the action is created, so a refused position leaves no unused action
    // behind on the dialog.
    if (buttonText(button).isEmpty() || !table->canInsertAtIndex(row, column))
        return nullptr;
    QAction* action = createButton(button);
    if (receiver && member)
        return table->insert(row, column, action, receiver, member);
    return table->insert(row, column, action);
}

void Dialog::setHardKey(int key, QAction* action)
{
    if (key < 0)
        return;
    Corvane::ActionTable* table = actions(1);
    // Keys may be set in any order, so the table is grown to the key's row before that cell is
    // replaced.
    table->grow(key, 0);
    table->replace(key, 0, action);
}

// Wraps the slot in an action owned by the dialog, connected to triggered().
void Dialog::setHardKey(int key, QObject* receiver, const char* member)
{
    auto* action = new QAction(this);
    connect(action, SIGNAL(triggered()), receiver, member);
    setHardKey(key, action);
}

void Dialog::clearHardKey(int key)
{
    setHardKey(key, static_cast<QAction*>(nullptr));
}

void Dialog::setTitleVisible(bool visible)
{
    // The wish is kept even while inactive; touching the bar then would change it under another
    // dialog.
    m_titleVisible = visible;
    if (isActive() && controller()->titleBar())
        controller()->titleBar()->setVisible(visible);
}

// Can be false although the title is wanted, for instance while the dialog is hidden;
// wantsTitleVisible() gives the bare wish.
bool Dialog::isTitleVisible() const
{
    return m_titleVisible && isVisible() && controller() && controller()->titleBar()
        && controller()->titleBar()->isVisible();
}

void Dialog::setMenuBarDisplayMode(Corvane::MenuBar::DisplayMode mode)
{
    m_menuBarDisplayMode = mode;
    if (isActive() && controller()->menuBar())
        controller()->menuBar()->setDisplayMode(mode);
}

void Dialog::pushMenuItems(Corvane::ActionTable* table)
{
    if (!isActive() || !controller()->menuBar())
        return;
    controller()->menuBar()->pushItems(table);
    // Counted only after a real push; a call made while inactive or without a menu bar leaves the
    // count unchanged.
    ++m_pushedTables;
}

void Dialog::pushMenuItems(int key)
{
    pushMenuItems(actions(key));
}

void Dialog::popMenuItems()
{
    // After two pushes a third pop does nothing, so tables that others put on the menu bar stay
    // there.
    if (!isActive() || !controller()->menuBar() || m_pushedTables <= 0)
        return;
    --m_pushedTables;
    controller()->menuBar()->popItems();
}

Corvane::Navigator* Dialog::navigator()
{
    // Without a controller or factory this returns null and stores nothing, so a later call tries
    // again.
    if (!m_navigator && controller() && controller()->navigatorFactory())
        m_navigator = controller()->navigatorFactory()->create(nullptr, this);
    return m_navigator;
}

// Without a controller the message is silently dropped; the three variants below behave the same
// way.
void Dialog::post(const QString& message, int category, int msecs, bool allowRepeat) const
{
    if (controller())
        controller()->post(message, category, msecs, allowRepeat);
}

void Dialog::postMessage(const QString& message, int msecs, bool allowRepeat) const
{
    if (controller())
        controller()->postMessage(message, msecs, allowRepeat);
}

void Dialog::postWarning(const QString& message, int msecs, bool allowRepeat) const
{
    if (controller())
        controller()->postWarning(message, msecs, allowRepeat);
}

void Dialog::postError(const QString& message, int msecs, bool allowRepeat) const
{
    if (controller())
        controller()->postError(message, msecs, allowRepeat);
}

// Empty defaults, so a subclass overrides just the steps it needs.
void Dialog::setup() {}
void Dialog::tearDown() {}
void Dialog::activate() {}
void Dialog::deactivate() {}

} // namespace Tessary
