/*
 * Sets up the folder pickers of the file manager: the base class gives the title, and the copy and
 * move variants fix the mode to opening a directory and name the accept key in setup().
 */
#include "tessary/plugins/systemapplet/FileManagerDialog.h"

#include <QAction>

namespace Tessary {

FileManagerDialog::FileManagerDialog(QFileDialog::AcceptMode acceptMode, QFileDialog::FileMode fileMode)
    : FileDialog(acceptMode, fileMode)
{
    setTitle(QStringLiteral("Choose Destination Folder"));
    setTitleVisible(true);
}

FileManagerDialog::~FileManagerDialog() = default;

CopyDestinationDialog::CopyDestinationDialog()
    : FileManagerDialog(QFileDialog::AcceptOpen, QFileDialog::Directory)
{
}

CopyDestinationDialog::~CopyDestinationDialog() = default;

void CopyDestinationDialog::setup()
{
    FileManagerDialog::setup();
    // Done after the base setup; without an accept action there is no key to name.
    if (QAction* action = acceptAction())
        action->setText(QStringLiteral("Copy"));
}

MoveDestinationDialog::MoveDestinationDialog()
    : FileManagerDialog(QFileDialog::AcceptOpen, QFileDialog::Directory)
{
}

MoveDestinationDialog::~MoveDestinationDialog() = default;

void MoveDestinationDialog::setup()
{
    FileManagerDialog::setup();
    if (QAction* action = acceptAction())
        action->setText(QStringLiteral("Move To Here"));
}

} // namespace Tessary
