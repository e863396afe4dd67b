/*
 * Connects the file browser widget with the soft keys and the label of the file manager screen.
 * setup() builds the view once and connects its selection model; activate() then computes the key
 * states and the label, which the handlers for focus, current entry and selection keep up to date.
 * The key slots hand the work to m_fileView, except for copy and move: these ask for a folder in a
 * dialog and start a BackgroundFileOperation that does not depend on the screen staying open.
 */
#include "tessary/plugins/systemapplet/FileManagerScreen.h"

#include "tessary/lib/ui/DeferredIcon.h"
#include "tessary/lib/ui/dialog/filedialog/FileSystemModel.h"
#include "tessary/lib/ui/widget/treeview/TreeView.h"
#include "tessary/plugins/systemapplet/BackgroundFileOperation.h"
#include "tessary/plugins/systemapplet/FileManagerDialog.h"
#include "tessary/plugins/systemapplet/FileManagerWidget.h"

#include "corvane/lib/applet/system/FileSystemPlaceListModel.h"
#include "corvane/lib/core/FileNameCodec.h"
#include "corvane/lib/core/navigator/Navigator.h"
#include "corvane/lib/ui/ActionTable.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QStyle>
#include <QVBoxLayout>

namespace Tessary {

SystemFileManagerScreen::SystemFileManagerScreen(const QString& name, SystemScreen* parent)
    : SystemScreen(name, parent, 0)
    , m_fileView(new FileManagerWidget(this))
    , m_currentItemLabel(new QLabel(this))
{
    m_fileView->setObjectName(QStringLiteral("fileManagerView"));
    m_currentItemLabel->setObjectName(QStringLiteral("currentItemLabel"));
}

SystemFileManagerScreen::~SystemFileManagerScreen() = default;

void SystemFileManagerScreen::setup()
{
    setTitle(QStringLiteral("File Manager"));
    // The file system doubles as the mark that the view is built. A repeated setup() skips this
    // block; otherwise it would make a second model and a second layout, which Qt refuses on a
    // widget that has one.
    if (!m_fileView->fileSystem()) {
        m_fileView->setFileSystem(new FileSystemModel(this));
        m_fileView->setFileMode(QFileDialog::ExistingFiles);
        m_fileView->setFrameStyle(0);
        m_currentItemLabel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
        auto* box = new QVBoxLayout(this);
        box->addWidget(m_fileView);
        box->addWidget(m_currentItemLabel);
        // The label follows the focus of the list as well as its entries.
        m_fileView->treeView()->installEventFilter(this);
    }
    if (Corvane::CorvaneSystemApplet* system = applet())
        m_fileView->setPlaceModel(system->fileSystemPlaces());
    if (QItemSelectionModel* selection = m_fileView->selectionModel()) {
        // Qt::UniqueConnection keeps a repeated setup() from connecting again, which would run the
        // handlers twice for one change.
        connect(selection, SIGNAL(selectionChanged(QItemSelection,QItemSelection)), this,
                SLOT(handleSelectionChanged()), Qt::UniqueConnection);
        connect(selection, SIGNAL(currentChanged(QModelIndex,QModelIndex)), this, SLOT(handleCurrentChanged()),
                Qt::UniqueConnection);
    }
    m_fileView->setFocus(Qt::OtherFocusReason);
    setupSoftKeys();
    setHardKey(2, this, SLOT(showPrevious()));
    if (Corvane::Navigator* focus = navigator()) {
        focus->assignFinders(Corvane::Navigator::StripFinderIndex, Corvane::Navigator::StripFinderIndex,
                             Corvane::Navigator::StripFinderIndex, Corvane::Navigator::StripFinderIndex);
        focus->setPreferStrictSearch(true);
        focus->setRootWidget(this);
        m_fileView->configureNavigator(focus);
    }
}

void SystemFileManagerScreen::setupSoftKeys()
{
    // The table outlives an uninstall; a second setup keeps its keys.
    if (m_newFolderAction)
        return;
    Corvane::ActionTable* table = actions(0);
    auto theme = [](const char* name) { return QIcon::fromTheme(QLatin1String(name), QIcon()); };
    // The style's icon decodes all its images when made; the key shows it
    // only once the file manager is opened, which start-up does not do.
    const QPointer<QStyle> style = this->style();
    // The lambda runs later, when the style may have been replaced and deleted. The QPointer is
    // null then, and the application's current style supplies the icon.
    const QIcon newFolder = deferredIcon([style] {
        return (style ? style.data() : QApplication::style())->standardIcon(QStyle::SP_FileDialogNewFolder);
    });
    m_newFolderAction = table->add(QStringLiteral("New Folder"), newFolder, this, SLOT(onNewFolder()));
    m_selectAction = table->add(QStringLiteral("Select"), theme("edit-select"), this, SLOT(onSelect()));
    m_moveAction = table->add(QStringLiteral("Move"), theme("transform-move"), this, SLOT(onMove()));
    m_copyAction = table->add(QStringLiteral("Copy"), theme("edit-copy"), this, SLOT(onCopy()));
    m_renameAction = table->add(QStringLiteral("Rename"), theme("edit-rename"), this, SLOT(onRename()));
    m_deleteAction = table->add(QStringLiteral("Delete"), theme("edit-delete"), this, SLOT(onDelete()));
    table->add(QStringLiteral("Select All"), theme("edit-select-all"), this, SLOT(onSelectAll()));
    table->add(QStringLiteral("Clear Selection"), theme("edit-clear"), this, SLOT(onClearSelection()));
    m_selectionModeAction = table->add(QStringLiteral("Selection Mode"), this, SLOT(onSelectionMode()));
}

void SystemFileManagerScreen::activate()
{
    // setup() leaves the key states and the label unset, so they are all worked out here from the
    // state of the view.
    updateFileOperationActions();
    updateSelectAction();
    updateCurrentItemView();
    updateRunningSelectionModeAction();
}

bool SystemFileManagerScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_fileView->treeView()
        && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        // Both depend on whether the list has the focus, so gaining and losing it count alike. The
        // event itself is not consumed.
        updateSelectAction();
        updateCurrentItemView();
    }
    return SystemScreen::eventFilter(watched, event);
}

