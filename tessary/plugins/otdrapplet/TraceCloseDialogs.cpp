#include "tessary/plugins/otdrapplet/TraceCloseDialogs.h"

#include "corvane/lib/ui/MessageBoxWidget.h"

#include <QDir>

namespace Tessary {

namespace {

// The path relative to its storage place; the path itself when no place of
// the system applet holds it, so the question still names the file.
QString shownPath(const FilePathDialog& dialog)
{
    const QString path = dialog.tessaryFilePath();
    return path.isEmpty() ? QDir::toNativeSeparators(dialog.filePath()) : path;
}

} // namespace

// --- Confirm close -------------------------------------------------------------

TraceConfirmCloseDialog::TraceConfirmCloseDialog()
    : FilePathDialog(NoButtons)
{
}

TraceConfirmCloseDialog::TraceConfirmCloseDialog(const QString& path)
    : FilePathDialog(path, NoButtons)
{
}

TraceConfirmCloseDialog::~TraceConfirmCloseDialog() = default;

void TraceConfirmCloseDialog::setup()
{
    FilePathDialog::setup();
    if (filePath().isEmpty()) {
        messageBox()->setText(QStringLiteral("Do you want to save this trace?"));
    } else {
        messageBox()->setText(shownPath(*this)
                              + QStringLiteral("\nHas been modified.\nWhat do you want to do with the changes?"));
        addButton(Save, this, SLOT(doSave()));
    }
    addButton(SaveAs, this, SLOT(doSaveAs()));
    addButton(Discard, this, SLOT(doNothing()));
    addButton(Cancel, this, SLOT(cancel()));
}

// --- Save failure ----------------------------------------------------------------

TraceSaveFailureDialog::TraceSaveFailureDialog()
    : FilePathDialog(NoButtons)
{
}

TraceSaveFailureDialog::TraceSaveFailureDialog(const QString& path)
    : FilePathDialog(path, NoButtons)
{
}

TraceSaveFailureDialog::~TraceSaveFailureDialog() = default;

void TraceSaveFailureDialog::setup()
{
    FilePathDialog::setup();
    addButton(SaveAs, this, SLOT(doSaveAs()));
    addButton(Discard, this, SLOT(accept()));
    addButton(Cancel, this, SLOT(cancel()));
}

void TraceSaveFailureDialog::activate()
{
    messageBox()->setText(QStringLiteral("Failed to save:\n") + shownPath(*this)
                          + (m_reason.isEmpty() ? QString()
                                                : QStringLiteral("\n") + m_reason.left(1).toUpper() + m_reason.mid(1)));
    FilePathDialog::activate();
}

} // namespace Tessary
