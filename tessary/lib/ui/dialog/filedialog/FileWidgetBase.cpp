/*
 * Runs a file browser over a QFileSystemModel: a FileTreeModel orders and filters its rows for the
 * tree view, while m_selection, a selection model on the file system's own indexes, holds what is
 * current and selected. mapFileSystemToTree() and mapTreeToFileSystem() translate between the two.
 * Changes in the tree flow into m_selection and changes in m_selection flow back; the name edit
 * and the place and directory signals follow from m_selection. The place model supplies the root
 * folder and the place to start in. Creating, renaming and deleting check names and paths before
 * they touch the disk.
 */
#include "tessary/lib/ui/dialog/filedialog/FileWidgetBase.h"

#include "tessary/lib/ui/dialog/KeyboardDialog.h"
#include "tessary/lib/ui/dialog/MessageBox.h"
#include "tessary/lib/ui/dialog/filedialog/FileSystemModel.h"
#include "tessary/lib/ui/dialog/filedialog/FileTreeModel.h"
#include "tessary/lib/ui/editor/KeyboardEditor.h"
#include "tessary/lib/ui/widget/LineEdit.h"
#include "tessary/lib/ui/widget/listview/RunningSelection.h"

#include "corvane/lib/applet/system/FileSystemPlaceListModel.h"
#include "corvane/lib/core/AtomicFile.h"
#include "corvane/lib/core/FileNameCodec.h"
#include "corvane/lib/core/Log.h"

#include <QApplication>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>

namespace Tessary {

namespace {

// QFileInfo::exists() follows links, so a link whose target is gone would count as missing. Asking
// isSymLink() as well makes such a link count as an entry: its name is taken for a new folder or a
// rename, and it can be deleted.
bool entryExists(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// The path with the links of its existing part resolved; the missing rest
// is appended as written (it holds no "." or ".." after cleaning).
QString resolvedPath(const QString& path)
{
    // With only /media/usb on the disk, "/media/usb/new/sub" moves "/sub" and then "/new" over to
    // the rest, and /media/usb is what gets resolved. The walk stops at "/" at the latest; a
    // relative path that runs out of slashes gives a null string.
    QString existing = QDir::cleanPath(path);
    QString rest;
    while (!existing.isEmpty() && !QFileInfo::exists(existing)) {
        const int slash = existing.lastIndexOf(QLatin1Char('/'));
        if (slash < 0)
            return QString();
        rest.prepend(existing.mid(slash));
        existing = slash == 0 ? QStringLiteral("/") : existing.left(slash);
    }
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    if (canonical.isEmpty())
        return QString();
    // When the existing part is "/" itself, the pieces join as "//new", which cleaning brings back
    // to "/new".
    return QDir::cleanPath(canonical + rest);
}

// An entry's own path with its folder's links resolved (the entry itself
// may be a link, which stays as it is).
QString resolvedEntryPath(const QString& path)
{
    // A link /media/usb/l that points to /etc/hosts gives /media/usb/l, so that deleting the link
    // is judged by where the link lies and not by what it points to. An empty result means that
    // the folder could not be resolved.
    const QFileInfo info(QDir::cleanPath(path));
    const QString folder = resolvedPath(info.path());
    return folder.isEmpty() ? QString() : QDir::cleanPath(folder + QLatin1Char('/') + info.fileName());
}

bool liesAtOrBelow(const QString& path, const QString& root)
{
    // An empty root comes from a place whose folder does not exist. Without this test it would
    // turn into the prefix "/" below, and every absolute path would count as lying inside that
    // place.
    if (path.isEmpty() || root.isEmpty())
        return false;
    if (path == root)
        return true;
    // The closing slash keeps /media/usb10 from counting as below /media/usb1. The root "/" has
    // its slash already and must not get a second one, which no cleaned path would start with.
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    return path.startsWith(prefix);
}

// The entries of @p selection that count (selectable and enabled), each
// once, whatever ranges hold them.
QSet<QModelIndex> entriesOf(const QItemSelection& selection)
{
    QSet<QModelIndex> entries;
    for (const QModelIndex& index : selection.indexes())
        entries.insert(index);
    return entries;
}

// Gives @p model the @p selection, changing (and signalling) nothing when
// it holds the same entries.
void followSelection(QItemSelectionModel* model, const QItemSelection& selection)
{
    if (entriesOf(model->selection()) != entriesOf(selection))
        model->select(selection, QItemSelectionModel::ClearAndSelect);
}

// NoUpdate moves the current entry and leaves the selection alone, because the selection travels
// between the two models on its own signal, through followSelection().
void followCurrent(QItemSelectionModel* model, const QModelIndex& current)
{
    if (model->currentIndex() != current)
        model->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
}

// Renames without ever replacing an entry that is there.
bool renameWithoutReplacing(const QString& from, const QString& to)
{
    if (entryExists(to))
        return false;
    // The encoded names are kept in variables because both system calls below use their bytes; a
    // pointer into a temporary would be gone after the first statement.
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // EINVAL is the answer of a file system that does not know the flag, ENOSYS that of a kernel
    // without the call. Every other error, such as EEXIST for an entry that appeared after the
    // check above, ends here: plain rename() would replace that entry.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the no-replace flag: the check above stands.
    return ::rename(source.constData(), target.constData()) == 0;
}

} // namespace

FileWidgetBase::FileWidgetBase(QWidget* parent)
    : QFrame(parent)
    , m_treeView(new TreeView(this))
    , m_nameEdit(new LineEdit(this))
{
    setFrameStyle(QFrame::Panel | QFrame::Plain);
    updateFilter(QDir::Dirs | QDir::Files, false);
    // Without a model there are no filters to adjust, so this can settle the tree's selection mode
    // alone. setFileSystem() calls it again to bring the filters of a new model in line with the
    // file mode.
    enforceFileMode();

    m_treeView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_treeView->setUniformRowHeights(true);
    connect(m_treeView, SIGNAL(expanded(QModelIndex)), this, SLOT(directoryExpanded(QModelIndex)));
    connect(m_treeView, SIGNAL(collapsed(QModelIndex)), this, SLOT(directoryCollapsed(QModelIndex)));
    // The tree's rows, passed on as the entries they show.
    connect(m_treeView, &QAbstractItemView::activated, this,
            [this](const QModelIndex& treeIndex) { emit activated(mapTreeToFileSystem(treeIndex)); });
    connect(m_treeView, &QAbstractItemView::clicked, this,
            [this](const QModelIndex& treeIndex) { emit clicked(mapTreeToFileSystem(treeIndex)); });
    connect(m_treeView, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& treeIndex) { emit doubleClicked(mapTreeToFileSystem(treeIndex)); });
    connect(m_treeView, &QAbstractItemView::pressed, this,
            [this](const QModelIndex& treeIndex) { emit pressed(mapTreeToFileSystem(treeIndex)); });
    connect(m_nameEdit, SIGNAL(textEdited(QString)), this, SLOT(fileNameEdited(QString)));

