#pragma once
// Thread: GUI thread only.

#include "tessary/TessaryExport.h"
#include "tessary/lib/ui/Dialog.h"

#include "corvane/lib/core/FileSystemPlace.h"

#include <QDir>
#include <QFileDialog>
#include <QItemSelection>
#include <QPointer>

#include <QFileSystemModel>

namespace Corvane {
class FileSystemPlaceListModel;
struct FileDialogInitializer;
} // namespace Corvane

namespace Tessary {

class FileWidget;

/**
 * The modal open and save dialog over the file browser: soft keys Save or
 * Open, Cancel, New Folder, Rename and Delete. In a save dialog Save on a
 * folder asks for the name on the keyboard ("File Name") and completes it
 * with the default suffix unless its own suffix is one of the name filters;
 * an existing file is overwritten only after the overwrite question. A
 * typed name is checked as the browser checks names (a refused one counts
 * as none), the returned path always lies in the chosen folder, and an
 * existing folder is never a save target. A folder (or its storage place)
 * that goes while the name is asked stays the target: a name then fails
 * there, and no name is met with the reason in a message box.
 *
 * With an initializer the dialog starts where the last one was left (then
 * at the defaults) and records its folder and place each time it stops
 * being the active dialog, accepted or not. The initializer is not owned.
 */
class TESSARY_EXPORT FileDialog : public Dialog
{
    Q_OBJECT

public:
    /// The settings of a file system model that came with a browser given
    /// to setFileWidget(), written back when the dialog closes.
    class TESSARY_EXPORT FileSystemModelStateSaver
    {
    public:
        FileSystemModelStateSaver() = default;
        explicit FileSystemModelStateSaver(QFileSystemModel* model);
        void restore() const;
        QFileSystemModel* model() const { return m_model; }

    private:
        QPointer<QFileSystemModel> m_model;
        QDir::Filters m_filter = QDir::Filters(~0);
        QStringList m_nameFilters;
        QStringList m_entryNameFilters;
        bool m_nameFilterDisables = false;
        QString m_rootPath;
    };

    /// Open and Cancel only, no browser: setFileWidget() comes first.
    FileDialog();
    FileDialog(Corvane::FileDialogInitializer* initializer, QFileDialog::AcceptMode acceptMode,
               QFileDialog::FileMode fileMode = QFileDialog::AnyFile);
    FileDialog(const Corvane::FileSystemPlace& place, QFileDialog::AcceptMode acceptMode,
               QFileDialog::FileMode fileMode = QFileDialog::AnyFile);
    FileDialog(const QString& directory, QFileDialog::AcceptMode acceptMode,
               QFileDialog::FileMode fileMode = QFileDialog::AnyFile);
    /// Starts at the system applet's internal storage (without a system
    /// applet: where the browser puts it, without places).
    explicit FileDialog(QFileDialog::AcceptMode acceptMode, QFileDialog::FileMode fileMode = QFileDialog::AnyFile);
    ~FileDialog() override;

    FileWidget* fileWidget() const { return m_fileWidget; }
    void setFileWidget(FileWidget* widget);
    QFileSystemModel* fileSystem() const;

    QFileDialog::FileMode fileMode() const;
    void setFileMode(QFileDialog::FileMode mode);
    QFileDialog::AcceptMode acceptMode() const { return m_acceptMode; }
    void setAcceptMode(QFileDialog::AcceptMode mode);
    bool confirmOverwrite() const { return m_confirmOverwrite; }
    void setConfirmOverwrite(bool confirm) { m_confirmOverwrite = confirm; }
    Corvane::FileDialogInitializer* initializer() const { return m_initializer; }

    Corvane::FileSystemPlaceListModel* placeModel() const;
    Corvane::FileSystemPlaceListModel* places() const { return placeModel(); }
    void setPlaces(Corvane::FileSystemPlaceListModel* places);
    Corvane::FileSystemPlace currentPlace() const;
    void setCurrentPlace(const Corvane::FileSystemPlace& place);
    void setCurrentPlace(const QUrl& url);
    void setCurrentPlace(const QString& name);
    void setCurrentPlace(int row);

    void setDirectory(const QModelIndex& index);
    void setDirectory(const QString& path);
    void setDirectory(const QDir& directory);
    QString directoryPath() const;
    QDir directory() const;

    void setFilter(QDir::Filters filters);
    QDir::Filters filter() const;
    void setNameFilters(const QStringList& filters);
    QStringList nameFilters() const;
    void setResolveSymlinks(bool resolve);
    bool resolveSymlinks() const;
    void setDefaultSuffix(const QString& suffix);
    QString defaultSuffix() const;

    void selectFile(const QModelIndex& index);
    void selectFile(const QString& path);
    QString selectedFilePath() const;
    QStringList selectedFilePaths() const;
    QString selectedFileName() const;
    QStringList selectedFileNames() const;

    QAction* newFolderAction() const { return m_newFolderAction; }
    QAction* renameAction() const { return m_renameAction; }
    QAction* deleteAction() const { return m_deleteAction; }

    void updateAcceptAction();
    void refreshFromCurrent();
    void refreshFromSelection();

public slots:
    void accept() override;
    void createFolder();
    void rename();
    void remove();

protected:
    void initialize(QFileDialog::FileMode fileMode);
    void setup() override;
    void tearDown() override;
    void activate() override;
    void deactivate() override;

private slots:
    void handleFileNameChanged(const QString& text);
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    void currentChanged(const QModelIndex& current, const QModelIndex& previous);
    void itemActivated(const QModelIndex& index);

private:
    void chooseStart();
    void usePlacesOfSystemApplet();
    /// The name a save goes to, asked on the keyboard when a folder is
    /// selected; empty when there is none. @p answered: the keyboard was
    /// accepted (with a name or without one).
    QString saveName(bool* answered);
    /// Why nothing can be saved into @p folder any more (its storage place
    /// or the folder itself is gone); empty while it is there.
    QString folderProblem(const QString& folder) const;
    /// True when @p path names an entry directly inside the chosen folder.
    bool liesInChosenFolder(const QString& path) const;

    FileWidget* m_fileWidget = nullptr;
    QAction* m_deleteAction = nullptr;
    QAction* m_renameAction = nullptr;
    QAction* m_newFolderAction = nullptr;
    bool m_confirmOverwrite = true;
    /// The accepted save's path when its folder went while the name was
    /// asked; empty otherwise.
    QString m_savePath;
    QFileDialog::AcceptMode m_acceptMode = QFileDialog::AcceptOpen;
    FileSystemModelStateSaver m_modelState;
    Corvane::FileDialogInitializer* m_initializer = nullptr;
};

} // namespace Tessary
