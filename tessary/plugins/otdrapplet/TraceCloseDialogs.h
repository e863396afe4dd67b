#pragma once
// Thread: GUI thread only.

#include "tessary/lib/ui/dialog/filedialog/FilePathDialog.h"

namespace Tessary {

/// @p path as the user knows it: its storage place's name and the path
/// inside the place ("usb:/a.sor"), or the path itself when no place of the
/// system applet holds it. Messages on screen name files so; the log names
/// the whole path.
QString shownTraceFilePath(const QString& path);

/**
 * Asks what to do with a modified trace that is about to be discarded. A
 * trace with a file is named by its path as the user sees it and offers
 * "Save" (the action save at that path) first; a trace never saved is only
 * asked about. Both offer "Save As" (a new path and the action save),
 * "Discard" (accepted with no action) and "Cancel". Built on the stack for
 * one question.
 */
class TraceConfirmCloseDialog : public FilePathDialog
{
    Q_OBJECT

public:
    TraceConfirmCloseDialog();
    explicit TraceConfirmCloseDialog(const QString& path);
    ~TraceConfirmCloseDialog() override;

protected:
    void setup() override;
};

/**
 * Reports that a trace could not be written to its path: "Save As" picks
 * another path (accepted with the action save), "Discard" accepts with no
 * action and "Cancel" cancels. The message names the path at every showing,
 * so after a failed "Save As" it names the path that failed last.
 */
class TraceSaveFailureDialog : public FilePathDialog
{
    Q_OBJECT

public:
    TraceSaveFailureDialog();
    explicit TraceSaveFailureDialog(const QString& path);
    ~TraceSaveFailureDialog() override;

    /// Why the save failed, said under the path.
    void setReason(const QString& reason) { m_reason = reason; }
    QString reason() const { return m_reason; }

protected:
    void setup() override;
    void activate() override;

private:
    QString m_reason;
};

} // namespace Tessary
