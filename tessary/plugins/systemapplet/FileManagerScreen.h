#pragma once
// Thread: GUI thread only.

#include "tessary/SystemAppletExport.h"
#include "tessary/plugins/systemapplet/SystemScreens.h"

#include <QItemSelection>

class QAction;
class QLabel;

namespace Tessary {

class FileManagerWidget;

/**
 * The instrument's file manager ("fileManager" below the system root): the
 * storage places in the file browser, where entries are selected, folders
 * made, entries renamed and deleted, and copies and moves started into a
 * folder picked in a destination dialog; they run on in the background.
 * Move, Copy, Rename and Delete act on entries inside a place, never on a
 * place's own folder. The label under the list names the current entry
 * relative to its place while the list has the focus. Hard key 2 leaves
 * the screen. Escape stops the copies and moves still running, which end
 * with "File Transfer Cancelled", and the screen stays; with none running
 * it leaves the screen.
 */
class SYSTEMAPPLET_EXPORT SystemFileManagerScreen : public SystemScreen
{
    Q_OBJECT

public:
    SystemFileManagerScreen(const QString& name, SystemScreen* parent);
    ~SystemFileManagerScreen() override;

    FileManagerWidget* fileView() const { return m_fileView; }
    QLabel* currentItemLabel() const { return m_currentItemLabel; }
    QAction* moveAction() const { return m_moveAction; }
    QAction* copyAction() const { return m_copyAction; }
    QAction* deleteAction() const { return m_deleteAction; }
    QAction* renameAction() const { return m_renameAction; }
    QAction* newFolderAction() const { return m_newFolderAction; }
    QAction* selectAction() const { return m_selectAction; }
    QAction* selectionModeAction() const { return m_selectionModeAction; }

public slots:
    void onMove();
    void onCopy();
    void onSelect();
    void onDelete();
    void onRename();
    void onNewFolder();
    void onSelectAll();
    void onClearSelection();
    void onSelectionMode();
    void handleSelectionChanged();
    void handleCurrentChanged();

protected:
    void setup() override;
    void teardown() override {}
    void activate() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void setupSoftKeys();
    void updateFileOperationActions();
    void updateSelectAction();
    void updateRunningSelectionModeAction();
    void updateCurrentItemView();
    /// The destination dialog's folder, or empty when it was not accepted.
    QModelIndex chooseDestination(bool moving);
    /// The selected entries, or the current one alone when none is.
    QItemSelection entriesToTransfer() const;

    FileManagerWidget* m_fileView;
    QAction* m_moveAction = nullptr;
    QAction* m_copyAction = nullptr;
    QAction* m_deleteAction = nullptr;
    QAction* m_renameAction = nullptr;
    QAction* m_newFolderAction = nullptr;
    QAction* m_selectAction = nullptr;
    QAction* m_selectionModeAction = nullptr;
    QLabel* m_currentItemLabel;
};

} // namespace Tessary
