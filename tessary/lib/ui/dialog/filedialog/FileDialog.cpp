/*
 * Runs a full-screen browser in which the user picks entries to open, or picks or types the name
 * of a file to save. Constructors with a file widget go through initialize(), which gives the
 * widget a model, a mode, places and a start folder; setup() then adds the soft keys and connects
 * the widget's signals, so the widget has to be in place before it. From then on moves and
 * selection changes end in refreshFromCurrent() or refreshFromSelection(), which decide whether
 * the accept key is enabled. accept() settles the save path, asking for a name when no file is
 * picked. deactivate() records the folder in the shared initializer, where chooseStart() of a
 * later dialog finds it, and tearDown() gives a borrowed model its old state back.
 */
#include "tessary/lib/ui/dialog/filedialog/FileDialog.h"

#include "tessary/lib/TessaryApplication.h"
#include "tessary/lib/ui/dialog/KeyboardDialog.h"
#include "tessary/lib/ui/dialog/MessageBox.h"
#include "tessary/lib/ui/dialog/filedialog/FileSystemModel.h"
#include "tessary/lib/ui/dialog/filedialog/FileWidget.h"
#include "tessary/lib/ui/editor/KeyboardEditor.h"
#include "tessary/lib/ui/widget/LineEdit.h"

#include "corvane/lib/applet/system/CorvaneSystemApplet.h"
#include "corvane/lib/applet/system/FileDialogInitializer.h"
#include "corvane/lib/applet/system/FileSystemPlaceListModel.h"
#include "corvane/lib/core/FileNameCodec.h"
#include "corvane/lib/core/Log.h"
#include "corvane/lib/core/MountTable.h"
#include "corvane/lib/core/SystemPath.h"
#include "corvane/lib/core/navigator/Navigator.h"
#include "corvane/lib/ui/ActionTable.h"

#include <QAction>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QStyle>
#include <QVBoxLayout>

