/*
 * Builds the two questions asked around discarding or failing to save a trace, and the short form
 * of a path that both show. Each dialog adds its own buttons to a button-less path dialog in
 * setup(). They differ in when the text is made: the close question fixes it in setup(), the
 * failure report makes it anew in activate().
 */
#include "tessary/plugins/otdrapplet/TraceCloseDialogs.h"

#include "tessary/lib/TessaryApplication.h"

#include "corvane/lib/applet/system/CorvaneSystemApplet.h"
#include "corvane/lib/applet/system/FileSystemPlaceListModel.h"
#include "corvane/lib/ui/MessageBoxWidget.h"

#include <QCoreApplication>
#include <QDir>

namespace Tessary {

QString shownTraceFilePath(const QString& path)
{
    auto* application = qobject_cast<TessaryApplication*>(QCoreApplication::instance());
    // Each step may be missing, and null is carried along to the end: without an application,
    // system applet or place list the relative path stays empty and the native full path is
    // returned.
    Corvane::CorvaneSystemApplet* system = application ? application->systemApplet() : nullptr;
    Corvane::FileSystemPlaceListModel* places = system ? system->fileSystemPlaces() : nullptr;
    const QString relative = places ? places->placeList().formatRelativePath(path) : QString();
    // Outside every place the whole path is the only name the file has.
    return relative.isEmpty() ? QDir::toNativeSeparators(path) : relative;
}

namespace {

QString shownPath(const FilePathDialog& dialog)
{
    return shownTraceFilePath(dialog.filePath());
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
    // An empty path means the trace has no file yet. There is nowhere to save it directly, so
    // "Save" is left out and the text names no path.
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
    // Only the buttons are made here; the path and reason may still change before a showing.
    FilePathDialog::setup();
    addButton(SaveAs, this, SLOT(doSaveAs()));
    addButton(Discard, this, SLOT(accept()));
    addButton(Cancel, this, SLOT(cancel()));
}

void TraceSaveFailureDialog::activate()
{
    // Written before the base class activates the dialog. A reason gets its own line with the
    // first letter raised, "disk full" becoming "Disk full"; an empty one adds no line.
    messageBox()->setText(QStringLiteral("Failed to save:\n") + shownPath(*this)
                          + (m_reason.isEmpty() ? QString()
                                                : QStringLiteral("\n") + m_reason.left(1).toUpper() + m_reason.mid(1)));
    FilePathDialog::activate();
}

} // namespace Tessary
