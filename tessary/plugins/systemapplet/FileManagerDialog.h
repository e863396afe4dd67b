#pragma once
// Thread: GUI thread only.

#include "tessary/SystemAppletExport.h"
#include "tessary/lib/ui/dialog/filedialog/FileDialog.h"

namespace Tessary {

/// The file manager's folder picker, titled "Choose Destination Folder".
class SYSTEMAPPLET_EXPORT FileManagerDialog : public FileDialog
{
    Q_OBJECT

public:
    FileManagerDialog(QFileDialog::AcceptMode acceptMode, QFileDialog::FileMode fileMode);
    ~FileManagerDialog() override;
};

/// Picks the folder a copy goes to; its accept key reads "Copy".
class SYSTEMAPPLET_EXPORT CopyDestinationDialog : public FileManagerDialog
{
    Q_OBJECT

public:
    CopyDestinationDialog();
    ~CopyDestinationDialog() override;

protected:
    void setup() override;
};

/// Picks the folder a move goes to; its accept key reads "Move To Here".
class SYSTEMAPPLET_EXPORT MoveDestinationDialog : public FileManagerDialog
{
    Q_OBJECT

public:
    MoveDestinationDialog();
    ~MoveDestinationDialog() override;

protected:
    void setup() override;
};

} // namespace Tessary