namespace Tessary {

namespace {

// Null when the application object is not a TessaryApplication, so callers test the result and go
// without places or a storage folder.
Corvane::CorvaneSystemApplet* systemApplet()
{
    auto* app = qobject_cast<TessaryApplication*>(QCoreApplication::instance());
    return app ? app->systemApplet() : nullptr;
}

// An unusable place matches nothing, not even another unusable one with the same URL;
// chooseStart() relies on this to tell whether a place was really reached.
bool samePlace(const Corvane::FileSystemPlace& a, const Corvane::FileSystemPlace& b)
{
    return a.isUsable() && b.isUsable() && a.url() == b.url();
}

} // namespace

// --- Model state ------------------------------------------------------------

FileDialog::FileSystemModelStateSaver::FileSystemModelStateSaver(QFileSystemModel* model)
    : m_model(model)
{
    if (!model)
        return;
    m_filter = model->filter();
    m_nameFilters = model->nameFilters();
    // The project's own model keeps a second list of name filters beside Qt's, so both are saved
    // and both are put back.
    if (auto* own = qobject_cast<FileSystemModel*>(model))
        m_entryNameFilters = own->entryNameFilters();
    m_nameFilterDisables = model->nameFilterDisables();
    m_rootPath = model->rootPath();
}

void FileDialog::FileSystemModelStateSaver::restore() const
{
    // A saver without a model restores nothing. That is the state of a dialog that browses with a
    // model it made itself, so tearDown() can call this unconditionally.
    if (!m_model)
        return;
    m_model->setFilter(m_filter);
    m_model->setNameFilters(m_nameFilters);
    if (auto* own = qobject_cast<FileSystemModel*>(m_model.data()))
        own->setEntryNameFilters(m_entryNameFilters);
    m_model->setNameFilterDisables(m_nameFilterDisables);
    m_model->setRootPath(m_rootPath);
}

// --- Construction -------------------------------------------------------------

static int buttonsFor(QFileDialog::AcceptMode mode)
{
    // A free function because the constructors need the button set for the base class, before any
    // member of the dialog exists.
    return mode == QFileDialog::AcceptSave ? Dialog::SaveCancel : Dialog::OpenCancel;
}

// Makes no file widget. setFileWidget() supplies one later; until then the methods that use the
// widget test for null and do nothing or return a default.
FileDialog::FileDialog()
    : Dialog(Dialog::OpenCancel)
{
}

FileDialog::FileDialog(Corvane::FileDialogInitializer* initializer, QFileDialog::AcceptMode acceptMode,
                       QFileDialog::FileMode fileMode)
    : Dialog(buttonsFor(acceptMode))
    , m_fileWidget(new FileWidget(this))
    , m_acceptMode(acceptMode)
    , m_initializer(initializer)
{
    initialize(fileMode);
}

FileDialog::FileDialog(const Corvane::FileSystemPlace& place, QFileDialog::AcceptMode acceptMode,
                       QFileDialog::FileMode fileMode)
    : Dialog(buttonsFor(acceptMode))
    , m_fileWidget(new FileWidget(this))
    , m_acceptMode(acceptMode)
{
    initialize(fileMode);
    // Comes after initialize(), which has given the widget its model and offered it the list of
    // places.
    setCurrentPlace(place);
}

FileDialog::FileDialog(const QString& directory, QFileDialog::AcceptMode acceptMode, QFileDialog::FileMode fileMode)
    : Dialog(buttonsFor(acceptMode))
    , m_fileWidget(new FileWidget(this))
    , m_acceptMode(acceptMode)
{
    initialize(fileMode);
    setDirectory(directory);
}

FileDialog::FileDialog(QFileDialog::AcceptMode acceptMode, QFileDialog::FileMode fileMode)
    : Dialog(buttonsFor(acceptMode))
    , m_fileWidget(new FileWidget(this))
    , m_acceptMode(acceptMode)
{
    initialize(fileMode);
    // Starts in the internal storage when the system applet names one; otherwise the browser stays
    // where initialize() left it.
    if (Corvane::CorvaneSystemApplet* applet = systemApplet()) {
        const QString storage = applet->internalStoragePath();
        if (!storage.isEmpty())
            setDirectory(Corvane::systemPath(storage));
    }
}

FileDialog::~FileDialog() = default;

// Common part of the constructors that make their own widget. It reads m_acceptMode and
// m_initializer, so both have to be set before the call.
void FileDialog::initialize(QFileDialog::FileMode fileMode)
{
    auto* model = new FileSystemModel(this);
    // With this off, Qt's model hides the names its filters reject instead of showing them
    // disabled.
    model->setNameFilterDisables(false);
    m_fileWidget->setFileSystem(model);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_fileWidget, 0);
    // The file mode goes first: setAcceptMode() then adjusts what the widget holds, and hides the
    // name field when the dialog opens files.
    setFileMode(fileMode);
    setAcceptMode(m_acceptMode);
    // Named for what it does until its user names it otherwise, and the
    // name is shown: it takes the whole screen.
    setTitle(m_acceptMode == QFileDialog::AcceptSave ? QStringLiteral("Save As") : QStringLiteral("Open"));
    setTitleVisible(true);
    // The places are set before the start is chosen, because chooseStart() may have to fall back
    // on one of them.
    if (m_initializer) {
        setPlaces(m_initializer->places);
        chooseStart();
    }
    // Reached with no list yet when there is no initializer, or when the one given did not provide
    // a list the widget took.
    if (!m_fileWidget->placeModel())
        usePlacesOfSystemApplet();
}

void FileDialog::usePlacesOfSystemApplet()
{
    if (Corvane::CorvaneSystemApplet* applet = systemApplet())
        setPlaces(applet->fileSystemPlaces());
}

