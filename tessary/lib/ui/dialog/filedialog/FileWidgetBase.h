#pragma once
// Thread: GUI thread only.

#include "tessary/TessaryExport.h"
#include "tessary/lib/ui/widget/treeview/TreeView.h"

#include "corvane/lib/core/FileSystemPlace.h"

#include <QDir>
#include <QFileDialog>
#include <QFrame>
#include <QItemSelection>
#include <QPointer>

#include <QFileSystemModel>
class QItemSelectionModel;

namespace Corvane {
class FileSystemPlaceListModel;
}

namespace Tessary {

class FileTreeModel;
class LineEdit;

/**
 * The file browser for keys and the jog wheel: a tree over a file system
 * model, rooted at the place directory of a storage place list so that each
 * place is a folder at the top, and a name edit for the selection. The file
 * mode (as QFileDialog's) decides what is listed and how many entries may be
 * selected; a default suffix completes typed names.
 *
 * The models belong to the creator; the browser is disabled until a file
 * system model is attached, and its tree and name edit while no place is
 * listed. A selected entry counts once (its name column), whatever columns
 * the tree selected with it.
 *
 * The tree shows the file system model through a FileTreeModel: folders
 * first, names in the order people read them ("100ns" before "1000ns"),
 * without the files the model's name filters leave out. Every index the
 * browser takes or gives, in its functions, its signals and its selection
 * model, is one of the file system model; the selection model is kept
 * equal to the tree's own, both ways. mapFileSystemToTree() and
 * mapTreeToFileSystem() turn an index into the tree's and back.
 *
 * New Folder, Rename and Delete ask their questions modally. Typed names are
 * trimmed and checked: no empty name, no "." or ".." level, no absolute
 * name, no control characters; a new folder is one level inside its
 * parent, a rename adds levels only strictly inside the entry's storage
 * place and never replaces an entry. Delete removes each entry once, and
 * never the place directory, a place's own folder or anything outside the
 * places.
 */
class TESSARY_EXPORT FileWidgetBase : public QFrame
{
    Q_OBJECT

public:
    explicit FileWidgetBase(QWidget* parent = nullptr);
    ~FileWidgetBase() override;

    QFileSystemModel* fileSystem() const { return m_fileSystem; }
    virtual void setFileSystem(QFileSystemModel* model);
    Corvane::FileSystemPlaceListModel* placeModel() const { return m_placeModel; }
    virtual void setPlaceModel(Corvane::FileSystemPlaceListModel* model);
    /// The selection over the file system model: what the tree selects,
    /// and what is selected through it the tree shows.
    QItemSelectionModel* selectionModel() const;
    /// Puts @p model, over the file system model, in place of the
    /// browser's selection model.
    virtual void setSelectionModel(QItemSelectionModel* model);

    TreeView* treeView() const { return m_treeView; }
    /// The row of the tree that shows the entry @p index; invalid when the
    /// tree does not show it (a file the name filters leave out).
    QModelIndex mapFileSystemToTree(const QModelIndex& index) const;
    /// The entry that the tree's row @p treeIndex shows.
    QModelIndex mapTreeToFileSystem(const QModelIndex& treeIndex) const;
    LineEdit* nameEdit() const { return m_nameEdit; }

    QFileDialog::FileMode fileMode() const { return m_fileMode; }
    void setFileMode(QFileDialog::FileMode mode);
    QDir::Filters filter() const;
    void setFilter(QDir::Filters filters);
    void updateFilter(QDir::Filters filters, bool enforce);
    void enforceFileMode();

    void setCurrentPlace(const Corvane::FileSystemPlace& place);
    void setCurrentPlace(const QUrl& url);
    void setCurrentPlace(const QString& name);
    void setCurrentPlace(int row);
    virtual void setCurrentPlaceIndex(const QModelIndex& placeIndex);
    QModelIndex mapPlaceToFileSystem(const QModelIndex& placeIndex) const;
    QModelIndex findPlaceContaining(const QModelIndex& index) const;
    QModelIndex mapFileSystemToPlace(const QModelIndex& index) const { return findPlaceContaining(index); }
    QModelIndex currentPlaceIndex() const;
    Corvane::FileSystemPlace currentPlace() const;
    bool isFileSystemIndex(const QModelIndex& index) const;
    bool isPlaceIndex(const QModelIndex& index) const;

    QModelIndex currentIndex() const;
    void setCurrentIndex(const QModelIndex& index);
    void setCurrentPath(const QString& path);
    QModelIndex directoryIndex() const;
    QString directoryPath() const;
    void setDirectoryPath(const QString& path);
    bool canGoUp() const;
    /// True when @p ancestor is the parent or a further ancestor of @p index.
    bool isBelow(const QModelIndex& index, const QModelIndex& ancestor) const;
    bool directoryContains(const QModelIndex& index) const;
    void expand(const QModelIndex& index);
    void collapse(const QModelIndex& index);
    void setExpanded(const QModelIndex& index, bool expanded);
    bool isExpanded(const QModelIndex& index) const;