    // Focus given to the browser goes on to the tree. The browser stays disabled until
    // setFileSystem() brings a model.
    setFocusProxy(m_treeView);
    setEnabled(false);
}

FileWidgetBase::~FileWidgetBase() = default;

// --- Models ---------------------------------------------------------------

QItemSelectionModel* FileWidgetBase::selectionModel() const
{
    return m_selection;
}

QModelIndex FileWidgetBase::mapFileSystemToTree(const QModelIndex& index) const
{
    // A proxy model may be asked only about indexes of its own source, so an index of another
    // model is turned away first. The result is also invalid for an entry the tree leaves out,
    // which shownAtOrAbove() and followTreeCurrent() use as the sign that it is not shown.
    if (!m_treeModel || !index.isValid() || index.model() != m_fileSystem)
        return QModelIndex();
    return m_treeModel->mapFromSource(index);
}

QModelIndex FileWidgetBase::mapTreeToFileSystem(const QModelIndex& treeIndex) const
{
    if (!m_treeModel || !treeIndex.isValid() || treeIndex.model() != m_treeModel)
        return QModelIndex();
    return m_treeModel->mapToSource(treeIndex);
}

QModelIndex FileWidgetBase::shownAtOrAbove(const QModelIndex& index) const
{
    // Climbs from the entry through its folders until one has a row in the tree: for a file that
    // the name filters hide, this is normally the folder it lies in. Parents are column 0 indexes,
    // so the climb starts in that column too.
    for (QModelIndex entry = index.siblingAtColumn(0); entry.isValid(); entry = entry.parent()) {
        const QModelIndex shown = mapFileSystemToTree(entry);
        if (shown.isValid())
            return shown;
    }
    return QModelIndex();
}

void FileWidgetBase::connectSelectionModel()
{
    // This runs from setFileSystem() and from setSelectionModel(), so the tree's connections may
    // exist already; UniqueConnection keeps a slot from running twice for one signal. Qt can
    // recognise a repeated connection to a member slot but not one to a lambda, so these must stay
    // slots.
    if (QItemSelectionModel* tree = linkedTreeSelection()) {
        connect(tree, SIGNAL(selectionChanged(QItemSelection,QItemSelection)), this,
                SLOT(followTreeSelection(QItemSelection,QItemSelection)), Qt::UniqueConnection);
        connect(tree, SIGNAL(currentChanged(QModelIndex,QModelIndex)), this, SLOT(followTreeCurrent()),
                Qt::UniqueConnection);
    }
    if (!m_selection)
        return;
    // The tree first: whoever hears of a change finds the tree showing it.
    connect(m_selection, SIGNAL(selectionChanged(QItemSelection,QItemSelection)), this, SLOT(showSelection()),
            Qt::UniqueConnection);
    connect(m_selection, SIGNAL(currentChanged(QModelIndex,QModelIndex)), this, SLOT(showCurrent()),
            Qt::UniqueConnection);
    connect(m_selection, SIGNAL(currentChanged(QModelIndex,QModelIndex)), this,
            SLOT(currentChanged(QModelIndex,QModelIndex)), Qt::UniqueConnection);
    connect(m_selection, SIGNAL(selectionChanged(QItemSelection,QItemSelection)), this,
            SLOT(selectionChanged(QItemSelection,QItemSelection)), Qt::UniqueConnection);
}

// The two selection models follow each other, the selection and the
// current entry each on its own signal (Qt signals a new current entry's
// selection before the entry itself). A change is handed to the other side
// only where it differs, so that it comes back as no change and stops; a
// change made by those who hear of one (a storage place taken out of the
// entries picked) is handed on in turn.

void FileWidgetBase::followTreeSelection(const QItemSelection& selected, const QItemSelection& deselected)
{
    if (!m_selection || !m_treeModel)
        return;
    // By the change, not by the tree's whole selection: an entry selected
    // that the tree does not show stays selected.
    QItemSelection next = m_selection->selection();
    // Say a and a hidden entry h are selected and the user moves from a to b. The tree reports a
    // deselected and b selected, so {h, a} becomes {h} and then {h, b}. The merging is done on a
    // copy, so that m_selection changes, and signals, once.
    next.merge(m_treeModel->mapSelectionToSource(deselected), QItemSelectionModel::Deselect);
    next.merge(m_treeModel->mapSelectionToSource(selected), QItemSelectionModel::Select);
    followSelection(m_selection, next);
}

void FileWidgetBase::followTreeCurrent()
{
    QItemSelectionModel* tree = m_treeView->selectionModel();
    if (!m_selection || !m_treeModel || !tree)
        return;
    const QModelIndex shown = tree->currentIndex();
    // A current entry the tree does not show stays current while the tree
    // has none.
    const QModelIndex current = m_selection->currentIndex();
    if (!shown.isValid() && current.isValid() && !mapFileSystemToTree(current).isValid())
        return;
    followCurrent(m_selection, mapTreeToFileSystem(shown));
}

// Gives the tree's selection model only while it belongs to the current tree model. During
// setFileSystem() the view may still hold the selection model of the old one, and indexes mapped
// through the new tree model would not fit it. The callers take null as nothing to keep in step.
QItemSelectionModel* FileWidgetBase::linkedTreeSelection() const
{
    QItemSelectionModel* tree = m_treeView->selectionModel();
    return m_selection && m_treeModel && tree && tree->model() == m_treeModel ? tree : nullptr;
}

void FileWidgetBase::showSelection()
{
    // Selected entries the tree leaves out have no row and drop out of the mapped selection. They
    // stay in m_selection all the same, as followTreeSelection() takes over just what changed in
    // the tree.
    if (QItemSelectionModel* tree = linkedTreeSelection())
        followSelection(tree, m_treeModel->mapSelectionFromSource(m_selection->selection()));
}

void FileWidgetBase::showCurrent()
{
    if (QItemSelectionModel* tree = linkedTreeSelection())
        followCurrent(tree, mapFileSystemToTree(m_selection->currentIndex()));
}

void FileWidgetBase::setFileSystem(QFileSystemModel* model)
{
    CLOG(TRACE, "ui") << "model =" << model;
    if (model == m_fileSystem)
        return;
    if (m_fileSystem)
        disconnect(m_fileSystem, nullptr, this, nullptr);
    // Drops the connections to this browser alone; the tree view's own connections to its
    // selection model stay, since the view is a different receiver.
    if (QItemSelectionModel* tree = m_treeView->selectionModel())
        disconnect(tree, nullptr, this, nullptr);
    if (m_selection)
        disconnect(m_selection, nullptr, this, nullptr);
    m_fileSystem = model;
    // The members are emptied before anything new is set up, so that a slot called in between
    // finds no mixture of old and new models and returns early. The old tree model is kept aside,
    // because the view still shows it until setModel() below.
    FileTreeModel* oldTree = m_treeModel;
    m_treeModel = nullptr;
    m_selection = nullptr;
    if (model) {
        // AllDirs lists folders whatever name filters the model has, so that the tree can be
        // walked down to the files. NoDotAndDotDot keeps "." and ".." from showing up as entries.
        model->setFilter(model->filter() | QDir::AllDirs | QDir::NoDotAndDotDot);
        // A model destroyed first takes the tree's model along, before that
        // model hears of it and forgets its rows behind the tree's back.
        connect(model, &QObject::destroyed, this, [this] {
            m_treeView->setModel(nullptr);
            delete m_treeModel;
            m_treeModel = nullptr;
            m_selection = nullptr;
            setEnabled(false);
        });
        m_treeModel = new FileTreeModel(model, this);
        // Before the tree's selection model hears of a removal: the current
        // entry has left the rows by then, wherever inside them it was.
        connect(m_treeModel, SIGNAL(rowsAboutToBeRemoved(QModelIndex,int,int)), this,
                SLOT(leaveRemovedRows(QModelIndex,int,int)));
    }
    setEnabled(model != nullptr);
    // The view creates a new selection model here, which connects to the tree model after
    // leaveRemovedRows() was connected and so hears of a removal later. The old tree model can be
    // deleted once the view has let go of it.
    m_treeView->setModel(m_treeModel);
    delete oldTree;
    // After the tree's model: a removal reaches the selection model once
    // the tree has moved the current entry off the removed rows.
    if (model)
        m_selection = new QItemSelectionModel(model, this);
    // Needs the new tree model in the view and m_selection in place, since linkedTreeSelection()
    // compares all three.
    connectSelectionModel();
    // QFileSystemModel has the columns name, size, type and modification date; the name alone
    // stays visible.
    for (int column = 1; column <= 3; ++column)
        m_treeView->setColumnHidden(column, true);
    m_treeView->header()->hide();
    enforceFileMode();
    // A new model knows nothing of the places yet: this gives it their directory as root path and,
    // if no current entry lies in a place, moves to the first one.
    completeAddingOrRemovingPlace();
}

void FileWidgetBase::leaveRemovedRows(const QModelIndex& treeParent, int first, int last)
{
    QItemSelectionModel* selection = m_selection;
    if (!m_fileSystem || !m_treeModel || !selection
        || (treeParent.isValid() && treeParent.model() != m_treeModel))
        return;
    const QModelIndex current = selection->currentIndex().siblingAtColumn(0);
    if (!current.isValid() || current.model() != m_fileSystem)
        return;
    // Climbs from the current entry to the row that lies directly in the folder losing rows. If
    // rows 2 to 3 of a folder go and the current entry is two levels inside row 2, the climb ends
    // at row 2, which is in the range. It ends invalid when the current entry lies outside that
    // folder, and nothing has to move.
    QModelIndex removed = shownAtOrAbove(current);
    while (removed.isValid() && removed.parent() != treeParent)
        removed = removed.parent();
    if (!removed.isValid() || removed.row() < first || removed.row() > last)
        return;
    // The entry the user sees next to the removed ones, as for a current
    // entry removed itself: the one above, else the one below, else their
    // folder. The selection models alone move only an entry removed itself;
    // an entry inside a removed folder would stay current, gone, with its
    // name and its keys.
    QModelIndex next;
    // Removing rows 2 to 3 moves to row 1; removing rows 0 to 1 of three moves to row 2; removing
    // all of them moves to the folder. If that folder is the tree's root, next stays invalid and
    // the current entry is cleared. The rows are still there at this point, so the old row numbers
    // hold.
    if (first > 0)
        next = m_treeModel->index(first - 1, 0, treeParent);
    else if (last + 1 < m_treeModel->rowCount(treeParent))
        next = m_treeModel->index(last + 1, 0, treeParent);
    else if (treeParent != m_treeView->rootIndex())
        next = treeParent;
    next = mapTreeToFileSystem(next);
    CLOG(TRACE, "ui") << "current =" << RunningSelection::describe(current)
                      << " next =" << RunningSelection::describe(next);
    // A browser of single entries keeps one picked when one was.
    const bool single = m_fileMode == QFileDialog::AnyFile || m_fileMode == QFileDialog::ExistingFile
                        || m_fileMode == QFileDialog::Directory;
    // Read before the current entry moves. Where several entries can be picked, NoUpdate leaves
    // the picked ones to the selection model, which drops the removed rows itself.
    const bool picked = single && selection->isSelected(selection->currentIndex());
    selection->setCurrentIndex(next, picked && next.isValid() ? QItemSelectionModel::ClearAndSelect
                                                              : QItemSelectionModel::NoUpdate);
}

void FileWidgetBase::setPlaceModel(Corvane::FileSystemPlaceListModel* model)
{
    CLOG(TRACE, "ui") << "model =" << model;
    if (model == m_placeModel)
        return;
    if (m_placeModel)
        disconnect(m_placeModel, nullptr, this, nullptr);
    m_placeModel = model;
    if (model) {
        connect(model, SIGNAL(rowsInserted(QModelIndex,int,int)), this, SLOT(completeAddingOrRemovingPlace()));
        connect(model, SIGNAL(rowsRemoved(QModelIndex,int,int)), this, SLOT(completeAddingOrRemovingPlace()));
        connect(model, SIGNAL(modelReset()), this, SLOT(completeAddingOrRemovingPlace()));
        // A model destroyed before the browser leaves it without places.
        connect(model, &QObject::destroyed, this, [this] {
            // The pointer is cleared first because the model is already being destroyed and must
            // not be asked for its rows. The call after it then finds no places and disables the
            // tree and the name edit.
            m_placeModel = nullptr;
            completeAddingOrRemovingPlace();
        });
    }
    completeAddingOrRemovingPlace();
}

void FileWidgetBase::setSelectionModel(QItemSelectionModel* model)
{
    if (model == m_selection)
        return;
    if (m_selection)
        disconnect(m_selection, nullptr, this, nullptr);
    m_selection = model;
    // The given model must work on the indexes of the file system model, since those of another
    // model map to nothing in the tree. What it already holds raises no signal, so the selection
    // and the current entry are shown in the tree by hand once the connections stand.
    connectSelectionModel();
    showSelection();
    showCurrent();
}

void FileWidgetBase::completeAddingOrRemovingPlace()
{
    // Runs after each change of the places or of the file system model, and works from the present
    // state rather than from the rows that changed. It can therefore be called at any time, also
    // with one of the two models not set yet.
    if (m_placeModel && m_placeModel->rowCount() > 0) {
        if (m_fileSystem) {
            const QString root = m_placeModel->placeDirectory();
            // The root path is set before the root index is looked up, so that the model has begun
            // to read and watch the folder by the time the tree shows it.
            m_fileSystem->setRootPath(root);
            m_treeView->setRootIndex(mapFileSystemToTree(m_fileSystem->index(root)));
        }
        m_treeView->setEnabled(true);
        m_nameEdit->setEnabled(true);
        // With one place left, the browser goes there. With more, it moves only if the current
        // entry lies in none of them: a second stick plugged in leaves the user where they are,
        // while removing the current one of three leads to the first that remains.
        if (m_placeModel->rowCount() == 1 || !currentPlaceIndex().isValid())
            setCurrentPlaceIndex(m_placeModel->index(0, 0));
    } else {
        m_treeView->setEnabled(false);
        m_nameEdit->setEnabled(false);
        m_nameEdit->clear();
    }
}

// --- File mode and filter -------------------------------------------------

void FileWidgetBase::setFileMode(QFileDialog::FileMode mode)
{
    m_fileMode = mode;
    enforceFileMode();
}

QDir::Filters FileWidgetBase::filter() const
{
    return m_fileSystem ? m_fileSystem->filter() : QDir::Filters(~0);
}

void FileWidgetBase::setFilter(QDir::Filters filters)
{
    updateFilter(filters, true);
}

void FileWidgetBase::updateFilter(QDir::Filters filters, bool enforce)
{
    if (m_fileSystem)
        m_fileSystem->setFilter(filters | QDir::AllDirs);
    // enforceFileMode() comes back here with enforce false, which ends the mutual calls after one
    // round.
    if (enforce)
        enforceFileMode();
}

void FileWidgetBase::enforceFileMode()
{
    // The mode's own bits are laid over the present filters, so that others, such as hidden
    // entries, survive a change of mode. Directory takes Files out, and a later change to a file
    // mode puts it back.
    const QDir::Filters current = m_fileSystem ? m_fileSystem->filter() : QDir::Filters();
    switch (m_fileMode) {
    case QFileDialog::AnyFile:
    case QFileDialog::ExistingFile:
        updateFilter(current | QDir::Dirs | QDir::Files, false);
        m_treeView->setSelectionMode(QAbstractItemView::SingleSelection);
        break;
    case QFileDialog::Directory:
        updateFilter((current & ~QDir::Files) | QDir::Dirs, false);
        m_treeView->setSelectionMode(QAbstractItemView::SingleSelection);
        break;
    case QFileDialog::ExistingFiles:
        updateFilter(current | QDir::Dirs | QDir::Files, false);
        m_treeView->setSelectionMode(QAbstractItemView::ExtendedSelection);
        break;
    default:
        break;
    }
}

// --- Places ---------------------------------------------------------------

void FileWidgetBase::setCurrentPlace(const Corvane::FileSystemPlace& place)
{
    if (m_placeModel)
        setCurrentPlaceIndex(m_placeModel->indexOf(place));
}

void FileWidgetBase::setCurrentPlace(const QUrl& url)
{
    if (m_placeModel)
        setCurrentPlaceIndex(m_placeModel->indexOf(url));
}

void FileWidgetBase::setCurrentPlace(const QString& name)
{
    if (m_placeModel)
        setCurrentPlaceIndex(m_placeModel->indexOf(name));
}

void FileWidgetBase::setCurrentPlace(int row)
{
    if (m_placeModel)
        setCurrentPlaceIndex(m_placeModel->index(row, 0));
}

void FileWidgetBase::setCurrentPlaceIndex(const QModelIndex& placeIndex)
{
    CLOG(TRACE, "ui") << "index =" << RunningSelection::describe(placeIndex);
    setDirectoryIndex(mapPlaceToFileSystem(placeIndex));
}

QModelIndex FileWidgetBase::mapPlaceToFileSystem(const QModelIndex& placeIndex) const
{
    // An invalid place index gives an invalid entry, and so does a place whose URL is not a local
    // file, because its local path is empty.
    if (!m_fileSystem || !m_placeModel || !placeIndex.isValid())
        return QModelIndex();
    const QString path = m_placeModel->urlAt(placeIndex).toLocalFile();
    return path.isEmpty() ? QModelIndex() : m_fileSystem->index(path);
}

QModelIndex FileWidgetBase::findPlaceContaining(const QModelIndex& index) const
{
    if (!m_fileSystem || !m_placeModel || !index.isValid())
        return QModelIndex();
    // The place is found from the entry's path, as the two models share no indexes; a negative row
    // means that no place holds it. currentPlaceIndex() works it out this way on each call, so
    // there is no stored current place to keep up to date.
    const int row = m_placeModel->placeList().findRelativeTo(m_fileSystem->filePath(index));
    return row < 0 ? QModelIndex() : m_placeModel->index(row, 0);
}

QModelIndex FileWidgetBase::currentPlaceIndex() const
{
    return findPlaceContaining(currentIndex());
}

Corvane::FileSystemPlace FileWidgetBase::currentPlace() const
{
    return m_placeModel ? m_placeModel->placeAt(currentPlaceIndex()) : Corvane::FileSystemPlace();
}

bool FileWidgetBase::isFileSystemIndex(const QModelIndex& index) const
{
    // An invalid index passes here and in isPlaceIndex(); what fails is a valid index of another
    // model.
    return !index.isValid() || index.model() == m_fileSystem;
}

bool FileWidgetBase::isPlaceIndex(const QModelIndex& index) const
{
    return !index.isValid() || index.model() == m_placeModel;
}

QString FileWidgetBase::placeRootOf(const QString& path) const
{
    if (!m_placeModel || path.isEmpty())
        return QString();
    // Links are resolved on both sides, so that a path that reaches a place through a link is
    // still found in it, and one that leaves the place through a link is not. A place whose folder
    // is missing has an empty root and matches nothing.
    const QString resolved = resolvedPath(path);
    for (const Corvane::FileSystemPlace& place : m_placeModel->placeList()) {
        const QString root = QFileInfo(place.url().toLocalFile()).canonicalFilePath();
        if (liesAtOrBelow(resolved, root))
            return root;
    }
    return QString();
}

bool FileWidgetBase::liesInsidePlace(const QString& path) const
{
    if (!m_placeModel || path.isEmpty())
        return false;
    const QString resolved = resolvedEntryPath(path);
    for (const Corvane::FileSystemPlace& place : m_placeModel->placeList()) {
        const QString root = QFileInfo(place.url().toLocalFile()).canonicalFilePath();
        // The root itself does not count, which keeps a place's own folder from being deleted. The
        // path keeps its last link unresolved, so a link in the place that points elsewhere still
        // counts as inside.
        if (resolved != root && liesAtOrBelow(resolved, root))
            return true;
    }
    return false;
}

// --- Current entry and directory ------------------------------------------

QModelIndex FileWidgetBase::currentIndex() const
{
    return m_selection ? m_selection->currentIndex() : QModelIndex();
}

void FileWidgetBase::setCurrentIndex(const QModelIndex& index)
{
    QItemSelectionModel* selection = m_selection;
    if (!selection || index == selection->currentIndex())
        return;
    CLOG(TRACE, "ui") << "index =" << RunningSelection::describe(index);
    // The Current flag carries neither Select nor Clear, so the selected entries stay as they are
    // while the current entry moves. Callers that want the entry picked as well select it
    // themselves.
    selection->setCurrentIndex(index, QItemSelectionModel::Current);
}

void FileWidgetBase::setCurrentPath(const QString& path)
{
    if (m_fileSystem)
        setCurrentIndex(m_fileSystem->index(path));
}

QModelIndex FileWidgetBase::directoryIndex() const
{
    // This is the folder around the current entry, even when that entry is a folder itself. For
    // the folder that new or typed names go into, see baseDirectoryIndex().
    return currentIndex().parent();
}

QString FileWidgetBase::directoryPath() const
{
    return m_fileSystem ? m_fileSystem->filePath(directoryIndex()) : QString();
}

void FileWidgetBase::setDirectoryIndex(const QModelIndex& directoryIndex)
{
    // Nothing moves when the current entry already lies directly in the folder. Otherwise the
    // folder itself becomes current and is then opened; in that order directoryExpanded() sees it
    // as the current row and can scroll to it.
    if (!m_fileSystem || directoryIndex == this->directoryIndex())
        return;
    CLOG(TRACE, "ui") << "index =" << RunningSelection::describe(directoryIndex);
    setCurrentIndex(directoryIndex);
    expand(directoryIndex);
}

void FileWidgetBase::setDirectoryPath(const QString& path)
{
    if (m_fileSystem)
        setDirectoryIndex(m_fileSystem->index(path));
}

bool FileWidgetBase::canGoUp() const
{
    if (!m_fileSystem || !m_placeModel)
        return false;
    // The entries directly in the place directory are the top level. With /media as that
    // directory, /media/usb cannot go up, while /media/usb/a goes up to /media/usb.
    return currentIndex().parent() != m_fileSystem->index(m_placeModel->placeDirectory());
}

void FileWidgetBase::goUp()
{
    if (canGoUp())
        setCurrentIndex(directoryIndex());
}

bool FileWidgetBase::isBelow(const QModelIndex& index, const QModelIndex& ancestor) const
{
    if (!index.isValid() || !ancestor.isValid())
        return false;
    // Parents are column 0 indexes, so an ancestor given in another column would not match without
    // this. The search starts at the entry's parent: an entry is not below itself.
    const QModelIndex target = ancestor.siblingAtColumn(0);
    for (QModelIndex up = index.siblingAtColumn(0).parent(); up.isValid(); up = up.parent()) {
        if (up == target)
            return true;
    }
    return false;
}

bool FileWidgetBase::directoryContains(const QModelIndex& index) const
{
    return index.isValid() && index.parent() == directoryIndex();
}

void FileWidgetBase::expand(const QModelIndex& index)
{
    if (m_fileSystem)
        m_treeView->expand(mapFileSystemToTree(index));
}

void FileWidgetBase::collapse(const QModelIndex& index)
{
    if (m_fileSystem)
        m_treeView->collapse(mapFileSystemToTree(index));
}

void FileWidgetBase::setExpanded(const QModelIndex& index, bool expanded)
{
    if (m_fileSystem)
        m_treeView->setExpanded(mapFileSystemToTree(index), expanded);
}

bool FileWidgetBase::isExpanded(const QModelIndex& index) const
{
    return m_fileSystem && m_treeView->isExpanded(mapFileSystemToTree(index));
}

// --- Selection ------------------------------------------------------------

void FileWidgetBase::selectIndex(const QModelIndex& index)
{
    QItemSelectionModel* selection = m_selection;
    if (!m_fileSystem || !selection)
        return;
    CLOG(TRACE, "ui") << "index =" << RunningSelection::describe(index);
    const bool single = m_fileMode == QFileDialog::AnyFile || m_fileMode == QFileDialog::ExistingFile
                        || m_fileMode == QFileDialog::Directory;
    // No entry means no selection where one entry is picked at a time; where several can be
    // picked, it leaves those already picked alone.
    if (!index.isValid()) {
        if (single)
            selection->clearSelection();
        return;
    }
    if (selection->isSelected(index))
        return;
    if (single)
        selection->select(index, QItemSelectionModel::ClearAndSelect);
    else if (m_fileMode == QFileDialog::ExistingFiles)
        selection->select(index, QItemSelectionModel::Select);
}

void FileWidgetBase::deselectIndex(const QModelIndex& index)
{
    QItemSelectionModel* selection = m_selection;
    if (!m_fileSystem || !selection || !index.isValid() || !selection->isSelected(index))
        return;
    CLOG(TRACE, "ui") << "index =" << RunningSelection::describe(index);
    // The modes run AnyFile, ExistingFile, Directory, ExistingFiles, so the range covers the four
    // that enforceFileMode() handles.
    if (m_fileMode >= QFileDialog::AnyFile && m_fileMode <= QFileDialog::ExistingFiles)
        selection->select(index, QItemSelectionModel::Deselect);
}

void FileWidgetBase::selectPath(const QString& path)
{
    if (m_fileSystem)
        selectIndex(m_fileSystem->index(path));
}

void FileWidgetBase::selectAll()
{
    QItemSelectionModel* selection = m_selection;
    const QAbstractItemView::SelectionMode mode = m_treeView->selectionMode();
    if (!m_fileSystem || !m_treeModel || !selection || mode == QAbstractItemView::NoSelection
        || mode == QAbstractItemView::SingleSelection)
        return;
    // Every entry the tree shows inside the current entry's storage place:
    // the other places' open folders and the place's own folder stay out.
    const QModelIndex place = mapFileSystemToTree(mapPlaceToFileSystem(currentPlaceIndex()));
    if (!place.isValid())
        return;
    QItemSelection entries;
    // The folders wait in a queue, and one is added only if it is open in the tree. For a place
    // with an open folder a holding x and a closed folder b, this takes a, b and x but not what b
    // holds.
    QList<QModelIndex> folders{place};
    while (!folders.isEmpty()) {
        const QModelIndex folder = folders.takeFirst();
        const int rows = m_treeModel->rowCount(folder);
        for (int row = 0; row < rows; ++row) {
            const QModelIndex shown = m_treeModel->index(row, 0, folder);
            const QModelIndex entry = mapTreeToFileSystem(shown);
            entries.select(entry, entry);
            if (m_treeView->isExpanded(shown))
                folders.append(shown);
        }
    }
    // The entries are collected in column 0 and selected in one call, so that listeners hear of
    // one change. Rows widens each entry to all its columns, which selectedEntries() brings back
    // to one index per entry.
    selection->select(entries, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void FileWidgetBase::clearSelection()
{
    if (m_selection)
        m_selection->clearSelection();
}

QModelIndexList FileWidgetBase::selectedEntries() const
{
    QModelIndexList entries;
    QItemSelectionModel* selection = m_selection;
    if (!selection)
        return entries;
    // A selected row can be reported once for each of its columns. Moving to column 0 and
    // remembering what was seen leaves one index per entry, in the order in which the entries were
    // first met.
    QSet<QPersistentModelIndex> seen;
    for (const QModelIndex& index : selection->selectedIndexes()) {
        const QModelIndex entry = index.siblingAtColumn(0);
        if (!seen.contains(entry)) {
            seen.insert(entry);
            entries.append(entry);
        }
    }
    return entries;
}

QModelIndex FileWidgetBase::selectedIndex() const
{
    if (m_fileMode != QFileDialog::AnyFile && m_fileMode != QFileDialog::ExistingFile
        && m_fileMode != QFileDialog::Directory)
        return QModelIndex();
    QItemSelectionModel* selection = m_selection;
    if (!selection || selection->selection().isEmpty())
        return QModelIndex();
    return selection->selection().first().topLeft();
}

bool FileWidgetBase::isDirectory(const QModelIndex& index) const
{
    return m_fileSystem && index.isValid() && m_fileSystem->isDir(index);
}

QString FileWidgetBase::withSuffix(const QString& name) const
{
    // With the suffix ".sor", "trace" becomes "trace.sor" and "trace.sor" stays. An empty name
    // stays empty, so that a bare suffix is not taken for a name.
    if (!name.isEmpty() && !m_defaultSuffix.isEmpty() && !name.endsWith(m_defaultSuffix))
        return name + m_defaultSuffix;
    return name;
}

QString FileWidgetBase::selectedName() const
{
    // AnyFile takes the typed name, whether or not such a file exists; ExistingFile and Directory
    // ask the model. ExistingFiles falls to the default, because its names come from
    // selectedNames().
    switch (m_fileMode) {
    case QFileDialog::AnyFile:
        return withSuffix(m_nameEdit->text());
    case QFileDialog::ExistingFile: {
        const QModelIndex index = selectedIndex();
        return index.isValid() && m_fileSystem ? m_fileSystem->fileName(index.siblingAtColumn(0)) : QString();
    }
    case QFileDialog::Directory: {
        const QModelIndex current = currentIndex();
        return isDirectory(current) ? m_fileSystem->fileName(current) : QString();
    }
    default:
        return QString();
    }
}

QString FileWidgetBase::selectedPath() const
{
    const QModelIndex current = currentIndex();
    switch (m_fileMode) {
    case QFileDialog::AnyFile:
        return pathOf(withSuffix(m_nameEdit->text()));
    case QFileDialog::ExistingFile:
        return m_fileSystem && current.isValid() && !isDirectory(current) ? m_fileSystem->filePath(current)
                                                                           : QString();
    case QFileDialog::Directory:
        return isDirectory(current) ? m_fileSystem->filePath(current) : QString();
    default:
        return QString();
    }
}

QStringList FileWidgetBase::selectedNames() const
{
    if (m_fileMode == QFileDialog::ExistingFiles) {
        QStringList names;
        if (m_fileSystem) {
            for (const QModelIndex& entry : selectedEntries())
                names.append(m_fileSystem->fileName(entry));
        }
        return names;
    }
    // In the modes for one entry the list holds that entry's name or nothing, so callers need not
    // tell an empty name from a missing one.
    const QString name = selectedName();
    return name.isEmpty() ? QStringList() : QStringList{name};
}

QStringList FileWidgetBase::selectedPaths() const
{
    if (m_fileMode == QFileDialog::ExistingFiles) {
        QStringList paths;
        if (m_fileSystem) {
            for (const QModelIndex& entry : selectedEntries())
                paths.append(m_fileSystem->filePath(entry));
        }
        return paths;
    }
    const QString path = selectedPath();
    return path.isEmpty() ? QStringList() : QStringList{path};
}

TreeView::RunningSelectionMode FileWidgetBase::fileListRunningSelectionMode() const
{
    return m_treeView->runningSelectionMode();
}

void FileWidgetBase::setFileListRunningSelectionMode(TreeView::RunningSelectionMode mode)
{
    m_treeView->setRunningSelectionMode(mode);
}

// --- Name edit ------------------------------------------------------------

QString FileWidgetBase::text() const
{
    return m_nameEdit->text();
}

void FileWidgetBase::setText(const QString& text)
{
    m_nameEdit->setText(text);
    // A Qt line edit sends textEdited() for typing and not for setText(), so the lookup of the
    // entry has to be started here.
    fileNameEdited(text);
}

void FileWidgetBase::setDefaultSuffix(const QString& suffix)
{
    // Kept with its dot, so that it can be appended as it is: "sor" and ".sor" both become ".sor".
    // An empty suffix turns the completion off.
    if (!suffix.isEmpty() && !suffix.startsWith(QLatin1Char('.')))
        m_defaultSuffix = QLatin1Char('.') + suffix;
    else
        m_defaultSuffix = suffix;
}

QModelIndex FileWidgetBase::baseDirectoryIndex() const
{
    const QModelIndex current = currentIndex();
    // A current folder is its own base, a current file has the folder it lies in. With
    // /media/usb/a.sor current, the name "b" therefore means /media/usb/b. Without a current entry
    // the result is invalid, and pathOf() gives a null string.
    if (!current.isValid() || isDirectory(current))
        return current.siblingAtColumn(0);
    return directoryIndex();
}

QString FileWidgetBase::pathOf(const QString& name) const
{
    if (!m_fileSystem)
        return QString();
    const QModelIndex base = baseDirectoryIndex();
    if (!base.isValid())
        return QString();
    return m_fileSystem->filePath(base) + QDir::separator() + name;
}

void FileWidgetBase::fileNameEdited(const QString& text)
{
    QItemSelectionModel* selection = m_selection;
    // A hidden edit, as in FileWidget, must not drive the selection, and an emptied one leaves the
    // selection as it is.
    if (!m_fileSystem || !selection || !m_nameEdit->isVisible() || text.isEmpty())
        return;
    CLOG(TRACE, "ui") << "text =" << text;
    // All names are looked up before the selection is touched. Selecting an entry can make it
    // current, and pathOf() starts from the current entry, so a lookup in between could search
    // another folder.
    QModelIndexList found;
    auto take = [&](const QString& name) {
        const QString path = pathOf(name);
        if (path.isEmpty())
            return;
        // The name as typed goes first, then the name with the suffix: for "trace" with ".sor", an
        // entry "trace" wins over "trace.sor". A name that matches neither adds nothing.
        QModelIndex index = entryExists(path) ? m_fileSystem->index(path) : QModelIndex();
        if (!index.isValid() && !m_defaultSuffix.isEmpty() && entryExists(path + m_defaultSuffix))
            index = m_fileSystem->index(path + m_defaultSuffix);
        if (index.isValid())
            found.append(index);
    };
    if (text.contains(QLatin1Char('"'))) {
        // A list of names, each closed by ";" (the last one need not be).
        for (const QString& part : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            // The text "a.sor"; "b.sor", quotes included, splits into two parts, the second with a
            // leading space; trimming and dropping the quotes leaves a.sor and b.sor.
            QString name = part.trimmed();
            name.remove(QLatin1Char('"'));
            if (!name.isEmpty())
                take(name);
        }
    } else {
        take(text.trimmed());
    }
    selection->clearSelection();
    for (const QModelIndex& index : qAsConst(found))
        selection->select(index, QItemSelectionModel::Select);
}

// --- Reactions to the tree ------------------------------------------------

void FileWidgetBase::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    CLOG(TRACE, "ui") << "selected =" << selected.indexes().size() << " deselected =" << deselected.indexes().size();
    QItemSelectionModel* selection = m_selection;
    if (!selection)
        return;
    // Entries picked to act on together never take a storage place along:
    // a place is not moved, copied or deleted as a whole.
    if (m_fileMode == QFileDialog::ExistingFiles && m_fileSystem && m_placeModel) {
        const QModelIndex places = m_fileSystem->index(m_placeModel->placeDirectory());
        QItemSelection dropped;
        for (const QModelIndex& index : selected.indexes()) {
            if (index.parent() == places || index.siblingAtColumn(0) == places)
                dropped.select(index, index);
        }
        // This calls the slot again, with the places as deselected, before it returns. The steps
        // below are not upset by that, since in this mode the text is built from the selection as
        // it then stands.
        if (!dropped.isEmpty())
            selection->select(dropped, QItemSelectionModel::Deselect);
    }
    const bool single = m_fileMode == QFileDialog::AnyFile || m_fileMode == QFileDialog::ExistingFile
                        || m_fileMode == QFileDialog::Directory;
    if (single) {
        for (const QModelIndex& index : deselected.indexes()) {
            // The edit is emptied only if it still shows the name of an entry just deselected; a
            // name the user has typed in the meantime stays.
            if (index.column() == 0 && m_fileSystem && m_nameEdit->text() == m_fileSystem->fileName(index)) {
                m_nameEdit->clear();
                break;
            }
        }
    }

    QString text;
    if (single && !selected.isEmpty() && !selection->selection().isEmpty()) {
        // In the modes for one entry the first range holds the picked one. It must be among the
        // newly selected, and in the file modes it must not be a folder: picking a folder on the
        // way to a file leaves the text empty here and so does not overwrite the name in the edit.
        const QModelIndex first = QModelIndex(selection->selection().first().topLeft()).siblingAtColumn(0);
        const bool inSelected = selected.contains(first);
        if (inSelected && (m_fileMode == QFileDialog::Directory || !isDirectory(first))) {
            setCurrentIndex(first);
            text = m_fileSystem ? m_fileSystem->fileName(first) : first.data().toString();
        }
    } else if (m_fileMode == QFileDialog::ExistingFiles) {
        text = selectedNames().join(QStringLiteral("; "));
    }

    if (text.isEmpty())
        return;
    if (QApplication::focusWidget() == m_nameEdit && m_nameEdit->text() != text && !m_defaultSuffix.isEmpty()
        && text.endsWith(m_defaultSuffix)) {
        m_nameEdit->setText(text);
        // The negative length selects backwards from the end. Typing "trace" with the suffix
        // ".sor" gives "trace.sor": position 9, length -4 marks ".sor" and puts the cursor after
        // "trace", so that the next key typed replaces the suffix. The edit's own setText() is
        // used because the browser's would start another lookup.
        m_nameEdit->setSelection(text.size(), -m_defaultSuffix.size());
    } else {
        m_nameEdit->setText(text);
    }
}

void FileWidgetBase::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    CLOG(TRACE, "ui") << "current =" << RunningSelection::describe(current) << " previous =" << RunningSelection::describe(previous);
    if (!current.isValid())
        return;
    const QModelIndex place = currentPlaceIndex();
    // The test for an invalid previous entry makes the first current entry signal its place even
    // if it lies in none, where both sides would compare equal. Going from /media/usb/a to
    // /media/usb/b signals nothing, to /media/usb/a/x the directory alone, and to an entry on
    // another stick both. Each change is sent twice, as an index and as a text.
    if (findPlaceContaining(previous) != place || !previous.isValid()) {
        emit placeChanged(place);
        emit placeChanged(m_placeModel ? m_placeModel->nameAt(place) : QString());
    }
    if (!previous.isValid() || previous.parent() != current.parent()) {
        emit directoryChanged(directoryIndex());
        emit directoryChanged(directoryPath());
    }
}

void FileWidgetBase::directoryExpanded(const QModelIndex& treeIndex)
{
    if (treeIndex.siblingAtColumn(0) == m_treeView->currentIndex().siblingAtColumn(0)) {
        const QRect rect = m_treeView->visualRect(treeIndex);
        // A row opened in the lowest fifth of the view has little room for its entries below it:
        // in a view 500 pixels high, one that starts at 401 is centred and one at 400 stays.
        // Folders other than the current one open without scrolling.
        if (rect.top() > 0.8 * m_treeView->viewport()->height())
            m_treeView->scrollTo(treeIndex, QAbstractItemView::PositionAtCenter);
    }
    emit expanded(mapTreeToFileSystem(treeIndex));
}

void FileWidgetBase::directoryCollapsed(const QModelIndex& treeIndex)
{
    emit collapsed(mapTreeToFileSystem(treeIndex));
}

// --- Operations -------------------------------------------------------------

QString FileWidgetBase::checkedName(const QString& text, bool allowLevels)
{
    // With levels allowed, " a/b " gives "a/b", while "/a", "a//b", "a/" and "../a" are refused,
    // as is a name with a control character such as a line break. A refusal is a null string,
    // which nameProblem() and renamedPath() test for; an accepted name is not empty.
    const QString name = text.trimmed();
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')))
        return QString();
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control)
            return QString();
    }
    const QStringList levels = name.split(QLatin1Char('/'));
    if (!allowLevels && levels.size() > 1)
        return QString();
    for (const QString& level : levels) {
        if (level.isEmpty() || level == QLatin1String(".") || level == QLatin1String(".."))
            return QString();
    }
    return name;
}