// Tries the last folder, the default folder, the last place and the default place, in that order,
// and stops at the first one the browser really shows. The default place is the last resort, so
// its outcome is not checked. Needs an initializer: callers test m_initializer first.
void FileDialog::chooseStart()
{
    // A folder counts as reached when it became the current entry: that is
    // the folder the dialog records on leaving.
    auto reach = [this](const QString& path) {
        // A folder that has gone since it was recorded, for example on a removed medium, is
        // skipped without moving the browser.
        if (path.isEmpty() || !QFileInfo(path).isDir() || !fileSystem())
            return false;
        setDirectory(path);
        // The browser may not follow the request, so its current entry is compared with the wanted
        // path. Cleaning lets a recorded "/data/docs/" match the model's "/data/docs".
        return fileSystem()->filePath(m_fileWidget->currentIndex()) == QDir::cleanPath(path);
    };
    if (reach(m_initializer->lastDirectory) || reach(m_initializer->defaultDirectory))
        return;
    if (m_initializer->lastPlace.isUsable()) {
        setCurrentPlace(m_initializer->lastPlace);
        if (samePlace(currentPlace(), m_initializer->lastPlace))
            return;
    }
    if (m_initializer->defaultPlace.isUsable())
        setCurrentPlace(m_initializer->defaultPlace);
}

// Swaps the browser widget. The old one is only taken out of the layout, not deleted here, and its
// model gets its saved state back first. Null is allowed and leaves the dialog without a browser.
void FileDialog::setFileWidget(FileWidget* widget)
{
    if (widget == m_fileWidget)
        return;
    m_modelState.restore();
    // Emptied so that tearDown() does not restore the former widget's model a second time, over
    // changes made to it since.
    m_modelState = FileSystemModelStateSaver();
    auto* box = qobject_cast<QVBoxLayout*>(layout());
    if (!box)
        box = new QVBoxLayout(this);
    if (m_fileWidget)
        box->removeWidget(m_fileWidget);
    m_fileWidget = widget;
    if (!widget)
        return;
    // A model that came with the widget is borrowed, so its state is saved before the next
    // statements change it. A model made here belongs to this dialog and needs no saving.
    if (widget->fileSystem())
        m_modelState = FileSystemModelStateSaver(widget->fileSystem());
    else
        widget->setFileSystem(new FileSystemModel(this));
    widget->fileSystem()->setNameFilterDisables(false);
    box->addWidget(widget, 0);
    // The new widget keeps its own file mode, except where it does not fit the accept mode: a
    // Directory widget in a save dialog becomes AnyFile.
    setAcceptMode(m_acceptMode);
    if (m_initializer) {
        // A list of places the widget already has wins over the initializer's.
        if (!widget->placeModel())
            setPlaces(m_initializer->places);
        chooseStart();
    }
    if (!widget->placeModel())
        usePlacesOfSystemApplet();
    widget->setVisible(true);
}

QFileSystemModel* FileDialog::fileSystem() const
{
    return m_fileWidget ? m_fileWidget->fileSystem() : nullptr;
}

// --- Modes --------------------------------------------------------------------

QFileDialog::FileMode FileDialog::fileMode() const
{
    // The widget holds the mode; the dialog has no copy. The value read back can differ from the
    // one set, because setFileMode() translates it.
    return m_fileWidget ? m_fileWidget->fileMode() : QFileDialog::AnyFile;
}

// Translates the wanted mode for the current accept mode. Saving turns Directory into AnyFile and
// ExistingFiles into ExistingFile; opening turns AnyFile into ExistingFile. When both modes
// change, set the accept mode first: AnyFile asked for while opening is stored as ExistingFile,
// and a later switch to saving leaves it so.
void FileDialog::setFileMode(QFileDialog::FileMode mode)
{
    if (!m_fileWidget)
        return;
    const bool save = m_acceptMode == QFileDialog::AcceptSave;
    switch (mode) {
    case QFileDialog::AnyFile:
        m_fileWidget->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        break;
    case QFileDialog::ExistingFile:
        m_fileWidget->setFileMode(QFileDialog::ExistingFile);
        break;
    case QFileDialog::Directory:
        m_fileWidget->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::Directory);
        break;
    case QFileDialog::ExistingFiles:
        m_fileWidget->setFileMode(save ? QFileDialog::ExistingFile : QFileDialog::ExistingFiles);
        break;
    default:
        break;
    }
}