    QModelIndex selectedIndex() const;
    QString selectedPath() const;
    QStringList selectedPaths() const;
    QString selectedName() const;
    QStringList selectedNames() const;
    TreeView::RunningSelectionMode fileListRunningSelectionMode() const;
    void setFileListRunningSelectionMode(TreeView::RunningSelectionMode mode);

    QString text() const;
    void setText(const QString& text);
    QString defaultSuffix() const { return m_defaultSuffix; }
    void setDefaultSuffix(const QString& suffix);
    /// The base directory joined with @p name; empty without a base
    /// directory (no current entry).
    QString pathOf(const QString& name) const;

    /// The storage place root that contains @p path (whole components,
    /// links resolved); empty when none does.
    QString placeRootOf(const QString& path) const;
    /// True when @p path lies strictly below a place's own folder.
    bool liesInsidePlace(const QString& path) const;
    /**
     * Checks a name typed for a new entry: trimmed, not empty, no control
     * characters, not absolute, no empty, "." or ".." level, and a single
     * level unless @p allowLevels. Returns the trimmed name, or a null
     * string when it is refused.
     */
    static QString checkedName(const QString& text, bool allowLevels = false);
    /// Why a name typed for a @p kind ("folder", "file") cannot be used,
    /// given what checkedName() made of it; empty when it can.
    static QString nameProblem(const QString& typed, const QString& checked, const QString& kind);
    /// The line saying that @p name is taken.
    static QString existsText(const QString& name);
    /// Delete as remove() does, with the question titled @p questionTitle.
    void removeEntries(const QModelIndexList& indexes, const QString& questionTitle);
    /// The entries removeSelected() takes: each selected entry once, or the
    /// current entry when nothing is selected.
    QModelIndexList entriesToRemove() const;

public slots:
    void goUp();
    /// Asks for a name and makes that folder in the shown one; a name that
    /// is empty, unusable or taken is said why and asked again as typed.
    void createFolder();
    void renameCurrent();
    void removeSelected();
    /// Asks for the entry's new name; a name that is unusable or taken is
    /// said why and asked again as typed.
    void rename(const QModelIndex& index);
    void remove(const QModelIndexList& indexes);
    virtual void setDirectoryIndex(const QModelIndex& directoryIndex);
    void selectIndex(const QModelIndex& index);
    void deselectIndex(const QModelIndex& index);
    void selectPath(const QString& path);
    /// Selects every entry shown inside the current entry's storage place
    /// (not the place's own folder, nothing of another place); nothing in
    /// a single-entry mode or outside the places.
    void selectAll();
    void clearSelection();

signals:
    void activated(const QModelIndex& index);
    void clicked(const QModelIndex& index);
    void doubleClicked(const QModelIndex& index);
    void pressed(const QModelIndex& index);
    void expanded(const QModelIndex& index);
    void collapsed(const QModelIndex& index);
    void directoryChanged(const QModelIndex& directoryIndex);
    void directoryChanged(const QString& directoryPath);
    void placeChanged(const QModelIndex& placeIndex);
    void placeChanged(const QString& placeName);

protected slots:
    virtual void completeAddingOrRemovingPlace();

private slots:
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    void currentChanged(const QModelIndex& current, const QModelIndex& previous);
    void fileNameEdited(const QString& text);
    void directoryExpanded(const QModelIndex& treeIndex);
    void directoryCollapsed(const QModelIndex& treeIndex);
    /// Moves the current entry out of the tree's rows about to go when it
    /// lies inside one of them (a deleted folder, a storage place that
    /// went, files the name filters now leave out).
    void leaveRemovedRows(const QModelIndex& treeParent, int first, int last);
    /// Makes the selection model follow a change of the tree's selection.
    void followTreeSelection(const QItemSelection& selected, const QItemSelection& deselected);
    /// Makes the selection model's current entry follow the tree's.
    void followTreeCurrent();
    /// Makes the tree show the selection model's selection.
    void showSelection();
    /// Makes the tree show the selection model's current entry.
    void showCurrent();

private:
    void connectSelectionModel();
    /// The tree's row of @p index, or of the nearest folder above it that
    /// the tree shows.
    QModelIndex shownAtOrAbove(const QModelIndex& index) const;
    /// The tree's selection model while it follows the browser's; null
    /// before both are there.
    QItemSelectionModel* linkedTreeSelection() const;
    /// Column 0 of every selected entry, each entry once, in selection order.
    QModelIndexList selectedEntries() const;
    QString withSuffix(const QString& name) const;
    bool isDirectory(const QModelIndex& index) const;
    /// The directory a new entry goes into: the current entry when it is a
    /// folder (or absent), else its folder.
    QModelIndex baseDirectoryIndex() const;
    QString renamedPath(const QModelIndex& index, const QString& typed) const;

    QPointer<QFileSystemModel> m_fileSystem;
    FileTreeModel* m_treeModel = nullptr;
    QPointer<QItemSelectionModel> m_selection;
    Corvane::FileSystemPlaceListModel* m_placeModel = nullptr;
    TreeView* m_treeView;
    LineEdit* m_nameEdit;
    QFileDialog::FileMode m_fileMode = QFileDialog::AnyFile;
    QString m_defaultSuffix;
};

} // namespace Tessary
