/*
 * Asks about one file path and leaves the answer as an action plus a path for the caller to read.
 * The base class holds the message, the path and the slots that set the action and accept the
 * dialog; the two derived dialogs add their keys in setup() and word the message in activate().
 * Save As runs a save dialog on top and accepts the question only when a different path comes
 * back. Nothing is written, removed or renamed here.
 */
#include "tessary/lib/ui/dialog/filedialog/FilePathDialog.h"

#include "tessary/lib/TessaryApplication.h"
#include "tessary/lib/ui/dialog/filedialog/FileDialog.h"

#include "corvane/lib/applet/system/CorvaneSystemApplet.h"
#include "corvane/lib/applet/system/FileSystemPlaceListModel.h"
#include "corvane/lib/ui/ActionTable.h"
#include "corvane/lib/ui/MessageBoxWidget.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>

namespace Tessary {

namespace {

// The same file, also under another spelling of its path.
bool sameFile(const QString& a, const QString& b)
{
    // Comparing the cleaned text also works for files that do not exist: "/data/./a" and "/data/a"
    // both become "/data/a".
    if (QDir::cleanPath(a) == QDir::cleanPath(b))
        return true;
    // canonicalFilePath() follows symbolic links but is empty for a missing file; without the
    // empty test two different missing files would count as the same one.
    const QString canonical = QFileInfo(a).canonicalFilePath();
    return !canonical.isEmpty() && canonical == QFileInfo(b).canonicalFilePath();
}

// Null when the application is not a TessaryApplication or has no system applet, so callers test
// the result before use.
Corvane::FileSystemPlaceListModel* systemPlaces()
{
    auto* app = qobject_cast<TessaryApplication*>(QCoreApplication::instance());
    Corvane::CorvaneSystemApplet* applet = app ? app->systemApplet() : nullptr;
    return applet ? applet->fileSystemPlaces() : nullptr;
}

} // namespace

FilePathDialog::FilePathDialog(int buttons)
    : FilePathDialog(QString(), buttons)
{
}

FilePathDialog::FilePathDialog(const QString& path, int buttons)
    : Dialog(buttons)
    , m_message(new Corvane::MessageBoxWidget(this))
    , m_filePath(path)
{
    // Words wrap whole; a long path breaks after a '/' (the message box's
    // own wrapping), never inside a name.
    m_message->setTextFlags(Qt::AlignLeft | Qt::AlignVCenter | Qt::TextExpandTabs | Qt::TextWordWrap);
}

FilePathDialog::~FilePathDialog() = default;

Corvane::FileSystemPlaceListModel* FilePathDialog::places() const
{
    return m_places ? m_places : systemPlaces();
}

QString FilePathDialog::placePath() const
{
    Corvane::FileSystemPlaceListModel* model = places();
    return model ? model->placeList().formatRelativePath(m_filePath) : QString();
}

QString FilePathDialog::tessaryFilePath() const
{
    Corvane::FileSystemPlaceListModel* model = systemPlaces();
    return model ? model->placeList().formatRelativePath(m_filePath) : QString();
}

void FilePathDialog::setup()
{
    Dialog::setup();
    setContentsMargins(4, 4, 4, 4);
    m_message->setIconType(QMessageBox::Critical);
    m_message->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::MinimumExpanding);
    auto* grid = new QGridLayout(this);
    grid->addWidget(m_message, 0, 0, 1, 2);
}

void FilePathDialog::activate()
{
    Dialog::activate();
    resize(420, 120);
}

// Like the other plain slots, this stores the action before accept(), so that the value is in
// place when the caller learns that the dialog was accepted.
void FilePathDialog::doNothing()
{
    m_action = NoAction;
    accept();
}

void FilePathDialog::doSave()
{
    m_action = SaveAction;
    accept();
}

void FilePathDialog::doRemove()
{
    m_action = RemoveAction;
    accept();
}

void FilePathDialog::doRename()
{
    m_action = RenameAction;
    accept();
}

void FilePathDialog::doSaveAs()
{
    FileDialog dialog(QFileDialog::AcceptSave, QFileDialog::AnyFile);
    if (Corvane::FileSystemPlaceListModel* model = systemPlaces())
        dialog.setPlaces(model);
    // Without a directory of its own the save dialog starts in the folder of the current path,
    // symbolic links resolved: "/data/job/a.sor" gives "/data/job" when no link is involved.
    dialog.setDirectory(m_directory.isEmpty() ? QFileInfo(QFileInfo(m_filePath).absolutePath()).canonicalFilePath()
                                              : m_directory);
    dialog.setDefaultSuffix(m_defaultSuffix);
    dialog.setNameFilters(m_nameFilters);
    // Cancelling the save dialog closes only that dialog: path and action stay as they were and
    // the question is still open.
    if (dialog.exec() != Accepted)
        return;
    const QString path = dialog.selectedFilePath();
    // The same file under any spelling is no other path to save to, so the question stays open
    // with no action recorded.
    if (path.isEmpty() || sameFile(path, m_filePath)) {
        m_action = NoAction;
        return;
    }
    // Overwrite and Save As both end in SaveAction; only filePath() tells the caller where to
    // write, so it changes before accept().
    m_filePath = path;
    m_action = SaveAction;
    accept();
}

// --- Conflict -------------------------------------------------------------------

FilePathConflictDialog::FilePathConflictDialog()
    : FilePathDialog(Cancel)
{
}

// Starts without standard buttons and gets its keys from setup(); the constructor without a path
// asks for Cancel as well.
FilePathConflictDialog::FilePathConflictDialog(const QString& path)
    : FilePathDialog(path, NoButtons)
{
}

FilePathConflictDialog::~FilePathConflictDialog() = default;

void FilePathConflictDialog::setup()
{
    FilePathDialog::setup();
    actions(0)->add(QStringLiteral("Overwrite"), this, SLOT(doSave()));
    addButton(SaveAs, this, SLOT(doSaveAs()));
}

void FilePathConflictDialog::activate()
{
    FilePathDialog::activate();
    // The text is made on activation and not in the constructor, so a path or places set in
    // between still count.
    const QString path = placePath();
    messageBox()->setText(path.isEmpty()
                              ? QStringLiteral("File already exists.\nAre you sure that you want to overwrite this file?")
                              : path + QStringLiteral("\nAlready exists.  Are you sure that you want to overwrite this file?"));
}

// --- Save failure -------------------------------------------------------------

FileSaveFailureDialog::FileSaveFailureDialog()
    : FilePathDialog(Cancel)
{
}

FileSaveFailureDialog::FileSaveFailureDialog(const QString& path)
    : FilePathDialog(path, NoButtons)
{
}

FileSaveFailureDialog::~FileSaveFailureDialog() = default;

void FileSaveFailureDialog::setup()
{
    FilePathDialog::setup();
    addButton(Yes, this, SLOT(doSaveAs()));
    // "No" goes to cancel() and not to doNothing(), which would accept the dialog.
    addButton(No, this, SLOT(cancel()));
}

void FileSaveFailureDialog::activate()
{
    FilePathDialog::activate();
    // Empty also for a path that lies in none of the places; the message then names no file
    // although filePath() may be set.
    const QString path = placePath();
    messageBox()->setText(path.isEmpty() ? QStringLiteral("Failed to save file")
                                         : QStringLiteral("Failed to save file,\n") + path
                                               + QStringLiteral("\nDo you want to save it using a different name?"));
}

} // namespace Tessary