void FileWidgetBase::createFolder()
{
    if (!m_fileSystem)
        return;
    // A name that cannot be used is said why and asked again, as typed.
    QString typed;
    for (;;) {
        KeyboardDialog dialog(QStringLiteral("default"));
        dialog.setTitle(QStringLiteral("New Folder"));
        dialog.setText(typed);
        dialog.popup();
        // The model is asked for again after the dialog, because it may have gone while the dialog
        // was open. The parent folder is worked out anew in each round for the same reason.
        if (!dialog.isAccepted() || !m_fileSystem)
            return;
        typed = dialog.text();
        const QString name = checkedName(typed);
        const QModelIndex parent = baseDirectoryIndex();
        const QString parentPath = parent.isValid() ? m_fileSystem->filePath(parent) : QString();
        QString reason = nameProblem(typed, name, QStringLiteral("folder"));
        if (reason.isEmpty() && !parentPath.isEmpty() && entryExists(parentPath + QLatin1Char('/') + name))
            reason = existsText(name);
        if (!reason.isEmpty()) {
            MessageBox::critical(QStringLiteral("Failed to create folder\n") + reason, Dialog::Okay,
                                 QStringLiteral("New Folder"));
            continue;
        }
        // A folder beside the places would become a place of its own.
        if (!parent.isValid() || placeRootOf(parentPath).isEmpty()) {
            reason = QStringLiteral("A folder is made only inside a storage place");
        } else {
            const QString path = parentPath + QLatin1Char('/') + name;
            // mkdir() makes one level, which fits a name checked without levels, and leaves the
            // reason in errno. It also fails if the name was taken after the check above, so an
            // existing entry is not touched. The umask takes its bits off the 0777.
            if (::mkdir(QFile::encodeName(path).constData(), 0777) == 0) {
                setCurrentIndex(m_fileSystem->index(path));
                return;
            }
            // Saved at once, as the calls that build and log the message may change errno.
            const int code = errno;
            reason = Corvane::fileErrorText(code);
            CLOG(ERROR, "ui") << "cannot create the folder" << qUtf8Printable(path) << "-" << qUtf8Printable(reason);
            reason = reason.left(1).toUpper() + reason.mid(1);
        }
        MessageBox::critical(QStringLiteral("Failed to create folder\n") + reason, Dialog::Okay,
                             QStringLiteral("New Folder"));
        // A refusal by the system, or a folder outside the places, ends the attempt; another name
        // would not help there as it does with a bad or taken one.
        return;
    }
}