// Keeps the widget's file mode possible for the new accept mode, by the same translation as
// setFileMode(), and renames the accept key.
void FileDialog::setAcceptMode(QFileDialog::AcceptMode mode)
{
    m_acceptMode = mode;
    if (m_fileWidget) {
        if (mode == QFileDialog::AcceptSave) {
            if (m_fileWidget->fileMode() == QFileDialog::ExistingFiles)
                m_fileWidget->setFileMode(QFileDialog::ExistingFile);
            else if (m_fileWidget->fileMode() == QFileDialog::Directory)
                m_fileWidget->setFileMode(QFileDialog::AnyFile);
        } else {
            if (m_fileWidget->fileMode() == QFileDialog::AnyFile)
                m_fileWidget->setFileMode(QFileDialog::ExistingFile);
            m_fileWidget->nameEdit()->hide();
        }
    }
    updateAcceptAction();
}

// --- Pass-through ---------------------------------------------------------------

Corvane::FileSystemPlaceListModel* FileDialog::placeModel() const
{
    return m_fileWidget ? m_fileWidget->placeModel() : nullptr;
}

void FileDialog::setPlaces(Corvane::FileSystemPlaceListModel* places)
{
    if (m_fileWidget)
        m_fileWidget->setPlaceModel(places);
}

Corvane::FileSystemPlace FileDialog::currentPlace() const
{
    return m_fileWidget ? m_fileWidget->currentPlace() : Corvane::FileSystemPlace();
}

void FileDialog::setCurrentPlace(const Corvane::FileSystemPlace& place)
{
    if (m_fileWidget)
        m_fileWidget->setCurrentPlace(place);
}

void FileDialog::setCurrentPlace(const QUrl& url)
{
    if (m_fileWidget)
        m_fileWidget->setCurrentPlace(url);
}

void FileDialog::setCurrentPlace(const QString& name)
{
    if (m_fileWidget)
        m_fileWidget->setCurrentPlace(name);
}

void FileDialog::setCurrentPlace(int row)
{
    if (m_fileWidget)
        m_fileWidget->setCurrentPlace(row);
}

void FileDialog::setDirectory(const QModelIndex& index)
{
    if (m_fileWidget)
        m_fileWidget->setDirectoryIndex(index);
}

void FileDialog::setDirectory(const QString& path)
{
    if (m_fileWidget)
        m_fileWidget->setDirectoryPath(path);
}

void FileDialog::setDirectory(const QDir& directory)
{
    // A relative directory is resolved here against the working directory, so the widget gets an
    // absolute path.
    setDirectory(directory.absolutePath());
}

QString FileDialog::directoryPath() const
{
    return m_fileWidget ? m_fileWidget->directoryPath() : QString();
}

QDir FileDialog::directory() const
{
    // Without a widget the path is empty, which QDir takes as the working directory.
    return QDir(directoryPath());
}

void FileDialog::setFilter(QDir::Filters filters)
{
    if (m_fileWidget)
        m_fileWidget->setFilter(filters);
}

QDir::Filters FileDialog::filter() const
{
    // All bits set is the value of QDir::NoFilter.
    return m_fileWidget ? m_fileWidget->filter() : QDir::Filters(~0);
}

void FileDialog::setNameFilters(const QStringList& filters)
{
    QFileSystemModel* model = fileSystem();
    // The browsers' model filters names itself: Qt's filter would leave out
    // every name that is not UTF-8.
    if (auto* own = qobject_cast<FileSystemModel*>(model))
        own->setEntryNameFilters(filters);
    else if (model)
        model->setNameFilters(filters);
}

QStringList FileDialog::nameFilters() const
{
    QFileSystemModel* model = fileSystem();
    // Reads the list setNameFilters() wrote for this kind of model. saveName() depends on it to
    // recognise a suffix the user typed.
    if (auto* own = qobject_cast<FileSystemModel*>(model))
        return own->entryNameFilters();
    return model ? model->nameFilters() : QStringList();
}

void FileDialog::setResolveSymlinks(bool resolve)
{
    if (QFileSystemModel* model = fileSystem())
        model->setResolveSymlinks(resolve);
}

