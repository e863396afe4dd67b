#pragma once
// Thread: GUI thread only.

#include "tessary/TessaryExport.h"
#include "tessary/lib/ui/Dialog.h"

#include <QSet>

namespace Corvane {
class MessageBoxWidget;
}

namespace Tessary {

class LineEdit;

/**
 * Asks what to do with a name that exists at the destination of a copy or
 * a move: rename (Accept, with the edited name), overwrite, overwrite all,
 * skip, skip all, or cancel. Resolutions disabled before the first run
 * have no key. Accept stays disabled while the edited name equals the old
 * one or is no usable name (blank, ".", "..", or with a "/").
 */
class TESSARY_EXPORT FileNameConflictDialog : public Dialog
{
    Q_OBJECT

public:
    enum Resolution { Cancel = 0, Rename = 1, Overwrite = 2, OverwriteAll = 3, Skip = 4, SkipAll = 5 };
    Q_ENUM(Resolution)

    FileNameConflictDialog();
    explicit FileNameConflictDialog(const QString& fileName);
    ~FileNameConflictDialog() override;

    QString fileName() const { return m_fileName; }
    void setFileName(const QString& name);
    Resolution resolution() const { return m_resolution; }
    bool isResolutionEnabled(Resolution resolution) const { return !m_disabled.contains(resolution); }
    void setResolutionEnabled(Resolution resolution, bool enabled);

    Corvane::MessageBoxWidget* messageBox() const { return m_message; }
    LineEdit* nameEdit() const { return m_nameEdit; }

public slots:
    void accept() override;

protected slots:
    void updateAcceptAction(const QString& newFileName);
    void overwrite();
    void overwriteAll();
    void skip();
    void skipAll();

protected:
    void setup() override;
    void activate() override;

private:
    void resolve(Resolution resolution);

    Corvane::MessageBoxWidget* m_message;
    LineEdit* m_nameEdit;
    QString m_fileName;
    Resolution m_resolution = Cancel;
    QSet<int> m_disabled;
};

} // namespace Tessary