QString FileWidgetBase::nameProblem(const QString& typed, const QString& checked, const QString& kind)
{
    // An empty entry is told apart first, because checkedName() gives a null string for it too.
    // rename() passes a null string as the checked name to get the second message.
    if (typed.trimmed().isEmpty())
        return QStringLiteral("Enter a name for the %1.").arg(kind);
    if (checked.isNull())
        return QStringLiteral("\"%1\" cannot be used as a %2 name.")
            .arg(Corvane::displayedFileName(typed.trimmed()), kind);
    return QString();
}

QString FileWidgetBase::existsText(const QString& name)
{
    return QStringLiteral("\"%1\" already exists.").arg(Corvane::displayedFileName(name));
}

void FileWidgetBase::renameCurrent()
{
    rename(currentIndex());
}

QString FileWidgetBase::renamedPath(const QModelIndex& index, const QString& typed) const
{
    const QFileInfo info = m_fileSystem->fileInfo(index);
    QString name = checkedName(typed, true);
    if (name.isNull())
        return QString();
    // A file keeps its suffix. For "t.sor", "u" becomes "u.sor", "u.sor" stays and "u.txt" becomes
    // "u.txt.sor". The dialog offers the name without the suffix, so the last part of a typed name
    // with dots must not pass for a new one. Folders take the name as typed.
    if (!info.isDir() && !info.suffix().isEmpty() && QFileInfo(name).suffix() != info.suffix())
        name += QLatin1Char('.') + info.suffix();
    const QString target = QDir::cleanPath(info.absolutePath() + QLatin1Char('/') + name);
    if (name.contains(QLatin1Char('/'))) {
        // Further levels only strictly inside the entry's own place.
        const QString root = placeRootOf(info.absolutePath());
        // Typing "old/t2" for /media/usb/t.sor leads to /media/usb/old/t2.sor. If old is a link to
        // a folder outside the place, the resolved path falls outside the root and the name is
        // refused, although the path as written looks fine.
        const QString resolved = resolvedPath(target);
        if (root.isEmpty() || resolved == root || !liesAtOrBelow(resolved, root))
            return QString();
    }
    return target;
}