void SystemFileManagerScreen::keyPressEvent(QKeyEvent* event)
{
    // A transfer runs on after the screen is left; Escape is how it is
    // stopped, as it stops a running test on the OTDR screen.
    if (event->key() == Qt::Key_Escape && BackgroundFileOperation::cancelRunning() > 0) {
        // Accepting the event keeps it from the parent, so this Escape does not also leave the
        // screen. A result of 0 from cancelRunning() lets the key go on.
        event->accept();
        return;
    }
    // Everything else, and Escape with nothing running, goes on.
    event->ignore();
}

// --- Key states -------------------------------------------------------------

void SystemFileManagerScreen::updateFileOperationActions()
{
    // A valid current index is not enough: among the places themselves canGoUp() is false, which
    // keeps these keys off a place's own folder.
    const bool onEntry = m_fileView->currentIndex().isValid() && m_fileView->canGoUp();
    for (QAction* action : {m_deleteAction, m_renameAction, m_copyAction, m_moveAction}) {
        if (action)
            action->setEnabled(onEntry);
    }
    if (m_newFolderAction)
        m_newFolderAction->setEnabled(true);
}

void SystemFileManagerScreen::updateSelectAction()
{
    // setup() installs the event filter and the connections before it makes the keys, so a call
    // can come while there is no action yet.
    if (!m_selectAction)
        return;
    const QModelIndex current = m_fileView->currentIndex();
    QItemSelectionModel* selection = m_fileView->selectionModel();
    if (!current.isValid() || !selection) {
        m_selectAction->setText(QStringLiteral("Select"));
        m_selectAction->setEnabled(false);
        return;
    }
    // The selection is looked up in column 0, so the answer is the same whichever column of the
    // row is current. onSelect() makes the same test, which keeps the key's text and its effect in
    // step.
    const bool selected = selection->isSelected(current.siblingAtColumn(0));
    m_selectAction->setText(selected ? QStringLiteral("Deselect") : QStringLiteral("Select"));
    m_selectAction->setEnabled(m_fileView->fileListHasFocus() && m_fileView->canGoUp());
}

void SystemFileManagerScreen::updateRunningSelectionModeAction()
{
    if (!m_selectionModeAction)
        return;
    switch (m_fileView->fileListRunningSelectionMode()) {
    case TreeView::RunningSelect:
        m_selectionModeAction->setStatusTip(QStringLiteral("Select"));
        break;
    case TreeView::RunningDeselect:
        m_selectionModeAction->setStatusTip(QStringLiteral("Deselect"));
        break;
    default:
        m_selectionModeAction->setStatusTip(QStringLiteral("Unchanged"));
        break;
    }
}

