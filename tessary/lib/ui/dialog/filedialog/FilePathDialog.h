#pragma once
// Thread: GUI thread only.

#include "tessary/TessaryExport.h"
#include "tessary/lib/ui/Dialog.h"

#include <QStringList>

namespace Corvane {
class FileSystemPlaceListModel;
class MessageBoxWidget;
} // namespace Corvane

namespace Tessary {

/**
 * A question about one file path: a message beside a critical icon and soft
 * keys that record an action (0 nothing, 1 save, 2 remove, 3 rename) and
 * close the dialog. "Save As" picks another path in a save dialog without
 * leaving the question. The caller acts when the dialog is accepted with
 * action 1, at filePath().
 */
class TESSARY_EXPORT FilePathDialog : public Dialog
{
    Q_OBJECT

public:
    enum Action { NoAction = 0, SaveAction = 1, RemoveAction = 2, RenameAction = 3 };

    explicit FilePathDialog(int buttons = NoButtons);
    FilePathDialog(const QString& path, int buttons = NoButtons);
    ~FilePathDialog() override;

    QString filePath() const { return m_filePath; }
    void setFilePath(const QString& path) { m_filePath = path; }
    QString directory() const { return m_directory; }
    void setDirectory(const QString& directory) { m_directory = directory; }
    QString defaultSuffix() const { return m_defaultSuffix; }
    void setDefaultSuffix(const QString& suffix) { m_defaultSuffix = suffix; }
    QStringList nameFilters() const { return m_nameFilters; }
    void setNameFilters(const QStringList& filters) { m_nameFilters = filters; }
    /// The places given, else the system applet's; null without either.
    Corvane::FileSystemPlaceListModel* places() const;
    void setPlaces(Corvane::FileSystemPlaceListModel* places) { m_places = places; }
    int action() const { return m_action; }
    void setAction(int action) { m_action = action; }
    Corvane::MessageBoxWidget* messageBox() const { return m_message; }

    /// "place:path" over places(); empty when no place holds the path.
    QString placePath() const;
    /// "place:path" over the system applet's places; empty without them.
    QString tessaryFilePath() const;

protected slots:
    void doSaveAs();
    void doSave();
    void doNothing();
    void doRemove();
    void doRename();

protected:
    void setup() override;
    void activate() override;

private:
    Corvane::MessageBoxWidget* m_message;
    QString m_filePath;
    QString m_directory;
    QString m_defaultSuffix;
    QStringList m_nameFilters;
    Corvane::FileSystemPlaceListModel* m_places = nullptr;
    int m_action = NoAction;
};

/// The file exists: "Overwrite" it or "Save As" another path.
class TESSARY_EXPORT FilePathConflictDialog : public FilePathDialog
{
    Q_OBJECT

public:
    FilePathConflictDialog();
    explicit FilePathConflictDialog(const QString& path);
    ~FilePathConflictDialog() override;

protected:
    void setup() override;
    void activate() override;
};

/// Saving failed: "Yes" saves under another name, "No" cancels.
class TESSARY_EXPORT FileSaveFailureDialog : public FilePathDialog
{
    Q_OBJECT

public:
    FileSaveFailureDialog();
    explicit FileSaveFailureDialog(const QString& path);
    ~FileSaveFailureDialog() override;

protected:
    void setup() override;
    void activate() override;
};

} // namespace Tessary
