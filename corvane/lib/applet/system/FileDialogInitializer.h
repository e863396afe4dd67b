#pragma once
// Thread: GUI thread only.

#include "corvane/lib/core/FileSystemPlace.h"

#include <QString>

namespace Corvane {

class FileSystemPlaceListModel;

/// Start values of the file dialogs, kept by the system applet: the last
/// and the default directory and place. The dialogs read and update it.
struct FileDialogInitializer
{
    FileSystemPlaceListModel* places = nullptr;
    QString lastDirectory;
    FileSystemPlace lastPlace;
    QString defaultDirectory;
    FileSystemPlace defaultPlace;
};

} // namespace Corvane