bool FileDialog::resolveSymlinks() const
{
    QFileSystemModel* model = fileSystem();
    return model && model->resolveSymlinks();
}

void FileDialog::setDefaultSuffix(const QString& suffix)
{
    if (m_fileWidget)
        m_fileWidget->setDefaultSuffix(suffix);
}

QString FileDialog::defaultSuffix() const
{
    return m_fileWidget ? m_fileWidget->defaultSuffix() : QString();
}

QString FileDialog::selectedFilePath() const
{
    // Set only when accept() had to build the path itself because the browser left the chosen
    // folder; it then takes precedence over what the widget shows.
    if (!m_savePath.isEmpty())
        return m_savePath;
    return m_fileWidget ? m_fileWidget->selectedPath() : QString();
}

QStringList FileDialog::selectedFilePaths() const
{
    return m_fileWidget ? m_fileWidget->selectedPaths() : QStringList();
}

QString FileDialog::selectedFileName() const
{
    return m_fileWidget ? m_fileWidget->selectedName() : QString();
}

QStringList FileDialog::selectedFileNames() const
{
    return m_fileWidget ? m_fileWidget->selectedNames() : QStringList();
}

// In the single-entry modes the entry replaces the selection; in ExistingFiles it is added to it.
// An invalid index is ignored.
void FileDialog::selectFile(const QModelIndex& index)
{
    if (!m_fileWidget || !index.isValid() || !m_fileWidget->selectionModel())
        return;
    const QFileDialog::FileMode mode = fileMode();
    const bool single =
        mode == QFileDialog::AnyFile || mode == QFileDialog::ExistingFile || mode == QFileDialog::Directory;
    if (single)
        m_fileWidget->setCurrentIndex(index);
    // A single-entry dialog keeps one entry selected.
    m_fileWidget->selectionModel()->setCurrentIndex(
        index, single ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::Select);
}

void FileDialog::selectFile(const QString& path)
{
    // The model returns an invalid index for a path it cannot find, and the overload above then
    // leaves the selection alone.
    if (QFileSystemModel* model = fileSystem())
        selectFile(model->index(path, 0));
}

void FileDialog::createFolder()
{
    if (m_fileWidget)
        m_fileWidget->createFolder();
}

void FileDialog::rename()
{
    if (m_fileWidget)
        m_fileWidget->renameCurrent();
}

void FileDialog::remove()
{
    if (m_fileWidget)
        m_fileWidget->removeEntries(m_fileWidget->entriesToRemove(), QString());
}

// --- Soft keys ------------------------------------------------------------------

void FileDialog::updateAcceptAction()
{
    // The accept mode can be set before the soft key exists, so setup() calls this once more when
    // the keys are made.
    if (QAction* action = acceptAction())
        action->setText(m_acceptMode == QFileDialog::AcceptSave ? buttonText(Save) : buttonText(Open));
}

void FileDialog::refreshFromCurrent()
{
    if (!m_fileWidget)
        return;
    // Rename and Delete need a current entry and a browser that can go up; otherwise both keys are
    // disabled.
    const bool onEntry = m_fileWidget->currentIndex().isValid() && m_fileWidget->canGoUp();
    if (m_deleteAction)
        m_deleteAction->setEnabled(onEntry);
    if (m_renameAction)
        m_renameAction->setEnabled(onEntry);
    QAction* action = acceptAction();
    if (!action)
        return;
    const QModelIndex selected = m_fileWidget->selectedIndex();
    const bool folder = selected.isValid() && fileSystem() && fileSystem()->isDir(selected);
    switch (fileMode()) {
    case QFileDialog::AnyFile:
        // A save may be accepted on a folder, because accept() then asks for a name to put into
        // it. For opening, a folder is no answer.
        action->setEnabled(selected.isValid() && (m_acceptMode == QFileDialog::AcceptSave || !folder));
        break;
    case QFileDialog::ExistingFile:
        action->setEnabled(selected.isValid() && !folder);
        break;
    case QFileDialog::Directory:
        action->setEnabled(folder);
        break;
    default:
        // ExistingFiles ends here: the current entry says nothing about the selection, which
        // refreshFromSelection() judges.
        action->setEnabled(false);
        break;
    }
}