void FileWidgetBase::rename(const QModelIndex& index)
{
    if (!m_fileSystem || !index.isValid())
        return;
    // A persistent index follows the entry while the model changes behind the open dialog, and
    // turns invalid when the entry goes, which is tested once the dialog closes. A plain index
    // could point at another row by then.
    const QPersistentModelIndex entry = index.siblingAtColumn(0);
    const QFileInfo info = m_fileSystem->fileInfo(entry);
    const bool folder = info.isDir();
    const QString baseName = info.completeBaseName();
    const QString title = folder ? QStringLiteral("Rename Folder") : QStringLiteral("Rename File");
    const QString failed = folder ? QStringLiteral("Failed To Rename Folder") : QStringLiteral("Failed To Rename File");

    // A name that cannot be used, or that is taken, is said why and asked
    // again as typed.
    QString text = baseName;
    for (;;) {
        KeyboardDialog dialog(QStringLiteral("default"));
        dialog.setTitle(title);
        dialog.setText(text);
        dialog.popup();
        text = dialog.text();
        const QString typed = text.trimmed();
        if (!dialog.isAccepted() || typed.isEmpty() || typed == baseName || !m_fileSystem || !entry.isValid())
            return;

        const QString target = renamedPath(entry, typed);
        if (target.isEmpty()) {
            MessageBox::critical(failed + QLatin1Char('\n')
                                     + nameProblem(typed, QString(), folder ? QStringLiteral("folder")
                                                                             : QStringLiteral("file")),
                                 Dialog::Okay, title);
            continue;
        }
        if (entryExists(target)) {
            MessageBox::critical(failed + QLatin1Char('\n') + existsText(QFileInfo(target).fileName()), Dialog::Okay,
                                 title);
            continue;
        }
        const QString folderPath = QFileInfo(target).absolutePath();
        // mkpath() makes the missing levels of the typed name and also succeeds when the folder
        // exists. The target was looked for above, but an entry that appears in the meantime is
        // still not replaced, as the rename refuses it.
        if (QDir().mkpath(folderPath) && renameWithoutReplacing(info.absoluteFilePath(), target)) {
            setCurrentPath(target);
            return;
        }
        MessageBox::critical(failed, Dialog::Okay, title);
        return;
    }
}

