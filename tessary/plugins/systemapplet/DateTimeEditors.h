#pragma once
// Thread: GUI thread only.

#include "tessary/SystemAppletExport.h"

#include "tessary/plugins/systemapplet/DateTimeDialogs.h"

#include "corvane/lib/ui/editor/PropertyEditor.h"

#include <QPointer>

namespace Tessary {

/**
 * Edits a widget's date in a calendar dialog: opening runs the dialog
 * (modal) on the widget's date; an accepted dialog writes the picked date
 * back and emits committed(). The dialog lives only while the editor is
 * open; dialog() is it between opened() and closed().
 */
class SYSTEMAPPLET_EXPORT CalendarEditor : public Corvane::PropertyEditor
{
    Q_OBJECT

public:
    explicit CalendarEditor(QWidget* widget, Corvane::EditorEventMapper* mapper = nullptr);
    ~CalendarEditor() override;

    /// Titles the open dialog; nothing when none is open.
    void setTitle(const QString& title);
    CalendarDialog* dialog() const { return m_dialog; }

protected slots:
    bool openEditor() override;
    bool closeEditor() override;

private:
    QPointer<CalendarDialog> m_dialog;
};

/// The time twin of CalendarEditor, with a time dialog shown as a popup.
class SYSTEMAPPLET_EXPORT TimeEditor : public Corvane::PropertyEditor
{
    Q_OBJECT

public:
    explicit TimeEditor(QWidget* widget, Corvane::EditorEventMapper* mapper = nullptr);
    ~TimeEditor() override;

    /// Title and display format of the open dialog; nothing when none is open.
    void setTitle(const QString& title);
    void setFormat(const QString& format);
    TimeDialog* dialog() const { return m_dialog; }

protected slots:
    bool openEditor() override;
    bool closeEditor() override;

private:
    QPointer<TimeDialog> m_dialog;
};

} // namespace Tessary