void FileDialog::refreshFromSelection()
{
    if (!m_fileWidget)
        return;
    QAction* action = acceptAction();
    if (fileMode() != QFileDialog::ExistingFiles) {
        // A selection changed without a move of the current entry (Return
        // on it) decides the accept key as a move does.
        refreshFromCurrent();
        return;
    }
    // With several files allowed, one selected entry is enough, wherever the current entry is.
    if (action)
        action->setEnabled(m_fileWidget->selectionModel() && m_fileWidget->selectionModel()->hasSelection());
}

void FileDialog::handleFileNameChanged(const QString& /*text*/)
{
    // The text itself is not looked at: the accept key follows what the widget reports as selected
    // after the change.
    refreshFromCurrent();
}

void FileDialog::selectionChanged(const QItemSelection& /*selected*/, const QItemSelection& /*deselected*/)
{
    refreshFromSelection();
}

void FileDialog::currentChanged(const QModelIndex& /*current*/, const QModelIndex& /*previous*/)
{
    refreshFromCurrent();
}

// Activating an entry acts as the accept key, and only while that key is enabled. With
// ExistingFiles it never closes the dialog, since the user may still be collecting entries.
void FileDialog::itemActivated(const QModelIndex& /*index*/)
{
    const QFileDialog::FileMode mode = fileMode();
    if (mode == QFileDialog::ExistingFiles || !acceptAction() || !acceptAction()->isEnabled())
        return;
    accept();
}

// --- Dialog hooks -----------------------------------------------------------------

void FileDialog::setup()
{
    // The base class goes first; the keys below are then appended to the dialog's action table.
    Dialog::setup();
    Corvane::ActionTable* table = actions(0);
    m_newFolderAction = table->append(0, QStringLiteral("New Folder"),
                                      style()->standardIcon(QStyle::SP_FileDialogNewFolder), this,
                                      SLOT(createFolder()));
    m_renameAction = table->append(0, QStringLiteral("Rename"), QIcon::fromTheme(QStringLiteral("edit-rename")), this,
                                   SLOT(rename()));
    m_deleteAction = table->append(0, QStringLiteral("Delete"), QIcon::fromTheme(QStringLiteral("edit-delete")), this,
                                   SLOT(remove()));
    if (m_fileWidget) {
        Corvane::Navigator* nav = navigator();
        if (nav) {
            nav->setRootWidget(m_fileWidget);
            nav->setWheelDirection(Corvane::Navigator::Vertical);
            nav->setEdgeBehavior(Corvane::Navigator::TopEdge, Corvane::Navigator::Stay);
            nav->setEdgeBehavior(Corvane::Navigator::BottomEdge, Corvane::Navigator::Stay);
            nav->assignFinder(Corvane::Navigator::Down, Corvane::Navigator::ExpandingParallelFinderIndex);
        }
        m_fileWidget->configureNavigator(nav);
        connect(m_fileWidget->nameEdit(), SIGNAL(textChanged(QString)), this, SLOT(handleFileNameChanged(QString)));
        // Connected before the start entry is selected below, so that this first selection already
        // updates the keys.
        if (QItemSelectionModel* selection = m_fileWidget->selectionModel()) {
            connect(selection, SIGNAL(selectionChanged(QItemSelection,QItemSelection)), this,
                    SLOT(selectionChanged(QItemSelection,QItemSelection)));
            connect(selection, SIGNAL(currentChanged(QModelIndex,QModelIndex)), this,
                    SLOT(currentChanged(QModelIndex,QModelIndex)));
        }
        connect(m_fileWidget, SIGNAL(activated(QModelIndex)), this, SLOT(itemActivated(QModelIndex)));
        // The dialog opens on its start entry picked as well as current: a
        // save into the folder it starts in needs no move away and back.
        const QModelIndex start = m_fileWidget->currentIndex();
        QItemSelectionModel* selection = m_fileWidget->selectionModel();
        const QFileDialog::FileMode mode = fileMode();
        const bool single =
            mode == QFileDialog::AnyFile || mode == QFileDialog::ExistingFile || mode == QFileDialog::Directory;
        // A selection made by the caller before the dialog is shown is kept; the start entry is
        // picked only when there is none.
        if (single && start.isValid() && selection && !selection->hasSelection())
            selectFile(start);
    }
    updateAcceptAction();
}