void SystemFileManagerScreen::updateCurrentItemView()
{
    QString text;
    const QModelIndex current = m_fileView->currentIndex();
    // When one of these conditions fails the text stays empty and clears the label, so no entry is
    // named that the keys would not act on.
    if (m_fileView->fileListHasFocus() && current.isValid() && m_fileView->fileSystem())
        text = Corvane::displayedFileName(
            m_fileView->currentPlace().formatRelativePath(m_fileView->fileSystem()->filePath(current)));
    m_currentItemLabel->setText(text);
}

void SystemFileManagerScreen::handleCurrentChanged()
{
    updateSelectAction();
    updateFileOperationActions();
    updateCurrentItemView();
}

void SystemFileManagerScreen::handleSelectionChanged()
{
    // The other file keys and the label depend on the current entry, not on the selection, so they
    // need no update here.
    updateSelectAction();
}

// --- Soft keys ----------------------------------------------------------------

void SystemFileManagerScreen::onNewFolder()
{
    m_fileView->createFolder();
}

void SystemFileManagerScreen::onSelect()
{
    const QModelIndex current = m_fileView->currentIndex();
    QItemSelectionModel* selection = m_fileView->selectionModel();
    if (!current.isValid() || !selection)
        return;
    if (selection->isSelected(current.siblingAtColumn(0)))
        m_fileView->deselectIndex(current);
    else
        m_fileView->selectIndex(current);
}

void SystemFileManagerScreen::onRename()
{
    m_fileView->renameCurrent();
}

void SystemFileManagerScreen::onDelete()
{
    m_fileView->removeSelected();
}

void SystemFileManagerScreen::onSelectAll()
{
    m_fileView->selectAll();
}

void SystemFileManagerScreen::onClearSelection()
{
    m_fileView->clearSelection();
}

void SystemFileManagerScreen::onSelectionMode()
{
    // Steps through the three modes in a circle and relies on their values being 0 to 2: from 2
    // the sum is 3, and 3 % 3 leads back to 0.
    const int next = (int(m_fileView->fileListRunningSelectionMode()) + 1) % 3;
    m_fileView->setFileListRunningSelectionMode(TreeView::RunningSelectionMode(next));
    updateRunningSelectionModeAction();
}

QModelIndex SystemFileManagerScreen::chooseDestination(bool moving)
{
    QFileSystemModel* model = m_fileView->fileSystem();
    if (!model)
        return QModelIndex();
    // The cast gives both branches of the conditional one type. The scoped pointer deletes the
    // dialog on each way out.
    QScopedPointer<FileManagerDialog> dialog(moving ? static_cast<FileManagerDialog*>(new MoveDestinationDialog)
                                                    : new CopyDestinationDialog);
    // The parent of the current entry is the folder on show, so the dialog starts where the user
    // is.
    const QString shown = model->filePath(m_fileView->currentIndex().parent());
    dialog->setDirectory(shown);
    dialog->selectFile(shown);
    dialog->exec();
    if (!dialog->isAccepted())
        return QModelIndex();
    // Looks the path up in this screen's own model, as the operation needs an index from it. A
    // path the model cannot resolve gives an invalid index, which the callers treat like a
    // cancelled dialog.
    return model->index(dialog->selectedFilePath(), 0);
}

QItemSelection SystemFileManagerScreen::entriesToTransfer() const
{
    // The selection wins over the current entry: with two entries selected and a third one
    // current, the two are transferred. With neither a selection nor a valid current entry the
    // result is empty.
    QItemSelectionModel* selection = m_fileView->selectionModel();
    QItemSelection entries = selection ? selection->selection() : QItemSelection();
    if (entries.isEmpty() && m_fileView->currentIndex().isValid())
        entries.select(m_fileView->currentIndex(), m_fileView->currentIndex());
    return entries;
}

void SystemFileManagerScreen::onMove()
{
    // The entries are collected after the dialog has closed, and nothing is started without a
    // valid destination. The flag just picks the dialog; the call below decides that entries are
    // moved.
    const QModelIndex destination = chooseDestination(true);
    if (destination.isValid())
        BackgroundFileOperation::move(entriesToTransfer(), destination);
}

void SystemFileManagerScreen::onCopy()
{
    const QModelIndex destination = chooseDestination(false);
    if (destination.isValid())
        BackgroundFileOperation::copy(entriesToTransfer(), destination);
}

} // namespace Tessary