QModelIndexList FileWidgetBase::entriesToRemove() const
{
    QModelIndexList entries = selectedEntries();
    const QModelIndex current = currentIndex();
    // The current entry stands in only when nothing is selected; with a selection, a current entry
    // outside it is not removed.
    if (entries.isEmpty() && current.isValid())
        entries.append(current.siblingAtColumn(0));
    return entries;
}

void FileWidgetBase::removeSelected()
{
    if (m_selection)
        remove(entriesToRemove());
}

void FileWidgetBase::remove(const QModelIndexList& indexes)
{
    removeEntries(indexes, QStringLiteral("Delete Confirmation"));
}

void FileWidgetBase::removeEntries(const QModelIndexList& indexes, const QString& questionTitle)
{
    if (indexes.isEmpty() || !m_fileSystem)
        return;
    // Path and name are copied out of the model, because indexes may go stale while the question
    // is open and while earlier entries are being deleted.
    struct Entry
    {
        QString path;
        QString name;
    };
    // Each entry once; one inside another listed folder goes with it.
    QList<Entry> entries;
    QSet<QString> seen;
    for (const QModelIndex& index : indexes) {
        if (!index.isValid() || index.model() != m_fileSystem)
            continue;
        const QModelIndex entry = index.siblingAtColumn(0);
        const QString path = m_fileSystem->filePath(entry);
        if (seen.contains(path))
            continue;
        seen.insert(path);
        entries.append({path, entry.data().toString()});
    }
    QList<Entry> kept;
    for (const Entry& entry : qAsConst(entries)) {
        bool inside = false;
        for (const Entry& other : qAsConst(entries)) {
            // Of /u/a, /u/a/x and /u/ab, the second is dropped, since deleting /u/a takes it
            // along; the slash in the comparison keeps /u/ab. Without this, /u/a/x would be
            // reported as gone after its folder was deleted.
            if (&other != &entry && entry.path.startsWith(other.path + QLatin1Char('/')))
                inside = true;
        }
        if (!inside)
            kept.append(entry);
    }
    if (kept.isEmpty())
        return;

    auto listOf = [](const QList<Entry>& list) {
        QString text;
        for (const Entry& entry : list)
            text += QLatin1Char('\t') + entry.name + QLatin1Char('\n');
        return text.trimmed();
    };
    const QString question = kept.size() == 1
        ? QStringLiteral("Are you sure that you want to permanently delete:  ") + kept.first().name
        : QStringLiteral("Are you sure that you want to permanently delete the following:\n") + listOf(kept);
    if (MessageBox::question(question, Dialog::YesNo, questionTitle) != Dialog::Accepted)
        return;
    if (!m_fileSystem)
        return;

    // Each entry that stays is logged with why; the report says it once.
    QList<Entry> failed;
    QString firstReason;
    for (const Entry& entry : qAsConst(kept)) {
        QString reason;
        // Checked for each entry right before it is deleted and not before the question, so that
        // links and places count as they are now. The place rule comes first, so that a place
        // whose folder is gone gets that reason.
        if (!liesInsidePlace(entry.path)) {
            reason = QStringLiteral("a storage place and what holds the places are not deleted");
        } else if (!entryExists(entry.path)) {
            reason = QStringLiteral("it is gone");
        } else {
            const QModelIndex index = m_fileSystem->index(entry.path);
            // Cleared so that an old error is not reported: if it is still 0 after a failed
            // removal, there is no system reason and the general text is used.
            errno = 0;
            if (index.isValid() && m_fileSystem->remove(index))
                continue;
            reason = Corvane::fileErrorText(errno, errno ? QString() : QStringLiteral("it could not be removed"));
        }
        CLOG(WARNING, "ui") << "cannot delete" << qUtf8Printable(entry.path) << "-" << qUtf8Printable(reason);
        if (failed.isEmpty())
            firstReason = reason;
        failed.append(entry);
    }
    if (failed.isEmpty())
        return;
    const QString reasonLine = QLatin1Char('\n') + firstReason.left(1).toUpper() + firstReason.mid(1);
    QString report;
    // If 2 of 5 entries fail, the report gives the two numbers without names; if one of several
    // fails, it is named on a line of its own. The reason below is that of the first failure, and
    // the log has the others.
    if (failed.size() > 1)
        report = QStringLiteral("%1 of %2 entries could not be deleted:").arg(failed.size()).arg(kept.size());
    else if (kept.size() == 1)
        report = QStringLiteral("The following could not be deleted:  ") + failed.first().name;
    else
        report = QStringLiteral("The following could not be deleted:\n") + listOf(failed);
    MessageBox::information(report + reasonLine, Dialog::Okay, QString());
}

} // namespace Tessary