void FileDialog::activate()
{
    Dialog::activate();
    if (!m_fileWidget)
        return;
    m_fileWidget->setFocus(Qt::OtherFocusReason);
    refreshFromCurrent();
    // Second on purpose: for ExistingFiles the call before it has disabled the accept key, and
    // this one enables it again if something is selected.
    refreshFromSelection();
}

void FileDialog::deactivate()
{
    Dialog::deactivate();
    // Only a dialog with an initializer remembers where it was. Whether the dialog was accepted is
    // not looked at.
    if (!m_initializer || !m_fileWidget || !fileSystem())
        return;
    // The folder the user is in: the current entry when it is a folder,
    // else its folder, so that the next dialog opens on the same entry.
    const QModelIndex current = m_fileWidget->currentIndex();
    if (!current.isValid())
        return;
    // With "/data/docs" current that folder is recorded; with "/data/docs/a.txt" current its
    // parent is, which is "/data/docs" again.
    const QModelIndex folder = fileSystem()->isDir(current) ? current : current.parent();
    m_initializer->lastDirectory = QFileInfo(fileSystem()->filePath(folder)).absoluteFilePath();
    m_initializer->lastPlace = currentPlace();
}

void FileDialog::tearDown()
{
    Dialog::tearDown();
    // Undoes the changes to a model that came with a widget, such as its filters and root path,
    // for whoever uses it next.
    m_modelState.restore();
}

// --- Accepting ----------------------------------------------------------------------

bool FileDialog::liesInChosenFolder(const QString& path) const
{
    if (path.isEmpty() || !m_fileWidget)
        return false;
    const QString folder = m_fileWidget->pathOf(QString());
    if (folder.isEmpty())
        return false;
    const QFileInfo info(path);
    // True only for an entry directly in the chosen folder. For "/data/docs", "/data/docs/a.txt"
    // passes and "/data/docs/sub/a.txt" fails, as its folder differs. The last test compares the
    // path as given: a bare "a.txt" fails even when "/data/docs" is the working directory.
    return !info.fileName().isEmpty() && QDir::cleanPath(info.absolutePath()) == QDir::cleanPath(folder)
           && QDir::cleanPath(path) == QDir::cleanPath(folder + QLatin1Char('/') + info.fileName());
}

// Says why a folder cannot be used, as the end of a sentence in lower case, or returns an empty
// text when the folder exists or none was given.
QString FileDialog::folderProblem(const QString& folder) const
{
    const QString clean = QDir::cleanPath(folder);
    if (clean.isEmpty() || QFileInfo(clean).isDir())
        return QString();
    Corvane::FileSystemPlaceListModel* places = placeModel();
    const QString top = places ? QDir::cleanPath(places->placeDirectory()) : QString();
    // The slash keeps "/media2" from counting as lying below "/media".
    if (!top.isEmpty() && clean.startsWith(top + QLatin1Char('/'))) {
        // Cuts the path down to the place it belongs to. With top "/media" and folder
        // "/media/usb/docs/x", mid(7) gives "usb/docs/x", its first section is "usb", and the
        // place is "/media/usb". A problem of the place explains more than the missing folder, so
        // it is reported first.
        const QString place = top + QLatin1Char('/') + clean.mid(top.size() + 1).section(QLatin1Char('/'), 0, 0);
        const QString problem = Corvane::storagePlaceProblem(place);
        if (!problem.isEmpty())
            return problem;
    }
    return QStringLiteral("the folder %1 is not there").arg(Corvane::displayedFileName(QFileInfo(clean).fileName()));
}

// Asks for a file name on the keyboard. An empty result has two meanings, told apart by answered:
// false when the user cancelled, true when the name was refused.
QString FileDialog::saveName(bool* answered)
{
    *answered = false;
    KeyboardDialog dialog(QStringLiteral("default"));
    dialog.setTitle(QStringLiteral("File Name"));
    dialog.popup();
    if (!dialog.isAccepted())
        return QString();
    *answered = true;
    // A name the browser would refuse counts as none.
    QString name = FileWidget::checkedName(dialog.text());
    if (name.isEmpty())
        return QString();
    const QString suffix = QFileInfo(name).suffix();
    // A suffix the filters list is left as typed; otherwise the default one is appended, exactly
    // as defaultSuffix() returns it. With filter "*.png" and default ".jpg", "a.png" and "a.jpg"
    // stay and "a.bmp" becomes "a.bmp.jpg". The comparison respects case, and only the part after
    // the last dot counts.
    const bool filtered = !suffix.isEmpty() && nameFilters().contains(QStringLiteral("*.") + suffix);
    if (!filtered && !name.endsWith(defaultSuffix()))
        name += defaultSuffix();
    return name;
}

// For a save it finds the target path and may return early, which leaves the dialog open for
// another try; the base class accepts only at the end. In the other modes nothing is checked here,
// as the accept key was enabled only for a fitting selection.
void FileDialog::accept()
{
    if (!m_fileWidget || !fileSystem()) {
        Dialog::accept();
        return;
    }
    // A path left from an earlier try, whose overwrite was declined, would otherwise hide the
    // present selection in selectedFilePath().
    m_savePath.clear();
    if (fileMode() == QFileDialog::AnyFile && m_acceptMode == QFileDialog::AcceptSave) {
        const QModelIndex selected = m_fileWidget->selectedIndex();
        // With a file selected, that file is the target and no name is asked; with a folder or
        // nothing selected, the user types one.
        const bool typed = !selected.isValid() || fileSystem()->isDir(selected);
        // The folder chosen when the name is asked: if it goes meanwhile (a
        // place removed), the save still aims at it and fails there; it
        // never lands in whatever the browser shows instead.
        const QString folder = m_fileWidget->pathOf(QString());
        QString name;
        if (typed) {
            bool answered = false;
            name = saveName(&answered);
            if (name.isEmpty()) {
                // No name: the dialog stays for another try, which must not
                // go unawares to another folder when the chosen one went.
                const QString problem = answered ? folderProblem(folder) : QString();
                if (!problem.isEmpty()) {
                    CLOG(WARNING, "ui") << "nothing saved into" << qUtf8Printable(QDir::cleanPath(folder)) << "-"
                                        << qUtf8Printable(problem);
                    // The reason becomes a sentence of its own here, so its first letter is
                    // raised: "the folder x is not there" turns into "The folder x is not there".
                    MessageBox::critical(QStringLiteral("Failed To Save File\n") + problem.left(1).toUpper()
                                             + problem.mid(1),
                                         Dialog::Okay, QString());
                }
                return;
            }
            // Hands the name to the widget, from which selectedFilePath() gets the path below when
            // the browser has not moved.
            m_fileWidget->setText(name);
        }
        // The browser can change folders while the keyboard is open. The path is then built from
        // the folder remembered before: "/media/usb" and "a.txt" give "/media/usb/a.txt", whatever
        // is shown now.
        const bool moved = typed && !folder.isEmpty() && m_fileWidget->pathOf(QString()) != folder;
        const QString path = moved ? QDir::cleanPath(folder + QLatin1Char('/') + name) : selectedFilePath();
        if (moved)
            m_savePath = path;
        else if (!liesInChosenFolder(path) || QFileInfo(path).isDir())
            return;
        if (m_confirmOverwrite && QFileInfo(path).isFile()) {
            // Anything but Yes keeps the dialog open, so No and Cancel have the same effect here.
            if (FileOverwriteConfirmation::confirm(QFileInfo(path).fileName()) != Accepted) {
                // Puts the browser on the existing file whose name was typed, so the user sees
                // what is in the way and can choose again from there.
                if (typed)
                    selectFile(path);
                return;
            }
        }
    }
    Dialog::accept();
}

} // namespace Tessary
